// The offline processor and the host processor driven as the host drives them, against the fake
// engine (FakeEngine.cpp) linked in place of the real one.

#include "FakeEngine.h"
#include "TestHost.h"

#include <JuceAAXWrapper.h>
#include <OfflineHostProcessor.h>
#include <PluginOfflineAudioProcessor.h>
#include <PluginProcessor.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <unistd.h>

using namespace brenvik;
using brenvik::fluxanoAAX::PluginOfflineAudioProcessor;

namespace
{
// Runs the message loop for about 10 ms so that anything posted to the message thread is delivered
// before the test reads it.
void deliverUpdates()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
}

// A value no render writes; buffers start filled with it so frames the processor must leave alone
// can be checked afterwards.
constexpr float kGuard = 12345.0f;
constexpr int kGuardFrames = 64;

// The clip of a session: every frame of every channel tells where it came from (well within the
// input bound the processor keeps).
float rampSample(int channel, int64_t frame)
{
    // Channel c adds 0.5 × c so channels are told apart; frames wrap at 32768, e.g. channel 1,
    // frame 40000 gives 7232.5.
    return static_cast<float>(frame % 32768) + 0.5f * static_cast<float>(channel);
}

// A host with a clip, the plug-in's effect parameters and an initialised host processor.
struct Session
{
    TestHost host;
    std::unique_ptr<AAXClasses::JuceAAX_Processor> wrapper;
    std::unique_ptr<brenvikTCE::OfflineHostProcessor> processor;

    explicit Session(int channels = 2, int64_t frames = 20000)
    {
        // Reset first so counts and received frames from an earlier session never leak into this
        // one.
        g_fake = FakeEngineControl();
        host.clip.assign(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(frames)));
        for (int c = 0; c < channels; ++c)
            for (int64_t i = 0; i < frames; ++i)
                host.clip[static_cast<size_t>(c)][static_cast<size_t>(i)] = rampSample(c, i);
        // Create returns the base type; the cast gives access to the wrapper's plugin instance.
        wrapper.reset(dynamic_cast<AAXClasses::JuceAAX_Processor*>(AAXClasses::JuceAAX_Processor::Create()));
        host.effectParameters = wrapper.get();
        wrapper->Initialize(&host);
        processor.reset(
            static_cast<brenvikTCE::OfflineHostProcessor*>(brenvikTCE::OfflineHostProcessor::Create()));
        // effectParameters must point at the wrapper before this call: Initialize refuses a host
        // without them, as CallbacksWithoutAnOfflineProcessorAreRefused shows.
        EXPECT_EQ(processor->Initialize(&host), AAX_SUCCESS);
    }
    ~Session()
    {
        // The processor goes before the wrapper it was initialised against; the loop then delivers
        // whatever their teardown posted.
        processor.reset();
        wrapper.reset();
        deliverUpdates();
    }
    juce::AudioProcessor& plugin() { return *wrapper->getPluginInstance(); }
    fluxanoAAX::PluginProcessor& pluginProcessor()
    {
        return dynamic_cast<fluxanoAAX::PluginProcessor&>(plugin());
    }
    // What the fake engine copies to an output frame: the clip's frame, or the zeros past its end.
    float expectedOutput(int channel, int64_t outputFrame, float stretch)
    {
        // Past the clip the expectation is zero, so the processor must keep feeding zeros after
        // the clip ends; at stretch 2, output frame 1024 expects clip frame 512.
        const long long source = fakeSourceFrame(outputFrame, stretch);
        const auto& clip = host.clip[static_cast<size_t>(channel)];
        return source < static_cast<long long>(clip.size()) ? clip[static_cast<size_t>(source)] : 0.0f;
    }
    void setPlain(const char* name, float value)
    {
        // Sets the plain, not normalised, value and notifies the host, as an automation change
        // would.
        findAudioParameterFloat(plugin(), name)->setPlainValueNotifyingHost(value);
    }
};

// Host buffers of one window per channel with guard frames after each.
struct Buffers
{
    std::vector<std::vector<float>> in, out;
    std::vector<const float*> inPtrs;
    std::vector<float*> outPtrs, inWrite;
    int window;
    // Each buffer is window + 64 frames, all set to the guard value; only the first window frames
    // belong to the render.
    Buffers(int inChannels, int outChannels, int windowFrames) : window(windowFrames)
    {
        for (int c = 0; c < inChannels; ++c)
            in.emplace_back(static_cast<size_t>(window + kGuardFrames), kGuard);
        for (int c = 0; c < outChannels; ++c)
            out.emplace_back(static_cast<size_t>(window + kGuardFrames), kGuard);
        for (auto& b : in)
            inPtrs.push_back(b.data());
        for (auto& b : out)
            outPtrs.push_back(b.data());
    }
    bool guardsIntact() const
    {
        // Input tails are checked as well as output ones, so a write into either is caught.
        for (const auto* set : {&in, &out})
            for (const auto& b : *set)
                for (int i = window; i < window + kGuardFrames; ++i)
                    if (b[static_cast<size_t>(i)] != kGuard)
                        return false;
        return true;
    }
};
} // namespace

