/*
 * Keeps a stack of style entries, each an enabled/disabled pair, and draws the framework's rounded
 * control shape from the entry on top. drawRoundedRectangle fills a path whose corners are rounded
 * only where the control is not connected to a neighbour. It then shades the free top, left and
 * right edges through drawEdge and strokes the outline through drawOutline, and all three read the
 * top entry through currentStyle. pushStyle copies the top entry so a caller can change one draw
 * and then restore the previous style with popStyle. The bottom entry is never popped.
 */
#include "DrawHelper.h"

namespace brenvik
{
namespace
{
// What an empty stack draws with: every colour transparent, so nothing shows.
const DrawHelper::StyleEntry& emptyStyleEntry()
{
    // A function-local static is built once, so the reference it returns stays valid for the whole
    // program.
    static const DrawHelper::StyleEntry entry{};
    return entry;
}
} // namespace

const DrawHelper::Style& DrawHelper::currentStyle(bool isEnabled) const
{
    // Whoever builds a helper pushes a style first; one that did not draws nothing rather than
    // reading past an empty stack.
    jassert(!styles.empty());
    // The returned Style lives in the deque. A later push_back keeps it valid, but popping its
    // entry leaves it dangling.
    const auto& top = styles.empty() ? emptyStyleEntry() : styles.back();
    return isEnabled ? top.enabled : top.disabled;
}

DrawHelper::StyleEntry& DrawHelper::pushStyle()
{
    jassert(!styles.empty());
    // The new entry starts as a copy of the old top, so changes made through the returned
    // reference last only until popStyle.
    styles.push_back(styles.empty() ? emptyStyleEntry() : styles.back());
    return styles.back();
}

void DrawHelper::popStyle()
{
    // A pop on a single-entry stack does nothing, so an unbalanced pop still leaves the base style
    // in place.
    if (styles.size() > 1)
        styles.pop_back();
}

void DrawHelper::drawRoundedRectangle(juce::Graphics& g, const juce::Rectangle<float>& area, bool isDown,
                                      bool isHighlighted, bool isEnabled, int flags) const
{
    const Style& style = currentStyle(isEnabled);
    const bool left = (flags & juce::Button::ConnectedOnLeft) != 0;
    const bool right = (flags & juce::Button::ConnectedOnRight) != 0;
    const bool top = (flags & juce::Button::ConnectedOnTop) != 0;
    const bool bottom = (flags & juce::Button::ConnectedOnBottom) != 0;

    juce::Path path;
    // A corner is rounded only when neither of its two sides is connected. For example,
    // ConnectedOnLeft squares the top-left and bottom-left corners and keeps the right ones round.
    path.addRoundedRectangle(area.getX(), area.getY(), area.getWidth(), area.getHeight(), style.cornerRadius,
                             style.cornerRadius, !(left || top), !(right || top), !(left || bottom),
                             !(right || bottom));
    g.setColour(style.fill);
    g.fillPath(path);

    // Connected sides get no shading, and the bottom edge is never shaded.
    if (!top)
        drawEdge(g, path, topEdge, isEnabled);
    if (!left)
        drawEdge(g, path, leftEdge, isEnabled);
    if (!right)
        drawEdge(g, path, rightEdge, isEnabled);
    drawOutline(g, path, isDown, isHighlighted, isEnabled);
}

void DrawHelper::drawEdge(juce::Graphics& g, const juce::Path& shape, int edge, bool isEnabled) const
{
    const Style& style = currentStyle(isEnabled);
    const auto b = shape.getBounds();
    const float width = b.getRight() - b.getX();
    juce::Colour colour;
    juce::Point<float> from, to;
    switch (edge)
    {
    // For a shape at the origin with edgeSize 4, the top 4 pixels fade from edgeGradientStart to
    // transparent. The gradient clamps to transparent beyond that point, so filling the whole
    // shape leaves only this band visible.
    case topEdge:
        colour = style.edgeGradientStart;
        from = {0.0f, 0.0f};
        to = {0.0f, b.getY() + style.edgeSize};
        break;
    case leftEdge:
        colour = style.edgeGradientEnd;
        from = {0.0f, 0.0f};
        to = {b.getX() + style.edgeSize, 0.0f};
        break;
    case rightEdge:
        colour = style.edgeGradientEnd;
        // The fade starts at x = width, which is the right side of a shape starting at x 0, and
        // runs edgeSize pixels inward.
        from = {width, 0.0f};
        to = {width - style.edgeSize, 0.0f};
        break;
    // Any other code, including a bottom edge, draws nothing.
    default:
        return;
    }
    g.setGradientFill(juce::ColourGradient(colour, from, juce::Colours::transparentBlack, to, false));
    g.fillPath(shape);
}

void DrawHelper::drawOutline(juce::Graphics& g, const juce::Path& shape, bool isDown, bool isHighlighted,
                             bool isEnabled) const
{
    const Style& style = currentStyle(isEnabled);
    const auto b = shape.getBounds();
    // A shape without area has no outline to scale onto.
    if (b.getWidth() <= 0.0f || b.getHeight() <= 0.0f)
        return;
    juce::Path copy(shape);
    // The path is shrunk by half a pixel on each side so the stroke lies inside the bounds. For
    // example, bounds 0,0,100,20 become 0.5,0.5,99,19.
    copy.scaleToFit(b.getX() + 0.5f, b.getY() + 0.5f, juce::jmax(b.getWidth() - 1.0f, 0.0f),
                    juce::jmax(b.getHeight() - 1.0f, 0.0f), false);
    // Down takes priority over highlighted, and highlighted over plain.
    g.setColour(isDown ? style.outlineDown : (isHighlighted ? style.outlineHighlighted : style.outline));
    g.strokePath(copy, juce::PathStrokeType(style.outlineThickness, juce::PathStrokeType::mitered,
                                            juce::PathStrokeType::butt));
}

// The helper is copied into drawHelper, so pushes made by this look-and-feel never touch the
// caller's stack.
DrawHelperLookAndFeel::DrawHelperLookAndFeel(const DrawHelper& styles) : drawHelper(styles) {}

DrawHelperLookAndFeel::~DrawHelperLookAndFeel() = default;
} // namespace brenvik
