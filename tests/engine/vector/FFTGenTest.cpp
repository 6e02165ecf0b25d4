// The generic real FFT's instruction-set forms (scalar, SSE2, AVX2 where the processor has it):
// every size through every form against a double-precision DFT, in place and on unaligned
// arrays, padded inverses that stop at the input size, and no allocation per transform.
#include "BvkError.h"
#include "support/AllocCounter.h"
#include "support/TestSignals.h"
#include "vector/bvkfFFT.h"
#include "vector/bvkfVector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// Creates generic FFTs with the instruction set capped, and restores the cap.
struct InstructionCap
{
    explicit InstructionCap(int iMax) : iPrevious(CbvkfFFTGen::LimitInstructionSet(iMax)) {}
    ~InstructionCap() { CbvkfFFTGen::LimitInstructionSet(iPrevious); }
    int iPrevious;
};

struct GenFFT
{
    GenFFT(int iSize, int iPad, int iMaxInstr)
    {
        InstructionCap cap(iMaxInstr);
        iResult = CbvkfFFTGen::Create(&p, iSize, iPad, 0);
    }
    ~GenFFT() { CbvkfFFTBase::Destroy(&p); }
    CbvkfFFTGen* get() const { return static_cast<CbvkfFFTGen*>(p); }
    CbvkfFFT_If* p = nullptr;
    int iResult = -1;
};

// Relative rms error of an interleaved spectrum (Re0, ReN/2, Re1, Im1, ...) against the DFT.
double spectrumError(const float* pfSpec, const std::vector<float>& x, int N)
{
    const std::vector<double> xd(x.begin(), x.end());
    std::vector<int> bins;
    if (N <= 1024)
        for (int k = 0; k <= N / 2; ++k)
            bins.push_back(k);
    else
        for (int k :
             {0, 1, 2, 5, N / 16 + 3, N / 4 - 1, N / 4, N / 4 + 1, N / 3, N / 2 - 2, N / 2 - 1, N / 2})
            bins.push_back(k);
    std::vector<double> re, im;
    testsupport::referenceDftBins(xd, bins, re, im);
    double dErr = 0.0, dRef = 0.0;
    for (size_t b = 0; b < bins.size(); ++b)
    {
        const int k = bins[b];
        const double r = k == 0 ? pfSpec[0] : k == N / 2 ? pfSpec[1] : pfSpec[2 * k];
        const double i = (k == 0 || k == N / 2) ? 0.0 : pfSpec[2 * k + 1];
        dErr += (r - re[b]) * (r - re[b]) + (i - im[b]) * (i - im[b]);
        dRef += re[b] * re[b] + im[b] * im[b];
    }
    return std::sqrt(dErr / dRef);
}

std::vector<int> availableInstructionSets()
{
    std::vector<int> sets;
    for (int i = CbvkfFFTGen::kInstrScalar; i <= CbvkfFFTGen::kInstrAvx2; ++i)
    {
        GenFFT probe(4096, 1, i);
        if (probe.get()->GetInstructionSet() == i)
            sets.push_back(i);
    }
    return sets;
}
} // namespace

