/*
 * Look-and-feel classes for single widget kinds, each drawing its background through its own copy
 * of the DrawHelper and then adding the widget's content. The combo box inspects the open modal
 * component to learn whether its popup sits above or below it. It then joins its outline to the
 * menu's and turns its arrow accordingly. The linear slider draws its value text twice: once
 * plainly, and once clipped to the value bar in black or white chosen by the track's brightness.
 * Its icons are drawn in two tints, the darker one only left of the thumb.
 */
#include "WidgetLookAndFeels.h"

#include <ValueConverter.h>

#include <cmath>

namespace brenvik
{
namespace
{
bool hasFocusWithin(const juce::Component& c)
{
    // Passing true counts focus held by any child, such as a combo box's text label.
    return c.hasKeyboardFocus(true);
}

// Halves the image's size until it fits maxWidth x maxHeight.
juce::Point<int> fittedImageSize(const juce::Image& image, int maxWidth, int maxHeight)
{
    int w = image.getWidth(), h = image.getHeight();
    // Integer halving keeps the aspect roughly. For example, 64x64 into 30x20 goes 32x32, then
    // 16x16. Once both sides reach 0 the loop stops, even if the limits are zero or negative.
    while ((h > maxHeight || w > maxWidth) && (w > 0 || h > 0))
    {
        w /= 2;
        h /= 2;
    }
    return {w, h};
}

// JUCE's brighter(0.4f) and darker(0.4f) as the drawing wants them, alpha kept.
juce::Colour brightenedBy(juce::Colour c, float amount)
{
    return c.brighter(amount);
}
juce::Colour darkenedBy(juce::Colour c, float amount)
{
    return c.darker(amount);
}
} // namespace

// --- icon button ---------------------------------------------------------------------------------

ProductInformationLookAndFeel::~ProductInformationLookAndFeel() = default;

void ProductInformationLookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button,
                                                         const juce::Colour&, bool highlighted, bool)
{
    const int W = button.getWidth(), H = button.getHeight();
    const bool on = button.getToggleState();
    const int flags = button.getConnectedEdgeFlags();
    // The toggle state is passed as the down flag, so a button that is on shows its down outline.
    drawHelper.drawRoundedRectangle(g, {0.0f, 0.0f, (float)W, (float)H}, on, highlighted, true, flags);

    const auto& style = drawHelper.currentStyle(button.isEnabled());
    // drawImage below fills the icon's alpha with this colour, so the icon is tinted with the
    // outline's state colour.
    g.setColour(on ? style.outlineDown : (highlighted ? style.outlineHighlighted : style.outline));

    const bool left = (flags & juce::Button::ConnectedOnLeft) != 0;
    const bool right = (flags & juce::Button::ConnectedOnRight) != 0;
    // A button free on the left uses buttonImage. One connected on the left but free on the right
    // uses leftConnectedButtonImage. One connected on both sides shows no icon.
    const juce::Image* image = !left ? &buttonImage : (!right ? &leftConnectedButtonImage : nullptr);
    if (image == nullptr || !image->isValid())
        return;

    const int maxH = juce::jmax(H - 1, 0);
    const auto size = fittedImageSize(*image, W, maxH);
    if (size.x <= 0 || size.y <= 0)
        return;
    g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
    // The icon is centred across the width and within the height less one pixel, then moved down
    // one pixel. For example, W 40, maxH 23 and a 16x16 icon give x 12, y 4.
    const juce::Rectangle<int> target(W / 2 - size.x / 2, maxH / 2 - size.y / 2 + 1, size.x, size.y);
    g.drawImage(*image, target.toFloat(), juce::RectanglePlacement::stretchToFit, true);
}

// --- plain button ---------------------------------------------------------------------------------

ButtonLookAndFeel::~ButtonLookAndFeel() = default;

void ButtonLookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button,
                                             const juce::Colour& colour, bool highlighted, bool)
{
    // The pushed copy confines the colour swap to this draw. Only the enabled style changes,
    // because the call below always passes isEnabled true.
    auto& entry = drawHelper.pushStyle();
    // With keepStyleFill, the style's own fill is used instead of the colour JUCE passes for the
    // button.
    if (!keepStyleFill)
        entry.enabled.fill = colour;
    drawHelper.drawRoundedRectangle(g, {0.0f, 0.0f, (float)button.getWidth(), (float)button.getHeight()},
                                    button.getToggleState(), highlighted, true,
                                    button.getConnectedEdgeFlags());
    drawHelper.popStyle();
}

