/*
 * Checks PitchView first on its own, for its texts, look-and-feels, child order and layout at
 * three sizes, and then bound through bindModel to a model made from a fresh state tree. The bound
 * tests follow the pitch factor, display unit, formant preservation and voicing between the
 * controls and the tree. An edit in a control is written into the tree at once, while a tree
 * change reaches the slider and the field on a later message turn, so most checks come after
 * pump(). Several tests count the tree's pitch-factor writes to show that a shown, rounded text is
 * never written back as a new factor.
 */
#include "ViewTestSupport.h"

#include <model/Controller.h>

#include <lookandfeel/WidgetLookAndFeels.h>

#include <gtest/gtest.h>

using namespace viewtest;
using fx::PitchView;
using juce::Rectangle;

namespace
{
// A pitch view bound to a fresh state tree with the model rules running, as in the editor.
class BoundPitchView : public ::testing::Test
{
protected:
    // The size is set before binding, as the main view gives it. The members are destroyed in
    // reverse order, so the view goes before the Controller and the tree it uses.
    void SetUp() override
    {
        view.setSize(450, 137);
        view.bindModel(makePitchModel(root));
    }

    juce::ValueTree pitch() const { return pitchNode(root); }
    // stored reads straight from the tree, so the checks see what was written and not what a
    // control shows.
    juce::var stored(const juce::Identifier& id) const { return pitch()[id]; }

    juce::ValueTree root = fx::createStateTree();
    fx::Controller controller{root};
    PitchView view;
};

struct CountingListener : juce::Value::Listener
{
    void valueChanged(juce::Value&) override { ++count; }
    int count = 0;
};

// Counts the writes of the pitch factor into the tree.
struct FactorWrites : juce::ValueTree::Listener
{
    void valueTreePropertyChanged(juce::ValueTree&, const juce::Identifier& p) override
    {
        // Only changes of the pitch factor are counted; other properties of the pitch node are
        // ignored.
        writes += p == ids::pitchFactor ? 1 : 0;
    }
    int writes = 0;
};

juce::StringArray semitoneMarks()
{
    // The ends match the factor range 0.25..4: 24 semitones is 2^(24/12) = 4. The middle, 0 st, is
    // factor 1.
    return {"0.0:-24 st/", "0.5:0 st/", "1.0:+24 st/"};
}
juce::StringArray percentMarks()
{
    // The same three positions in percent: 0.25, 1 and 4 times are 25%, 100% and 400%.
    return {"0.0:25%/", "0.5:100%/", "1.0:400%/"};
}
} // namespace

