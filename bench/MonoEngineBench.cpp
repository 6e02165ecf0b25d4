// The monophonic engine (modes 3 and 4) through the engine interface on speech-like input: 20 s at
// 44.1 kHz of syllables (harmonics under vowel formants, f0 90 to 260 Hz with vibrato, pauses),
// mono and stereo, driven as the offline processor drives it. The figure to read is
// audio_s_per_cpu_s: seconds of input audio processed per second of CPU time.
#include "FluxanoUltaV3If.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace
{
constexpr float kRate = 44100.0f;
constexpr int kSeconds = 20;
constexpr int kFrames = static_cast<int>(kRate) * kSeconds;
constexpr int kBlock = 1024;

double Formants(double f)
{
    const double aF[3] = {600.0, 1500.0, 3000.0}, aW[3] = {220.0, 280.0, 380.0}, aG[3] = {1.0, 0.5, 0.25};
    double a = 0.0;
    for (int i = 0; i < 3; ++i)
    {
        const double x = (f - aF[i]) / (0.5 * aW[i]);
        a += aG[i] / std::sqrt(1.0 + x * x);
    }
    return a;
}

// Syllables of 250 ms with 100 ms pauses; each syllable has its own f0. Channel 1 is a slightly
// different voice (f0 times 1.07) so that stereo input is not two copies.
const std::vector<std::vector<float>>& Speech()
{
    static const std::vector<std::vector<float>> s = []
    {
        std::vector<std::vector<float>> v(2, std::vector<float>(kFrames, 0.0f));
        const double kTwoPi = 6.283185307179586;
        for (int c = 0; c < 2; ++c)
        {
            double dPhase = 0.0;
            for (int i = 0; i < kFrames; ++i)
            {
                const double t = i / static_cast<double>(kRate);
                const int iSyllable = static_cast<int>(t / 0.35);
                const double u = t - iSyllable * 0.35;
                if (u >= 0.25)
                    continue;
                const double f0 = (90.0 + 170.0 * ((iSyllable * 37) % 11) / 10.0) * (c ? 1.07 : 1.0) *
                                  (1.0 + 0.01 * std::sin(kTwoPi * 5.0 * t));
                dPhase += kTwoPi * f0 / kRate;
                double d = 0.0;
                for (int h = 1; h * f0 < 5000.0; ++h)
                    d += Formants(h * f0) * std::cos(h * dPhase);
                const double g = std::sin(3.14159265 * u / 0.25);
                v[c][i] = static_cast<float>(0.05 * g * d);
            }
        }
        return v;
    }();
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
            float fS = fStretch, fP = fPitch;
            p->SetFactorsAdjustPitch(fS, fP, false);
            const int n = p->GetInputFramesNeeded();
            if (iPos + n > kFrames)
                break;
            for (int c = 0; c < iChannels; ++c)
                ppIn[c] = const_cast<float*>(sig[c].data()) + iPos;
            p->Process(ppIn.data(), n, ppOut.data());
            iPos += n;
            benchmark::DoNotOptimize(out[0][0]);
        }
        state.PauseTiming();
        CFluxanoUltaV3If::Destroy(p);
        state.ResumeTiming();
    }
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
const int s_iRegistered = RegisterAll();
} // namespace

BENCHMARK_MAIN();
