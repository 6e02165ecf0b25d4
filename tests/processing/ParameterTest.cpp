/*
 * Tests the float parameter class on a range of 0.25 to 4 built by makeStretch, whose default of 1
 * sits at normalised (1 − 0.25) / 3.75 = 0.2. The tests cover clamping and refusal of non-finite
 * input, text conversion both ways, what the parameter reports about itself, notification of the
 * host, and lookup by name. Listeners hear only the latest value, and only once deliverUpdates
 * runs the message loop.
 */
#include <AudioParameterFloat.h>

#include <StubAudioProcessor.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace brenvik;

namespace
{
// Returns a raw pointer. The caller either hands it to a processor through addParameter, which
// then owns it, or wraps it in a unique_ptr. Plain values run from 0.25 to 4 with no steps and a
// default of 1.
AudioParameterFloat* makeStretch()
{
    return new AudioParameterFloat(
        "Stretch", {}, true,
        new NormalisableRangeConverter<float>(juce::NormalisableRange<float>(0.25f, 4.0f)), 0, 1.0f);
}

// Runs the JUCE message loop for 20 ms so notifications queued for the message thread are
// delivered. Tests call it before they check listeners.
void deliverUpdates()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
}

// Records each notification as a pair of normalised and plain value, so a test can count calls and
// check the latest value.
struct Recorder : AudioParameterFloat::Listener
{
    std::vector<std::pair<float, float>> calls;
    // When set, the recorder removes itself from that parameter inside its own callback. This
    // tests removal while the listeners are being walked.
    AudioParameterFloat* removeSelfFrom = nullptr;
    void parameterChanged(AudioParameterFloat* p, float normalised, float plain) override
    {
        calls.emplace_back(normalised, plain);
        if (removeSelfFrom)
            removeSelfFrom->removeListener(this);
        (void)p;
    }
};

using TestProcessor = testsupport::StubAudioProcessor;
// What the host hears of a parameter: every normalised value, in order.
struct HostListener : juce::AudioProcessorParameter::Listener
{
    std::vector<float> values;
    void parameterValueChanged(int, float v) override { values.push_back(v); }
    void parameterGestureChanged(int, bool) override {}
};
} // namespace

TEST(AudioParameterFloat, ClampsAndRefusesNonFiniteValues)
{
    TestProcessor processor;
    auto* p = makeStretch();
    processor.addParameter(p);
    // The default plain value 1 gives (1 − 0.25) / 3.75 = 0.2.
    EXPECT_NEAR(p->getValue(), 0.2f, 1e-7f);
    HostListener host;
    static_cast<juce::AudioProcessorParameter*>(p)->addListener(&host);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* what;
        float normalised; // given to setValue; its plain value to setPlainValueNotifyingHost
        float stored;
        bool refused;
    } cases[] = {{"above 1 clamped", 1.5f, 1.0f, false}, {"below 0 clamped", -0.1f, 0.0f, false},
                 {"inside taken", 0.5f, 0.5f, false},    {"NaN refused", nan, 0.3f, true},
                 {"infinity refused", inf, 0.3f, true},  {"minus infinity refused", -inf, 0.3f, true}};
    // Each case starts from 0.3, so a refused value shows up as 0.3 still stored.
    for (const auto& k : cases)
    {
        p->setValue(0.3f);
        p->setValue(k.normalised);
        EXPECT_EQ(p->getValue(), k.stored) << "setValue: " << k.what;

        // The same value in plain units (NaN and the infinities stay what they are).
        p->setValue(0.3f);
        // Cleared after the reset so only what the plain setter reports is counted.
        host.values.clear();
        // Maps the normalised case value to plain units. 1.5 gives 5.875, which is clamped to 4
        // and so normalised 1. −0.1 gives −0.125, which is clamped to 0.25 and so normalised 0.
        // NaN and the infinities stay non-finite and must be refused.
        p->setPlainValueNotifyingHost(0.25f + 3.75f * k.normalised);
        EXPECT_NEAR(p->getValue(), k.stored, 1e-6f) << "setPlainValueNotifyingHost: " << k.what;
        EXPECT_EQ(host.values.size(), k.refused ? 0u : 1u)
            << "setPlainValueNotifyingHost: " << k.what << ": the host is told only of a value taken";
    }
    static_cast<juce::AudioProcessorParameter*>(p)->removeListener(&host);
    deliverUpdates();
}

