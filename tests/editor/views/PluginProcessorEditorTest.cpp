// The whole editor opened on a real processor, headless: its size and content, the road of an
// edit to the host's parameter and back, the processor's two notifications, and closing the
// editor while the processor is still telling it things.

#include <framework/WidgetTestSupport.h>

#include <model/StateTree.h>
#include <styles/Palette.h>
#include <views/PluginProcessorEditor.h>

#include <PluginProcessor.h>
#include <lookandfeel/bvkLookAndFeel.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>

using namespace brenvik;
using namespace brenvik::fluxanoAAX;
using widgettest::pump;
using widgettest::pumpUntil;

namespace
{
using Rect = juce::Rectangle<int>;

// Counts the property changes of the tree, by property.
struct ChangeCounter : juce::ValueTree::Listener
{
    explicit ChangeCounter(juce::ValueTree t) : tree(std::move(t)) { tree.addListener(this); }
    ~ChangeCounter() override { tree.removeListener(this); }
    void valueTreePropertyChanged(juce::ValueTree&, const juce::Identifier& property) override
    {
        ++counts[property.toString()];
    }
    int operator[](const juce::Identifier& property) { return counts[property.toString()]; }

    juce::ValueTree tree;
    std::map<juce::String, int> counts;
};

// What the host hears of a parameter.
struct HostRecorder : juce::AudioProcessorParameter::Listener
{
    explicit HostRecorder(juce::AudioProcessorParameter& p) : parameter(p) { parameter.addListener(this); }
    ~HostRecorder() override { parameter.removeListener(this); }
    void parameterValueChanged(int, float newValue) override { values.push_back(newValue); }
    void parameterGestureChanged(int, bool) override {}

    juce::AudioProcessorParameter& parameter;
    std::vector<float> values;
};

class EditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        editor.reset(dynamic_cast<PluginProcessorEditor*>(processor.createEditor()));
        ASSERT_NE(editor, nullptr);
    }
    void TearDown() override
    {
        editor.reset();
        pump();
    }

    Peer& peer() { return editor->getPeer(); }
    MainView& mainView() { return peer().getMainView(); }
    juce::ValueTree node(const juce::Identifier& type)
    {
        auto processing = peer().getStateTree().getChildWithName(ids::processingNode);
        return type == ids::processingNode ? processing : processing.getChildWithName(type);
    }
    AudioParameterFloat& parameter(const char* name)
    {
        auto* p = findAudioParameterFloat(processor, name);
        EXPECT_NE(p, nullptr);
        return *p;
    }

    PluginProcessor processor;
    std::unique_ptr<PluginProcessorEditor> editor;
};
} // namespace

TEST_F(EditorTest, OpensWithTheMainViewsSizeAndContent)
{
    EXPECT_TRUE(processor.hasEditor());
    EXPECT_EQ(editor->getBounds(), Rect(0, 0, 464, 360));
    EXPECT_EQ(peer().getBounds(), Rect(0, 0, 464, 360));
    EXPECT_EQ(mainView().getBounds(), Rect(0, 0, 464, 360));
    EXPECT_EQ(peer().getName(), "BasePeer");
    EXPECT_EQ(peer().getAudioProcessor(), nullptr);
    ASSERT_EQ(editor->getNumChildComponents(), 1);
    EXPECT_EQ(editor->getChildComponent(0), &peer());
    ASSERT_EQ(peer().getNumChildComponents(), 1);
    EXPECT_EQ(peer().getChildComponent(0), &mainView());
    EXPECT_TRUE(mainView().normalView.timeView.isVisible());
    EXPECT_TRUE(mainView().normalView.pitchView.isVisible());
    EXPECT_EQ(mainView().footer.modeButton.getButtonText(), "general mode");

    // The shared look-and-feel is JUCE's default and holds the five product texts.
    auto* shared = dynamic_cast<bvkLookAndFeel*>(&juce::LookAndFeel::getDefaultLookAndFeel());
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared, &getSharedLookAndFeel());
    EXPECT_EQ(shared->productName, "fluxanoAAX");
    EXPECT_EQ(shared->productVersion, "2.3.1+d4a5289");
    EXPECT_EQ(shared->productWebPage, productWebPage);
    EXPECT_EQ(shared->userManualPath,
              "/Library/Application Support/brenvik/fluxanoAAX/fluxanoAAX User Manual.pdf");
    EXPECT_EQ(shared->userManualAddress, userManualDownloadAddress);

    const auto image = editor->createComponentSnapshot(editor->getLocalBounds());
    EXPECT_EQ(image.getPixelAt(1, 1), juce::Colour(0xff363636));
    EXPECT_EQ(image.getPixelAt(462, 358), juce::Colour(0xff363636));
    // The pitch view's border runs round the lower half: its outline differs from the background.
    const auto pitchArea = mainView().normalView.pitchView.getBounds() + mainView().normalView.getPosition();
    EXPECT_NE(image.getPixelAt(pitchArea.getCentreX(), pitchArea.getBottom() - 1), juce::Colour(0xff363636));
}

