/*
 * Draws a panel's soft shadow in a separate component and keeps that component in step with the
 * owner. The effect listens to the owner and to the owner's current parent, and each relevant
 * notification runs updateShadows. updateShadows creates, places, restacks or deletes the
 * ShadowWindow. The window reaches 40 pixels past the owner on each side and paints the owner's
 * rounded outline, shifted by that margin.
 */
#include "DropShadowFX.h"

namespace brenvik
{
namespace
{
const juce::DropShadow panelShadow(juce::Colour(0x90000000), 4, {0, 0});
constexpr float shadowCornerSize = 6.0f;
} // namespace

DropShadowFX::ShadowWindow::ShadowWindow(juce::Component& o, const juce::DropShadow& s) : owner(&o), shadow(s)
{
    setName("Shadow");
    setVisible(true);
    setInterceptsMouseClicks(false, false);
}

DropShadowFX::ShadowWindow::~ShadowWindow() = default;

// A desktop shadow uses the owner's scale so the two windows line up.
float DropShadowFX::ShadowWindow::getDesktopScaleFactor() const
{
    if (auto* o = owner.get())
        return o->getDesktopScaleFactor();
    return juce::Desktop::getInstance().getGlobalScaleFactor();
}

void DropShadowFX::ShadowWindow::paint(juce::Graphics& g)
{
    auto* o = owner.get();
    if (o == nullptr)
        return;
    juce::Path path;
    path.addRoundedRectangle(0.0f, 0.0f, (float)o->getWidth(), (float)o->getHeight(), shadowCornerSize,
                             shadowCornerSize, true, true, true, true);
    // The window begins one margin above and to the left of the owner, so the outline is shifted
    // to fall under the owner.
    path.applyTransform(juce::AffineTransform::translation((float)margin.x, (float)margin.y));
    shadow.drawForPath(g, path);
}

void DropShadowFX::ShadowWindow::resized()
{
    repaint();
}

DropShadowFX::DropShadowFX() : shadow(panelShadow) {}

DropShadowFX::~DropShadowFX()
{
    if (owner != nullptr)
        owner->removeComponentListener(this);
    owner = nullptr;
    updateParent();
    // Set so that any notification arriving while the window is deleted cannot re-enter
    // updateShadows.
    reentrant = true;
    if (auto* w = shadowWindow.getComponent())
        delete w;
}

void DropShadowFX::setOwner(juce::Component* newOwner)
{
    if (newOwner == owner)
        return;
    if (owner != nullptr)
        owner->removeComponentListener(this);
    owner = newOwner;
    updateParent();
    if (owner != nullptr)
        owner->addComponentListener(this);
    updateShadows();
}

void DropShadowFX::updateParent()
{
    if (auto* p = lastParent.get())
        p->removeComponentListener(this);
    // Listening to the parent brings componentChildrenChanged when siblings change, which restacks
    // the shadow behind the owner.
    lastParent = owner != nullptr ? owner->getParentComponent() : nullptr;
    if (auto* p = lastParent.get())
        p->addComponentListener(this);
}

void DropShadowFX::updateShadows()
{
    if (reentrant)
        return;
    // Adding, moving and restacking the window fire the very notifications this effect listens to;
    // the guard turns those nested calls into no-ops.
    const juce::ScopedValueSetter<bool> guard(reentrant, true);

    if (owner == nullptr)
    {
        if (auto* w = shadowWindow.getComponent())
            delete w;
        shadowWindow = nullptr;
        return;
    }

    // Only a showing owner of non-zero size gets a shadow; otherwise any existing window is
    // deleted.
    if (owner->isShowing() && owner->getWidth() > 0 && owner->getHeight() > 0)
    {
        auto* w = shadowWindow.getComponent();
        if (w == nullptr)
        {
            w = new ShadowWindow(*owner, shadow);
            if (owner->isOnDesktop())
            {
                w->setBounds(w->getX(), w->getY(), 1, 1);
                w->addToDesktop(juce::ComponentPeer::windowIsTemporary |
                                juce::ComponentPeer::windowIgnoresMouseClicks |
                                juce::ComponentPeer::windowIgnoresKeyPresses);
            }
            else if (auto* parent = owner->getParentComponent())
            {
                parent->addAndMakeVisible(w, -1);
                w->toBehind(owner);
            }
            shadowWindow = w;
        }
        // The owner's bounds are in its parent's space, or on the screen for a desktop window,
        // which is the space the shadow window lives in as well.
        const auto b = owner->getBounds();
        // Example: an owner at (100, 50) sized 300 x 300 gives a window at (60, 10) sized 380 x
        // 380.
        w->setBounds(b.getX() - 40, b.getY() - 40, juce::jmax(0, b.getWidth() + 80),
                     juce::jmax(0, b.getHeight() + 80));
        // Repeated on each update because the owner or its siblings may have been brought forward
        // since.
        w->toBehind(owner);
    }
    else if (auto* w = shadowWindow.getComponent())
    {
        delete w;
        shadowWindow = nullptr;
    }
}

void DropShadowFX::componentMovedOrResized(juce::Component& c, bool, bool)
{
    if (&c == owner)
        updateShadows();
}

void DropShadowFX::componentBroughtToFront(juce::Component& c)
{
    if (&c == owner)
        updateShadows();
}

void DropShadowFX::componentVisibilityChanged(juce::Component& c)
{
    if (&c == owner)
        updateShadows();
}

void DropShadowFX::componentChildrenChanged(juce::Component&)
{
    // Fires for the owner's children and for the parent's children alike, with no filtering.
    updateShadows();
}

void DropShadowFX::componentParentHierarchyChanged(juce::Component& c)
{
    if (&c == owner)
    {
        updateParent();
        updateShadows();
    }
}
} // namespace brenvik
