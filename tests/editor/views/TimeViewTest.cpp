/*
 * Checks the time view, first unbound (its texts, child order, layout and input filters), then
 * bound through makeTimeModel to a state tree whose fx::Controller applies the model rules. The
 * view is driven through the slider, the factor field, the source and target fields, the unit
 * selectors and the preset box, using typeReplacing, press, loseFocus and pump, and each edit is
 * checked in the tree's time and presets nodes. In the other direction, writes to the tree are
 * checked in the widgets. Several cases build their own tree and controller so they can start from
 * a chosen source time, unit or stretch factor.
 */
#include "ViewTestSupport.h"

#include <model/Controller.h>
#include <model/EditorConverters.h>

#include <gtest/gtest.h>

using namespace viewtest;
using fx::TimeView;
using juce::Rectangle;

namespace
{
// A time view bound to a fresh state tree with the model rules running, as in the editor.
class BoundTimeView : public ::testing::Test
{
protected:
    // 450 by 137 is the first layout case below, so pixel positions in the snapshot test follow
    // that layout. The view is bound after the Controller member exists, so the rules already
    // react to the view's first writes.
    void SetUp() override
    {
        view.setSize(450, 137);
        view.bindModel(makeTimeModel(root));
    }

    // These helpers read the live tree each time rather than caching values. stored() converts the
    // property's var to double, so a missing property reads as the var's default conversion.
    juce::ValueTree time() const { return timeNode(root); }
    juce::ValueTree presets() const { return presetsNode(root); }
    double stored(const juce::Identifier& id) const { return time()[id]; }
    // This is the tree's 0-based preset index, while the combo box uses item ids of index + 1. For
    // example, id 3 corresponds to preset 2.
    int selectedPreset() const { return presetsNode(root)[ids::selectedPreset]; }
    // The view's text converter shows which display mode is active: the unbound view uses a
    // NumericValueConverter, and clock time switches it to a TimeValueConverter.
    bool usesClockTime() const
    {
        return dynamic_cast<const fx::TimeValueConverter*>(&view.getTextConverter()) != nullptr;
    }

    // Members are built in declaration order and destroyed in reverse. The tree exists before the
    // controller and the view bind to it, and the view is torn down first.
    juce::ValueTree root = fx::createStateTree();
    fx::Controller controller{root};
    TimeView view;
};

// Counts comboBoxChanged calls. It is used to show that selections driven by the tree do not
// notify the combo box's listeners.
struct ChangeCounter : juce::ComboBox::Listener
{
    void comboBoxChanged(juce::ComboBox*) override { ++count; }
    int count = 0;
};
} // namespace

// With no tree bound, every value the view shows comes from its own construction.
TEST(TimeViewUnbound, ShowsItsOwnTextsAndNothingOfATree)
{
    TimeView view;
    EXPECT_EQ(view.titleLabel.getText(), "TIME");
    EXPECT_EQ(view.sourceLabel.getText(), "Source");
    EXPECT_EQ(view.targetLabel.getText(), "Target");
    for (auto* field : {&view.sourceField, &view.targetField})
    {
        EXPECT_EQ(field->unitSelector.getItems(), juce::StringArray({"bpm", "fps", "time"}));
        EXPECT_EQ(field->unitSelector.getSelectedItemIndex(), 0);
        EXPECT_EQ(field->unitSelector.getButtonText(), "bpm");
        EXPECT_TRUE(field->editor.isEmpty());
        EXPECT_EQ(field->unitSelectorWidth, 39);
    }
    EXPECT_TRUE(view.factorEditor.isEmpty());
    EXPECT_TRUE(view.sourceField.editor.isEnabled());
    // The slider's three marks at positions 0, 0.5 and 1 read 25%, 100% and 400%. These match the
    // logarithmic factor range 0.25 to 4 that SliderPositionWritesTheFactorLogarithmically checks.
    EXPECT_EQ(upperTexts(view.factorSlider), juce::StringArray({"0.0:25%/", "0.5:100%/", "1.0:400%/"}));
    EXPECT_EQ(view.factorSlider.getMinimum(), 0.0);
    EXPECT_EQ(view.factorSlider.getMaximum(), 1.0);
    EXPECT_EQ(view.presetComboBox.getNumItems(), 0);
    EXPECT_EQ(view.presetComboBox.getTextWhenNothingSelected(), "Select preset");
    EXPECT_EQ(view.presetComboBox.getSelectedId(), 0);
    EXPECT_NE(dynamic_cast<const fx::NumericValueConverter*>(&view.getTextConverter()), nullptr);

    // Back to front: each background box right behind its column.
    const juce::Component* order[] = {&view.titleLabel,       &view.factorEditor,   &view.factorSlider,
                                      &view.sourceBackground, &view.sourceLabel,    &view.sourceField,
                                      &view.presetBackground, &view.presetComboBox, &view.targetBackground,
                                      &view.targetLabel,      &view.targetField};
    ASSERT_EQ(view.getNumChildComponents(), 11);
    for (int i = 0; i < 11; ++i)
    {
        EXPECT_EQ(view.getChildComponent(i), order[i]) << i;
        EXPECT_TRUE(order[i]->isVisible()) << i;
    }
}

