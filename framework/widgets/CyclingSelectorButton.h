#pragma once

// A text button that holds a list of items and shows the selected one; each click selects the
// next item, wrapping from the last to the first. Listeners hear of every change of the
// selection, whether by a click, by code or by the first item being added.

#include <JuceHeader.h>

namespace brenvik
{
class CyclingSelectorButton : public juce::TextButton
{
public:
    class SelectedItemChangedListener
    {
    public:
        virtual void selectedItemChanged(CyclingSelectorButton* button) = 0;

    protected:
        ~SelectedItemChangedListener() = default;
    };

    class ButtonClickedListener : public juce::Button::Listener
    {
    public:
        explicit ButtonClickedListener(CyclingSelectorButton* o) : owner(o) {}
        void buttonClicked(juce::Button* button) override;

    private:
        CyclingSelectorButton* owner;
    };

    CyclingSelectorButton();
    ~CyclingSelectorButton() override;

    void addItem(const juce::String& text);
    void setSelectedItemIndex(int index);
    int getSelectedItemIndex() const { return selectedIndex; }
    const juce::StringArray& getItems() const { return items; }

    // A null listener or one already registered is ignored.
    void addListener(SelectedItemChangedListener* listener);
    // Safe during a notification.
    void removeListener(SelectedItemChangedListener* listener);

    using juce::Button::addListener;
    using juce::Button::removeListener;

private:
    void select(int index);
    void notify();

    juce::StringArray items;
    int selectedIndex = 0;
    ButtonClickedListener clickListener{this};
    juce::ListenerList<SelectedItemChangedListener> listeners;
};
} // namespace brenvik