TEST(PitchViewUnbound, ShowsItsOwnTextsAndNothingOfATree)
{
    PitchView view;
    EXPECT_EQ(view.titleLabel.getText(), "PITCH");
    EXPECT_EQ(view.formantPreservationLabel.getText(), "Formant preservation");
    EXPECT_EQ(view.voicingLabel.getText(), "Source material voicing");
    EXPECT_EQ(view.pitchFactorEditor.unitSelector.getItems(), juce::StringArray({"st", "%"}));
    EXPECT_EQ(view.pitchFactorEditor.unitSelector.getButtonText(), "st");
    EXPECT_EQ(view.pitchFactorEditor.unitSelectorWidth, 39);
    EXPECT_TRUE(view.pitchFactorEditor.editor.isEmpty());
    // The slider has a marks store from construction: it is empty, not null, until a unit is
    // bound.
    ASSERT_NE(marksOf(view.pitchFactorSlider), nullptr);
    EXPECT_TRUE(marksOf(view.pitchFactorSlider)->empty());
    EXPECT_TRUE(view.formantPreservationButton.isEnabled());
    EXPECT_TRUE(view.voicingSlider.isEnabled());
    EXPECT_EQ(view.formantPreservationButton.getButtonText(), "");

    // The cast checks that the look-and-feel has the expected type. The ASSERT stops the test
    // before a null is dereferenced.
    auto* toggleLook =
        dynamic_cast<brenvik::ToggleButtonLookAndFeel*>(&view.formantPreservationButton.getLookAndFeel());
    ASSERT_NE(toggleLook, nullptr);
    EXPECT_EQ(toggleLook->onText, "on");
    EXPECT_EQ(toggleLook->offText, "off");

    auto* voicingLook = dynamic_cast<brenvik::LinearSliderLookAndFeel*>(&view.voicingSlider.getLookAndFeel());
    ASSERT_NE(voicingLook, nullptr);
    EXPECT_TRUE(voicingLook->valueText.isEmpty());
    EXPECT_FALSE(voicingLook->drawValueBar);
    EXPECT_EQ(voicingLook->horizontalInset, 4);
    EXPECT_FLOAT_EQ(voicingLook->barOrigin, 0.5f);
    EXPECT_EQ(voicingLook->leftIcon.getBounds(), Rectangle<int>(0, 0, 20, 30));  // bass clef
    EXPECT_EQ(voicingLook->rightIcon.getBounds(), Rectangle<int>(0, 0, 20, 30)); // treble clef
    EXPECT_TRUE(voicingLook->leftIcon.hasAlphaChannel());
    EXPECT_EQ(view.voicingSlider.getSliderStyle(), juce::Slider::LinearHorizontal);
    EXPECT_EQ(view.voicingSlider.getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_TRUE(view.voicingSlider.getWantsKeyboardFocus());

    // Child index order is paint order. backgroundBox comes after the upper controls and before
    // the lower ones, so it is painted under the labels, toggle and voicing slider.
    const juce::Component* order[] = {&view.titleLabel,
                                      &view.pitchFactorEditor,
                                      &view.pitchFactorSlider,
                                      &view.backgroundBox,
                                      &view.formantPreservationLabel,
                                      &view.formantPreservationButton,
                                      &view.voicingLabel,
                                      &view.voicingSlider};
    ASSERT_EQ(view.getNumChildComponents(), 8);
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(view.getChildComponent(i), order[i]) << i;
        EXPECT_TRUE(order[i]->isVisible()) << i;
    }
}

TEST(PitchViewLayout, PlacesTheChildrenFromItsSize)
{
    struct Case
    {
        int width, height;
        Rectangle<int> slider, field, title, box, formantLabel, toggle, voicingLabel, voicing;
    };
    // The widths follow from a 14 px inner margin: 450 - 28 = 422 for the slider, and the 100 px
    // field flush right at 436 - 100 = 336, with the title taking the rest (322). The lower labels
    // are two halves, (422 - 14) / 2 = 204, at 14 and 232. The box uses the 7 px margin: 436 wide
    // and 137 - 75 - 7 = 55 tall.
    const Case cases[] = {
        // The size the main view gives.
        {450,
         137,
         {14, 38, 422, 30},
         {336, 14, 100, 24},
         {14, 7, 322, 31},
         {7, 75, 436, 55},
         {14, 79, 204, 17},
         {14, 96, 90, 27},
         {232, 79, 204, 17},
         {346, 96, 90, 27}},
        // Too small for anything: only the labels keep their height of 3.
        {12,
         10,
         {14, 7, 0, 0},
         {14, 14, 0, 0},
         {14, 7, 0, 0},
         {7, 14, 0, 0},
         {14, 18, 0, 3},
         {14, 21, 0, 0},
         {14, 18, 0, 3},
         {14, 21, 0, 0}},
        // A wide right half keeps the voicing slider at 90, flush right.
        {614,
         137,
         {14, 38, 586, 30},
         {500, 14, 100, 24},
         {14, 7, 486, 31},
         {7, 75, 600, 55},
         {14, 79, 286, 17},
         {14, 96, 90, 27},
         {314, 79, 286, 17},
         {510, 96, 90, 27}},
    };
    for (const auto& c : cases)
    {
        PitchView view;
        view.setSize(c.width, c.height);
        EXPECT_EQ(view.pitchFactorSlider.getBounds(), c.slider) << c.width;
        EXPECT_EQ(view.pitchFactorEditor.getBounds(), c.field) << c.width;
        EXPECT_EQ(view.titleLabel.getBounds(), c.title) << c.width;
        EXPECT_EQ(view.backgroundBox.getBounds(), c.box) << c.width;
        EXPECT_EQ(view.formantPreservationLabel.getBounds(), c.formantLabel) << c.width;
        EXPECT_EQ(view.formantPreservationButton.getBounds(), c.toggle) << c.width;
        EXPECT_EQ(view.voicingLabel.getBounds(), c.voicingLabel) << c.width;
        EXPECT_EQ(view.voicingSlider.getBounds(), c.voicing) << c.width;
    }
}

