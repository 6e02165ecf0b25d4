#include "EditorConverters.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <string>

namespace brenvik
{
namespace fluxanoAAX
{
namespace
{
constexpr int kMaximumDecimals = 6;

// Reads a field as atoi does (leading white space, an optional sign, decimal digits up to the
// first other character, 0 without digits), but saturates at the 32-bit range where atoi's
// result would be undefined.
std::int64_t readInteger(const juce::String& field)
{
    const std::string text = field.toStdString();
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    constexpr std::int64_t limit = std::int64_t(1) << 31;
    std::int64_t magnitude = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
        magnitude = std::min(limit, magnitude * 10 + (text[i] - '0'));
    return negative ? -magnitude : std::min(magnitude, limit - 1);
}

bool isDigit(juce::juce_wchar c)
{
    return c >= '0' && c <= '9';
}

// One field of a clock time: white space, an optional sign, digits, white space; the seconds
// field may go on with "." and digits (parts after the second are ignored when read). Counts the
// digits it holds into digits.
bool isTimeField(const juce::String& field, bool isSecondsField, int& digits)
{
    const juce::String trimmed = field.trim();
    auto p = trimmed.getCharPointer();
    if (*p == '+' || *p == '-')
        ++p;
    for (; !p.isEmpty(); ++p)
    {
        if (isDigit(*p))
            ++digits;
        else if (*p != '.' || !isSecondsField)
            return false;
    }
    return true;
}

// Beyond this a double no longer holds milliseconds; larger times (and infinities) are written as
// this many seconds. About 31,700 years, far beyond any clip.
constexpr double kLargestWrittenSeconds = 1.0e12;

juce::String padded(std::int64_t number, int digits)
{
    return juce::String(static_cast<juce::int64>(number)).paddedLeft('0', digits);
}
} // namespace

NumericValueConverter::NumericValueConverter(int significantCharacters)
    : stringConverter(true, kMaximumDecimals, false, significantCharacters)
{
}

bool NumericValueConverter::convert(const juce::String& text, double& value) const
{
    return stringConverter.convert(text.toStdString(), value);
}

bool NumericValueConverter::convertBack(const double& value, juce::String& text) const
{
    std::string written;
    const bool converted = stringConverter.convertBack(value, written);
    text = juce::String::fromUTF8(written.data(), static_cast<int>(written.size()));
    return converted;
}

bool TimeValueConverter::convert(const juce::String& text, double& seconds) const
{
    juce::StringArray fields;
    fields.addTokens(text, ":", "");
    const int n = fields.size();
    int digits = 0;
    for (int i = 0; i < n; ++i)
        if (!isTimeField(fields[i], i == n - 1, digits))
            return false;
    if (digits == 0)
        return false;

    const std::int64_t hours = n >= 3 ? readInteger(fields[n - 3]) : 0;
    const std::int64_t minutes = n >= 2 ? readInteger(fields[n - 2]) : 0;
    std::int64_t wholeSeconds = 0;
    double fraction = 0.0;
    if (n >= 1)
    {
        juce::StringArray parts;
        parts.addTokens(fields[n - 1], ".", "");
        if (parts.size() >= 1)
            wholeSeconds = readInteger(parts[0]);
        if (parts.size() >= 2)
            fraction = ("0." + parts[1]).getDoubleValue();
    }

    // Each field is held within 32 bits, so the sum cannot overflow 64.
    const std::int64_t total = hours * 3600 + minutes * 60 + wholeSeconds;
    seconds = static_cast<double>(total) + fraction;
    return true;
}

bool TimeValueConverter::convertBack(const double& seconds, juce::String& text) const
{
    double magnitude = std::abs(seconds);
    if (std::isnan(magnitude))
        magnitude = 0.0;
    else if (magnitude > kLargestWrittenSeconds)
        magnitude = kLargestWrittenSeconds;

    // Rounded to the nearest millisecond: 2.3 s lies just below 2.3 as a double and must still
    // read 00:00:02.300, or every edit that writes the shown text back loses a millisecond.
    const auto totalMilliseconds = static_cast<std::int64_t>(std::llround(magnitude * 1000.0));
    const std::int64_t milliseconds = totalMilliseconds % 1000;
    const std::int64_t totalSeconds = totalMilliseconds / 1000;
    const std::int64_t h = totalSeconds / 3600;
    const std::int64_t m = (totalSeconds / 60) % 60;
    const std::int64_t s = totalSeconds % 60;

    const bool negative = seconds < 0.0 && totalMilliseconds > 0;
    text = juce::String(negative ? "-" : "") + padded(h, 2) + ":" + padded(m, 2) + ":" + padded(s, 2) + "." +
           padded(milliseconds, 3);
    return true;
}
} // namespace fluxanoAAX
} // namespace brenvik
