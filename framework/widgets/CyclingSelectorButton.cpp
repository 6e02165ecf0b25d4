/*
 * Cycles through the items on each click. An internal Button::Listener advances the index,
 * setSelectedItemIndex rejects out-of-range and unchanged indices, and select updates the text and
 * notifies the selection listeners, which are kept apart from the button's own click listeners.
 */
#include "CyclingSelectorButton.h"

namespace brenvik
{
void CyclingSelectorButton::ButtonClickedListener::buttonClicked(juce::Button*)
{
    const int count = owner->items.size();
    // Wraps to 0 after the last item. With no items, next is also 0, and setSelectedItemIndex
    // rejects it because it is out of range.
    const int next = owner->selectedIndex + 1 < count ? owner->selectedIndex + 1 : 0;
    owner->setSelectedItemIndex(next);
}

CyclingSelectorButton::CyclingSelectorButton()
{
    juce::Button::addListener(&clickListener);
}

CyclingSelectorButton::~CyclingSelectorButton()
{
    juce::Button::removeListener(&clickListener);
}

void CyclingSelectorButton::addItem(const juce::String& text)
{
    items.add(text);
    // The first item is selected and announced at once even though selectedIndex already starts at
    // 0, because setSelectedItemIndex would reject index 0 as unchanged.
    if (items.size() == 1)
        select(0);
}

void CyclingSelectorButton::setSelectedItemIndex(int index)
{
    if (index < 0 || index >= items.size() || index == selectedIndex)
        return;
    select(index);
}

void CyclingSelectorButton::select(int index)
{
    selectedIndex = index;
    setButtonText(items[index]); // repaints only when the text changes
    notify();
}

void CyclingSelectorButton::notify()
{
    // Last registered first; JUCE's list skips listeners removed meanwhile and stops when the
    // button is deleted by one of them.
    juce::Component::BailOutChecker checker(this);
    const auto snapshot = listeners.getListeners();
    for (int i = snapshot.size(); --i >= 0;)
    {
        if (checker.shouldBailOut())
            return;
        auto* l = snapshot.getUnchecked(i);
        if (listeners.contains(l))
            l->selectedItemChanged(this);
    }
}

void CyclingSelectorButton::addListener(SelectedItemChangedListener* listener)
{
    if (listener != nullptr)
        listeners.add(listener); // ListenerList ignores duplicates
}

void CyclingSelectorButton::removeListener(SelectedItemChangedListener* listener)
{
    listeners.remove(listener);
}
} // namespace brenvik
