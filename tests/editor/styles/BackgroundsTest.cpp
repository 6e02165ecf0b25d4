/*
 * Tests the shared look-and-feel accessor, the default draw helper's style values, and three
 * components (a filled box, a rounded border and the product logo) by rendering them into images
 * through the styletest helpers and checking chosen pixels. Comparing enabled and disabled
 * renderings shows which drawings follow the enabled state and which do not. The logo tests also
 * check how its two labels are laid out against the right edge and that they are deleted with the
 * logo.
 */
#include "StyleTestSupport.h"

#include <styles/Backgrounds.h>
#include <styles/Palette.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace brenvik;
using namespace brenvik::fluxanoAAX;
using styletest::hex;
using styletest::near;

TEST(SharedLookAndFeel, OneInstanceForEveryCallerAndThread)
{
    // The same object must come back on every call, here and from four other threads; the counter
    // is atomic because those threads update it concurrently.
    auto* first = &fluxanoAAX::getSharedLookAndFeel();
    EXPECT_EQ(first, &fluxanoAAX::getSharedLookAndFeel());
    std::vector<std::thread> threads;
    std::atomic<int> mismatches{0};
    for (int i = 0; i < 4; ++i)
        threads.emplace_back(
            [&]
            {
                if (&fluxanoAAX::getSharedLookAndFeel() != first)
                    ++mismatches;
            });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(mismatches.load(), 0);
}

TEST(DefaultDrawHelper, OneEntryWithTheDefaultStyle)
{
    const DrawHelper helper = createDefaultDrawHelper();
    ASSERT_EQ(helper.size(), 1u);
    const auto& on = helper.currentStyle(true);
    const auto& off = helper.currentStyle(false);
    // For each colour member of DrawHelper::Style, its enabled and disabled ARGB: fill and the
    // highlighted and pressed outlines stay, while the edge gradient and the plain outline fade
    // when disabled.
    const struct
    {
        juce::Colour DrawHelper::Style::*field;
        juce::uint32 enabled, disabled;
    } colours[] = {
        {&DrawHelper::Style::fill, 0xff363636, 0xff363636},
        {&DrawHelper::Style::edgeGradientStart, 0x99171817, 0x2e171817},
        {&DrawHelper::Style::edgeGradientEnd, 0x33171817, 0x0f171817},
        {&DrawHelper::Style::outline, 0xff666666, 0x66666666},
        {&DrawHelper::Style::outlineHighlighted, 0xffa5a5a5, 0xffa5a5a5},
        {&DrawHelper::Style::outlineDown, 0xfff1f1f1, 0xfff1f1f1},
    };
    for (const auto& row : colours)
    {
        EXPECT_EQ((on.*row.field).getARGB(), row.enabled) << std::hex << row.enabled;
        EXPECT_EQ((off.*row.field).getARGB(), row.disabled) << std::hex << row.disabled;
    }
    // Corner radius, edge size and outline thickness do not depend on the enabled state.
    for (const auto* style : {&on, &off})
    {
        EXPECT_EQ(style->cornerRadius, 4.0f);
        EXPECT_EQ(style->edgeSize, 5.0f);
        EXPECT_EQ(style->outlineThickness, 1.0f);
    }
}

TEST(BackgroundBox, FillsARoundedBoxOfItsColourEnabledOrNot)
{
    juce::Component parent;
    BackgroundBox box(boxBackgroundColour);
    parent.addAndMakeVisible(box);
    parent.setBounds(0, 0, 60, 30);
    box.setBounds(0, 0, 60, 30);
    const auto enabled = styletest::snapshot(box);
    EXPECT_EQ(enabled.getPixelAt(30, 15).getARGB(), 0xff2e2e2eu);
    EXPECT_EQ(enabled.getPixelAt(5, 0).getARGB(), 0xff2e2e2eu); // straight top edge
    // The corner pixels are mostly transparent, which shows the fill is rounded; the straight edge
    // next to them is fully filled.
    EXPECT_LT(enabled.getPixelAt(0, 0).getAlpha(), 0x80);       // rounded corner
    EXPECT_LT(enabled.getPixelAt(59, 29).getAlpha(), 0x80);

    // Disabling the parent disables the box; identical pixels below show its painting ignores the
    // enabled state.
    parent.setEnabled(false);
    const auto disabled = styletest::snapshot(box);
    for (auto [x, y] : {std::pair<int, int>{30, 15}, {0, 0}, {1, 1}, {59, 29}, {5, 0}})
        EXPECT_EQ(disabled.getPixelAt(x, y).getARGB(), enabled.getPixelAt(x, y).getARGB()) << x << "," << y;
}

