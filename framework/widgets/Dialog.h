#pragma once

// A panel with an icon for its kind, a title, a message and a row of buttons; it ends its modal
// state with the result number of the clicked button. The width and height follow the texts,
// and the height never exceeds the display's user area.

#include "Panel.h"

#include <JuceHeader.h>

namespace brenvik
{
class Dialog : public Panel, public juce::Button::Listener
{
public:
    enum Type
    {
        info = 0,
        warning = 1,
        error = 2
    };

    // owner none places the dialog on the desktop.
    Dialog(const juce::String& title, const juce::String& message, int type, juce::Component* owner);
    ~Dialog() override;

    // Adds a button whose click ends the modal state with resultId; call before show.
    void addButton(const juce::String& text, int resultId);

    // Creates, fills and shows a dialog that deletes itself when dismissed. May be called on any
    // thread; the dialog is built and shown on the message thread, and the caller waits for that.
    static void show(const juce::String& title, const juce::String& message, int type,
                     juce::Component* owner);
    using Panel::show;

    virtual juce::TextLayout& getMessageLayout();
    void buttonClicked(juce::Button* button) override;

    juce::TextButton* getButton(int index) const { return buttons[index]; }
    int getNumButtons() const { return buttons.size(); }
    int getType() const { return type; }

protected:
    void parentHierarchyChanged() override;
    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    const juce::Image* iconForType() const;

    juce::AttributedString title;
    juce::AttributedString message;
    juce::TextLayout messageLayout;
    juce::OwnedArray<juce::TextButton> buttons;
    int type;
};

extern const juce::Colour dialogTextColour;
} // namespace brenvik
