// The main view on a state tree of its own (no model rules, no synchroniser): its layout in both
// shapes, the header's and footer's handlers, and the binding of every view to the tree.

#include <framework/WidgetTestSupport.h>

#include <model/StateTree.h>
#include <views/MainView.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>

using namespace brenvik::fluxanoAAX;
using widgettest::pump;
using widgettest::pumpUntil;

namespace
{
using Rect = juce::Rectangle<int>;

// The members initialise in declaration order, so processing, time and pitch are looked up only
// after tree has been built, and the MainView is built on that same tree. No Controller runs here,
// so only the view itself acts on the tree.
class MainViewTest : public ::testing::Test
{
protected:
    juce::ValueTree tree = createStateTree();
    juce::ValueTree processing = tree.getChildWithName(ids::processingNode);
    juce::ValueTree time = processing.getChildWithName(ids::timeNode);
    juce::ValueTree pitch = processing.getChildWithName(ids::pitchNode);
    std::unique_ptr<MainView> view = std::make_unique<MainView>(tree);

    void TearDown() override
    {
        // The view is destroyed here, not by member destruction, so that pump() can still run
        // after it inside TearDown.
        view.reset();
        pump(); // posted deletions of the controls' look-and-feels
    }
};

// Counts the change messages of a control's Value.
struct ValueCounter : juce::Value::Listener
{
    // The listener is added in the constructor and removed in the destructor, so a counter must
    // not outlive the Value it refers to. It counts each change message, whether it came at once
    // or on a later turn.
    explicit ValueCounter(juce::Value& v) : value(v) { value.addListener(this); }
    ~ValueCounter() override { value.removeListener(this); }
    void valueChanged(juce::Value&) override { ++count; }

    juce::Value& value;
    int count = 0;
};

// Each of the four channels is compared on its own, and the tolerance is inclusive. For example,
// red 0x36 against 0x38 passes with tolerance 2 but fails with 1. The snapshot tests use it for
// drawn pixels that are near a colour but not exactly it.
bool near(juce::Colour a, juce::Colour b, int tolerance = 2)
{
    return std::abs(a.getRed() - b.getRed()) <= tolerance &&
           std::abs(a.getGreen() - b.getGreen()) <= tolerance &&
           std::abs(a.getBlue() - b.getBlue()) <= tolerance &&
           std::abs(a.getAlpha() - b.getAlpha()) <= tolerance;
}
} // namespace

TEST_F(MainViewTest, DefaultTreeGivesBothViewsAt464x360)
{
    auto& v = *view;
    // The layout uses a 7 px margin: 464 - 2*7 = 450 wide. Header 7..29, normal view from 36 with
    // 288 = 137 + 14 + 137, footer at 36 + 288 + 5 = 329, and 329 + 24 + 7 = 360.
    EXPECT_EQ(v.getBounds(), Rect(0, 0, 464, 360));
    EXPECT_EQ(v.header.getBounds(), Rect(7, 7, 450, 22));
    EXPECT_EQ(v.normalView.getBounds(), Rect(7, 36, 450, 288));
    EXPECT_EQ(v.footer.getBounds(), Rect(7, 329, 450, 24));
    EXPECT_EQ(v.header.timeOnlyButton.getBounds(), Rect(0, 0, 25, 22));
    EXPECT_EQ(v.header.timeAndPitchButton.getBounds(), Rect(25, 0, 25, 22));
    EXPECT_EQ(v.header.logo.getBounds(), Rect(50, 0, 400, 22));
    // The mode button is centred in the footer: (450 - 128) / 2 = 161. The info button ends flush
    // right, at 420 + 30 = 450.
    EXPECT_EQ(v.footer.modeButton.getBounds(), Rect(161, 0, 128, 24));
    EXPECT_EQ(v.footer.infoButton.getBounds(), Rect(420, 0, 30, 24));
    EXPECT_EQ(v.normalView.timeView.getBounds(), Rect(0, 0, 450, 137));
    EXPECT_EQ(v.normalView.pitchView.getBounds(), Rect(0, 151, 450, 137));

    EXPECT_TRUE(v.normalView.pitchView.isVisible());
    EXPECT_TRUE(v.header.timeAndPitchButton.getToggleState());
    EXPECT_FALSE(v.header.timeOnlyButton.getToggleState());
    EXPECT_TRUE(v.footer.modeButton.isEnabled());
    EXPECT_EQ(v.footer.modeButton.getButtonText(), "general mode");

    // In paint order: header, normal view, footer; the two views inside the normal view.
    ASSERT_EQ(v.getNumChildComponents(), 3);
    EXPECT_EQ(v.getChildComponent(0), &v.header);
    EXPECT_EQ(v.getChildComponent(1), &v.normalView);
    EXPECT_EQ(v.getChildComponent(2), &v.footer);
    EXPECT_EQ(v.normalView.timeView.getParentComponent(), &v.normalView);
    EXPECT_EQ(v.normalView.pitchView.getParentComponent(), &v.normalView);
    // Binding wrote nothing into the tree.
    EXPECT_TRUE(tree.isEquivalentTo(createStateTree()));
}

