// One full phase-vocoder hop and one standard-core hop (vocoder, weighting and resampling) at
// several frame sizes, channel counts and factors. The rate counter "audio_x" is audio seconds of
// input processed per CPU second (sample rate 44.1 kHz; the frame size stands for the rate it is
// chosen at, but the hop's cost depends on the frame only).
#include "vocoder/FluxanoNimbV3Core.h"
#include "vocoder/PhaseVocoderV3.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double kRate = 44100.0;
// These are indexed by the factor_idx argument, 0 to 5.
const double kFactors[] = {1.0, 0.5, 1.5, 2.0, 4.0, 6.0};

// The standard core's analysis hop for a factor.
int AnalysisHop(int N, double f)
{
    // Larger factors get shorter analysis hops. For example, N = 4096 gives 4096 / 32 = 128 at f =
    // 4, and 512 at f = 0.5.
    if (f <= 2.2)
        return N / 8;
    if (f <= 3.2)
        return N / 16;
    if (f <= 5.2)
        return N / 32;
    return N / 64;
}

std::vector<std::vector<float>> Signal(int iChannels, int iLen)
{
    std::vector<std::vector<float>> x(static_cast<size_t>(iChannels),
                                      std::vector<float>(static_cast<size_t>(iLen)));
    uint32_t u = 1u;
    for (auto& ch : x)
        for (size_t i = 0; i < ch.size(); ++i)
        {
            // One LCG runs across all channels, so each channel gets different noise. u >> 9 keeps
            // 23 bits, which gives noise in [−1, 1), scaled by 0.1.
            u = u * 1664525u + 1013904223u;
            ch[i] = 0.3f * std::sin(0.05f * static_cast<float>(i)) +
                    0.1f * (static_cast<float>(u >> 9) / 8388608.0f - 1.0f);
        }
    return x;
}

void BM_VocoderHop(benchmark::State& state)
{
    const int N = static_cast<int>(state.range(0));
    const int Nc = static_cast<int>(state.range(1));
    const double f = kFactors[state.range(2)];
    const int Ha = AnalysisHop(N, f);
    // The synthesis hop is the factor times the analysis hop, truncated: 128 × 4 = 512, and 64 × 6
    // = 384.
    const int Hs = static_cast<int>(f * Ha);
    CPhaseVocoderV3 pv;
    // Hop sizes are set twice before any processing. First the option is on, with N / 8 for both
    // hops and ratio 1. Then it is off, with Ha and Hs.
    pv.Init(N, N / 8, N / 8, Nc, 1.0f);
    pv.ResetState();
    pv.SetOption(true);
    pv.SetHopSizes(N, N / 8, N / 8, 1.0f);
    pv.SetOption(false);
    pv.SetHopSizes(N, Ha, Hs, static_cast<float>(Hs) / Ha);
    // The input is 64 hops long. Hop h starts at (h % 64) × Ha, so reading cycles over those hops.
    auto in = Signal(Nc, 64 * Ha);
    std::vector<std::vector<float>> out(static_cast<size_t>(Nc), std::vector<float>(static_cast<size_t>(Hs)));
    std::vector<float*> pIn(static_cast<size_t>(Nc)), pOut(static_cast<size_t>(Nc));
    for (int c = 0; c < Nc; ++c)
        pOut[c] = out[c].data();
    int h = 0;
    for (auto _ : state)
    {
        for (int c = 0; c < Nc; ++c)
            pIn[c] = in[c].data() + (h % 64) * Ha;
        // One hop is 5 × Nc ProcessStep calls with step indices 0 to 5 × Nc − 1. For example,
        // stereo takes 10 calls.
        for (int s = 0; s < 5 * Nc; ++s)
            pv.ProcessStep(pIn.data(), nullptr, pOut.data(), s);
        ++h;
        benchmark::DoNotOptimize(out[0].data());
    }
    // Each iteration counts Ha input frames at 44.1 kHz, and kIsRate divides that by the CPU time.
    state.counters["audio_x"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * Ha / kRate, benchmark::Counter::kIsRate);
}

void BM_CoreHop(benchmark::State& state)
{
    const int N = static_cast<int>(state.range(0));
    const int Nc = static_cast<int>(state.range(1));
    const double f = kFactors[state.range(2)];
    // The sample rate that chooses this frame size.
    const float fRate = N == 2048 ? 22050.0f : (N == 4096 ? 44100.0f : 256000.0f);
    CFluxanoNimbV3Core core(Nc, fRate, 0.05f);
    core.Init();
    float s = static_cast<float>(f), p = 1.0f;
    // The factors are passed by pointer and may be changed. The core's own analysis hop is read
    // back afterward and used instead of AnalysisHop.
    core.SetFactors(&s, &p, false, false);
    const int Ha = core.GetAnalysisHopSize();
    auto in = Signal(Nc, 64 * Ha);
    std::vector<std::vector<float>> hopIn(static_cast<size_t>(Nc),
                                          std::vector<float>(static_cast<size_t>(Ha)));
    std::vector<std::vector<float>> out(static_cast<size_t>(Nc),
                                        std::vector<float>(static_cast<size_t>(4 * N)));
    std::vector<float*> pIn(static_cast<size_t>(Nc)), pOut(static_cast<size_t>(Nc));
    for (int c = 0; c < Nc; ++c)
    {
        pIn[c] = hopIn[c].data();
        pOut[c] = out[c].data();
    }
    int h = 0;
    for (auto _ : state)
    {
        for (int c = 0; c < Nc; ++c)
            std::copy(in[c].begin() + (h % 64) * Ha, in[c].begin() + (h % 64 + 1) * Ha, hopIn[c].begin());
        int r = 0;
        // Steps run in the order the core gives, until ProcessStep returns non-zero, which ends
        // the hop.
        do
            r = core.ProcessStep(pIn.data(), pOut.data(), core.GetNextStep());
        while (r == 0);
        ++h;
        benchmark::DoNotOptimize(out[0].data());
    }
    // Unlike BM_VocoderHop, these seconds use fRate, the rate that chose the frame size.
    state.counters["audio_x"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * Ha / fRate, benchmark::Counter::kIsRate);
}

void Args(benchmark::internal::Benchmark* b)
{
    // 3 sizes × 3 channel counts × 6 factors give 54 argument sets for each benchmark.
    for (int N : {2048, 4096, 32768})
        for (int Nc : {1, 2, 8})
            for (int f = 0; f < 6; ++f)
                b->Args({N, Nc, f});
}
} // namespace

// Each argument set runs for at least 0.05 s.
BENCHMARK(BM_VocoderHop)
    ->Apply(Args)
    ->ArgNames({"N", "ch", "factor_idx"})
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(0.05);
BENCHMARK(BM_CoreHop)
    ->Apply(Args)
    ->ArgNames({"N", "ch", "factor_idx"})
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(0.05);
BENCHMARK_MAIN();
