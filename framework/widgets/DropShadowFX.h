#pragma once

// The soft shadow around a panel: a separate, mouse-transparent component lying directly behind
// its owner and reaching 40 pixels beyond it on every side. The effect follows the owner and the
// owner's parent and keeps that shadow window in place: created when the owner shows, moved and
// restacked with it, deleted when it hides or goes away.

#include <JuceHeader.h>

namespace brenvik
{
class DropShadowFX : private juce::ComponentListener
{
public:
    class ShadowWindow : public juce::Component
    {
    public:
        ShadowWindow(juce::Component& owner, const juce::DropShadow& shadow);
        ~ShadowWindow() override;

        float getDesktopScaleFactor() const override;
        void paint(juce::Graphics& g) override;
        void resized() override;

        juce::WeakReference<juce::Component> owner;
        juce::DropShadow shadow;
        juce::Point<int> margin{40, 40};
    };

    DropShadowFX();
    ~DropShadowFX() override;

    // Called once by the panel with itself.
    void setOwner(juce::Component* newOwner);

    // The live shadow window, or none.
    juce::Component* getShadowWindow() const { return shadowWindow.getComponent(); }

private:
    void updateParent();
    void updateShadows();

    void componentMovedOrResized(juce::Component& c, bool wasMoved, bool wasResized) override;
    void componentBroughtToFront(juce::Component& c) override;
    void componentVisibilityChanged(juce::Component& c) override;
    void componentChildrenChanged(juce::Component& c) override;
    void componentParentHierarchyChanged(juce::Component& c) override;

    juce::Component* owner = nullptr;
    juce::DropShadow shadow;
    juce::Component::SafePointer<ShadowWindow> shadowWindow;
    bool reentrant = false;
    juce::WeakReference<juce::Component> lastParent;

    JUCE_DECLARE_NON_COPYABLE(DropShadowFX)
};
} // namespace brenvik
