/*
 * Pixel tests for the widget look-and-feels. Each test builds a DrawHelper from two flat styles,
 * renders one look-and-feel method into an image through draw, and then compares exact ARGB values
 * at chosen pixels or counts the pixels that match a colour. Edge gradients are transparent, so
 * the fills are solid and exact colours can be compared. The first style is the enabled one; a
 * disabled toggle draws with the second.
 */
#include "WidgetTestSupport.h"

#include <ValueConverter.h>
#include <lookandfeel/WidgetLookAndFeels.h>

#include <gtest/gtest.h>

using namespace brenvik;
using namespace widgettest;

namespace
{
// Builds a style with one flat fill and three distinct outline colours for the normal, highlighted
// and down states, so a pixel shows which state was drawn.
DrawHelper::Style plain(juce::uint32 fill)
{
    DrawHelper::Style s;
    s.fill = juce::Colour(fill);
    s.edgeGradientStart = s.edgeGradientEnd = juce::Colours::transparentBlack;
    s.outline = juce::Colour(0xff101010);
    s.outlineHighlighted = juce::Colour(0xff808080);
    s.outlineDown = juce::Colour(0xffffffff);
    s.cornerRadius = 4.0f;
    s.edgeSize = 3.0f;
    s.outlineThickness = 1.0f;
    return s;
}

DrawHelper helper()
{
    // Enabled fill 0xff202060, disabled fill 0xff404040; the tests below compare against these
    // exact values.
    return DrawHelper({plain(0xff202060), plain(0xff404040)});
}

// Counts the pixels in the half-open area (right and bottom edges excluded) that pass the test; an
// empty area gives 0.
int countPixels(const juce::Image& image, juce::Rectangle<int> area, std::function<bool(juce::Colour)> test)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += test(image.getPixelAt(x, y)) ? 1 : 0;
    return n;
}
} // namespace

