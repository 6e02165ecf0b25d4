#pragma once

// The editor's own value converters: numbers and clock times shown as text, semitones as a
// frequency factor, and two converters chained into one. They build on the converter interface of
// the processing side (ValueConverter.h): convert/convertBack return whether they produced a
// result and write it through an out-parameter, and each states what that parameter holds after a
// failure, because the text fields' value sources rely on it.

#include <JuceHeader.h>
#include <ValueConverter.h>

#include <cmath>

namespace brenvik
{
// Semitones to a frequency factor and back. Both ways always succeed; a factor of 0 or below has
// no semitone value and gives -inf or NaN (the state tree never holds one).
template <typename T> class SemitonesToFactorConverter : public ValueConverter<T, T>
{
public:
    bool convert(const T& semitones, T& factor) const override
    {
        factor = std::exp2(semitones / T(12));
        return true;
    }
    bool convertBack(const T& factor, T& semitones) const override
    {
        semitones = std::log10(factor) * T(12) / T(0.3010299956639812);
        return true;
    }
};

// Two converters chained: From -> Via by the first, Via -> To by the second; owns both. When a
// part is missing or a step fails, nothing is written to the out-parameter.
template <typename From, typename Via, typename To>
class CombinedValueConverter : public ValueConverter<From, To>
{
public:
    CombinedValueConverter(ValueConverter<From, Via>* firstConverter,
                           ValueConverter<Via, To>* secondConverter)
        : first(firstConverter), second(secondConverter)
    {
    }
    ~CombinedValueConverter() override
    {
        delete first;
        delete second;
    }
    CombinedValueConverter(const CombinedValueConverter&) = delete;
    CombinedValueConverter& operator=(const CombinedValueConverter&) = delete;

    bool convert(const From& in, To& out) const override
    {
        if (first == nullptr || second == nullptr)
            return false;
        Via via{};
        if (!first->convert(in, via))
            return false;
        return second->convert(via, out);
    }

    bool convertBack(const To& in, From& out) const override
    {
        if (first == nullptr || second == nullptr)
            return false;
        Via via{};
        if (!second->convertBack(in, via))
            return false;
        return first->convertBack(via, out);
    }

private:
    ValueConverter<From, Via>* first;
    ValueConverter<Via, To>* second;
};

namespace fluxanoAAX
{
// A decimal number as text, in the classic locale: strict parsing (leading white space allowed,
// nothing after the number), written in fixed notation that fills significantCharacters with at
// most six decimals. On a failed parse the value holds what the stream left: the number read when
// text follows it, 0 when no number starts the text, and the caller's value for an empty or blank
// text.
class NumericValueConverter : public ValueConverter<juce::String, double>
{
public:
    explicit NumericValueConverter(int significantCharacters);

    bool convert(const juce::String& text, double& value) const override;
    bool convertBack(const double& value, juce::String& text) const override;

private:
    NumericStringConverter<double> stringConverter;
};

// Clock time "h:mm:ss.mmm" and a number of seconds. Reading is lenient about the shape: missing
// fields count as 0 ("90" is 90 s, "1:30" is 90 s), fields before the hours are ignored. It fails,
// and leaves the seconds as they were, on text that is no time: text without a digit (an emptied
// field, "abc") or with anything but digits, ":", "." and a sign at the start of a field ("90 bpm").
// Writing rounds to the nearest millisecond; a negative time is written with a leading "-".
class TimeValueConverter : public ValueConverter<juce::String, double>
{
public:
    TimeValueConverter() = default;

    bool convert(const juce::String& text, double& seconds) const override;
    bool convertBack(const double& seconds, juce::String& text) const override;
};
} // namespace fluxanoAAX
} // namespace brenvik
