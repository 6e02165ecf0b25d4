#pragma once

// The editor's fixed colours and product texts. They are created while the plug-in loads, before
// any editor exists, are shared by every editor of the process and never change; reading them
// needs no lock. Other code refers to a colour by its ARGB value in comments and by these names
// in code.

#include <JuceHeader.h>

namespace brenvik
{
namespace fluxanoAAX
{
// --- colours (ARGB) ---------------------------------------------------------------------------

// 0xff363636: the editor's background and the face of the controls' drawing styles.
extern const juce::Colour backgroundColour;
// 0xff2e2e2e: the boxes behind groups of controls in the time and pitch views.
extern const juce::Colour boxBackgroundColour;
// 0xff73e0e0: the logo, text fields' text and caret, slider mark labels, the active mode button.
extern const juce::Colour accentColour;
// 0xff9c9c9c: caption labels (titles at alpha 0x33) and the mode button's text.
extern const juce::Colour labelTextColour;
// 0xff555555: selected text and the highlighted popup-menu item's text.
extern const juce::Colour highlightedTextColour;
// 0xffd3d3d3: the background of selected text and of the highlighted popup-menu item.
extern const juce::Colour highlightColour;
// 0xff666666: view-selector icons and the factor slider's track.
extern const juce::Colour iconColour;
// 0xff909090: the same while the mouse is over the control.
extern const juce::Colour iconHoverColour;
// 0xff171817: the dark shade whose alpha-replaced forms make the controls' edge gradients.
extern const juce::Colour shadeColour;
// 0x1900ffff: the halo around the factor slider's thumb (transparent cyan).
extern const juce::Colour thumbGlowColour;
// 0x9900ffff: that halo while the mouse is over the slider.
extern const juce::Colour thumbGlowHoverColour;
// 0xff9effff: the factor slider's thumb.
extern const juce::Colour thumbColour;

// --- product texts ----------------------------------------------------------------------------

// "fluxanoAAX": the information panel's title and the system-information summary.
extern const juce::String productName;
// "2.3.1+d4a5289": the version text shown with the product name.
extern const juce::String productVersion;
// The product's web page, opened by the information panel.
extern const juce::String productWebPage;
// The user manual installed with the product.
extern const juce::File userManualFile;
// Where the user manual can be downloaded when the installed one is missing.
extern const juce::String userManualDownloadAddress;
} // namespace fluxanoAAX
} // namespace brenvik