// Each case builds a fresh view and checks only the effect of setSize on the children's bounds.
TEST(TimeViewLayout, PlacesTheChildrenFromItsSize)
{
    struct Case
    {
        int width, height;
        Rectangle<int> slider, factor, title, sourceBox, presetBox, targetBox, sourceLabel, sourceField,
            combo, targetLabel, targetField;
    };
    // In the 450 by 137 case, the three boxes run from x 7 to 443 with 7 px gaps: 7+145=152,
    // 159+131=290, 297+146=443. Each label and field is inset by 7 within its box, so the source
    // label is at x 14 with width 145−14=131. The slider spans 450−2·14=422.
    const Case cases[] = {
        // The size the main view gives.
        {450,
         137,
         {14, 38, 422, 30},
         {346, 14, 90, 24},
         {14, 7, 332, 31},
         {7, 75, 145, 55},
         {159, 75, 131, 55},
         {297, 75, 146, 55},
         {14, 79, 131, 17},
         {14, 96, 131, 27},
         {166, 96, 117, 27},
         {304, 79, 132, 17},
         {304, 96, 132, 27}},
        // Too small for anything: only the labels keep their height of 3.
        {10,
         12,
         {14, 7, 0, 0},
         {14, 14, 0, 0},
         {14, 7, 0, 0},
         {7, 14, 0, 0},
         {14, 14, 0, 0},
         {7, 14, 0, 0},
         {14, 18, 0, 3},
         {14, 21, 0, 0},
         {21, 35, 0, 0},
         {14, 18, 0, 3},
         {14, 21, 0, 0}},
    };
    // A fresh view is used for each size, so no bounds carry over from the previous case.
    for (const auto& c : cases)
    {
        TimeView view;
        view.setSize(c.width, c.height);
        EXPECT_EQ(view.factorSlider.getBounds(), c.slider);
        EXPECT_EQ(view.factorEditor.getBounds(), c.factor);
        EXPECT_EQ(view.titleLabel.getBounds(), c.title);
        EXPECT_EQ(view.sourceBackground.getBounds(), c.sourceBox);
        EXPECT_EQ(view.presetBackground.getBounds(), c.presetBox);
        EXPECT_EQ(view.targetBackground.getBounds(), c.targetBox);
        EXPECT_EQ(view.sourceLabel.getBounds(), c.sourceLabel);
        EXPECT_EQ(view.sourceField.getBounds(), c.sourceField);
        EXPECT_EQ(view.presetComboBox.getBounds(), c.combo);
        EXPECT_EQ(view.targetLabel.getBounds(), c.targetLabel);
        EXPECT_EQ(view.targetField.getBounds(), c.targetField);
    }
}

// Each field gets its own filter. In the source field, 'a', '-' and ',' are rejected and '+' is
// kept, and the length cap then cuts the trailing nines after six characters.
TEST(TimeViewUnbound, InputFiltersOfTheThreeFields)
{
    TimeView view;
    typeReplacing(view.sourceField.editor, "1a2.5-,+99999");
    EXPECT_EQ(view.sourceField.editor.getText(), "12.5+9"); // numeric characters, at most 6
    typeReplacing(view.factorEditor, "1.2345678901");
    EXPECT_EQ(view.factorEditor.getText(), "1.2345678"); // at most 9
    typeReplacing(view.targetField.editor, "01:30.5 x");
    EXPECT_EQ(view.targetField.editor.getText(), "01:30.5 x"); // anything, for clock time
}

