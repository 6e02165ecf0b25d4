// The pitch tracker and its resampler: audio seconds processed per CPU second ("x_realtime"),
// fed as the enhanced PSOLA analysis feeds them (one hop per call).
#include "psola/PitchTrack.h"
#include "resample/ResampleBase.h"
#include "vector/bvkfVector.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
// This builds a voice-like tone: 30 harmonics of amplitude 1/h, f0 at 140 Hz with a 3 % vibrato at
// 5 Hz, scaled by 0.3.
std::vector<float> Voice(int n, int iRate)
{
    std::vector<float> v(static_cast<size_t>(n));
    double dPhase = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double f0 = 140.0 * (1.0 + 0.03 * std::sin(2.0 * 3.14159265 * 5.0 * i / iRate));
        double s = 0.0;
        for (int h = 1; h <= 30; ++h)
            s += std::sin(h * dPhase) / h;
        v[static_cast<size_t>(i)] = static_cast<float>(0.3 * s);
        // Wrapping the phase keeps it small, so h × dPhase stays accurate over a long signal.
        dPhase = std::fmod(dPhase + 2.0 * 3.14159265 * f0 / iRate, 2.0 * 3.14159265);
    }
    return v;
}

void BM_PitchTrack(benchmark::State& state)
{
    const int iRate = static_cast<int>(state.range(0));
    const int iMode = static_cast<int>(state.range(1));
    bvkfInit(-1);
    // Four seconds of input are made. The tracker is created once, outside the loop, so its state
    // carries over from hop to hop.
    const std::vector<float> x = Voice(iRate * 4, iRate);
    CPitchTrack* p = nullptr;
    CPitchTrack::Create(p, iRate, 1, iMode);
    // Each hop is copied into this buffer before the call. The buffer assumes n never exceeds
    // 16384.
    std::vector<float> buf(16384);
    BvkPitchResult_t r = {};
    size_t pos = 0;
    int64_t iFrames = 0;
    for (auto _ : state)
    {
        // The tracker decides the hop length itself, and it is asked again before each call.
        const int n = p->GetInputFramesNeeded();
        // When the next hop would run past the end, reading starts again at frame 0.
        if (pos + static_cast<size_t>(n) > x.size())
            pos = 0;
        std::copy(x.begin() + static_cast<ptrdiff_t>(pos), x.begin() + static_cast<ptrdiff_t>(pos) + n,
                  buf.begin());
        p->Process(buf.data(), n, &r);
        pos += static_cast<size_t>(n);
        iFrames += n;
        benchmark::DoNotOptimize(r);
    }
    // Frames fed divided by the rate gives audio seconds, and kIsRate turns that into seconds per
    // CPU second.
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(iFrames) / iRate, benchmark::Counter::kIsRate);
    CPitchTrack::Destroy(p);
}

// Arguments: input rate, resampler type (0 float, 1 16-bit).
void BM_Resample(benchmark::State& state)
{
    const int iRate = static_cast<int>(state.range(0));
    const int iType = static_cast<int>(state.range(1));
    bvkfInit(-1);
    const std::vector<float> x = Voice(16384, iRate);
    CResampleBase* p = nullptr;
    CResampleBase::CreateInstance(p, 3, 16384, 1, iType, 1);
    std::vector<float> out(16384 * 2);
    int64_t iFrames = 0;
    for (auto _ : state)
    {
        // Every iteration converts the same first 4096 frames, so the timing does not depend on a
        // position in the signal.
        benchmark::DoNotOptimize(
            p->Process(x.data(), out.data(), 1, 4096, static_cast<float>(iRate), 11025.0f));
        iFrames += 4096;
    }
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(iFrames) / iRate, benchmark::Counter::kIsRate);
    CResampleBase::DestroyInstance(p);
}
} // namespace

// Mode 1 is run at three rates, and mode 0 only at 44.1 kHz.
BENCHMARK(BM_PitchTrack)->Args({44100, 1})->Args({48000, 1})->Args({96000, 1})->Args({44100, 0});
// Each input rate is run with both resampler types.
BENCHMARK(BM_Resample)
    ->Args({44100, 0})
    ->Args({96000, 0})
    ->Args({8000, 0})
    ->Args({44100, 1})
    ->Args({96000, 1})
    ->Args({8000, 1});
BENCHMARK_MAIN();
