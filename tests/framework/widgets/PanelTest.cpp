/*
 * Checks the Panel base class: its defaults and painting, where show() places it, and the ways it
 * is dismissed. Dismissal comes from Escape, a double click, an outside click or the disappearance
 * of the window it watches; dragging moves it within its parent. TestPanel returns a given
 * component from findPeer instead of the base peer under the mouse, and exposes the protected
 * input handlers so the tests can call them directly. Result records what the modal callback
 * received and how often, and PluginWindow builds a desktop window whose content is a BasePeer,
 * for the tests that depend on the mouse position.
 */
#include "WidgetTestSupport.h"

#include <widgets/Panel.h>

#include <gtest/gtest.h>

using namespace brenvik;
using namespace widgettest;

namespace
{
// A panel that belongs to a given component instead of the base peer under the mouse.
struct TestPanel : Panel
{
    TestPanel(juce::Point<int> size, juce::ModalComponentManager::Callback* cb, bool outside,
              juce::Component* owner, juce::Component* peer = nullptr)
        : Panel(size, cb, outside, owner), peer(peer)
    {
    }
    // Replaces the lookup of the base peer under the mouse, so a test decides which component the
    // panel watches; null means none.
    juce::Component* findPeer() override { return peer; }
    using Panel::inputAttemptWhenModal;
    using Panel::keyPressed;
    using Panel::mouseDoubleClick;
    using Panel::mouseDown;
    using Panel::mouseDrag;
    // May be null; the disappearing-window test passes a BasePeer here.
    juce::Component* peer;
};

struct Result
{
    int value = -1;
    int calls = 0;
    // Each call creates a new callback; JUCE's modal manager takes it over, and the lambda writes
    // into this Result, which must outlive the panel.
    juce::ModalComponentManager::Callback* callback()
    {
        return juce::ModalCallbackFunction::create(
            [this](int r)
            {
                value = r;
                ++calls;
            });
    }
};

// A plug-in window: a desktop component whose content is a base peer.
struct PluginWindow
{
    explicit PluginWindow(juce::Rectangle<int> screenBounds)
    {
        top.setBounds(screenBounds);
        peer.setBounds(0, 0, screenBounds.getWidth(), screenBounds.getHeight());
        top.addAndMakeVisible(peer);
        top.addToDesktop(0);
        top.setVisible(true);
        // Waits until the window is really showing, since the base-peer lookup needs it on screen.
        pumpUntil([this] { return top.isShowing(); });
    }
    juce::Component top;
    BasePeer peer;
};
} // namespace

TEST(Panel, ConstructionAndPaint)
{
    auto panel = std::make_unique<TestPanel>(juce::Point<int>(120, 80), nullptr, false, nullptr);
    EXPECT_EQ(panel->getName(), "Panel");
    EXPECT_EQ(panel->getBounds(), juce::Rectangle<int>(0, 0, 120, 80));
    EXPECT_FALSE(panel->isOpaque());
    // A fresh panel reports 0 as its modal result, the same value Escape later delivers to the
    // callback.
    EXPECT_EQ(panel->getModalResult(), 0);
    EXPECT_FALSE(panel->keepWhenDismissed);
    EXPECT_FALSE(panel->closeOnDoubleClick);

    const auto image = paintOf(*panel);
    // The centre pixel (60, 40) of the 120 by 80 panel shows the opaque fill colour.
    EXPECT_EQ(argb(image, 60, 40), 0xff333333u);
    // The corner pixel is fully transparent, although the component itself is not opaque.
    EXPECT_EQ(image.getPixelAt(0, 0).getAlpha(), 0); // rounded corner
    // The thin outline: lighter at the top than at the bottom.
    const auto top = image.getPixelAt(60, 0), bottom = image.getPixelAt(60, 79);
    EXPECT_GT(top.getBrightness(), 0.25f);
    EXPECT_LT(bottom.getBrightness(), top.getBrightness());
}

