/*
 * Tests the style helpers that attach look-and-feels to controls: view selectors, the information
 * button, the factor slider and its marks, plain text fields and fields with a unit selector, the
 * numeric input filter, the mode button and labels, and finally which look-and-feels outlive their
 * controls. Visual checks draw a button's background through its look-and-feel, or snapshot a
 * component, and compare pixels with palette colours; filledWith and freeOf test whole rectangles.
 * Shared look-and-feels are recognised by pointer identity across controls and weak references
 * that survive deletion, owned ones by being distinct per control and disappearing after their
 * controls.
 */
#include "StyleTestSupport.h"

#include <lookandfeel/WidgetLookAndFeels.h>
#include <styles/Backgrounds.h>
#include <styles/ControlStyles.h>
#include <styles/EditorResources.h>
#include <styles/Palette.h>

#include <gtest/gtest.h>

#include <vector>

using namespace brenvik;
using namespace brenvik::fluxanoAAX;
using styletest::hex;
using styletest::near;

namespace
{
// Draws a button's background through its look-and-feel with a chosen highlight.
juce::Image buttonBackground(juce::Button& button, bool highlighted)
{
    // The button is never drawn pressed and the background colour is transparent, so only the
    // toggle state, the enabled state and the highlight flag choose the look.
    return styletest::draw(button.getWidth(), button.getHeight(),
                           [&](juce::Graphics& g)
                           {
                               button.getLookAndFeel().drawButtonBackground(
                                   g, button, juce::Colours::transparentBlack, highlighted, false);
                           });
}

// Whether every pixel of the rectangle has the colour.
bool filledWith(const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    // An empty rectangle counts as filled.
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt(x, y).getARGB() != colour.getARGB())
                return false;
    return true;
}

// Whether no pixel of the rectangle has the colour.
bool freeOf(const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    // An empty rectangle counts as free.
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt(x, y).getARGB() == colour.getARGB())
                return false;
    return true;
}
} // namespace

// --- view selectors ---------------------------------------------------------------------------------

TEST(ViewSelectorStyle, OneSharedLookAndFeelAndJoinedEdges)
{
    juce::TextButton timeOnly, timeAndPitch, otherTimeOnly, otherTimeAndPitch;
    ViewSelectorStyle::apply(timeOnly, timeAndPitch);
    ViewSelectorStyle::apply(otherTimeOnly, otherTimeAndPitch);
    // The left button joins on its right and the right button on its left, so the pair draws as
    // one control.
    EXPECT_EQ(timeOnly.getConnectedEdgeFlags(), juce::Button::ConnectedOnRight);
    EXPECT_EQ(timeAndPitch.getConnectedEdgeFlags(), juce::Button::ConnectedOnLeft);
    // Both pairs get the same look-and-feel object.
    auto* shared = &timeOnly.getLookAndFeel();
    EXPECT_NE(dynamic_cast<DrawHelperLookAndFeel*>(shared), nullptr);
    EXPECT_EQ(&timeAndPitch.getLookAndFeel(), shared);
    EXPECT_EQ(&otherTimeOnly.getLookAndFeel(), shared);
    EXPECT_EQ(&otherTimeAndPitch.getLookAndFeel(), shared);

    // Deleting styled buttons never deletes the shared look-and-feel.
    juce::WeakReference<juce::LookAndFeel> weak(shared);
    {
        juce::TextButton a, b;
        ViewSelectorStyle::apply(a, b);
    }
    styletest::pump();
    EXPECT_NE(weak.get(), nullptr);
}