TEST(BackgroundBox, WithoutAreaPaintsNothing)
{
    BackgroundBox box(boxBackgroundColour);
    // With zero width or zero height, paint, called directly without a parent, leaves every pixel
    // transparent.
    for (auto [w, h] : {std::pair<int, int>{0, 20}, {20, 0}})
    {
        box.setSize(w, h);
        const auto image = styletest::draw(20, 20, [&](juce::Graphics& g) { box.paint(g); });
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x)
                ASSERT_EQ(image.getPixelAt(x, y).getAlpha(), 0) << w << "x" << h << " at " << x << "," << y;
    }
}

TEST(RoundedBorder, WithoutAreaPaintsNothing)
{
    RoundedBorder border;
    for (auto [w, h] : {std::pair<int, int>{0, 20}, {20, 0}, {0, 0}})
    {
        border.setSize(w, h);
        const auto image = styletest::draw(20, 20, [&](juce::Graphics& g) { border.paint(g); });
        // No pixel of iconColour is found for zero width, zero height or both.
        EXPECT_TRUE(styletest::boundsOfColour(image, iconColour, 255).isEmpty()) << w << "x" << h;
    }
}

TEST(RoundedBorder, OutlineFollowsTheEnabledStateAndLeavesTheInsideUnpainted)
{
    juce::Component parent;
    RoundedBorder border;
    parent.addAndMakeVisible(border);
    parent.setBounds(0, 0, 80, 40);
    border.setBounds(0, 0, 80, 40);

    // Edge pixels carry the outline colour and inner pixels stay transparent, so only the outline
    // is drawn.
    const auto check = [&](juce::Colour outline)
    {
        const auto image = styletest::snapshot(border);
        // The straight runs of the one-pixel outline, inset by half a pixel, cover the edge pixels.
        for (auto [x, y] : {std::pair<int, int>{40, 0}, {40, 39}, {0, 20}, {79, 20}})
            EXPECT_TRUE(near(image.getPixelAt(x, y), outline))
                << x << "," << y << " " << hex(image.getPixelAt(x, y));
        for (auto [x, y] : {std::pair<int, int>{40, 1}, {40, 20}, {1, 20}, {75, 35}})
            EXPECT_EQ(image.getPixelAt(x, y).getAlpha(), 0) << x << "," << y;
    };
    check(juce::Colour(0xff666666));
    parent.setEnabled(false);
    // Disabled, the outline takes 0x66666666, the same as the default style's disabled outline.
    check(juce::Colour(0x66666666));
    parent.setEnabled(true);
    check(juce::Colour(0xff666666));
}

namespace
{
juce::Array<juce::Label*> logoLabels(FluxanoAAXLogo& logo)
{
    juce::Array<juce::Label*> labels;
    // Expects exactly one child holding the labels; otherwise the list stays empty and the size
    // assertion fails instead of dereferencing a missing child.
    if (logo.getNumChildComponents() == 1)
        for (auto* child : logo.getChildComponent(0)->getChildren())
            if (auto* label = dynamic_cast<juce::Label*>(child))
                labels.add(label);
    return labels;
}
} // namespace

