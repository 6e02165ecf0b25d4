// One unusable sample in a clip (not finite, or far beyond any real signal) rendered through the
// real engine in general mode: the output stays finite, the sample is counted, and the audio away
// from it is what the clean clip gives.

#include "TestHost.h"

#include <JuceAAXWrapper.h>
#include <OfflineHostProcessor.h>
#include <PluginProcessor.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

using namespace brenvik;

namespace
{
constexpr float kRate = 22050.0f;

struct Render
{
    std::vector<float> output;
    int64_t replaced = -1;
};

// Renders a mono clip as a host does, at a stretch and a pitch, in general mode.
Render render(const std::vector<float>& clip, float stretch, float pitch)
{
    TestHost host;
    host.sampleRate = kRate;
    host.clip = {clip};
    std::unique_ptr<AAXClasses::JuceAAX_Processor> wrapper(
        dynamic_cast<AAXClasses::JuceAAX_Processor*>(AAXClasses::JuceAAX_Processor::Create()));
    host.effectParameters = wrapper.get();
    wrapper->Initialize(&host);
    auto& plugin = dynamic_cast<fluxanoAAX::PluginProcessor&>(*wrapper->getPluginInstance());
    findAudioParameterFloat(plugin, "Stretch")->setPlainValueNotifyingHost(stretch);
    findAudioParameterFloat(plugin, "Pitch")->setPlainValueNotifyingHost(pitch);

    std::unique_ptr<brenvikTCE::OfflineHostProcessor> processor(
        static_cast<brenvikTCE::OfflineHostProcessor*>(brenvikTCE::OfflineHostProcessor::Create()));
    Render r;
    int64_t start = 0, end = 0;
    if (processor->Initialize(&host) != AAX_SUCCESS ||
        processor->InitOutputBounds(0, static_cast<int64_t>(clip.size()), &start, &end) != AAX_SUCCESS ||
        processor->PreRender(1, 1, 1024) != AAX_SUCCESS)
        return r;
    std::vector<float> in(1024), out(1024);
    const float* ins[] = {in.data()};
    float* outs[] = {out.data()};
    while (static_cast<int64_t>(r.output.size()) < end - start)
    {
        int32_t size = 1024;
        if (processor->RenderAudio(ins, 1, outs, 1, &size) != AAX_SUCCESS || r.output.size() > 1u << 22)
            return r;
        r.output.insert(r.output.end(), out.begin(), out.begin() + size);
    }
    r.output.resize(static_cast<size_t>(end - start));
    processor->PostRender();
    r.replaced = plugin.getReplacedInputSamples();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    return r;
}
} // namespace

namespace
{
// Level in dB of a block of a signal: all of it, and through a Hann window at one frequency.
double levelDb(const float* x, int n)
{
    double sum = 0;
    for (int i = 0; i < n; ++i)
        sum += static_cast<double>(x[i]) * x[i];
    return 10.0 * std::log10(sum / n + 1e-30);
}

double partialDb(const float* x, int n, double frequency)
{
    double re = 0, im = 0;
    for (int i = 0; i < n; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos(2.0 * M_PI * i / n);
        const double phase = 2.0 * M_PI * frequency * i / kRate;
        re += w * x[i] * std::cos(phase);
        im -= w * x[i] * std::sin(phase);
    }
    return 20.0 * std::log10(std::hypot(re, im) * 4.0 / n + 1e-30);
}
} // namespace

TEST(UnusableInput, OneBadSampleStaysLocalInGeneralMode)
{
#ifdef FLUXANO_SANITIZE_BUILD
    const int frames = 13230; // 0.6 s
#else
    const int frames = 22050; // 1 s
#endif
    const double low = 330.0, high = 1234.0;
    std::vector<float> clip(frames);
    for (int i = 0; i < frames; ++i)
        clip[static_cast<size_t>(i)] = static_cast<float>(0.3 * std::sin(2.0 * M_PI * low * i / kRate) +
                                                          0.1 * std::sin(2.0 * M_PI * high * i / kRate));
    const int badAt = frames / 2 + 37;
    const float stretch = 1.5f, pitch = 1.25f;
    const Render clean = render(clip, stretch, pitch);
    ASSERT_EQ(clean.replaced, 0);
    ASSERT_EQ(clean.output.size(), static_cast<size_t>(std::lround(frames * stretch)));

    // The engine's window at this rate (its FFT size), in output frames, on either side of where
    // the bad sample lands.
    const int reach = static_cast<int>(2048 * stretch);
    const int landsAt = static_cast<int>(badAt * stretch);
    const int block = 2048;
    struct Case
    {
        const char* what;
        float value;
    } cases[] = {{"NaN", std::numeric_limits<float>::quiet_NaN()},
                 {"+Inf", std::numeric_limits<float>::infinity()},
                 {"3e38", 3e38f},
                 {"1e30", 1e30f}};
    for (const auto& k : cases)
    {
        auto bad = clip;
        bad[static_cast<size_t>(badAt)] = k.value;
        const Render r = render(bad, stretch, pitch);
        ASSERT_EQ(r.output.size(), clean.output.size()) << k.what;
        EXPECT_EQ(r.replaced, 1) << k.what;
        for (size_t i = 0; i < r.output.size(); ++i)
            ASSERT_TRUE(std::isfinite(r.output[i])) << k.what << ": output frame " << i;

        // Before the window: sample for sample the clean render.
        for (int i = 0; i < landsAt - reach; ++i)
            ASSERT_NEAR(r.output[static_cast<size_t>(i)], clean.output[static_cast<size_t>(i)], 1e-6f)
                << k.what << ": output frame " << i;
        // After it: the clean render's level and partials, block by block (a click, as the clamped
        // sample is, may leave the vocoder's phases reset, so the waveform itself may differ).
        for (int b = landsAt + reach; b + block <= static_cast<int>(r.output.size()); b += block)
        {
            const float* got = r.output.data() + b;
            const float* want = clean.output.data() + b;
            EXPECT_NEAR(levelDb(got, block), levelDb(want, block), 0.5) << k.what << ": block at " << b;
            for (double f : {low * pitch, high * pitch})
                EXPECT_NEAR(partialDb(got, block, f), partialDb(want, block, f), 0.5)
                    << k.what << ": " << f << " Hz in the block at " << b;
        }
    }
}
