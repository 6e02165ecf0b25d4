/*
 * Tests `DrawHelper`, which draws rounded rectangles from a stack of style entries. Each entry
 * holds an enabled style and a disabled style. The helpers give every colour role its own colour,
 * so the colour of a pixel shows which role painted it. A fill with no blue or green lets the blue
 * and green edge gradient stand out. A 60 by 30 render makes the corners, edges and body easy to
 * check. The tests also cover pushing and popping entries, copying into a look-and-feel, and the
 * behaviour of a helper built with no style.
 */
#include "WidgetTestSupport.h"

#include <lookandfeel/DrawHelper.h>

#include <gtest/gtest.h>

using namespace brenvik;
using namespace widgettest;

namespace
{
// The red or olive fills have no blue and no green, so any blue or green read near an edge comes
// from the edge gradient.
DrawHelper::Style style(juce::uint32 fill, float corner)
{
    DrawHelper::Style s;
    s.fill = juce::Colour(fill);
    s.edgeGradientStart = juce::Colour(0xff0000ff);
    s.edgeGradientEnd = juce::Colour(0xff00ff00);
    s.outline = juce::Colour(0xff101010);
    s.outlineHighlighted = juce::Colour(0xff808080);
    s.outlineDown = juce::Colour(0xffffffff);
    s.cornerRadius = corner;
    s.edgeSize = 4.0f;
    s.outlineThickness = 1.0f;
    return s;
}

DrawHelper makeHelper()
{
    // The stack has one entry: the enabled style has corner radius 6, and the disabled style is
    // square.
    return DrawHelper({style(0xffff0000, 6.0f), style(0xff404000, 0.0f)});
}

// `flags` takes the Button ConnectedOn bits, which decide which sides are square and unshaded.
juce::Image shape(const DrawHelper& helper, bool down, bool highlighted, bool enabled, int flags)
{
    return draw(
        60, 30,
        [&](juce::Graphics& g) {
            helper.drawRoundedRectangle(g, {0.0f, 0.0f, 60.0f, 30.0f}, down, highlighted, enabled, flags);
        });
}
} // namespace

TEST(DrawHelper, ConnectedEdgesAreSquareAndUnshaded)
{
    const auto helper = makeHelper();
    using B = juce::Button;
    // Case 15 sets all four ConnectedOn bits (1, 2, 4 and 8), so every corner is square and no
    // edge is shaded.
    struct Case
    {
        int flags;
        bool topLeftRound, topRightRound, bottomLeftRound, bottomRightRound, topShade, leftShade, rightShade;
    } cases[] = {
        {0, true, true, true, true, true, true, true},
        {B::ConnectedOnRight, true, false, true, false, true, true, false},
        {B::ConnectedOnLeft, false, true, false, true, true, false, true},
        {B::ConnectedOnTop, false, false, true, true, false, true, true},
        {B::ConnectedOnBottom, true, true, false, false, true, true, true},
        {15, false, false, false, false, false, false, false},
    };
    for (auto& k : cases)
    {
        const auto image = shape(helper, false, false, true, k.flags);
        // With radius 6, a rounded corner leaves its corner pixel fully transparent.
        auto round = [&](int x, int y) { return image.getPixelAt(x, y).getAlpha() == 0; };
        EXPECT_EQ(round(0, 0), k.topLeftRound) << k.flags;
        EXPECT_EQ(round(59, 0), k.topRightRound) << k.flags;
        EXPECT_EQ(round(0, 29), k.bottomLeftRound) << k.flags;
        EXPECT_EQ(round(59, 29), k.bottomRightRound) << k.flags;
        // The top shade is checked by the blue channel, the side shades by green, and neither
        // appears in the red fill.
        EXPECT_EQ(image.getPixelAt(30, 2).getBlue() > 0, k.topShade) << k.flags;
        EXPECT_EQ(image.getPixelAt(2, 15).getGreen() > 0, k.leftShade) << k.flags;
        EXPECT_EQ(image.getPixelAt(57, 15).getGreen() > 0, k.rightShade) << k.flags;
        // The body, and the bottom edge, which is never shaded.
        EXPECT_EQ(argb(image, 30, 15), 0xffff0000u);
        EXPECT_EQ(argb(image, 30, 27), 0xffff0000u);
    }
}

