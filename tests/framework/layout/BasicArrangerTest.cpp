// The arranger on sections built directly: sharing the space, spacers, justification, relative sizes.
#include "layout/LayoutTestSupport.h"

#include "layout/BasicArranger.h"

#include <gtest/gtest.h>

using namespace brenvik::Layout;
using namespace layouttest;

namespace
{
// Relies on the section's arranger being a BasicArranger, as a new Section's is.
BasicArranger& arrangerOf(Section& s)
{
    return *dynamic_cast<BasicArranger*>(s.arranger.get());
}

// Sets the specified limits too, because after a pass the arranger puts the working width back to
// the specified one (checked in RelativeSizesHoldForOnePass).
void setWidth(Section& s, MinMax<int> w)
{
    s.limits.width = s.limits.specifiedWidth = w;
}

/** A horizontal row of children with the given width limits, laid out in an area of the given width. */
std::vector<int> rowWidths(const std::vector<MinMax<int>>& limits, int areaWidth)
{
    Section row("row");
    arrangerOf(row).direction = BasicArranger::horizontal;
    for (const auto& l : limits)
    {
        auto* child = new Section("c");
        setWidth(*child, l);
        row.addChild(child);
    }
    // Lays the children out in an area 10 pixels high at the requested width, then reads back only
    // their widths.
    row.arranger->arrange(juce::Array<Section*>(row.children.begin(), row.children.size()),
                          {0, 0, areaWidth, 10});
    std::vector<int> widths;
    for (auto* child : row.children)
        widths.push_back(child->bounds.getWidth());
    return widths;
}
} // namespace