// --- text field ---------------------------------------------------------------------------------

TextEditorLookAndFeel::~TextEditorLookAndFeel() = default;

void TextEditorLookAndFeel::fillTextEditorBackground(juce::Graphics& g, int width, int height,
                                                     juce::TextEditor& editor)
{
    // Focus anywhere inside the editor shows the highlighted outline. Flags 0 keep all four
    // corners round.
    drawHelper.drawRoundedRectangle(g, {0.0f, 0.0f, (float)editor.getWidth(), (float)editor.getHeight()},
                                    false, hasFocusWithin(editor), true, 0);
    // backgroundText is drawn behind the editor's own text whenever it is non-empty.
    if (backgroundText.isEmpty())
        return;
    g.setColour(editor.findColour(juce::TextEditor::textColourId));
    // Everything drawn afterwards is offset 4 pixels right and 5 down.
    g.setOrigin(4, 5);
    g.drawText(backgroundText, 0, 0, width, height, juce::Justification::topLeft, false);
}

// --- text field with unit ---------------------------------------------------------------------------

TextEditorWithUnitLookAndFeel::~TextEditorWithUnitLookAndFeel() = default;

// The button's flat left side meets the editor's flat right side, so the two read as one control.
// The button never shows a down state.
void TextEditorWithUnitLookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button,
                                                         const juce::Colour&, bool highlighted, bool)
{
    drawHelper.drawRoundedRectangle(g, {0.0f, 0.0f, (float)button.getWidth(), (float)button.getHeight()},
                                    false, highlighted, true, juce::Button::ConnectedOnLeft);
}

void TextEditorWithUnitLookAndFeel::fillTextEditorBackground(juce::Graphics& g, int, int,
                                                             juce::TextEditor& editor)
{
    // A disabled editor is never highlighted, even while it has focus.
    drawHelper.drawRoundedRectangle(g, {0.0f, 0.0f, (float)editor.getWidth(), (float)editor.getHeight()},
                                    false, hasFocusWithin(editor) && editor.isEnabled(), true,
                                    juce::Button::ConnectedOnRight);
}

// --- combo box ---------------------------------------------------------------------------------

namespace
{
// Clicks on the text reach the combo box itself.
class MouseTransparentLabel : public juce::Label
{
public:
    MouseTransparentLabel() : juce::Label({}, {}) {}
    // No point hits the label, so every click falls through to the combo box behind it.
    bool hitTest(int, int) override { return false; }
};
} // namespace

ComboBoxLookAndFeel::ComboBoxLookAndFeel(const DrawHelper& styles, juce::ComboBox& box, int flags,
                                         juce::BorderSize<int> border)
    : DrawHelperLookAndFeel(styles), comboBox(box), connectedEdgeFlags(flags), textBoxBorder(border)
{
    // The popup's background is read through the combo box in drawPopupMenuBackground and
    // drawPopupMenuItem, so this value applies unless the box sets its own colour.
    setColour(juce::PopupMenu::backgroundColourId, juce::Colours::transparentBlack);
}

ComboBoxLookAndFeel::~ComboBoxLookAndFeel() = default;

void ComboBoxLookAndFeel::setFont(const juce::Font& newFont)
{
    // A stored copy replaces the height-derived font in getComboBoxFont.
    font = std::make_unique<juce::Font>(newFont);
}

// Returns 0 when no modal component named "menu" is open, 1 when the menu lies below the box and 2
// when it lies above. Screen y grows downwards. For example, a box at y 100 with height 20 has its
// centre at 110, and a menu at y 120 with height 100 has its centre at 170, which is lower, so the
// result is 1.
int ComboBoxLookAndFeel::getOpenMenuPosition() const
{
    auto* manager = juce::ModalComponentManager::getInstanceWithoutCreating();
    if (manager == nullptr || manager->getNumModalComponents() == 0)
        return 0;
    auto* menu = manager->getModalComponent(0);
    if (menu == nullptr || menu->getName() != "menu")
        return 0;
    const auto m = menu->getScreenBounds();
    const auto b = comboBox.getScreenBounds();
    return m.getY() + m.getHeight() / 2 > b.getY() + b.getHeight() / 2 ? 1 : 2;
}

