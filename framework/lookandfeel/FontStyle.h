#pragma once

// A font and its text colour as one constant record; the framework's standard fonts are made
// from these.

#include <JuceHeader.h>

#include <cstdint>

namespace brenvik
{
struct FontStyle
{
    const char* typefaceName; // may be null (read as empty)
    const char* styleName;    // may be null (read as empty)
    float height;
    uint32_t colour; // ARGB; not part of the font

    juce::Font toFont() const
    {
        return juce::Font(juce::String(typefaceName ? typefaceName : ""),
                          juce::String(styleName ? styleName : ""), height);
    }
};

constexpr FontStyle defaultLightFontStyle{"Roboto", "Light", 14.0f, 0xffcdcdcd};
constexpr FontStyle defaultMediumFontStyle{"Roboto", "Medium", 14.0f, 0xffcdcdcd};
constexpr FontStyle dialogTitleFontStyle{"Roboto", "Light", 18.0f, 0xfff1f1f1};
constexpr FontStyle dialogMessageFontStyle{"Roboto", "Light", 15.0f, 0xfff1f1f1};

extern const juce::Colour defaultTextColour;
} // namespace brenvik
