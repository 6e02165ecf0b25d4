/*
 * Checks the palette constants, the product texts and the embedded images against fixed
 * expectations. The colour table pairs each colour constant with its expected ARGB word, so one
 * loop checks them all, alpha included. The product texts are compared literally, except the two
 * web addresses, which are only checked for their scheme and for whitespace. Each embedded PNG is
 * decoded from its byte array and checked for its size, an alpha channel and a shape that neither
 * vanishes nor fills the image.
 */
#include <styles/EditorResources.h>
#include <styles/Palette.h>

#include <gtest/gtest.h>

using namespace brenvik::fluxanoAAX;

TEST(Palette, EveryColourHasItsExactArgbValueAlphaIncluded)
{
    const struct
    {
        const juce::Colour& colour;
        juce::uint32 argb;
    } table[] = {
        {backgroundColour, 0xff363636}, {boxBackgroundColour, 0xff2e2e2e},   {accentColour, 0xff73e0e0},
        {labelTextColour, 0xff9c9c9c},  {highlightedTextColour, 0xff555555}, {highlightColour, 0xffd3d3d3},
        {iconColour, 0xff666666},       {iconHoverColour, 0xff909090},       {shadeColour, 0xff171817},
        {thumbGlowColour, 0x1900ffff},  {thumbGlowHoverColour, 0x9900ffff},  {thumbColour, 0xff9effff},
    };
    for (const auto& row : table)
        EXPECT_EQ(row.colour.getARGB(), row.argb) << std::hex << row.argb;
}

TEST(Palette, ProductTexts)
{
    EXPECT_EQ(productName, "fluxanoAAX");
    EXPECT_EQ(productVersion, "2.3.1+d4a5289");
    EXPECT_EQ(userManualFile.getFullPathName(),
              "/Library/Application Support/brenvik/fluxanoAAX/fluxanoAAX User Manual.pdf");
    // The two addresses are web addresses the information panel may hand to the browser.
    for (const auto* address : {&productWebPage, &userManualDownloadAddress})
    {
        EXPECT_TRUE(address->startsWith("https://")) << *address;
        // A space, tab or newline would split the address once it is handed on as a link.
        EXPECT_FALSE(address->containsAnyOf(" \t\n")) << *address;
    }
}

TEST(EditorResources, ImagesDecodeAtTheirSizesWithAnAlphaShape)
{
    const struct
    {
        const unsigned char* data;
        std::size_t size;
        int width, height;
    } table[] = {
        {resources::questionMarkPng, resources::questionMarkPngSize, 28, 28},
        {resources::bassClefPng, resources::bassClefPngSize, 20, 30},
        {resources::trebleClefPng, resources::trebleClefPngSize, 20, 30},
    };
    for (const auto& row : table)
    {
        const auto image = juce::ImageFileFormat::loadFrom(row.data, row.size);
        ASSERT_TRUE(image.isValid());
        EXPECT_EQ(image.getWidth(), row.width);
        EXPECT_EQ(image.getHeight(), row.height);
        EXPECT_TRUE(image.hasAlphaChannel());
        // A shape on a transparent ground: some pixels opaque, the corners clear.
        int opaque = 0;
        // Only pixels with alpha above 0xc0 count as opaque, so the soft anti-aliased edge of the
        // shape does not inflate the count.
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                opaque += image.getPixelAt(x, y).getAlpha() > 0xc0 ? 1 : 0;
        // The bounds are integer fractions of the area: for 28 x 28 that is 784 pixels, so the
        // count must lie strictly between 65 and 392; for 20 x 30, between 50 and 300.
        EXPECT_GT(opaque, row.width * row.height / 12);
        EXPECT_LT(opaque, row.width * row.height / 2);
        // Two opposite corners must be fully clear, not just faint, which shows that the ground
        // around the shape is transparent.
        EXPECT_EQ(image.getPixelAt(0, 0).getAlpha(), 0);
        EXPECT_EQ(image.getPixelAt(row.width - 1, row.height - 1).getAlpha(), 0);
    }
}