void ComboBoxLookAndFeel::drawPopupMenuBackground(juce::Graphics& g, int width, int height)
{
    const float w = (float)width, h = (float)height;
    juce::Path open;
    // For a menu above the box the path is open along the bottom and runs one pixel past it. No
    // outline is then drawn on the side facing the box, and rounded corners appear only at the far
    // end. The other branch mirrors this at the top.
    if (getOpenMenuPosition() == 2)
    {
        open.startNewSubPath(0.0f, h + 1.0f);
        open.lineTo(0.0f, 0.0f);
        open.lineTo(w, 0.0f);
        open.lineTo(w, h + 1.0f);
    }
    else
    {
        open.startNewSubPath(0.0f, -1.0f);
        open.lineTo(0.0f, h);
        open.lineTo(w, h);
        open.lineTo(w, -1.0f);
    }
    // Only the corners between segments are rounded; the open ends stay square.
    const juce::Path path = open.createPathWithRoundedCorners(drawHelper.currentStyle(true).cornerRadius);
    g.setColour(comboBox.findColour(juce::PopupMenu::backgroundColourId));
    g.fillPath(path);
    // The menu always uses the highlighted outline, matching the combo box, which draws
    // highlighted while its popup is active.
    drawHelper.drawOutline(g, path, false, true, true);
}

