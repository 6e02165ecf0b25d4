/*
 * Lays a section's children out in one row or column. Spacers are inserted into a working list,
 * getSizeLimits sums the limits along the stacking axis and takes the largest across it, and
 * arrange shares space out from each item's minimum toward its maximum, one unit per turn.
 * Relative sizes become pixel limits on the items for one arrange call only and are undone from
 * the specified limits at its end.
 */
#include "layout/BasicArranger.h"

#include <algorithm>
#include <vector>

namespace brenvik
{
namespace Layout
{
namespace
{
struct Size
{
    int width = 0;
    int height = 0;
};

int& alongOf(Size& s, bool horizontal)
{
    return horizontal ? s.width : s.height;
}
int alongOf(const Size& s, bool horizontal)
{
    return horizontal ? s.width : s.height;
}
MinMax<int>& alongOf(SizeLimits& l, bool horizontal)
{
    return horizontal ? l.width : l.height;
}
MinMax<int>& acrossOf(SizeLimits& l, bool horizontal)
{
    return horizontal ? l.height : l.width;
}

/** Overwrites the working pair of one axis from a set relative pair, min before max. */
void applyRelative(MinMax<int>& working, const MinMax<float>& relative, int areaSize)
{
    // A negative relative value means unset. The min is capped at the working max, then the max is
    // raised to at least the min: a relative min of 0.25 in an area of 400 gives 100, lowered to
    // 80 if the working max is 80.
    if (relative.min >= 0.0f)
        working.min = std::min(juce::roundToInt(relative.min * (float)areaSize), working.max);
    if (relative.max >= 0.0f)
        working.max = std::max(juce::roundToInt(relative.max * (float)areaSize), working.min);
}

/** Restores the working pair of one axis from the specified one where a relative value overwrote it. */
void restoreFromSpecified(MinMax<int>& working, const MinMax<int>& specified, const MinMax<float>& relative)
{
    // Max is restored before min, so for an inverted specified pair the specified min wins; axes
    // with no relative value stay as they are.
    if (relative.max >= 0.0f)
    {
        working.max = specified.max;
        working.min = std::min(working.min, working.max);
    }
    if (relative.min >= 0.0f)
    {
        working.min = specified.min;
        working.max = std::max(working.max, working.min);
    }
}
} // namespace

Section* BasicArranger::createSpacer(juce::OwnedArray<Section>& spacers) const
{
    auto* spacer = spacers.add(new Section(juce::String()));
    spacer->arranger.reset();

    // Clamped so that 0 <= min <= max <= kUnlimited; across the stacking axis a spacer takes no
    // room.
    const int spacerMin = juce::jlimit(0, kUnlimited, childSpacerSize.min);
    const int spacerMax = juce::jlimit(spacerMin, kUnlimited, childSpacerSize.max);
    const bool horizontal = direction == BasicArranger::horizontal;
    SizeLimits& l = spacer->limits;
    alongOf(l, horizontal) = {spacerMin, spacerMax};
    acrossOf(l, horizontal) = {0, 0};
    l.specifiedWidth = l.width;
    l.specifiedHeight = l.height;

    // Its minimum size is that of its bounds: a square of the spacer's smallest size.
    spacer->setBounds({0, 0, spacerMin, spacerMin});
    return spacer;
}

void BasicArranger::createSpacers(juce::Array<Section*>& items, juce::OwnedArray<Section>& spacers)
{
    // The after spacer is added first and the before spacer last, so neither shifts the indices of
    // the in-between loop, which runs downward for the same reason. A spacer precedes each
    // non-collapsed item past the first: A B C with every bit set becomes s A s B s C s.
    const int n = items.size();
    if (childSpacerPlacement & after)
        items.add(createSpacer(spacers));
    if ((childSpacerPlacement & inBetween) && n > 1)
        for (int k = n - 1; k >= 1; --k)
            if (!items.getUnchecked(k)->isCollapsed())
                items.insert(k, createSpacer(spacers));
    if (childSpacerPlacement & before)
        items.insert(0, createSpacer(spacers));
}

SizeLimits BasicArranger::getSizeLimits(juce::Array<Section*>& children)
{
    juce::OwnedArray<Section> spacers;
    createSpacers(children, spacers);

    const bool horizontal = direction == BasicArranger::horizontal;
    SizeLimits result;
    result.width = result.height = result.specifiedWidth = result.specifiedHeight = {0, 0};

    for (auto* item : children)
    {
        SizeLimits l = item->getSizeLimits();
        MinMax<int>& along = alongOf(result, horizontal);
        const MinMax<int>& itemAlong = alongOf(l, horizontal);
        // Along the axis the limits add up, saturated, with the max capped at kUnlimited and never
        // below the min: horizontal widths {10, 50} and {20, 60} give {30, 110}.
        along.min = saturatedInt((long long)along.min + itemAlong.min);
        along.max =
            std::max(along.min, std::min(kUnlimited, saturatedInt((long long)along.max + itemAlong.max)));

        MinMax<int>& across = acrossOf(result, horizontal);
        const MinMax<int>& itemAcross = acrossOf(l, horizontal);
        across.min = std::max(across.min, itemAcross.min);
        across.max = std::max({across.max, itemAcross.max, across.min});
    }
    return result;
}

juce::Rectangle<int> BasicArranger::getMinimumBounds(juce::Array<Section*>& children)
{
    juce::OwnedArray<Section> spacers;
    createSpacers(children, spacers);

    const bool horizontal = direction == BasicArranger::horizontal;
    long long along = 0;
    int across = 0;
    for (auto* item : children)
    {
        // Collapsed items and items with no positive minimum size add nothing, so a spacer of size
        // 0 is skipped.
        if (item->isCollapsed())
            continue;
        const auto s = item->getMinimumSize();
        if (s.first <= 0 || s.second <= 0)
            continue;
        along += horizontal ? s.first : s.second;
        across = std::max(across, horizontal ? s.second : s.first);
    }
    const int alongSize = saturatedInt(along);
    return horizontal ? juce::Rectangle<int>(0, 0, alongSize, across)
                      : juce::Rectangle<int>(0, 0, across, alongSize);
}

void BasicArranger::arrange(const juce::Array<Section*>& children, const juce::Rectangle<int>& area)
{
    if (children.isEmpty())
        return;

    juce::Array<Section*> items(children);
    juce::OwnedArray<Section> spacers;
    createSpacers(items, spacers);
    const int n = items.size();
    const bool horizontal = direction == BasicArranger::horizontal;

    // Relative sizes become working limits for this pass only.
    if (area.getWidth() > 0 && area.getHeight() > 0)
        for (auto* item : items)
        {
            // Spacers get relative limits too; getSizeLimits below reads these working limits, and
            // only children are restored at the end.
            SizeLimits& l = item->limits;
            applyRelative(l.width, l.relativeWidth, area.getWidth());
            applyRelative(l.height, l.relativeHeight, area.getHeight());
        }

    // getSizeLimits inserts its own spacers into this copy, leaving items as it is.
    juce::Array<Section*> childrenCopy(children);
    const SizeLimits total = getSizeLimits(childrenCopy);
    // Clamps the area size to the total limits, with the min winning: total widths {100, 250} turn
    // an area of 300 into 250 and one of 50 into 100.
    auto targetOf = [](int areaSize, const MinMax<int>& limit)
    { return areaSize < limit.min ? limit.min : std::min(areaSize, limit.max); };
    const Size target{targetOf(area.getWidth(), total.width), targetOf(area.getHeight(), total.height)};

    std::vector<Size> size(n), lo(n), hi(n);
    long long used = 0;
    for (int i = 0; i < n; ++i)
    {
        const SizeLimits l = items.getUnchecked(i)->getSizeLimits();
        size[i] = lo[i] = {l.width.min, l.height.min};
        hi[i] = {l.width.max, l.height.max};
        used += alongOf(lo[i], horizontal);
    }

    // Share the space out one unit at a time. An item still at a large minimum waits until the others
    // have reached its size; items that have grown take turns.
    const long long targetAlong = alongOf(target, horizontal);
    std::vector<bool> growable(n, true);
    int growableCount = n;
    int i = n;
    while (used < targetAlong && growableCount > 0)
    {
        i = (i + 1) % n;
        if (!growable[i])
            continue;
        int& c = alongOf(size[i], horizontal);
        const int m = alongOf(lo[i], horizontal);
        // An item still at a positive minimum waits until some other item is at least as large,
        // unless it is the last growable one. With minimums 10 and 30 and a target of 60, only the
        // first grows and both end at 30; with a target of 70 they then alternate to 35 each.
        if (growableCount >= 2 && m >= 1 && c == m)
        {
            bool anotherAsLarge = false;
            for (int j = 0; j < n && !anotherAsLarge; ++j)
                anotherAsLarge = j != i && alongOf(size[j], horizontal) >= c;
            if (!anotherAsLarge)
                continue;
        }
        // An item at its maximum leaves the rotation; the loop ends at the target or when no item
        // can grow.
        if (c < alongOf(hi[i], horizontal))
        {
            ++c;
            ++used;
        }
        else
        {
            growable[i] = false;
            --growableCount;
        }
    }

    long long offset = 0;
    for (int k = 0; k < n; ++k)
    {
        Section* item = items.getUnchecked(k);
        int width, height;
        juce::Rectangle<int> cell;
        // The cell is the item's along size by the whole area across; across the axis, the item
        // takes its maximum capped at the target.
        if (horizontal)
        {
            width = size[k].width;
            height = std::min(hi[k].height, target.height);
            cell = {saturatedInt(area.getX() + offset), area.getY(), width, area.getHeight()};
        }
        else
        {
            height = size[k].height;
            width = std::min(hi[k].width, target.width);
            cell = {area.getX(), saturatedInt(area.getY() + offset), area.getWidth(), height};
        }

        const int flags = item->justification;
        // Centring adds half the spare room, right or bottom adds all of it, and otherwise the
        // item sits at the left or top; long long keeps the sums from overflowing before
        // saturation.
        long long x = cell.getX(), y = cell.getY();
        if (flags & juce::Justification::horizontallyCentred)
            x += ((long long)cell.getWidth() - width) / 2;
        else if (flags & juce::Justification::right)
            x += (long long)cell.getWidth() - width;
        if (flags & juce::Justification::verticallyCentred)
            y += ((long long)cell.getHeight() - height) / 2;
        else if (flags & juce::Justification::bottom)
            y += (long long)cell.getHeight() - height;

        // Spacers get no bounds, but their size still advances offset.
        if (!spacers.contains(item))
            item->setBounds({saturatedInt(x), saturatedInt(y), width, height});
        offset += alongOf(size[k], horizontal);
    }

    for (auto* child : children)
    {
        SizeLimits& l = child->limits;
        restoreFromSpecified(l.width, l.specifiedWidth, l.relativeWidth);
        restoreFromSpecified(l.height, l.specifiedHeight, l.relativeHeight);
    }
}

} // namespace Layout
} // namespace brenvik
