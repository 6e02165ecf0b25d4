/*
 * Tests the editor's converters: NumericValueConverter, which writes numbers at a fixed text width
 * and reads exactly one number, and TimeValueConverter, which reads and writes clock time. It also
 * tests SemitonesToFactorConverter and CombinedValueConverter, which chains two converters it
 * owns. SpyConverter acts as a chain part that counts its calls, can be told to fail and flags its
 * own deletion. Each test calls convert or convertBack directly and checks both the returned flag
 * and what the out-parameter holds, including after a failure.
 */
#include <model/EditorConverters.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using brenvik::CombinedValueConverter;
using brenvik::MultiplyingConverter;
using brenvik::SemitonesToFactorConverter;
using brenvik::ValueConverter;
using brenvik::fluxanoAAX::NumericValueConverter;
using brenvik::fluxanoAAX::TimeValueConverter;

namespace
{
// Infinity shows how width-based formatting and clock-time writing handle a value with no finite
// digits.
constexpr double kInf = std::numeric_limits<double>::infinity();

// Records its calls and its deletion; converts by adding one, or fails when told to.
struct SpyConverter : ValueConverter<double, double>
{
    // Both methods increment *calls, so calls must point to a live counter; deleted may be null
    // when a test does not check deletion.
    SpyConverter(bool succeed, int* calls, bool* deleted) : succeed(succeed), calls(calls), deleted(deleted)
    {
    }
    ~SpyConverter() override
    {
        if (deleted != nullptr)
            *deleted = true;
    }
    // Always writes its result, even when it reports failure, so a chain test can see whether a
    // failing part's output was passed on.
    bool convert(const double& in, double& out) const override
    {
        ++*calls;
        out = in + 1.0;
        return succeed;
    }
    bool convertBack(const double& in, double& out) const override
    {
        ++*calls;
        out = in - 1.0;
        return succeed;
    }
    bool succeed;
    int* calls;
    bool* deleted;
};

using PitchTextConverter = CombinedValueConverter<juce::String, double, double>;

// Text → semitones → factor: the first part reads the text, and on the way back writes it at width
// 7; the second part turns semitones into a factor.
PitchTextConverter semitonesText()
{
    return PitchTextConverter(new NumericValueConverter(7), new SemitonesToFactorConverter<double>());
}

// The percent text is read as a number and scaled by 0.01, so "150" gives factor 1.5.
PitchTextConverter percentText()
{
    return PitchTextConverter(new NumericValueConverter(7), new MultiplyingConverter<double>(0.01));
}
} // namespace

TEST(NumericValueConverter, WritesFixedNotationToTheWidth)
{
    // The width counts every character, sign and point included. At width 6, 1.0 has one digit and
    // a point, leaving four decimals ("1.0000"). 12345 fills the width and gets no point, 123456.7
    // is rounded to "123457", and -1.5 loses a decimal to its sign.
    const NumericValueConverter six(6), seven(7);
    struct Case
    {
        const NumericValueConverter* converter;
        double value;
        const char* text;
    } cases[] = {
        {&six, 1.0, "1.0000"},      {&six, 23.976, "23.976"},   {&six, 29.97, "29.970"},
        {&six, 120.0, "120.00"},    {&six, 12345.0, "12345"},   {&six, 0.25, "0.2500"},
        {&six, -1.5, "-1.500"},     {&six, 123456.7, "123457"}, {&six, 1.23456, "1.2346"},
        {&seven, 0.0, "0.00000"},   {&seven, 12.0, "12.0000"},  {&seven, -12.0, "-12.000"},
        {&seven, 150.0, "150.000"}, {&seven, 0.001, "0.00100"}, {&six, kInf, "inf"},
        {&seven, -kInf, "-inf"},
    };
    for (const auto& c : cases)
    {
        // The text starts non-empty, showing that convertBack replaces it entirely.
        juce::String text = "untouched";
        EXPECT_TRUE(c.converter->convertBack(c.value, text));
        EXPECT_EQ(text, juce::String(c.text)) << c.value;
    }
}