TEST(OfflineRender, OutputStaysInsideTheHostBufferAndLosesNoFrames)
{
    // Windows below, at and above 1024 (1500 is no multiple of the block) against stretches from
    // 0.25 to 4.
    for (int window : {512, 1024, 1500, 4096})
        for (float stretch : {0.25f, 1.0f, 1.5f, 4.0f})
        {
            Session s(2, 30000);
            s.setPlain("Stretch", stretch);
            int64_t dstStart = 0, dstEnd = 0;
            ASSERT_EQ(s.processor->InitOutputBounds(0, 30000, &dstStart, &dstEnd), AAX_SUCCESS);
            ASSERT_EQ(s.processor->PreRender(2, 2, window), AAX_SUCCESS);
            // The engine block is the window capped at 1024.
            EXPECT_EQ(g_fake.blockSize, std::min(window, 1024));
            Buffers b(2, 2, window);
            int64_t produced = 0;
            int calls = 0;
            // dstEnd - dstStart is the clip length times the stretch, e.g. 30000 at 4 gives
            // 120000; the 2000-call cap turns a render that stops advancing into a failure instead
            // of a hang.
            while (produced < dstEnd - dstStart)
            {
                ASSERT_LT(++calls, 2000) << "window " << window << " stretch " << stretch;
                int32_t size = window;
                ASSERT_EQ(s.processor->RenderAudio(b.inPtrs.data(), 2, b.outPtrs.data(), 2, &size),
                          AAX_SUCCESS);
                ASSERT_TRUE(b.guardsIntact()) << "window " << window << " stretch " << stretch;
                // A call may return fewer frames than the window, 0 included, but never more.
                ASSERT_LE(size, window);
                // Every output frame comes once, in order, made from the input the host gave: the
                // fake copies the input frame each output frame stands for.
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < size; ++i)
                        ASSERT_EQ(b.out[static_cast<size_t>(c)][static_cast<size_t>(i)],
                                  s.expectedOutput(c, produced + i, stretch))
                            << "window " << window << " stretch " << stretch << " channel " << c
                            << " output frame " << produced + i;
                produced += size;
            }
            EXPECT_EQ(s.processor->PostRender(), AAX_SUCCESS);
            EXPECT_EQ(g_fake.live, 0);
        }
}

TEST(OfflineRender, TooFewOutputChannelsAreRefusedAndExtraOnesZeroed)
{
    Session s(2);
    // One output channel for two inputs is refused here and again at RenderAudio.
    EXPECT_EQ(s.processor->PreRender(2, 1, 1024), kBvkInvalidNumChannels);
    ASSERT_EQ(s.processor->PreRender(2, 3, 1024), AAX_SUCCESS);
    Buffers b(2, 3, 1024);
    // Pre-filled with 7 so the test sees that the processor zeroes an output channel it has no
    // audio for.
    std::fill(b.out[2].begin(), b.out[2].begin() + 1024, 7.0f);
    int32_t size = 1024;
    // A narrower output set than the one prepared is refused without writing past any buffer.
    Buffers narrow(2, 1, 1024);
    EXPECT_EQ(s.processor->RenderAudio(narrow.inPtrs.data(), 2, narrow.outPtrs.data(), 1, &size),
              kBvkInvalidNumChannels);
    EXPECT_TRUE(narrow.guardsIntact());
    size = 1024;
    ASSERT_EQ(s.processor->RenderAudio(b.inPtrs.data(), 2, b.outPtrs.data(), 3, &size), AAX_SUCCESS);
    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ(b.out[2][static_cast<size_t>(i)], 0.0f);
    EXPECT_TRUE(b.guardsIntact());
}

TEST(OfflineRender, WithoutAnEngineTheRenderFailsInsteadOfRepeatingTheWindow)
{
    struct Case
    {
        const char* what;
        int createResult;
        bool giveRate;
        int expected;
        std::optional<int> maxInput; // what the engine says it may need at most
    } cases[] = {{"engine refused", kBvkMemError, true, kBvkMemError, {}},
                 {"no sample rate", 0, false, kBvkInvalidSampleRate, {}},
                 // The input FIFO is sized by the engine's answer: one it refuses, one beyond
                 // what it can hold (refused before any allocation).
                 {"input FIFO refuses the size", 0, true, kBvkMemError, -1},
                 {"input FIFO cannot hold the size", 0, true, kBvkMemError, 1 << 30}};
    for (const auto& k : cases)
    {
        // The failure settings go into g_fake after the Session constructor resets it and before
        // PreRender creates the engine.
        Session s(1);
        s.host.giveSampleRate = k.giveRate;
        g_fake.createResult = k.createResult;
        g_fake.maxInput = k.maxInput;
        // A failed creation must not lead to calls into the missing engine (a crash).
        EXPECT_EQ(s.processor->PreRender(1, 1, 1024), k.expected) << k.what;
        EXPECT_EQ(g_fake.live, 0) << k.what << ": no engine is kept";
        Buffers b(1, 1, 1024);
        int32_t size = 1024;
        // RenderAudio returns the code PreRender gave, reports 0 frames and fetches no input, so
        // the host gets no window to repeat.
        EXPECT_EQ(s.processor->RenderAudio(b.inPtrs.data(), 1, b.outPtrs.data(), 1, &size), k.expected)
            << k.what;
        EXPECT_EQ(size, 0);
        EXPECT_TRUE(s.host.requestedLocations.empty());
        // PostRender still succeeds after a failed PreRender.
        EXPECT_EQ(s.processor->PostRender(), AAX_SUCCESS);
    }
}