TEST(WidgetLookAndFeels, IconButtonHalvesItsImageToFit)
{
    ProductInformationLookAndFeel laf(helper());
    // A white 28 x 28 image on a 20 x 20 button is expected at half size, 14 x 14 at (3, 3), so it
    // covers pixels 3 to 16 on each axis.
    laf.buttonImage = juce::Image(juce::Image::ARGB, 28, 28, true);
    laf.buttonImage.clear(laf.buttonImage.getBounds(), juce::Colours::white);
    juce::TextButton button;
    button.setSize(20, 20);
    const auto image = draw(20, 20,
                            [&](juce::Graphics& g)
                            { laf.drawButtonBackground(g, button, juce::Colours::red, false, false); });
    // 14 x 14 at (3, 3), drawn as a mask in the outline colour over the body.
    EXPECT_EQ(argb(image, 10, 10), 0xff101010u);
    EXPECT_EQ(argb(image, 4, 4), 0xff101010u);
    // Pixels 3 + 14 = 17 and 2 lie just outside the image, so they show the body fill.
    EXPECT_EQ(argb(image, 10, 17), 0xff202060u);
    EXPECT_EQ(argb(image, 17, 10), 0xff202060u);
    EXPECT_EQ(argb(image, 2, 10), 0xff202060u);

    // Connected on both sides: no image.
    button.setConnectedEdges(juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    const auto joined = draw(20, 20,
                             [&](juce::Graphics& g)
                             { laf.drawButtonBackground(g, button, juce::Colours::red, false, false); });
    // The centre that held the image now shows the body fill.
    EXPECT_EQ(argb(joined, 10, 10), 0xff202060u);
}

TEST(WidgetLookAndFeels, ButtonTakesTheButtonColourUnlessKeepingItsFill)
{
    for (bool keep : {false, true})
    {
        ButtonLookAndFeel laf(helper());
        // With false the fill comes from the colour argument (0xff00c000); with true it comes from
        // the style's fill (0xff202060).
        laf.keepStyleFill = keep;
        juce::TextButton button;
        button.setSize(40, 20);
        button.setEnabled(false); // buttons never use the disabled style
        const auto image =
            draw(40, 20,
                 [&](juce::Graphics& g)
                 { laf.drawButtonBackground(g, button, juce::Colour(0xff00c000), false, false); });
        EXPECT_EQ(argb(image, 20, 10), keep ? 0xff202060u : 0xff00c000u);
        EXPECT_EQ(laf.getDrawHelper().size(), 1u); // pushed and popped
    }
}

TEST(WidgetLookAndFeels, TextEditorBackgroundText)
{
    // A zero fill and a transparent outline leave only the hint text opaque, so opaqueBounds gives
    // the text's box.
    DrawHelper::Style invisible = plain(0);
    invisible.outline = juce::Colours::transparentBlack;
    TextEditorLookAndFeel laf(DrawHelper({invisible, invisible}));
    laf.backgroundText = "Hint";
    juce::TextEditor editor;
    editor.setSize(100, 30);
    editor.setColour(juce::TextEditor::textColourId, juce::Colour(0xffff00ff));
    const auto image =
        draw(100, 30, [&](juce::Graphics& g) { laf.fillTextEditorBackground(g, 100, 30, editor); });
    const auto text = opaqueBounds(image);
    ASSERT_FALSE(text.isEmpty());
    // The ranges allow for font metrics and only pin the text near the top-left corner of the
    // editor.
    EXPECT_GE(text.getX(), 4);
    EXPECT_LE(text.getX(), 7);
    EXPECT_GE(text.getY(), 5);
    EXPECT_LE(text.getY(), 12);
    // At least one pixel has exactly the editor's text colour, so the hint is drawn in
    // textColourId.
    EXPECT_GT(countPixels(image, text, [](juce::Colour c) { return c.getARGB() == 0xffff00ffu; }), 0);
}

TEST(WidgetLookAndFeels, TextEditorWithUnitJoinsItsParts)
{
    TextEditorWithUnitLookAndFeel laf(helper());
    juce::TextEditor editor;
    editor.setSize(60, 24);
    juce::TextButton unit;
    unit.setSize(30, 24);
    const auto field =
        draw(60, 24, [&](juce::Graphics& g) { laf.fillTextEditorBackground(g, 60, 24, editor); });
    const auto button =
        draw(30, 24,
             [&](juce::Graphics& g) { laf.drawButtonBackground(g, unit, juce::Colours::red, false, false); });
    // The field is rounded on the left and square on the right, and the unit button is the mirror
    // image, so the two edges meet flush.
    EXPECT_EQ(field.getPixelAt(0, 0).getAlpha(), 0);    // rounded on the free side
    EXPECT_EQ(field.getPixelAt(59, 0).getAlpha(), 255); // square where the unit joins
    EXPECT_EQ(button.getPixelAt(0, 0).getAlpha(), 255);
    EXPECT_EQ(button.getPixelAt(29, 0).getAlpha(), 0);
}

TEST(WidgetLookAndFeels, ComboBoxMenuItemsAndClosedBox)
{
    juce::ComboBox box;
    box.setSize(100, 24);
    ComboBoxLookAndFeel laf(helper(), box, 0, juce::BorderSize<int>(1, 2, 3, 4));
    // The popup menu background is expected to be fully transparent.
    EXPECT_EQ(laf.findColour(juce::PopupMenu::backgroundColourId).getARGB(), 0u);
    int w = 0, h = 0;
    // The long text does not widen the item: the expected size is 40 wide and the standard height
    // of 20.
    laf.getIdealPopupMenuItemSize("a very long item text indeed", false, 20, w, h);
    EXPECT_EQ(w, 40);
    EXPECT_EQ(h, 20);
    EXPECT_EQ(laf.getOpenMenuPosition(), 0);

    // Without setFont a 24-high box gives a height of 19.2; after setFont the set font's height is
    // used unchanged.
    EXPECT_FLOAT_EQ(laf.getComboBoxFont(box).getHeight(), 19.2f);
    laf.setFont(juce::Font(14.0f));
    EXPECT_FLOAT_EQ(laf.getComboBoxFont(box).getHeight(), 14.0f);
    std::unique_ptr<juce::Label> label(laf.createComboBoxTextBox(box));
    // The text label takes no mouse hits, so clicks on it reach the box.
    EXPECT_FALSE(label->hitTest(5, 5));
    laf.positionComboBoxText(box, *label);
    // Positioning applies the border given to the constructor and the font set above.
    EXPECT_EQ(label->getBorderSize(), juce::BorderSize<int>(1, 2, 3, 4));
    EXPECT_FLOAT_EQ(label->getFont().getHeight(), 14.0f);

    // Closed: all corners rounded, the arrow points down (widest row on top).
    const auto image =
        draw(100, 24, [&](juce::Graphics& g) { laf.drawComboBox(g, 100, 24, false, 76, 0, 24, 24, box); });
    // Transparent pixels at both left corners show that the corners are rounded.
    EXPECT_EQ(image.getPixelAt(0, 23).getAlpha(), 0);
    EXPECT_EQ(image.getPixelAt(0, 0).getAlpha(), 0);
    auto rowWidth = [&](int y) {
        // Counts outline-coloured pixels in one row of the arrow area, which spans x 77 to 98.
        return countPixels(image, {77, y, 22, 1}, [](juce::Colour c) { return c.getARGB() == 0xff101010u; });
    };
    int first = -1, last = -1;
    for (int y = 2; y < 22; ++y)
        if (rowWidth(y) > 0)
        {
            if (first < 0)
                first = y;
            last = y;
        }
    ASSERT_GE(first, 0);
    // The first arrow row is wider than the last, so the arrow points down.
    EXPECT_GT(rowWidth(first), rowWidth(last));
}

TEST(WidgetLookAndFeels, ComboBoxMenuItemHighlightAndTick)
{
    juce::ComboBox box;
    // The highlight colour is set on the box itself, not on the look-and-feel.
    box.setColour(juce::PopupMenu::highlightedBackgroundColourId, juce::Colour(0xff00ff00));
    ComboBoxLookAndFeel laf(helper(), box, 0, {});
    const auto highlighted = draw(80, 20,
                                  [&](juce::Graphics& g) {
                                      // In JUCE's argument order this is not a separator, active,
                                      // highlighted, not ticked and without a submenu.
                                      laf.drawPopupMenuItem(g, {0, 0, 80, 20}, false, true, true, false,
                                                            false, "", {}, nullptr, nullptr);
                                  });
    EXPECT_EQ(highlighted.getPixelAt(0, 10).getAlpha(), 0); // inset by the outline thickness
    EXPECT_EQ(argb(highlighted, 1, 10), 0xff00ff00u);
    const auto ticked = draw(80, 20,
                             [&](juce::Graphics& g) {
                                 laf.drawPopupMenuItem(g, {0, 0, 80, 20}, false, true, false, true, false, "",
                                                       {}, nullptr, nullptr);
                             });
    EXPECT_EQ(argb(ticked, 1, 10), 0u); // ticked alone is not highlighted
}

TEST(WidgetLookAndFeels, SliderLayoutAndBar)
{
    LinearSliderLookAndFeel laf(helper());
    // An inset of 4 on each side gives bounds from x 4 that are 200 - 8 = 192 wide.
    laf.horizontalInset = 4;
    // An origin of 0.5 on the 192-wide track from x 4 is at 4 + 96 = 100, the pixel position
    // passed in as the middle below.
    laf.barOrigin = 0.5f;
    laf.drawValueBar = true;
    juce::Slider slider(juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    slider.setSize(200, 20);
    const auto layout = laf.getSliderLayout(slider);
    EXPECT_EQ(layout.sliderBounds, juce::Rectangle<int>(4, 0, 192, 20));
    EXPECT_TRUE(layout.textBoxBounds.isEmpty());

    slider.setColour(juce::Slider::trackColourId, juce::Colour(0xffffff00));
    slider.setColour(juce::Slider::thumbColourId, juce::Colour(0xff00ffff));
    auto render = [&](float pos)
    {
        return draw(
            200, 20,
            [&](juce::Graphics& g)
            { laf.drawLinearSlider(g, 4, 0, 192, 20, pos, 4, 196, juce::Slider::LinearHorizontal, slider); });
    };
    auto yellow = [](juce::Colour c) { return c.getARGB() == 0xffffff00u; };
    // Value at the origin (the middle): no bar.
    EXPECT_EQ(countPixels(render(100.0f), {0, 0, 200, 20}, yellow), 0);
    // Value right of it: the bar spans 100 .. 150, the thumb (4 wide) starts at the value.
    const auto right = render(150.0f);
    // x 120 lies inside the bar from 100 to 150, and x 151 lies on the thumb, which starts at the
    // value.
    EXPECT_EQ(argb(right, 120, 10), 0xffffff00u);
    EXPECT_EQ(argb(right, 151, 10), 0xff00ffffu);
    // Nothing is yellow left of the origin when the value is to its right.
    EXPECT_EQ(countPixels(right, {0, 3, 99, 14}, yellow), 0);
}

TEST(WidgetLookAndFeels, SliderTextOnTheFreeSide)
{
    LinearSliderLookAndFeel laf(helper());
    laf.horizontalInset = 4;
    laf.barOrigin = 0.5f;
    laf.textOnFreeSide = true;
    laf.valueConverter = std::make_unique<NumericStringConverter<double>>(false, 1, false, 5);
    juce::Slider slider(juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    slider.setRange(0.0, 100.0);
    slider.setValue(80.0);
    slider.setTextValueSuffix(" %");
    slider.setSize(200, 20);
    slider.setColour(juce::Slider::textBoxTextColourId, juce::Colour(0xffff00ff));
    const auto image = draw(
        200, 20,
        [&](juce::Graphics& g)
        { laf.drawLinearSlider(g, 4, 0, 192, 20, 160.0f, 4, 196, juce::Slider::LinearHorizontal, slider); });
    // The converter's text plus the slider's suffix gives the text that is drawn.
    EXPECT_EQ(laf.valueText, "80.0 %");
    // The test is loose so that anti-aliased text pixels count as well.
    auto magenta = [](juce::Colour c) { return c.getRed() > 200 && c.getBlue() > 200 && c.getGreen() < 80; };
    EXPECT_GT(countPixels(image, {0, 0, 100, 20}, magenta), 5);
    // The bar runs right of the middle, so the text appears only in the free left half.
    EXPECT_EQ(countPixels(image, {100, 0, 100, 20}, magenta), 0);
}

TEST(WidgetLookAndFeels, DisabledToggleUsesTheDisabledStyleAndFadedText)
{
    ToggleButtonLookAndFeel laf(helper());
    laf.onText = "ON";
    laf.offText = "OFF";
    juce::ToggleButton button;
    button.setSize(60, 24);
    button.setColour(juce::ToggleButton::textColourId, juce::Colours::white);
    auto render = [&]
    { return draw(60, 24, [&](juce::Graphics& g) { laf.drawToggleButton(g, button, false, false); }); };
    const auto enabled = render();
    button.setEnabled(false);
    const auto disabled = render();
    // The pixel near the bottom-left corner shows the style fill: the first style when enabled,
    // the second when disabled.
    EXPECT_EQ(argb(enabled, 3, 20), 0xff202060u);
    EXPECT_EQ(argb(disabled, 3, 20), 0xff404040u);
    // The brightest text pixel: full white when enabled, about 30 % of the way when disabled.
    auto brightest = [](const juce::Image& image)
    {
        float b = 0;
        // The scan covers the text area, x 10 to 49 and y 4 to 19, and keeps the highest
        // brightness.
        for (int y = 4; y < 20; ++y)
            for (int x = 10; x < 50; ++x)
                b = juce::jmax(b, image.getPixelAt(x, y).getBrightness());
        return b;
    };
    EXPECT_GT(brightest(enabled), 0.9f);
    // Disabled text stays visible but faded: its brightness lies between 0.4 and 0.65.
    EXPECT_LT(brightest(disabled), 0.65f);
    EXPECT_GT(brightest(disabled), 0.4f);
}