TEST(NumericValueConverter, ReadsExactlyOneNumberAndLeavesWhatTheStreamLeft)
{
    // The out-parameter shows how far the stream got. "12 " and "1.5x" parse a number but fail on
    // the leftover text. "1,5" stops at the comma with 1 written, "abc" fails with 0 written, and
    // empty or blank text leaves the previous value.
    const NumericValueConverter converter(6);
    constexpr double kBefore = 7.0;
    struct Case
    {
        const char* text;
        bool ok;
        double value; // what the out-parameter holds afterwards
    } cases[] = {
        {"1.5", true, 1.5},  {" 12", true, 12.0},  {"-2.25", true, -2.25},  {"+3", true, 3.0},
        {"1e3", true, 1000}, {"12 ", false, 12.0}, {"1.5x", false, 1.5},    {"1,5", false, 1.0},
        {"abc", false, 0.0}, {"", false, kBefore}, {"   ", false, kBefore},
    };
    for (const auto& c : cases)
    {
        double value = kBefore;
        EXPECT_EQ(converter.convert(c.text, value), c.ok) << '"' << c.text << '"';
        EXPECT_DOUBLE_EQ(value, c.value) << '"' << c.text << '"';
    }
}

TEST(TimeValueConverter, ReadsClockTimeLenientlyInItsShape)
{
    // Colon-separated fields add up with place weights, e.g. "1:02:03.25" is 3600 + 120 + 3.25 =
    // 3723.25. An empty field counts as zero ("1::5" is 3605), and text after a second point is
    // ignored ("12.3.4" is 12.3).
    const TimeValueConverter converter;
    struct Case
    {
        const char* text;
        double seconds;
    } cases[] = {
        {"00:01:30.500", 90.5},
        {"1:02:03.25", 3723.25},
        {"1:30", 90.0},
        {"90", 90.0},
        {"2.5", 2.5},
        {"1:2:3:4", 7384.0},
        {"12.3.4", 12.3},
        {".5", 0.5},
        {"5.", 5.0},
        {" 7", 7.0},
        {"1:30 ", 90.0},
        {"1::5", 3605.0},
        {"1:", 60.0},
        {"0:0:59.999", 59.999},
        {"-1:30", -30.0}, // each field is read on its own, sign included
    };
    for (const auto& c : cases)
    {
        double seconds = -123.0;
        EXPECT_TRUE(converter.convert(c.text, seconds)) << c.text;
        EXPECT_NEAR(seconds, c.seconds, 1e-12) << c.text;
    }
}

TEST(TimeValueConverter, TextThatIsNoTimeFailsAndLeavesTheSeconds)
{
    // Read as 0 s, these would set a target of a quarter of the source (the factor's limit).
    const TimeValueConverter converter;
    // Each string puts something other than a time into the shape: letters, a unit, an inner
    // space, an exponent, a comma, a lone separator or sign, or a point before a colon.
    for (const char* text : {"", "   ", "abc", ":", "::", ".", "+", "-", "90 bpm", "1 30", "1:3O", "1e3",
                             "1,5", "12:ab", "x1:30", "1:30s", "--5", "1.5:30"})
    {
        double seconds = 42.0;
        EXPECT_FALSE(converter.convert(text, seconds)) << '"' << text << '"';
        EXPECT_EQ(seconds, 42.0) << '"' << text << '"';
    }
}

TEST(TimeValueConverter, FieldsBeyondThirtyTwoBitsSaturateInsteadOfOverflowing)
{
    const TimeValueConverter converter;
    // The largest 32-bit int. A field beyond it reads as that value, or as its negative minus one
    // for negative text. The total must still pass 32 bits: 999999 h is 3,599,996,400 s.
    const double largestField = 2147483647.0;
    struct Case
    {
        const char* text;
        double seconds;
    } cases[] = {
        {"99999999999", largestField},
        {"-99999999999", -largestField - 1.0},
        {"99999999999:00:00", largestField * 3600.0},
        {"999999:00:00", 999999.0 * 3600.0}, // a sum beyond 32 bits from fields within them
    };
    for (const auto& c : cases)
    {
        double seconds = 0.0;
        EXPECT_TRUE(converter.convert(c.text, seconds));
        EXPECT_DOUBLE_EQ(seconds, c.seconds) << c.text;
    }
}

