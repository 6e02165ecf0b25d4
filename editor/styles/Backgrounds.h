#pragma once

// The editor's small drawing pieces that are not controls: the shared look-and-feel, the default
// drawing style from which the controls' look-and-feels start, the filled boxes behind groups of
// controls, the rounded border of the time and pitch views, and the product logo of the header.
// Message thread only, except getSharedLookAndFeel(), which is safe against concurrent first calls.

#include <layout/Section.h>
#include <lookandfeel/DrawHelper.h>

#include <JuceHeader.h>

namespace brenvik
{
namespace fluxanoAAX
{
// The one base look-and-feel that all editors of the process share: the framework's, built on
// first use under its mutex and destroyed with the process's statics. Never deleted by a user.
using brenvik::getSharedLookAndFeel;

// A style stack holding the plug-in's default style entry: a 0xff363636 face with dark edge
// shading, a grey outline that lightens under the mouse and when on, corners of 4.
DrawHelper createDefaultDrawHelper();

// Fills its area with a rounded box of one colour, enabled or not.
class BackgroundBox : public juce::Component
{
public:
    explicit BackgroundBox(const juce::Colour& colour);
    ~BackgroundBox() override;

    void paint(juce::Graphics& g) override;

    const juce::Colour colour;
};

// Draws the default style's outline round its area and leaves the inside unpainted; the time and
// pitch views derive from it and keep its paint.
class RoundedBorder : public juce::Component
{
public:
    RoundedBorder() = default;
    ~RoundedBorder() override;

    void paint(juce::Graphics& g) override;
};

// The product logo: "Fluxano" in Roboto Regular followed by "AAX" in Roboto Bold, both 24 high in
// the accent colour, each as wide as its text and together right-aligned in the logo's area.
class FluxanoAAXLogo : public juce::Component
{
public:
    FluxanoAAXLogo();
    ~FluxanoAAXLogo() override;

    void resized() override;

private:
    // Bound to content; its child sections own the two labels.
    Layout::Section layoutRoot;
    // Destroyed first, so the labels leave it before their sections delete them.
    juce::Component content;

    JUCE_DECLARE_NON_COPYABLE(FluxanoAAXLogo)
};
} // namespace fluxanoAAX
} // namespace brenvik