TEST(OfflineRender, AFailingEngineEndsTheRender)
{
    for (int needsInput : {0, 1})
    {
        Session s(1);
        ASSERT_EQ(s.processor->PreRender(1, 1, 1024), AAX_SUCCESS);
        // Set after PreRender: Process calls 0 and 1 work and every later one fails; with
        // needsInput 0 the failing engine also asks for no input.
        g_fake.failProcessFrom = 2;
        g_fake.failingNeedsInput = needsInput;
        Buffers b(1, 1, 1024);
        AAX_Result result = AAX_SUCCESS;
        // At most 10 windows; the first result other than success ends the loop.
        for (int call = 0; call < 10 && result == AAX_SUCCESS; ++call)
        {
            int32_t size = 1024;
            result = s.processor->RenderAudio(b.inPtrs.data(), 1, b.outPtrs.data(), 1, &size);
        }
        EXPECT_EQ(result, kBvkInvalidArgument);
        // The render must stop soon after the first failure: at most two failing Process calls.
        EXPECT_LE(g_fake.processCalls, 4);
    }
}

TEST(OfflineRender, WindowsBelowOneFrameAreRefused)
{
    Session s(1);
    // Windows below one frame are refused at PreRender; a valid 256-frame render then refuses
    // sizes of 0 and -1 and a null size pointer.
    EXPECT_EQ(s.processor->PreRender(1, 1, 0), kBvkInvalidArgument);
    EXPECT_EQ(s.processor->PreRender(1, 1, -5), kBvkInvalidArgument);
    ASSERT_EQ(s.processor->PreRender(1, 1, 256), AAX_SUCCESS);
    Buffers b(1, 1, 256);
    for (int32_t bad : {0, -1})
    {
        int32_t size = bad;
        EXPECT_EQ(s.processor->RenderAudio(b.inPtrs.data(), 1, b.outPtrs.data(), 1, &size),
                  kBvkInvalidArgument);
    }
    EXPECT_EQ(s.processor->RenderAudio(b.inPtrs.data(), 1, b.outPtrs.data(), 1, nullptr),
              AAX_ERROR_PLUGIN_NULL_PARAMETER);
}

TEST(OfflineRender, AnInputFifoThatCannotTakeTheInputIsAnError)
{
    Session s(1);
    // Block 512 at stretch 1 asks for 512 frames on the first call, beyond the 100 the input FIFO
    // was sized for; the call must fail without writing outside the buffers.
    g_fake.maxInput = 100; // the engine asks for more than it said it would
    ASSERT_EQ(s.processor->PreRender(1, 1, 512), AAX_SUCCESS);
    Buffers b(1, 1, 512);
    int32_t size = 512;
    EXPECT_NE(s.processor->RenderAudio(b.inPtrs.data(), 1, b.outPtrs.data(), 1, &size), AAX_SUCCESS);
    EXPECT_TRUE(b.guardsIntact());
}

TEST(OfflineRender, AnEngineMayAskForAllTheInputItSaidItCould)
{
    // The engine's stated maximum is the whole of what it may ask for in one call: a block at the
    // smallest stretch asks exactly that much, and renders.
    for (float stretch : {1.0f, 0.25f})
    {
        Session s(1, 12000);
        s.setPlain("Stretch", stretch);
        // 1024 at stretch 1 and ceil(1024 / 0.25) = 4096 at 0.25: exactly what the first block
        // asks for.
        g_fake.maxInput = static_cast<int>(std::ceil(1024 / stretch));
        int64_t dstStart = 0, dstEnd = 0;
        ASSERT_EQ(s.processor->InitOutputBounds(0, 12000, &dstStart, &dstEnd), AAX_SUCCESS);
        ASSERT_EQ(s.processor->PreRender(1, 1, 1024), AAX_SUCCESS);
        Buffers b(1, 1, 1024);
        int64_t produced = 0;
        // The 100-call cap ends a render that never finishes; 12000 frames at 0.25 make 3000
        // output frames.
        for (int calls = 0; produced < dstEnd - dstStart && calls < 100; ++calls)
        {
            int32_t size = 1024;
            ASSERT_EQ(s.processor->RenderAudio(b.inPtrs.data(), 1, b.outPtrs.data(), 1, &size), AAX_SUCCESS)
                << "stretch " << stretch << ", output frame " << produced;
            for (int i = 0; i < size; ++i)
                ASSERT_EQ(b.out[0][static_cast<size_t>(i)], s.expectedOutput(0, produced + i, stretch))
                    << "stretch " << stretch << ", output frame " << produced + i;
            produced += size;
        }
        EXPECT_GE(produced, dstEnd - dstStart) << "stretch " << stretch;
        EXPECT_TRUE(b.guardsIntact());
        EXPECT_EQ(s.processor->PostRender(), AAX_SUCCESS);
    }
}

