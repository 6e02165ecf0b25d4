/*
 * Checks that clicks on CyclingSelectorButton step the selected index and wrap back to the first
 * item, and that the button text follows the selection. It also checks the listener rules: a
 * listener is told only of real changes, a duplicate is told once, a null one is ignored, and the
 * listener added last is told first. A listener removed, or the button deleted, during a
 * notification stops any further calls in that round.
 */
#include "WidgetTestSupport.h"

#include <widgets/CyclingSelectorButton.h>

#include <gtest/gtest.h>

#include <vector>

using brenvik::CyclingSelectorButton;

namespace
{
// Appends (name, index) to a shared log so the order across listeners is visible; onCall lets a
// test act from inside a notification.
struct Recorder : CyclingSelectorButton::SelectedItemChangedListener
{
    Recorder(std::vector<std::pair<char, int>>& l, char n) : log(l), name(n) {}
    void selectedItemChanged(CyclingSelectorButton* b) override
    {
        log.push_back({name, b->getSelectedItemIndex()});
        if (onCall)
            onCall();
    }
    std::vector<std::pair<char, int>>& log;
    char name;
    std::function<void()> onCall;
};
} // namespace

TEST(CyclingSelectorButton, ClicksCycleAndWrap)
{
    CyclingSelectorButton button;
    EXPECT_EQ(button.getButtonText(), "");
    EXPECT_EQ(button.getSelectedItemIndex(), 0);
    bool clicked = false;
    button.onClick = [&] { clicked = true; };
    button.triggerClick(); // no items: nothing
    // triggerClick is delivered through the message loop, so the test pumps until onClick has run
    // before reading the index.
    ASSERT_TRUE(widgettest::pumpUntil([&] { return clicked; }));
    EXPECT_EQ(button.getSelectedItemIndex(), 0);
    EXPECT_EQ(button.getButtonText(), "");
    button.addItem("general mode");
    button.addItem("dialogue mode");
    EXPECT_EQ(button.getButtonText(), "general mode");
    struct Step
    {
        int index;
        const char* text;
    } steps[] = {{1, "dialogue mode"}, {0, "general mode"}, {1, "dialogue mode"}};
    for (auto& s : steps)
    {
        const int before = button.getSelectedItemIndex();
        button.triggerClick(); // delivered to the button's listeners on the message loop
        // The wait ends once the index moves; if it never moves, the expectations below report it.
        widgettest::pumpUntil([&] { return button.getSelectedItemIndex() != before; });
        EXPECT_EQ(button.getSelectedItemIndex(), s.index);
        EXPECT_EQ(button.getButtonText(), s.text);
    }
}

TEST(CyclingSelectorButton, ListenersAreToldOfRealChangesLastFirst)
{
    std::vector<std::pair<char, int>> log;
    Recorder a(log, 'A'), b(log, 'B');
    CyclingSelectorButton button;
    button.addListener(&a);
    button.addListener(&b);
    button.addListener(&a); // twice: told once
    button.addListener(static_cast<CyclingSelectorButton::SelectedItemChangedListener*>(nullptr)); // ignored
    button.addItem("one"); // first item: told once
    button.addItem("two"); // later items: nobody told
    // B, added last, is told before A.
    EXPECT_EQ(log, (std::vector<std::pair<char, int>>{{'B', 0}, {'A', 0}}));
    log.clear();
    button.setSelectedItemIndex(0); // already selected
    button.setSelectedItemIndex(5); // out of range
    button.setSelectedItemIndex(-1);
    // The current index, an index past the end and -1 all leave the log empty.
    EXPECT_TRUE(log.empty());
    button.setSelectedItemIndex(1);
    EXPECT_EQ(log, (std::vector<std::pair<char, int>>{{'B', 1}, {'A', 1}}));

    // A listener removed during a notification is not called afterwards.
    log.clear();
    // B is called first and removes A, so A is not called in the same round.
    b.onCall = [&] { button.removeListener(&a); };
    button.setSelectedItemIndex(0);
    EXPECT_EQ(log, (std::vector<std::pair<char, int>>{{'B', 0}}));
}

TEST(CyclingSelectorButton, OneItemClickTellsNobody)
{
    std::vector<std::pair<char, int>> log;
    Recorder a(log, 'A');
    CyclingSelectorButton button;
    button.addItem("only");
    button.addListener(&a);
    bool clicked = false;
    button.onClick = [&] { clicked = true; };
    button.triggerClick();
    EXPECT_TRUE(widgettest::pumpUntil([&] { return clicked; }));
    // With one item the click wraps back to index 0, which is no change, so no listener is told.
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(button.getButtonText(), "only");
}

TEST(CyclingSelectorButton, ListenerMayDeleteTheButton)
{
    std::vector<std::pair<char, int>> log;
    Recorder a(log, 'A'), b(log, 'B');
    auto* button = new CyclingSelectorButton();
    button->addItem("x");
    button->addItem("y");
    button->addListener(&a);
    button->addListener(&b);
    // B deletes the button during the notification, so the remaining listener must not be reached.
    b.onCall = [&] { delete button; };
    button->setSelectedItemIndex(1);
    EXPECT_EQ(log, (std::vector<std::pair<char, int>>{{'B', 1}})); // A is not reached through a dead button
}