// The default tree has factor 1, which sits at slider position 0.5, and 120 bpm in both fields.
// The check at 548 confirms that binding left stretchFactor as the double the tree created, not a
// value written by the view.
TEST_F(BoundTimeView, TakesTheDefaultTreeWithoutWritingIt)
{
    EXPECT_DOUBLE_EQ(view.factorSlider.getValue(), 0.5);
    EXPECT_EQ(view.factorEditor.getText(), "1.0000");
    EXPECT_EQ(view.sourceField.editor.getText(), "120.00");
    EXPECT_EQ(view.targetField.editor.getText(), "120.00");
    EXPECT_EQ(view.sourceField.unitSelector.getButtonText(), "bpm");
    EXPECT_EQ(view.targetField.unitSelector.getButtonText(), "bpm");
    EXPECT_TRUE(view.sourceField.editor.isEnabled());
    EXPECT_EQ(view.presetComboBox.getSelectedId(), 0);
    EXPECT_EQ(view.presetComboBox.getText(), "");
    EXPECT_TRUE(time()[ids::stretchFactor].isDouble());
    EXPECT_EQ(stored(ids::stretchFactor), 1.0);

    // There are twelve presets, each a pair of different frame rates from the four listed. Ids
    // start at 1 because id 0 is the combo box's "nothing selected".
    const char* expected[] = {"23.98 -> 24.00 fps", "23.98 -> 25.00 fps", "23.98 -> 29.97 fps",
                              "24.00 -> 23.98 fps", "24.00 -> 25.00 fps", "24.00 -> 29.97 fps",
                              "25.00 -> 23.98 fps", "25.00 -> 24.00 fps", "25.00 -> 29.97 fps",
                              "29.97 -> 23.98 fps", "29.97 -> 24.00 fps", "29.97 -> 25.00 fps"};
    ASSERT_EQ(view.presetComboBox.getNumItems(), 12);
    for (int i = 0; i < 12; ++i)
    {
        EXPECT_EQ(view.presetComboBox.getItemId(i), i + 1);
        EXPECT_EQ(view.presetComboBox.getItemText(i), expected[i]);
    }
}

// None of these checks pumps the message loop, so the binding must update slider, field and
// derived target inside setProperty itself. The counter proves the slider's value object moved
// exactly once.
TEST_F(BoundTimeView, StretchFactorOfTheTreeReachesSliderAndFieldBeforeTheWriteReturns)
{
    struct : juce::Value::Listener
    {
        void valueChanged(juce::Value&) override { ++count; }
        int count = 0;
    } moves;
    view.factorSlider.getValueObject().addListener(&moves);
    time().setProperty(ids::stretchFactor, 2.0, nullptr);
    EXPECT_EQ(moves.count, 1);
    view.factorSlider.getValueObject().removeListener(&moves);
    // The factor 2 maps to log(2/0.25)/log(16) = log 8/log 16 = 0.75, and the rules derive the
    // target as 120/2 = 60.
    EXPECT_NEAR(view.factorSlider.getValue(), 0.75, 1e-12);
    EXPECT_EQ(view.factorEditor.getText(), "2.0000");
    EXPECT_EQ(view.targetField.editor.getText(), "60.000"); // derived by the rules, shown at once
    EXPECT_EQ(stored(ids::stretchFactor), 2.0);             // the field's rewrite was dropped
}

// Position p writes the factor 0.25·16^p. For example, 0.25 gives 0.25·2 = 0.5 and 0.75 gives
// 0.25·8 = 2. The slider must not be moved again by the tree's echo of its own write.
TEST_F(BoundTimeView, SliderPositionWritesTheFactorLogarithmically)
{
    const std::pair<double, double> cases[] = {{0.25, 0.5}, {1.0, 4.0}, {0.0, 0.25}, {0.75, 2.0}, {0.5, 1.0}};
    for (const auto& [position, factor] : cases)
    {
        view.factorSlider.setValue(position, juce::sendNotificationSync);
        EXPECT_NEAR(stored(ids::stretchFactor), factor, 1e-12) << position;
        EXPECT_NEAR(view.factorSlider.getValue(), position, 1e-12);
    }
}

