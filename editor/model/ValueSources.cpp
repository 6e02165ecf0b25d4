#include "ValueSources.h"

#include <cmath>

namespace brenvik
{
namespace fluxanoAAX
{
namespace
{
// Writes closer than this to the stored double are not worth a change: they are what a control
// makes of the value after rounding it for display.
constexpr double kDoubleTolerance = 0.0001;
} // namespace

ValueTreePropertyValueSource::ValueTreePropertyValueSource(const juce::ValueTree& node,
                                                           const juce::Identifier& propertyName)
    : tree(node), property(propertyName)
{
    tree.addListener(this);
}

ValueTreePropertyValueSource::~ValueTreePropertyValueSource()
{
    tree.removeListener(this);
}

juce::var ValueTreePropertyValueSource::getValue() const
{
    return tree.getProperty(property);
}

void ValueTreePropertyValueSource::setValue(const juce::var& newValue)
{
    if (isNotifying)
        return;

    // An absent property is created with any value: compared with the void value it reads as,
    // a 0, false or empty text would count as unchanged and never be written.
    if (tree.hasProperty(property))
    {
        const juce::var current = getValue();
        if (newValue.isDouble() && current.isDouble() &&
            std::abs(static_cast<double>(newValue) - static_cast<double>(current)) < kDoubleTolerance)
            return;
        if (newValue == current)
            return;
    }

    if (tree.isValid())
        tree.setProperty(property, newValue, undoManager);
}

void ValueTreePropertyValueSource::valueTreePropertyChanged(juce::ValueTree& changedNode,
                                                            const juce::Identifier& changedProperty)
{
    // Restored rather than cleared on the way out: a listener that writes another property of
    // this node brings us back here nested, and the outer notification must still drop
    // write-backs once that nested call has returned.
    const juce::ScopedValueSetter<bool> notifying(isNotifying, true);
    if (changedNode == tree && changedProperty == property)
        sendChangeMessage(true);
}
} // namespace fluxanoAAX
} // namespace brenvik
