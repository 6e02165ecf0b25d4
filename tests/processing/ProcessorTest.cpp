/*
 * Tests the plug-in processor: its five parameters and their defaults, how it describes its buses,
 * programs and state, and the link by which Mode turns formant preservation off and back on. It
 * also tests setting Stretch from a pair of TCE lengths and two kinds of listener. Clip-length
 * listeners are called on the thread that sets the length, and may be added or removed while
 * another thread notifies. Processing-state listeners are called on the message thread with only
 * the latest state. Instances share one look and feel, which stays the default only while an
 * instance lives.
 */
#include <PluginProcessor.h>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace brenvik;
using brenvik::fluxanoAAX::PluginProcessor;
using brenvik::fluxanoAAX::ProcessingStateProvider;

namespace
{
void deliverUpdates()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
}

// Looks up a float parameter by name and records a test failure naming it when it is absent.
AudioParameterFloat& param(PluginProcessor& p, const char* name)
{
    auto* found = findAudioParameterFloat(p, name);
    EXPECT_NE(found, nullptr) << name;
    return *found;
}
} // namespace

TEST(PluginProcessor, ParametersInOrderWithTheirDefaults)
{
    PluginProcessor p;
    const auto& parameters = p.getParameters();
    ASSERT_EQ(parameters.size(), 5);
    const char* names[] = {"Stretch", "Pitch", "Voicing", "Mode", "FormantPreservation"};
    // Stretch and Pitch default to plain 1 at normalised 0.2, and Pitch reaches 4 at normalised 1,
    // as the text check below shows.
    const float normalised[] = {0.2f, 0.2f, 0.5f, 0.0f, 0.0f};
    const float plain[] = {1.0f, 1.0f, 0.5f, 0.0f, 0.0f};
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(parameters[i]->getName(100), names[i]);
        auto* f = dynamic_cast<AudioParameterFloat*>(parameters[i]);
        ASSERT_NE(f, nullptr);
        EXPECT_NEAR(f->getValue(), normalised[i], 1e-7f) << names[i];
        EXPECT_EQ(f->getPlainValue(), plain[i]) << names[i];
        EXPECT_EQ(f->getLabel(), "");
        EXPECT_TRUE(f->isAutomatable());
    }
    EXPECT_EQ(param(p, "Pitch").getText(1.0f, 10), "4");
    EXPECT_EQ(param(p, "Mode").getText(1.0f, 10), "1");
}

TEST(PluginProcessor, DescribesItself)
{
    PluginProcessor p;
    EXPECT_EQ(p.getName(), "fluxanoAAX");
    EXPECT_EQ(p.getBusCount(true), 1);
    EXPECT_EQ(p.getBusCount(false), 1);
    EXPECT_EQ(p.getBus(true, 0)->getName(), "Main");
    EXPECT_EQ(p.getBus(true, 0)->getCurrentLayout(), juce::AudioChannelSet::create7point1());
    EXPECT_EQ(p.getBus(false, 0)->getCurrentLayout(), juce::AudioChannelSet::create7point1());
    // Eight input channels follow from the 7.1 layout on the one input bus.
    EXPECT_EQ(p.getTotalNumInputChannels(), 8);
    EXPECT_TRUE(p.hasEditor()); // the editor itself is tested with the editor
    EXPECT_EQ(p.getInputChannelName(0), "1");
    EXPECT_EQ(p.getOutputChannelName(7), "8");
    EXPECT_EQ(p.getNumPrograms(), 1);
    EXPECT_TRUE(p.silenceInProducesSilenceOut());

    juce::MemoryBlock state;
    p.getStateInformation(state);
    // The saved state is a single zero byte, so no parameter value is carried in it.
    ASSERT_EQ(state.getSize(), 1u);
    EXPECT_EQ(static_cast<const char*>(state.getData())[0], 0);
    juce::MemoryBlock full("abc", 3);
    p.getStateInformation(full);
    // A block that already holds three bytes keeps its size.
    EXPECT_EQ(full.getSize(), 3u);
    const char junk[] = "anything";
    param(p, "Stretch").setValue(0.7f);
    // Restoring any data leaves the parameters as they are: Stretch keeps the 0.7 set just before.
    p.setStateInformation(junk, sizeof(junk));
    EXPECT_EQ(param(p, "Stretch").getValue(), 0.7f);
}

TEST(PluginProcessor, ModeLinksFormantPreservation)
{
    PluginProcessor p;
    auto& mode = param(p, "Mode");
    auto& formant = param(p, "FormantPreservation");
    // The link runs through parameter notifications, which arrive on the message thread. Each
    // change is therefore followed by deliverUpdates before it is checked.
    formant.setPlainValueNotifyingHost(1.0f);
    deliverUpdates();

    mode.setPlainValueNotifyingHost(1.0f); // into dialogue mode: formant preservation off
    deliverUpdates();
    EXPECT_EQ(formant.getPlainValue(), 0.0f);

    formant.setPlainValueNotifyingHost(0.75f); // stands until "Mode" is heard again
    deliverUpdates();
    EXPECT_EQ(formant.getPlainValue(), 0.75f);
    mode.setValue(0.9f); // rounds to 1: still dialogue mode, forced off again
    deliverUpdates();
    EXPECT_EQ(formant.getPlainValue(), 0.0f);

    mode.setPlainValueNotifyingHost(0.0f); // out of it: the saved value comes back
    deliverUpdates();
    // The value restored is 1, the one held before dialogue mode was first entered, not the 0.75
    // set while in it.
    EXPECT_EQ(formant.getPlainValue(), 1.0f);
}