// Typing alone writes nothing, even after the message loop runs. The factor is written only in
// loseFocus, and then the field shows it with four decimals.
TEST_F(BoundTimeView, FactorFieldWritesWhenItLosesTheFocus)
{
    typeReplacing(view.factorEditor, "2");
    pump();
    EXPECT_EQ(stored(ids::stretchFactor), 1.0);
    press(view.factorEditor, juce::KeyPress::returnKey); // the style gives the focus up
    loseFocus(view.factorEditor);
    EXPECT_EQ(stored(ids::stretchFactor), 2.0);
    EXPECT_EQ(view.factorEditor.getText(), "2.0000");
    EXPECT_NEAR(view.factorSlider.getValue(), 0.75, 1e-12);
}

// Each case builds its own tree with a 60 s source time and the given unit, so the cases do not
// share state. The shown text has five significant digits, as in "90.000" and "100.50", and clock
// time shows "1:30" as 90 s, "00:01:30.000".
TEST_F(BoundTimeView, CommittingSourceOrTargetWritesTheNumberAndShowsItNormalised)
{
    struct Case
    {
        bool source;
        int unit;
        const char* typed;
        bool byReturn; // else by losing the focus
        double written;
        const char* shown;
    } cases[] = {
        {false, 0, "90", true, 90.0, "90.000"},         {false, 0, "90", false, 90.0, "90.000"},
        {false, 1, "+100.5", true, 100.5, "100.50"},    {true, 1, "60.", false, 60.0, "60.000"},
        {false, 2, "1:30", true, 90.0, "00:01:30.000"},
    };
    for (const auto& c : cases)
    {
        auto root2 = fx::createStateTree();
        fx::Controller rules(root2);
        auto t = timeNode(root2);
        t.setProperty(ids::sourceTime, 60.0, nullptr);
        t.setProperty(ids::sourceAndTargetUnits, c.unit, nullptr);
        TimeView v;
        v.setSize(450, 137);
        v.bindModel(makeTimeModel(root2));

        auto& field = c.source ? v.sourceField : v.targetField;
        typeReplacing(field.editor, c.typed);
        if (c.byReturn)
            press(field.editor, juce::KeyPress::returnKey);
        else
            loseFocus(field.editor);
        const double stored = t[c.source ? ids::sourceValue : ids::targetValue];
        EXPECT_DOUBLE_EQ(stored, c.written) << c.typed;
        EXPECT_EQ(field.editor.getText(), c.shown) << c.typed;
        // For a target in bpm or fps, the rules set the factor to 120/target. For example, typing
        // 90 gives 120/90 ≈ 1.333.
        if (!c.source && c.unit != 2)
        {
            EXPECT_NEAR((double)t[ids::stretchFactor], 120.0 / c.written, 1e-9) << c.typed;
        }
        if (c.source)
        {
            EXPECT_DOUBLE_EQ((double)t[ids::targetValue], c.written); // the factor 1 stays
        }
    }
}

// Every unit and both fields are covered, and each text is committed once by Return and once by
// focus loss. After both commits the field shows its old text and the three stored values are
// unchanged.
TEST(TimeViewCommit, TextThatIsNoValueChangesNothingInEveryUnit)
{
    // Taken as 0, an unreadable text would drive the rules to a zero source or to the factor's
    // limit: in clock time "abc" once set a 10 s clip's target to 2.5 s (stretch 0.25).
    struct Case
    {
        int unit;
        bool source;
        const char* typed;
    } cases[] = {
        {0, true, ""},        {0, true, "1.2.3"},   {0, true, "+"},    {0, false, ""},
        {0, false, "abc"},    {0, false, "90 bpm"}, {1, true, ""},     {1, false, "abc"},
        {1, false, "25 fps"}, {2, false, ""},       {2, false, "abc"}, {2, false, "1:30 s"},
        {2, false, ":"},
    };
    for (const auto& c : cases)
    {
        // The trace names unit, field and text, so a failure inside the loop points to its case.
        SCOPED_TRACE(testing::Message()
                     << "unit " << c.unit << (c.source ? " source" : " target") << " \"" << c.typed << '"');
        auto root = fx::createStateTree();
        fx::Controller rules(root);
        auto t = timeNode(root);
        // A 10 s clip with factor 1.5 gives nonzero source and target values, so a wrong write to
        // zero or to the factor's limit would be visible.
        t.setProperty(ids::sourceTime, 10.0, nullptr);
        t.setProperty(ids::sourceAndTargetUnits, c.unit, nullptr);
        t.setProperty(ids::stretchFactor, 1.5, nullptr);
        const double source = t[ids::sourceValue], target = t[ids::targetValue];
        TimeView view;
        view.setSize(450, 137);
        view.bindModel(makeTimeModel(root));

        auto& field = c.source ? view.sourceField : view.targetField;
        const juce::String before = field.editor.getText();
        typeReplacing(field.editor, c.typed);
        press(field.editor, juce::KeyPress::returnKey);
        EXPECT_EQ(field.editor.getText(), before) << "after Return";
        typeReplacing(field.editor, c.typed);
        loseFocus(field.editor);
        EXPECT_EQ(field.editor.getText(), before) << "after the focus loss";
        EXPECT_EQ((double)t[ids::sourceValue], source);
        EXPECT_EQ((double)t[ids::targetValue], target);
        EXPECT_EQ((double)t[ids::stretchFactor], 1.5);
    }
}