TEST(GenericFFT, EveryFormAndSizeMatchesTheDftInPlaceAndUnaligned)
{
    const std::vector<int> sets = availableInstructionSets();
    ASSERT_GE(sets.size(), 1u);
    for (int iSet : sets)
        for (int N = 4; N <= 32768; N *= 2)
        {
            GenFFT fft(N, 1, iSet);
            ASSERT_EQ(fft.iResult, kBvkNoError);
            // Small sizes fall back to a narrower form; never a wider one than allowed.
            EXPECT_LE(fft.get()->GetInstructionSet(), iSet);
            const std::vector<float> x = testsupport::noise(N, static_cast<uint32_t>(3 * N + iSet));
            const double dTol = 2e-7 * std::log2(N) + 1e-7;

            // Separate arrays, one float off any vector alignment.
            std::vector<float> in(N + 1), spec(N + 1, 77.0f), back(N + 1);
            std::copy(x.begin(), x.end(), in.begin() + 1);
            fft.p->Forward(spec.data() + 1, in.data() + 1);
            EXPECT_LT(spectrumError(spec.data() + 1, x, N), dTol) << "set " << iSet << " N " << N;
            EXPECT_EQ(spec[0], 77.0f);

            // In place on an aligned array gives the same spectrum.
            std::vector<float> inPlace = x;
            fft.p->Forward(inPlace.data(), inPlace.data());
            double dDiff = 0.0;
            for (int i = 0; i < N; ++i)
                dDiff = std::fmax(dDiff, std::fabs(inPlace[i] - spec[i + 1]));
            EXPECT_EQ(dDiff, 0.0) << "set " << iSet << " N " << N;

            // Inverse, unaligned, then in place: N times the signal, spectrum untouched.
            const std::vector<float> specCopy = inPlace;
            fft.p->Inverse(back.data() + 1, inPlace.data());
            EXPECT_EQ(inPlace, specCopy);
            fft.p->Inverse(inPlace.data(), inPlace.data());
            double dMax = 0.0, dMaxInPlace = 0.0;
            for (int i = 0; i < N; ++i)
            {
                dMax = std::fmax(dMax, std::fabs(back[i + 1] / N - x[i]));
                dMaxInPlace = std::fmax(dMaxInPlace, std::fabs(inPlace[i] / N - x[i]));
            }
            EXPECT_LT(dMax, 1e-6 * std::log2(N)) << "set " << iSet << " N " << N;
            EXPECT_LT(dMaxInPlace, 1e-6 * std::log2(N)) << "set " << iSet << " N " << N;
        }
}

TEST(GenericFFT, FormsAgreeWithinRounding)
{
    const std::vector<int> sets = availableInstructionSets();
    for (int N : {64, 128, 2048, 8192})
    {
        const std::vector<float> x = testsupport::noise(N, 5u);
        std::vector<std::vector<float>> spectra;
        for (int iSet : sets)
        {
            GenFFT fft(N, 1, iSet);
            std::vector<float> s(N);
            fft.p->Forward(s.data(), x.data());
            spectra.push_back(s);
        }
        double dRef = 0.0;
        for (float v : spectra[0])
            dRef = std::fmax(dRef, std::fabs(v));
        for (size_t j = 1; j < spectra.size(); ++j)
            for (int i = 0; i < N; ++i)
                ASSERT_NEAR(spectra[j][i], spectra[0][i], 1e-6 * dRef * std::log2(N)) << N << " " << i;
    }
}

TEST(GenericFFT, PaddedTransformsStopAtTheInputSize)
{
    for (int iSet : availableInstructionSets())
        for (int iPad : {2, 8})
            for (int L : {4, 16, 64, 1024})
            {
                const int N = L * iPad;
                GenFFT fft(L, iPad, iSet);
                ASSERT_EQ(fft.iResult, kBvkNoError);
                const std::vector<float> x = testsupport::noise(L, 11u);
                std::vector<float> padded(N, 0.0f);
                std::copy(x.begin(), x.end(), padded.begin());
                std::vector<float> spec(N);
                fft.p->Forward(spec.data(), x.data());
                EXPECT_LT(spectrumError(spec.data(), padded, N), 2e-7 * std::log2(N) + 1e-7)
                    << L << " x " << iPad;

                // Inverse writes exactly L samples.
                std::vector<float> out(L + 8, 55.0f);
                fft.p->Inverse(out.data(), spec.data());
                for (int i = 0; i < L; ++i)
                    EXPECT_NEAR(out[i] / N, x[i], 1e-6 * std::log2(N)) << L << " x " << iPad << " at " << i;
                for (int i = L; i < L + 8; ++i)
                    EXPECT_EQ(out[i], 55.0f) << L << " x " << iPad;
            }
}

TEST(GenericFFT, TransformsAllocateNothing)
{
    for (int iSet : availableInstructionSets())
    {
        GenFFT fft(4096, 1, iSet);
        const std::vector<float> x = testsupport::noise(4096, 1u);
        std::vector<float> spec(4096), y(4096);
        testsupport::ScopedAllocCounter counter;
        // The first transform builds the tables into memory taken at creation.
        for (int i = 0; i < 3; ++i)
        {
            fft.p->Forward(spec.data(), x.data());
            fft.p->Inverse(y.data(), spec.data());
        }
        EXPECT_EQ(counter.allocations(), 0);
    }
}
