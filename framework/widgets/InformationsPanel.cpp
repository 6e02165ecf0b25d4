/*
 * Builds and drives the product's About panel. The constructor makes the panel the listener of
 * four buttons, and resized stacks them in the band below the title. buttonClicked reads the web
 * page and manual settings from the look-and-feel before acting. An address or document reaches
 * externalLaunchers only after isSafeWebAddress or isSafeManualFile accepts it. The panel leaves
 * its modal state only when something was actually opened, or on Close.
 */
#include "InformationsPanel.h"

#include "Dialog.h"
#include "SystemInformation.h"
#include "lookandfeel/FontStyle.h"
#include "lookandfeel/bvkLookAndFeel.h"

#include <cctype>

namespace brenvik
{
namespace
{
constexpr FontStyle titleLightFontStyle{"Roboto", "Light", 17.0f, 0xff9c9c9c};
constexpr FontStyle titleMediumFontStyle{"Roboto", "Medium", 17.0f, 0xfff1f1f1};
const juce::Colour titleColour(0xfff1f1f1);
const juce::Colour subdued(0xff9c9c9c);
constexpr int buttonHeight = 21;

bool openWebAddress(const juce::String& address)
{
    // The result is false when the address fails the check or no browser launcher is set;
    // otherwise it is the launcher's own result.
    if (!isSafeWebAddress(address))
        return false;
    auto& open = externalLaunchers().openInBrowser;
    return open != nullptr && open(juce::URL(address));
}
} // namespace

ExternalLaunchers& externalLaunchers()
{
    // A function-local static holds the defaults: the system browser, and the file started with no
    // arguments. A replacement stays in place for the rest of the run.
    static ExternalLaunchers launchers{[](const juce::URL& url) { return url.launchInDefaultBrowser(); },
                                       [](const juce::File& file) { return file.startAsProcess({}); }};
    return launchers;
}

bool isSafeWebAddress(const juce::String& address)
{
    // Anything else (file:, javascript:, custom schemes, bare paths) could make the system run
    // or open something other than a web page.
    const juce::String a = address.trim();
    return (a.startsWithIgnoreCase("https://") || a.startsWithIgnoreCase("http://")) && a.length() > 8 &&
           !a.containsAnyOf(" \t\r\n\"'");
}

bool isSafeManualFile(const juce::File& file)
{
    // The manual is a PDF document; a directory, an application or a script is never started.
    return file.existsAsFile() && file.hasFileExtension("pdf") && !file.isSymbolicLink();
}

juce::TextLayout createProductTitleLayout(const juce::String& first, const juce::String& name)
{
    int k = 0;
    // k is the index of the first ASCII upper-case letter; the name[k] < 128 test keeps wider
    // characters away from std::isupper. For "miniVerb", k is 4, " mini" is light and "Verb" is
    // medium; a name without capitals is all light.
    while (k < name.length() && !(name[k] < 128 && std::isupper((int)name[k])))
        ++k;

    juce::AttributedString title;
    title.setLineSpacing(0.0f);
    title.setJustification(juce::Justification::topLeft);
    title.append(first, titleMediumFontStyle.toFont(), titleColour);
    title.append(" " + name.substring(0, k), titleLightFontStyle.toFont(), subdued);
    title.append(name.substring(k), titleMediumFontStyle.toFont(), subdued);

    juce::TextLayout layout;
    layout.createLayout(title, 1000.0f, 1.0e7f);
    return layout;
}

// There is no callback, a click outside dismisses the panel, and there is no owner, so show places
// it on the desktop.
InformationsPanel::InformationsPanel(const juce::String& name, const juce::String& version)
    : Panel({300, 300}, nullptr, true, nullptr), productName(name), productVersion(version),
      background(createProductTitleLayout("About", name))
{
    for (auto* b : {&openUserGuideButton, &visitWebsiteButton, &copySystemInfoButton, &closeButton})
    {
        b->setColour(juce::TextButton::textColourOffId, defaultTextColour);
        b->addListener(this);
    }
    for (auto* b : {&openUserGuideButton, &visitWebsiteButton, &copySystemInfoButton, &closeButton})
        addAndMakeVisible(b);
    closeOnDoubleClick = true;
}

InformationsPanel::~InformationsPanel() = default;

void InformationsPanel::paint(juce::Graphics& g)
{
    fillPanelBackground(g, getWidth(), getHeight());
    drawPanelOutline(g, getWidth(), getHeight());
    if (auto* base = dynamic_cast<bvkLookAndFeel*>(&getLookAndFeel()))
        base->drawUnityBackground(g, background, true);
}

void InformationsPanel::resized()
{
    const int W = getWidth(), H = getHeight();
    background.setBounds(0, 0, W, H);

    // The band runs from 110 pixels down to 100 pixels above the bottom and is split in quarters,
    // with the close button taking what rounding leaves. With H = 300: band 90, row 22, slots 22,
    // 22, 22 and 24, buttons at y 110, 132, 154 and 177.
    const int band = H > 210 ? H - 210 : 0;
    const int row = (int)(band * 0.25);
    const int width = W > 60 ? W - 60 : 0;
    int top = 110, remaining = band;
    juce::TextButton* order[] = {&openUserGuideButton, &visitWebsiteButton, &copySystemInfoButton,
                                 &closeButton};
    for (int i = 0; i < 4; ++i)
    {
        const int slot = i < 3 ? juce::jmin(remaining, row) : remaining;
        order[i]->setBounds(30, top + (slot - buttonHeight) / 2, width, buttonHeight);
        top += slot;
        remaining -= slot;
    }
}

void InformationsPanel::buttonClicked(juce::Button* button)
{
    // The manual's question runs a nested modal loop; the panel must outlive this handler.
    const HandlerScope scope(*this);

    juce::String webPage, manualPath, manualAddress;
    if (auto* base = dynamic_cast<bvkLookAndFeel*>(&getLookAndFeel()))
    {
        webPage = base->productWebPage;
        manualPath = base->userManualPath;
        manualAddress = base->userManualAddress;
    }

    if (button == &visitWebsiteButton)
    {
        // When the page cannot be opened, the panel stays.
        if (openWebAddress(webPage.isNotEmpty() ? webPage : makerWebSiteAddress))
            exitModalState(0);
    }
    else if (button == &openUserGuideButton)
    {
        openUserGuide(manualPath, manualAddress);
    }
    else if (button == &copySystemInfoButton)
    {
        // The summary comes from the plug-in window under the mouse; without one, the copy counts
        // as failed.
        auto* peer = findActiveBasePeer();
        const bool copied = peer != nullptr &&
                            collectSystemInformation(productName, productVersion, peer->getAudioProcessor());
        if (copied)
            Dialog::show("Copy system information", "System information was copied to clipboard.",
                         Dialog::info, this);
        else
            Dialog::show("Copy system information", "System information could not be copied to clipboard.",
                         Dialog::error, this);
    }
    else if (button == &closeButton)
    {
        exitModalState(0);
    }
}

void InformationsPanel::openUserGuide(const juce::String& manualPath, const juce::String& manualAddress)
{
    // Built up front but shown only when the manual cannot be opened. The unique_ptr owns it,
    // which is why it is marked as kept when dismissed.
    auto dialog = std::make_unique<Dialog>(
        "Open user manual",
        "Could not open user manual.\nPlease download the manual from our website\n" + makerWebSiteAddress +
            ".",
        Dialog::error, this);
    dialog->addButton("Cancel", 0);
    dialog->addButton("Open website", 1);

    // Only an absolute path is a file name; anything else would be taken relative to the host.
    if (juce::File::isAbsolutePath(manualPath))
    {
        const juce::File manual(manualPath);
        auto& open = externalLaunchers().openDocument;
        // A relative path, a rejected file, a missing launcher or a failed launch all lead to the
        // error dialog.
        if (isSafeManualFile(manual) && open != nullptr && open(manual))
        {
            exitModalState(0);
            return;
        }
    }

    dialog->keepWhenDismissed = true;
    dialog->show();
    // Returns once the dialog's modal state ends, which includes dismissAndDelete on this panel
    // ending it. Result 1 is "Open website"; an empty manual address fails the address check, and
    // the panel stays.
    dialog->runModalLoop();
    if (dialog->getModalResult() == 1 && openWebAddress(manualAddress))
        exitModalState(0);
}
} // namespace brenvik
