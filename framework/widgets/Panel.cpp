/*
 * Implements the modal panel and the helpers that find the plug-in window it belongs to. show
 * centres the panel, attaches it to its owner or the desktop, starts watching a component and
 * enters the modal state. After that, Escape, a double-click, an outside click, or the watched
 * component's deletion or hiding ends it. Ending goes through exitModalState, after which JUCE
 * deletes a panel that is not kept, or through dismissAndDelete, which defers deletion while a
 * HandlerScope is open. beingDismissed stops dragging and relayout once teardown has begun.
 */
#include "Panel.h"

namespace brenvik
{
const juce::Colour panelTopColour(0xff333333);
const juce::Colour panelBottomColour(0xff333333);

namespace
{
constexpr float panelCornerSize = 6.0f;
constexpr int escapeKeyCode = 27;
} // namespace

BasePeer* findBasePeerInChildren(juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        // Depth first: a child's whole subtree is searched before its next sibling.
        if (auto* peer = dynamic_cast<BasePeer*>(child))
            return peer;
        if (auto* found = findBasePeerInChildren(*child))
            return found;
    }
    return nullptr;
}

BasePeer* findActiveBasePeer()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
    {
        auto* top = desktop.getComponent(i);
        if (top == nullptr)
            continue;
        // A window whose content is a base peer is returned at once, wherever the mouse is. For
        // other top-level components, only the first base peer in the tree is tried, and only if
        // it lies under the mouse.
        if (auto* window = dynamic_cast<juce::ResizableWindow*>(top))
            if (auto* peer = dynamic_cast<BasePeer*>(window->getContentComponent()))
                return peer;
        if (auto* peer = findBasePeerInChildren(*top))
        {
            const auto mouse = juce::Desktop::getMousePosition(); // rounded to the nearest pixel
            if (peer->getScreenBounds().contains(mouse))
                return peer;
        }
    }
    return nullptr;
}

void fillPanelBackground(juce::Graphics& g, int width, int height)
{
    g.setGradientFill(juce::ColourGradient::vertical(panelTopColour, 0.0f, panelBottomColour, (float)height));
    juce::Path path;
    path.addRoundedRectangle(0.0f, 0.0f, (float)width, (float)height, panelCornerSize, panelCornerSize, true,
                             true, true, true);
    g.fillPath(path);
}