// The factor 1.3 makes the target 120/1.3 = 92.3076…, which differs from its shown text. Restoring
// after Escape must bring back the shown text without committing either 77 or the rounded number,
// even though the focus loss follows.
TEST_F(BoundTimeView, EscapeRestoresTheStoredValueAlsoAfterTheFocusHasLeft)
{
    time().setProperty(ids::stretchFactor, 1.3, nullptr); // target 92.307..., shown rounded
    const double target = stored(ids::targetValue);
    for (auto* field : {&view.sourceField, &view.targetField})
    {
        const juce::String before = field->editor.getText();
        typeReplacing(field->editor, "77");
        press(field->editor, juce::KeyPress::escapeKey);
        loseFocus(field->editor);
        EXPECT_EQ(field->editor.getText(), before);
    }
    EXPECT_EQ(stored(ids::sourceValue), 120.0);
    EXPECT_EQ(stored(ids::targetValue), target);
    EXPECT_EQ(stored(ids::stretchFactor), 1.3);
}

// Each case types a different number after Escape, so a leftover 77 or a suppressed commit would
// show up as a wrong stored value.
TEST_F(BoundTimeView, EscapeWithoutTheFocusLeavesNothingBehindForTheNextEdit)
{
    // Here the fields never hold the keyboard focus, so no focus loss follows Escape: the field
    // shows its value again at once, and the next edit commits when the focus leaves.
    const struct
    {
        brenvik::TextEditorWithUnit* field;
        const juce::Identifier* property;
        const char* typed;
        double written;
    } cases[] = {{&view.sourceField, &ids::sourceValue, "100", 100.0},
                 {&view.targetField, &ids::targetValue, "90", 90.0}};
    for (const auto& c : cases)
    {
        const juce::String before = c.field->editor.getText();
        typeReplacing(c.field->editor, "77");
        press(c.field->editor, juce::KeyPress::escapeKey);
        EXPECT_EQ(c.field->editor.getText(), before) << c.typed;

        typeReplacing(c.field->editor, c.typed);
        loseFocus(c.field->editor);
        EXPECT_EQ(stored(*c.property), c.written) << c.typed;
    }
}

// A commit compares the typed number with the number the field shows. 92.308 and 92.3080 match, so
// neither focus loss nor Return overwrites the stored 92.3076…, while 92.309 differs and is
// written.
TEST_F(BoundTimeView, LeavingAFieldUnchangedKeepsTheUnroundedValue)
{
    time().setProperty(ids::stretchFactor, 1.3, nullptr);
    const double target = stored(ids::targetValue);
    ASSERT_EQ(view.targetField.editor.getText(), "92.308"); // 120 / 1.3, rounded for display

    loseFocus(view.targetField.editor);
    press(view.targetField.editor, juce::KeyPress::returnKey);
    EXPECT_EQ(stored(ids::targetValue), target);
    EXPECT_EQ(stored(ids::stretchFactor), 1.3);
    EXPECT_EQ(view.targetField.editor.getText(), "92.308");

    // The same number typed anew is no change either; another number is.
    typeReplacing(view.targetField.editor, "92.3080");
    press(view.targetField.editor, juce::KeyPress::returnKey);
    EXPECT_EQ(stored(ids::targetValue), target);
    EXPECT_EQ(view.targetField.editor.getText(), "92.308");
    typeReplacing(view.targetField.editor, "92.309");
    press(view.targetField.editor, juce::KeyPress::returnKey);
    EXPECT_EQ(stored(ids::targetValue), 92.309);
}