TEST_F(MainViewTest, BindingShowsTheTreesDefaults)
{
    auto& t = view->normalView.timeView;
    auto& p = view->normalView.pitchView;
    EXPECT_DOUBLE_EQ(t.factorSlider.getValue(), 0.5);
    EXPECT_DOUBLE_EQ(p.pitchFactorSlider.getValue(), 0.5);
    EXPECT_DOUBLE_EQ(p.voicingSlider.getValue(), 0.5);
    EXPECT_EQ(t.factorEditor.getText(), "1.0000");
    EXPECT_EQ(t.sourceField.editor.getText(), "120.00");
    EXPECT_EQ(t.targetField.editor.getText(), "120.00");
    EXPECT_EQ(t.sourceField.unitSelector.getButtonText(), "bpm");
    EXPECT_FALSE(p.formantPreservationButton.getToggleState());

    // The twelve presets are every ordered pair of the four frame rates with the source and target
    // different (4 * 3).
    const char* presets[] = {"23.98 -> 24.00 fps", "23.98 -> 25.00 fps", "23.98 -> 29.97 fps",
                             "24.00 -> 23.98 fps", "24.00 -> 25.00 fps", "24.00 -> 29.97 fps",
                             "25.00 -> 23.98 fps", "25.00 -> 24.00 fps", "25.00 -> 29.97 fps",
                             "29.97 -> 23.98 fps", "29.97 -> 24.00 fps", "29.97 -> 25.00 fps"};
    ASSERT_EQ(t.presetComboBox.getNumItems(), 12);
    for (int i = 0; i < 12; ++i)
    {
        EXPECT_EQ(t.presetComboBox.getItemId(i), i + 1);
        EXPECT_EQ(t.presetComboBox.getItemText(i), presets[i]);
    }
    EXPECT_EQ(t.presetComboBox.getSelectedId(), 0);
}