TEST(BasicArranger, SharesTheSpaceOutAlongTheAxis)
{
    constexpr int U = kUnlimited;
    struct Case
    {
        std::vector<MinMax<int>> limits;
        int area;
        std::vector<int> widths;
    };
    // With room, the children share equally: 100 gives 50 and 50. A minimum that an equal share
    // cannot meet is kept and the rest goes to the other child: 41 - 30 = 11. One spare pixel goes
    // to the later child: 11 gives 5 and 6, and 61 over minima of 60 gives 10, 30, 21. A capped
    // child passes its surplus on (20 and 80), and uneven thirds of 10 come out as 3, 4, 3.
    const std::vector<Case> cases = {
        {{{10, U}, {30, U}}, 100, {50, 50}},
        {{{10, U}, {30, U}}, 41, {11, 30}}, // the larger one waits
        {{{0, U}, {0, U}, {0, U}}, 10, {3, 4, 3}},
        {{{0, U}, {0, U}}, 3, {1, 2}},
        {{{5, U}, {5, U}}, 11, {5, 6}},
        {{{10, U}, {30, U}, {20, U}}, 61, {10, 30, 21}},
        {{{10, 20}, {0, U}}, 100, {20, 80}},
        {{{0, 10}, {0, 10}}, 1000, {10, 10}}, // space left over stays after the last
        {{{30, U}, {40, U}}, 50, {30, 40}},   // too narrow: minimum sizes run past the area
        {{{7, 7}}, 100, {7}},
        {{{0, U}}, 100, {100}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rowWidths(c.limits, c.area), c.widths) << "area " << c.area;
}

TEST(BasicArranger, SpacerBeforeEveryChildThatIsNotCollapsed)
{
    Section row("row");
    auto& arranger = arrangerOf(row);
    arranger.direction = BasicArranger::horizontal;
    arranger.childSpacerSize = {8, 8};
    arranger.childSpacerPlacement = BasicArranger::inBetween;
    for (int i = 0; i < 3; ++i)
    {
        auto* child = new Section(juce::String(i));
        setWidth(*child, {20, 20});
        row.addChild(child);
    }
    row.children[1]->visibility = Visibility::collapsed;
    row.setBounds({0, 0, 100, 10});
    // Child 1 is collapsed, so it gets zero size at x 20, y 5 (the middle of the 10-pixel height)
    // and no spacer. Child 2 therefore starts at 20 + 8 = 28.
    EXPECT_EQ(text(row.children[0]->bounds), "0 0 20 10");
    EXPECT_EQ(text(row.children[1]->bounds), "20 5 0 0");
    EXPECT_EQ(text(row.children[2]->bounds), "28 0 20 10");

    juce::Array<Section*> items(row.children.begin(), row.children.size());
    juce::OwnedArray<Section> spacers;
    // createSpacers inserts spacer sections into items and keeps them in spacers. Here there is
    // one, at index 2 before child 2, which moves to index 3; it is 8 by 8 at the origin and has
    // no arranger.
    arranger.createSpacers(items, spacers);
    EXPECT_EQ(items.size(), 4);
    EXPECT_EQ(items[3], row.children[2]);
    EXPECT_EQ(spacers.size(), 1);
    EXPECT_EQ(text(spacers[0]->bounds), "0 0 8 8");
    EXPECT_EQ(spacers[0]->arranger, nullptr);

    // A collapsed first child is still followed by one; before and after add one at each end.
    row.children[1]->visibility = Visibility::visible;
    row.children[0]->visibility = Visibility::collapsed;
    // With placement 1 | 2 | 4 there are seven items: a spacer at each end and one between the
    // children, collapsed child 0 included, so the children sit at indices 1, 3 and 5.
    arranger.childSpacerPlacement = BasicArranger::inBetween | BasicArranger::before | BasicArranger::after;
    juce::Array<Section*> all(row.children.begin(), row.children.size());
    juce::OwnedArray<Section> allSpacers;
    arranger.createSpacers(all, allSpacers);
    EXPECT_EQ(all.size(), 7);
    EXPECT_EQ(all[1], row.children[0]);
    EXPECT_EQ(all[3], row.children[1]);
}

TEST(BasicArranger, JustifiesAcrossTheAxis)
{
    Section column("column");
    // Each child is at most 50 wide in a 200-wide area starting at x 10. Centred gives 10 + (200 -
    // 50) / 2 = 85, left gives 10, and right and centredRight give 10 + 200 - 50 = 160. The
    // 10-high children stack at y 0, 10, 20 and 30 down the default vertical axis.
    const std::vector<int> flags = {juce::Justification::centred, juce::Justification::left,
                                    juce::Justification::right, juce::Justification::centredRight};
    for (int f : flags)
    {
        auto* child = new Section("c");
        setWidth(*child, {0, 50});
        child->limits.height = child->limits.specifiedHeight = {10, 10};
        child->justification = f;
        column.addChild(child);
    }
    column.arranger->arrange(juce::Array<Section*>(column.children.begin(), column.children.size()),
                             {10, 0, 200, 40});
    EXPECT_EQ(text(column.children[0]->bounds), "85 0 50 10");
    EXPECT_EQ(text(column.children[1]->bounds), "10 10 50 10");
    EXPECT_EQ(text(column.children[2]->bounds), "160 20 50 10");
    EXPECT_EQ(text(column.children[3]->bounds), "160 30 50 10");
}

TEST(BasicArranger, RelativeSizesHoldForOnePass)
{
    constexpr int U = kUnlimited;
    // Working widths during the pass: 0.5 of 101 is 50.5, rounded to even 50. 0.335 of 100 is
    // 33.5, rounded to 34. A max of 0 gives {0,0}, and 0.25 to 0.75 of 100 gives {25,75}.
    struct Case
    {
        const char* name;
        MinMax<float> relative;
        int area;
        MinMax<int> duringPass; // the working width while the child is laid out
        int width;
    } cases[] = {
        {"both, a half rounds to even", {0.5f, 0.5f}, 101, {50, 50}, 50},
        {"minimum rounded, not truncated", {0.335f, -1.0f}, 100, {34, U}, 34},
        {"maximum of 0 holds", {-1.0f, 0.0f}, 100, {0, 0}, 0},
        {"minimum and maximum", {0.25f, 0.75f}, 100, {25, 75}, 30},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Section row("row");
        arrangerOf(row).direction = BasicArranger::horizontal;
        auto* child = new Section("c");
        child->limits.relativeWidth = c.relative;
        row.addChild(child);
        // A fixed neighbour of 70: where the two minima exceed the area the child keeps its
        // minimum; otherwise it takes what is left, up to its maximum.
        auto* rest = new Section("rest");
        setWidth(*rest, {70, 70});
        row.addChild(rest);
        // -7 marks whether the listener ran at all.
        MinMax<int> duringPass{-7, -7};
        // The listener in slot 0 receives the child while its working limits still hold the values
        // derived from the relative sizes.
        child->layoutListeners[0] = [&duringPass](Section* s) { duringPass = s->limits.width; };

        row.arranger->arrange(juce::Array<Section*>(row.children.begin(), row.children.size()),
                              {0, 0, c.area, 10});
        EXPECT_EQ(duringPass.min, c.duringPass.min) << "the working minimum during the pass";
        EXPECT_EQ(duringPass.max, c.duringPass.max) << "the working maximum during the pass";
        // In the first two cases 50 + 70 > 101 and 34 + 70 > 100, so the child keeps its minimum.
        // In the last, 25 + 70 fits in 100, so the child takes the 30 left over, which lies within
        // 25..75.
        EXPECT_EQ(child->bounds.getWidth(), c.width);
        // After the pass the working width is {0, unlimited} again, the specified default, so the
        // next pass starts from the specified limits.
        EXPECT_EQ(child->limits.width, (MinMax<int>{0, U})); // the specified limits again
    }

    // An empty area leaves relative sizes aside.
    Section row("row");
    arrangerOf(row).direction = BasicArranger::horizontal;
    auto* child = new Section("c");
    child->limits.relativeWidth = {0.5f, 0.5f};
    row.addChild(child);
    MinMax<int> duringPass{-7, -7};
    child->layoutListeners[0] = [&duringPass](Section* s) { duringPass = s->limits.width; };
    row.arranger->arrange(juce::Array<Section*>(row.children.begin(), row.children.size()), {0, 0, 0, 10});
    // With a zero-wide area the listener still sees the default limits, with no relative bounds
    // applied.
    EXPECT_EQ(duringPass, (MinMax<int>{0, kUnlimited}));
}

TEST(BasicArranger, LimitsAndMinimumBoundsOfTheChildren)
{
    Section row("row");
    auto& arranger = arrangerOf(row);
    arranger.direction = BasicArranger::horizontal;
    arranger.childSpacerSize = {4, 6};
    arranger.childSpacerPlacement = BasicArranger::inBetween;
    const std::vector<std::pair<MinMax<int>, MinMax<int>>> limits = {
        {{10, 20}, {5, 8}}, {{3, kUnlimited}, {0, 30}}, {{7, 7}, {1, 2}}};
    for (const auto& [w, h] : limits)
    {
        auto* child = new Section("c");
        setWidth(*child, w);
        child->limits.height = child->limits.specifiedHeight = h;
        row.addChild(child);
    }
    juce::Array<Section*> list(row.children.begin(), row.children.size());
    const SizeLimits k = arranger.getSizeLimits(list);
    // The main-axis minimum adds the child minima and the spacer minimum of 4 between each pair:
    // 10 + 4 + 3 + 4 + 7 = 28. The max is unlimited because child 1's is.
    EXPECT_EQ(k.width, (MinMax<int>{10 + 4 + 3 + 4 + 7, kUnlimited}));
    // Across the axis, the minimum is the largest child minimum (5) and the maximum is the largest
    // child maximum (30).
    EXPECT_EQ(k.height, (MinMax<int>{5, 30}));
    EXPECT_EQ(k.specifiedWidth, (MinMax<int>{0, 0}));
    EXPECT_EQ(k.relativeWidth, (MinMax<float>{-1.0f, -1.0f}));

    // Minimum bounds: the last layout of each item; a zero side counts for nothing.
    row.children[0]->bounds = {0, 0, 12, 9};
    row.children[1]->bounds = {0, 0, 0, 40};
    row.children[2]->bounds = {5, 5, 3, 11};
    juce::Array<Section*> again(row.children.begin(), row.children.size());
    // Child 1, being 0 wide, is left out along with its 40 height, yet both spacers count: the
    // width is 12 + 4 + 4 + 3 = 23 and the height is the larger of 9 and 11. The result sits at
    // the origin even though child 2 is at 5, 5.
    EXPECT_EQ(text(arranger.getMinimumBounds(again)),
              std::string("0 0 ") + std::to_string(12 + 4 + 4 + 3) + " 11");

    row.children[2]->visibility = Visibility::collapsed;
    juce::Array<Section*> collapsed(row.children.begin(), row.children.size());
    // A collapsed child drops out together with its spacer: 10 + 4 + 3.
    EXPECT_EQ(arranger.getSizeLimits(collapsed).width, (MinMax<int>{10 + 4 + 3, kUnlimited}));
}
