#pragma once

// The drawing vocabulary shared by the editor's controls: a filled shape with rounded corners,
// a soft shading along its free edges and a thin outline whose colour follows the control's
// state. The styles form a stack; a look-and-feel that adapts a style for one drawing pushes a
// modified copy, draws, and pops it again.

#include "bvkLookAndFeel.h"

#include <JuceHeader.h>

#include <deque>

namespace brenvik
{
class DrawHelper
{
public:
    struct Style
    {
        juce::Colour fill;
        juce::Colour edgeGradientStart; // top edge
        juce::Colour edgeGradientEnd;   // left and right edges
        juce::Colour outline;
        juce::Colour outlineHighlighted;
        juce::Colour outlineDown;
        float cornerRadius = 0.0f;
        float edgeSize = 0.0f;
        float outlineThickness = 1.0f;
    };

    struct StyleEntry
    {
        Style enabled;
        Style disabled;
    };

    // Edge codes of drawEdge (the top is 8, not JUCE's ConnectedOnTop).
    enum Edge
    {
        leftEdge = 1,
        rightEdge = 2,
        topEdge = 8
    };

    DrawHelper() = default;
    explicit DrawHelper(const StyleEntry& first) { styles.push_back(first); }

    // The top entry's style. A helper that was given no style at all answers a transparent one.
    const Style& currentStyle(bool isEnabled) const;
    // Pushes a copy of the top entry (of the transparent one on an empty stack) for changes.
    StyleEntry& pushStyle();
    void popStyle();
    // Adds an entry on top as it is (the builder's first entry).
    void addStyle(const StyleEntry& entry) { styles.push_back(entry); }
    size_t size() const { return styles.size(); }

    void drawRoundedRectangle(juce::Graphics& g, const juce::Rectangle<float>& area, bool isDown,
                              bool isHighlighted, bool isEnabled, int connectedEdgeFlags) const;
    void drawEdge(juce::Graphics& g, const juce::Path& shape, int edge, bool isEnabled) const;
    void drawOutline(juce::Graphics& g, const juce::Path& shape, bool isDown, bool isHighlighted,
                     bool isEnabled) const;

private:
    std::deque<StyleEntry> styles;
};

class DrawHelperLookAndFeel : public bvkLookAndFeel
{
public:
    explicit DrawHelperLookAndFeel(const DrawHelper& styles);
    ~DrawHelperLookAndFeel() override;

    const DrawHelper& getDrawHelper() const { return drawHelper; }

protected:
    DrawHelper drawHelper;
};
} // namespace brenvik