TEST(Panel, ShownInOwnerIsCentredAtConstructionSizeAndEscapeCloses)
{
    juce::Component owner;
    owner.setSize(400, 300);
    Result result;
    juce::Component::SafePointer<TestPanel> panel =
        new TestPanel({120, 80}, result.callback(), false, &owner);
    // The size set here is thrown away: show() restores the construction size before centring.
    panel->setSize(50, 50);
    panel->show();
    // Centred in the 400 by 300 owner: ((400 - 120) / 2, (300 - 80) / 2) = (140, 110).
    EXPECT_EQ(panel->getBounds(), juce::Rectangle<int>(140, 110, 120, 80));
    EXPECT_EQ(panel->getParentComponent(), &owner);
    EXPECT_TRUE(panel->isCurrentlyModal(false));
    EXPECT_TRUE(panel->isAlwaysOnTop());

    EXPECT_TRUE(panel->keyPressed(juce::KeyPress('a'))); // swallowed, nothing happens
    EXPECT_TRUE(panel->isCurrentlyModal(false));
    // Escape is consumed as well, but it ends the modal state with result 0.
    EXPECT_TRUE(panel->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    // The callback and the deletion happen asynchronously, so the loop must run before the checks.
    pump();
    EXPECT_EQ(result.calls, 1);
    EXPECT_EQ(result.value, 0);
    EXPECT_EQ(panel.getComponent(), nullptr); // not kept: deleted by JUCE
}

TEST(Panel, DoubleClickClosesOnlyWhenAsked)
{
    for (bool close : {false, true})
    {
        juce::Component owner;
        owner.setSize(300, 300);
        juce::Component::SafePointer<TestPanel> panel = new TestPanel({100, 100}, nullptr, false, &owner);
        panel->closeOnDoubleClick = close;
        panel->show();
        // A click count of 2 makes this a double click at the panel's point (10, 10).
        panel->mouseDoubleClick(mouseEvent(*panel, {10, 10}, {10, 10}, 2));
        pump();
        // The panel deletes itself only when closeOnDoubleClick is set; otherwise it is deleted
        // below.
        EXPECT_EQ(panel.getComponent() == nullptr, close) << close;
        if (panel != nullptr)
            delete panel.getComponent();
    }
}

TEST(Panel, ClickOutside)
{
    juce::Component owner;
    owner.setSize(300, 300);
    // Dismissal on outside clicks deletes at once.
    juce::Component::SafePointer<TestPanel> dismissing = new TestPanel({100, 100}, nullptr, true, &owner);
    dismissing->show();
    // No pump is needed: the dismissing panel is deleted synchronously inside
    // inputAttemptWhenModal.
    dismissing->inputAttemptWhenModal();
    EXPECT_EQ(dismissing.getComponent(), nullptr);

    // Without it, the topmost modal panel stays and comes to the front.
    juce::Component::SafePointer<TestPanel> staying = new TestPanel({100, 100}, nullptr, false, &owner);
    staying->show();
    staying->inputAttemptWhenModal();
    ASSERT_NE(staying.getComponent(), nullptr);
    // Passing true asks whether it is the topmost modal component, which is what bringing it to
    // the front means here.
    EXPECT_TRUE(staying->isCurrentlyModal(true));
    delete staying.getComponent();

    // A kept panel is never deleted by the click; its modal state ends instead.
    auto kept = std::make_unique<TestPanel>(juce::Point<int>(100, 100), nullptr, true, &owner);
    kept->keepWhenDismissed = true;
    kept->show();
    kept->inputAttemptWhenModal();
    // Ending the modal state is asynchronous, so the loop must run before the check.
    pump();
    EXPECT_FALSE(kept->isCurrentlyModal(false));
}

TEST(Panel, DisappearingWindowDismissesUnlessKept)
{
    struct Case
    {
        bool kept, deleteWindow;
    } cases[] = {{false, false}, {false, true}, {true, false}, {true, true}};
    for (auto& k : cases)
    {
        auto window = std::make_unique<BasePeer>();
        window->setSize(300, 300);
        window->setVisible(true);
        juce::Component owner;
        owner.setSize(300, 300);
        juce::Component::SafePointer<TestPanel> panel =
            new TestPanel({100, 100}, nullptr, false, &owner, window.get());
        panel->keepWhenDismissed = k.kept;
        panel->show();
        EXPECT_EQ(panel->getWatchedComponent(), window.get());
        // Both ways of disappearing are covered: deleting the window and hiding it.
        if (k.deleteWindow)
            window.reset();
        else
            window->setVisible(false);
        pump();
        // Only a kept panel survives the window's loss; the others are deleted once the loop has
        // run.
        EXPECT_EQ(panel.getComponent() != nullptr, k.kept) << k.kept << k.deleteWindow;
        if (panel != nullptr)
            delete panel.getComponent();
    }
}

TEST(Panel, DragStaysInsideTheParent)
{
    struct Case
    {
        juce::Point<int> panelSize, target;
        juce::Rectangle<int> expected;
    } cases[] = {
        {{100, 80}, {50, 40}, {50, 40, 100, 80}},
        {{100, 80}, {-30, -20}, {0, 0, 100, 80}},
        {{100, 80}, {500, 500}, {200, 120, 100, 80}},
        {{400, 300}, {20, 20}, {0, 0, 300, 200}},
    };
    for (auto& k : cases)
    {
        juce::Component parent;
        parent.setSize(300, 200);
        TestPanel panel(k.panelSize, nullptr, false, nullptr);
        parent.addAndMakeVisible(panel);
        const juce::Point<float> grab(10, 10);
        panel.mouseDown(mouseEvent(panel, grab, grab));
        // The mouse moves to where the grabbed point should go, in the panel's coordinates.
        const auto mouse = (k.target + grab.roundToInt() - panel.getPosition()).toFloat();
        panel.mouseDrag(mouseEvent(panel, mouse, grab));
        EXPECT_EQ(panel.getBounds(), k.expected) << k.target.toString();
        // Removed before the stack objects are destroyed, so the panel does not die while it is
        // still a child of parent.
        parent.removeChildComponent(&panel);
    }
}

TEST(Panel, FindsTheBasePeerUnderTheMouse)
{
    // Window a covers 100..400 by 100..300 on screen, and b covers 500..800 by 100..300.
    PluginWindow a({100, 100, 300, 200}), b({500, 100, 300, 200});
    juce::Desktop::setMousePosition({650, 200});
    pumpUntil([&] { return findActiveBasePeer() == &b.peer; });
    EXPECT_EQ(findActiveBasePeer(), &b.peer);
    juce::Desktop::setMousePosition({200, 150});
    pumpUntil([&] { return findActiveBasePeer() == &a.peer; });
    EXPECT_EQ(findActiveBasePeer(), &a.peer);
    // (5, 900) is outside both windows, so no base peer is found.
    juce::Desktop::setMousePosition({5, 900});
    pumpUntil([&] { return findActiveBasePeer() == nullptr; });
    EXPECT_EQ(findActiveBasePeer(), nullptr);

    juce::Component holder;
    juce::Component middle;
    BasePeer nested;
    holder.addAndMakeVisible(middle);
    middle.addAndMakeVisible(nested);
    // The search goes past direct children: the BasePeer is a grandchild of holder.
    EXPECT_EQ(findBasePeerInChildren(holder), &nested);
}

TEST(Panel, WithoutOwnerIsCentredOnTheWindowUnderTheMouse)
{
    PluginWindow a({100, 100, 300, 200}), b({500, 100, 300, 200});
    juce::Desktop::setMousePosition({650, 200});
    pumpUntil([&] { return findActiveBasePeer() == &b.peer; });
    // No owner and a null callback, so show() puts the panel on the desktop over the base peer
    // under the mouse.
    juce::Component::SafePointer<Panel> panel = new Panel({120, 80}, nullptr, false, nullptr);
    panel->show();
    pump(50);
    EXPECT_TRUE(panel->isOnDesktop());
    EXPECT_EQ(panel->getWatchedComponent(), &b.peer);
    // Centred on b's centre (650, 200): the top-left is (650 - 60, 200 - 40) = (590, 160).
    EXPECT_EQ(panel->getScreenBounds(), juce::Rectangle<int>(500 + 150 - 60, 100 + 100 - 40, 120, 80));
    // Hiding the plug-in window's base peer takes the panel with it.
    b.peer.setVisible(false);
    pump();
    EXPECT_EQ(panel.getComponent(), nullptr);
}
