/*
 * Implements the control styles. Each apply() installs a look-and-feel and then sets colours and
 * behaviour. The look-and-feel is either a function-static one shared by all buttons of its kind
 * or a new one handed to the control through setOwnedLookAndFeel. The text-field look-and-feel is
 * also the field's key listener, and the mode button's look-and-feel is also its selection
 * listener, so each is registered before the control takes ownership. The factor slider's
 * look-and-feel keeps marks and a track offset: setMarks changes them later, and the draw methods
 * read them on every paint.
 */
#include "ControlStyles.h"

#include "Backgrounds.h"
#include "EditorResources.h"
#include "Palette.h"

#include <lookandfeel/OwnedLookAndFeel.h>
#include <lookandfeel/WidgetLookAndFeels.h>

#include <cmath>

namespace brenvik
{
namespace fluxanoAAX
{
namespace
{
// --- view selectors ---------------------------------------------------------------------------------

class ViewSelectorLookAndFeel : public DrawHelperLookAndFeel
{
public:
    using DrawHelperLookAndFeel::DrawHelperLookAndFeel;
    ~ViewSelectorLookAndFeel() override = default;

    // Draws one half of the split control. Which half it is comes from the connected-edge flags
    // that ViewSelectorStyle::apply sets, not from the button itself.
    void drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour&, bool highlighted,
                              bool) override
    {
        const float width = (float)button.getWidth(), height = (float)button.getHeight();
        const bool on = button.getToggleState();
        const int flags = button.getConnectedEdgeFlags();
        drawHelper.drawRoundedRectangle(g, {0.0f, 0.0f, width, height}, on, highlighted, true, flags);

        // The icon: one bar for one view, two stacked bars for both views.
        const bool left = (flags & juce::Button::ConnectedOnLeft) != 0;
        const bool right = (flags & juce::Button::ConnectedOnRight) != 0;
        // Not connected on the left is the time-only half, with one bar. Connected on the left
        // only is the other half, with two bars. Connected on both sides draws no icon. Worked
        // example for a 30 by 30 button: the margin is 6 and the inner height 18, giving bars 7.2
        // high at y 6 and y 16.8.
        const int bars = !left ? 1 : (!right ? 2 : 0);
        // The margin is taken from the width alone and used on all four sides, so on a short, wide
        // button innerHeight can clamp to 0.
        const float margin = 0.2f * width;
        const float innerWidth = juce::jmax(0.0f, width - 2.0f * margin);
        const float innerHeight = juce::jmax(0.0f, height - 2.0f * margin);
        juce::Path icon;
        for (int i = 0; i < bars; ++i)
        {
            const juce::Rectangle<float> bar(margin, margin + (float)i * 0.6f * innerHeight, innerWidth,
                                             0.4f * innerHeight);
            // Each bar is enlarged outward to whole pixels before it is filled.
            icon.addRectangle(bar.getSmallestIntegerContainer().toFloat());
        }
        // A button that is on shows a white icon whether or not it is highlighted.
        g.setColour(on ? juce::Colours::white : (highlighted ? iconHoverColour : iconColour));
        g.fillPath(icon);
    }
};

// --- text fields ---------------------------------------------------------------------------------

class CustomTextEditorLookAndFeel : public TextEditorLookAndFeel, public juce::TextEditor::Listener
{
public:
    // The given text becomes backgroundText, the unit text that the base look-and-feel draws at
    // the field's left.
    CustomTextEditorLookAndFeel(const DrawHelper& styles, const juce::String& text)
        : TextEditorLookAndFeel(styles)
    {
        backgroundText = text;
    }
    ~CustomTextEditorLookAndFeel() override = default;

    // Return takes the focus from every component and leaves the typed text in the field as it is.
    void textEditorReturnKeyPressed(juce::TextEditor&) override { juce::Component::unfocusAllComponents(); }