TEST_F(BoundPitchView, TakesTheDefaultTreeWithoutWritingIt)
{
    EXPECT_EQ(upperTexts(view.pitchFactorSlider), semitoneMarks());
    // Factor 1.0 is 0 semitones. The seven characters of the text include the decimals.
    EXPECT_EQ(view.pitchFactorEditor.editor.getText(), "0.00000");
    EXPECT_DOUBLE_EQ(view.pitchFactorSlider.getValue(), 0.5);
    EXPECT_DOUBLE_EQ(view.voicingSlider.getValue(), 0.5);
    EXPECT_FALSE(view.formantPreservationButton.getToggleState());
    EXPECT_TRUE(view.formantPreservationButton.isEnabled());
    // The voicing slider is disabled because formant preservation is off in the default tree.
    EXPECT_FALSE(view.voicingSlider.isEnabled()); // formant preservation is off
    pump();
    // After the pump the stored values keep their types and the factor is still exactly 1.0, so
    // binding wrote nothing of its own.
    EXPECT_TRUE(stored(ids::pitchFactor).isDouble());
    EXPECT_EQ((double)stored(ids::pitchFactor), 1.0);
    EXPECT_TRUE(stored(ids::formantPreservation).isBool());
}

TEST(PitchViewBinding, PercentUnitAtBinding)
{
    auto root = fx::createStateTree();
    // The unit is set before binding, so the first shown text is already in percent: 1.0 is
    // "100.000".
    pitchNode(root).setProperty(ids::displayUnit, 1, nullptr);
    PitchView view;
    view.bindModel(makePitchModel(root));
    EXPECT_EQ(view.pitchFactorEditor.unitSelector.getButtonText(), "%");
    EXPECT_EQ(upperTexts(view.pitchFactorSlider), percentMarks());
    EXPECT_EQ(view.pitchFactorEditor.editor.getText(), "100.000");
}

TEST(PitchViewBinding, TextOfTheFieldConvertsByUnit)
{
    struct Case
    {
        int unit;
        const char* text;
        double factor;
        const char* shown;
    } cases[] = {{0, "12", 2.0, "12.0000"},
                 {0, "-24", 0.25, "-24.000"},
                 {0, "-12", 0.5, "-12.000"},
                 {1, "200", 2.0, "200.000"},
                 {1, "50", 0.5, "50.0000"}};
    for (const auto& c : cases)
    {
        auto root = fx::createStateTree();
        auto pitch = pitchNode(root);
        pitch.setProperty(ids::displayUnit, c.unit, nullptr);
        PitchView view;
        view.bindModel(makePitchModel(root));
        // Setting the editor's text Value directly writes the factor at once. The field is
        // reformatted only after the pump.
        view.pitchFactorEditor.editor.getTextValue().setValue(c.text);
        EXPECT_DOUBLE_EQ((double)pitch[ids::pitchFactor], c.factor) << c.text; // written at once
        pump();
        EXPECT_EQ(view.pitchFactorEditor.editor.getText(), c.shown) << c.text;
    }
}

