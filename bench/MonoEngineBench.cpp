// The monophonic engine (modes 3 and 4) through the engine interface on speech-like input: 20 s at
// 44.1 kHz of syllables (harmonics under vowel formants, f0 90 to 260 Hz with vibrato, pauses),
// mono and stereo, driven as the offline processor drives it. The figure to read is
// audio_s_per_cpu_s: seconds of input audio processed per second of CPU time.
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
constexpr int kSeconds = 20;
// 44100 × 20 gives 882000 frames per channel. The whole signal is fed once in each benchmark
// iteration.
constexpr int kFrames = static_cast<int>(kRate) * kSeconds;
// This is the block size given to Create. It is also the length of each output channel buffer that
// Process writes into.
constexpr int kBlock = 1024;

const std::vector<std::vector<float>>& Speech()
{
    // The signal is built on the first call and shared by every registered benchmark, so its cost
    // is outside all timings. MakeSpeech always returns two channels, which bounds iChannels at 2.
    static const std::vector<std::vector<float>> s = benchsignal::MakeSpeech(kRate, kFrames);
    return s;
}

void BM_Mono(benchmark::State& state, int iMode, int iChannels, float fStretch, float fPitch)
{
    const auto& sig = Speech();
    std::vector<std::vector<float>> out(iChannels, std::vector<float>(kBlock));
    std::vector<float*> ppOut(iChannels), ppIn(iChannels);
    for (int c = 0; c < iChannels; ++c)
        ppOut[c] = out[c].data();
    for (auto _ : state)
    {
        // Creation and destruction are paused, so the timed part is only the block loop.
        state.PauseTiming();
        CFluxanoUltaV3If* p = nullptr;
        if (CFluxanoUltaV3If::Create(p, kBlock, iChannels, iMode, kRate, 0.05625f) != 0)
        {
            state.SkipWithError("mode not built");
            break;
        }
        state.ResumeTiming();
        int iPos = 0;
        for (;;)
        {
            // These are fresh copies for each block, because SetFactorsAdjustPitch takes them by
            // reference and may change them. The factors are set again before every block.
            float fS = fStretch, fP = fPitch;
            p->SetFactorsAdjustPitch(fS, fP, false);
            const int n = p->GetInputFramesNeeded();
            // The loop stops at the first request that would run past the signal. Up to n − 1 tail
            // frames are never fed, yet the counter still credits all kSeconds.
            if (iPos + n > kFrames)
                break;
            for (int c = 0; c < iChannels; ++c)
                ppIn[c] = const_cast<float*>(sig[c].data()) + iPos;
            p->Process(ppIn.data(), n, ppOut.data());
            iPos += n;
            // This keeps the output writes from being optimised away.
            benchmark::DoNotOptimize(out[0][0]);
        }
        state.PauseTiming();
        CFluxanoUltaV3If::Destroy(p);
        state.ResumeTiming();
    }
    // kIsRate divides kSeconds × iterations by the timed CPU seconds. For example, 3 iterations in
    // 1.5 s give 40.
    state.counters["audio_s_per_cpu_s"] =
        benchmark::Counter(static_cast<double>(kSeconds) * state.iterations(), benchmark::Counter::kIsRate);
}

int RegisterAll()
{
    const struct
    {
        const char* pcName;
        float fStretch, fPitch;
    } factors[] = {{"stretch_1.25", 1.25f, 1.0f},
                   {"stretch_0.8_pitch_+4st", 0.8f, 1.2599210498948732f},
                   {"pitch_-4st", 1.0f, 0.7937005259840998f},
                   {"pitch_+12st", 1.0f, 2.0f}};
    // 2 modes × 2 channel counts × 4 factor sets give 16 benchmarks, named like
    // Mono/mode4/stereo/pitch_+12st. Mode 4 is registered first.
    for (int iMode : {4, 3})
        for (int iChannels : {1, 2})
            for (const auto& f : factors)
                benchmark::RegisterBenchmark((std::string("Mono/mode") + std::to_string(iMode) +
                                              (iChannels == 1 ? "/mono/" : "/stereo/") + f.pcName)
                                                 .c_str(),
                                             BM_Mono, iMode, iChannels, f.fStretch, f.fPitch)
                    ->Unit(benchmark::kMillisecond);
    return 0;
}
// Initialising this namespace-scope constant runs RegisterAll before main, so BENCHMARK_MAIN finds
// the benchmarks.
const int s_iRegistered = RegisterAll();
} // namespace

BENCHMARK_MAIN();