    void textEditorEscapeKeyPressed(juce::TextEditor& editor) override
    {
        // Escape abandons the edit: whoever listens after the field hears an empty text and the
        // loss of focus.
        editor.clear();
        juce::Component::unfocusAllComponents();
    }
};

// --- mode button ---------------------------------------------------------------------------------

class ModeButtonLookAndFeel : public ButtonLookAndFeel,
                              public CyclingSelectorButton::SelectedItemChangedListener
{
public:
    using ButtonLookAndFeel::ButtonLookAndFeel;
    ~ModeButtonLookAndFeel() override = default;

    // Runs once from ModeButtonStyle::apply and then on each selection change. Index 1 is dialogue
    // mode, and any other index counts as general mode.
    void selectedItemChanged(CyclingSelectorButton* button) override
    {
        if (button == nullptr)
            return;
        const bool dialogueMode = button->getSelectedItemIndex() == 1;
        // Dialogue mode is filled with the accent colour, so its text is the label grey darkened.
        button->setColour(juce::TextButton::textColourOffId,
                          dialogueMode ? labelTextColour.darker(0.9f) : labelTextColour);
        button->setColour(juce::TextButton::buttonColourId,
                          dialogueMode ? accentColour : juce::Colours::transparentBlack);
    }
};

// One instance serves every editor of the process and is built on the first call. No button owns
// it, so ViewSelectorStyle installs it with plain setLookAndFeel.
ViewSelectorLookAndFeel& viewSelectorLookAndFeel()
{
    static ViewSelectorLookAndFeel lookAndFeel(createDefaultDrawHelper());
    return lookAndFeel;
}

// The Holder wraps the look-and-feel so that the PNG is decoded once, while the static is being
// built.
ProductInformationLookAndFeel& infoButtonLookAndFeel()
{
    struct Holder
    {
        Holder() : lookAndFeel(createDefaultDrawHelper())
        {
            // false: the stream reads the embedded resource in place and keeps no copy of it.
            juce::MemoryInputStream stream(resources::questionMarkPng, resources::questionMarkPngSize, false);
            juce::PNGImageFormat png;
            // The information button sits at the right of the mode button, connected on its left.
            lookAndFeel.leftConnectedButtonImage = png.decodeImage(stream);
        }
        ProductInformationLookAndFeel lookAndFeel;
    };
    static Holder holder;
    return holder.lookAndFeel;
}
} // namespace

// --- ViewSelectorStyle ---------------------------------------------------------------------------

void ViewSelectorStyle::apply(juce::Button& timeOnlyButton, juce::Button& timeAndPitchButton)
{
    auto& lookAndFeel = viewSelectorLookAndFeel();
    // These edge flags are what ViewSelectorLookAndFeel reads to pick each button's icon and to
    // draw the two halves as one control.
    timeOnlyButton.setConnectedEdges(juce::Button::ConnectedOnRight);
    timeOnlyButton.setLookAndFeel(&lookAndFeel);
    timeAndPitchButton.setConnectedEdges(juce::Button::ConnectedOnLeft);
    timeAndPitchButton.setLookAndFeel(&lookAndFeel);
}

// --- InfoButtonStyle ---------------------------------------------------------------------------------

void InfoButtonStyle::apply(juce::Button& infoButton)
{
    auto& lookAndFeel = infoButtonLookAndFeel();
    // Connected on the left, which matches the leftConnectedButtonImage set on the shared
    // look-and-feel.
    infoButton.setConnectedEdges(juce::Button::ConnectedOnLeft);
    infoButton.setLookAndFeel(&lookAndFeel);
}

// --- FactorSliderStyle ---------------------------------------------------------------------------------

void FactorSliderStyle::apply(juce::Slider& slider)
{
    // The slider owns this look-and-feel, and setMarks later finds it again by its type.
    setOwnedLookAndFeel(slider, new FactorSliderStyleLookAndFeel());
    slider.setSliderStyle(juce::Slider::LinearHorizontal);
    // No text box: the slider shows only the custom track, thumb and mark texts.
    slider.setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
    slider.setWantsKeyboardFocus(true);
}

void FactorSliderStyle::setMarks(juce::Slider& slider, const std::list<Mark>& marks)
{
    // A slider styled some other way fails this cast and is left untouched.
    auto* lookAndFeel = dynamic_cast<FactorSliderStyleLookAndFeel*>(&slider.getLookAndFeel());
    if (lookAndFeel == nullptr)
        return;
    lookAndFeel->marks = marks;

    bool hasLower = false, hasUpper = false;
    for (const auto& mark : marks)
    {
        hasLower = hasLower || mark.lowerText.isNotEmpty();
        hasUpper = hasUpper || mark.upperText.isNotEmpty();
    }
    // Texts on one side only: the track moves away from them to leave them room.
    if (hasLower != hasUpper)
    {
        // With the default markTextGap of 4, the shift is roundToInt(7.0) = 7. Texts only below
        // set trackOffset to -7, which moves everything up; texts only above set it to +7.
        const float shift = (float)juce::roundToInt((lookAndFeel->markTextGap + 10.0f) * 0.5f);
        lookAndFeel->trackOffset = hasLower ? -shift : shift;
    }
    slider.repaint();
}

FactorSliderStyleLookAndFeel::FactorSliderStyleLookAndFeel() = default;

FactorSliderStyleLookAndFeel::~FactorSliderStyleLookAndFeel() = default;

void FactorSliderStyleLookAndFeel::drawLinearSliderBackground(juce::Graphics& g, int, int, int, int, float,
                                                              float, float, juce::Slider::SliderStyle,
                                                              juce::Slider& slider)
{
    const int width = slider.getWidth();
    // The centre line is rounded to a whole pixel and then shifted. For example, height 24 with
    // trackOffset -7 puts the one-pixel track at y 5.
    const float centre = (float)juce::roundToInt(slider.getHeight() * 0.5) + trackOffset;

    g.setColour(slider.isMouseOver(false) ? iconHoverColour : iconColour);
    // A slider of zero width draws no track, but its mark texts are still drawn.
    if (width > 0)
        g.fillRect(juce::Rectangle<float>(0.0f, centre, (float)width, 1.0f));

    g.setColour(accentColour);
    g.setFont(g.getCurrentFont().withHeight(10.0f));
    for (const auto& mark : marks)
    {
        // With the defaults, lower texts are centred 11 pixels below the track (6 + 4 + 1) and
        // upper texts 10 pixels above it (6 + 4).
        drawMarkText(g, slider, mark.lowerText, mark.position, thumbHeight + markTextGap + 1.0f);
        drawMarkText(g, slider, mark.upperText, mark.position, -(thumbHeight + markTextGap));
    }
}

void FactorSliderStyleLookAndFeel::drawMarkText(juce::Graphics& g, const juce::Slider& slider,
                                                const juce::String& text, float position, float offset) const
{
    const float width = (float)slider.getWidth(), height = (float)slider.getHeight();
    const auto& font = g.getCurrentFont();
    const float textWidth = font.getStringWidthFloat(text);
    const float fontHeight = font.getHeight();
    // The text is centred at position times width. For example, position 0 on a 200-wide slider
    // with a 20-wide text gives x -10, which the clamp below moves to 0 so that texts at the ends
    // are not cut off.
    const juce::Rectangle<float> area(position * width - textWidth / 2.0f,
                                      (float)juce::roundToInt(height * 0.5f) + trackOffset + offset -
                                          fontHeight / 2.0f,
                                      textWidth, fontHeight);
    g.drawText(text, area.constrainedWithin({0.0f, 0.0f, width, height}), juce::Justification::centred,
               false);
}

void FactorSliderStyleLookAndFeel::drawLinearSliderThumb(juce::Graphics& g, int, int, int, int,
                                                         float sliderPos, float, float,
                                                         juce::Slider::SliderStyle, juce::Slider& slider)
{
    // The thumb is centred on sliderPos horizontally and on the shifted track vertically. The
    // extra 0.5 puts its centre in the middle of the one-pixel track line, which runs from centre
    // to centre + 1.
    const juce::Rectangle<float> thumb(sliderPos - thumbWidth / 2.0f,
                                       (float)juce::roundToInt(slider.getHeight() * 0.5) + trackOffset -
                                           thumbHeight / 2.0f + 0.5f,
                                       thumbWidth, thumbHeight);
    // The glow fill changes with hover, while the outline keeps one colour.
    g.setColour(slider.isMouseOver(false) ? thumbGlowHoverColour : thumbGlowColour);
    g.fillRoundedRectangle(thumb, thumbCornerSize);
    g.setColour(thumbColour);
    g.drawRoundedRectangle(thumb, thumbCornerSize, thumbOutlineThickness);
}

// --- text fields ---------------------------------------------------------------------------------

void TextEditorStyle::apply(juce::TextEditor& editor, juce::String backgroundText)
{
    // The look-and-feel also listens for Return and Escape. It is added as a listener before the
    // editor takes ownership of it.
    auto* lookAndFeel = new CustomTextEditorLookAndFeel(createDefaultDrawHelper(), backgroundText);
    editor.addListener(lookAndFeel);
    setOwnedLookAndFeel(editor, lookAndFeel);

    // The field's own background and outlines are made transparent, so the look-and-feel's drawing
    // is the field's only frame.
    editor.setColour(juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    editor.setColour(juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    editor.setColour(juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    editor.setColour(juce::TextEditor::highlightColourId, highlightColour);
    editor.setColour(juce::TextEditor::textColourId, accentColour);
    editor.setColour(juce::TextEditor::highlightedTextColourId, highlightedTextColour);
    editor.setColour(juce::CaretComponent::caretColourId, accentColour);
    editor.setRepaintsOnMouseActivity(true);

    // The typed text starts right of the unit text that the look-and-feel draws.
    const float unitWidth = editor.getFont().getStringWidthFloat(backgroundText);
    // Worked example: a unit text 23.2 wide gives a left indent of 24 + 4 = 28 and a top indent of
    // 4. An empty unit text gives a left indent of 4.
    editor.setIndents((int)std::ceil(unitWidth) + 4, 4);
    editor.setPopupMenuEnabled(false);
}

void setNumericInputFilter(juce::TextEditor& editor, int maxLength)
{
    // Only the character set and the length are restricted, so text such as "+.+" still gets in.
    // true hands ownership of the filter to the editor.
    editor.setInputFilter(new juce::TextEditor::LengthAndCharacterRestriction(maxLength, "+.0123456789"),
                          true);
}

void TextEditorWithUnitStyle::apply(TextEditorWithUnit& field)
{
    // The unit selector and the field each get their own instance of the same look-and-feel class.
    setOwnedLookAndFeel(field.unitSelector, new TextEditorWithUnitLookAndFeel(createDefaultDrawHelper()));
    field.unitSelector.setColour(juce::TextButton::textColourOffId, accentColour);

    // Passed an empty unit text, because the selector shows the unit; so the field's left indent
    // is only 4.
    TextEditorStyle::apply(field.editor, juce::String());
    // Replaces the text style's look-and-feel, which stays the editor's listener and stays owned
    // by the editor: both go after it.
    setOwnedLookAndFeel(field.editor, new TextEditorWithUnitLookAndFeel(createDefaultDrawHelper()));
    field.editor.setRepaintsOnMouseActivity(true);
}

// --- ModeButtonStyle ---------------------------------------------------------------------------------

void ModeButtonStyle::apply(CyclingSelectorButton& modeButton)
{
    auto* lookAndFeel = new ModeButtonLookAndFeel(createDefaultDrawHelper());
    modeButton.addListener(static_cast<CyclingSelectorButton::SelectedItemChangedListener*>(lookAndFeel));
    // Called once by hand so the colours match the current selection before any change arrives.
    lookAndFeel->selectedItemChanged(&modeButton);
    setOwnedLookAndFeel(modeButton, lookAndFeel);
}

// --- LabelStyle ---------------------------------------------------------------------------------

void LabelStyle::apply(juce::Label& label, float fontHeight, juce::Justification justification,
                       juce::Colour colour)
{
    label.setLookAndFeel(&getSharedLookAndFeel());
    // Zero border, so the justification places the text against the label's own edges.
    label.setBorderSize(juce::BorderSize<int>(0));
    label.setFont(juce::Font(juce::String("Roboto"), juce::String("Medium"), fontHeight));
    label.setColour(juce::Label::textColourId, colour);
    label.setJustificationType(justification);
}
} // namespace fluxanoAAX
} // namespace brenvik
