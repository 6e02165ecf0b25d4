// The whole engine through its public interface at several stretch and pitch factors, one thread:
// the polyphonic modes on 60 s of generated stereo at 44.1 kHz (tones, noise bursts and clicks),
// the monophonic modes (3 and 4) on 20 s of speech-like input, mono and stereo. The figure to read
// is audio_s_per_cpu_s: seconds of input audio processed per second of CPU time. Modes this build
// does not make are reported as skipped.
#include "FluxanoUltaV3If.h"
#include "SpeechSignal.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace
{
constexpr float kRate = 44100.0f;
constexpr int kSeconds = 60;
constexpr int kFrames = static_cast<int>(kRate) * kSeconds;
constexpr int kChannels = 2;
constexpr int kBlock = 1024;
constexpr int kSpeechSeconds = 20;

const std::vector<std::vector<float>>& Signal()
{
    static const std::vector<std::vector<float>> s = []
    {
        std::vector<std::vector<float>> v(kChannels, std::vector<float>(kFrames));
        uint32_t x = 12345u;
        const double kTwoPi = 6.283185307179586;
        for (int c = 0; c < kChannels; ++c)
            for (int i = 0; i < kFrames; ++i)
            {
                const double t = i / static_cast<double>(kRate);
                double d = 0.2 * std::sin(kTwoPi * 220.0 * (c + 1) * t) +
                           0.1 * std::sin(kTwoPi * 1375.0 * t) + 0.05 * std::sin(kTwoPi * 3520.0 * t + c);
                // A noise burst of 0.3 s every 2 s.
                x ^= x << 13;
                x ^= x >> 17;
                x ^= x << 5;
                if (i % 88200 < 13230)
                    d += 0.2 * (x / 2147483648.0 - 1.0);
                // A click every 0.5 s.
                if (i % 22050 == 0)
                    d += 0.7;
                v[c][i] = static_cast<float>(d);
            }
        return v;
    }();
    return s;
}

const std::vector<std::vector<float>>& Speech()
{
    static const std::vector<std::vector<float>> s =
        benchsignal::MakeSpeech(kRate, static_cast<int>(kRate) * kSpeechSeconds);
    return s;
}

// iChannels of the speech-like input (bSpeech) or of the tones, noise and clicks.
void BM_Engine(benchmark::State& state, int iMode, bool bFormant, bool bSpeech, int iChannels, float fStretch,
               float fPitch)
{
    const auto& sig = bSpeech ? Speech() : Signal();
    const int iFrames = static_cast<int>(sig[0].size());
    const int iSeconds = bSpeech ? kSpeechSeconds : kSeconds;
    std::vector<std::vector<float>> out(iChannels, std::vector<float>(kBlock));
    std::vector<float*> ppOut(iChannels), ppIn(iChannels);
    for (int c = 0; c < iChannels; ++c)
        ppOut[c] = out[c].data();
    int64_t iOutFrames = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        CFluxanoUltaV3If* p = nullptr;
        if (CFluxanoUltaV3If::Create(p, kBlock, iChannels, iMode, kRate, 0.05625f) != 0)
        {
            state.SkipWithError("the engine could not be created");
            break;
        }
        float fS = fStretch;
        p->SetFactorsAdjustStretch(fS, fPitch, false);
        if (bFormant)
        {
            // As the offline processor sets them with formant preservation on at Voicing 0.5.
            p->SetEnvelopeOrder(128);
            p->SetFormantFactor(fPitch);
        }
        state.ResumeTiming();
        int iPos = 0;
        for (;;)
        {
            const int n = p->GetInputFramesNeeded();
            if (iPos + n > iFrames)
                break;
            for (int c = 0; c < iChannels; ++c)
                ppIn[c] = const_cast<float*>(sig[c].data()) + iPos;
            p->Process(ppIn.data(), n, ppOut.data());
            iPos += n;
            iOutFrames += kBlock;
            benchmark::DoNotOptimize(out[0][0]);
        }
        state.PauseTiming();
        CFluxanoUltaV3If::Destroy(p);
        state.ResumeTiming();
    }
    // Rates are divided by the CPU time of the timed part.
    state.counters["audio_s_per_cpu_s"] =
        benchmark::Counter(static_cast<double>(iSeconds) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["out_frames"] = static_cast<double>(iOutFrames) / std::max<int64_t>(1, state.iterations());
}

struct Factors
{
    const char* pcName;
    float fStretch, fPitch;
};

const Factors kFactors[] = {
    {"stretch_0.5", 0.5f, 1.0f},
    {"stretch_0.8", 0.8f, 1.0f},
    {"stretch_1.25", 1.25f, 1.0f},
    {"stretch_2", 2.0f, 1.0f},
    {"pitch_+4st", 1.0f, 1.2599210498948732f},
    {"pitch_-4st", 1.0f, 0.7937005259840998f},
};

// Every engine mode, with and without formant preservation where it applies.
const struct
{
    const char* pcName;
    int iMode;
    bool bFormant; // formant preservation on (the formant factor follows the pitch)
    bool bMonophonic;
} kModes[] = {{"formant", 0, false, false},      {"formant_preserving", 0, true, false},
              {"standard", 1, false, false},     {"reduced", 2, false, false},
              {"mono_enhanced", 3, false, true}, {"mono", 4, false, true}};

int RegisterAll()
{
    for (const auto& m : kModes)
        for (const auto& f : kFactors)
        {
            // The monophonic modes are made for a single voice: speech-like input, mono and stereo.
            for (const int iChannels : {1, 2})
            {
                if (!m.bMonophonic && iChannels == 1)
                    continue;
                const std::string sInput =
                    m.bMonophonic ? (iChannels == 1 ? "speech_mono/" : "speech_stereo/") : "";
                benchmark::RegisterBenchmark(
                    (std::string("Engine/") + m.pcName + "/" + sInput + f.pcName).c_str(), BM_Engine, m.iMode,
                    m.bFormant, m.bMonophonic, iChannels, f.fStretch, f.fPitch)
                    ->Unit(benchmark::kMillisecond)
                    ->Iterations(2);
            }
        }
    return 0;
}
const int g_iRegistered = RegisterAll();
} // namespace

BENCHMARK_MAIN();