TEST(AudioParameterFloat, TextRoundTrips)
{
    std::unique_ptr<AudioParameterFloat> stretch(makeStretch());
    AudioParameterFloat identity("Voicing", {}, true, new NullValueConverter<float>(), 0, 0.5f);
    // Normalised 0.2 is plain 1 and normalised 1 is plain 4; with two characters allowed, neither
    // shows decimals.
    EXPECT_EQ(stretch->getText(0.2f, 2), "1");
    EXPECT_EQ(stretch->getText(1.0f, 2), "4");
    EXPECT_EQ(identity.getText(0.5f, 1), "0.5");
    // Plain 2 maps back to (2 − 0.25) / 3.75 = 7/15.
    EXPECT_NEAR(stretch->getValueForText("2"), 7.0f / 15.0f, 1e-6f);
    // Text that holds no number reads as 0 rather than failing.
    EXPECT_EQ(stretch->getValueForText("no number"), 0.0f);
    EXPECT_EQ(identity.getValueForText("2"), 2.0f); // not clamped here
    // A value read back from its text lands on the same normalised value.
    for (float n : {0.0f, 0.1f, 0.2f, 0.4567f, 0.99f, 1.0f})
        EXPECT_NEAR(stretch->getValueForText(stretch->getText(n, 100)), n, 2e-6f) << n;

    // "nan" (or any text JUCE reads as non-finite) never reaches the parameter.
    stretch->setValue(0.3f);
    for (const char* text : {"nan", "NaN", "inf", "-inf", "1e999"})
    {
        // Whatever getValueForText returns for such text, the value stored after setValue must
        // stay finite and within 0 to 1.
        stretch->setValue(stretch->getValueForText(text));
        EXPECT_TRUE(std::isfinite(stretch->getValue())) << text;
        EXPECT_GE(stretch->getValue(), 0.0f);
        EXPECT_LE(stretch->getValue(), 1.0f);
    }
    deliverUpdates();
}

TEST(AudioParameterFloat, ReportsItsDescription)
{
    std::unique_ptr<AudioParameterFloat> p(makeStretch());
    // Zero steps, as makeStretch passes, is reported as the largest int.
    EXPECT_EQ(p->getNumSteps(), std::numeric_limits<int>::max());
    EXPECT_EQ(p->getName(2), "Stretch");
    EXPECT_EQ(p->getLabel(), "");
    EXPECT_TRUE(p->isAutomatable());
    EXPECT_NEAR(p->getDefaultValue(), 0.2f, 1e-7f);
    // The third constructor argument sets isAutomatable, and a nonzero step count is reported as
    // given.
    AudioParameterFloat stepped("x", "Hz", false, new NullValueConverter<float>(), 4, 0.0f);
    EXPECT_EQ(stepped.getNumSteps(), 4);
    EXPECT_FALSE(stepped.isAutomatable());
}