TEST_F(BoundPitchView, TypedTextReachesTheTreeWhenTheFieldLosesTheFocus)
{
    // Until the field loses focus, typing writes nothing, even after a pump.
    typeReplacing(view.pitchFactorEditor.editor, "7");
    pump();
    EXPECT_EQ((double)stored(ids::pitchFactor), 1.0);
    loseFocus(view.pitchFactorEditor.editor);
    // 7 semitones is 2^(7/12), about 1.4983. The slider spans 48 semitones (-24..+24), so its
    // position is 0.5 + 7/48.
    EXPECT_NEAR((double)stored(ids::pitchFactor), std::exp2(7.0 / 12.0), 1e-9);
    pump();
    EXPECT_EQ(view.pitchFactorEditor.editor.getText(), "7.00000");
    EXPECT_NEAR(view.pitchFactorSlider.getValue(), 0.5 + 7.0 / 48.0, 1e-9);
}

TEST_F(BoundPitchView, PitchFactorOfTheTreeReachesTheSliderOnALaterTurnOnce)
{
    CountingListener moves;
    view.pitchFactorSlider.getValueObject().addListener(&moves);
    pitch().setProperty(ids::pitchFactor, 4.0, nullptr);
    pitch().setProperty(ids::pitchFactor, 2.0, nullptr);
    // Reading the slider value here would read through to the tree, so the count of change
    // messages is what shows the delay.
    EXPECT_EQ(moves.count, 0); // (reading the slider's value would read through to the tree)
    EXPECT_EQ(view.pitchFactorEditor.editor.getText(), "0.00000");
    pump();
    // The last factor, 2.0, is 12 semitones, at position 0.5 + 12/48 = 0.75. The two writes gave
    // one message.
    EXPECT_NEAR(view.pitchFactorSlider.getValue(), 0.75, 1e-12);
    EXPECT_EQ(moves.count, 1);
    EXPECT_EQ(view.pitchFactorEditor.editor.getText(), "12.0000");
    EXPECT_EQ((double)stored(ids::pitchFactor), 2.0);
    view.pitchFactorSlider.getValueObject().removeListener(&moves);
}

TEST_F(BoundPitchView, SliderPositionWritesTheFactorLogarithmically)
{
    // The factor is 0.25 * 16^position: 0.25 -> 0.5, 1.0 -> 4.0, 0.0 -> 0.25, 0.5 -> 1.0.
    const std::pair<double, double> cases[] = {{0.25, 0.5}, {1.0, 4.0}, {0.0, 0.25}, {0.5, 1.0}};
    for (const auto& [position, factor] : cases)
    {
        view.pitchFactorSlider.setValue(position, juce::sendNotificationSync);
        EXPECT_NEAR((double)stored(ids::pitchFactor), factor, 1e-12) << position;
        pump();
        // The same factor after the pump shows that the field's new text was not written back over
        // it.
        EXPECT_NEAR((double)stored(ids::pitchFactor), factor, 1e-12) << position; // text write-back
        EXPECT_NEAR(view.pitchFactorSlider.getValue(), position, 1e-12);
    }
}

