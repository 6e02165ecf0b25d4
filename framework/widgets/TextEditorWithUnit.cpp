/*
 * Lays out a text field with a unit selector at its right edge, the selector taking a set or
 * measured width.
 */
#include "TextEditorWithUnit.h"

namespace brenvik
{
TextEditorWithUnit::TextEditorWithUnit(int width) : editor({}, 0), unitSelectorWidth(width)
{
    addAndMakeVisible(editor);
    addAndMakeVisible(unitSelector);
}

TextEditorWithUnit::~TextEditorWithUnit() = default;

void TextEditorWithUnit::resized()
{
    const int W = getWidth(), H = getHeight();
    // Full height first, so that the button font is asked for at the selector's real height.
    unitSelector.setBounds(0, 0, W, H);

    int w = 16;
    if (unitSelectorWidth >= 1)
    {
        w = unitSelectorWidth;
    }
    else if (!unitSelector.getItems().isEmpty())
    {
        const juce::Font font =
            unitSelector.getLookAndFeel().getTextButtonFont(unitSelector, unitSelector.getHeight());
        float widest = 0.0f;
        for (const auto& item : unitSelector.getItems())
            widest = juce::jmax(widest, font.getStringWidthFloat(item));
        // Widest item plus 16: a widest label of 23.7 px gives 39.
        w = (int)widest + 16;
    }

    editor.setBounds(0, 0, juce::jmax(W - w, 0), H);
    // Both widths are clamped: a 30 px component with w = 39 gives the field 0 and the selector
    // all 30.
    const int shown = juce::jmin(W, w);
    unitSelector.setBounds(W - shown, 0, shown, H);
}
} // namespace brenvik
