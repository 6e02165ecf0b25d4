/*
 * Resolves selector paths against a drawable's component tree and recolours the shapes found.
 * matches computes a child's key in the selector's own form with drawableSelectorKey and compares
 * strings. matchChildDrawables applies it to one level. findDrawables recurses level by level,
 * using up one selector per level, except "**", which stays in the path while the search goes
 * deeper. recolourDrawable builds two such paths from type selectors and gives each visible fill
 * of the shapes found a plain colour.
 */
#include "DrawableHelpers.h"

#include <typeinfo>

namespace brenvik
{
const juce::String anyChildSelector("*");
const juce::String anyDescendantSelector("**");
const juce::String negationPrefix("!");

namespace
{
enum KeyForm
{
    typeForm = 0,
    nameForm = 1,
    idForm = 2
};

// The first character picks the key form: "[Foo]" compares type names, "{knob}" compares component
// names, and anything else, such as "gain", compares component IDs.
int formOf(const juce::String& selector)
{
    if (selector.startsWithChar('['))
        return typeForm;
    if (selector.startsWithChar('{'))
        return nameForm;
    return idForm;
}

// For "!{knob}" the rest "{knob}" is compared in name form, so every child not named knob matches.
bool matches(const juce::String& selector, juce::Component& child)
{
    if (selector.isEmpty())
        return false;
    if (selector == anyChildSelector || selector == anyDescendantSelector)
        return true;
    if (selector.startsWith(negationPrefix))
    {
        const juce::String rest = selector.trimCharactersAtStart(negationPrefix);
        return drawableSelectorKey(child, formOf(rest)) != rest;
    }
    return drawableSelectorKey(child, formOf(selector)) == selector;
}

// A gradient counts as visible when any of its colours is non-transparent, a tiled image when its
// opacity is above zero, and a solid fill when its colour is non-transparent.
bool isVisibleFill(const juce::FillType& fill)
{
    if (fill.isGradient())
    {
        for (int i = 0; i < fill.gradient->getNumColours(); ++i)
            if (!fill.gradient->getColour(i).isTransparent())
                return true;
        return false;
    }
    if (fill.isTiledImage())
        return fill.getOpacity() > 0.0f;
    return !fill.colour.isTransparent();
}
} // namespace

juce::String makeTypeSelector(const char* typeName)
{
    // A null type name gives "[]".
    return "[" + juce::String(typeName != nullptr ? typeName : "") + "]";
}

juce::String drawableSelectorKey(juce::Component& child, int form)
{
    switch (form)
    {
    case nameForm:
        return "{" + child.getName() + "}";
    case idForm:
        return child.getComponentID();
    default:
        // typeid on a reference yields the child's dynamic type, so the key names the most derived
        // class, in the implementation-defined spelling of type_info::name.
        return makeTypeSelector(typeid(child).name());
    }
}

juce::Array<juce::Component*> matchChildDrawables(const juce::String& selector, juce::Component& parent)
{
    juce::Array<juce::Component*> result;
    for (auto* child : parent.getChildren())
        if (matches(selector, *child))
            result.add(child);
    return result;
}

// A null root gives nothing, and an empty path gives root itself. For ["*", "{knob}"], every child
// is kept and each recursive call keeps that child's children named knob, so only grandchildren
// named knob come back.
juce::Array<juce::Component*> findDrawables(const juce::StringArray& path, juce::Component* root)
{
    juce::Array<juce::Component*> result;
    if (root == nullptr)
        return result;
    if (path.isEmpty())
    {
        result.add(root);
        return result;
    }

    juce::StringArray rest(path);
    const juce::String first = path[0];
    juce::Array<juce::Component*> matched = matchChildDrawables(first, *root);

    if (first == anyDescendantSelector)
    {
        if (path.size() == 1)
        {
            // rest still holds "**", so the recursion below adds the children's children as well,
            // down to every descendant.
            result.addArray(matched);
        }
        else if (path.size() == 2)
        {
            // Direct matches are taken here; the search goes on below the others only.
            for (auto* c : matchChildDrawables(path[1], *root))
            {
                result.add(c);
                matched.removeFirstMatchingValue(c);
            }
        }
        else
        {
            // "**" followed by two or more selectors: the framework never asks for it; it finds
            // nothing here, and no match of path[1] is searched further.
            for (auto* c : matchChildDrawables(path[1], *root))
                matched.removeFirstMatchingValue(c);
        }
    }
    else
    {
        rest.remove(0);
    }

    // After "**", rest is the unchanged path, so the search repeats one level down under every
    // child still in matched.
    for (auto* c : matched)
        result.addArray(findDrawables(rest, c));
    return result;
}

void recolourDrawable(juce::Drawable* root, const juce::Colour& colour)
{
    if (root == nullptr)
        return;
    juce::Array<juce::Component*> candidates;
    // findDrawables returns only descendants, so the root is added here when it is itself a shape.
    if (dynamic_cast<juce::DrawableShape*>(root) != nullptr)
        candidates.add(root);
    // Type selectors compare exact dynamic type names, so only descendants whose type is exactly
    // DrawableShape or DrawablePath are collected; the dynamic_cast below skips anything that is
    // not a shape.
    candidates.addArray(
        findDrawables({anyDescendantSelector, makeTypeSelector(typeid(juce::DrawableShape).name())}, root));
    candidates.addArray(
        findDrawables({anyDescendantSelector, makeTypeSelector(typeid(juce::DrawablePath).name())}, root));

    const juce::FillType plain(colour);
    for (auto* c : candidates)
    {
        auto* shape = dynamic_cast<juce::DrawableShape*>(c);
        if (shape == nullptr)
            continue;
        // setFill and setStrokeFill repaint only when the fill actually changes.
        if (isVisibleFill(shape->getFill()))
            shape->setFill(plain);
        if (isVisibleFill(shape->getStrokeFill()))
            shape->setStrokeFill(plain);
    }
}
} // namespace brenvik
