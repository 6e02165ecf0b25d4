// The source and target fields with real keyboard focus in a window: Return and Escape go through
// the field's style, which takes the focus away, and the focus loss reaches the view afterwards.

#include "ViewTestSupport.h"

#include <model/Controller.h>

#include <gtest/gtest.h>

using namespace viewtest;

namespace
{
template <typename Condition> bool pumpUntil(Condition&& condition, int timeoutMilliseconds = 2000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32)timeoutMilliseconds;
    while (!condition() && juce::Time::getMillisecondCounter() < end)
        pump(5);
    return condition();
}

class FocusedTimeView : public ::testing::Test
{
protected:
    void SetUp() override
    {
        view.setSize(450, 137);
        view.bindModel(makeTimeModel(root));
        view.addToDesktop(0);
        view.setVisible(true);
        ASSERT_TRUE(pumpUntil([this] { return view.isShowing(); }));
    }

    // Gives the editor the focus and types into it, as a user would.
    bool focusAndType(juce::TextEditor& editor, const juce::String& text)
    {
        // The window first gets the windowing system's focus, once, and every focus event that
        // brings is handled before a key takes the focus away again (a late one would give the
        // field its focus back).
        if (!view.getPeer()->isFocused())
            view.toFront(true);
        if (!pumpUntil([this] { return view.getPeer()->isFocused(); }))
            return false;
        pump(50);
        editor.grabKeyboardFocus();
        if (!pumpUntil([&] { return editor.hasKeyboardFocus(false); }))
            return false;
        typeReplacing(editor, text);
        return true;
    }

    juce::ValueTree time() const { return timeNode(root); }

    juce::ValueTree root = fx::createStateTree();
    fx::Controller controller{root};
    fx::TimeView view;
};
} // namespace

TEST_F(FocusedTimeView, ReturnCommitsAndGivesTheFocusUp)
{
    ASSERT_TRUE(focusAndType(view.targetField.editor, "90"));
    view.targetField.editor.keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    ASSERT_TRUE(pumpUntil([&] { return !view.targetField.editor.hasKeyboardFocus(false); }));
    pump();
    EXPECT_EQ((double)time()[ids::targetValue], 90.0);
    EXPECT_EQ(view.targetField.editor.getText(), "90.000");
}

TEST_F(FocusedTimeView, EscapeAbandonsTheEditThroughTheFocusLoss)
{
    time().setProperty(ids::stretchFactor, 1.3, nullptr); // a target that the field shows rounded
    const double target = time()[ids::targetValue];
    ASSERT_TRUE(focusAndType(view.targetField.editor, "77"));
    view.targetField.editor.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
    ASSERT_TRUE(pumpUntil([&] { return !view.targetField.editor.hasKeyboardFocus(false); }));
    pump();
    EXPECT_EQ(view.targetField.editor.getText(), "92.308");
    EXPECT_EQ((double)time()[ids::targetValue], target);
    EXPECT_EQ((double)time()[ids::stretchFactor], 1.3);
}