TEST(DrawHelper, OutlineColourByState)
{
    const auto helper = makeHelper();
    struct Case
    {
        bool down, highlighted;
        juce::uint32 colour;
    } cases[] = {{false, false, 0xff101010},
                 {false, true, 0xff808080},
                 {true, false, 0xffffffff},
                 {true, true, 0xffffffff}};
    for (auto& k : cases)
        EXPECT_EQ(argb(shape(helper, k.down, k.highlighted, true, 0), 30, 29), k.colour);
}

TEST(DrawHelper, DisabledStyleAppliesThroughout)
{
    const auto image = shape(makeHelper(), false, false, false, 0);
    EXPECT_EQ(argb(image, 30, 15), 0xff404000u);
    // A disabled render uses the disabled style's olive fill and its square corners.
    EXPECT_EQ(argb(image, 0, 29), 0xff101010u); // corner 0: square, outlined
}

TEST(DrawHelper, StackPushAndPop)
{
    auto helper = makeHelper();
    EXPECT_EQ(helper.size(), 1u);
    // `popStyle` keeps the last entry.
    helper.popStyle(); // never empties
    EXPECT_EQ(helper.size(), 1u);
    // The disabled fill still reads 0xff404000 after the push, so the new top entry starts as a
    // copy of the entry below it.
    auto& pushed = helper.pushStyle();
    pushed.enabled.fill = juce::Colours::blue;
    EXPECT_EQ(helper.currentStyle(true).fill, juce::Colours::blue);
    EXPECT_EQ(helper.currentStyle(false).fill.getARGB(), 0xff404000u);
    helper.popStyle();
    EXPECT_EQ(helper.currentStyle(true).fill.getARGB(), 0xffff0000u);

    // A look-and-feel keeps its own copy.
    DrawHelperLookAndFeel laf(helper);
    helper.pushStyle().enabled.fill = juce::Colours::green;
    EXPECT_EQ(laf.getDrawHelper().currentStyle(true).fill.getARGB(), 0xffff0000u);
}

TEST(DrawHelper, AnEmptyStackDrawsNothingAndPushesATransparentEntry)
{
    // A helper nobody gave a style (a mistake a debug build asserts on) must stay safe in a
    // release build: no read past the stack, nothing drawn.
    DrawHelper empty;
    for (bool enabled : {true, false})
    {
        // With no entry, `currentStyle` returns a style whose every colour is fully transparent,
        // so drawing paints nothing.
        const auto& style = empty.currentStyle(enabled);
        EXPECT_EQ(style.fill.getARGB(), 0u);
        EXPECT_EQ(style.outline.getARGB(), 0u);
        EXPECT_EQ(style.outlineHighlighted.getARGB(), 0u);
        EXPECT_EQ(style.outlineDown.getARGB(), 0u);
    }
    const auto image = shape(empty, true, true, true, 0);
    EXPECT_TRUE(opaqueBounds(image, 0).isEmpty());

    // Pushing onto an empty stack adds one transparent entry instead of copying an entry that does
    // not exist.
    auto& pushed = empty.pushStyle();
    EXPECT_EQ(empty.size(), 1u);
    EXPECT_EQ(pushed.enabled.fill.getARGB(), 0u);
    pushed.enabled.fill = juce::Colours::blue;
    EXPECT_EQ(empty.currentStyle(true).fill, juce::Colours::blue);
    // A new empty helper still returns a transparent fill, so writing to the pushed entry did not
    // change what empty helpers return.
    EXPECT_EQ(DrawHelper().currentStyle(true).fill.getARGB(), 0u); // the stand-in itself is untouched
}
