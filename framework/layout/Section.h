#pragma once

#include <JuceHeader.h>

#include <functional>
#include <map>
#include <string>
#include <utility>

namespace brenvik
{
namespace Layout
{
/** Stands for "no limit" in every int size of the layout. */
constexpr int kUnlimited = 999999;

/** A {min, max} pair of one dimension. */
template <typename T> struct MinMax
{
    T min;
    T max;
    bool operator==(const MinMax& other) const { return min == other.min && max == other.max; }
    bool operator!=(const MinMax& other) const { return !(*this == other); }
};

/** Size limits of a section. The working pairs are what the arranger uses (it may overwrite them for one
    pass); the specified pairs are what the attributes last set, from which the arranger restores them.
    Relative sizes are fractions of the parent's content size; a negative value means unset. */
struct SizeLimits
{
    MinMax<int> width{0, kUnlimited};
    MinMax<int> height{0, kUnlimited};
    MinMax<int> specifiedWidth{0, kUnlimited};
    MinMax<int> specifiedHeight{0, kUnlimited};
    MinMax<float> relativeWidth{-1.0f, -1.0f};
    MinMax<float> relativeHeight{-1.0f, -1.0f};
};

/** Four ints in the order top, left, bottom, right (the order of juce::BorderSize, not of CSS). */
struct Insets
{
    int top = 0;
    int left = 0;
    int bottom = 0;
    int right = 0;
    bool operator==(const Insets& o) const
    {
        return top == o.top && left == o.left && bottom == o.bottom && right == o.right;
    }
};

/** What counts is inherited: the nearest section (itself or an ancestor) that is not visible decides. */
enum class Visibility : int
{
    visible = 0,
    hidden = 1,
    collapsed = 2
};

class Section;

/** Places the children of a section. Every operation gets a fresh copy of the children list, which it
    may extend with spacers of its own. */
class ArrangerBase
{
public:
    virtual ~ArrangerBase() = default;
    /** The limits that the children need together. */
    virtual SizeLimits getSizeLimits(juce::Array<Section*>& children) = 0;
    /** Sets the bounds of every child inside area. */
    virtual void arrange(const juce::Array<Section*>& children, const juce::Rectangle<int>& area) = 0;
    /** The rectangle whose size the children need at least. */
    virtual juce::Rectangle<int> getMinimumBounds(juce::Array<Section*>& children) = 0;
};

/** A node of a layout tree. It may be bound to a component, which it places inside its own rectangle and
    which, when resized from outside, lays the section out again. Every bound component of a tree becomes
    a direct child of the root section's component: the section tree alone gives the nesting.
    Message thread only. The fields are public: the arranger, the attributes and the markup loader read
    and write them directly; a change takes effect at the next layout pass (setBounds). */
class Section : public juce::ComponentListener
{
public:
    explicit Section(const juce::String& sectionName);
    ~Section() override;

    juce::String name;
    SizeLimits limits;
    Insets padding;
    Insets margin;
    /** The rectangle of the last layout pass, margin included. */
    juce::Rectangle<int> bounds;
    /** Lays the children out; a section without one places no children. */
    std::unique_ptr<ArrangerBase> arranger;
    /** juce::Justification flags: where the parent's arranger puts this section inside its cell. */
    int justification = juce::Justification::centred;
    bool fitWidthToChildren = true;
    bool fitHeightToChildren = true;
    Visibility visibility = Visibility::visible;
    Section* parent = nullptr;
    juce::OwnedArray<Section> children;
    juce::WeakReference<juce::Component> component;
    /** A further inset of the component inside the margin. */
    Insets componentInset;
    /** The bound component is deleted when the section lets it go. */
    bool ownsComponent = false;
    /** Called in ascending key order at the end of every layout pass. */
    std::map<int, std::function<void(Section*)>> layoutListeners;

    /** Appends child and takes ownership of it. A child that already has a parent is detached from it
        first; adding this section or one of its ancestors does nothing. */
    void addChild(Section* child);
    /** Binds component (or none, with null); an owned component is deleted when the section lets it go. */
    void setComponent(juce::Component* newComponent, bool takeOwnership);
    /** Sets the parent and attaches the bound components of the subtree to the root's component. */
    void setParent(Section* newParent);
    /** The layout pass: places the component and arranges the children inside area. */
    void setBounds(const juce::Rectangle<int>& area);

    SizeLimits getSizeLimits();
    std::pair<int, int> getMinimumSize();

    /** Re-applies the inherited visibility to the bound components of the subtree. */
    void updateVisibility();
    /** Puts each bound component behind those of its descendants; returns this section's component, or
        the descendants' components when it has none. */
    juce::Array<juce::Component*> updateZOrder();

    /** Finds a section by path ("a/b", "*" at any depth, ".." for the parent); null when nothing matches. */
    Section* findSection(const juce::String& path);
    /** As findSection, but writes a line to standard error when nothing is found. */
    Section* getSection(const juce::String& path);
    /** This section's path below the root, e.g. "A/B". */
    juce::String getPath() const;

    void notifyLayoutListeners();

    /** Reads layout markup with its named constants, adds the sections it names as children and lays this
        section out at its minimum size. Problems are reported on standard error. */
    void setMarkup(const std::string& markup, const std::map<std::string, std::string>& constants);

    /** Whether the nearest section (this one or an ancestor) that is not visible is collapsed. */
    bool isCollapsed() const;
    /** Whether this section and all its ancestors are visible: only then is a bound component shown. */
    bool isShown() const;

    void componentMovedOrResized(juce::Component& movedComponent, bool wasMoved, bool wasResized) override;
    void componentParentHierarchyChanged(juce::Component& changedComponent) override;
    void componentBeingDeleted(juce::Component& deletedComponent) override;

private:
    JUCE_DECLARE_NON_COPYABLE(Section)
};

/** Saturating int arithmetic for layout sizes: markup may hold any int, and sums must not overflow. */
int saturatedInt(long long value);

} // namespace Layout
} // namespace brenvik
