#pragma once

// A single-line value field with a unit selector glued to its right edge. The views configure
// both public parts directly; a look-and-feel on the whole component draws them as one box.

#include "CyclingSelectorButton.h"

#include <JuceHeader.h>

namespace brenvik
{
class TextEditorWithUnit : public juce::Component
{
public:
    // unitSelectorWidth below 1 sizes the selector to its widest unit.
    explicit TextEditorWithUnit(int unitSelectorWidth);
    ~TextEditorWithUnit() override;

    void resized() override;

    juce::TextEditor editor;
    CyclingSelectorButton unitSelector;
    // Read at each layout; below 1 sizes the selector to its widest unit.
    int unitSelectorWidth;
};
} // namespace brenvik