namespace
{
// Effect parameters of a class other than the plugin wrapper, for Initialize to reject.
struct ForeignParameters : AAX_CEffectParameters
{
};
} // namespace

TEST(OfflineRender, CallbacksWithoutAnOfflineProcessorAreRefused)
{
    TestHost host;
    // Never initialised, so every render call has no offline processor to forward to.
    brenvikTCE::OfflineHostProcessor bare;
    Buffers b(1, 1, 16);
    int32_t size = 16;
    int64_t start = -1, end = -1;
    EXPECT_EQ(bare.PreRender(1, 1, 16), AAX_ERROR_NULL_OBJECT);
    EXPECT_EQ(bare.RenderAudio(b.inPtrs.data(), 1, b.outPtrs.data(), 1, &size), AAX_ERROR_NULL_OBJECT);
    EXPECT_EQ(bare.PostRender(), AAX_ERROR_NULL_OBJECT);
    // The bounds come back unchanged when they cannot be translated: 5 and 10 stay 5 and 10.
    EXPECT_EQ(bare.TranslateOutputBounds(5, 10, start, end), AAX_ERROR_NULL_OBJECT);
    EXPECT_EQ(start, 5);
    EXPECT_EQ(end, 10);
    // A null start pointer is refused even on a processor that has nothing to translate with.
    EXPECT_EQ(bare.InitOutputBounds(0, 1, nullptr, &end), AAX_ERROR_PLUGIN_NULL_PARAMETER);

    EXPECT_EQ(bare.Initialize(&host), AAX_ERROR_NULL_OBJECT); // no effect parameters
    ForeignParameters foreign;
    host.effectParameters = &foreign;
    EXPECT_EQ(bare.Initialize(&host), AAX_ERROR_NULL_OBJECT);
    EXPECT_EQ(bare.PreRender(1, 1, 16), AAX_ERROR_NULL_OBJECT);
    // A null first argument gives no offline processor.
    EXPECT_EQ(createOfflineAudioProcessor(nullptr, "host"), nullptr);
}

TEST(OfflineRender, ParametersReachTheEngine)
{
    struct Case
    {
        float mode, formant, voicing, pitch;
        int engineMode;
        bool formantOn;
        int order;
    } cases[] = {{0.0f, 0.0f, 0.5f, 1.0f, 0, false, 128},
                 {0.5f, 1.0f, 0.0f, 1.2345f, 0, true, 8},
                 {1.0f, 0.0f, 1.0f, 2.0f, 4, false, 512},
                 {0.0f, 0.999f, 0.061f, 0.5f, 0, false, 9},
                 {0.0f, 1.0f, 0.25f, 3.0f, 0, true, 35}};
    // Mode 0.5 still selects engine mode 0 and only 1.0 selects 4; formant preservation is on only
    // at 1.0 (0.999 is off), and then the formant factor follows the adjusted pitch, otherwise it
    // is 1.
    for (const auto& k : cases)
    {
        Session s(2);
        s.setPlain("Mode", k.mode);
        deliverUpdates(); // the mode link runs on the message thread
        s.setPlain("FormantPreservation", k.formant);
        s.setPlain("Voicing", k.voicing);
        s.setPlain("Pitch", k.pitch);
        // Window 4096 gives an engine block capped at 1024; the 44100 rate comes from the test
        // host.
        ASSERT_EQ(s.processor->PreRender(2, 2, 4096), AAX_SUCCESS);
        EXPECT_EQ(g_fake.mode, k.engineMode);
        EXPECT_EQ(g_fake.blockSize, 1024);
        EXPECT_EQ(g_fake.channels, 2);
        EXPECT_EQ(g_fake.sampleRate, 44100.0f);
        EXPECT_EQ(g_fake.minProduct, 0.05625f);
        Buffers b(2, 2, 4096);
        int32_t size = 4096;
        ASSERT_EQ(s.processor->RenderAudio(b.inPtrs.data(), 2, b.outPtrs.data(), 2, &size), AAX_SUCCESS);
        // Checked after the first window, since the factors reach the engine when a window is
        // rendered, not at PreRender.
        EXPECT_EQ(g_fake.envelopeOrder, k.order);
        // Within 1e-3 because the fake rounds the pitch to three decimals.
        EXPECT_NEAR(g_fake.pitch, k.pitch, 1e-3f);
        EXPECT_EQ(g_fake.formantFactor, k.formantOn ? g_fake.pitch : 1.0f) << k.formant;
    }
}

