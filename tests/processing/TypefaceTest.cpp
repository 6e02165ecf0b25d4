/*
 * Checks that the Roboto look-and-feel hands back its embedded face for a font by style, and that
 * a font style builds the font it describes. Style matching is expected to ignore case, while the
 * family name must match exactly. A style with no embedded face, an empty style and a default font
 * all expect the regular face.
 */
#include <lookandfeel/FontStyle.h>
#include <lookandfeel/RobotoTypefaceLookAndFeel.h>

#include <gtest/gtest.h>

using brenvik::RobotoTypefaceLookAndFeel;

TEST(RobotoTypefaceLookAndFeel, EmbeddedFacesByStyle)
{
    RobotoTypefaceLookAndFeel laf;
    ASSERT_NE(laf.regularTypeface, nullptr);
    EXPECT_EQ(laf.regularTypeface->getName(), "Roboto");
    EXPECT_EQ(laf.thinTypeface->getStyle(), "Thin");
    EXPECT_EQ(laf.boldTypeface->getStyle(), "Bold");
    // Each case pairs a font with the exact face pointer expected, so a fresh face of the right
    // style would still fail.
    struct Case
    {
        juce::Font font;
        juce::Typeface* expected;
    } cases[] = {{juce::Font("Roboto", "Bold", 14.0f), laf.boldTypeface.get()},
                 {juce::Font("Roboto", "bOLD", 14.0f), laf.boldTypeface.get()},
                 {juce::Font("Roboto", "Bold Italic", 14.0f), laf.regularTypeface.get()},
                 {juce::Font("Roboto", "SemiBold", 14.0f), laf.regularTypeface.get()},
                 {juce::Font("Roboto", "Medium", 14.0f), laf.mediumTypeface.get()},
                 {juce::Font("Roboto", "Light", 14.0f), laf.lightTypeface.get()},
                 {juce::Font("Roboto", "thin", 14.0f), laf.thinTypeface.get()},
                 {juce::Font("Roboto", "", 14.0f), laf.regularTypeface.get()},
                 {juce::Font(14.0f), laf.regularTypeface.get()}};
    for (auto& k : cases)
        EXPECT_EQ(laf.getTypefaceForFont(k.font).get(), k.expected) << k.font.getTypefaceStyle();
    // Another family (even "roboto" in lower case) goes to JUCE's own look-up.
    auto other = laf.getTypefaceForFont(juce::Font("roboto", "Bold", 14.0f));
    EXPECT_NE(other.get(), laf.boldTypeface.get());
    EXPECT_NE(other.get(), laf.regularTypeface.get());
}

TEST(FontStyle, MakesItsFont)
{
    const juce::Font title = brenvik::dialogTitleFontStyle.toFont();
    EXPECT_EQ(title.getTypefaceName(), "Roboto");
    EXPECT_EQ(title.getTypefaceStyle(), "Light");
    EXPECT_EQ(title.getHeight(), 18.0f);
    EXPECT_EQ(brenvik::defaultMediumFontStyle.colour, 0xffcdcdcdu);
    // Null names and a zero height must still build a font, and the test expects its height back
    // as 0.1 rather than 0.
    const brenvik::FontStyle empty{nullptr, nullptr, 0.0f, 0};
    EXPECT_NEAR(empty.toFont().getHeight(), 0.1f, 1e-6f);
}
