/*
 * Tests for the look-and-feel class. Each test builds a fresh instance, except the one for the
 * shared instance. Some tests check what the constructor loads: icons, the logo drawable's fills,
 * colour IDs, typefaces and the version layout. Others render a drawing method into an image with
 * the `draw` helper and check pixels through `argb`, `getPixelAt` and `opaqueBounds`. Pixel tests
 * choose points on either side of a drawn boundary, so they pin down where drawing stops as well
 * as its colour.
 */
#include "WidgetTestSupport.h"

#include <lookandfeel/bvkLookAndFeel.h>

#include <gtest/gtest.h>

using brenvik::bvkLookAndFeel;
using namespace widgettest;

TEST(BaseLookAndFeel, LoadsIconsLogoAndColours)
{
    bvkLookAndFeel laf;
    // Each entry holds a reference to an image member of `laf`, so the array is only valid while
    // `laf` lives.
    struct Icon
    {
        const juce::Image& image;
        int w, h;
    } icons[] = {{laf.infoIcon, 48, 48}, {laf.warningIcon, 56, 48}, {laf.errorIcon, 48, 48}};
    for (auto& i : icons)
    {
        // ASSERT ends the test at the first invalid image, before its size checks would report
        // zeros.
        ASSERT_TRUE(i.image.isValid());
        EXPECT_EQ(i.image.getWidth(), i.w);
        EXPECT_EQ(i.image.getHeight(), i.h);
        EXPECT_TRUE(i.image.hasAlphaChannel());
    }

    ASSERT_NE(laf.logoDrawable, nullptr);
    // `operator[]` inserts 0 for a component ID the logo does not have, so a missing ID fails the
    // check as 0 rather than crashing.
    std::map<juce::String, juce::uint32> fills;
    // Only the logo's direct children are read, and only those that are shapes.
    for (auto* child : laf.logoDrawable->getChildren())
        if (auto* shape = dynamic_cast<juce::DrawableShape*>(child))
            fills[child->getComponentID()] = shape->getFill().colour.getARGB();
    EXPECT_EQ(fills["brenvik"], 0xff808080u);
    EXPECT_EQ(fills["bubbles"], 0xffffa500u);

    EXPECT_EQ(laf.findColour(juce::ComboBox::backgroundColourId).getARGB(), 0xff363636u);
    EXPECT_EQ(laf.findColour(juce::Label::textColourId).getARGB(), 0xffa5d2ffu);
    // Alpha 0 makes the label outline fully transparent even though its RGB part is set.
    EXPECT_EQ(laf.findColour(juce::Label::outlineColourId).getARGB(), 0x00ffffffu);
    EXPECT_EQ(laf.findColour(juce::TextEditor::backgroundColourId).getARGB(), 0x00000000u);
    EXPECT_EQ(laf.findColour(juce::PopupMenu::backgroundColourId).getARGB(), 0x00000000u);
    EXPECT_TRUE(laf.productName.isEmpty() && laf.userManualPath.isEmpty());

    // Roboto from memory, by style; other families go to JUCE.
    EXPECT_EQ(laf.getTypefaceForFont(juce::Font("Roboto", "Medium", 14.0f)).get(), laf.mediumTypeface.get());
    EXPECT_EQ(laf.getTypefaceForFont(juce::Font(14.0f)).get(), laf.regularTypeface.get());
    EXPECT_EQ(laf.defaultFont.getTypefaceStyle(), "Light");
    EXPECT_EQ(laf.mediumFont.getHeight(), 14.0f);
}

TEST(BaseLookAndFeel, VersionTextHasTwoLines)
{
    const juce::String text = brenvik::makeVersionText();
    const auto lines = juce::StringArray::fromLines(text);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], "Version: 2.3.1 (d4a5289) - x64");
    EXPECT_TRUE(lines[1].startsWith("Date: "));
    // 16 is the 6 characters of "Date: " plus the 10 of a dd-mm-yyyy date.
    EXPECT_EQ(lines[1].length(), 16); // "Date: dd-mm-yyyy"

    bvkLookAndFeel laf;
    // The layout built by the constructor must keep the same two-line split as the text.
    EXPECT_EQ(laf.versionLayout.getNumLines(), 2);
}

TEST(BaseLookAndFeel, SharedInstanceIsOne)
{
    auto& a = brenvik::getSharedLookAndFeel();
    auto& b = brenvik::getSharedLookAndFeel();
    // Equal addresses from two calls show the function returns one object rather than building a
    // new one each time.
    EXPECT_EQ(&a, &b);
}

