#pragma once

#include "layout/Section.h"

namespace brenvik
{
namespace Layout
{
/** Stacks the children in one row or one column, optionally with spacers, shares the space along the
    stacking axis out within each child's limits and places each child in its cell by its justification. */
class BasicArranger : public ArrangerBase
{
public:
    enum Direction : int
    {
        horizontal = 0,
        vertical = 1
    };
    enum SpacerPlacement : int
    {
        inBetween = 1,
        before = 2,
        after = 4
    };

    ~BasicArranger() override = default;

    int direction = vertical;
    /** The size of a spacer along the stacking axis. */
    MinMax<int> childSpacerSize{0, kUnlimited};
    /** SpacerPlacement bits. */
    int childSpacerPlacement = 0;

    /** Inserts spacers into items as childSpacerPlacement says; spacers owns them. */
    void createSpacers(juce::Array<Section*>& items, juce::OwnedArray<Section>& spacers);

    SizeLimits getSizeLimits(juce::Array<Section*>& children) override;
    void arrange(const juce::Array<Section*>& children, const juce::Rectangle<int>& area) override;
    juce::Rectangle<int> getMinimumBounds(juce::Array<Section*>& children) override;

private:
    Section* createSpacer(juce::OwnedArray<Section>& spacers) const;
};

} // namespace Layout
} // namespace brenvik
