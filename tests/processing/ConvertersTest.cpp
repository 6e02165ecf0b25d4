/*
 * Checks the value converters one behaviour per test: each case calls convert or convertBack into
 * a fresh output variable and checks both the returned flag and the value written, including
 * inputs outside the mapped range.
 */
#include <ValueConverter.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace brenvik;

namespace
{
// Used by both the mapping test and the forwarding test's reference: plain = 0.25 + 3.75 ×
// normalised, so 0.2 gives 1.0 and 7/15 gives 2.0.
NormalisableRangeConverter<float> stretchRange()
{
    return NormalisableRangeConverter<float>({0.25f, 4.0f});
}
} // namespace

TEST(NormalisableRangeConverter, MapsLinearlyAndClampsBothWays)
{
    const auto c = stretchRange();
    struct Case
    {
        float normalised, plain;
    } cases[] = {{0.0f, 0.25f},  {0.2f, 1.0f}, {1.0f, 4.0f},
                 {-0.5f, 0.25f}, {1.5f, 4.0f}, {7.0f / 15.0f, 2.0f}};
    // out starts at -1 so that a convert that writes nothing fails; -0.5 and 1.5 must clamp to the
    // ends 0.25 and 4.
    for (const auto& k : cases)
    {
        float out = -1.0f;
        EXPECT_TRUE(c.convert(k.normalised, out));
        EXPECT_NEAR(out, k.plain, 1e-6f) << k.normalised;
    }
    struct Back
    {
        float plain, normalised;
    } backs[] = {{1.0f, 0.2f}, {0.0f, 0.0f}, {9.0f, 1.0f}, {2.0f, 7.0f / 15.0f}};
    // Going back clamps too: 0 gives 0 and 9 gives 1.
    for (const auto& k : backs)
    {
        float out = -1.0f;
        EXPECT_TRUE(c.convertBack(k.plain, out));
        EXPECT_NEAR(out, k.normalised, 1e-6f) << k.plain;
    }
}

TEST(NormalisableRangeConverter, SwapDirectionExchangesTheOperations)
{
    // With the second argument true the directions swap: convert normalises 5 on 0..10 to 0.5, and
    // convertBack maps it back to 5.
    NormalisableRangeConverter<float> c({0.0f, 10.0f}, true);
    float out = 0.0f;
    c.convert(5.0f, out);
    EXPECT_FLOAT_EQ(out, 0.5f);
    c.convertBack(0.5f, out);
    EXPECT_FLOAT_EQ(out, 5.0f);
}

TEST(SimpleConverters, IdentityAndMultiplying)
{
    NullValueConverter<float> identity;
    float f = 0.0f;
    EXPECT_TRUE(identity.convert(-3.5f, f));
    EXPECT_EQ(f, -3.5f);
    EXPECT_TRUE(identity.convertBack(7.0f, f));
    EXPECT_EQ(f, 7.0f);

    MultiplyingConverter<double> times100(100.0);
    double d = 0.0;
    EXPECT_TRUE(times100.convert(1.25, d));
    EXPECT_DOUBLE_EQ(d, 125.0);
    EXPECT_TRUE(times100.convertBack(50.0, d));
    EXPECT_DOUBLE_EQ(d, 0.5);
}

TEST(LogarithmicConverter, MapsAndClampsOnlyTheResult)
{
    // Maps 0..1 geometrically onto 0.25..4, i.e. 0.25 × 16^x: 0.75 gives 0.25 × 8 = 2.0; -1 and 2
    // give the clamped ends.
    LogarithmicConverter<double> c(0.25, 4.0, 0.0, 1.0);
    struct Case
    {
        double linear, log;
    } cases[] = {{0.0, 0.25}, {0.5, 1.0}, {1.0, 4.0}, {0.75, 2.0}, {-1.0, 0.25}, {2.0, 4.0}};
    for (const auto& k : cases)
    {
        double out = 0.0;
        EXPECT_TRUE(c.convert(k.linear, out));
        EXPECT_NEAR(out, k.log, 1e-12) << k.linear;
    }
    struct Back
    {
        double log, linear;
    } backs[] = {{1.0, 0.5}, {2.0, 0.75}, {0.01, 0.0}, {100.0, 1.0}};
    // Back conversions are clamped as well: 0.01 lies below 0.25 and gives 0, and 100 gives 1.
    for (const auto& k : backs)
    {
        double out = -5.0;
        EXPECT_TRUE(c.convertBack(k.log, out));
        EXPECT_NEAR(out, k.linear, 1e-12) << k.log;
    }
}