TEST_F(EditorTest, ViewModeResizesTheWholeChain)
{
    auto root = peer().getStateTree();
    for (int viewMode : {0, 1, 0})
    {
        root.setProperty(ids::viewMode, viewMode, nullptr);
        pump();
        const Rect expected(0, 0, 464, viewMode == 1 ? 360 : 209);
        EXPECT_EQ(editor->getBounds(), expected);
        EXPECT_EQ(peer().getBounds(), expected);
        EXPECT_EQ(mainView().getBounds(), expected);
    }
}

TEST_F(EditorTest, AnEditTravelsToTheHostParameterAndBack)
{
    auto& stretch = parameter("Stretch");
    HostRecorder host(stretch);
    auto& slider = mainView().normalView.timeView.factorSlider;

    // The user drags the factor slider to 0.75: the stretch factor 2 reaches "Stretch" and the host
    // inside the drag, and the model rules move the target value (120 bpm / 2).
    slider.setValue(0.75, juce::sendNotificationSync);
    EXPECT_NEAR(stretch.getPlainValue(), 2.0f, 1e-5f);
    ASSERT_FALSE(host.values.empty());
    EXPECT_NEAR(host.values.back(), (2.0f - 0.25f) / 3.75f, 1e-6f);
    EXPECT_NEAR(static_cast<double>(node(ids::timeNode)[ids::targetValue]), 60.0, 1e-9);
    EXPECT_EQ(mainView().normalView.timeView.factorEditor.getText(), "2.0000");

    // The parameter's own notification comes back later and finds the tree equal: nothing moves.
    ChangeCounter changes(peer().getStateTree());
    pump();
    EXPECT_EQ(changes[ids::stretchFactor], 0);
    EXPECT_NEAR(slider.getValue(), 0.75, 1e-9);
}

TEST_F(EditorTest, TheHostHearsEachUserChangeOnceAndAnAutomationChangeAtMostAsItsEcho)
{
    // Factors whose text the pitch field shows rounded: a field that wrote back what it shows
    // made the host hear every drag step twice, the second time rounded.
    auto& pitch = parameter("Pitch");
    auto& pitchView = mainView().normalView.pitchView;
    for (double factor : {0.574349177, 1.0499999, 3.3333333333})
    {
        SCOPED_TRACE(factor);
        HostRecorder host(pitch);
        pitchView.pitchFactorSlider.setValue(std::log(factor / 0.25) / std::log(16.0),
                                             juce::sendNotificationSync);
        const double dragged = node(ids::pitchNode)[ids::pitchFactor];
        EXPECT_NEAR(dragged, factor, 1e-9);
        pump();
        ASSERT_EQ(host.values.size(), 1u) << "a drag step";
        EXPECT_EQ(host.values[0], pitch.getValue());
        EXPECT_EQ(pitch.getPlainValue(), static_cast<float>(dragged));
        EXPECT_EQ(static_cast<double>(node(ids::pitchNode)[ids::pitchFactor]), dragged);
    }

    for (float factor : {1.0499999f, 0.574349177f, 2.0f})
    {
        SCOPED_TRACE(factor);
        HostRecorder host(pitch);
        const float normalised = (factor - 0.25f) / 3.75f;
        std::thread([&] { pitch.setValue(normalised); }).join();
        pump();
        pump();
        EXPECT_LE(host.values.size(), 1u) << "an automation change";
        for (float heard : host.values)
            EXPECT_EQ(heard, normalised);
        EXPECT_EQ(pitch.getValue(), normalised);
        EXPECT_EQ(static_cast<float>(static_cast<double>(node(ids::pitchNode)[ids::pitchFactor])),
                  pitch.getPlainValue());
    }
}