TEST(FluxanoAAXLogo, TwoLabelsAsWideAsTheirTextsEndAtTheRightEdge)
{
    // The peer makes the shared look-and-feel the default; fonts find Roboto through it.
    styletest::ScopedDefaultLookAndFeel defaultLookAndFeel(fluxanoAAX::getSharedLookAndFeel());
    FluxanoAAXLogo logo;
    EXPECT_EQ(&logo.getLookAndFeel(), &fluxanoAAX::getSharedLookAndFeel());
    logo.setBounds(0, 0, 300, 40);

    auto labels = logoLabels(logo);
    ASSERT_EQ(labels.size(), 2);
    // Sorting by x makes the order independent of child order: the product name on the left, the
    // format on the right.
    std::sort(labels.begin(), labels.end(), [](auto* a, auto* b) { return a->getX() < b->getX(); });
    auto* product = labels[0];
    auto* format = labels[1];
    EXPECT_EQ(product->getText(), "Fluxano");
    EXPECT_EQ(format->getText(), "AAX");

    const juce::Font regular(juce::String("Roboto"), juce::String("Regular"), 24.0f);
    const juce::Font bold(juce::String("Roboto"), juce::String("Bold"), 24.0f);
    // The label widths are expected to equal these rounded string widths of the same fonts.
    const int productWidth = juce::roundToInt(regular.getStringWidthFloat("Fluxano"));
    const int formatWidth = juce::roundToInt(bold.getStringWidthFloat("AAX"));
    EXPECT_GT(productWidth, formatWidth);

    for (auto* label : labels)
    {
        EXPECT_TRUE(label->isVisible());
        EXPECT_TRUE(label->getName().isEmpty());
        EXPECT_EQ(label->findColour(juce::Label::textColourId).getARGB(), 0xff73e0e0u);
        EXPECT_EQ(label->getBorderSize(), juce::BorderSize<int>(0));
        EXPECT_EQ(label->getFont().getTypefaceName(), "Roboto");
        EXPECT_EQ(label->getFont().getHeight(), 24.0f);
        EXPECT_EQ(&label->getLookAndFeel(), &fluxanoAAX::getSharedLookAndFeel());
    }
    EXPECT_EQ(product->getFont().getTypefaceStyle(), "Regular");
    EXPECT_EQ(format->getFont().getTypefaceStyle(), "Bold");

    EXPECT_EQ(product->getWidth(), productWidth);
    EXPECT_EQ(format->getWidth(), formatWidth);
    // The labels touch, and the right one ends at the logo's right edge.
    EXPECT_EQ(product->getRight(), format->getX());
    EXPECT_EQ(format->getRight(), 300);

    // Wider: the pair moves so that it still ends at the right edge.
    logo.setBounds(0, 0, 420, 40);
    // After widening, the pair keeps its widths and moves right.
    EXPECT_EQ(format->getRight(), 420);
    EXPECT_EQ(product->getRight(), format->getX());
    EXPECT_EQ(product->getWidth(), productWidth);

    // Drawn: the accent colour only in the right-hand part where the words are.
    const auto image = styletest::snapshot(logo);
    const auto text = styletest::boundsOfColour(image, accentColour);
    ASSERT_FALSE(text.isEmpty());
    // Accent pixels start no further left than the pair itself, with one pixel of slack.
    EXPECT_GE(text.getX(), 420 - productWidth - formatWidth - 1);
    EXPECT_GE(text.getRight(), 420 - 8);
    EXPECT_LE(text.getRight(), 420);
}

TEST(FluxanoAAXLogo, DestroyingItDeletesTheLabelsOnce)
{
    auto logo = std::make_unique<FluxanoAAXLogo>();
    logo->setBounds(0, 0, 200, 30);
    auto labels = logoLabels(*logo);
    ASSERT_EQ(labels.size(), 2);
    // SafePointers turn null when their components are deleted, which shows both labels went with
    // the logo.
    juce::Component::SafePointer<juce::Label> a(labels[0]), b(labels[1]);
    logo.reset(); // a double deletion would show under the address sanitizer
    EXPECT_EQ(a.getComponent(), nullptr);
    EXPECT_EQ(b.getComponent(), nullptr);
}