TEST(BaseLookAndFeel, ButtonOutlineByStateWithoutBackground)
{
    bvkLookAndFeel laf;
    juce::TextButton button;
    button.setSize(30, 20);
    struct Case
    {
        bool highlighted, down;
        juce::uint32 outline;
    } cases[] = {{false, false, 0xff666666},
                 {true, false, 0xffa5a5a5},
                 {false, true, 0xfff1f1f1},
                 {true, true, 0xfff1f1f1}};
    for (auto& k : cases)
    {
        // A red background colour is passed, but the see-through middle shows the method never
        // fills with it.
        auto image = draw(30, 20,
                          [&](juce::Graphics& g) {
                              laf.drawButtonBackground(g, button, juce::Colours::red, k.highlighted, k.down);
                          });
        // The left outline covers column 0 at mid height; the middle stays see-through (no fill).
        EXPECT_EQ(argb(image, 0, 10), k.outline) << k.highlighted << k.down;
        // The point (15, 12) lies below the top shading band.
        EXPECT_EQ(image.getPixelAt(15, 12).getAlpha(), 0);
        // The top shading runs from y 1.5 to 6.5 below the outline: dark, partly transparent.
        const auto shade = image.getPixelAt(15, 2);
        // The alpha range only checks that the shading is partly transparent, without fixing an
        // exact blend value.
        EXPECT_GT(shade.getAlpha(), 0x40);
        EXPECT_LT(shade.getAlpha(), 0xa0);
        // The point y = 8 is past the band's end at 6.5, so the shading must have stopped.
        EXPECT_EQ(image.getPixelAt(15, 8).getAlpha(), 0);
    }
}

TEST(BaseLookAndFeel, ComboBoxTextPosition)
{
    bvkLookAndFeel laf;
    juce::ComboBox box;
    box.setSize(100, 25);
    // The caller owns the returned label, and `unique_ptr` deletes it.
    std::unique_ptr<juce::Label> label(laf.createComboBoxTextBox(box));
    EXPECT_EQ(label->getBorderSize(), juce::BorderSize<int>(0));
    laf.positionComboBoxText(box, *label);
    // The label starts 1 pixel below the top of the 25-pixel-high box and fills the remaining 24
    // pixels.
    EXPECT_EQ(label->getBounds(), juce::Rectangle<int>(0, 1, 81, 24));
    EXPECT_FLOAT_EQ(label->getFont().getHeight(), 20.0f);
    EXPECT_EQ(label->findColour(juce::Label::textColourId).getARGB(), 0xffa5d2ffu);
}

TEST(BaseLookAndFeel, PopupMenuSeparatorAndTickedColour)
{
    bvkLookAndFeel laf;
    // Two distinct colours show which colour ID a separator is drawn with.
    laf.setColour(juce::PopupMenu::textColourId, juce::Colour(0xff00ff00));
    laf.setColour(juce::PopupMenu::highlightedTextColourId, juce::Colour(0xffff0000));
    struct Case
    {
        bool ticked;
        juce::uint32 colour;
    } cases[] = {{false, 0xff00ff00}, {true, 0xffff0000}};
    for (auto& k : cases)
    {
        auto image = draw(200, 20,
                          [&](juce::Graphics& g) {
                              // The first two flags are the separator and active arguments, so
                              // only the separator line is drawn.
                              laf.drawPopupMenuItem(g, {0, 0, 200, 20}, true, true, false, k.ticked, false,
                                                    {}, {}, nullptr, nullptr);
                          });
        // The line: from x 4, 188 wide, at y (20 - 8) / 2.
        EXPECT_EQ(opaqueBounds(image), juce::Rectangle<int>(4, 6, 188, 1));
        // The point x = 100 lies inside the line, away from its ends.
        EXPECT_EQ(argb(image, 100, 6), k.colour);
    }
    // An item 6 high counts as 8: no room for text, nothing visible.
    auto tiny = draw(200, 6,
                     [&](juce::Graphics& g)
                     {
                         // This call draws an ordinary item, not a separator, with text, in a
                         // 6-pixel-high area.
                         laf.drawPopupMenuItem(g, {0, 0, 200, 6}, false, true, false, false, false, "Text",
                                               {}, nullptr, nullptr);
                     });
    EXPECT_TRUE(opaqueBounds(tiny, 0).isEmpty());
}

TEST(BaseLookAndFeel, UnityBackgroundOfTinyComponentDrawsNothing)
{
    bvkLookAndFeel laf;
    juce::TextLayout title;
    juce::AttributedString s;
    s.append("About", juce::Font(17.0f), juce::Colours::white);
    // The 1000-pixel width keeps "About" on one line.
    title.createLayout(s, 1000.0f);
    brenvik::UnityBackgroundComponent background(title);
    background.setSize(50, 30);
    auto image = draw(50, 30, [&](juce::Graphics& g) { laf.drawUnityBackground(g, background, true); });
    EXPECT_TRUE(opaqueBounds(image, 0).isEmpty());

    // At full size the title, the logo at the right and the version text appear.
    background.setSize(300, 300);
    auto full = draw(300, 300, [&](juce::Graphics& g) { laf.drawUnityBackground(g, background, true); });
    // Counts pixels with alpha above 0x80 inside the given sub-rectangle; BitmapData positions are
    // relative to that rectangle.
    auto region = [&](int x, int y, int w, int h)
    {
        juce::Image::BitmapData data(full, x, y, w, h);
        int count = 0;
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i)
                count += data.getPixelColour(i, j).getAlpha() > 0x80 ? 1 : 0;
        return count;
    };
    EXPECT_GT(region(30, 20, 100, 25), 20);   // title
    EXPECT_GT(region(30, 75, 200, 25), 20);   // version text
    // The region ends at x 270, which is 30 pixels from the right edge of the 300-pixel image.
    EXPECT_GT(region(169, 200, 101, 60), 20); // logo, ending 30 from the right edge
    // Columns 271 to 299 must be empty from top to bottom.
    EXPECT_EQ(region(271, 0, 29, 300), 0);
}