TEST(NumericStringConverter, ParsesText)
{
    // The two differ only in the first argument: strict refuses any text after the number, a
    // trailing space included, while loose takes the leading number; both accept leading spaces, a
    // plus sign and exponents.
    NumericStringConverter<double> strict(true, 3, false, 5);
    NumericStringConverter<double> loose(false, 3, false, 5);
    struct Case
    {
        const char* text;
        bool strictOk;
        bool looseOk;
        double value;
    } cases[] = {
        {"1.5", true, true, 1.5},     {"  -2e1", true, true, -20.0}, {"1.5 ", false, true, 1.5},
        {"1.5abc", false, true, 1.5}, {"", false, false, 0.0},       {"abc", false, false, 0.0},
        {"+0.25", true, true, 0.25},
    };
    for (const auto& k : cases)
    {
        double v = 0.0;
        EXPECT_EQ(strict.convert(k.text, v), k.strictOk) << k.text;
        double w = 0.0;
        EXPECT_EQ(loose.convert(k.text, w), k.looseOk) << k.text;
        // The value is only checked where parsing succeeds.
        if (k.looseOk)
        {
            EXPECT_DOUBLE_EQ(w, k.value) << k.text;
        }
    }
}

TEST(NumericStringConverter, WritesTextToTheWidth)
{
    // Width 5: fewer decimals as the integer part grows (1.500, 12.25, 123.5), a minus sign takes
    // one place, and 123456.7 is rounded to the integer 123457.
    NumericStringConverter<double> plain(true, 3, false, 5);
    // The third argument adds a plus sign to positive values (+1.50) but not to zero, which gives
    // 0.00.
    NumericStringConverter<double> signed_(true, 3, true, 5);
    struct Case
    {
        const NumericStringConverter<double>* c;
        double value;
        const char* text;
    } cases[] = {{&plain, 1.5, "1.500"},       {&plain, 12.25, "12.25"},  {&plain, 123.456, "123.5"},
                 {&plain, -1.5, "-1.50"},      {&plain, 12345, "12345"},  {&plain, 0.25, "0.250"},
                 {&signed_, 1.5, "+1.50"},     {&signed_, 0.0, "0.00"},   {&signed_, -1.5, "-1.50"},
                 {&plain, 123456.7, "123457"}, {&plain, HUGE_VAL, "inf"}, {&signed_, -HUGE_VAL, "-inf"}};
    for (const auto& k : cases)
    {
        std::string out;
        EXPECT_TRUE(k.c->convertBack(k.value, out));
        EXPECT_EQ(out, k.text) << k.value;
    }
}

TEST(ValueConverterWithDefault, ForwardsToTheOptionalConverterWhenPresent)
{
    // With only a default given, every input, in range or not, must give exactly what the plain
    // range converter gives.
    ValueConverterWithDefault<float, float> onlyDefault(new NormalisableRangeConverter<float>({0.25f, 4.0f}));
    auto reference = stretchRange();
    for (float n : {-1.0f, 0.0f, 0.2f, 0.73f, 1.0f, 2.0f})
    {
        float a = 0.0f, b = 0.0f;
        EXPECT_TRUE(onlyDefault.convert(n, a));
        reference.convert(n, b);
        EXPECT_EQ(a, b);
    }
    // With both given the second, doubling converter is used, so 3 gives 6, not the identity's 3.
    ValueConverterWithDefault<float, float> both(new NullValueConverter<float>(),
                                                 new MultiplyingConverter<float>(2.0f));
    float out = 0.0f;
    both.convert(3.0f, out);
    EXPECT_EQ(out, 6.0f);
}
