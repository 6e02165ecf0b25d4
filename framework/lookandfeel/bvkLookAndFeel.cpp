/*
 * Implements the framework's base look-and-feel. The constructor loads the embedded typefaces,
 * builds the version text layout, parses the embedded logo and icons and sets the default colours.
 * getTypefaceForFont then serves those typefaces to every font it recognises. Buttons and text
 * fields share two static helpers: drawRoundedOutline draws the one-pixel rounded frame and
 * fillRoundedBackground draws the inset shading one pixel inside it. Popup menus reuse the panel
 * background and outline, combo boxes draw no frame and size their text from the box height, and
 * drawUnityBackground places the logo and three text blocks of the information panel.
 */
#include "bvkLookAndFeel.h"

#include "EmbeddedFonts.h"
#include "EmbeddedResources.h"
#include "FontStyle.h"
#include "RobotoTypefaceLookAndFeel.h"
#include "widgets/DrawableHelpers.h"
#include "widgets/Panel.h"

#include <mutex>

#ifndef FLUXANO_VERSION_MAJOR
// These build numbers are used only when the build does not define the macros itself;
// makeVersionText reads them.
#define FLUXANO_VERSION_MAJOR 2
#define FLUXANO_VERSION_MINOR 3
#define FLUXANO_VERSION_PATCH 1
#endif
#ifndef FLUXANO_BUILD_ID
#define FLUXANO_BUILD_ID "d4a5289"
#endif
#ifndef FLUXANO_ARCH_NAME
#define FLUXANO_ARCH_NAME "x64"
#endif

namespace brenvik
{
const juce::Colour subduedTextColour(0xff9c9c9c);
const juce::Colour shadingColour(0xff171817);

namespace
{
// The outline rectangle and the rounding of each shading polyline share this radius, so the
// shading follows the outline's corners.
constexpr float outlineCornerSize = 4.0f;

// Rounds an open polyline and only then closes it, so only the interior points get rounded and the
// closing edge stays straight. For the top strip, the two upper corners are rounded while the edge
// back along y + 5 stays square.
juce::Path roundedClosedPolyline(std::initializer_list<juce::Point<float>> points)
{
    juce::Path open;
    bool first = true;
    for (auto p : points)
    {
        if (first)
            open.startNewSubPath(p);
        else
            open.lineTo(p);
        first = false;
    }
    juce::Path rounded = open.createPathWithRoundedCorners(outlineCornerSize);
    rounded.closeSubPath();
    return rounded;
}

// A function-local static exists before its first use even during static initialisation. Because
// it is recursive, a thread that already holds it can lock it again without deadlocking.
std::recursive_mutex& frameworkMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}
} // namespace

// Joins the three build numbers, the build identifier and the architecture from the macros above,
// then puts the compilation date, formatted day-month-year, on a second line.
juce::String makeVersionText()
{
    return juce::String("Version: ") + juce::String(FLUXANO_VERSION_MAJOR) + "." +
           juce::String(FLUXANO_VERSION_MINOR) + "." + juce::String(FLUXANO_VERSION_PATCH) + " (" +
           FLUXANO_BUILD_ID + ")" + " - " + FLUXANO_ARCH_NAME +
           "\nDate: " + juce::Time::getCompilationDate().formatted("%d-%m-%Y");
}

bvkLookAndFeel& getSharedLookAndFeel()
{
    // The lock is taken before the static is reached, so the constructor's first run happens under
    // the framework mutex and is serialised with any other holder of it.
    const std::lock_guard<std::recursive_mutex> lock(frameworkMutex());
    static bvkLookAndFeel shared;
    return shared;
}