TEST(PitchViewBinding, ShowingAFactorNeverWritesIt)
{
    // Factors whose text is rounded: a field that wrote back what it shows would store the
    // rounded number (and the host would hear it) one turn after every change.
    struct Case
    {
        int unit;
        double factor;
        bool byDrag; // else written into the tree, as the synchroniser does for the host
    } cases[] = {{0, 0.574349177, true}, {0, 1.0499999, false}, {1, 0.574349177, false},
                 {1, 1.0499999, true},   {0, 2.0, true},        {1, 1.0 / 3.0, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "unit " << c.unit << ", factor " << c.factor
                                        << (c.byDrag ? " dragged" : " from the tree"));
        auto root = fx::createStateTree();
        fx::Controller rules(root);
        auto pitch = pitchNode(root);
        pitch.setProperty(ids::displayUnit, c.unit, nullptr);
        PitchView view;
        view.setSize(450, 137);
        view.bindModel(makePitchModel(root));
        pump();

        FactorWrites tree;
        pitch.addListener(&tree);
        const juce::String before = view.pitchFactorEditor.editor.getText();
        if (c.byDrag)
            view.pitchFactorSlider.setValue(std::log(c.factor / 0.25) / std::log(16.0),
                                            juce::sendNotificationSync);
        else
            pitch.setProperty(ids::pitchFactor, c.factor, nullptr);
        const double written = pitch[ids::pitchFactor];
        EXPECT_NEAR(written, c.factor, 1e-12);
        pump();
        EXPECT_NE(view.pitchFactorEditor.editor.getText(), before); // the field shows the new factor
        EXPECT_EQ((double)pitch[ids::pitchFactor], written);
        // Exactly one write, the change itself: showing the rounded text caused no second write.
        EXPECT_EQ(tree.writes, 1);
        pitch.removeListener(&tree);
    }
}

TEST(PitchViewBinding, BindingOrSwitchingTheUnitWritesNothing)
{
    // The field takes a new converting source at binding and at each change of unit, and shows
    // its text: that must not be taken for an edit of a factor whose text is rounded.
    for (double factor : {0.574349177, 1.0499999, 1.0 / 3.0})
    {
        SCOPED_TRACE(factor);
        auto root = fx::createStateTree();
        fx::Controller rules(root);
        auto pitch = pitchNode(root);
        pitch.setProperty(ids::pitchFactor, factor, nullptr);
        FactorWrites tree;
        pitch.addListener(&tree);
        PitchView view;
        view.setSize(450, 137);
        view.bindModel(makePitchModel(root));
        pump();
        const juce::String semitones = view.pitchFactorEditor.editor.getText();
        // The unit goes to percent, back to semitones and to percent again, so the field takes
        // three new sources after binding.
        for (int unit : {1, 0, 1})
        {
            pitch.setProperty(ids::displayUnit, unit, nullptr);
            pump();
        }
        EXPECT_NE(view.pitchFactorEditor.editor.getText(), semitones); // shown in percent
        // The factor must keep its exact value and its double type through binding and all three
        // unit changes.
        EXPECT_TRUE(pitch[ids::pitchFactor].equalsWithSameType(factor));
        EXPECT_EQ(tree.writes, 0);
        pitch.removeListener(&tree);
    }
}

TEST_F(BoundPitchView, UnitSelectorClicksSwitchTheDisplayUnit)
{
    // Each click flips displayUnit between 0 and 1. The marks and the field's text follow; the
    // factor itself is not changed.
    view.pitchFactorEditor.unitSelector.triggerClick();
    pump();
    EXPECT_EQ((int)stored(ids::displayUnit), 1);
    EXPECT_EQ(view.pitchFactorEditor.unitSelector.getButtonText(), "%");
    EXPECT_EQ(upperTexts(view.pitchFactorSlider), percentMarks());
    EXPECT_EQ(view.pitchFactorEditor.editor.getText(), "100.000");

    view.pitchFactorEditor.unitSelector.triggerClick();
    pump();
    EXPECT_EQ((int)stored(ids::displayUnit), 0);
    EXPECT_EQ(view.pitchFactorEditor.unitSelector.getButtonText(), "st");
    EXPECT_EQ(upperTexts(view.pitchFactorSlider), semitoneMarks());
    EXPECT_EQ(view.pitchFactorEditor.editor.getText(), "0.00000");
    EXPECT_EQ((double)stored(ids::pitchFactor), 1.0);
}

