#pragma once

// Helpers for the style tests: painting a component into an image and comparing pixels.

#include <JuceHeader.h>

#include <framework/WidgetTestSupport.h>

#include <cstdlib>

namespace styletest
{
using widgettest::draw;
using widgettest::pump;
using widgettest::pumpUntil;

// Paints a component with its children into a transparent ARGB image of its size.
inline juce::Image snapshot(juce::Component& c)
{
    return widgettest::paintOf(c);
}

// Whether two colours agree within tol per channel (premultiplied storage rounds a little).
inline bool near(juce::Colour a, juce::Colour b, int tol = 2)
{
    return std::abs(a.getAlpha() - b.getAlpha()) <= tol && std::abs(a.getRed() - b.getRed()) <= tol &&
           std::abs(a.getGreen() - b.getGreen()) <= tol && std::abs(a.getBlue() - b.getBlue()) <= tol;
}

inline juce::String hex(juce::Colour c)
{
    return "0x" + juce::String::toHexString((juce::int64)c.getARGB()).paddedLeft('0', 8);
}

// The bounds of the pixels that match the colour (within tol) at an alpha above 0x80.
inline juce::Rectangle<int> boundsOfColour(const juce::Image& image, juce::Colour colour, int tol = 24)
{
    int x0 = image.getWidth(), y0 = image.getHeight(), x1 = -1, y1 = -1;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto p = image.getPixelAt(x, y);
            if (p.getAlpha() > 0x80 &&
                near(p.withAlpha((juce::uint8)0xff), colour.withAlpha((juce::uint8)0xff), tol))
            {
                x0 = juce::jmin(x0, x);
                y0 = juce::jmin(y0, y);
                x1 = juce::jmax(x1, x);
                y1 = juce::jmax(y1, y);
            }
        }
    return x1 < 0 ? juce::Rectangle<int>() : juce::Rectangle<int>(x0, y0, x1 - x0 + 1, y1 - y0 + 1);
}

// Makes a look-and-feel JUCE's default for the scope (fonts resolve their typefaces through it).
struct ScopedDefaultLookAndFeel
{
    explicit ScopedDefaultLookAndFeel(juce::LookAndFeel& lookAndFeel)
        : previous(&juce::LookAndFeel::getDefaultLookAndFeel())
    {
        juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeel);
    }
    ~ScopedDefaultLookAndFeel() { juce::LookAndFeel::setDefaultLookAndFeel(previous); }
    juce::LookAndFeel* previous;
};
} // namespace styletest