TEST(TimeValueConverter, WritesClockTimeRoundedToTheMillisecond)
{
    // Values are rounded to the millisecond before being split into fields, so 59.9996 carries
    // into the minute and -0.0001 rounds to zero with no sign. Hours grow past two digits: 360000
    // s is "100:00:00.000". NaN is written as zero, and ±infinity as 277777777:46:40, which is
    // 10^12 seconds.
    const TimeValueConverter converter;
    struct Case
    {
        double seconds;
        const char* text;
    } cases[] = {
        {90.5, "00:01:30.500"},         {3723.25, "01:02:03.250"},     {0.0, "00:00:00.000"},
        {360000.0, "100:00:00.000"},    {59.999, "00:00:59.999"},      {3600.25, "01:00:00.250"},
        {2.3, "00:00:02.300"},          {1.001, "00:00:01.001"},       {23.976, "00:00:23.976"},
        {59.9996, "00:01:00.000"},      {-90.5, "-00:01:30.500"},      {-0.0001, "00:00:00.000"},
        {std::nan(""), "00:00:00.000"}, {kInf, "277777777:46:40.000"}, {-kInf, "-277777777:46:40.000"},
    };
    for (const auto& c : cases)
    {
        juce::String text;
        EXPECT_TRUE(converter.convertBack(c.seconds, text));
        EXPECT_EQ(text, juce::String(c.text)) << c.seconds;
    }
}

TEST(TimeValueConverter, ShownTextReadsBackToTheSameTimeEveryMillisecond)
{
    // An edit that writes the shown text back must not move the value: truncating the
    // milliseconds lost one on values such as 2.3 or 23.976.
    const TimeValueConverter converter;
    // Covers 59.000 to 62.999 s, across a minute boundary, checking that writing, reading and
    // writing again lands on the same text.
    for (int ms = 0; ms < 4000; ++ms)
    {
        const double seconds = ms / 1000.0 + 59.0;
        juce::String text;
        converter.convertBack(seconds, text);
        double readBack = 0.0;
        converter.convert(text, readBack);
        ASSERT_NEAR(readBack, seconds, 1e-9) << text;
        juce::String again;
        converter.convertBack(readBack, again);
        ASSERT_EQ(again, text);
    }
}

TEST(SemitonesToFactorConverter, MapsOctavesToFactorsOfTwo)
{
    // The factor is 2^(semitones / 12), so 7 semitones gives about 1.4983, and factor 1.5 goes
    // back to 12 · log2(1.5) ≈ 7.01955.
    const SemitonesToFactorConverter<double> converter;
    struct Case
    {
        double semitones, factor;
    } cases[] = {{12.0, 2.0}, {-12.0, 0.5},  {0.0, 1.0},
                 {24.0, 4.0}, {-24.0, 0.25}, {7.0, 1.4983070768766815}};
    for (const auto& c : cases)
    {
        double factor = 0.0, semitones = 99.0;
        EXPECT_TRUE(converter.convert(c.semitones, factor));
        EXPECT_NEAR(factor, c.factor, 1e-12) << c.semitones;
        EXPECT_TRUE(converter.convertBack(c.factor, semitones));
        EXPECT_NEAR(semitones, c.semitones, 1e-9) << c.factor;
    }
    double semitones = 0.0;
    converter.convertBack(1.5, semitones);
    EXPECT_NEAR(semitones, 7.01955, 1e-5);
}

