/*
 * Defines the editor's fixed colours and product texts that the header declares, each as a
 * constant built when the plug-in loads.
 */
#include "Palette.h"

namespace brenvik
{
namespace fluxanoAAX
{
// Each colour is ARGB with alpha in the top byte; 0xff is fully opaque.
const juce::Colour backgroundColour(0xff363636);
const juce::Colour boxBackgroundColour(0xff2e2e2e);
const juce::Colour accentColour(0xff73e0e0);
const juce::Colour labelTextColour(0xff9c9c9c);
const juce::Colour highlightedTextColour(0xff555555);
const juce::Colour highlightColour(0xffd3d3d3);
const juce::Colour iconColour(0xff666666);
const juce::Colour iconHoverColour(0xff909090);
const juce::Colour shadeColour(0xff171817);
// Only the two glow colours are partly transparent: alpha 0x19 (25 of 255) at rest and 0x99 (153
// of 255) under the mouse.
const juce::Colour thumbGlowColour(0x1900ffff);
const juce::Colour thumbGlowHoverColour(0x9900ffff);
const juce::Colour thumbColour(0xff9effff);

const juce::String productName("fluxanoAAX");
const juce::String productVersion("2.3.1+d4a5289");
const juce::String productWebPage("https://www.brenvik.com/products/fluxanoaax");
const juce::File userManualFile("/Library/Application Support/brenvik/fluxanoAAX/fluxanoAAX User Manual.pdf");
const juce::String
    userManualDownloadAddress("https://www.brenvik.com/downloads/fluxanoAAX%20User%20Manual.pdf");
} // namespace fluxanoAAX
} // namespace brenvik