// Both selectors drive one shared property that steps 0→1→2→0. The clicks alternate between the
// target and source selectors to show that either one advances it. pump lets the click be
// delivered before the checks.
TEST_F(BoundTimeView, UnitSelectorClicksStepTheUnitOfBothFields)
{
    const struct
    {
        int unit;
        const char* name;
        bool clockTime;
    } steps[] = {{1, "fps", false}, {2, "time", true}, {0, "bpm", false}};
    auto* clicked = &view.targetField.unitSelector;
    for (const auto& step : steps)
    {
        clicked->triggerClick();
        pump();
        EXPECT_EQ((int)time()[ids::sourceAndTargetUnits], step.unit);
        EXPECT_EQ(view.sourceField.unitSelector.getButtonText(), step.name);
        EXPECT_EQ(view.targetField.unitSelector.getButtonText(), step.name);
        EXPECT_EQ(usesClockTime(), step.clockTime);
        EXPECT_EQ(view.sourceField.editor.isEnabled(), !step.clockTime); // through the rules' flag
        // Switching to the other selector each step means each selector is clicked at least once.
        clicked = clicked == &view.targetField.unitSelector ? &view.sourceField.unitSelector
                                                            : &view.targetField.unitSelector;
    }
    // Back in bpm: the source from the clip length (0) and the target follow.
    EXPECT_EQ(view.sourceField.editor.getText(), "0.0000");
}

// 90.5 s is shown as 00:01:30.500 in both fields, since factor 1 keeps target equal to source. In
// clock time only the source editor is disabled, while its selector and label stay enabled.
TEST_F(BoundTimeView, ClockTimeShowsSourceAndTargetAsClockTime)
{
    time().setProperty(ids::sourceTime, 90.5, nullptr);
    time().setProperty(ids::sourceAndTargetUnits, 2, nullptr);
    EXPECT_EQ(view.sourceField.unitSelector.getSelectedItemIndex(), 2);
    EXPECT_EQ(view.targetField.unitSelector.getSelectedItemIndex(), 2);
    EXPECT_EQ(view.sourceField.editor.getText(), "00:01:30.500");
    EXPECT_EQ(view.targetField.editor.getText(), "00:01:30.500");
    EXPECT_FALSE(view.sourceField.editor.isEnabled());
    EXPECT_TRUE(view.sourceField.unitSelector.isEnabled());
    EXPECT_TRUE(view.sourceLabel.isEnabled());
}

// No Controller exists here, so the editor's enabled state changes only when sourceValueEditable
// is written. 3723.25 s is 1 h 2 min 3.25 s, shown as 01:02:03.250.
TEST(TimeViewBinding, EditabilityFollowsTheFlagNotTheUnit)
{
    auto root = fx::createStateTree();
    auto t = timeNode(root);
    t.setProperty(ids::sourceAndTargetUnits, 2, nullptr);
    t.setProperty(ids::sourceValue, 3723.25, nullptr);
    TimeView view;
    view.bindModel(makeTimeModel(root));
    EXPECT_EQ(view.sourceField.unitSelector.getButtonText(), "time");
    EXPECT_EQ(view.sourceField.editor.getText(), "01:02:03.250");
    EXPECT_TRUE(view.sourceField.editor.isEnabled()); // no rules ran: the flag is still true
    t.setProperty(ids::sourceValueEditable, false, nullptr);
    EXPECT_FALSE(view.sourceField.editor.isEnabled());
    t.setProperty(ids::sourceValueEditable, true, nullptr);
    EXPECT_TRUE(view.sourceField.editor.isEnabled());
}

// Unit 3 is outside the three items. The selectors keep showing fps from the previous write, the
// tree keeps 3, and the fields fall back to the numeric converter.
TEST_F(BoundTimeView, UnknownUnitLeavesTheSelectorsAndShowsNumbers)
{
    time().setProperty(ids::sourceAndTargetUnits, 1, nullptr);
    time().setProperty(ids::sourceAndTargetUnits, 3, nullptr);
    EXPECT_EQ(view.sourceField.unitSelector.getButtonText(), "fps");
    EXPECT_EQ(view.targetField.unitSelector.getButtonText(), "fps");
    EXPECT_EQ((int)time()[ids::sourceAndTargetUnits], 3); // not written back by the selectors
    EXPECT_FALSE(usesClockTime());
    EXPECT_EQ(view.sourceField.editor.getText(), "120.00");
}