TEST_F(MainViewTest, TimePropertiesArriveInsideTheWritePitchOnesOnALaterTurn)
{
    auto& t = view->normalView.timeView;
    auto& p = view->normalView.pitchView;
    // The time view follows this write with no pump: both the slider and the text are updated
    // before the next line.
    time.setProperty(ids::stretchFactor, 2.0, nullptr);
    EXPECT_DOUBLE_EQ(t.factorSlider.getValue(), 0.75);
    EXPECT_EQ(t.factorEditor.getText(), "2.0000");

    ValueCounter moves(p.pitchFactorSlider.getValueObject());
    // Two writes before any pump give a single slider message after it. The last value, 4.0, is
    // shown at position 1.0.
    pitch.setProperty(ids::pitchFactor, 2.0, nullptr);
    pitch.setProperty(ids::pitchFactor, 4.0, nullptr);
    EXPECT_EQ(moves.count, 0); // reads see the tree at once, the slider is told later
    pump();
    EXPECT_EQ(moves.count, 1);
    EXPECT_DOUBLE_EQ(p.pitchFactorSlider.getValue(), 1.0);

    // A drag writes the tree at once.
    t.factorSlider.setValue(0.25, juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ(static_cast<double>(time[ids::stretchFactor]), 0.5);
    p.voicingSlider.setValue(0.3, juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ(static_cast<double>(pitch[ids::voicing]), 0.3);
}

TEST_F(MainViewTest, ViewModeChoosesTheShape)
{
    auto& v = *view;
    struct Case
    {
        juce::var viewMode;
        int height;
        bool pitchShown;
        bool timeOnlyOn;
        Rect normalView;
        Rect footer;
    } cases[] = {
        {0, 209, false, true, {7, 36, 450, 137}, {7, 178, 450, 24}},
        {1, 360, true, false, {7, 36, 450, 288}, {7, 329, 450, 24}},
        {7, 209, false, false, {7, 36, 450, 137}, {7, 178, 450, 24}},
        // No number: reads as 0.
        {"wide", 209, false, true, {7, 36, 450, 137}, {7, 178, 450, 24}},
    };
    for (auto& k : cases)
    {
        SCOPED_TRACE(k.viewMode.toString());
        tree.setProperty(ids::viewMode, k.viewMode, nullptr);
        // The resize happens on a later turn, so each case pumps before it checks the layout.
        pump();
        EXPECT_EQ(v.getBounds(), Rect(0, 0, 464, k.height));
        EXPECT_EQ(v.normalView.getBounds(), k.normalView);
        EXPECT_EQ(v.footer.getBounds(), k.footer);
        EXPECT_EQ(v.normalView.pitchView.isVisible(), k.pitchShown);
        EXPECT_EQ(v.header.timeOnlyButton.getToggleState(), k.timeOnlyOn);
        EXPECT_EQ(v.normalView.timeView.getBounds(), Rect(0, 0, 450, 137));
        if (k.pitchShown)
        {
            EXPECT_EQ(v.normalView.pitchView.getBounds(), Rect(0, 151, 450, 137));
        }
        // The header never writes back what it was told.
        EXPECT_TRUE(tree[ids::viewMode].equalsWithSameType(k.viewMode));
    }
}

TEST_F(MainViewTest, ViewSelectorClicksWriteTheViewModeAndResizeOnTheNextTurn)
{
    auto& h = view->header;
    h.timeOnlyButton.triggerClick();
    // The click writes viewMode, and the button's own toggle state follows through the tree.
    // pumpUntil waits for it; the resize then needs one more pump.
    ASSERT_TRUE(pumpUntil([&] { return h.timeOnlyButton.getToggleState(); }));
    EXPECT_FALSE(h.timeAndPitchButton.getToggleState());
    EXPECT_TRUE(tree[ids::viewMode].equalsWithSameType(0));
    pump();
    EXPECT_EQ(view->getHeight(), 209);
    EXPECT_FALSE(view->normalView.pitchView.isVisible());

    // Clicking the button that is on changes nothing.
    h.timeOnlyButton.triggerClick();
    pump();
    EXPECT_TRUE(tree[ids::viewMode].equalsWithSameType(0));
    EXPECT_EQ(view->getHeight(), 209);

    h.timeAndPitchButton.triggerClick();
    ASSERT_TRUE(pumpUntil([&] { return h.timeAndPitchButton.getToggleState(); }));
    EXPECT_FALSE(h.timeOnlyButton.getToggleState());
    EXPECT_TRUE(tree[ids::viewMode].equalsWithSameType(1));
    pump();
    EXPECT_EQ(view->getHeight(), 360);
    EXPECT_TRUE(view->normalView.pitchView.isVisible());
}

TEST_F(MainViewTest, ModeButtonFollowsAndWritesTheMode)
{
    auto& f = view->footer;
    // With no Controller, the button's text is driven only by processing.mode, and the value stays
    // exactly as written.
    processing.setProperty(ids::mode, 1, nullptr);
    pump();
    EXPECT_EQ(f.modeButton.getButtonText(), "dialogue mode");
    EXPECT_TRUE(processing[ids::mode].equalsWithSameType(1));

    // Outside the items: the button stays as it was and nothing is written back.
    processing.setProperty(ids::mode, 5, nullptr);
    pump();
    EXPECT_EQ(f.modeButton.getButtonText(), "dialogue mode");
    EXPECT_TRUE(processing[ids::mode].equalsWithSameType(5));

    processing.setProperty(ids::mode, 1, nullptr);
    pump();
    // A click at mode 1 writes 0 and the text follows on a later turn.
    f.modeButton.triggerClick();
    ASSERT_TRUE(pumpUntil([&] { return f.modeButton.getButtonText() == "general mode"; }));
    EXPECT_TRUE(processing[ids::mode].equalsWithSameType(0));

    // modeEditable enables and disables the button without touching its text.
    processing.setProperty(ids::modeEditable, false, nullptr);
    pump();
    EXPECT_FALSE(f.modeButton.isEnabled());
    processing.setProperty(ids::modeEditable, true, nullptr);
    pump();
    EXPECT_TRUE(f.modeButton.isEnabled());
}

TEST_F(MainViewTest, SnapshotShowsBackgroundLogoAndModeButton)
{
    processing.setProperty(ids::mode, 1, nullptr);
    pump();
    const auto image = view->createComponentSnapshot(view->getLocalBounds());
    // The corner points and the point at y 200, which the time-only height would not reach, must
    // all show the plain background.
    const juce::Colour background(0xff363636), accent(0xff73e0e0);
    for (auto p : {juce::Point<int>(2, 2), juce::Point<int>(461, 357), juce::Point<int>(2, 200)})
        EXPECT_EQ(image.getPixelAt(p.x, p.y), background) << p.toString();

    // The logo's letters in the accent colour, right-aligned in the header.
    int left = 464, right = -1;
    // The search covers the header rows 7..28, from x = 7 + 50 (the logo's left) to the header's
    // right end at 457.
    for (int y = 7; y < 29; ++y)
        for (int x = 57; x < 457; ++x)
            if (near(image.getPixelAt(x, y), accent, 8))
            {
                left = juce::jmin(left, x);
                right = juce::jmax(right, x);
            }
    ASSERT_GE(right, 0);
    EXPECT_GE(right, 445);
    EXPECT_GT(left, 300);

    // At "dialogue mode" the mode button is filled with the accent colour.
    const auto button = view->footer.modeButton.getBounds() + view->footer.getPosition();
    EXPECT_TRUE(near(image.getPixelAt(button.getX() + 8, button.getY() + 19), accent))
        << image.getPixelAt(button.getX() + 8, button.getY() + 19).toDisplayString(true);
}

TEST_F(MainViewTest, ADestroyedViewHearsNothingMore)
{
    // Each of the view's sources holds a handle of the node it shows and listens there. Once the
    // view has gone none may be left behind: the tree would keep calling into a deleted view.
    auto root = createStateTree();
    auto proc = root.getChildWithName(ids::processingNode);
    auto timeNode = proc.getChildWithName(ids::timeNode);
    auto presets = timeNode.getChildWithName(ids::presetsNode);
    auto pitchNode = proc.getChildWithName(ids::pitchNode);
    const std::pair<const char*, juce::ValueTree*> nodes[] = {{"root", &root},
                                                              {"Processing", &proc},
                                                              {"Time", &timeNode},
                                                              {"Presets", &presets},
                                                              {"Pitch", &pitchNode}};
    std::map<juce::String, int> handlesWithoutView;
    // Each ValueTree handle adds one to the shared node's reference count, so this baseline holds
    // only the handles this test made.
    for (const auto& [name, node] : nodes)
        handlesWithoutView[name] = node->getReferenceCount();

    auto other = std::make_unique<MainView>(root);
    {
        ValueCounter moves(other->normalView.timeView.factorSlider.getValueObject());
        timeNode.setProperty(ids::stretchFactor, 2.0, nullptr);
        // One change message with no pump shows that the view is listening on the Time node.
        EXPECT_EQ(moves.count, 1);
    }
    for (const auto& [name, node] : nodes)
        EXPECT_GT(node->getReferenceCount(), handlesWithoutView[name]) << name << " with the view";
    other.reset();
    // The view's deletions may be posted, as in TearDown, so the counts are compared only after
    // pump().
    pump();
    for (const auto& [name, node] : nodes)
        EXPECT_EQ(node->getReferenceCount(), handlesWithoutView[name]) << name << " after the view";

    // Everything the view's sources listened to changes: each write is the only change it makes.
    struct : juce::ValueTree::Listener
    {
        void valueTreePropertyChanged(juce::ValueTree&, const juce::Identifier&) override { ++changes; }
        int changes = 0;
    } counter;
    root.addListener(&counter);
    root.setProperty(ids::viewMode, 0, nullptr);
    proc.setProperty(ids::mode, 1, nullptr);
    proc.setProperty(ids::modeEditable, false, nullptr);
    timeNode.setProperty(ids::stretchFactor, 3.0, nullptr);
    timeNode.setProperty(ids::sourceAndTargetUnits, 2, nullptr);
    presets.setProperty(ids::selectedPreset, 4, nullptr);
    pitchNode.setProperty(ids::pitchFactor, 2.0, nullptr);
    pitchNode.setProperty(ids::displayUnit, 1, nullptr);
    pump();
    // Eight writes and eight changes: nothing left behind by the view wrote anything in answer.
    EXPECT_EQ(counter.changes, 8);
    root.removeListener(&counter);
}
