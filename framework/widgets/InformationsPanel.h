#pragma once

// The product's "About" box: a 300 x 300 panel over the logo, title, copyright and version text,
// with buttons to open the user manual, visit the product's web page, copy a system summary to
// the clipboard, and close. The editor creates it with new and shows it; it is deleted when it
// closes.

#include "Panel.h"
#include "UnityBackgroundComponent.h"

#include <JuceHeader.h>

#include <functional>

namespace brenvik
{
// "About productName" with the name split at its first upper-case letter: first bright and
// medium, the lower-case head light and subdued, the rest medium and subdued.
juce::TextLayout createProductTitleLayout(const juce::String& first, const juce::String& productName);

// How the panel hands addresses and documents to the system. Only web addresses (http, https)
// go to the browser, and only an existing PDF file goes to the default application; tests put
// their own functions here.
struct ExternalLaunchers
{
    std::function<bool(const juce::URL&)> openInBrowser;
    std::function<bool(const juce::File&)> openDocument;
};
ExternalLaunchers& externalLaunchers();
bool isSafeWebAddress(const juce::String& address);
bool isSafeManualFile(const juce::File& file);

class InformationsPanel : public Panel, public juce::Button::Listener
{
public:
    InformationsPanel(const juce::String& productName, const juce::String& productVersion);
    ~InformationsPanel() override;

    void buttonClicked(juce::Button* button) override;

    juce::TextButton openUserGuideButton{"Open user guide"};
    juce::TextButton visitWebsiteButton{"Visit brenvik online"};
    juce::TextButton copySystemInfoButton{"Copy system info to clipboard"};
    juce::TextButton closeButton{"Close"};

protected:
    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    void openUserGuide(const juce::String& manualPath, const juce::String& manualAddress);

    juce::String productName;
    juce::String productVersion;
    UnityBackgroundComponent background;
};
} // namespace brenvik