bvkLookAndFeel::bvkLookAndFeel()
{
    // Each typeface is created from an embedded font blob and its byte size; getTypefaceForFont
    // picks among these five.
    thinTypeface = juce::Typeface::createSystemTypefaceFor(fonts::robotoThin, fonts::robotoThinSize);
    lightTypeface = juce::Typeface::createSystemTypefaceFor(fonts::robotoLight, fonts::robotoLightSize);
    regularTypeface = juce::Typeface::createSystemTypefaceFor(fonts::robotoRegular, fonts::robotoRegularSize);
    mediumTypeface = juce::Typeface::createSystemTypefaceFor(fonts::robotoMedium, fonts::robotoMediumSize);
    boldTypeface = juce::Typeface::createSystemTypefaceFor(fonts::robotoBold, fonts::robotoBoldSize);

    // mediumFont also sets the height of the version text below and the vertical offset of the
    // logo in drawUnityBackground.
    defaultFont = defaultLightFontStyle.toFont();
    mediumFont = defaultMediumFontStyle.toFont();

    // The version layout is built once, with an 11-point medium font and a 1000-pixel wrap width.
    // drawUnityBackground only places and clips it.
    juce::AttributedString version;
    version.append(makeVersionText(), mediumFont.withHeight(11.0f), subduedTextColour);
    versionLayout.createLayout(version, 1000.0f);

    // The embedded SVG bytes are read as UTF-8 text and parsed. If parsing or the SVG conversion
    // fails, logoDrawable stays null and drawUnityBackground leaves out the logo.
    if (auto xml = juce::XmlDocument::parse(juce::String::fromUTF8(
            reinterpret_cast<const char*>(resources::logoSvg), (int)resources::logoSvgSize)))
    {
        logoDrawable = juce::Drawable::createFromSVG(*xml);
        if (logoDrawable != nullptr)
        {
            // Recolours only the first direct child whose component ID matches; an ID that is not
            // present leaves the logo unchanged.
            auto recolourChild = [this](const juce::String& id, juce::Colour colour)
            {
                for (auto* child : logoDrawable->getChildren())
                    if (child->getComponentID() == id)
                    {
                        recolourDrawable(dynamic_cast<juce::Drawable*>(child), colour);
                        return;
                    }
            };
            recolourChild("brenvik", juce::Colours::grey);
            recolourChild("bubbles", juce::Colours::orange);
        }
    }

    // An icon whose data cannot be decoded stays an invalid image, which Dialog::iconForType
    // treats as no icon.
    infoIcon = juce::ImageFileFormat::loadFrom(resources::infoPng, resources::infoPngSize);
    warningIcon = juce::ImageFileFormat::loadFrom(resources::warningPng, resources::warningPngSize);
    errorIcon = juce::ImageFileFormat::loadFrom(resources::errorPng, resources::errorPngSize);

    // Labels, text editors and popup menus get transparent JUCE backgrounds and outlines because
    // the overrides below paint their own frame and shading.
    setColour(juce::ComboBox::backgroundColourId, juce::Colour(0xff363636));
    setColour(juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    setColour(juce::Label::backgroundWhenEditingColourId, juce::Colours::transparentBlack);
    setColour(juce::Label::textColourId, juce::Colour(0xffa5d2ff));
    setColour(juce::Label::outlineColourId, juce::Colours::transparentWhite);
    setColour(juce::Label::outlineWhenEditingColourId, juce::Colours::transparentWhite);
    setColour(juce::Label::textWhenEditingColourId, juce::Colour(0xffa5d2ff));
    setColour(juce::PopupMenu::backgroundColourId, juce::Colours::transparentBlack);
    setColour(juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    setColour(juce::TextEditor::outlineColourId, juce::Colours::transparentWhite);
    setColour(juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentWhite);

    // Drops the typefaces JUCE has cached so far, so later font lookups are resolved afresh
    // through getTypefaceForFont.
    juce::Typeface::clearTypefaceCache();
}

bvkLookAndFeel::~bvkLookAndFeel()
{
    // Icons, logo and typefaces are released in the reverse of their creation order, before the
    // base classes are destroyed.
    errorIcon = {};
    warningIcon = {};
    infoIcon = {};
    logoDrawable.reset();
    boldTypeface = nullptr;
    mediumTypeface = nullptr;
    regularTypeface = nullptr;
    lightTypeface = nullptr;
    thinTypeface = nullptr;
}

juce::Typeface::Ptr bvkLookAndFeel::getTypefaceForFont(const juce::Font& font)
{
    bool isRoboto = false;
    // chooseTypeface reports through isRoboto whether the font maps to one of the five embedded
    // typefaces; any other font falls back to JUCE's default lookup.
    auto chosen = RobotoTypefaceLookAndFeel::chooseTypeface(
        font, thinTypeface, lightTypeface, regularTypeface, mediumTypeface, boldTypeface, isRoboto);
    return isRoboto ? chosen : juce::LookAndFeel::getTypefaceForFont(font);
}

void bvkLookAndFeel::drawRoundedOutline(juce::Graphics& g, int width, int height, bool isHighlighted,
                                        bool isDown)
{
    juce::Path path;
    // The path sits on half-pixel coordinates so that the 1-pixel stroke covers whole pixels. For
    // a 40x20 button it starts at (0.5, 0.5) and spans 39x19, and it is clamped to zero size for
    // empty components.
    path.addRoundedRectangle(0.5f, 0.5f, (float)juce::jmax(width - 1, 0), (float)juce::jmax(height - 1, 0),
                             outlineCornerSize);
    // Pressed takes priority over highlighted: down is the brightest grey, hover is mid grey, and
    // idle is dark grey.
    g.setColour(isDown ? juce::Colour(0xfff1f1f1)
                       : (isHighlighted ? juce::Colour(0xffa5a5a5) : juce::Colour(0xff666666)));
    g.strokePath(path,
                 juce::PathStrokeType(1.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void bvkLookAndFeel::fillRoundedBackground(juce::Graphics& g, const juce::Rectangle<float>& area)
{
    // Paints three gradient strips inside the area and leaves the middle unpainted: a 5-pixel top
    // shadow fading downward, and 3-pixel left and right shadows fading toward the centre.
    const float x = area.getX() + 0.5f, y = area.getY() + 0.5f;
    const float w = juce::jmax(area.getWidth() - 1.0f, 0.0f);
    const float right = x + w;
    // withAlpha(0xff) makes the base colour opaque; each strip then sets its own alpha, 0x99 on
    // top and 0x33 at the sides.
    const juce::Colour shade = shadingColour.withAlpha((juce::uint8)0xff);

    const auto top = roundedClosedPolyline({{x, y + 5.0f}, {x, y}, {right, y}, {right, y + 5.0f}});
    g.setGradientFill(juce::ColourGradient(shade.withAlpha((juce::uint8)0x99), x, y,
                                           juce::Colours::transparentBlack, x, y + 5.0f, false));
    g.fillPath(top);

    // The side strips start one pixel below the top and end one pixel short of the bottom. For an
    // area at y 1 with height 18, y is 1.5, sideTop is 2.5 and sideBottom is 17.5.
    const float sideTop = y + 1.0f;
    const float sideBottom = y + 1.0f + juce::jmax(area.getHeight() - 1.0f, 0.0f) - 2.0f;
    const auto rightSide = roundedClosedPolyline(
        {{right - 3.0f, sideTop}, {right - 3.0f, sideBottom}, {right, sideBottom}, {right, sideTop}});
    // Both ends of the gradient lie at y 0, so it runs purely horizontally: transparent 3 pixels
    // inside, shaded at the right edge. The left strip mirrors it.
    g.setGradientFill(juce::ColourGradient(juce::Colours::transparentBlack, right - 3.0f, 0.0f,
                                           shade.withAlpha((juce::uint8)0x33), right, 0.0f, false));
    g.fillPath(rightSide);

    const auto leftSide =
        roundedClosedPolyline({{x, sideTop}, {x, sideBottom}, {x + 3.0f, sideBottom}, {x + 3.0f, sideTop}});
    g.setGradientFill(juce::ColourGradient(juce::Colours::transparentBlack, x + 3.0f, 0.0f,
                                           shade.withAlpha((juce::uint8)0x33), x, 0.0f, false));
    g.fillPath(leftSide);
}

void bvkLookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                          bool isHighlighted, bool isDown)
{
    // The supplied colour is ignored. The shading area lies one pixel inside the outline and is
    // clamped to zero for buttons narrower or shorter than 2 pixels.
    const int w = button.getWidth(), h = button.getHeight();
    drawRoundedOutline(g, w, h, isHighlighted, isDown);
    fillRoundedBackground(g, {1.0f, 1.0f, (float)juce::jmax(w - 2, 0), (float)juce::jmax(h - 2, 0)});
}

void bvkLookAndFeel::fillTextEditorBackground(juce::Graphics& g, int, int, juce::TextEditor& editor)
{
    // Uses the editor's own size rather than the width and height arguments. The outline shows as
    // highlighted only while the editor itself, not one of its children, has keyboard focus.
    const int w = editor.getWidth(), h = editor.getHeight();
    drawRoundedOutline(g, w, h, editor.hasKeyboardFocus(false), false);
    fillRoundedBackground(g, {1.0f, 1.0f, (float)juce::jmax(w - 2, 0), (float)juce::jmax(h - 2, 0)});
}

void bvkLookAndFeel::drawPopupMenuBackground(juce::Graphics& g, int width, int height)
{
    // Menus share the panel's fill and outline, which is why the constructor makes the PopupMenu
    // background colour transparent.
    fillPanelBackground(g, width, height);
    drawPanelOutline(g, width, height);
}

void bvkLookAndFeel::drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                       bool, bool isHighlighted, bool isTicked, bool,
                                       const juce::String& text, const juce::String&,
                                       const juce::Drawable* icon, const juce::Colour*)
{
    // The item area is taken as at least 8x8 and inset by 4 pixels on every side, so the inner
    // size never goes negative. A 100x20 item draws its text in 92x12 from (x + 4, y + 4).
    const int w = juce::jmax(area.getWidth(), 8), h = juce::jmax(area.getHeight(), 8);
    int x = area.getX() + 4;
    const int y = area.getY() + 4;
    int innerWidth = w - 8;
    const int innerHeight = h - 8;

    // Ticked items also use the highlighted text colour, so the current choice stands out without
    // a tick mark. The shortcut text, submenu flag and custom colour are not drawn.
    g.setColour(findColour((isHighlighted || isTicked) ? juce::PopupMenu::highlightedTextColourId
                                                       : juce::PopupMenu::textColourId));

    if (icon != nullptr)
    {
        // The icon box is as wide as the smaller side minus 8 and as tall as the inner height. For
        // a 100x20 item the icon is 12 wide, the shift is 12 + min(4, 80) = 16, and the text then
        // gets 76 pixels.
        const juce::Rectangle<float> iconArea((float)x, (float)y, (float)(juce::jmin(w, h) - 8),
                                              (float)innerHeight);
        icon->drawWithin(g, iconArea,
                         juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize,
                         1.0f);
        const int shift =
            (int)iconArea.getWidth() + juce::jmin(4, juce::jmax(innerWidth - (int)iconArea.getWidth(), 0));
        x += shift;
        innerWidth -= shift;
    }

    // A separator gets a single 1-pixel line in the text colour and never any text.
    if (isSeparator)
    {
        if (innerWidth > x)
            g.fillRect(x, (h - 8) / 2, innerWidth - x, 1);
        return;
    }
    g.drawText(text, x, y, innerWidth, innerHeight, juce::Justification::centredLeft, false);
}

void bvkLookAndFeel::drawComboBox(juce::Graphics&, int, int, bool, int, int, int, int, juce::ComboBox&) {}

juce::Font bvkLookAndFeel::getComboBoxFont(juce::ComboBox& box)
{
    // The font height is 80% of the box height, so a 20-pixel box gets a 16-point font.
    return juce::Font((float)box.getHeight() * 0.8f);
}

juce::Label* bvkLookAndFeel::createComboBoxTextBox(juce::ComboBox&)
{
    // With no border on the label, positionComboBoxText alone decides where the text sits. The
    // ComboBox takes ownership of the returned label.
    auto* label = new juce::Label({}, {});
    label->setBorderSize(juce::BorderSize<int>(0));
    return label;
}

void bvkLookAndFeel::positionComboBoxText(juce::ComboBox& box, juce::Label& label)
{
    // The label starts at y 1, spans the box height minus one, and leaves free on the right a
    // strip 80% of that height wide. For a 100x21 box, h is 20, a is 16 and the label is 84 wide.
    const int h = juce::jmax(box.getHeight() - 1, 0);
    const int a = (int)((float)h * 0.8f);
    label.setBounds(0, 1, juce::jmax(box.getWidth() - a, 0), h);
    label.setFont(getComboBoxFont(box));
    // The text colour comes from this look-and-feel, not from the box's own colours.
    label.setColour(juce::Label::textColourId, findColour(juce::Label::textColourId));
}

void bvkLookAndFeel::drawUnityBackground(juce::Graphics& g, UnityBackgroundComponent& component,
                                         bool drawVersionText)
{
    // H is held at 40 or more so the height arithmetic stays non-negative. X is the text width
    // left after two 30-pixel margins, and the texts start at x 30.
    const int H = juce::jmax(component.getHeight(), 40);
    const int X = juce::jmax(component.getWidth() - 60, 0);

    if (logoDrawable != nullptr)
    {
        const int logoW = juce::jmin(X, 101), logoH = juce::jmin(H - 40, 41);
        const juce::Rectangle<float> logoArea((float)(X + 30 - logoW),
                                              (float)(H - 20 - logoH) - mediumFont.getHeight(), (float)logoW,
                                              (float)logoH);
        logoDrawable->drawWithin(g, logoArea, juce::RectanglePlacement::centred, 1.0f);
    }

    // Each text is confined to its rectangle, so a component too small for it shows nothing.
    auto drawClipped = [&g](const juce::TextLayout& layout, juce::Rectangle<float> area)
    {
        // The saved state restores the clip after each text, so one text's clip never narrows the
        // next. reduceClipRegion returns false when nothing stays visible, and the drawing is then
        // skipped.
        const juce::Graphics::ScopedSaveState state(g);
        if (g.reduceClipRegion(area.getSmallestIntegerContainer()))
            layout.draw(g, area);
    };
    const float copyrightH = juce::jmin((float)(H - 40), component.copyrightLayout.getHeight());
    drawClipped(component.copyrightLayout, {30.0f, (float)(H - 20) - copyrightH, (float)X, copyrightH});

    const float titleH = juce::jmin((float)(H - 40), component.titleLayout.getHeight());
    drawClipped(component.titleLayout, {30.0f, 20.0f, (float)X, titleH});

    if (drawVersionText)
        drawClipped(versionLayout, {30.0f, 75.0f, (float)X, 25.0f});
}
} // namespace brenvik
