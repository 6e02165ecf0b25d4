/*
 * Checks how TextEditorWithUnit splits its width between the editor and the unit selector on a
 * resize. With a fixed width of 0 the selector is as wide as its widest unit plus 16, otherwise it
 * takes the fixed width. It never gets more than the whole width, and the editor takes whatever is
 * left, down to zero. Units added later count only from the next resize.
 */
#include <widgets/TextEditorWithUnit.h>

#include <gtest/gtest.h>

using brenvik::TextEditorWithUnit;

namespace
{
int widestUnit(TextEditorWithUnit& t, const juce::StringArray& units, int height)
{
    const auto font = t.unitSelector.getLookAndFeel().getTextButtonFont(t.unitSelector, height);
    float widest = 0;
    for (auto& u : units)
        widest = juce::jmax(widest, font.getStringWidthFloat(u));
    // Truncates the widest text width and adds 16, which is the selector width the first case
    // expects.
    return (int)widest + 16;
}
} // namespace

TEST(TextEditorWithUnit, SelectorWidths)
{
    struct Case
    {
        int fixedWidth, width;
        juce::StringArray units;
        // The fixed width of 40 is larger than the total of 30, so the selector shows 30 wide and
        // the editor gets jmax(30 - 30, 0) = 0; with no units the selector is only the 16 of
        // padding.
        int expectedUnitWidth; // -1: the widest unit plus 16
    } cases[] = {{0, 120, {"bpm", "fps", "time"}, -1},
                 {40, 30, {"bpm"}, 30},
                 {0, 100, {}, 16},
                 {40, 100, {"semitones"}, 40}};
    for (auto& k : cases)
    {
        TextEditorWithUnit t(k.fixedWidth);
        // The editor comes first and the selector second among the children.
        EXPECT_EQ(t.getIndexOfChildComponent(&t.editor), 0);
        EXPECT_EQ(t.getIndexOfChildComponent(&t.unitSelector), 1);
        for (auto& u : k.units)
            t.unitSelector.addItem(u);
        t.setSize(k.width, 24);
        const int w = k.expectedUnitWidth >= 0 ? k.expectedUnitWidth : widestUnit(t, k.units, 24);
        const int shown = juce::jmin(k.width, w);
        EXPECT_EQ(t.unitSelector.getBounds(), juce::Rectangle<int>(k.width - shown, 0, shown, 24));
        EXPECT_EQ(t.editor.getBounds(), juce::Rectangle<int>(0, 0, juce::jmax(k.width - w, 0), 24));
    }
}

TEST(TextEditorWithUnit, UnitsAddedLaterWaitForTheNextResize)
{
    TextEditorWithUnit t(0);
    t.setSize(200, 24);
    // Before any unit is added the selector is only the 16 of padding.
    EXPECT_EQ(t.unitSelector.getWidth(), 16);
    t.unitSelector.addItem("a much longer unit");
    // Adding an item does not relayout the component.
    EXPECT_EQ(t.unitSelector.getWidth(), 16);
    t.setSize(201, 24);
    EXPECT_GT(t.unitSelector.getWidth(), 16);
}
