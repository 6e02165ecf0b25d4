/*
 * Checks that a look-and-feel handed to setOwnedLookAndFeel is deleted only after its component is
 * gone and pending messages have been dispatched by widgettest::pump. It also checks that
 * replacing the look-and-feel with another one still deletes the owned one and leaves the other
 * alive. A child still attached sees the default look-and-feel rather than the departing one. The
 * synchronous delete helper instead deletes inside the component's destruction.
 */
#include "WidgetTestSupport.h"

#include <lookandfeel/OwnedLookAndFeel.h>

#include <gtest/gtest.h>

using namespace brenvik;

namespace
{
// A look-and-feel that reports its deletion.
struct TrackedLookAndFeel : juce::LookAndFeel_V4
{
    // The flag is cleared on construction and set by the destructor, so each test reads deletion
    // through a bool that outlives the object.
    explicit TrackedLookAndFeel(bool& d) : deleted(d) { deleted = false; }
    ~TrackedLookAndFeel() override { deleted = true; }
    bool& deleted;
};
} // namespace

TEST(OwnedLookAndFeel, DeletedAfterTheComponentOnTheNextDispatch)
{
    bool deleted = false;
    auto control = std::make_unique<juce::Component>();
    auto* laf = new TrackedLookAndFeel(deleted);
    setOwnedLookAndFeel(*control, laf);
    EXPECT_EQ(&control->getLookAndFeel(), laf);
    control.reset();
    EXPECT_FALSE(deleted); // still there when the component's destruction has finished
    // Dispatching pending messages is where the deferred deletion runs.
    widgettest::pump();
    EXPECT_TRUE(deleted);
}

TEST(OwnedLookAndFeel, ReplacedLookAndFeelIsDetachedNotDeleted)
{
    bool ownedDeleted = false, otherDeleted = false;
    TrackedLookAndFeel other(otherDeleted);
    {
        juce::Component control;
        setOwnedLookAndFeel(control, new TrackedLookAndFeel(ownedDeleted));
        // `other` lives on the stack, so only the owned look-and-feel may be deleted, even though
        // it is no longer the component's current one.
        control.setLookAndFeel(&other);
    }
    widgettest::pump();
    EXPECT_TRUE(ownedDeleted);
    EXPECT_FALSE(otherDeleted);
}

TEST(OwnedLookAndFeel, ChildrenAreToldBeforeTheLookAndFeelGoes)
{
    // A child still attached while its parent goes sees JUCE's default again, never a dangling one.
    struct Child : juce::Component
    {
        void lookAndFeelChanged() override { seen = &getLookAndFeel(); }
        juce::LookAndFeel* seen = nullptr;
    } child;
    bool deleted = false;
    {
        juce::Component control;
        control.addAndMakeVisible(child);
        // It is set after the child is added, so the child is attached throughout and is notified
        // when the parent goes.
        setOwnedLookAndFeel(control, new TrackedLookAndFeel(deleted));
    }
    EXPECT_EQ(child.seen, &juce::LookAndFeel::getDefaultLookAndFeel());
    widgettest::pump();
    EXPECT_TRUE(deleted);
}

TEST(OwnedLookAndFeel, SynchronousHelperDeletesInsideTheCallback)
{
    bool deleted = false;
    auto control = std::make_unique<juce::Component>();
    auto* laf = new TrackedLookAndFeel(deleted);
    control->setLookAndFeel(laf);
    // The look-and-feel is set by hand and its ownership passed in a unique_ptr to the helper from
    // ComponentOwnedLookAndFeelDeleteHelper::create.
    ComponentOwnedObjectDeleteHelper<juce::LookAndFeel>::attach(
        *control, false, std::unique_ptr<juce::LookAndFeel>(laf),
        ComponentOwnedLookAndFeelDeleteHelper::create());
    control.reset();
    EXPECT_TRUE(deleted); // no message dispatch needed
}
