#pragma once

// Value sources that tie the editor's controls to the state tree. Both work synchronously on the
// message thread: a write reaches the tree inside the writing call, and a change of the tree
// reaches every Value that refers to the source before the call that changed the tree returns.
// Both are reference counted through juce::Value::ValueSource and die with the last Value that
// refers to them.

#include <JuceHeader.h>
#include <ValueConverter.h>

namespace brenvik
{
namespace fluxanoAAX
{
// One property of one tree node as a value. Writes are filtered: a double less than 0.0001 away
// from the stored double, a value equal to the stored one, and any write made while the source is
// passing a change on (a control writing back what it was just told) are dropped. A write stores
// the value with its own type.
class ValueTreePropertyValueSource : public juce::Value::ValueSource, private juce::ValueTree::Listener
{
public:
    ValueTreePropertyValueSource(const juce::ValueTree& node, const juce::Identifier& propertyName);
    ~ValueTreePropertyValueSource() override;

    juce::var getValue() const override;
    void setValue(const juce::var& newValue) override;

private:
    void valueTreePropertyChanged(juce::ValueTree& changedNode,
                                  const juce::Identifier& changedProperty) override;
    void valueTreeChildAdded(juce::ValueTree&, juce::ValueTree&) override {}
    void valueTreeChildRemoved(juce::ValueTree&, juce::ValueTree&, int) override {}
    void valueTreeChildOrderChanged(juce::ValueTree&, int, int) override {}
    void valueTreeParentChanged(juce::ValueTree&) override {}

    juce::ValueTree tree;
    juce::Identifier property;
    juce::UndoManager* undoManager = nullptr;
    bool isNotifying = false;

    JUCE_DECLARE_NON_COPYABLE(ValueTreePropertyValueSource)
};

namespace detail
{
template <typename T> T fromVar(const juce::var& v);
template <> inline juce::String fromVar<juce::String>(const juce::var& v)
{
    return v.toString();
}
template <> inline double fromVar<double>(const juce::var& v)
{
    return static_cast<double>(v);
}
} // namespace detail

// Another Value presented through a converter: reads convert the source value back to From,
// writes convert to To and write the source value, and the source value's changes are passed on
// at once. Owns its converter.
//
// Only a control's own edits are written. A control writing back what it shows is no edit, and
// taken for one it would move the value, and the host's parameter, to the rounded number of a
// text field. So a write is dropped while this source tells its Values of a change, and a write
// of the very value this source presents (what a text field hands back when it is made to refer
// to a new source) changes nothing. A write whose conversion fails leaves the source value alone
// and tells this source's Values again, so that a control shows the stored value instead of the
// text it could not read.
template <typename From, typename To>
class ConvertingValueSource : public juce::Value::ValueSource, private juce::Value::Listener
{
public:
    ConvertingValueSource(const juce::Value& sourceValue, ValueConverter<From, To>* valueConverter)
        : source(sourceValue), converter(valueConverter)
    {
        jassert(converter != nullptr);
        source.addListener(this);
    }

    ~ConvertingValueSource() override
    {
        source.removeListener(this);
        delete converter;
    }

    juce::var getValue() const override
    {
        From result{};
        if (converter != nullptr)
            converter->convertBack(detail::fromVar<To>(source.getValue()), result);
        return juce::var(result);
    }

    void setValue(const juce::var& newValue) override
    {
        if (isNotifying || newValue == getValue())
            return;
        To result{};
        if (converter == nullptr || !converter->convert(detail::fromVar<From>(newValue), result))
        {
            // What a failed conversion leaves behind is no value the user asked for (a blank
            // field would become 0): keep the stored one and let the controls show it again.
            notifyValues();
            return;
        }
        source.setValue(juce::var(result));
    }

private:
    void valueChanged(juce::Value& changed) override
    {
        if (changed.refersToSameSourceAs(source))
            notifyValues();
    }

    void notifyValues()
    {
        // Restored rather than cleared: a notification may nest inside another.
        const juce::ScopedValueSetter<bool> notifying(isNotifying, true);
        sendChangeMessage(true);
    }

    juce::Value source;
    ValueConverter<From, To>* converter;
    bool isNotifying = false;

    JUCE_DECLARE_NON_COPYABLE(ConvertingValueSource)
};
} // namespace fluxanoAAX
} // namespace brenvik
