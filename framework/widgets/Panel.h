#pragma once

// The framework's modal pop-up: a rounded, dark, draggable component with a drop shadow, shown
// inside a component of the plug-in window or as a desktop window of its own. It goes away on
// Escape, on a double-click (when asked), on a click outside it (when asked) or when the plug-in
// window it belongs to disappears.
//
// BasePeer is the base of the component that holds an editor's whole content; panels find
// "their" plug-in window by looking for the base peer under the mouse.

#include "DropShadowFX.h"

#include <JuceHeader.h>

#include <atomic>

namespace brenvik
{
class BasePeer : public juce::Component
{
public:
    BasePeer() { setName("BasePeer"); }

    // The processor whose editor this peer shows, if a subclass knows it.
    virtual juce::AudioProcessor* getAudioProcessor() { return nullptr; }
};

// The base peer of the plug-in window under the mouse, or none.
BasePeer* findActiveBasePeer();
// The first base peer among parent's descendants, depth first, or none.
BasePeer* findBasePeerInChildren(juce::Component& parent);

extern const juce::Colour panelTopColour;
extern const juce::Colour panelBottomColour;

void fillPanelBackground(juce::Graphics& g, int width, int height);
void drawPanelOutline(juce::Graphics& g, int width, int height);

class Panel : public juce::Component, private juce::ComponentListener
{
public:
    // owner: the component to show the panel in, or none for a desktop window. Panels are
    // allocated with new; one that is not kept deletes itself (or JUCE deletes it) when it goes.
    Panel(juce::Point<int> size, juce::ModalComponentManager::Callback* callback, bool dismissOnOutsideClick,
          juce::Component* owner);
    ~Panel() override;

    // Places the panel, adds it and enters its modal state. Message thread only.
    void show();

    // The component the panel belongs to: the base peer under the mouse, unless overridden.
    virtual juce::Component* findPeer();
    virtual int getModalResult();

    // Set by the creator directly after construction, before show.
    bool keepWhenDismissed = false;
    bool closeOnDoubleClick = false;

    juce::Component* getWatchedComponent() const { return watchedComponent.get(); }
    juce::Component* getShadowWindow() const { return shadow.getShadowWindow(); }

protected:
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void broughtToFront() override;
    bool canModalEventBeSentToComponent(const juce::Component* target) override;
    void inputAttemptWhenModal() override;

    // While a handler of the panel runs (it may run a nested modal loop), the panel is not
    // deleted under it: a dismissal hides it and the deletion waits for the handler's end.
    class HandlerScope
    {
    public:
        explicit HandlerScope(Panel& p);
        ~HandlerScope();

    private:
        juce::Component::SafePointer<Panel> panel;
    };

    int modalResult = 0;

private:
    void componentBeingDeleted(juce::Component& c) override;
    void componentVisibilityChanged(juce::Component& c) override;

    void stopWatching();
    void dismissAndDelete();

    juce::WeakReference<juce::Component> owner;
    DropShadowFX shadow;
    juce::ModalComponentManager::Callback* callback;
    bool dismissOnOutsideClick;
    juce::Point<int> dragStart;
    juce::Point<int> size;
    juce::WeakReference<juce::Component> watchedComponent;
    std::atomic<int> beingDismissed{0};
    int handlerDepth = 0;
    bool deletePending = false;
};

// Shows the panel given as void*; the form juce::MessageManager::callFunctionOnMessageThread takes.
void* showPanelCallback(void* panel);
} // namespace brenvik