TEST(OfflineRender, EnvelopeOrderForVoicing)
{
    struct Case
    {
        float voicing;
        int order;
    } cases[] = {{0.0f, 8},   {0.02f, 8},  {0.06f, 8},   {0.061f, 9}, {0.1f, 11},
                 {0.25f, 35}, {0.5f, 128}, {0.75f, 287}, {1.0f, 512}};
    // The order rises from 8 at voicing 0 to 512 at 1; every voicing up to 0.06 gives the floor of
    // 8, while 0.061 already gives 9.
    for (const auto& k : cases)
        EXPECT_EQ(PluginOfflineAudioProcessor::envelopeOrderForVoicing(k.voicing), k.order) << k.voicing;
}

TEST(OfflineRender, ReadPositionFollowsTheConsumedInput)
{
    Session s(1);
    s.setPlain("Stretch", 0.25f);
    ASSERT_EQ(s.processor->PreRender(1, 1, 1024), AAX_SUCCESS);
    Buffers b(1, 1, 1024);
    int32_t size = 1024;
    // At 0.25 the first block needs 4096 frames: three windows give nothing, each consumed whole.
    for (int call = 1; call <= 3; ++call)
    {
        size = 1024;
        ASSERT_EQ(s.processor->RenderAudio(b.inPtrs.data(), 1, b.outPtrs.data(), 1, &size), AAX_SUCCESS);
        EXPECT_EQ(size, 0);
        // The read position is the input taken so far: 1024 more after each window.
        EXPECT_EQ(s.processor->getReadPosition(), 1024 * call);
    }
    size = 1024;
    ASSERT_EQ(s.processor->RenderAudio(b.inPtrs.data(), 1, b.outPtrs.data(), 1, &size), AAX_SUCCESS);
    EXPECT_EQ(size, 1024);
    // Each window was fetched once, at consecutive positions; none was fetched twice.
    EXPECT_EQ(s.host.requestedLocations, (std::vector<int64_t>{0, 1024, 2048, 3072}));
    s.processor->PostRender();
    // A new pass starts at 0 again.
    ASSERT_EQ(s.processor->PreRender(1, 1, 1024), AAX_SUCCESS);
    size = 1024;
    s.processor->RenderAudio(b.inPtrs.data(), 1, b.outPtrs.data(), 1, &size);
    // After PostRender, the next PreRender fetches from the clip's start again.
    EXPECT_EQ(s.host.requestedLocations.back(), 0);
}

TEST(OutputBounds, LengthTimesStretchRoundedAndSaturated)
{
    // Lengths at the edges of int64 show that the end saturates at the maximum rather than
    // wrapping.
    const int64_t maxI = std::numeric_limits<int64_t>::max();
    const int64_t minI = std::numeric_limits<int64_t>::min();
    struct Case
    {
        float stretch;
        int64_t srcStart, srcEnd, dstStart, dstEnd;
    } cases[] = {{1.5f, 0, 48000, 0, 72000},
                 {2.0f, 1000, 2000, 1000, 3000},
                 {1.0f, 0, (1 << 24) + 1, 0, (1 << 24) + 1}, // float arithmetic loses this frame
                 {1.0f, 5, 5, 5, 5},
                 {2.0f, 100, 50, 100, 100}, // negative length counts as 0
                 {4.0f, 0, maxI, 0, maxI},
                 {1.0f, minI, maxI, minI, maxI},
                 {4.0f, maxI - 10, maxI, maxI - 10, maxI}};
    // The start passes through; the end is start + round(length × stretch), e.g. 48000 at 1.5
    // gives 72000; a length of maxI at 4, or the span from minI to maxI, ends at maxI.
    for (const auto& k : cases)
    {
        Session s(1);
        s.setPlain("Stretch", k.stretch);
        int64_t start = 0, end = 0;
        ASSERT_EQ(s.processor->InitOutputBounds(k.srcStart, k.srcEnd, &start, &end), AAX_SUCCESS);
        EXPECT_EQ(start, k.dstStart) << k.srcStart << ".." << k.srcEnd;
        EXPECT_EQ(end, k.dstEnd) << k.srcStart << ".." << k.srcEnd;
    }
}

TEST(OutputBounds, TceTargetsAreMetExactly)
{
    // Pairs up to the clip length for which the repo promises exact TC/E lengths.
    juce::Random random(7);
    // Fixed pairs plus 300 drawn from a seeded generator, so every run checks the same pairs;
    // targets come from factors between 0.25 and 4 and are at least one frame.
    std::vector<std::pair<int64_t, int64_t>> pairs = {{44121, 55151}, {44100, 88200}, {48000, 12000},
                                                      {1, 4},         {3, 2},         {1000003, 3999999}};
    for (int i = 0; i < 300; ++i)
    {
        const int64_t source = 1 + random.nextInt(1 << 20);
        const double factor = 0.25 + 3.75 * random.nextDouble();
        pairs.emplace_back(source, std::max<int64_t>(1, static_cast<int64_t>(source * factor)));
    }
    Session s(1);
    for (const auto& p : pairs)
    {
        // Skipped when the target is more than four times shorter or longer than the source.
        if (p.second * 4 < p.first || p.second > p.first * 4)
            continue; // outside the stretch range
        auto chunk = makeTCEChunk(p.first, p.second);
        // The chunk carries source and target lengths; the end must then be exactly the target,
        // not a length rounded through a float stretch.
        ASSERT_EQ(s.wrapper->SetChunk(AAX_FourCC("GTCE"), chunk.get()), AAX_SUCCESS);
        int64_t start = 0, end = 0;
        s.processor->InitOutputBounds(0, p.first, &start, &end);
        ASSERT_EQ(end, p.second) << "source " << p.first;
    }
}