TEST(AudioParameterFloat, SeveralChangesGiveOneNotificationWithTheLatestValue)
{
    std::unique_ptr<AudioParameterFloat> p(makeStretch());
    Recorder a, b;
    p->addListener(&a);
    // Adding the same listener twice registers it once, and a null listener is ignored, as the
    // single call recorded by a shows.
    p->addListener(&a); // once only
    p->addListener(nullptr);
    p->addListener(&b);
    p->setValue(0.5f);
    p->setValue(0.6f);
    EXPECT_TRUE(a.calls.empty()); // never on the calling thread
    deliverUpdates();
    // Two changes made before the loop runs collapse into one call carrying the later value, 0.6.
    // Its plain value is 0.25 + 3.75 × 0.6 = 2.5.
    ASSERT_EQ(a.calls.size(), 1u);
    EXPECT_EQ(a.calls[0].first, 0.6f);
    EXPECT_NEAR(a.calls[0].second, 0.25f + 3.75f * 0.6f, 1e-6f);
    EXPECT_EQ(b.calls.size(), 1u);

    p->setValue(0.6f); // unchanged: no notification
    deliverUpdates();
    EXPECT_EQ(a.calls.size(), 1u);
    p->removeListener(&a);
    p->removeListener(&b);
}

TEST(AudioParameterFloat, ListenerRemovingItselfDuringTheWalk)
{
    std::unique_ptr<AudioParameterFloat> p(makeStretch());
    Recorder first, middle, last;
    middle.removeSelfFrom = p.get();
    p->addListener(&first);
    p->addListener(&middle);
    p->addListener(&last);
    p->setValue(0.9f);
    deliverUpdates();
    // All three hear the first change, so a listener that removes itself mid-walk neither skips
    // the one after it nor stops the walk.
    EXPECT_EQ(first.calls.size(), 1u);
    EXPECT_EQ(middle.calls.size(), 1u);
    EXPECT_EQ(last.calls.size(), 1u);
    p->setValue(0.1f);
    deliverUpdates();
    // The removal took effect: middle hears nothing of the second change, while first does.
    EXPECT_EQ(middle.calls.size(), 1u);
    EXPECT_EQ(first.calls.size(), 2u);
    p->removeListener(&first);
    p->removeListener(&last);
}

TEST(AudioParameterFloat, SetPlainValueTellsTheHostEvenWithoutChange)
{
    TestProcessor processor;
    auto* p = makeStretch();
    processor.addParameter(p);
    HostListener host;
    static_cast<juce::AudioProcessorParameter*>(p)->addListener(&host);
    // Repeating the same plain value still reaches the host each time, unlike the listeners above,
    // which skip unchanged values.
    p->setPlainValueNotifyingHost(2.0f);
    p->setPlainValueNotifyingHost(2.0f);
    p->setPlainValueNotifyingHost(10.0f); // clamped by the range
    ASSERT_EQ(host.values.size(), 3u);
    // Plain 2 is normalised 7/15, and the clamped 10 is stored as plain 4, normalised 1.
    EXPECT_NEAR(host.values[0], 7.0f / 15.0f, 1e-6f);
    EXPECT_EQ(host.values[2], 1.0f);
    EXPECT_EQ(p->getValue(), 1.0f);
    EXPECT_EQ(p->getPlainValue(), 4.0f);
    static_cast<juce::AudioProcessorParameter*>(p)->removeListener(&host);
    deliverUpdates();
}

TEST(AudioParameterFloat, FindByName)
{
    TestProcessor processor;
    processor.addParameter(makeStretch());
    // This JUCE parameter has the ID "pitch" but the name "Pitch". It matches the name searched
    // for and sits before the class's own parameter named "Pitch".
    processor.addParameter(new juce::AudioParameterFloat("pitch", "Pitch", 0.0f, 1.0f, 0.5f));
    processor.addParameter(
        new AudioParameterFloat("Pitch", {}, true, new NullValueConverter<float>(), 0, 1.0f));
    // Lookup is by exact name, so a different letter case does not match.
    EXPECT_NE(findAudioParameterFloat(processor, "Stretch"), nullptr);
    EXPECT_EQ(findAudioParameterFloat(processor, "stretch"), nullptr);
    EXPECT_EQ(findAudioParameterFloat(processor, "Missing"), nullptr);
    // The first parameter named "Pitch" is of another class: the walk stops there.
    EXPECT_EQ(findAudioParameterFloat(processor, "Pitch"), nullptr);
    deliverUpdates();
}
