#pragma once

// The look-and-feels of the editor's controls, each drawing with its DrawHelper's style stack:
// an icon button, plain buttons, text fields, a text field joined to a unit button, combo boxes
// with their popup menus, horizontal sliders with a value bar, text and end icons, and toggle
// buttons with an on and an off text. The editor's styles create them, set the public members
// right after construction and hand them to their controls (setOwnedLookAndFeel).

#include "DrawHelper.h"

#include <JuceHeader.h>

#include <memory>
#include <string>

namespace brenvik
{
template <typename From, typename To> class ValueConverter;
template <typename T> class StringConverter;

class ProductInformationLookAndFeel : public DrawHelperLookAndFeel
{
public:
    using DrawHelperLookAndFeel::DrawHelperLookAndFeel;
    ~ProductInformationLookAndFeel() override;

    void drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour& colour,
                              bool highlighted, bool down) override;

    juce::Image buttonImage;
    juce::Image leftConnectedButtonImage;
};

class ButtonLookAndFeel : public DrawHelperLookAndFeel
{
public:
    using DrawHelperLookAndFeel::DrawHelperLookAndFeel;
    ~ButtonLookAndFeel() override;

    void drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour& colour,
                              bool highlighted, bool down) override;

    bool keepStyleFill = false;
};

class TextEditorLookAndFeel : public DrawHelperLookAndFeel
{
public:
    using DrawHelperLookAndFeel::DrawHelperLookAndFeel;
    ~TextEditorLookAndFeel() override;

    void fillTextEditorBackground(juce::Graphics& g, int width, int height,
                                  juce::TextEditor& editor) override;

    juce::String backgroundText;
};

class TextEditorWithUnitLookAndFeel : public DrawHelperLookAndFeel
{
public:
    using DrawHelperLookAndFeel::DrawHelperLookAndFeel;
    ~TextEditorWithUnitLookAndFeel() override;

    void drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour& colour,
                              bool highlighted, bool down) override;
    void fillTextEditorBackground(juce::Graphics& g, int width, int height,
                                  juce::TextEditor& editor) override;
};

class ComboBoxLookAndFeel : public DrawHelperLookAndFeel
{
public:
    // The combo box must outlive the look-and-feel's use.
    ComboBoxLookAndFeel(const DrawHelper& styles, juce::ComboBox& comboBox, int connectedEdgeFlags,
                        juce::BorderSize<int> textBoxBorder);
    ~ComboBoxLookAndFeel() override;

    void setFont(const juce::Font& newFont);
    // 0 no popup menu open, 1 the open menu lies below the box, 2 above it.
    int getOpenMenuPosition() const;

    void drawPopupMenuBackground(juce::Graphics& g, int width, int height) override;
    void drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                           bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                           const juce::String& text, const juce::String& shortcutKeyText,
                           const juce::Drawable* icon, const juce::Colour* textColour) override;
    void getIdealPopupMenuItemSize(const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                   int& idealWidth, int& idealHeight) override;
    void drawComboBox(juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                      int buttonW, int buttonH, juce::ComboBox& box) override;
    juce::Font getComboBoxFont(juce::ComboBox& box) override;
    juce::Label* createComboBoxTextBox(juce::ComboBox& box) override;
    void positionComboBoxText(juce::ComboBox& box, juce::Label& label) override;

    juce::ComboBox& comboBox;
    int connectedEdgeFlags;
    juce::BorderSize<int> textBoxBorder;

private:
    std::unique_ptr<juce::Font> font;
};

class LinearSliderLookAndFeel : public DrawHelperLookAndFeel
{
public:
    explicit LinearSliderLookAndFeel(const DrawHelper& styles);
    ~LinearSliderLookAndFeel() override;

    void drawLinearSlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                          float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                          juce::Slider& slider) override;
    juce::Slider::SliderLayout getSliderLayout(juce::Slider& slider) override;

    juce::String valueText;
    bool textOnFreeSide = false;
    float barOrigin = 0.0f;
    bool drawValueBar = true;
    int horizontalInset = 0;
    juce::Image leftIcon;
    juce::Image rightIcon;
    std::unique_ptr<StringConverter<double>> valueConverter;
};

class ToggleButtonLookAndFeel : public DrawHelperLookAndFeel
{
public:
    using DrawHelperLookAndFeel::DrawHelperLookAndFeel;
    ~ToggleButtonLookAndFeel() override;

    void drawToggleButton(juce::Graphics& g, juce::ToggleButton& button, bool highlighted,
                          bool down) override;

    juce::String onText;
    juce::String offText;
};
} // namespace brenvik