void drawPanelOutline(juce::Graphics& g, int width, int height)
{
    g.setGradientFill(juce::ColourGradient::vertical(panelTopColour.withBrightness(0.5f), 0.0f,
                                                     panelBottomColour.withBrightness(0.1f), (float)height));
    juce::Path path;
    // The half-pixel inset keeps the half-pixel stroke inside the bounds, and jmax keeps a
    // zero-sized panel from giving a negative rectangle.
    path.addRoundedRectangle(0.5f, 0.5f, (float)juce::jmax(width - 1, 0), (float)juce::jmax(height - 1, 0),
                             panelCornerSize, panelCornerSize, true, true, true, true);
    g.strokePath(path, juce::PathStrokeType(0.5f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
}

Panel::Panel(juce::Point<int> sz, juce::ModalComponentManager::Callback* cb, bool dismissOutside,
             juce::Component* ownerComponent)
    : owner(ownerComponent), callback(cb), dismissOnOutsideClick(dismissOutside), size(sz)
{
    setName("Panel");
    setBounds(0, 0, size.x, size.y);
    setOpaque(false);
    shadow.setOwner(this);
    if (auto* o = owner.get())
        setLookAndFeel(&o->getLookAndFeel());
}

Panel::~Panel()
{
    stopWatching();
    beingDismissed.exchange(1);
    setLookAndFeel(nullptr);
}

juce::Component* Panel::findPeer()
{
    return findActiveBasePeer();
}

int Panel::getModalResult()
{
    return modalResult;
}

void Panel::show()
{
    // Looked up before placement, so the same window is both watched and, without an owner,
    // centred on.
    watchedComponent = findPeer();

    if (auto* o = owner.get())
    {
        // Centred in the owner's coordinates: an 800 x 600 owner and a 300 x 300 panel give (250,
        // 150).
        setBounds(o->getWidth() / 2 - size.x / 2, o->getHeight() / 2 - size.y / 2, size.x, size.y);
    }
    else if (auto* peer = findPeer())
    {
        const auto area = peer->getScreenBounds();
        setTopLeftPosition(area.getX() + area.getWidth() / 2 - getWidth() / 2,
                           area.getY() + area.getHeight() / 2 - getHeight() / 2);
    }
    else
    {
        const auto& displays = juce::Desktop::getInstance().getDisplays();
        const auto mouse = juce::Desktop::getMousePosition();
        if (auto* display = displays.getDisplayForPoint(mouse))
        {
            const auto area = display->userArea;
            setTopLeftPosition(area.getX() + area.getWidth() / 2 - getWidth() / 2,
                               area.getY() + area.getHeight() / 2 - getHeight() / 2);
        }
    }
    // Called directly so the layout matches the final bounds before the first paint.
    resized();

    if (auto* o = owner.get())
    {
        setVisible(true);
        o->addChildComponent(this, -1);
        setAlwaysOnTop(true);
    }
    else
    {
        addToDesktop(0, nullptr);
    }

    // Without a plug-in window, the first desktop component is watched, so its deletion or hiding
    // still dismisses the panel.
    if (watchedComponent.get() == nullptr)
        watchedComponent = juce::Desktop::getInstance().getComponent(0);
    if (auto* w = watchedComponent.get())
        w->addComponentListener(this);

    // A panel that is not kept is deleted by JUCE when its modal state ends, after the callback
    // receives the result.
    enterModalState(true, callback, !keepWhenDismissed);
    toFront(true);
    setAlwaysOnTop(true);
}

void* showPanelCallback(void* panel)
{
    if (panel != nullptr)
        static_cast<Panel*>(panel)->show();
    return nullptr;
}

void Panel::stopWatching()
{
    if (auto* w = watchedComponent.get())
        w->removeComponentListener(this);
    watchedComponent = nullptr;
}

void Panel::dismissAndDelete()
{
    stopWatching();
    beingDismissed.exchange(1);
    if (handlerDepth > 0)
    {
        // A handler of this panel is still running (perhaps a nested modal loop on a child
        // dialog): end the children's modal states so such loops return, and delete the panel
        // once the handler is done.
        deletePending = true;
        setVisible(false);
        auto& manager = *juce::ModalComponentManager::getInstance();
        for (int i = manager.getNumModalComponents(); --i >= 0;)
            if (auto* modal = manager.getModalComponent(i))
                if (modal != this && isParentOf(modal))
                    modal->exitModalState(0);
        return;
    }
    // No handler is running, so the panel goes at once; nothing may touch it after this call.
    delete this;
}

Panel::HandlerScope::HandlerScope(Panel& p) : panel(&p)
{
    ++p.handlerDepth;
}

Panel::HandlerScope::~HandlerScope()
{
    // The SafePointer turns this into a no-op if the panel was deleted elsewhere; only the
    // outermost scope carries out a pending deletion.
    if (auto* p = panel.getComponent())
        if (--p->handlerDepth == 0 && p->deletePending)
            delete p;
}

bool Panel::keyPressed(const juce::KeyPress& key)
{
    if (key.getKeyCode() == escapeKeyCode)
    {
        stopWatching();
        exitModalState(0);
    }
    return true; // no key travels past a panel
}

void Panel::mouseDoubleClick(const juce::MouseEvent&)
{
    if (!closeOnDoubleClick)
        return;
    stopWatching();
    exitModalState(0);
}

void Panel::inputAttemptWhenModal()
{
    if (dismissOnOutsideClick)
    {
        if (keepWhenDismissed)
        {
            // Its creator owns a kept panel: end its modal state instead of deleting it.
            stopWatching();
            exitModalState(0);
            return;
        }
        dismissAndDelete();
        return;
    }
    // Without outside dismissal, a click elsewhere only brings the panel forward, and only when it
    // is the most recently entered modal component, so a child dialog stays on top.
    if (juce::ModalComponentManager::getInstance()->getModalComponent(0) == this)
        toFront(true);
}

void Panel::componentBeingDeleted(juce::Component&)
{
    if (keepWhenDismissed)
        return;
    dismissAndDelete();
}

void Panel::componentVisibilityChanged(juce::Component& c)
{
    // Hiding the watched window or one of its parents ends the panel; showing it again changes
    // nothing.
    if (keepWhenDismissed || c.isShowing())
        return;
    dismissAndDelete();
}

void Panel::mouseDown(const juce::MouseEvent& e)
{
    dragStart = e.getMouseDownPosition();
}

void Panel::mouseDrag(const juce::MouseEvent& e)
{
    if (beingDismissed.load() != 0)
        return;
    if (auto* parent = getParentComponent())
    {
        // Inside a parent, the panel stays fully within it. Example: parent 500 x 400, panel 300 x
        // 300, drag start (20, 10), pointer at (450, 50): x = jlimit(0, 200, 430) = 200, y =
        // jlimit(0, 100, 40) = 40.
        const auto p = parent->getLocalPoint(e.eventComponent, e.position).roundToInt();
        const int w = juce::jmin(getWidth(), parent->getWidth());
        const int h = juce::jmin(getHeight(), parent->getHeight());
        const int x = juce::jlimit(0, juce::jmax(parent->getWidth() - w, 0), p.x - dragStart.x);
        const int y = juce::jlimit(0, juce::jmax(parent->getHeight() - h, 0), p.y - dragStart.y);
        setBounds(x, y, w, h);
    }
    else
    {
        // On the desktop, the grab point stays under the pointer, with no limit.
        const auto screen = e.eventComponent->localPointToGlobal(e.position).roundToInt();
        setTopLeftPosition(screen - dragStart);
    }
}

void Panel::paint(juce::Graphics& g)
{
    fillPanelBackground(g, getWidth(), getHeight());
    drawPanelOutline(g, getWidth(), getHeight());
}

void Panel::broughtToFront()
{
    if (beingDismissed.load() == 0)
        resized();
}

bool Panel::canModalEventBeSentToComponent(const juce::Component*)
{
    // Refusing every other component sends clicks outside the panel to inputAttemptWhenModal.
    return false;
}
} // namespace brenvik
