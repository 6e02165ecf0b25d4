/*
 * Implements the layout tree: ownership of children and of an optional bound component, the layout
 * pass, size queries, inherited visibility, z-order and path lookup. setBounds works downward. It
 * stores the area, places the component inside margin and componentInset, passes the area inside
 * margin and padding to the arranger, and notifies listeners. getSizeLimits and getMinimumSize
 * work upward: they ask the arranger what the children need and add padding and margin. The
 * component listener callbacks keep both sides in step: an outside resize becomes a new layout
 * pass, and deletion unbinds the component. Int sums are formed in long long and clamped by
 * saturatedInt.
 */
#include "layout/Section.h"

#include "layout/BasicArranger.h"
#include "layout/Diagnostics.h"

#include <algorithm>
#include <vector>

namespace brenvik
{
namespace Layout
{
int saturatedInt(long long value)
{
    // Far inside the int range, so that a few saturated values still add up without overflow.
    constexpr long long limit = 500000000;
    // For example, 3000000000 becomes 500000000. Two such values still add up to 1000000000, which
    // fits in an int.
    return (int)std::max(-limit, std::min(limit, value));
}

namespace
{
juce::Array<Section*> listOf(const juce::OwnedArray<Section>& children)
{
    // This is a non-owning copy for the arranger, which may extend it with spacers without
    // touching the OwnedArray.
    juce::Array<Section*> list;
    list.addArray(children.begin(), children.size());
    return list;
}

juce::Rectangle<int> shrunk(const juce::Rectangle<int>& r, const Insets& by)
{
    // For example, {10, 10, 100, 50} with top 2, left 3, bottom 4 and right 5 gives {13, 12, 92,
    // 44}.
    return {saturatedInt((long long)r.getX() + by.left), saturatedInt((long long)r.getY() + by.top),
            saturatedInt((long long)r.getWidth() - by.left - by.right),
            saturatedInt((long long)r.getHeight() - by.top - by.bottom)};
}

juce::Rectangle<int> grown(const juce::Rectangle<int>& r, const Insets& by)
{
    // The negated insets undo shrunk, barring saturation. The argument order matches Insets: top,
    // left, bottom, right.
    return shrunk(r, {-by.top, -by.left, -by.bottom, -by.right});
}

Insets sum(const Insets& a, const Insets& b)
{
    return {saturatedInt((long long)a.top + b.top), saturatedInt((long long)a.left + b.left),
            saturatedInt((long long)a.bottom + b.bottom), saturatedInt((long long)a.right + b.right)};
}

/** Adds a fixed extra (padding or margin) to a pair: the max stays capped, the min stays at most the max
    before the extra is added and not below 0 after. */
MinMax<int> withExtra(const MinMax<int>& pair, long long extra)
{
    // For example, {10, 20} with extra 6 gives {16, 26}. {0, kUnlimited} with extra 10 keeps max
    // at kUnlimited and gets min 10. {0, 100} with extra -20 gives {0, 80}.
    MinMax<int> result;
    result.max = saturatedInt(std::min<long long>((long long)pair.max + extra, kUnlimited));
    result.min = saturatedInt(std::max<long long>(0, (long long)std::min(pair.min, result.max) + extra));
    result.max = std::max(result.max, result.min);
    return result;
}

void removeFromParentComponent(juce::Component& c)
{
    if (auto* p = c.getParentComponent())
        p->removeChildComponent(p->getIndexOfChildComponent(&c));
}
} // namespace

Section::Section(const juce::String& sectionName)
    : name(sectionName), arranger(std::make_unique<BasicArranger>())
{
}

Section::~Section()
{
    if (auto* c = component.get())
    {
        // Listening stops before the owned component is deleted, so componentBeingDeleted does not
        // reach this section while it is being destroyed.
        c->removeComponentListener(this);
        removeFromParentComponent(*c);
        if (ownsComponent)
            delete c;
    }
    layoutListeners.clear();
    component = nullptr;
    children.clear(true); // the last first
    arranger.reset();
}

bool Section::isCollapsed() const
{
    // The first section up the chain that is not visible decides. If the section is visible, its
    // parent hidden and its grandparent collapsed, the result is false.
    for (const Section* s = this; s != nullptr; s = s->parent)
        if (s->visibility != Visibility::visible)
            return s->visibility == Visibility::collapsed;
    return false;
}

bool Section::isShown() const
{
    for (const Section* s = this; s != nullptr; s = s->parent)
        if (s->visibility != Visibility::visible)
            return false;
    return true;
}

void Section::addChild(Section* child)
{
    if (child == nullptr)
        return;
    // The walk covers this section and every ancestor. Adding any of them would make the child its
    // own ancestor.
    for (const Section* s = this; s != nullptr; s = s->parent)
        if (s == child)
            return; // would make the tree a cycle
    // A child that stays listed under its old parent would be deleted twice.
    if (child->parent != nullptr)
        child->parent->children.removeObject(child, false);

    child->setParent(this);
    children.add(child);
    // With an area already laid out, the new child is placed at once instead of at the next pass.
    if (bounds.getWidth() > 0 && bounds.getHeight() > 0)
        setBounds(bounds);
}

void Section::setComponent(juce::Component* newComponent, bool takeOwnership)
{
    const bool ownedOld = ownsComponent;
    juce::Component* old = component.get();
    if (old != nullptr)
    {
        old->removeComponentListener(this);
        removeFromParentComponent(*old);
    }
    component = nullptr;
    ownsComponent = false;

    component = newComponent;
    if (newComponent != nullptr)
    {
        // Placed before listening, so that this placement does not come back as a resize.
        newComponent->setBounds(shrunk(bounds, sum(margin, componentInset)));
        newComponent->addComponentListener(this);
        // Re-running setParent attaches the new component to the root's component and sets its
        // visibility.
        setParent(parent);
        ownsComponent = takeOwnership;
        updateZOrder();
    }

    // Binding the same component again must not delete it.
    if (ownedOld && old != nullptr && old != newComponent)
        delete old;
}

void Section::setParent(Section* newParent)
{
    parent = newParent;
    auto* c = component.get();
    if (c != nullptr && parent != nullptr)
    {
        // Every bound component hangs directly under the root's component, whatever the depth of
        // its section.
        Section* root = parent;
        while (root->parent != nullptr)
            root = root->parent;
        auto* rootComponent = root->component.get();
        if (rootComponent != nullptr && rootComponent != c && c->getParentComponent() != rootComponent)
        {
            // Under a hidden or collapsed section the component must stay hidden.
            c->setVisible(isShown());
            rootComponent->addChildComponent(c, -1);
        }
    }
    // Recursing lets components bound deeper in the subtree follow when a whole branch is moved.
    for (auto* child : children)
        child->setParent(this);
}

void Section::setBounds(const juce::Rectangle<int>& area)
{
    // A collapsed section keeps only its position, places neither component nor children, and
    // still notifies listeners.
    if (isCollapsed())
    {
        bounds = {area.getX(), area.getY(), 0, 0};
        notifyLayoutListeners();
        return;
    }

    const auto inner = shrunk(area, margin);
    bounds = area;

    if (auto* c = component.get())
    {
        c->setVisible(isShown());
        const auto target = shrunk(inner, componentInset);
        // Setting the bounds fires componentMovedOrResized, which calls setBounds with the same
        // area. On that second pass the bounds already match, so the recursion stops after one
        // round.
        if (c->getBounds() != target)
            c->setBounds(target);
    }

    if (arranger != nullptr)
        arranger->arrange(listOf(children), children.isEmpty() ? inner : shrunk(inner, padding));

    notifyLayoutListeners();
}

SizeLimits Section::getSizeLimits()
{
    SizeLimits result;
    if (isCollapsed())
    {
        result.width = result.height = result.specifiedWidth = result.specifiedHeight = {0, 0};
        return result;
    }

    MinMax<int> width = limits.width, height = limits.height;
    MinMax<float> relativeWidth = limits.relativeWidth, relativeHeight = limits.relativeHeight;

    if ((fitWidthToChildren || fitHeightToChildren) && arranger != nullptr && !children.isEmpty())
    {
        auto list = listOf(children);
        const SizeLimits k = arranger->getSizeLimits(list);

        // A fitted axis is narrowed to what the children need plus padding and takes their
        // relative sizes. An unfitted axis is clamped to [0, kUnlimited] and loses its relative
        // size.
        auto fitAxis = [](MinMax<int>& own, MinMax<float>& relative, bool fit, const MinMax<int>& needed,
                          const MinMax<float>& neededRelative, long long extra)
        {
            if (fit)
            {
                const MinMax<int> fitted = withExtra(needed, extra);
                own.max = std::min(own.max, fitted.max);
                own.min = std::min(std::max(own.min, fitted.min), own.max);
                relative = neededRelative;
            }
            else
            {
                own.max = std::min(own.max, kUnlimited);
                own.min = std::min(std::max(own.min, 0), own.max);
                relative = {-1.0f, -1.0f};
            }
        };
        // For example, width limits {0, kUnlimited}, children needing {40, 200}, padding left plus
        // right 10 and margin left plus right 4 give {50, 210} here and {54, 214} after the
        // margin.
        fitAxis(width, relativeWidth, fitWidthToChildren, k.width, k.relativeWidth,
                (long long)padding.left + padding.right);
        fitAxis(height, relativeHeight, fitHeightToChildren, k.height, k.relativeHeight,
                (long long)padding.top + padding.bottom);
    }

    width = withExtra(width, (long long)margin.left + margin.right);
    height = withExtra(height, (long long)margin.top + margin.bottom);
    result.width = result.specifiedWidth = width;
    result.height = result.specifiedHeight = height;
    result.relativeWidth = relativeWidth;
    result.relativeHeight = relativeHeight;
    return result;
}

std::pair<int, int> Section::getMinimumSize()
{
    // Without children this is the current size. With an arranger and children it is the
    // arranger's minimum plus margin plus padding. For example, 100x40 needed, margin 2 and
    // padding 5 on each side give 114x54.
    long long width = bounds.getWidth(), height = bounds.getHeight();
    if (arranger != nullptr && !children.isEmpty())
    {
        auto list = listOf(children);
        const auto needed = arranger->getMinimumBounds(list);
        width = (long long)needed.getWidth() + margin.left + margin.right;
        height = (long long)needed.getHeight() + margin.top + margin.bottom;
    }
    if (!children.isEmpty())
    {
        width += (long long)padding.left + padding.right;
        height += (long long)padding.top + padding.bottom;
    }
    return {saturatedInt(width), saturatedInt(height)};
}

void Section::updateVisibility()
{
    if (auto* c = component.get())
        c->setVisible(isShown());
    for (auto* child : children)
        child->updateVisibility();
}

juce::Array<juce::Component*> Section::updateZOrder()
{
    juce::Array<juce::Component*> below;
    // Post-order: each child returns its own component, or the components of its descendants when
    // it has none.
    for (auto* child : children)
        below.addArray(child->updateZOrder());

    auto* own = component.get();
    if (own == nullptr)
        return below;

    // Only siblings can be reordered: JUCE refuses to put a component behind one of another parent
    // (the root's own component is the parent of all the others).
    auto* parentComponent = own->getParentComponent();
    juce::Array<juce::Component*> siblings;
    if (parentComponent != nullptr)
        for (auto* c : below)
            if (c != own && c->getParentComponent() == parentComponent)
                siblings.add(c);
    if (!siblings.isEmpty())
    {
        std::sort(siblings.begin(), siblings.end(),
                  [parentComponent](juce::Component* a, juce::Component* b) {
                      return parentComponent->getIndexOfChildComponent(a) <
                             parentComponent->getIndexOfChildComponent(b);
                  });
        // After sorting by child index, the first entry is the backmost, so going behind it puts
        // own behind every collected sibling. For example, indices 5 and 3 sort to [3, 5], and own
        // goes behind the component at index 3.
        own->toBehind(siblings.getFirst());
    }
    return {own};
}

namespace
{
std::vector<juce::String> splitPath(juce::String path)
{
    // Outer slashes are dropped, but inner empty segments stay: "a//b" gives "a", "", "b".
    while (path.startsWithChar('/'))
        path = path.substring(1);
    while (path.endsWithChar('/'))
        path = path.dropLastCharacters(1);

    std::vector<juce::String> segments;
    if (path.isEmpty())
        return segments;
    int start = 0;
    for (;;)
    {
        const int slash = path.indexOfChar(start, '/');
        if (slash < 0)
        {
            segments.push_back(path.substring(start));
            return segments;
        }
        segments.push_back(path.substring(start, slash));
        start = slash + 1;
    }
}

juce::String joinFrom(const std::vector<juce::String>& segments, size_t first)
{
    juce::String joined;
    for (size_t i = first; i < segments.size(); ++i)
        joined += (i > first ? "/" : "") + segments[i];
    return joined;
}
} // namespace

Section* Section::findSection(const juce::String& path)
{
    const auto segments = splitPath(path);
    if (segments.empty())
        return this;
    if (segments.size() == 2 && segments[0] == "*" && segments[1] == name)
        return this;
    if (segments[0] == "..")
        return parent != nullptr ? parent->findSection(joinFrom(segments, 1)) : nullptr;

    const juce::String trimmed = joinFrom(segments, 0);
    // A named segment follows only the first child with that name, even if that search fails. With
    // "*", each child in order is either matched by the next name or searched with the whole path,
    // so "*" matches at any depth.
    for (auto* child : children)
    {
        if (segments[0] == "*")
        {
            const juce::String wanted = segments.size() > 1 ? segments[1] : juce::String();
            if (child->name == wanted)
                return child->findSection(joinFrom(segments, 2));
            if (auto* found = child->findSection(trimmed))
                return found;
        }
        else if (segments[0] == child->name)
        {
            return child->findSection(joinFrom(segments, 1));
        }
    }
    return nullptr;
}

juce::String Section::getPath() const
{
    juce::String path;
    // The root's name is left out: with root R, A and B, B gives "A/B" and R gives an empty path.
    for (const Section* s = this; s != nullptr && s->parent != nullptr; s = s->parent)
        path = path.isEmpty() ? s->name : s->name + "/" + path;
    return path;
}

Section* Section::getSection(const juce::String& path)
{
    if (auto* found = findSection(path))
        return found;
    juce::String line = "brenvik::Layout::Section: path '" + path + "' could not be found";
    if (parent != nullptr)
        line += ", starting from '" + getPath() + "'";
    writeDiagnosticLine((line + "!").toStdString());
    return nullptr;
}

void Section::notifyLayoutListeners()
{
    // A copy, so that a callback may change the listeners; an empty callback is skipped rather than
    // letting std::bad_function_call escape into JUCE's listener call.
    const auto listeners = layoutListeners;
    for (const auto& entry : listeners)
        if (entry.second)
            entry.second(this);
}

void Section::componentMovedOrResized(juce::Component& movedComponent, bool, bool wasResized)
{
    if (&movedComponent != component.get() || !wasResized)
        return;
    // A move without a resize is ignored. For example, margin 2 and componentInset 1 on each side,
    // with the component resized to {10, 10, 50, 30}, give the section area {7, 7, 56, 36}.
    setBounds(grown(movedComponent.getBounds(), sum(margin, componentInset)));
}

void Section::componentParentHierarchyChanged(juce::Component& changedComponent)
{
    // After the component is reparented, its visibility follows this section's inherited
    // visibility again.
    if (&changedComponent == component.get() && changedComponent.getParentComponent() != nullptr)
        changedComponent.setVisible(isShown());
}

void Section::componentBeingDeleted(juce::Component& deletedComponent)
{
    if (&deletedComponent != component.get())
        return;
    deletedComponent.removeComponentListener(this);
    // The component is already being deleted elsewhere. Clearing ownership keeps the destructor
    // and setComponent from deleting it again.
    ownsComponent = false;
    component = nullptr;
}

} // namespace Layout
} // namespace brenvik