namespace
{
struct ClipListener : fluxanoAAX::PluginProcessor::Listener
{
    // Starts at -1 so a length that was never told stays visible.
    double last = -1;
    void clipLengthChanged(double s) override { last = s; }
};

// Runs f with standard error going to a file; returns what was written.
template <typename F> std::string captureStandardError(F f)
{
    // mkstemp replaces the X's with a unique name and opens that file.
    char path[] = "/tmp/fluxano-stderr-XXXXXX";
    const int fd = mkstemp(path);
    // Flushing before the switch keeps earlier buffered text out of the file; flushing after it
    // puts all f wrote into the file before descriptor 2 is restored.
    std::fflush(stderr);
    // Descriptor 2 is saved with dup and put back with dup2, so standard error is the same after
    // the call.
    const int saved = dup(2);
    dup2(fd, 2);
    f();
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    close(fd);
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    std::remove(path);
    return text.str();
}
} // namespace

TEST(OutputBounds, ToldClipLengthAndDebugLines)
{
    Session s(2);
    auto& plugin = dynamic_cast<fluxanoAAX::PluginProcessor&>(s.plugin());
    ClipListener listener;
    plugin.addListener(&listener);
    // The plugin gets 48000 while the host processor has no rate yet; InitOutputBounds prints
    // both.
    plugin.setRateAndBufferSizeDetails(48000.0, 1024);
    int64_t start = 0, end = 0;
    const std::string bounds =
        captureStandardError([&] { s.processor->InitOutputBounds(0, 48000, &start, &end); });
    EXPECT_EQ(bounds, "m_iClipLength = 48000\nsampleRate = 0\nm_Processor sampleRate = 48000\n");
    // The listener gets the clip length divided by the plugin's rate: 48000 frames at 48000 gives
    // 1.0.
    EXPECT_EQ(listener.last, 1.0);

    const std::string prepare = captureStandardError([&] { s.processor->PreRender(2, 2, 1024); });
    EXPECT_EQ(prepare, "PluginOfflineAudioProcessor::prepareToPlay::getTotalNumInputChannels() : 2\n");
    const std::string again =
        captureStandardError([&] { s.processor->InitOutputBounds(10, 44110 + 10, &start, &end); });
    EXPECT_EQ(again, "m_iClipLength = 44110\nsampleRate = 44100\nm_Processor sampleRate = 48000\n");

    // With the plugin's rate at 0 the listener is told 0.
    plugin.setRateAndBufferSizeDetails(0.0, 1024);
    captureStandardError([&] { s.processor->InitOutputBounds(0, 100, &start, &end); });
    EXPECT_EQ(listener.last, 0.0);
    plugin.removeListener(&listener);
}

TEST(OfflineRender, ProcessingStateIsAnnouncedAroundTheRender)
{
    struct StateListener : fluxanoAAX::ProcessingStateProvider::Listener
    {
        std::vector<bool> states;
        void processingStateChanged(bool p) override { states.push_back(p); }
    } listener;
    Session s(1);
    auto& plugin = dynamic_cast<fluxanoAAX::PluginProcessor&>(s.plugin());
    plugin.fluxanoAAX::ProcessingStateProvider::addListener(&listener);
    // The message loop runs after each step, so states posted to the message thread arrive in
    // order.
    s.processor->PreRender(1, 1, 512);
    deliverUpdates();
    s.processor->PostRender();
    deliverUpdates();
    // The next PreRender's engine creation fails, so that render never starts.
    g_fake.createResult = kBvkMemError;
    s.processor->PreRender(1, 1, 512); // no render runs: never announced as processing
    deliverUpdates();
    // True at PreRender, false at PostRender, and false again for the failed PreRender.
    EXPECT_EQ(listener.states, (std::vector<bool>{true, false, false}));
    plugin.fluxanoAAX::ProcessingStateProvider::removeListener(&listener);
}

namespace
{
// Renders windows until the output bounds are met; false when that takes too many windows.
bool renderAll(Session& s, int channels, int window, int64_t outputFrames)
{
    Buffers b(channels, channels, window);
    int64_t produced = 0;
    for (int calls = 0; produced < outputFrames; ++calls)
    {
        int32_t size = window;
        // Gives up after 1000 windows or at the first window that fails.
        if (calls > 1000 || s.processor->RenderAudio(b.inPtrs.data(), channels, b.outPtrs.data(), channels,
                                                     &size) != AAX_SUCCESS)
            return false;
        produced += size;
    }
    return true;
}
} // namespace