TEST(CombinedValueConverter, PitchViewCombinationsBothWays)
{
    // Reads run text → number → factor. Writes run the second part backwards, then format at width
    // 7, so factor 0.25 becomes -24 semitones, written as "-24.000".
    const auto semitones = semitonesText();
    const auto percent = percentText();
    struct Read
    {
        const PitchTextConverter* converter;
        const char* text;
        double factor;
    } reads[] = {{&semitones, "12", 2.0}, {&semitones, "-12", 0.5}, {&semitones, "0", 1.0},
                 {&percent, "150", 1.5},  {&percent, "100", 1.0},   {&percent, "25", 0.25}};
    for (const auto& r : reads)
    {
        double factor = 0.0;
        EXPECT_TRUE(r.converter->convert(r.text, factor)) << r.text;
        EXPECT_NEAR(factor, r.factor, 1e-12) << r.text;
    }
    struct Write
    {
        const PitchTextConverter* converter;
        double factor;
        const char* text;
    } writes[] = {{&semitones, 2.0, "12.0000"}, {&semitones, 1.0, "0.00000"}, {&semitones, 0.25, "-24.000"},
                  {&percent, 1.5, "150.000"},   {&percent, 1.0, "100.000"},   {&percent, 4.0, "400.000"}};
    for (const auto& w : writes)
    {
        juce::String text;
        EXPECT_TRUE(w.converter->convertBack(w.factor, text)) << w.factor;
        EXPECT_EQ(text, juce::String(w.text)) << w.factor;
    }
}

TEST(CombinedValueConverter, AFailedStepLeavesTheOutParameterAndSkipsTheRest)
{
    int calls = 0;
    // Text the numeric part rejects (letters, empty text, a trailing space) must stop the chain
    // before the spy, so calls stays 0 over all three.
    PitchTextConverter numericThenSpy(new NumericValueConverter(7), new SpyConverter(true, &calls, nullptr));
    for (const char* rejected : {"abc", "", "12 "})
    {
        double value = 9.0;
        EXPECT_FALSE(numericThenSpy.convert(rejected, value)) << rejected;
        EXPECT_EQ(value, 9.0) << rejected;
    }
    EXPECT_EQ(calls, 0);

    // The second step fails on the way back: the first one is not called, the text stays.
    int failingCalls = 0;
    bool firstDeleted = false;
    // On the way back the chain calls the second part first; because it fails, the first is never
    // called.
    CombinedValueConverter<double, double, double> spies(new SpyConverter(true, &calls, &firstDeleted),
                                                         new SpyConverter(false, &failingCalls, nullptr));
    double out = 5.0;
    EXPECT_FALSE(spies.convertBack(1.0, out));
    EXPECT_EQ(out, 5.0);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(failingCalls, 1);
    // Forward, the first succeeds and the second's own result is returned with what it wrote.
    EXPECT_FALSE(spies.convert(1.0, out));
    EXPECT_EQ(out, 3.0);
}

TEST(CombinedValueConverter, AMissingPartFailsBothWaysWithoutWriting)
{
    PitchTextConverter noSecond(new NumericValueConverter(7), nullptr);
    PitchTextConverter noFirst(nullptr, new SemitonesToFactorConverter<double>());
    for (const auto* converter : {&noSecond, &noFirst})
    {
        double value = 9.0;
        EXPECT_FALSE(converter->convert("12", value));
        EXPECT_EQ(value, 9.0);
        juce::String text = "kept";
        EXPECT_FALSE(converter->convertBack(2.0, text));
        EXPECT_EQ(text, "kept");
    }
}

TEST(CombinedValueConverter, OwnsAndDeletesBothParts)
{
    int calls = 0;
    bool firstDeleted = false, secondDeleted = false;
    {
        // Both spies share one counter. Forward, 1 becomes 2 and then 3; back, the parts run in
        // reverse, so 3 becomes 2 and then 1.
        CombinedValueConverter<double, double, double> c(new SpyConverter(true, &calls, &firstDeleted),
                                                         new SpyConverter(true, &calls, &secondDeleted));
        double out = 0.0;
        EXPECT_TRUE(c.convert(1.0, out));
        EXPECT_EQ(out, 3.0);
        EXPECT_TRUE(c.convertBack(3.0, out));
        EXPECT_EQ(out, 1.0);
        EXPECT_FALSE(firstDeleted || secondDeleted);
    }
    // Leaving the scope destroys the combination, which must delete both of its parts.
    EXPECT_TRUE(firstDeleted);
    EXPECT_TRUE(secondDeleted);
}