TEST(PluginProcessor, TceLengthsSetStretch)
{
    PluginProcessor p;
    auto& stretch = param(p, "Stretch");
    struct Case
    {
        double source, target, plain;
    } cases[] = {
        {1000, 2000, 2.0}, {1000, 100000, 4.0}, {1000, 10, 0.25}, {44100, 88200, 2.0}, {3, 2, 2.0 / 3.0}};
    for (const auto& k : cases)
    {
        // Stretch is target over source, clamped to 0.25 to 4. For example, 100000 / 1000 = 100
        // becomes 4, 10 / 1000 = 0.01 becomes 0.25, and 2 / 3 is kept as it is.
        EXPECT_TRUE(p.setTceLengths(k.source, k.target));
        EXPECT_NEAR(stretch.getPlainValue(), k.plain, 1e-6) << k.source << " -> " << k.target;
    }
    stretch.setPlainValueNotifyingHost(1.0f);
    // A zero or NaN source is refused with false, and Stretch keeps the 1 set just before.
    EXPECT_FALSE(p.setTceLengths(0.0, 100.0));
    EXPECT_FALSE(p.setTceLengths(std::nan(""), 100.0));
    EXPECT_EQ(stretch.getPlainValue(), 1.0f);
    deliverUpdates();
}

namespace
{
struct ClipListener : PluginProcessor::Listener
{
    std::vector<double> seconds;
    void clipLengthChanged(double s) override { seconds.push_back(s); }
};
struct StateListener : ProcessingStateProvider::Listener
{
    std::vector<bool> states;
    void processingStateChanged(bool processing) override { states.push_back(processing); }
};
} // namespace

TEST(PluginProcessor, ClipLengthListeners)
{
    PluginProcessor p;
    ClipListener a, b;
    p.addListener(&a);
    // The duplicate and the null listener are ignored, so each listener hears 1.5 once. The cast
    // picks the clip-length overload of addListener.
    p.addListener(&a);
    p.addListener(static_cast<PluginProcessor::Listener*>(nullptr));
    p.addListener(&b);
    p.setClipLengthSeconds(1.5);
    // Listeners are called inside setClipLengthSeconds, with no message loop run.
    EXPECT_EQ(a.seconds, std::vector<double>{1.5});
    EXPECT_EQ(b.seconds, std::vector<double>{1.5});
    p.removeListener(&a);
    p.setClipLengthSeconds(2.0);
    EXPECT_EQ(a.seconds.size(), 1u);
    EXPECT_EQ(b.seconds.size(), 2u);
    p.removeListener(&b);
}

TEST(PluginProcessor, ClipLengthListenersChangeWhileAHostThreadNotifies)
{
    // Adding and removing on this thread while another thread walks the list: with the list
    // unguarded this reads freed or moved storage (seen under the sanitizers or as a crash).
    PluginProcessor p;
    std::atomic<bool> stop{false};
    std::thread host(
        [&]
        {
            while (!stop.load())
                p.setClipLengthSeconds(1.0);
        });
    // The vector is sized once, so listener addresses stay fixed while they are registered.
    std::vector<ClipListener> listeners(64);
    for (int round = 0; round < 200; ++round)
    {
        for (auto& l : listeners)
            p.addListener(&l);
        for (auto& l : listeners)
            p.removeListener(&l);
    }
    stop.store(true);
    host.join();
    // Once removed, a listener hears nothing more.
    ClipListener removed;
    p.addListener(&removed);
    p.removeListener(&removed);
    p.setClipLengthSeconds(3.0);
    EXPECT_TRUE(removed.seconds.empty());
}

TEST(PluginProcessor, ProcessingStateReachesListenersOnTheMessageThreadLatestOnly)
{
    PluginProcessor p;
    StateListener s;
    // Qualified to reach the processing-state listener list rather than the clip-length one.
    p.ProcessingStateProvider::addListener(&s);
    p.setProcessing(true);
    p.setProcessing(false);
    p.setProcessing(true);
    // Three changes are queued without running the loop. Nothing arrives yet, then a single call
    // brings the last state.
    EXPECT_TRUE(s.states.empty());
    deliverUpdates();
    EXPECT_EQ(s.states, std::vector<bool>{true});
    p.ProcessingStateProvider::removeListener(&s);
}

TEST(PluginProcessor, InstancesShareOneLookAndFeelWhichBecomesTheDefault)
{
    auto first = std::make_unique<PluginProcessor>();
    // Constructing the first processor makes a RobotoTypefaceLookAndFeel the JUCE default.
    auto* shared = dynamic_cast<RobotoTypefaceLookAndFeel*>(&juce::LookAndFeel::getDefaultLookAndFeel());
    ASSERT_NE(shared, nullptr);
    auto second = std::make_unique<PluginProcessor>();
    EXPECT_EQ(&juce::LookAndFeel::getDefaultLookAndFeel(), shared);
    // Deleting one of two instances leaves the shared look and feel in place as the default.
    first.reset();
    EXPECT_EQ(&juce::LookAndFeel::getDefaultLookAndFeel(), shared);
    second.reset();
    // The last one took it out of the default role before deleting it.
    EXPECT_EQ(dynamic_cast<RobotoTypefaceLookAndFeel*>(&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
}
