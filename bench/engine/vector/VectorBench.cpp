// The generic vector loops that replace library calls or one-at-a-time reductions, each next to
// the plain loop it replaces (the yardstick), over 2048 values (the bins of an 4096-point FFT).
#include "vector/bvkfVector.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
constexpr int kN = 2048;

// The values are deterministic: fOffset + fScale × x, with x in [−1, 0.998]. For example, a scale
// of 3.1 gives about −3.1 to 3.09.
std::vector<float> values(float fScale, float fOffset)
{
    std::vector<float> v(kN);
    for (int i = 0; i < kN; ++i)
        v[i] = fOffset + fScale * (static_cast<float>((i * 7919) % 1000) / 500.0f - 1.0f);
    return v;
}

void BM_SinCos(benchmark::State& state)
{
    bvkfInit(0);
    const std::vector<float> a = values(3.1f, 0.0f);
    std::vector<float> s(kN), c(kN);
    for (auto _ : state)
    {
        bvkfVecSinCos(s.data(), c.data(), a.data(), kN);
        benchmark::DoNotOptimize(s.data());
    }
}

void BM_SinCosLibrary(benchmark::State& state)
{
    const std::vector<float> a = values(3.1f, 0.0f);
    std::vector<float> s(kN), c(kN);
    for (auto _ : state)
    {
        // This is the yardstick: one std::sin and one std::cos call per value.
        for (int i = 0; i < kN; ++i)
        {
            s[i] = std::sin(a[i]);
            c[i] = std::cos(a[i]);
        }
        benchmark::DoNotOptimize(s.data());
    }
}

void BM_Phase(benchmark::State& state)
{
    bvkfInit(0);
    // The spectrum is read as kN / 2 pairs, so kN / 2 phases come out.
    const std::vector<float> spec = values(1.0f, 0.0f);
    std::vector<float> ph(kN / 2);
    for (auto _ : state)
    {
        bvkfSpecPhase(ph.data(), spec.data(), kN / 2);
        benchmark::DoNotOptimize(ph.data());
    }
}

void BM_PhaseLibrary(benchmark::State& state)
{
    const std::vector<float> spec = values(1.0f, 0.0f);
    std::vector<float> ph(kN / 2);
    for (auto _ : state)
    {
        // The yardstick takes atan2 of the second value of each pair over the first.
        for (int k = 1; k < kN / 2; ++k)
            ph[k] = std::atan2(spec[2 * k + 1], spec[2 * k]);
        benchmark::DoNotOptimize(ph.data());
    }
}

void BM_ExpLog(benchmark::State& state)
{
    bvkfInit(0);
    // The inputs run from −20 to about 19.96, and their exponentials stay within float range.
    const std::vector<float> a = values(20.0f, 0.0f);
    std::vector<float> b(kN);
    for (auto _ : state)
    {
        // Restoring b each iteration means exp and log always start from the same input instead of
        // compounding.
        b = a;
        bvkfVecExp(b.data(), kN);
        bvkfVecLog(b.data(), kN, 1e-24f, 1e-24f);
        benchmark::DoNotOptimize(b.data());
    }
}

void BM_ExpLogLibrary(benchmark::State& state)
{
    const std::vector<float> a = values(20.0f, 0.0f);
    std::vector<float> b(kN);
    for (auto _ : state)
    {
        b = a;
        for (float& v : b)
            v = std::exp(v);
        for (float& v : b)
            v = std::log(v < 1e-24f ? 1e-24f : v);
        benchmark::DoNotOptimize(b.data());
    }
}

void BM_MaxIdx(benchmark::State& state)
{
    bvkfInit(0);
    const std::vector<float> a = values(1.0f, 0.0f);
    float f;
    int i;
    for (auto _ : state)
    {
        bvkfVecMaxIdx(a.data(), &f, &i, kN);
        benchmark::DoNotOptimize(i);
    }
}

void BM_MaxIdxOneAtATime(benchmark::State& state)
{
    const std::vector<float> a = values(1.0f, 0.0f);
    for (auto _ : state)
    {
        // The start value is below any input, so index 0 is taken first. Because the test is >=,
        // the last of several equal maxima wins.
        float f = -1e37f;
        int iIdx = 0;
        for (int i = 0; i < kN; ++i)
            if (a[i] >= f)
            {
                f = a[i];
                iIdx = i;
            }
        benchmark::DoNotOptimize(iIdx);
    }
}

void BM_Rms(benchmark::State& state)
{
    bvkfInit(0);
    const std::vector<float> a = values(1.0f, 0.0f);
    float f;
    for (auto _ : state)
    {
        bvkfVecRms(a.data(), &f, kN);
        benchmark::DoNotOptimize(f);
    }
}

void BM_RmsOneAtATime(benchmark::State& state)
{
    const std::vector<float> a = values(1.0f, 0.0f);
    for (auto _ : state)
    {
        float fSq = 0.0f;
        // The squares are summed in one running float, then the result is the square root of their
        // mean.
        for (int i = 0; i < kN; ++i)
            fSq += a[i] * a[i];
        float f = std::sqrt(fSq / kN);
        benchmark::DoNotOptimize(f);
    }
}

void BM_WrapPhase(benchmark::State& state)
{
    bvkfInit(0);
    // The inputs reach 40 in magnitude, several turns away from zero, so wrapping has real work to
    // do.
    const std::vector<float> a = values(40.0f, 0.0f);
    std::vector<float> b(kN);
    for (auto _ : state)
    {
        bvkfVecWrapPhase(b.data(), a.data(), kN);
        benchmark::DoNotOptimize(b.data());
    }
}

void BM_WrapPhaseLibraryFloor(benchmark::State& state)
{
    const std::vector<float> a = values(40.0f, 0.0f);
    std::vector<float> b(kN);
    for (auto _ : state)
    {
        for (int i = 0; i < kN; ++i)
        {
            const float t = a[i] + 3.1415927f;
            // Worked example: a = 4 gives t ≈ 7.14 and t × −0.159 ≈ −1.14, whose floor is −2. So b
            // ≈ −12.57 + 7.14 + 3.14 ≈ −2.28, which is 4 less one turn.
            b[i] = std::floor(t * -0.15915494f) * 6.2831855f + t + 3.1415927f;
        }
        benchmark::DoNotOptimize(b.data());
    }
}
} // namespace

// Each vector form is registered next to its yardstick, so the two appear side by side in the
// results.
BENCHMARK(BM_SinCos);
BENCHMARK(BM_SinCosLibrary);
BENCHMARK(BM_Phase);
BENCHMARK(BM_PhaseLibrary);
BENCHMARK(BM_ExpLog);
BENCHMARK(BM_ExpLogLibrary);
BENCHMARK(BM_MaxIdx);
BENCHMARK(BM_MaxIdxOneAtATime);
BENCHMARK(BM_Rms);
BENCHMARK(BM_RmsOneAtATime);
BENCHMARK(BM_WrapPhase);
BENCHMARK(BM_WrapPhaseLibraryFloor);
BENCHMARK_MAIN();
