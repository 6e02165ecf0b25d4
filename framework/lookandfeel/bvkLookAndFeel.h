#pragma once

// The framework's base look-and-feel: the dark appearance of every window of the plug-in, Roboto
// text from the embedded typefaces, buttons and text fields as a thin rounded outline with an
// inset shading, popup menus on the panel background, and the information panel's background
// with the logo, title, copyright and version text. It also holds the three dialog icons and the
// five product texts that the editor writes for the information panel.

#include "widgets/UnityBackgroundComponent.h"

#include <JuceHeader.h>

#include <memory>

namespace brenvik
{
class bvkLookAndFeel : public juce::LookAndFeel_V3, public UnityBackgroundComponent::bvkLookAndFeelMethods
{
public:
    bvkLookAndFeel();
    ~bvkLookAndFeel() override;

    juce::Typeface::Ptr getTypefaceForFont(const juce::Font& font) override;
    void drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                              bool isHighlighted, bool isDown) override;
    void fillTextEditorBackground(juce::Graphics& g, int width, int height,
                                  juce::TextEditor& editor) override;
    void drawPopupMenuBackground(juce::Graphics& g, int width, int height) override;
    void drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                           bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                           const juce::String& text, const juce::String& shortcutKeyText,
                           const juce::Drawable* icon, const juce::Colour* textColour) override;
    void drawComboBox(juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                      int buttonW, int buttonH, juce::ComboBox& box) override;
    juce::Font getComboBoxFont(juce::ComboBox& box) override;
    juce::Label* createComboBoxTextBox(juce::ComboBox& box) override;
    void positionComboBoxText(juce::ComboBox& box, juce::Label& label) override;

    virtual void drawUnityBackground(juce::Graphics& g, UnityBackgroundComponent& component,
                                     bool drawVersionText) override;

    static void drawRoundedOutline(juce::Graphics& g, int width, int height, bool isHighlighted, bool isDown);
    static void fillRoundedBackground(juce::Graphics& g, const juce::Rectangle<float>& area);

    juce::Typeface::Ptr thinTypeface;
    juce::Typeface::Ptr lightTypeface;
    juce::Typeface::Ptr regularTypeface;
    juce::Typeface::Ptr mediumTypeface;
    juce::Typeface::Ptr boldTypeface;
    juce::Font defaultFont;
    juce::Font mediumFont;
    juce::TextLayout versionLayout;
    std::unique_ptr<juce::Drawable> logoDrawable;
    juce::String productName;
    juce::String productVersion;
    juce::String productWebPage;
    juce::String userManualPath;
    juce::String userManualAddress;
    juce::Image infoIcon;
    juce::Image warningIcon;
    juce::Image errorIcon;
};

// The one shared base look-and-feel of the plug-in, made on first use under the framework's
// mutex and destroyed when the plug-in is unloaded.
bvkLookAndFeel& getSharedLookAndFeel();

// "Version: major.minor.patch (build) - architecture" and "Date: dd-mm-yyyy" of the build.
juce::String makeVersionText();

// The text colour of the version text, titles' subdued parts and the copyright notice.
extern const juce::Colour subduedTextColour;
// The colour of the inset shading of buttons and text fields.
extern const juce::Colour shadingColour;
} // namespace brenvik
