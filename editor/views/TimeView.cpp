#include "TimeView.h"

#include "FactorRowLayout.h"

#include <model/EditorConverters.h>
#include <styles/Backgrounds.h>
#include <styles/ControlStyles.h>
#include <styles/Palette.h>

#include <lookandfeel/OwnedLookAndFeel.h>
#include <lookandfeel/WidgetLookAndFeels.h>

namespace brenvik
{
namespace fluxanoAAX
{
namespace
{
// Source and target numbers: six characters, as many decimals as fit (at most six).
std::unique_ptr<ValueConverter<juce::String, double>> makeNumericConverter()
{
    return std::make_unique<NumericValueConverter>(6);
}
} // namespace

TimeView::TimeView()
    : factorEditor(juce::String(), 0), sourceField(0), targetField(0), presetComboBox(juce::String()),
      sourceBackground(boxBackgroundColour), presetBackground(boxBackgroundColour),
      targetBackground(boxBackgroundColour), textConverter(makeNumericConverter())
{
    titleLabel.setText("TIME", juce::dontSendNotification);
    LabelStyle::apply(titleLabel, 36.0f, juce::Justification::topLeft,
                      labelTextColour.withAlpha((juce::uint8)0x33));

    TextEditorStyle::apply(factorEditor, "x");
    setNumericInputFilter(factorEditor, 9);

    factorSlider.setRange(0.0, 1.0, 0.0);
    factorSlider.setDoubleClickReturnValue(true, 0.5);
    FactorSliderStyle::apply(factorSlider);
    std::list<FactorSliderStyle::Mark> marks;
    for (const auto& [position, text] :
         {std::pair<float, const char*>{0.0f, "25%"}, std::pair<float, const char*>{0.5f, "100%"},
          std::pair<float, const char*>{1.0f, "400%"}})
    {
        FactorSliderStyle::Mark mark;
        mark.position = position;
        mark.upperText = text;
        marks.push_back(mark);
    }
    FactorSliderStyle::setMarks(factorSlider, marks);

    // Before the styles: the editors call their listeners from the last registered to the first, so
    // the style's Escape handler empties the field before the view shows the stored value again.
    sourceField.editor.addListener(this);
    targetField.editor.addListener(this);

    sourceLabel.setText("Source", juce::dontSendNotification);
    LabelStyle::apply(sourceLabel, 14.0f, juce::Justification::topLeft, labelTextColour);
    TextEditorWithUnitStyle::apply(sourceField);
    setNumericInputFilter(sourceField.editor, 6);
    sourceField.unitSelectorWidth = 39;

    targetLabel.setText("Target", juce::dontSendNotification);
    LabelStyle::apply(targetLabel, 14.0f, juce::Justification::topRight, labelTextColour);
    // No input filter on the target: clock time is typed with ":".
    TextEditorWithUnitStyle::apply(targetField);
    targetField.unitSelectorWidth = 39;

    // Item index == TimeUnit.
    for (const char* unit : {"bpm", "fps", "time"})
    {
        sourceField.unitSelector.addItem(unit);
        targetField.unitSelector.addItem(unit);
    }

    auto* comboLookAndFeel = new ComboBoxLookAndFeel(createDefaultDrawHelper(), presetComboBox, 0,
                                                     juce::BorderSize<int>(1, 5, 1, 5));
    setOwnedLookAndFeel(presetComboBox, comboLookAndFeel);
    comboLookAndFeel->setColour(juce::ComboBox::textColourId, accentColour);
    comboLookAndFeel->setColour(juce::Label::textColourId, accentColour);
    presetComboBox.setColour(juce::PopupMenu::textColourId, accentColour);
    presetComboBox.setColour(juce::PopupMenu::highlightedTextColourId, highlightedTextColour);
    presetComboBox.setColour(juce::PopupMenu::highlightedBackgroundColourId, highlightColour);
    presetComboBox.setColour(juce::PopupMenu::backgroundColourId, backgroundColour);
    comboLookAndFeel->setFont(juce::Font(14.0f));
    presetComboBox.setTextWhenNothingSelected("Select preset");
    presetComboBox.setRepaintsOnMouseActivity(true);

    // Back to front: each background box lies behind the children of its column.
    for (juce::Component* child : std::initializer_list<juce::Component*>{
             &titleLabel, &factorEditor, &factorSlider, &sourceBackground, &sourceLabel, &sourceField,
             &presetBackground, &presetComboBox, &targetBackground, &targetLabel, &targetField})
        addAndMakeVisible(child);

    sourceField.unitSelector.addListener(this);
    targetField.unitSelector.addListener(this);
    sourceValue.addListener(this);
    targetValue.addListener(this);
    sourceValueEditable.addListener(this);
    sourceAndTargetUnits.addListener(this);
    selectedPreset.addListener(this);
    presetComboBox.addListener(this);
}

TimeView::~TimeView()
{
    sourceValue.removeListener(this);
    targetValue.removeListener(this);
    sourceValueEditable.removeListener(this);
    sourceAndTargetUnits.removeListener(this);
    selectedPreset.removeListener(this);
    sourceField.unitSelector.removeListener(this);
    targetField.unitSelector.removeListener(this);
    presetComboBox.removeListener(this);
    sourceField.editor.removeListener(this);
    targetField.editor.removeListener(this);
}

void TimeView::resized()
{
    using juce::jmax;
    using juce::jmin;
    const auto halves = layoutFactorRow(*this, titleLabel, factorEditor, factorSlider, 90);
    const int Wi = halves.innerWidth;
    const int T = halves.upperHeight;
    const int B = halves.lowerHeight;

    // Lower half: source, preset and target columns.
    const int y0 = T + 14;
    const int G = jmax(B - 7, 0);
    const int C1 = Wi / 3;
    const int C2 = (Wi - C1) / 2;
    const int C3 = Wi - C1 - C2;
    sourceBackground.setBounds(7, y0, C1, G);
    presetBackground.setBounds(C1 + 14, y0, jmax(C2 - 14, 0), G);
    targetBackground.setBounds(7 + C1 + C2, y0, C3, G);

    const int I = jmax(G - 14, 0);
    const int M = jmin(I, 14);
    sourceLabel.setBounds(14, T + 18, jmax(C1 - 14, 0), M + 3);
    sourceField.setBounds(14, T + 21 + M, jmax(C1 - 14, 0), I - M);
    presetComboBox.setBounds(C1 + 21, T + 35, jmax(C2 - 28, 0), jmax(I - 14, 0));
    targetLabel.setBounds(C1 + C2 + 14, T + 18, jmax(C3 - 14, 0), M + 3);
    targetField.setBounds(C1 + C2 + 14, T + 21 + M, jmax(C3 - 14, 0), I - M);
}

void TimeView::updateText(juce::TextEditor& editor, const juce::Value& value)
{
    juce::String text;
    textConverter->convertBack((double)value.getValue(), text);
    editor.setText(text, false);
}

void TimeView::updateSourceText()
{
    updateText(sourceField.editor, sourceValue);
}

void TimeView::updateTargetText()
{
    updateText(targetField.editor, targetValue);
}

void TimeView::commit(juce::TextEditor& editor)
{
    const bool isSource = &editor == &sourceField.editor;
    if (!isSource && &editor != &targetField.editor)
        return;
    juce::Value& value = isSource ? sourceValue : targetValue;

    // Text that is not a number (a blank field, a typo) changes nothing: taken as 0 it would
    // drive the rules to a zero source or to the factor's limit. The field shows the stored value
    // again.
    double number = 0.0;
    if (!textConverter->convert(editor.getText(), number))
    {
        updateText(editor, value);
        return;
    }
    juce::String normalised;
    textConverter->convertBack(number, normalised);
    editor.setText(normalised, false);

    // A field left as it showed the stored value writes nothing: its text may be rounded (or, in
    // clock time, truncated to milliseconds), and writing that back would move the stored value
    // (and with it the stretch factor) without the user having changed anything.
    juce::String shown;
    textConverter->convertBack((double)value.getValue(), shown);
    double shownNumber = 0.0;
    textConverter->convert(shown, shownNumber);
    if (!value.getValue().isVoid() && number == shownNumber)
    {
        editor.setText(shown, false);
        return;
    }

    value.setValue(number);
}

void TimeView::textEditorReturnKeyPressed(juce::TextEditor& editor)
{
    commit(editor);
}

void TimeView::textEditorFocusLost(juce::TextEditor& editor)
{
    commit(editor);
}

void TimeView::textEditorEscapeKeyPressed(juce::TextEditor& editor)
{
    // The field's style has emptied it and taken the focus away: the field shows the stored value
    // again, so the commit of the focus loss that follows (if the field had the focus) finds it
    // unchanged and writes nothing. Nothing is kept for later: the next edit commits as usual.
    if (&editor == &sourceField.editor)
        updateSourceText();
    else if (&editor == &targetField.editor)
        updateTargetText();
}

void TimeView::selectedItemChanged(CyclingSelectorButton* button)
{
    if (button == &sourceField.unitSelector || button == &targetField.unitSelector)
        sourceAndTargetUnits.setValue(button->getSelectedItemIndex());
}

void TimeView::comboBoxChanged(juce::ComboBox* comboBox)
{
    if (comboBox == &presetComboBox)
        selectedPreset.setValue(presetComboBox.getSelectedId() - 1);
}

void TimeView::valueChanged(juce::Value& value)
{
    if (value.refersToSameSourceAs(sourceValueEditable))
    {
        // Only the editor: the unit selector and the label stay usable.
        sourceField.editor.setEnabled((bool)value.getValue());
    }
    else if (value.refersToSameSourceAs(sourceAndTargetUnits))
    {
        const int unit = (int)value.getValue();
        if (unit == clockTime)
            textConverter = std::make_unique<TimeValueConverter>();
        else
            textConverter = makeNumericConverter();
        // A selector that changes writes the same unit back; the source ignores it.
        sourceField.unitSelector.setSelectedItemIndex(unit);
        targetField.unitSelector.setSelectedItemIndex(unit);
        updateSourceText();
        updateTargetText();
    }
    else if (value.refersToSameSourceAs(selectedPreset))
    {
        presetComboBox.setSelectedId((int)value.getValue() + 1, juce::dontSendNotification);
    }
    else if (value.refersToSameSourceAs(sourceValue))
    {
        updateSourceText();
    }
    else if (value.refersToSameSourceAs(targetValue))
    {
        updateTargetText();
    }
}
} // namespace fluxanoAAX
} // namespace brenvik