TEST_F(EditorTest, HostAutomationReachesTheViews)
{
    auto& view = mainView().normalView;
    // From another thread, as the host automates.
    std::thread host(
        [this]
        {
            parameter("Stretch").setValue((0.5f - 0.25f) / 3.75f);
            parameter("Pitch").setValue((2.0f - 0.25f) / 3.75f);
            parameter("Voicing").setValue(0.2f);
            parameter("FormantPreservation").setValue(1.0f);
        });
    host.join();
    EXPECT_DOUBLE_EQ(view.timeView.factorSlider.getValue(), 0.5);
    pump();
    pump();
    EXPECT_NEAR(static_cast<double>(node(ids::timeNode)[ids::stretchFactor]), 0.5, 1e-6);
    EXPECT_NEAR(view.timeView.factorSlider.getValue(), 0.25, 1e-5);
    EXPECT_EQ(view.timeView.factorEditor.getText(), "0.5000");
    EXPECT_NEAR(view.pitchView.pitchFactorSlider.getValue(), 0.75, 1e-5);
    EXPECT_NEAR(view.pitchView.voicingSlider.getValue(), 0.2, 1e-6);
    EXPECT_TRUE(view.pitchView.formantPreservationButton.getToggleState());
    EXPECT_TRUE(view.pitchView.voicingSlider.isEnabled());

    // "Mode" to dialogue: the processor holds formant preservation off, the footer shows it.
    parameter("Mode").setValue(1.0f);
    ASSERT_TRUE(pumpUntil([&] { return mainView().footer.modeButton.getButtonText() == "dialogue mode"; }));
    ASSERT_TRUE(pumpUntil([&] { return !view.pitchView.formantPreservationButton.getToggleState(); }));
    EXPECT_FALSE(view.pitchView.formantPreservationButton.isEnabled());
}

TEST_F(EditorTest, ClipLengthFromAHostThreadArrivesAfterAMessageLoopTurn)
{
    auto time = node(ids::timeNode);
    ChangeCounter changes(peer().getStateTree());
    std::thread host(
        [this]
        {
            processor.setClipLengthSeconds(3.0);
            processor.setClipLengthSeconds(3.5);
        });
    host.join();
    EXPECT_EQ(static_cast<double>(time[ids::sourceTime]), 0.0); // not before the message thread runs
    pump();
    EXPECT_EQ(changes[ids::sourceTime], 1); // one write, of the second length
    EXPECT_TRUE(time[ids::sourceTime].equalsWithSameType(3.5));
    EXPECT_TRUE(time[ids::frameRate].equalsWithSameType(0.0));

    // The same length again writes equal values: no listener hears of it.
    changes.counts.clear();
    std::thread([this] { processor.setClipLengthSeconds(3.5); }).join();
    pump();
    EXPECT_EQ(changes[ids::sourceTime], 0);
    EXPECT_EQ(changes[ids::frameRate], 0);

    // In clock time the source follows the clip.
    time.setProperty(ids::sourceAndTargetUnits, 2, nullptr);
    std::thread([this] { processor.setClipLengthSeconds(8.0); }).join();
    pump();
    EXPECT_DOUBLE_EQ(static_cast<double>(time[ids::sourceValue]), 8.0);
}

TEST_F(EditorTest, AFirstClipLengthOfZeroOnlyClearsTheFrameRate)
{
    auto time = node(ids::timeNode);
    ChangeCounter changes(peer().getStateTree());
    std::thread([this] { processor.setClipLengthSeconds(0.0); }).join();
    pump();
    EXPECT_EQ(changes[ids::sourceTime], 0);
    EXPECT_EQ(changes[ids::frameRate], 1);
    EXPECT_TRUE(time[ids::frameRate].equalsWithSameType(0.0));
}

TEST_F(EditorTest, ProcessingGreysTheModeButton)
{
    auto processing = node(ids::processingNode);
    auto& modeButton = mainView().footer.modeButton;
    std::thread([this] { processor.setProcessing(true); }).join();
    pump();
    EXPECT_TRUE(processing[ids::modeEditable].equalsWithSameType(false));
    ASSERT_TRUE(pumpUntil([&] { return !modeButton.isEnabled(); }));

    std::thread([this] { processor.setProcessing(false); }).join();
    pump();
    EXPECT_TRUE(processing[ids::modeEditable].equalsWithSameType(true));
    ASSERT_TRUE(pumpUntil([&] { return modeButton.isEnabled(); }));
}