TEST_F(BoundPitchView, UnknownUnitRemovesTheMarksAndKeepsTheRest)
{
    pitch().setProperty(ids::displayUnit, 1, nullptr);
    pump();
    // 2 is neither unit: the button keeps "%" and the marks are cleared. The field still formats
    // in percent, so 1.5 is "150.000".
    pitch().setProperty(ids::displayUnit, 2, nullptr);
    pump();
    EXPECT_EQ(view.pitchFactorEditor.unitSelector.getButtonText(), "%");
    EXPECT_TRUE(marksOf(view.pitchFactorSlider)->empty());
    pitch().setProperty(ids::pitchFactor, 1.5, nullptr);
    pump();
    EXPECT_EQ(view.pitchFactorEditor.editor.getText(), "150.000"); // still the percent text
}

TEST_F(BoundPitchView, EditableFlagsEnableTheToggleAndTheVoicingSlider)
{
    // With the Controller running on the same tree, mode 1 disables the formant toggle and mode 0
    // enables it again.
    root.getChildWithName(ids::processingNode).setProperty(ids::mode, 1, nullptr);
    pump();
    EXPECT_FALSE(view.formantPreservationButton.isEnabled());
    root.getChildWithName(ids::processingNode).setProperty(ids::mode, 0, nullptr);
    pump();
    EXPECT_TRUE(view.formantPreservationButton.isEnabled());

    view.formantPreservationButton.triggerClick(); // the user turns it on
    pump();
    EXPECT_EQ(stored(ids::formantPreservation), juce::var(true));
    // The voicing slider is enabled only while formant preservation is on. The two labels stay
    // enabled either way.
    EXPECT_TRUE(view.voicingSlider.isEnabled());
    view.formantPreservationButton.triggerClick();
    pump();
    EXPECT_EQ(stored(ids::formantPreservation), juce::var(false));
    EXPECT_FALSE(view.voicingSlider.isEnabled());
    EXPECT_TRUE(view.formantPreservationLabel.isEnabled());
    EXPECT_TRUE(view.voicingLabel.isEnabled());
}

TEST_F(BoundPitchView, VoicingSliderWritesTheVoicingAndReturnsToTheMiddle)
{
    pitch().setProperty(ids::formantPreservation, true, nullptr);
    pump();
    ASSERT_TRUE(view.voicingSlider.isEnabled());
    view.voicingSlider.setValue(0.8, juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ((double)stored(ids::voicing), 0.8);
    // A double-click puts voicing back to 0.5.
    view.voicingSlider.mouseDoubleClick(mouseEvent(view.voicingSlider, {}, 2));
    EXPECT_DOUBLE_EQ((double)stored(ids::voicing), 0.5);

    view.pitchFactorSlider.setValue(1.0, juce::sendNotificationSync);
    // A double-click puts the pitch factor back to 1.0 from 4.0 (position 1.0). An alt-click does
    // the same from 0.25 (position 0.0).
    view.pitchFactorSlider.mouseDoubleClick(mouseEvent(view.pitchFactorSlider, {}, 2));
    EXPECT_DOUBLE_EQ((double)stored(ids::pitchFactor), 1.0);
    view.pitchFactorSlider.setValue(0.0, juce::sendNotificationSync);
    const juce::ModifierKeys altClick(juce::ModifierKeys::altModifier |
                                      juce::ModifierKeys::leftButtonModifier);
    view.pitchFactorSlider.mouseDown(mouseEvent(view.pitchFactorSlider, altClick));
    view.pitchFactorSlider.mouseUp(mouseEvent(view.pitchFactorSlider, altClick));
    EXPECT_DOUBLE_EQ((double)stored(ids::pitchFactor), 1.0);
}

TEST(PitchViewUnbound, TogglesOfAllViewsShareOneLookAndFeel)
{
    auto first = std::make_unique<PitchView>();
    PitchView second;
    second.setSize(450, 137);
    auto* shared = &first->formantPreservationButton.getLookAndFeel();
    // The toggle's look-and-feel is one instance shared by every PitchView, while each view has
    // its own voicing look-and-feel.
    EXPECT_EQ(&second.formantPreservationButton.getLookAndFeel(), shared);
    EXPECT_NE(&first->voicingSlider.getLookAndFeel(), &second.voicingSlider.getLookAndFeel());
    first.reset();
    // After the first view and its own look-and-feels are gone, the shared toggle look-and-feel
    // must still be there and still usable by the second view.
    pump(); // the first view's own look-and-feels go now
    EXPECT_EQ(&second.formantPreservationButton.getLookAndFeel(), shared);
    EXPECT_EQ(dynamic_cast<brenvik::ToggleButtonLookAndFeel*>(shared)->offText, "off");

    // The remaining toggle still draws its text.
    auto& toggle = second.formantPreservationButton;
    juce::Image image(juce::Image::ARGB, toggle.getWidth(), toggle.getHeight(), true);
    {
        juce::Graphics g(image);
        toggle.paintEntireComponent(g, false);
    }
    int textPixels = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt(x, y).getRed() > 0x70) // the grey text on the dark face
                ++textPixels;
    EXPECT_GT(textPixels, 5);
}