TEST(OfflineRender, UnusableInputSamplesAreReplacedAndEachCountedOnce)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Bad
    {
        const char* what;
        int channel;
        int frame;
        float value, reachesEngine;
    } bad[] = {{"NaN", 0, 100, nan, 0.0f},
               {"+Inf", 1, 1500, inf, 0.0f},
               {"-Inf", 0, 2500, -inf, 0.0f},
               {"3e38", 0, 3000, 3e38f, 65536.0f},
               {"-1e30", 1, 4000, -1e30f, -65536.0f},
               {"just beyond the bound", 0, 4500, -65536.5f, -65536.0f},
               {"the bound itself", 1, 5000, 65536.0f, 65536.0f},
               {"subnormal", 0, 5500, 1e-40f, 1e-40f}};
    // NaN and infinities become 0, finite values beyond ±65536 are clamped to it, and the bound
    // itself and a subnormal pass unchanged: six of eight are replaced.
    const int64_t kReplaced = 6; // all but the last two
    const int frames = 6000;
    // At 4 the processor takes a quarter of each window and fetches the rest again next time; at
    // 0.25 it keeps input over from one window to the next.
    for (float stretch : {1.0f, 4.0f, 0.25f})
    {
        Session s(2, frames);
        // The frames the engine must receive: the clip with every bad sample already replaced.
        std::vector<std::vector<float>> reaching = s.host.clip;
        for (const auto& k : bad)
        {
            s.host.clip[static_cast<size_t>(k.channel)][static_cast<size_t>(k.frame)] = k.value;
            reaching[static_cast<size_t>(k.channel)][static_cast<size_t>(k.frame)] = k.reachesEngine;
        }
        s.setPlain("Stretch", stretch);
        int64_t start = 0, end = 0;
        ASSERT_EQ(s.processor->InitOutputBounds(0, frames, &start, &end), AAX_SUCCESS);
        ASSERT_EQ(s.processor->PreRender(2, 2, 1024), AAX_SUCCESS);
        // Output frames are end - start, e.g. 6000 × 4 = 24000 at stretch 4.
        ASSERT_TRUE(renderAll(s, 2, 1024, end - start)) << "stretch " << stretch;
        ASSERT_EQ(g_fake.received.size(), 2u);
        for (int c = 0; c < 2; ++c)
        {
            const auto& received = g_fake.received[static_cast<size_t>(c)];
            // More than 5500 frames means the last bad sample, at frame 5500, reached the engine.
            ASSERT_GT(received.size(), 5500u) << "stretch " << stretch;
            // Capped at the clip length, since received frames beyond it have no entry in
            // reaching.
            for (size_t i = 0; i < std::min<size_t>(received.size(), frames); ++i)
                ASSERT_EQ(received[i], reaching[static_cast<size_t>(c)][i])
                    << "stretch " << stretch << " channel " << c << " frame " << i;
        }
        // Six at every stretch, although at 4 part of each window is fetched again and at 0.25
        // input is carried between windows.
        EXPECT_EQ(s.pluginProcessor().getReplacedInputSamples(), kReplaced) << "stretch " << stretch;
        EXPECT_EQ(s.processor->PostRender(), AAX_SUCCESS);
        EXPECT_EQ(s.pluginProcessor().getReplacedInputSamples(), kReplaced)
            << "still readable after the render";
        // The count belongs to one render.
        ASSERT_EQ(s.processor->PreRender(2, 2, 1024), AAX_SUCCESS);
        // PreRender resets the count to 0.
        EXPECT_EQ(s.pluginProcessor().getReplacedInputSamples(), 0);
        ASSERT_TRUE(renderAll(s, 2, 1024, end - start)) << "stretch " << stretch;
        // received keeps growing across both renders because g_fake is not reset, so only the
        // count is checked here.
        EXPECT_EQ(s.pluginProcessor().getReplacedInputSamples(), kReplaced)
            << "stretch " << stretch << ": the second render counts only its own";
    }
    for (const auto& k : bad)
    {
        float sample = k.value;
        // The static helper returns how many samples it replaced: 1 for each of the first six, 0
        // for the last two.
        EXPECT_EQ(PluginOfflineAudioProcessor::replaceUnusableSamples(&sample, 1),
                  k.reachesEngine == k.value ? 0 : 1)
            << k.what;
        EXPECT_EQ(sample, k.reachesEngine) << k.what;
    }
}

