/*
 * Loads five Roboto faces from the embedded font bytes when constructed, names Roboto as this
 * look-and-feel's default sans-serif family and, on request, installs itself as JUCE's default
 * look-and-feel. getTypefaceForFont passes each font to chooseTypeface. Roboto and default
 * sans-serif fonts get the embedded face that matches their style name, and all other fonts fall
 * back to JUCE's own lookup. The destructor drops the five face references.
 */
#include "RobotoTypefaceLookAndFeel.h"

#include "EmbeddedFonts.h"
#include "FontStyle.h"

namespace brenvik
{
// This is the same ARGB value as the text colour of the standard FontStyle records.
const juce::Colour defaultTextColour(0xffcdcdcd);

RobotoTypefaceLookAndFeel::RobotoTypefaceLookAndFeel(bool makeDefault)
{
    thinTypeface = juce::Typeface::createSystemTypefaceFor(fonts::robotoThin, fonts::robotoThinSize);
    lightTypeface = juce::Typeface::createSystemTypefaceFor(fonts::robotoLight, fonts::robotoLightSize);
    regularTypeface = juce::Typeface::createSystemTypefaceFor(fonts::robotoRegular, fonts::robotoRegularSize);
    mediumTypeface = juce::Typeface::createSystemTypefaceFor(fonts::robotoMedium, fonts::robotoMediumSize);
    boldTypeface = juce::Typeface::createSystemTypefaceFor(fonts::robotoBold, fonts::robotoBoldSize);
    setDefaultSansSerifTypefaceName("Roboto");
    // With makeDefault, every component without a look-and-feel of its own draws with this one.
    if (makeDefault)
        juce::LookAndFeel::setDefaultLookAndFeel(this);
}

RobotoTypefaceLookAndFeel::~RobotoTypefaceLookAndFeel()
{
    // The faces are reference-counted, so each one goes only when its last holder releases it.
    boldTypeface = nullptr;
    mediumTypeface = nullptr;
    regularTypeface = nullptr;
    lightTypeface = nullptr;
    thinTypeface = nullptr;
}

juce::Typeface::Ptr RobotoTypefaceLookAndFeel::chooseTypeface(const juce::Font& font,
                                                              const juce::Typeface::Ptr& thin,
                                                              const juce::Typeface::Ptr& light,
                                                              const juce::Typeface::Ptr& regular,
                                                              const juce::Typeface::Ptr& medium,
                                                              const juce::Typeface::Ptr& bold, bool& isRoboto)
{
    const juce::String& name = font.getTypefaceName();
    // isRoboto is set before the early return, so the caller can tell a foreign font apart from a
    // Roboto font whose face pointer is null.
    isRoboto = name == "Roboto" || name == juce::Font::getDefaultSansSerifFontName();
    if (!isRoboto)
        return nullptr;
    // The whole style name, without case: "Bold Italic" and "SemiBold" are not "Bold".
    const juce::String style = font.getTypefaceStyle();
    // Each test is an exact match, so the order does not matter. "Regular", "Italic" and an empty
    // style all fall through to the regular face.
    if (style.equalsIgnoreCase("thin"))
        return thin;
    if (style.equalsIgnoreCase("light"))
        return light;
    if (style.equalsIgnoreCase("bold"))
        return bold;
    if (style.equalsIgnoreCase("medium"))
        return medium;
    return regular;
}

juce::Typeface::Ptr RobotoTypefaceLookAndFeel::getTypefaceForFont(const juce::Font& font)
{
    bool isRoboto = false;
    auto chosen = chooseTypeface(font, thinTypeface, lightTypeface, regularTypeface, mediumTypeface,
                                 boldTypeface, isRoboto);
    // Fonts of any other family go to JUCE's normal typeface lookup.
    return isRoboto ? chosen : juce::LookAndFeel::getTypefaceForFont(font);
}
} // namespace brenvik