TEST_F(EditorTest, OpeningTakesTheParametersAsTheyAre)
{
    editor.reset();
    pump();
    parameter("Stretch").setPlainValueNotifyingHost(2.0f);
    // A pitch whose text the field shows rounded: binding the field must not write that back.
    parameter("Pitch").setPlainValueNotifyingHost(0.574349177f);
    parameter("FormantPreservation").setPlainValueNotifyingHost(1.0f);
    pump();
    std::vector<std::unique_ptr<HostRecorder>> host;
    for (auto* p : processor.getParameters())
        host.push_back(std::make_unique<HostRecorder>(*p));
    editor.reset(dynamic_cast<PluginProcessorEditor*>(processor.createEditor()));
    ASSERT_NE(editor, nullptr);
    EXPECT_NEAR(static_cast<double>(node(ids::timeNode)[ids::stretchFactor]), 2.0, 1e-6);
    EXPECT_NEAR(static_cast<double>(node(ids::timeNode)[ids::targetValue]), 60.0, 1e-4);
    EXPECT_NEAR(static_cast<double>(node(ids::pitchNode)[ids::pitchFactor]), 0.574349177, 1e-6);
    EXPECT_TRUE(node(ids::pitchNode)[ids::formantPreservation].equalsWithSameType(true));
    EXPECT_NEAR(mainView().normalView.timeView.factorSlider.getValue(), 0.75, 1e-6);
    pump();
    EXPECT_NEAR(mainView().normalView.pitchView.pitchFactorSlider.getValue(),
                std::log(0.574349177 / 0.25) / std::log(16.0), 1e-6);
    EXPECT_EQ(mainView().normalView.pitchView.pitchFactorEditor.editor.getText(), juce::String("-9.6000"));
    EXPECT_TRUE(mainView().normalView.pitchView.formantPreservationButton.getToggleState());
    // Nothing was changed on the way, and the host heard nothing: in its automation write and
    // touch modes it would record each message as a change the user made.
    EXPECT_NEAR(parameter("Stretch").getPlainValue(), 2.0f, 1e-6f);
    EXPECT_NEAR(parameter("Voicing").getPlainValue(), 0.5f, 1e-6f);
    for (const auto& recorder : host)
        EXPECT_TRUE(recorder->values.empty()) << recorder->parameter.getName(100);
}

TEST_F(EditorTest, OpensOnTheProcessingStateAndTheLastClipLength)
{
    editor.reset();
    pump();
    std::thread(
        [this]
        {
            processor.setProcessing(true);
            processor.setClipLengthSeconds(7.5);
        })
        .join();
    editor.reset(dynamic_cast<PluginProcessorEditor*>(processor.createEditor()));
    ASSERT_NE(editor, nullptr);
    // Before any message is delivered, as the editor's first paint sees it.
    EXPECT_FALSE(mainView().footer.modeButton.isEnabled());
    EXPECT_TRUE(node(ids::processingNode)[ids::modeEditable].equalsWithSameType(false));
    EXPECT_TRUE(node(ids::timeNode)[ids::sourceTime].equalsWithSameType(7.5));
    auto& timeView = mainView().normalView.timeView;
    node(ids::timeNode).setProperty(ids::sourceAndTargetUnits, 2, nullptr);
    EXPECT_EQ(timeView.sourceField.editor.getText(), "00:00:07.500");

    // The render ends: the processor's own report follows as before.
    std::thread([this] { processor.setProcessing(false); }).join();
    ASSERT_TRUE(pumpUntil([&] { return mainView().footer.modeButton.isEnabled(); }));
}

TEST_F(EditorTest, ClosingWithAClipLengthPendingWritesNothingAfterwards)
{
    ChangeCounter changes(peer().getStateTree());
    std::thread([this] { processor.setClipLengthSeconds(4.0); }).join();
    std::thread([this] { processor.setProcessing(true); }).join();
    editor.reset();
    pump();
    EXPECT_EQ(changes[ids::sourceTime], 0);
    EXPECT_EQ(changes[ids::frameRate], 0);
    EXPECT_EQ(changes[ids::modeEditable], 0);
}

TEST_F(EditorTest, ClosingWhileTheProcessorNotifiesIsSafe)
{
    // A host thread reports clip lengths and processing states without pause while editors open
    // and close on the message thread. Under the sanitizers a call into a deleted peer fails.
    std::atomic<bool> stop{false};
    std::thread host(
        [&]
        {
            for (int i = 0; !stop.load(); ++i)
            {
                processor.setClipLengthSeconds(1.0 + (i % 100));
                processor.setProcessing((i & 1) != 0);
            }
        });
    int writesAfterClosing = 0;
    for (int round = 0; round < 20; ++round)
    {
        editor.reset(dynamic_cast<PluginProcessorEditor*>(processor.createEditor()));
        pump(5);
        auto tree = peer().getStateTree();
        editor.reset();
        ChangeCounter after(tree); // the closed editor's tree: nothing may write it any more
        pump(2);
        writesAfterClosing += static_cast<int>(after.counts.size());
    }
    stop = true;
    host.join();
    pump();
    EXPECT_EQ(writesAfterClosing, 0);
}