// The selection maps both ways with id = index + 1. Choosing id 3 writes preset 2, whose source
// 23.976 fps and target 29.970 fps the rules copy into the time node.
TEST_F(BoundTimeView, PresetBoxSelectionAndTheTreeFollowEachOther)
{
    ChangeCounter counter;
    view.presetComboBox.addListener(&counter);

    view.presetComboBox.setSelectedId(3, juce::sendNotificationSync); // the user's choice
    EXPECT_EQ(selectedPreset(), 2);
    EXPECT_EQ(stored(ids::sourceValue), 23.976); // copied by the rules
    EXPECT_EQ(view.sourceField.editor.getText(), "23.976");
    EXPECT_EQ(view.targetField.editor.getText(), "29.970");
    EXPECT_EQ(view.targetField.unitSelector.getButtonText(), "fps");
    EXPECT_EQ(view.presetComboBox.getSelectedId(), 3);

    counter.count = 0;
    // Tree writes select id 6 for index 5 and nothing for −1. The counter stays at 0 because these
    // selections must not notify the combo box's listeners.
    presets().setProperty(ids::selectedPreset, 5, nullptr);
    EXPECT_EQ(view.presetComboBox.getSelectedId(), 6);
    EXPECT_EQ(view.presetComboBox.getText(), "24.00 -> 29.97 fps");
    presets().setProperty(ids::selectedPreset, -1, nullptr);
    EXPECT_EQ(view.presetComboBox.getSelectedId(), 0);
    EXPECT_EQ(view.presetComboBox.getText(), "");
    EXPECT_EQ(counter.count, 0);

    // A new target after a chosen preset clears the choice.
    view.presetComboBox.setSelectedId(1, juce::sendNotificationSync);
    EXPECT_EQ(selectedPreset(), 0);
    typeReplacing(view.targetField.editor, "30");
    press(view.targetField.editor, juce::KeyPress::returnKey);
    EXPECT_EQ(selectedPreset(), -1);
    EXPECT_EQ(view.presetComboBox.getSelectedId(), 0);
    view.presetComboBox.removeListener(&counter);
}

