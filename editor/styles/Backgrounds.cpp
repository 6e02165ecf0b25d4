/*
 * Builds the editor's drawing pieces that are not controls. createDefaultDrawHelper puts together
 * an enabled style and a disabled copy that differs only in weaker edge shading and a fainter
 * outline. BackgroundBox fills the rounded shape from roundedBoxPath, and RoundedBorder outlines
 * that same shape, so a border drawn over a box follows its corners. The logo measures its two
 * words, passes the widths as named constants into a layout markup, and hands each label to its
 * section, which then owns it.
 */
#include "Backgrounds.h"

#include "Palette.h"

#include <map>
#include <string>

namespace brenvik
{
namespace fluxanoAAX
{
namespace
{
// Used for both the filled box and the border path, so the two always share their corners.
constexpr float boxCornerSize = 3.5f;

// The path covers the component's local bounds from 0,0, whatever its position in the parent.
juce::Path roundedBoxPath(const juce::Component& component)
{
    juce::Path path;
    path.addRoundedRectangle(0.0f, 0.0f, (float)component.getWidth(), (float)component.getHeight(),
                             boxCornerSize);
    return path;
}

// Returns a new label that the caller must pass to an owner. With no border, the text has the full
// width measured for it, and no inset clips it.
juce::Label* createLogoLabel(const juce::String& text, const juce::Font& font)
{
    auto* label = new juce::Label(juce::String(), text);
    label->setFont(font);
    label->setColour(juce::Label::textColourId, accentColour);
    label->setBorderSize(juce::BorderSize<int>(0));
    return label;
}
} // namespace

DrawHelper createDefaultDrawHelper()
{
    DrawHelper::Style enabled;
    enabled.fill = backgroundColour;
    enabled.edgeGradientStart = shadeColour.withAlpha((juce::uint8)0x99);
    enabled.edgeGradientEnd = shadeColour.withAlpha((juce::uint8)0x33);
    enabled.outline = iconColour;
    enabled.outlineHighlighted = juce::Colour(0xffa5a5a5);
    enabled.outlineDown = juce::Colour(0xfff1f1f1);
    enabled.cornerRadius = 4.0f;
    enabled.edgeSize = 5.0f;
    enabled.outlineThickness = 1.0f;

    // Fill, corners and sizes are copied from the enabled style; only the edge shading and the
    // outline get weaker.
    DrawHelper::Style disabled = enabled;
    disabled.edgeGradientStart = shadeColour.withAlpha((juce::uint8)0x2e);
    disabled.edgeGradientEnd = shadeColour.withAlpha((juce::uint8)0x0f);
    disabled.outline = iconColour.withAlpha((juce::uint8)0x66);

    return DrawHelper(DrawHelper::StyleEntry{enabled, disabled});
}

// --- BackgroundBox ---------------------------------------------------------------------------------

BackgroundBox::BackgroundBox(const juce::Colour& c) : colour(c) {}

BackgroundBox::~BackgroundBox() = default;

void BackgroundBox::paint(juce::Graphics& g)
{
    g.setColour(colour);
    g.fillPath(roundedBoxPath(*this));
}

// --- RoundedBorder ---------------------------------------------------------------------------------

RoundedBorder::~RoundedBorder() = default;

void RoundedBorder::paint(juce::Graphics& g)
{
    // A new helper is built on every paint. Of the component's own state, only isEnabled() reaches
    // the outline.
    createDefaultDrawHelper().drawOutline(g, roundedBoxPath(*this), false, false, isEnabled());
}

// --- FluxanoAAXLogo ---------------------------------------------------------------------------------

FluxanoAAXLogo::FluxanoAAXLogo() : layoutRoot("root")
{
    // false: the section does not own content, which is a member of the logo.
    layoutRoot.setComponent(&content, false);
    setLookAndFeel(&getSharedLookAndFeel());

    const juce::Font formatFont(juce::String("Roboto"), juce::String("Bold"), 24.0f);
    const juce::Font productFont(juce::String("Roboto"), juce::String("Regular"), 24.0f);
    const juce::String productWord("Fluxano"), formatWord("AAX");
    // The widths are rounded to whole pixels and become the sections' fixed widths; for example, a
    // word measuring 83.6 pixels gets width 84.
    const int productWidth = juce::roundToInt(productFont.getStringWidthFloat(productWord));
    const int formatWidth = juce::roundToInt(formatFont.getStringWidthFloat(formatWord));

    auto* productLabel = createLogoLabel(productWord, productFont);
    auto* formatLabel = createLogoLabel(formatWord, formatFont);

    // The markup names these constants instead of numbers, and the map gives each name its value
    // as text.
    const std::map<std::string, std::string> constants{
        {"fluxanoWidth", std::to_string(productWidth)},
        {"AAXWidth", std::to_string(formatWidth)},
    };
    layoutRoot.setMarkup("Main arrange=horizontal { fluxano width=fluxanoWidth, AAX width=AAXWidth }",
                         constants);

    // "Main" is only as wide as its two children; the root's arranger puts it at the right end.
    if (auto* main = layoutRoot.getSection("Main"))
        main->justification = juce::Justification::right;
    // The markup is fixed, so the sections exist; a label without its section would only leak.
    const auto bind = [this](const char* path, juce::Label* label)
    {
        if (auto* section = layoutRoot.getSection(path))
            section->setComponent(label, true);
        else
            delete label;
    };
    bind("*/fluxano", productLabel);
    bind("*/AAX", formatLabel);

    addAndMakeVisible(content);
}

FluxanoAAXLogo::~FluxanoAAXLogo() = default;

void FluxanoAAXLogo::resized()
{
    // content fills the whole logo, and the layout bound to it places the two labels inside that
    // area.
    content.setBounds(0, 0, getWidth(), getHeight());
}
} // namespace fluxanoAAX
} // namespace brenvik
