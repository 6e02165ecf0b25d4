#pragma once

// Value converters: small immutable objects that turn a value of one representation into another
// and back. Each operation returns whether it succeeded and writes its result through an
// out-parameter (also on failure). The parameter class keeps one to pass between the host's
// normalised value (0..1) and the plain value the plug-in works with.

#include <JuceHeader.h>

#include <algorithm>
#include <cmath>
#include <locale>
#include <sstream>
#include <string>

namespace brenvik
{
template <typename From, typename To> class ValueConverter
{
public:
    virtual ~ValueConverter() = default;
    virtual bool convert(const From& in, To& out) const = 0;
    virtual bool convertBack(const To& in, From& out) const = 0;
};

template <typename T> class NullValueConverter : public ValueConverter<T, T>
{
public:
    bool convert(const T& in, T& out) const override
    {
        out = in;
        return true;
    }
    bool convertBack(const T& in, T& out) const override
    {
        out = in;
        return true;
    }
};

// convert: normalised to plain; convertBack: plain to normalised (the other way round with
// swapDirection). Both ways clamp.
template <typename T> class NormalisableRangeConverter : public ValueConverter<T, T>
{
public:
    explicit NormalisableRangeConverter(juce::NormalisableRange<T> range, bool swapDirection = false)
        : m_range(std::move(range)), m_swapDirection(swapDirection)
    {
    }
    bool convert(const T& in, T& out) const override
    {
        out = m_swapDirection ? toNormalised(in) : toPlain(in);
        return true;
    }
    bool convertBack(const T& in, T& out) const override
    {
        out = m_swapDirection ? toPlain(in) : toNormalised(in);
        return true;
    }
    const juce::NormalisableRange<T>& getRange() const { return m_range; }

private:
    // Inputs are clamped here, as JUCE's range would, without its debug assertion on them; a NaN
    // stays NaN for the parameter to refuse.
    T toPlain(T normalised) const
    {
        return std::isnan(normalised) ? normalised : m_range.convertFrom0to1(juce::jlimit(T(0), T(1), normalised));
    }
    T toNormalised(T plain) const
    {
        return std::isnan(plain) ? plain : m_range.convertTo0to1(juce::jlimit(m_range.start, m_range.end, plain));
    }

    juce::NormalisableRange<T> m_range;
    bool m_swapDirection;
};

template <typename T> class MultiplyingConverter : public ValueConverter<T, T>
{
public:
    explicit MultiplyingConverter(T factor) : m_factor(factor) {}
    bool convert(const T& in, T& out) const override
    {
        out = in * m_factor;
        return true;
    }
    bool convertBack(const T& in, T& out) const override
    {
        out = in / m_factor;
        return true;
    }

private:
    T m_factor;
};

// convert: linear (linearMinimum..linearMaximum) to logarithmic (minimum..maximum); only the
// result is clamped.
template <typename T> class LogarithmicConverter : public ValueConverter<T, T>
{
public:
    LogarithmicConverter(T minimum, T maximum, T linearMinimum, T linearMaximum)
        : m_minimum(minimum), m_maximum(maximum), m_linearMinimum(linearMinimum),
          m_linearMaximum(linearMaximum)
    {
    }
    bool convert(const T& in, T& out) const override
    {
        const T t = (in - m_linearMinimum) / (m_linearMaximum - m_linearMinimum);
        out =
            clampTo(m_minimum * std::pow(T(10), t * std::log10(m_maximum / m_minimum)), m_minimum, m_maximum);
        return true;
    }
    bool convertBack(const T& in, T& out) const override
    {
        const T t = std::log10(in / m_minimum) / std::log10(m_maximum / m_minimum);
        out = clampTo(m_linearMinimum + t * (m_linearMaximum - m_linearMinimum), m_linearMinimum,
                      m_linearMaximum);
        return true;
    }

private:
    static T clampTo(T v, T lo, T hi) { return v < lo ? lo : (v > hi ? hi : v); }

    T m_minimum, m_maximum, m_linearMinimum, m_linearMaximum;
};

template <typename T> class StringConverter : public ValueConverter<std::string, T>
{
};

// Text to number and back in the classic locale. significantCharacters is the width of the whole
// text (sign and point included); the decimals fill it up to maximumDecimals.
template <typename T> class NumericStringConverter : public StringConverter<T>
{
public:
    NumericStringConverter(bool strictParsing, int maximumDecimals, bool showPlusSign,
                           int significantCharacters)
        : m_strictParsing(strictParsing), m_maximumDecimals(maximumDecimals), m_showPlusSign(showPlusSign),
          m_significantCharacters(significantCharacters)
    {
    }

    bool convert(const std::string& in, T& out) const override
    {
        std::istringstream stream(in);
        stream.imbue(std::locale::classic());
        stream >> out;
        if (stream.fail() || stream.bad())
            return false;
        if (m_strictParsing && stream.peek() != std::char_traits<char>::eof())
            return false;
        return true;
    }

    bool convertBack(const T& in, std::string& out) const override
    {
        std::ostringstream stream;
        stream.imbue(std::locale::classic());
        prepareStream(stream, in);
        stream << in;
        out = stream.str();
        return true;
    }

    virtual void prepareStream(std::ostream& stream, const T& value) const
    {
        // An infinity has no digits to count (and would overflow the int below); it is written as
        // "inf" like any one-digit number.
        const double v = static_cast<double>(value);
        const double magnitude = std::isfinite(v) ? std::max(1.0, std::abs(v)) : 1.0;
        const double integerDigitsMinusOne = std::floor(std::log10(magnitude));
        const int signAndPoint = (value < 0 || m_showPlusSign) ? 2 : 1;
        int decimals = static_cast<int>(m_significantCharacters - 1 - (integerDigitsMinusOne + signAndPoint));
        decimals = std::min(std::max(decimals, 0), std::max(m_maximumDecimals, 0));
        stream.precision(decimals);
        stream.setf(std::ios::fixed, std::ios::floatfield);
        if (m_showPlusSign && value != 0)
            stream.setf(std::ios::showpos);
    }

private:
    bool m_strictParsing;
    int m_maximumDecimals;
    bool m_showPlusSign;
    int m_significantCharacters;
};

// Owns a default converter and an optional one; forwards to the optional one when present.
template <typename From, typename To> class ValueConverterWithDefault : public ValueConverter<From, To>
{
public:
    explicit ValueConverterWithDefault(ValueConverter<From, To>* defaultConverter,
                                       ValueConverter<From, To>* converter = nullptr)
        : m_converter(converter), m_defaultConverter(defaultConverter)
    {
    }
    ~ValueConverterWithDefault() override
    {
        delete m_defaultConverter;
        delete m_converter;
    }
    ValueConverterWithDefault(const ValueConverterWithDefault&) = delete;
    ValueConverterWithDefault& operator=(const ValueConverterWithDefault&) = delete;

    bool convert(const From& in, To& out) const override
    {
        if (const auto* c = active())
            return c->convert(in, out);
        return false;
    }
    bool convertBack(const To& in, From& out) const override
    {
        if (const auto* c = active())
            return c->convertBack(in, out);
        return false;
    }

private:
    const ValueConverter<From, To>* active() const { return m_converter ? m_converter : m_defaultConverter; }

    ValueConverter<From, To>* m_converter;
    ValueConverter<From, To>* m_defaultConverter;
};
} // namespace brenvik