TEST(ViewSelectorStyle, IconBarsAndColoursByState)
{
    juce::TextButton timeOnly, timeAndPitch;
    ViewSelectorStyle::apply(timeOnly, timeAndPitch);
    timeOnly.setSize(25, 22);
    timeAndPitch.setSize(25, 22);
    const juce::Colour white(0xffffffff), grey(0xff666666), hover(0xff909090);
    // In a 25 × 22 button the upper bar covers rows 5 to 9 and the lower bar rows 12 to 16,
    // columns 5 to 19, with a two-row gap between them.
    const juce::Rectangle<int> bar1(5, 5, 15, 5), bar2(5, 12, 15, 5), gap(5, 10, 15, 2);

    // Off, not under the mouse: the one view's bar in grey; nothing below it.
    auto image = buttonBackground(timeOnly, false);
    EXPECT_TRUE(filledWith(image, bar1, grey));
    EXPECT_TRUE(freeOf(image, bar2.withTrimmedTop(1), grey));
    // The top edge pixel shows the plain outline colour of the default style.
    EXPECT_TRUE(near(image.getPixelAt(12, 0), juce::Colour(0xff666666))) << hex(image.getPixelAt(12, 0));

    // Under the mouse: the lighter grey and the highlighted outline.
    image = buttonBackground(timeOnly, true);
    EXPECT_TRUE(filledWith(image, bar1, hover));
    EXPECT_TRUE(near(image.getPixelAt(12, 0), juce::Colour(0xffa5a5a5))) << hex(image.getPixelAt(12, 0));

    // On: both views' bars in white with the pressed outline, whatever the mouse does.
    timeAndPitch.setToggleState(true, juce::dontSendNotification);
    for (bool highlighted : {false, true})
    {
        image = buttonBackground(timeAndPitch, highlighted);
        EXPECT_TRUE(filledWith(image, bar1, white));
        EXPECT_TRUE(filledWith(image, bar2, white));
        // The gap is not all white, so the two bars are drawn apart.
        EXPECT_FALSE(filledWith(image, gap, white));
        EXPECT_TRUE(near(image.getPixelAt(12, 0), juce::Colour(0xfff1f1f1))) << hex(image.getPixelAt(12, 0));
    }

    // Joined on both sides: no icon.
    juce::TextButton middle;
    // A third button borrows the shared look-and-feel; joined on both sides it draws neither bar.
    middle.setLookAndFeel(&timeOnly.getLookAndFeel());
    middle.setConnectedEdges(juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    middle.setSize(25, 22);
    image = buttonBackground(middle, false);
    EXPECT_TRUE(freeOf(image, bar1, grey));
    EXPECT_TRUE(freeOf(image, bar2, grey));
    middle.setLookAndFeel(nullptr);
}

// --- information button ---------------------------------------------------------------------------

TEST(InfoButtonStyle, SharedLookAndFeelWithTheQuestionMark)
{
    juce::TextButton a, b;
    // Both buttons get one shared look-and-feel of the product-information kind, holding a 28 × 28
    // icon.
    InfoButtonStyle::apply(a);
    InfoButtonStyle::apply(b);
    EXPECT_EQ(a.getConnectedEdgeFlags(), juce::Button::ConnectedOnLeft);
    auto* lookAndFeel = dynamic_cast<ProductInformationLookAndFeel*>(&a.getLookAndFeel());
    ASSERT_NE(lookAndFeel, nullptr);
    EXPECT_EQ(&b.getLookAndFeel(), lookAndFeel);
    ASSERT_TRUE(lookAndFeel->leftConnectedButtonImage.isValid());
    EXPECT_EQ(lookAndFeel->leftConnectedButtonImage.getWidth(), 28);
    EXPECT_EQ(lookAndFeel->leftConnectedButtonImage.getHeight(), 28);
}

TEST(InfoButtonStyle, IconInTheOutlineColourOfTheState)
{
    juce::Component parent;
    juce::TextButton button;
    parent.addAndMakeVisible(button);
    InfoButtonStyle::apply(button);
    button.setSize(40, 30);

    // The icon fits unscaled: 28 x 28 centred at (6, 1). Take an opaque pixel of the question mark.
    const auto icon =
        juce::ImageFileFormat::loadFrom(resources::questionMarkPng, resources::questionMarkPngSize);
    int ix = -1, iy = -1;
    // Finds the first fully opaque pixel of the icon row by row; the ix < 0 conditions stop both
    // loops once found.
    for (int y = 0; y < 28 && ix < 0; ++y)
        for (int x = 0; x < 28 && ix < 0; ++x)
            if (icon.getPixelAt(x, y).getAlpha() == 0xff)
                ix = x, iy = y;
    ASSERT_GE(ix, 0);
    // A 28 × 28 icon centred in a 40 × 30 button starts at ((40 − 28) / 2, (30 − 28) / 2) = (6,
    // 1).
    const int px = 6 + ix, py = 1 + iy;

    auto image = buttonBackground(button, false);
    // The icon is drawn in the outline colour of the state: 0xff666666 normally, 0xffa5a5a5 under
    // the mouse.
    EXPECT_TRUE(near(image.getPixelAt(px, py), juce::Colour(0xff666666))) << hex(image.getPixelAt(px, py));
    image = buttonBackground(button, true);
    EXPECT_TRUE(near(image.getPixelAt(px, py), juce::Colour(0xffa5a5a5))) << hex(image.getPixelAt(px, py));
    // Disabled: the 0x66666666 outline colour over the 0xff363636 face.
    parent.setEnabled(false);
    image = buttonBackground(button, false);
    // The translucent disabled outline colour blended over the face colour.
    const auto expected = juce::Colour(0xff363636).overlaidWith(juce::Colour(0x66666666));
    EXPECT_TRUE(near(image.getPixelAt(px, py), expected)) << hex(image.getPixelAt(px, py));
}

// --- factor slider ---------------------------------------------------------------------------------

namespace
{
struct StyledSlider
{
    StyledSlider()
    {
        // Range and value are set before styling, so the thumb sits in the middle of a 200 × 40
        // slider.
        slider.setRange(0.0, 1.0, 0.0);
        slider.setValue(0.5, juce::dontSendNotification);
        FactorSliderStyle::apply(slider);
        slider.setBounds(0, 0, 200, 40);
    }
    FactorSliderStyleLookAndFeel& lookAndFeel()
    {
        // A reference dynamic_cast throws std::bad_cast if the slider was not styled.
        return dynamic_cast<FactorSliderStyleLookAndFeel&>(slider.getLookAndFeel());
    }
    juce::Slider slider;
};

std::list<FactorSliderStyle::Mark> stretchMarks()
{
    // Marks at 0, 0.5 and 1 with texts only in the last field, which this file treats as the upper
    // side.
    return {{0.0f, {}, "25%"}, {0.5f, {}, "100%"}, {1.0f, {}, "400%"}};
}

// The row of the one-pixel track: the rows at x = 2 painted in the track colour.
juce::Array<int> trackRows(const juce::Image& image, juce::Colour colour)
{
    // Scans column x = 2 from top to bottom for pixels exactly in the track colour.
    juce::Array<int> rows;
    for (int y = 0; y < image.getHeight(); ++y)
        if (image.getPixelAt(2, y).getARGB() == colour.getARGB())
            rows.add(y);
    return rows;
}
} // namespace

TEST(FactorSliderStyle, OwnedLookAndFeelAndSliderSettings)
{
    StyledSlider s;
    auto* lookAndFeel = dynamic_cast<FactorSliderStyleLookAndFeel*>(&s.slider.getLookAndFeel());
    ASSERT_NE(lookAndFeel, nullptr);
    // Freshly styled, the look-and-feel has no marks and no track offset.
    EXPECT_TRUE(lookAndFeel->marks.empty());
    EXPECT_EQ(lookAndFeel->thumbWidth, 14.0f);
    EXPECT_EQ(lookAndFeel->thumbHeight, 6.0f);
    EXPECT_EQ(lookAndFeel->thumbCornerSize, 3.5f);
    EXPECT_EQ(lookAndFeel->thumbOutlineThickness, 1.0f);
    EXPECT_EQ(lookAndFeel->markTextGap, 4.0f);
    EXPECT_EQ(lookAndFeel->trackOffset, 0.0f);
    EXPECT_EQ(s.slider.getSliderStyle(), juce::Slider::LinearHorizontal);
    EXPECT_EQ(s.slider.getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_TRUE(s.slider.getWantsKeyboardFocus());

    // Each slider has its own.
    StyledSlider other;
    EXPECT_NE(&other.slider.getLookAndFeel(), &s.slider.getLookAndFeel());
}

TEST(FactorSliderStyle, UpperMarksMoveTheTrackDownAndSitAgainstTheEdges)
{
    StyledSlider s;
    FactorSliderStyle::setMarks(s.slider, stretchMarks());
    // Upper texts move the track down by 7: the 40-pixel slider's centre row 20 becomes 27.
    EXPECT_EQ(s.lookAndFeel().trackOffset, 7.0f);
    EXPECT_EQ(s.lookAndFeel().marks.size(), 3u);

    const auto image = styletest::snapshot(s.slider);
    EXPECT_EQ(trackRows(image, iconColour), juce::Array<int>({27})); // centre 20, moved down 7

    // The texts: 10 high, centred 10 above the track line, "25%" flush left, "400%" flush right.
    const auto text = styletest::boundsOfColour(image, accentColour);
    ASSERT_FALSE(text.isEmpty());
    // The text box, 10 high and centred 10 above row 27, spans rows 12 to 22.
    EXPECT_GE(text.getY(), 12);
    EXPECT_LE(text.getBottom(), 22);
    // The outer texts reach both edges of the 200-pixel slider.
    EXPECT_LE(text.getX(), 2);
    EXPECT_GE(text.getRight(), 197);
    // "100%" is centred: text in the middle columns, none just inside the gaps beside it.
    const auto middle = styletest::boundsOfColour(image.getClippedImage({70, 0, 60, 40}), accentColour);
    ASSERT_FALSE(middle.isEmpty());
    EXPECT_NEAR(70 + middle.getCentreX(), 100, 2);

    // The thumb: the transparent-cyan halo inside a 0xff9effff outline, centred on the track line.
    const int cx = juce::roundToInt(s.slider.getPositionOfValue(0.5));
    // The thumb, 6 high and centred on row 27, has its halo at row 26 and its outline at rows 24
    // and 30; rows 22 and 32 lie outside it.
    EXPECT_TRUE(near(image.getPixelAt(cx, 26), juce::Colour(0x1900ffff), 3)) << hex(image.getPixelAt(cx, 26));
    EXPECT_TRUE(near(image.getPixelAt(cx, 24), juce::Colour(0xff9effff), 3)) << hex(image.getPixelAt(cx, 24));
    EXPECT_TRUE(near(image.getPixelAt(cx, 30), juce::Colour(0xff9effff), 3)) << hex(image.getPixelAt(cx, 30));
    EXPECT_EQ(image.getPixelAt(cx, 22).getAlpha(), 0);
    EXPECT_EQ(image.getPixelAt(cx, 32).getAlpha(), 0);
}

TEST(FactorSliderStyle, TrackOffsetByTheSidesThatHaveTexts)
{
    using Marks = std::list<FactorSliderStyle::Mark>;
    const Marks lowerOnly{{0.5f, "-12", {}}};
    const Marks bothOnOneMark{{0.5f, "a", "b"}};
    const Marks bothOnTwoMarks{{0.2f, "a", {}}, {0.8f, {}, "b"}};
    const Marks noTexts{{0.5f, {}, {}}};
    // Texts on the lower side only give −7 (track row 13), on the upper side only +7 (row 27);
    // texts on both sides or none keep the previous offset, which starts at 0 on a new slider, so
    // emptied marks leave the track down.
    const struct
    {
        std::vector<Marks> calls; // in order
        float offset;
        int trackRow;
        bool texts;
    } cases[] = {
        {{lowerOnly}, -7.0f, 13, true},                    // lower texts only: up
        {{stretchMarks(), {}}, 7.0f, 27, false},           // emptied: the track stays down
        {{stretchMarks(), bothOnOneMark}, 7.0f, 27, true}, // both sides: unchanged
        {{lowerOnly, bothOnTwoMarks}, -7.0f, 13, true},    // both sides on different marks: unchanged
        {{noTexts}, 0.0f, 20, false},                      // no texts at all
        {{lowerOnly, stretchMarks()}, 7.0f, 27, true},     // from one side to the other
    };
    for (const auto& c : cases)
    {
        StyledSlider s;
        for (const auto& marks : c.calls)
            FactorSliderStyle::setMarks(s.slider, marks);
        EXPECT_EQ(s.lookAndFeel().trackOffset, c.offset);
        // Each call replaces the marks, so only the last call's count remains.
        EXPECT_EQ(s.lookAndFeel().marks.size(), c.calls.back().size());
        const auto image = styletest::snapshot(s.slider);
        EXPECT_EQ(trackRows(image, iconColour), juce::Array<int>({c.trackRow})) << c.offset;
        // Text pixels appear exactly when some mark has a text.
        EXPECT_EQ(!styletest::boundsOfColour(image, accentColour).isEmpty(), c.texts) << c.offset;
    }
}

TEST(FactorSliderStyle, LowerTextsSitElevenBelowTheTrack)
{
    StyledSlider s;
    FactorSliderStyle::setMarks(s.slider, {{0.5f, "0st", {}}});
    const auto image = styletest::snapshot(s.slider);
    const auto text = styletest::boundsOfColour(image, accentColour);
    ASSERT_FALSE(text.isEmpty());
    // Track at 13; the text's 10-pixel box is centred 11 below it, at 24.
    EXPECT_GE(text.getY(), 19);
    EXPECT_LE(text.getBottom(), 29);
    EXPECT_NEAR(text.getCentreX(), 100, 2);
}

TEST(FactorSliderStyle, SetMarksOnAnotherSliderDoesNothing)
{
    juce::Slider plain;
    // On a slider without the factor style, setMarks leaves its look-and-feel as it was.
    FactorSliderStyle::setMarks(plain, stretchMarks());
    EXPECT_EQ(dynamic_cast<FactorSliderStyleLookAndFeel*>(&plain.getLookAndFeel()), nullptr);
}

TEST(FactorSliderStyle, DisabledSliderDrawsTheSame)
{
    juce::Component parent;
    StyledSlider s;
    parent.addAndMakeVisible(s.slider);
    FactorSliderStyle::setMarks(s.slider, stretchMarks());
    const auto enabled = styletest::snapshot(s.slider);
    parent.setEnabled(false);
    const auto disabled = styletest::snapshot(s.slider);
    // Every pixel matches, so the enabled state does not change the drawing.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 200; ++x)
            ASSERT_EQ(enabled.getPixelAt(x, y).getARGB(), disabled.getPixelAt(x, y).getARGB())
                << x << "," << y;
}

// --- text fields ---------------------------------------------------------------------------------

TEST(TextEditorStyle, ColoursIndentsAndOwnedLookAndFeel)
{
    juce::TextEditor editor;
    TextEditorStyle::apply(editor, "x");
    auto* lookAndFeel = dynamic_cast<TextEditorLookAndFeel*>(&editor.getLookAndFeel());
    ASSERT_NE(lookAndFeel, nullptr);
    EXPECT_EQ(lookAndFeel->backgroundText, "x");
    // The look-and-feel also acts as a listener of the editor.
    EXPECT_NE(dynamic_cast<juce::TextEditor::Listener*>(lookAndFeel), nullptr);

    // Background and both outlines are fully transparent, so the field's own frame comes from
    // elsewhere.
    const struct
    {
        int id;
        juce::uint32 argb;
    } colours[] = {
        {juce::TextEditor::backgroundColourId, 0x00000000},
        {juce::TextEditor::outlineColourId, 0x00000000},
        {juce::TextEditor::focusedOutlineColourId, 0x00000000},
        {juce::TextEditor::highlightColourId, 0xffd3d3d3},
        {juce::TextEditor::textColourId, 0xff73e0e0},
        {juce::TextEditor::highlightedTextColourId, 0xff555555},
        {juce::CaretComponent::caretColourId, 0xff73e0e0},
    };
    for (const auto& row : colours)
    {
        EXPECT_TRUE(editor.isColourSpecified(row.id)) << std::hex << row.id;
        EXPECT_EQ(editor.findColour(row.id).getARGB(), row.argb) << std::hex << row.id;
    }
    // The left indent leaves room for the background text: its width rounded up plus 4; without a
    // background text it is just 4.
    EXPECT_EQ(editor.getLeftIndent(), (int)std::ceil(editor.getFont().getStringWidthFloat("x")) + 4);
    EXPECT_GT(editor.getLeftIndent(), 4);
    EXPECT_EQ(editor.getTopIndent(), 4);
    EXPECT_FALSE(editor.isPopupMenuEnabled());

    juce::TextEditor plain;
    TextEditorStyle::apply(plain, {});
    EXPECT_EQ(plain.getLeftIndent(), 4);
    // Each styled editor gets its own look-and-feel.
    EXPECT_NE(&plain.getLookAndFeel(), &editor.getLookAndFeel());
}

TEST(TextEditorStyle, EscapeEmptiesTheFieldReturnKeepsIt)
{
    juce::TextEditor editor;
    TextEditorStyle::apply(editor, "x");
    auto& styleListener = dynamic_cast<juce::TextEditor::Listener&>(editor.getLookAndFeel());
    editor.insertTextAtCaret("1.5");

    // The listener methods are called directly: Return keeps the text, Escape empties it.
    styleListener.textEditorReturnKeyPressed(editor);
    EXPECT_EQ(editor.getText(), "1.5");
    styleListener.textEditorEscapeKeyPressed(editor);
    EXPECT_EQ(editor.getText(), "");
    // The undo history went with the text.
    editor.undo();
    EXPECT_EQ(editor.getText(), "");
}

TEST(NumericInputFilter, KeepsDigitsSignsAndPointsUpToTheMaximum)
{
    // Digits, '+' and '.' are kept; '-', ',', ':' and letters are dropped; "1234567" with a
    // maximum of 6 keeps only "123456".
    const struct
    {
        int maxLength;
        const char* typed;
        const char* kept;
    } cases[] = {
        {9, "1.5", "1.5"},        {9, "+2", "+2"},      {9, "-3", "3"}, {9, "1,25", "125"},
        {6, "1234567", "123456"}, {9, "12:30", "1230"}, {9, "abc", ""}, {9, "1e5", "15"},
    };
    for (const auto& c : cases)
    {
        juce::TextEditor editor;
        setNumericInputFilter(editor, c.maxLength);
        editor.insertTextAtCaret(c.typed);
        EXPECT_EQ(editor.getText(), juce::String(c.kept)) << c.typed;
    }
}

TEST(TextEditorWithUnitStyle, FieldAndSelectorDrawnAsOneControl)
{
    TextEditorWithUnit field(39);
    TextEditorWithUnitStyle::apply(field);
    auto* selectorLookAndFeel =
        dynamic_cast<TextEditorWithUnitLookAndFeel*>(&field.unitSelector.getLookAndFeel());
    auto* editorLookAndFeel = dynamic_cast<TextEditorWithUnitLookAndFeel*>(&field.editor.getLookAndFeel());
    ASSERT_NE(selectorLookAndFeel, nullptr);
    ASSERT_NE(editorLookAndFeel, nullptr);
    // Editor and selector each get their own look-and-feel of the same type.
    EXPECT_NE(selectorLookAndFeel, editorLookAndFeel);
    EXPECT_EQ(field.unitSelector.findColour(juce::TextButton::textColourOffId).getARGB(), 0xff73e0e0u);
    EXPECT_EQ(field.editor.findColour(juce::TextEditor::textColourId).getARGB(), 0xff73e0e0u);
    EXPECT_EQ(field.editor.getLeftIndent(), 4);
    EXPECT_EQ(field.editor.getTopIndent(), 4);
    EXPECT_FALSE(field.editor.isPopupMenuEnabled());

    // Square where they meet: the editor's top-right and the selector's top-left pixels are outline.
    field.setBounds(0, 0, 120, 22);
    const auto image = styletest::snapshot(field);
    const int joint = field.unitSelector.getX();
    // The selector's fixed width of 39 puts the joint at 120 − 39 = 81.
    EXPECT_EQ(joint, 120 - 39);
    EXPECT_TRUE(near(image.getPixelAt(joint - 1, 0), juce::Colour(0xff666666), 3))
        << hex(image.getPixelAt(joint - 1, 0));
    EXPECT_TRUE(near(image.getPixelAt(joint, 0), juce::Colour(0xff666666), 3))
        << hex(image.getPixelAt(joint, 0));
    // The outer corners are partly transparent, so only the inner joint is square.
    EXPECT_LT(image.getPixelAt(0, 0).getAlpha(), 0xc0); // the outer corners stay round
    EXPECT_LT(image.getPixelAt(119, 0).getAlpha(), 0xc0);
}

TEST(TextEditorWithUnitStyle, EscapeStillEmptiesTheField)
{
    // The text style's look-and-feel stays the editor's listener after being replaced.
    TextEditorWithUnit field(39);
    TextEditorWithUnitStyle::apply(field);
    field.editor.setText("42", false);
    juce::KeyPress escape(juce::KeyPress::escapeKey);
    // The Escape key goes through the editor's own key handling and must still reach the style's
    // listener after the unit style replaced the look-and-feel.
    field.editor.keyPressed(escape);
    styletest::pump();
    EXPECT_EQ(field.editor.getText(), "");
}

// --- mode button ---------------------------------------------------------------------------------

TEST(ModeButtonStyle, ColoursFollowTheSelectedItem)
{
    CyclingSelectorButton modeButton;
    modeButton.addItem("general mode");
    modeButton.addItem("dialogue mode");
    ModeButtonStyle::apply(modeButton);
    modeButton.setBounds(0, 0, 120, 24);
    auto* lookAndFeel = dynamic_cast<ButtonLookAndFeel*>(&modeButton.getLookAndFeel());
    ASSERT_NE(lookAndFeel, nullptr);
    // keepStyleFill is off, so the fill follows the button's colours, which change with the
    // selected item.
    EXPECT_FALSE(lookAndFeel->keepStyleFill);

    const auto check = [&](juce::uint32 text, juce::uint32 fill)
    {
        EXPECT_EQ(modeButton.findColour(juce::TextButton::textColourOffId).getARGB(), text);
        EXPECT_EQ(modeButton.findColour(juce::TextButton::buttonColourId).getARGB(), fill);
        const auto image = styletest::snapshot(modeButton);
        // Pixel (10, 18) inside the 120 × 24 button shows the fill colour directly.
        EXPECT_EQ(image.getPixelAt(10, 18).getARGB(), fill) << hex(image.getPixelAt(10, 18));
    };
    // Item 0 gives grey text on no fill; item 1 gives dark text on the accent fill.
    check(0xff9c9c9c, 0x00000000);
    modeButton.setSelectedItemIndex(1);
    check(0xff525252, 0xff73e0e0);
    // The dark text colour 0xff525252 is labelTextColour darkened by 0.9.
    EXPECT_EQ(labelTextColour.darker(0.9f).getARGB(), 0xff525252u);
    modeButton.setSelectedItemIndex(0);
    check(0xff9c9c9c, 0x00000000);
}

TEST(ModeButtonStyle, AppliedAtTheSecondItemStartsFilled)
{
    CyclingSelectorButton modeButton;
    modeButton.addItem("general mode");
    modeButton.addItem("dialogue mode");
    modeButton.setSelectedItemIndex(1);
    // Applying the style while item 1 is selected sets the filled colours at once.
    ModeButtonStyle::apply(modeButton);
    EXPECT_EQ(modeButton.findColour(juce::TextButton::buttonColourId).getARGB(), 0xff73e0e0u);
}

// --- labels ---------------------------------------------------------------------------------

TEST(LabelStyle, SharedLookAndFeelFontAndColour)
{
    juce::Label label;
    LabelStyle::apply(label, 36.0f, juce::Justification::topLeft, juce::Colour(0x339c9c9c));
    // Labels share the look-and-feel and get no border, Roboto Medium at the given height, the
    // given colour and the given justification.
    EXPECT_EQ(&label.getLookAndFeel(), &fluxanoAAX::getSharedLookAndFeel());
    EXPECT_EQ(label.getBorderSize(), juce::BorderSize<int>(0));
    EXPECT_EQ(label.getFont().getTypefaceName(), "Roboto");
    EXPECT_EQ(label.getFont().getTypefaceStyle(), "Medium");
    EXPECT_EQ(label.getFont().getHeight(), 36.0f);
    EXPECT_EQ(label.findColour(juce::Label::textColourId).getARGB(), 0x339c9c9cu);
    EXPECT_EQ(label.getJustificationType(), juce::Justification(juce::Justification::topLeft));
}

// --- lifetimes ---------------------------------------------------------------------------------

TEST(ControlStyles, OwnedLookAndFeelsGoAfterTheirControlsSharedOnesStay)
{
    struct View : juce::Component
    {
        // Styles every kind of control the way a real view does, then adds them all as children.
        View()
        {
            FactorSliderStyle::apply(slider);
            TextEditorStyle::apply(editor, "x");
            TextEditorWithUnitStyle::apply(field);
            modeButton.addItem("general mode");
            modeButton.addItem("dialogue mode");
            ModeButtonStyle::apply(modeButton);
            ViewSelectorStyle::apply(timeOnly, timeAndPitch);
            InfoButtonStyle::apply(info);
            LabelStyle::apply(label, 14.0f, juce::Justification::topLeft, labelTextColour);
            for (auto* c : std::initializer_list<juce::Component*>{&slider, &editor, &field, &modeButton,
                                                                   &timeOnly, &timeAndPitch, &info, &label})
                addAndMakeVisible(c);
        }
        juce::Slider slider;
        juce::TextEditor editor;
        TextEditorWithUnit field{39};
        CyclingSelectorButton modeButton;
        juce::TextButton timeOnly, timeAndPitch, info;
        juce::Label label;
    };

    auto view = std::make_unique<View>();
    view->setBounds(0, 0, 400, 300);
    // Weak references show which look-and-feels still exist after the view is destroyed.
    juce::Array<juce::WeakReference<juce::LookAndFeel>> owned, shared;
    for (auto* c : std::initializer_list<juce::Component*>{&view->slider, &view->editor, &view->field.editor,
                                                           &view->field.unitSelector, &view->modeButton})
        owned.add(&c->getLookAndFeel());
    for (auto* c : std::initializer_list<juce::Component*>{&view->timeOnly, &view->info, &view->label})
        shared.add(&c->getLookAndFeel());
    styletest::snapshot(*view); // drawn once with everything in place

    // Destroying the view destroys all its controls.
    view.reset();
    for (auto& w : owned)
        EXPECT_NE(w.get(), nullptr); // still there when the controls have gone
    styletest::pump();
    // After styletest::pump the owned look-and-feels are gone, while the shared ones used by the
    // selectors, the information button and the label remain.
    for (auto& w : owned)
        EXPECT_EQ(w.get(), nullptr);
    for (auto& w : shared)
        EXPECT_NE(w.get(), nullptr);
}