TEST_F(BoundPitchView, SnapshotShowsTheBoxTheToggleTextAndTheClefs)
{
    pitch().setProperty(ids::formantPreservation, true, nullptr); // voicing enabled
    pump();
    const auto image = view.createComponentSnapshot(view.getLocalBounds(), true, 1.0f);
    // Both points lie inside backgroundBox (7, 75, 436, 55), on either side of the box, below the
    // toggle and the voicing slider.
    EXPECT_EQ(image.getPixelAt(10, 126).getARGB(), 0xff2e2e2eu);
    EXPECT_EQ(image.getPixelAt(300, 126).getARGB(), 0xff2e2e2eu);

    // "on" in the toggle: the label grey 0xff9c9c9c on the control's face.
    int textPixels = 0;
    // The scan covers the toggle's bounds (14, 96, 90, 27). A red value between 0x80 and 0x9d with
    // red close to blue matches the label grey and its softened edges.
    for (int y = 96; y < 123; ++y)
        for (int x = 14; x < 104; ++x)
        {
            const auto p = image.getPixelAt(x, y);
            if (p.getRed() > 0x80 && p.getRed() <= 0x9d && std::abs(p.getRed() - p.getBlue()) < 3)
                ++textPixels;
        }
    EXPECT_GT(textPixels, 5);

    // The two clefs near the ends of the voicing slider (346, 96, 90, 27), lighter than its face.
    auto lighterPixels = [&](int x0, int x1)
    {
        int n = 0;
        for (int y = 98; y < 121; ++y)
            for (int x = x0; x < x1; ++x)
                if (image.getPixelAt(x, y).getRed() > 0x50)
                    ++n;
        return n;
    };
    // The icon windows lie 5 px inside each end of the slider (346..436). Rows 98..120 keep 2 px
    // off its top and bottom.
    EXPECT_GT(lighterPixels(351, 366), 10);
    EXPECT_GT(lighterPixels(416, 431), 10);
    EXPECT_EQ(lighterPixels(375, 385), 0); // the track's middle is plain
}

TEST_F(BoundPitchView, EscapeInTheTextFieldKeepsThePitchFactor)
{
    pitch().setProperty(ids::pitchFactor, 2.0, nullptr);
    pump();
    typeReplacing(view.pitchFactorEditor.editor, "5");
    // Escape empties the field. Losing focus with empty text then writes nothing, and the next
    // turn shows the stored factor, 2.0, as 12 semitones again.
    press(view.pitchFactorEditor.editor, juce::KeyPress::escapeKey); // the style empties the field
    loseFocus(view.pitchFactorEditor.editor);                        // the empty text cannot be read
    pump();
    EXPECT_EQ((double)stored(ids::pitchFactor), 2.0);
    EXPECT_EQ(view.pitchFactorEditor.editor.getText(), "12.0000");
}