TEST(OfflineRender, TheHostsAnsweredWindowSizesTheRender)
{
    struct Case
    {
        const char* what;
        int32_t answered, used;
    } cases[] = {{"shortened", 700, 700},
                 {"as asked", 1024, 1024},
                 {"longer than the arrays", 5000, 1024},
                 {"nothing", 0, 0},
                 {"negative", -3, 0}};
    // used is what the processor may fill: the host's answer, capped at the 1024-frame arrays and
    // never below 0 (5000 gives 1024, -3 gives 0).
    for (const auto& k : cases)
    {
        Session s(2, 20000);
        // Every input request is answered with this size, whatever was asked.
        s.host.answerWindow = [&k](int64_t, int32_t) { return k.answered; };
        ASSERT_EQ(s.processor->PreRender(2, 2, 1024), AAX_SUCCESS);
        Buffers b(2, 2, 1024);
        int64_t produced = 0;
        for (int call = 0; call < 6; ++call)
        {
            int32_t size = 1024;
            ASSERT_EQ(s.processor->RenderAudio(b.inPtrs.data(), 2, b.outPtrs.data(), 2, &size), AAX_SUCCESS)
                << k.what;
            ASSERT_TRUE(b.guardsIntact()) << k.what;
            // No call may return more frames than the host actually supplied.
            ASSERT_LE(size, k.used) << k.what;
            // Past the answered window the arrays hold no audio: zeros, never what the host left.
            for (int c = 0; c < 2; ++c)
                for (int i = k.used; i < 1024; ++i)
                    ASSERT_EQ(b.out[static_cast<size_t>(c)][static_cast<size_t>(i)], 0.0f)
                        << k.what << " channel " << c << " frame " << i;
            produced += size;
        }
        // The input taken cannot exceed what the host handed over in six windows.
        EXPECT_LE(s.processor->getReadPosition(), 6 * k.used) << k.what;
        // With no input supplied nothing is made; with any input six windows must make some
        // output.
        EXPECT_EQ(produced > 0, k.used > 0) << k.what;
        // All that reached the engine is the clip itself, in order.
        for (int c = 0; c < 2 && !g_fake.received.empty(); ++c)
        {
            // Each channel's received frames must match the clip from its first frame on, so no
            // guard value or leftover buffer content reached the engine.
            const auto& received = g_fake.received[static_cast<size_t>(c)];
            for (size_t i = 0; i < received.size(); ++i)
                ASSERT_EQ(received[i], s.host.clip[static_cast<size_t>(c)][i])
                    << k.what << " channel " << c << " frame " << i;
        }
    }
}

TEST(OfflineRender, RenderAudioWithoutAPreparedRenderIsRefused)
{
    for (bool renderedBefore : {false, true})
    {
        const char* what = renderedBefore ? "after PostRender" : "never prepared";
        Session s(1);
        Buffers b(1, 1, 1024);
        int32_t size = 1024;
        // The second variant renders one full window and ends it with PostRender first.
        if (renderedBefore)
        {
            ASSERT_EQ(s.processor->PreRender(1, 1, 1024), AAX_SUCCESS);
            ASSERT_EQ(s.processor->RenderAudio(b.inPtrs.data(), 1, b.outPtrs.data(), 1, &size), AAX_SUCCESS);
            ASSERT_EQ(size, 1024);
            ASSERT_EQ(s.processor->PostRender(), AAX_SUCCESS);
        }
        // The host's fetches so far, so the refused call can be shown to fetch none.
        const size_t fetched = s.host.requestedLocations.size();
        size = 1024;
        EXPECT_EQ(s.processor->RenderAudio(b.inPtrs.data(), 1, b.outPtrs.data(), 1, &size), kBvkInvalidState)
            << what;
        EXPECT_EQ(size, 0) << what;
        EXPECT_EQ(s.host.requestedLocations.size(), fetched) << what << ": nothing fetched";
    }
}

TEST(OfflineRender, StretchAndPitchChangesTakeEffectAtTheNextWindow)
{
    Session s(1);
    // With formant preservation on, the formant factor follows the pitch and shows that the pitch
    // update reached the engine.
    s.setPlain("FormantPreservation", 1.0f);
    ASSERT_EQ(s.processor->PreRender(1, 1, 1024), AAX_SUCCESS);
    Buffers b(1, 1, 1024);
    int32_t size = 1024;
    ASSERT_EQ(s.processor->RenderAudio(b.inPtrs.data(), 1, b.outPtrs.data(), 1, &size), AAX_SUCCESS);
    ASSERT_EQ(size, 1024);
    EXPECT_EQ(g_fake.stretch, 1.0f);
    EXPECT_EQ(g_fake.pitch, 1.0f);

    s.setPlain("Stretch", 2.0f);
    s.setPlain("Pitch", 1.5f);
    // Setting parameters does not call the engine; the new values go out at the start of the next
    // window.
    EXPECT_EQ(g_fake.stretch, 1.0f) << "nothing reaches the engine between windows";
    size = 1024;
    ASSERT_EQ(s.processor->RenderAudio(b.inPtrs.data(), 1, b.outPtrs.data(), 1, &size), AAX_SUCCESS);
    ASSERT_EQ(size, 1024);
    EXPECT_EQ(g_fake.stretch, 2.0f);
    EXPECT_NEAR(g_fake.pitch, 1.5f, 1e-3f);
    // The formant factor equals the adjusted pitch, 1.5 within the fake's rounding.
    EXPECT_EQ(g_fake.formantFactor, g_fake.pitch);
    // The window's output is made at the new stretch.
    EXPECT_EQ(b.out[0][0], s.expectedOutput(0, 1024, 2.0f));
}