void ComboBoxLookAndFeel::drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area, bool, bool,
                                            bool isHighlighted, bool isTicked, bool, const juce::String& text,
                                            const juce::String&, const juce::Drawable*, const juce::Colour*)
{
    if (isHighlighted)
    {
        // The highlight is inset by the outline thickness on both sides so it leaves the menu's
        // outline visible. For example, with t 1 and width 100 it starts at x+1 and is 98 wide.
        const int t = (int)drawHelper.currentStyle(true).outlineThickness;
        g.setColour(comboBox.findColour(juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRect(area.getX() + t, area.getY(), juce::jmax(area.getWidth() - 2 * t, 0),
                   juce::jmax(area.getHeight(), 0));
        g.setColour(comboBox.findColour(juce::PopupMenu::highlightedTextColourId));
    }
    else
    {
        g.setColour(comboBox.findColour(juce::PopupMenu::textColourId));
    }
    if (isTicked)
        g.setFont(g.getCurrentFont().boldened());
    g.drawText(text, area, juce::Justification::centred, true);
}

void ComboBoxLookAndFeel::getIdealPopupMenuItemSize(const juce::String&, bool, int standardMenuItemHeight,
                                                    int& idealWidth, int& idealHeight)
{
    idealHeight = standardMenuItemHeight;
    // The size ignores the text. A standard height of 24 gives 48x24.
    idealWidth = 2 * standardMenuItemHeight;
}

void ComboBoxLookAndFeel::drawComboBox(juce::Graphics& g, int, int, bool, int buttonX, int buttonY,
                                       int buttonW, int buttonH, juce::ComboBox& box)
{
    const bool popupActive = box.isPopupActive();
    const int position = popupActive ? getOpenMenuPosition() : 0;
    // The side facing the open menu is drawn as connected. That squares its corners and skips its
    // shading, so the box and menu form one shape. The constructor's flags are added on top.
    const int openSide =
        popupActive ? (position == 2 ? juce::Button::ConnectedOnTop : juce::Button::ConnectedOnBottom) : 0;
    const bool highlighted = popupActive || hasFocusWithin(box);
    drawHelper.drawRoundedRectangle(g, {0.0f, 0.0f, (float)box.getWidth(), (float)box.getHeight()}, false,
                                    highlighted, true, openSide | connectedEdgeFlags);

    const auto& style = drawHelper.currentStyle(box.isEnabled());
    g.setColour(highlighted ? style.outlineHighlighted : style.outline);

    juce::Path arrow;
    // The triangle's apex is at the top, so unflipped it points up. It stays that way only while
    // the menu is open below; otherwise it is flipped to point down.
    arrow.addTriangle(0.5f, 0.0f, 0.0f, 0.707f, 1.0f, 0.707f);
    if (!(popupActive && position == 1))
        arrow.applyTransform(juce::AffineTransform::verticalFlip(0.707f));
    arrow.scaleToFit((float)buttonX + 0.5f, (float)buttonY + 0.5f, (float)juce::jmax(buttonW - 1, 0),
                     (float)juce::jmax(buttonH - 1, 0), true);
    const auto centre = arrow.getBounds().getCentre();
    // The fitted arrow is shrunk to 40% about its own centre.
    arrow.applyTransform(juce::AffineTransform::scale(0.4f, 0.4f, centre.x, centre.y));
    g.fillPath(arrow);
}

juce::Font ComboBoxLookAndFeel::getComboBoxFont(juce::ComboBox& box)
{
    if (font != nullptr)
        return *font;
    // Without a set font, the height is 80% of the box, for example 20 for a 25-pixel box.
    return juce::Font((float)box.getHeight() * 0.8f);
}

juce::Label* ComboBoxLookAndFeel::createComboBoxTextBox(juce::ComboBox&)
{
    // The combo box takes the returned label.
    return new MouseTransparentLabel();
}

void ComboBoxLookAndFeel::positionComboBoxText(juce::ComboBox& box, juce::Label& label)
{
    bvkLookAndFeel::positionComboBoxText(box, label);
    // Set after the base layout, so this border replaces whatever border the base chose.
    label.setBorderSize(textBoxBorder);
}

// --- linear slider ---------------------------------------------------------------------------------

LinearSliderLookAndFeel::LinearSliderLookAndFeel(const DrawHelper& styles) : DrawHelperLookAndFeel(styles) {}

LinearSliderLookAndFeel::~LinearSliderLookAndFeel() = default;

juce::Slider::SliderLayout LinearSliderLookAndFeel::getSliderLayout(juce::Slider& slider)
{
    juce::Slider::SliderLayout layout;
    const int W = slider.getWidth();
    // The track is inset by horizontalInset on both sides, and there is no text box. For example,
    // W 200 with inset 6 gives x 6, width 188, and a very narrow slider clamps to width 0. At its
    // largest position the thumb, which is horizontalInset wide, then ends exactly at the right
    // edge.
    layout.sliderBounds = {horizontalInset, 0,
                           juce::jmax(juce::jmax(W - horizontalInset, 0) - horizontalInset, 0),
                           slider.getHeight()};
    layout.textBoxBounds = {};
    return layout;
}

void LinearSliderLookAndFeel::drawLinearSlider(juce::Graphics& g, int, int, int, int height, float sliderPos,
                                               float, float, juce::Slider::SliderStyle, juce::Slider& slider)
{
    const bool enabled = slider.isEnabled();
    const int W = slider.getWidth(), H = slider.getHeight();
    const auto& style = drawHelper.currentStyle(enabled);
    const auto& enabledStyle = drawHelper.currentStyle(true);
    const int t = (int)style.outlineThickness;

    juce::Colour track = slider.findColour(juce::Slider::trackColourId);
    // A disabled track keeps its hue and brightness but loses most of its saturation and becomes
    // mostly transparent.
    if (!enabled)
        track = juce::Colour::fromHSV(track.getHue(), 0.1f, track.getBrightness(), (juce::uint8)0x33);

    juce::Path background;
    // The background always uses the enabled style's radius and fill, whatever the slider's state.
    background.addRoundedRectangle(0.0f, 0.0f, (float)W, (float)H, enabledStyle.cornerRadius);
    g.setColour(enabledStyle.fill);
    g.fillPath(background);

    const int innerWidth = juce::jmax(W - 2 * t, 0);
    const int innerHeight = juce::jmax(H - 2 * t, 0);
    // p0 is the pixel where the bar starts, as barOrigin's clamped fraction of the inner width.
    // For example, t 1, inner width 198 and barOrigin 0.5 give 100.
    const float p0 = (float)t + juce::jlimit(0.0f, 1.0f, barOrigin) * (float)innerWidth;
    const int p0i = (int)p0;

    juce::Rectangle<int> textArea(t, t, innerWidth, innerHeight);
    // With textOnFreeSide, the text goes into the part the bar does not cover: left of the origin
    // when the thumb is right of it, otherwise from the origin to the inner right end.
    if (textOnFreeSide)
    {
        if (sliderPos > p0)
            textArea = {juce::jmin(t, p0i), t, juce::jmax(p0i - t, 0), innerHeight};
        else
            textArea = {p0i, t, juce::jmax(t + innerWidth - p0i, 0), innerHeight};
    }

    // A converter rebuilds valueText on each paint and adds the slider's suffix. Without one,
    // valueText keeps whatever it already holds.
    if (valueConverter != nullptr)
    {
        std::string text;
        valueConverter->convertBack(slider.getValue(), text);
        valueText = juce::String(text) + slider.getTextValueSuffix();
    }

    if (valueText.isNotEmpty())
    {
        g.setColour(slider.findColour(juce::Slider::textBoxTextColourId));
        g.drawFittedText(valueText, textArea, juce::Justification::centred, 1, 0.0f);
    }

    // The bar spans from the origin to the thumb on either side, rounded to whole pixels.
    const int barStart = (int)std::nearbyint(juce::jmin(sliderPos, p0));
    const int barEnd = (int)std::nearbyint(juce::jmax(sliderPos, p0));
    if (drawValueBar)
    {
        g.setColour(track);
        g.fillRect(barStart, t, barEnd - barStart, innerHeight);
    }

    juce::Colour thumb = slider.findColour(juce::Slider::thumbColourId);
    if (!enabled)
        thumb = thumb.withAlpha((juce::uint8)0x33);
    g.setColour(thumb);
    g.fillRect((int)sliderPos, t, horizontalInset, (int)((float)height - style.outlineThickness));

    // Shading and outline come after the bar and thumb so they lie on top of both.
    drawHelper.drawEdge(g, background, DrawHelper::topEdge, enabled);
    drawHelper.drawEdge(g, background, DrawHelper::leftEdge, enabled);
    drawHelper.drawEdge(g, background, DrawHelper::rightEdge, enabled);
    drawHelper.drawOutline(g, background, false, hasFocusWithin(slider) && enabled, enabled);

    if (valueText.isNotEmpty())
    {
        const auto clip = g.getClipBounds();
        g.reduceClipRegion(barStart, clip.getY(), barEnd - barStart, clip.getHeight());
        // The second text pass is clipped to the bar and coloured black or white by the track's
        // brightness, so text over the bar stays readable.
        g.setColour(track.getPerceivedBrightness() >= 0.5f ? juce::Colours::black : juce::Colours::white);
        g.drawFittedText(valueText, textArea, juce::Justification::centred, 1, 0.0f);
    }

    const float maxIconHeight = (float)height * 0.8f;
    auto drawIcons = [&](juce::Colour colour)
    {
        g.setColour(colour);
        g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
        auto drawIcon = [&](const juce::Image& icon, bool atLeft)
        {
            if (!icon.isValid())
                return;
            const float h = juce::jmin(maxIconHeight, (float)icon.getHeight());
            // The width keeps the icon's aspect. For example, a 32x32 icon in a 20-pixel slider is
            // capped at height 16 and drawn 16x16.
            const float w = (float)icon.getWidth() * h / (float)icon.getHeight();
            // Icons sit 5 pixels in from the left or right edge.
            const float x = atLeft ? 5.0f : (float)W - w - 5.0f;
            const juce::Rectangle<float> area(x, (float)H / 2.0f - h / 2.0f, w, h);
            g.drawImage(icon, area.getSmallestIntegerContainer().toFloat(), juce::RectanglePlacement::centred,
                        true);
        };
        drawIcon(leftIcon, true);
        drawIcon(rightIcon, false);
    };

    juce::Colour iconColour = style.fill;
    if (!enabled)
        iconColour = iconColour.withMultipliedAlpha(0.4f);
    // The first pass tints every icon with a lightened fill colour, faded further when the slider
    // is disabled.
    drawIcons(brightenedBy(iconColour, 0.4f));

    if (drawValueBar)
    {
        const auto clip = g.getClipBounds();
        // The second pass is clipped to the left of the thumb and redraws the icons darker where
        // the bar runs.
        g.reduceClipRegion(clip.getX(), clip.getY(), (int)sliderPos - clip.getX(), clip.getHeight());
        drawIcons(darkenedBy(style.fill, 0.4f));
    }
}

// --- toggle button ---------------------------------------------------------------------------------

ToggleButtonLookAndFeel::~ToggleButtonLookAndFeel() = default;

void ToggleButtonLookAndFeel::drawToggleButton(juce::Graphics& g, juce::ToggleButton& button,
                                               bool highlighted, bool)
{
    const bool enabled = button.isEnabled();
    juce::Colour text = button.findColour(juce::ToggleButton::textColourId);
    if (!enabled)
        text = text.withAlpha((juce::uint8)juce::jmin(255, juce::roundToInt(text.getAlpha() * 0.3f)));

    const int W = button.getWidth(), H = button.getHeight();
    // The toggle state is passed as the down flag, so an active toggle shows the down outline.
    drawHelper.drawRoundedRectangle(g, {0.0f, 0.0f, (float)W, (float)H}, button.getToggleState(), highlighted,
                                    enabled, 0);
    // With neither text set, only the background is drawn.
    if (onText.isEmpty() && offText.isEmpty())
        return;
    g.setColour(text);
    g.drawFittedText(button.getToggleState() ? onText : offText, 0, 0, W, H, juce::Justification::centred, 1,
                     0.0f);
}
} // namespace brenvik
