// The generic real FFT against FFTW (single precision, FFTW_MEASURE), forward and inverse: the
// form the processor gets (AVX2 where it has it) and the SSE2 form every x86-64 has. With
// --benchmark_repetitions the ratios are taken between medians.
#include "vector/bvkfFFT.h"
#include "vector/bvkfVector.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

namespace
{
// The values are deterministic and lie in [−1, 0.998]: (i × 7919) % 1000 ranges over 0 to 999,
// then /500 − 1 maps that range.
std::vector<float> input(int n)
{
    std::vector<float> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        v[static_cast<size_t>(i)] = static_cast<float>((i * 7919) % 1000) / 500.0f - 1.0f;
    return v;
}

void BM_Bvkf(benchmark::State& state, bool bInverse, int iMaxInstr)
{
    const int n = static_cast<int>(state.range(0));
    bvkfInit(0);
    CbvkfFFT_If* pFFT = nullptr;
    // The limit holds only while the FFT is created. The value the call returns is set back at
    // once, so the limit does not outlast this instance.
    const int iPrevious = CbvkfFFTGen::LimitInstructionSet(iMaxInstr);
    bvkfFFTCreate(&pFFT, n, 1, 0);
    CbvkfFFTGen::LimitInstructionSet(iPrevious);
    std::vector<float> x = input(n), spec(static_cast<size_t>(n)), y(static_cast<size_t>(n));
    // This fills spec before timing, so the inverse case transforms a real spectrum rather than
    // zeros.
    pFFT->Forward(spec.data(), x.data());
    for (auto _ : state)
    {
        if (bInverse)
            pFFT->Inverse(y.data(), spec.data());
        else
            pFFT->Forward(spec.data(), x.data());
        // Both buffers are marked as used, whichever direction runs.
        benchmark::DoNotOptimize(spec.data());
        benchmark::DoNotOptimize(y.data());
    }
    bvkfFFTDestroy(&pFFT);
}

void BM_Fftw(benchmark::State& state, bool bInverse)
{
    const int n = static_cast<int>(state.range(0));
    float* in = fftwf_alloc_real(static_cast<size_t>(n));
    fftwf_complex* out = fftwf_alloc_complex(static_cast<size_t>(n / 2 + 1));
    // FFTW_MEASURE planning overwrites in and out, so the input is copied in only after this plan
    // is made.
    fftwf_plan plan = bInverse ? fftwf_plan_dft_c2r_1d(n, out, in, FFTW_MEASURE)
                               : fftwf_plan_dft_r2c_1d(n, in, out, FFTW_MEASURE);
    const std::vector<float> x = input(n);
    std::copy(x.begin(), x.end(), in);
    // An FFTW_ESTIMATE plan leaves the arrays alone while planning. Run once, it puts the spectrum
    // of x into out for the inverse case.
    fftwf_plan fwd = fftwf_plan_dft_r2c_1d(n, in, out, FFTW_ESTIMATE);
    fftwf_execute(fwd);
    fftwf_destroy_plan(fwd);
    for (auto _ : state)
    {
        // c2r destroys its input; the timing is what matters here.
        fftwf_execute(plan);
        benchmark::DoNotOptimize(in);
    }
    fftwf_destroy_plan(plan);
    fftwf_free(in);
    fftwf_free(out);
}
} // namespace

BENCHMARK_CAPTURE(BM_Bvkf, forward, false, CbvkfFFTGen::kInstrAvx2)
    ->Arg(2048)
    ->Arg(4096)
    ->Arg(8192)
    ->Arg(32768);
BENCHMARK_CAPTURE(BM_Bvkf, forward_sse2, false, CbvkfFFTGen::kInstrSse2)
    ->Arg(2048)
    ->Arg(4096)
    ->Arg(8192)
    ->Arg(32768);
BENCHMARK_CAPTURE(BM_Fftw, forward, false)->Arg(2048)->Arg(4096)->Arg(8192)->Arg(32768);
BENCHMARK_CAPTURE(BM_Bvkf, inverse, true, CbvkfFFTGen::kInstrAvx2)
    ->Arg(2048)
    ->Arg(4096)
    ->Arg(8192)
    ->Arg(32768);
BENCHMARK_CAPTURE(BM_Bvkf, inverse_sse2, true, CbvkfFFTGen::kInstrSse2)
    ->Arg(2048)
    ->Arg(4096)
    ->Arg(8192)
    ->Arg(32768);
BENCHMARK_CAPTURE(BM_Fftw, inverse, true)->Arg(2048)->Arg(4096)->Arg(8192)->Arg(32768);

namespace
{
// Prints the bvkf / FFTW time ratio per form, direction and size after the table of results,
// from the median of the repetitions.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    // The table is printed first, then the runs are kept by name for Finalize.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
        {
            // Per-repetition runs are collected so a median can be worked out here. Median
            // aggregates are taken as they are, and other aggregates such as mean are ignored.
            if (r.run_type == Run::RT_Iteration)
                m_Times[r.run_name.str()].push_back(r.GetAdjustedCPUTime());
            else if (r.aggregate_name == "median")
                m_Medians[r.run_name.str()] = r.GetAdjustedCPUTime();
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nbvkf generic FFT / FFTW (single precision, FFTW_MEASURE), CPU time ratio:\n");
        for (const char* dir : {"forward", "inverse"})
            for (const char* form : {"", "_sse2"})
                for (int n : {2048, 4096, 8192, 32768})
                {
                    const std::string suffix = std::string("/") + std::to_string(n);
                    // Names are built the way the registrations make them, e.g.
                    // BM_Bvkf/forward_sse2/4096 against BM_Fftw/forward/4096. Both instruction-set
                    // forms are compared with the same FFTW run.
                    const double a = median(std::string("BM_Bvkf/") + dir + form + suffix);
                    const double b = median(std::string("BM_Fftw/") + dir + suffix);
                    // A size missing on either side gives 0 and is left out. A ratio below 1 means
                    // the bvkf FFT took less CPU time than FFTW.
                    if (a > 0 && b > 0)
                        std::printf("  %-13s N = %6d: %.2f\n", (std::string(dir) + form).c_str(), n, a / b);
                }
    }

private:
    double median(const std::string& name)
    {
        // The library's own median when only aggregates are reported, else the runs seen here.
        if (m_Medians.count(name))
            return m_Medians[name];
        auto it = m_Times.find(name);
        if (it == m_Times.end() || it->second.empty())
            return 0.0;
        std::vector<double> v = it->second;
        std::sort(v.begin(), v.end());
        // For example, times 3, 1, 4, 2 sort to 1, 2, 3, 4 and give 2.5. Three times give the
        // middle one.
        return v.size() % 2 ? v[v.size() / 2] : 0.5 * (v[v.size() / 2 - 1] + v[v.size() / 2]);
    }

    // This holds the CPU time per iteration of each repetition, keyed by run name.
    std::map<std::string, std::vector<double>> m_Times;
    // This holds the medians reported by the library, keyed by the same names.
    std::map<std::string, double> m_Medians;
};
} // namespace

// main is written out instead of using BENCHMARK_MAIN so the ratio reporter is used. Initialize
// consumes the benchmark flags, such as --benchmark_repetitions.
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
