#pragma once

// JUCE's V4 look-and-feel with the five embedded Roboto typefaces: fonts of the family "Roboto"
// (or JUCE's default sans-serif family) are drawn with them, whatever the machine has installed.

#include <JuceHeader.h>

namespace brenvik
{
class RobotoTypefaceLookAndFeel : public juce::LookAndFeel_V4
{
public:
    explicit RobotoTypefaceLookAndFeel(bool makeDefault = false);
    ~RobotoTypefaceLookAndFeel() override;

    juce::Typeface::Ptr getTypefaceForFont(const juce::Font& font) override;

    // The choice rule shared with the framework's base look-and-feel: the embedded face for a
    // Roboto or default sans-serif font (by its style name), else null.
    static juce::Typeface::Ptr chooseTypeface(const juce::Font& font, const juce::Typeface::Ptr& thin,
                                              const juce::Typeface::Ptr& light,
                                              const juce::Typeface::Ptr& regular,
                                              const juce::Typeface::Ptr& medium,
                                              const juce::Typeface::Ptr& bold, bool& isRoboto);

    juce::Typeface::Ptr thinTypeface;
    juce::Typeface::Ptr lightTypeface;
    juce::Typeface::Ptr regularTypeface;
    juce::Typeface::Ptr mediumTypeface;
    juce::Typeface::Ptr boldTypeface;
};
} // namespace brenvik
