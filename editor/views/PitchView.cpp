/*
 * Builds, lays out and updates the pitch section's controls. The constructor styles each child,
 * adds them back to front and then listens to the display unit, the two editable flags and the
 * unit selector; the destructor removes those same four listeners. A pick on the unit selector
 * writes displayUnitValue. Its change comes back through valueChanged, which sets the selector,
 * rebuilds the text field's converting source on pitchFactorValue and swaps the slider marks. The
 * two editable flags only enable or disable the toggle and the voicing slider.
 */
#include "PitchView.h"

#include "FactorRowLayout.h"

#include <model/EditorConverters.h>
#include <model/ValueSources.h>
#include <styles/Backgrounds.h>
#include <styles/ControlStyles.h>
#include <styles/EditorResources.h>
#include <styles/Palette.h>

#include <ValueConverter.h>
#include <lookandfeel/OwnedLookAndFeel.h>
#include <lookandfeel/WidgetLookAndFeels.h>

namespace brenvik
{
namespace fluxanoAAX
{
namespace
{

// One toggle look for every pitch view of the process, built on first use and never deleted by a
// component.
ToggleButtonLookAndFeel& formantToggleLookAndFeel()
{
    struct FormantToggleLookAndFeel : ToggleButtonLookAndFeel
    {
        FormantToggleLookAndFeel() : ToggleButtonLookAndFeel(createDefaultDrawHelper())
        {
            onText = "on";
            offText = "off";
        }
    };
    static FormantToggleLookAndFeel lookAndFeel;
    return lookAndFeel;
}

std::list<FactorSliderStyle::Mark> marksFor(int unit)
{
    std::list<FactorSliderStyle::Mark> marks;
    // Any unit other than 0 or 1 gives an empty list, which also keeps texts[unit] in range below;
    // for example, unit 2 returns no marks.
    if (unit != PitchView::semitones && unit != PitchView::percent)
        return marks;
    // The row is the unit (0 semitones, 1 percent). The three positions are the ends and centre of
    // the slider's 0..1 range, so -24 st and 25% sit at 0, and +24 st and 400% sit at 1.
    const char* const texts[2][3] = {{"-24 st", "0 st", "+24 st"}, {"25%", "100%", "400%"}};
    const float positions[3] = {0.0f, 0.5f, 1.0f};
    for (int i = 0; i < 3; ++i)
    {
        FactorSliderStyle::Mark mark;
        mark.position = positions[i];
        mark.upperText = texts[unit][i];
        marks.push_back(mark);
    }
    return marks;
}

// The pitch factor as text: a seven-character number, then semitones or percent to the factor.
ValueConverter<juce::String, double>* makePitchTextConverter(int unit)
{
    ValueConverter<double, double>* second = nullptr;
    // Every unit other than semitones gets the percent converter; valueChanged only calls this for
    // unit 0 or 1.
    if (unit == PitchView::semitones)
        second = new SemitonesToFactorConverter<double>();
    else
        second = new MultiplyingConverter<double>(0.01);
    return new CombinedValueConverter<juce::String, double, double>(new NumericValueConverter(7), second);
}

juce::Image decodeImage(const void* data, size_t size)
{
    return juce::ImageFileFormat::loadFrom(data, size);
}
} // namespace

PitchView::PitchView() : pitchFactorEditor(0), backgroundBox(boxBackgroundColour)
{
    titleLabel.setText("PITCH", juce::dontSendNotification);
    // An alpha of 0x33 is 51/255, about 20% opacity, so the title stays faint behind the row.
    LabelStyle::apply(titleLabel, 36.0f, juce::Justification::topLeft,
                      labelTextColour.withAlpha((juce::uint8)0x33));

    TextEditorWithUnitStyle::apply(pitchFactorEditor);
    pitchFactorEditor.unitSelectorWidth = 39;
    pitchFactorEditor.unitSelector.addItem("st");
    pitchFactorEditor.unitSelector.addItem("%");

    pitchFactorSlider.setRange(0.0, 1.0, 0.0);
    // A double click returns the slider to 0.5, the centre mark (0 st or 100%).
    pitchFactorSlider.setDoubleClickReturnValue(true, 0.5);
    FactorSliderStyle::apply(pitchFactorSlider);

    formantPreservationLabel.setText("Formant preservation", juce::dontSendNotification);
    LabelStyle::apply(formantPreservationLabel, 14.0f, juce::Justification::topLeft, labelTextColour);

    // The shared static look is set without being handed over, while the voicing slider's
    // per-instance look below is passed to setOwnedLookAndFeel.
    formantPreservationButton.setLookAndFeel(&formantToggleLookAndFeel());
    formantPreservationButton.setColour(juce::ToggleButton::textColourId, labelTextColour);

    voicingLabel.setText("Source material voicing", juce::dontSendNotification);
    LabelStyle::apply(voicingLabel, 14.0f, juce::Justification::topRight, labelTextColour);

    voicingSlider.setRange(0.0, 1.0, 0.0);
    voicingSlider.setDoubleClickReturnValue(true, 0.5);
    auto* voicingLookAndFeel = new LinearSliderLookAndFeel(createDefaultDrawHelper());
    voicingLookAndFeel->textOnFreeSide = false;
    voicingLookAndFeel->barOrigin = 0.5f;
    voicingLookAndFeel->drawValueBar = false;
    voicingLookAndFeel->horizontalInset = 4; // the thumb's width
    voicingLookAndFeel->leftIcon = decodeImage(resources::bassClefPng, resources::bassClefPngSize);
    voicingLookAndFeel->rightIcon = decodeImage(resources::trebleClefPng, resources::trebleClefPngSize);
    setOwnedLookAndFeel(voicingSlider, voicingLookAndFeel);
    voicingSlider.setSliderStyle(juce::Slider::LinearHorizontal);
    voicingSlider.setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
    voicingSlider.setWantsKeyboardFocus(true);

    // Back to front: the background box lies behind the lower row.
    for (juce::Component* child : std::initializer_list<juce::Component*>{
             &titleLabel, &pitchFactorEditor, &pitchFactorSlider, &backgroundBox, &formantPreservationLabel,
             &formantPreservationButton, &voicingLabel, &voicingSlider})
        addAndMakeVisible(child);

    // These Values get their sources from bindModel after construction, and each referTo there
    // calls valueChanged at once, so every child must already be set up.
    displayUnitValue.addListener(this);
    formantPreservationEditableValue.addListener(this);
    voicingEditableValue.addListener(this);
    pitchFactorEditor.unitSelector.addListener(this);
}

PitchView::~PitchView()
{
    displayUnitValue.removeListener(this);
    formantPreservationEditableValue.removeListener(this);
    voicingEditableValue.removeListener(this);
    pitchFactorEditor.unitSelector.removeListener(this);
}

void PitchView::resized()
{
    using juce::jmax;
    using juce::jmin;
    const auto halves = layoutFactorRow(*this, titleLabel, pitchFactorEditor, pitchFactorSlider, 100);
    const int Wi = halves.innerWidth;
    const int T = halves.upperHeight;
    const int B = halves.lowerHeight;

    // Lower half: formant preservation at the left, voicing at the right.
    const int G = jmax(B - 7, 0);
    backgroundBox.setBounds(7, T + 14, Wi, G);
    const int I = jmax(G - 14, 0);
    const int M = jmin(I, 14);
    const int L = Wi / 2;
    const int R = Wi - L;
    const int LW = jmax(L - 14, 0);
    const int RW = jmax(R - 14, 0);
    formantPreservationLabel.setBounds(14, T + 18, LW, M + 3);
    formantPreservationButton.setBounds(14, T + 21 + M, jmin(LW, 90), I - M);
    voicingLabel.setBounds(L + 14, T + 18, RW, M + 3);
    // This right-aligns the slider with the row: in the example, x = 200 + 200 - 90 = 310, so it
    // ends at Wi = 400. If R < 14, RW is 0 and the slider has zero width at L + 14.
    voicingSlider.setBounds(L + jmax(R, 14) - jmin(RW, 90), T + 21 + M, jmin(RW, 90), I - M);
}

void PitchView::selectedItemChanged(CyclingSelectorButton* button)
{
    // The write returns through valueChanged, which sets the same index on the selector again.
    if (button == &pitchFactorEditor.unitSelector)
        displayUnitValue.setValue(button->getSelectedItemIndex());
}

void PitchView::valueChanged(juce::Value& value)
{
    if (value.refersToSameSourceAs(displayUnitValue))
    {
        const int unit = (int)value.getValue();
        pitchFactorEditor.unitSelector.setSelectedItemIndex(unit);
        // Any other unit keeps the previous text source and only clears the marks.
        if (unit == semitones || unit == percent)
        {
            // Replaces (and so releases) the previous converting source.
            pitchFactorEditor.editor.getTextValue().referTo(
                juce::Value(new ConvertingValueSource<juce::String, double>(pitchFactorValue,
                                                                            makePitchTextConverter(unit))));
        }
        FactorSliderStyle::setMarks(pitchFactorSlider, marksFor(unit));
    }
    else if (value.refersToSameSourceAs(formantPreservationEditableValue))
    {
        // This only enables or disables the toggle; its on/off state is bound to
        // formantPreservation in bindModel.
        formantPreservationButton.setEnabled((bool)value.getValue());
    }
    else if (value.refersToSameSourceAs(voicingEditableValue))
    {
        voicingSlider.setEnabled((bool)value.getValue());
    }
}
} // namespace fluxanoAAX
} // namespace brenvik
