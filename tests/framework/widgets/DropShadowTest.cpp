#include "WidgetTestSupport.h"

#include <widgets/Panel.h>

#include <gtest/gtest.h>

using namespace brenvik;
using namespace widgettest;

namespace
{
// A parent on the desktop, so that its children are showing.
struct Window
{
    Window()
    {
        top.setBounds(200, 200, 400, 300);
        top.addToDesktop(0);
        top.setVisible(true);
    }
    juce::Component top;
};

int indexOf(juce::Component& parent, juce::Component* child)
{
    return parent.getIndexOfChildComponent(child);
}
} // namespace

TEST(DropShadow, FollowsThePanelInsideItsParent)
{
    Window window;
    Panel panel({200, 100}, nullptr, false, nullptr);
    panel.setTopLeftPosition(50, 60);
    window.top.addAndMakeVisible(panel);
    auto* shadow = panel.getShadowWindow();
    ASSERT_NE(shadow, nullptr);
    EXPECT_EQ(shadow->getName(), "Shadow");
    EXPECT_EQ(shadow->getBounds(), juce::Rectangle<int>(10, 20, 280, 180));
    EXPECT_EQ(indexOf(window.top, shadow), indexOf(window.top, &panel) - 1);
    bool self = true, children = true;
    shadow->getInterceptsMouseClicks(self, children);
    EXPECT_FALSE(self);
    EXPECT_FALSE(children);

    // Moves with the panel.
    panel.setTopLeftPosition(70, 30);
    EXPECT_EQ(shadow->getBounds(), juce::Rectangle<int>(30, -10, 280, 180));

    // A new sibling does not come between them.
    juce::Component sibling;
    window.top.addAndMakeVisible(sibling);
    panel.toFront(false);
    EXPECT_EQ(indexOf(window.top, panel.getShadowWindow()), indexOf(window.top, &panel) - 1);

    // Hiding deletes the window, showing again makes a new one; no area, no window.
    juce::Component::SafePointer<juce::Component> first = panel.getShadowWindow();
    panel.setVisible(false);
    EXPECT_EQ(first.getComponent(), nullptr);
    EXPECT_EQ(panel.getShadowWindow(), nullptr);
    panel.setVisible(true);
    EXPECT_NE(panel.getShadowWindow(), nullptr);
    panel.setSize(0, 100);
    EXPECT_EQ(panel.getShadowWindow(), nullptr);

    // The shadow paints around the owner's outline, not inside the far corners of its margin.
    panel.setSize(200, 100);
    auto* w = panel.getShadowWindow();
    ASSERT_NE(w, nullptr);
    const auto image = paintOf(*w);
    EXPECT_GT(image.getPixelAt(38, 90).getAlpha(), 0); // just left of the panel
    EXPECT_EQ(image.getPixelAt(2, 2).getAlpha(), 0);
    window.top.removeChildComponent(&panel);
}

TEST(DropShadow, DesktopPanelGetsADesktopShadowThatIgnoresInput)
{
    Panel panel({120, 80}, nullptr, false, nullptr);
    panel.setTopLeftPosition(300, 300);
    panel.addToDesktop(0);
    panel.setVisible(true);
    pump(30);
    auto* shadow = panel.getShadowWindow();
    ASSERT_NE(shadow, nullptr);
    ASSERT_TRUE(shadow->isOnDesktop());
    const int flags = shadow->getPeer()->getStyleFlags();
    EXPECT_NE(flags & juce::ComponentPeer::windowIgnoresMouseClicks, 0);
    EXPECT_NE(flags & juce::ComponentPeer::windowIgnoresKeyPresses, 0);
    EXPECT_NE(flags & juce::ComponentPeer::windowIsTemporary, 0);
    EXPECT_EQ(shadow->getBounds(), panel.getBounds().expanded(40));
}