// Preset texts show two decimals for each value. A missing source is shown as 0.00, a missing unit
// as bpm, and a unit outside 0 to 2 as "?".
TEST(TimeViewBinding, PresetTextsOfUnusualPresetNodes)
{
    auto root = fx::createStateTree();
    auto presets = presetsNode(root);
    presets.removeAllChildren(nullptr);
    auto add = [&](const juce::Identifier& type, juce::var source, juce::var target, juce::var unit)
    {
        juce::ValueTree node(type);
        if (!source.isVoid())
            node.setProperty(ids::presetSourceValue, source, nullptr);
        if (!target.isVoid())
            node.setProperty(ids::presetTargetValue, target, nullptr);
        if (!unit.isVoid())
            node.setProperty(ids::presetSourceAndTargetUnits, unit, nullptr);
        presets.appendChild(node, nullptr);
    };
    add(ids::presetNode, 100.0, 50.126, 5);
    add(ids::presetNode, 1.005, 2.0, -1);
    add(ids::presetNode, juce::var(), 24.0, 1);
    add(ids::presetNode, 120.0, 90.0, juce::var());
    // A child of a type other than the preset type still becomes the fifth item.
    add("Other", 10.0, 20.0, 2); // every child counts, whatever its type

    TimeView view;
    view.bindModel(makeTimeModel(root));
    const char* expected[] = {"100.00 -> 50.13 ?", "1.00 -> 2.00 ?", "0.00 -> 24.00 fps",
                              "120.00 -> 90.00 bpm", "10.00 -> 20.00 time"};
    ASSERT_EQ(view.presetComboBox.getNumItems(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(view.presetComboBox.getItemText(i), expected[i]);

    // Index 4 selects id 5. Index 5 has no sixth item, so the box shows no selection and empty
    // text.
    presets.setProperty(ids::selectedPreset, 4, nullptr);
    EXPECT_EQ(view.presetComboBox.getSelectedId(), 5);
    presets.setProperty(ids::selectedPreset, 5, nullptr); // no such item: nothing selected
    EXPECT_EQ(view.presetComboBox.getSelectedId(), 0);
    EXPECT_EQ(view.presetComboBox.getText(), "");
}

// A double click (click count 2) and an alt click each return the slider to the middle. The middle
// is position 0.5, which writes factor 1.
TEST_F(BoundTimeView, DoubleOrAltClickReturnsTheSliderToTheMiddle)
{
    time().setProperty(ids::stretchFactor, 2.0, nullptr);
    view.factorSlider.mouseDoubleClick(mouseEvent(view.factorSlider, {}, 2));
    EXPECT_DOUBLE_EQ(view.factorSlider.getValue(), 0.5);
    EXPECT_DOUBLE_EQ(stored(ids::stretchFactor), 1.0);

    time().setProperty(ids::stretchFactor, 3.0, nullptr);
    const juce::ModifierKeys altClick(juce::ModifierKeys::altModifier |
                                      juce::ModifierKeys::leftButtonModifier);
    view.factorSlider.mouseDown(mouseEvent(view.factorSlider, altClick));
    view.factorSlider.mouseUp(mouseEvent(view.factorSlider, altClick));
    EXPECT_DOUBLE_EQ(stored(ids::stretchFactor), 1.0);
}

// The pixels sit at y 126, below the fields (96+27=123) and inside the boxes (75+55=130). x 155
// lies in the gap between the source box, which ends at 152, and the preset box, which starts at
// 159.
TEST_F(BoundTimeView, SnapshotShowsBoxesTitleAndPresetBoxInTheirColours)
{
    const auto image = view.createComponentSnapshot(view.getLocalBounds(), true, 1.0f);
    // Inside each column's box, clear of its children.
    EXPECT_EQ(image.getPixelAt(10, 126).getARGB(), 0xff2e2e2eu);  // source column
    EXPECT_EQ(image.getPixelAt(162, 126).getARGB(), 0xff2e2e2eu); // preset column, below the box
    EXPECT_EQ(image.getPixelAt(440, 126).getARGB(), 0xff2e2e2eu); // target column
    EXPECT_EQ(image.getPixelAt(155, 126).getAlpha(), 0);          // the gap between two columns

    // The title: its palette grey at the alpha 0x33, and nothing more opaque.
    int titlePixels = 0, maxAlpha = 0;
    // The scan covers the left part of the title's bounds, from x 14 and y 7 to 38.
    for (int y = 7; y < 38; ++y)
        for (int x = 14; x < 120; ++x)
        {
            const auto p = image.getPixelAt(x, y);
            if (p.getAlpha() == 0)
                continue;
            ++titlePixels;
            maxAlpha = juce::jmax(maxAlpha, (int)p.getAlpha());
            if (p.getAlpha() >= 0x30) // fainter edge pixels lose their colour's precision
            {
                // Stored premultiplied: un-premultiplying at alpha a is exact only to about 255 / a,
                // and how a glyph's edge lands on the pixel grid varies with the glyph cache's state.
                const double tolerance = 255.0 / p.getAlpha() + 1.0;
                EXPECT_NEAR(p.getRed(), 0x9c, tolerance);
                EXPECT_NEAR(p.getBlue(), 0x9c, tolerance);
            }
        }
    EXPECT_GT(titlePixels, 50);
    EXPECT_NEAR(maxAlpha, 0x33, 2);

    // The preset box: its face, and "Select preset" in the accent colour (cyan: blue above red).
    EXPECT_EQ(image.getPixelAt(180, 120).getARGB(), 0xff363636u);
    int accentPixels = 0;
    // The scan covers the combo box's area at x 166 and y 96 to 123, counting pixels whose blue
    // clearly exceeds their red.
    for (int y = 96; y < 123; ++y)
        for (int x = 166; x < 270; ++x)
        {
            const auto p = image.getPixelAt(x, y);
            if (p.getBlue() > p.getRed() + 0x20)
                ++accentPixels;
        }
    EXPECT_GT(accentPixels, 20);
}

// Escape empties the field, and the focus loss then commits an empty text. An empty text cannot be
// read as a number, so nothing is written and the field shows the stored 1.5 again.
TEST_F(BoundTimeView, EscapeInTheFactorFieldKeepsTheFactor)
{
    time().setProperty(ids::stretchFactor, 1.5, nullptr);
    typeReplacing(view.factorEditor, "3");
    press(view.factorEditor, juce::KeyPress::escapeKey); // the style empties the field
    loseFocus(view.factorEditor);                        // the empty text cannot be read
    EXPECT_EQ(stored(ids::stretchFactor), 1.5);
    EXPECT_EQ(view.factorEditor.getText(), "1.5000");
}
