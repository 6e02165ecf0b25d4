// The reduced phase vocoder measured on generated signals, set up the way the reduced core sets it
// up: reset, hops at 1.0 on N/8, then the factor's hops.
#include "support/AllocCounter.h"
#include "support/TestSignals.h"
#include "vocoder/PhaseVocoderV3lito.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

using namespace testsupport;

namespace
{
constexpr double kRate = 44100.0;
using Channels = std::vector<std::vector<float>>;

// Adds no fields, only using-declarations that make the vocoder's protected peak tables readable,
// so runHops can static_cast a plain vocoder reference to it and inspect the peaks.
class LitoProbe : public CPhaseVocoderV3lito
{
public:
    using CPhaseVocoderV3lito::m_BinPeak;
    using CPhaseVocoderV3lito::m_iNumPeaks;
    using CPhaseVocoderV3lito::m_Peaks;
    using CPhaseVocoderV3lito::m_PeakState;
};

// Mirrors the reduced core's start: frames at N/8 hops and factor 1.0, reset, then the requested
// hops with factor Hs/Ha. For example, N = 4096, Ha = 128, Hs = 512 gives 4.0.
void setUpLikeCore(CPhaseVocoderV3lito& pv, int N, int Nc, int Ha, int Hs)
{
    pv.Init(N, N / 8, N / 8, Nc, 1.0f);
    pv.ResetState();
    pv.SetHopSizes(N, N / 8, N / 8, 1.0f);
    pv.SetHopSizes(N, Ha, Hs, static_cast<float>(Hs) / static_cast<float>(Ha));
}

// Runs hops over the input; iSwitchHop >= 0 changes the hops to (Ha2, Hs2) before that hop.
Channels runHops(CPhaseVocoderV3lito& pv, const Channels& in, int Ha, int iSwitchHop = -1, int Ha2 = 0,
                 int Hs2 = 0, std::vector<int>* pOnsets = nullptr)
{
    const int Nc = static_cast<int>(in.size());
    const int iLen = static_cast<int>(in[0].size());
    Channels out(static_cast<size_t>(Nc));
    // Holds one hop's output per channel, 8192 samples each; only the count returned by the last
    // step of the hop is copied out.
    std::vector<std::vector<float>> hopOut(static_cast<size_t>(Nc), std::vector<float>(8192));
    std::vector<float*> pIn(static_cast<size_t>(Nc)), pOut(static_cast<size_t>(Nc));
    int iPos = 0;
    // Runs only whole analysis hops. For example, 8 * 4096 input samples with Ha = 1024 give 32
    // hops, and any tail shorter than Ha is dropped.
    for (int h = 0; iPos + Ha <= iLen; ++h)
    {
        if (h == iSwitchHop)
        {
            // The frame size is fixed at 4096 here, whatever N was given to setUpLikeCore. Once Ha
            // changes, the fit check is repeated before this hop is read.
            pv.SetHopSizes(4096, Ha2, Hs2, static_cast<float>(Hs2) / Ha2);
            Ha = Ha2;
            if (iPos + Ha > iLen)
                break;
        }
        for (int c = 0; c < Nc; ++c)
        {
            pIn[c] = const_cast<float*>(in[c].data()) + iPos;
            pOut[c] = hopOut[c].data();
        }
        int iOut = 0;
        // Each hop takes 5 * Nc steps numbered from 0. The value kept from the last step is the
        // hop's output length.
        for (int s = 0; s < 5 * Nc; ++s)
        {
            iOut = pv.ProcessStep(pIn.data(), pOut.data(), s);
            // After step 3, counts the channel-0 peaks whose state is 2.
            // NoOnsetsRightAfterResetBeyondTheFirstHop reads these counts as onsets per hop.
            if (pOnsets && s == 3)
            {
                auto& probe = static_cast<LitoProbe&>(pv);
                int nOn = 0;
                for (int i = 0; i < probe.m_iNumPeaks; ++i)
                    nOn += probe.m_PeakState.m_ppT[0][probe.m_Peaks.m_ppT[0][i]] == 2;
                pOnsets->push_back(nOn);
            }
        }
        for (int c = 0; c < Nc; ++c)
            out[c].insert(out[c].end(), hopOut[c].begin(), hopOut[c].begin() + iOut);
        iPos += Ha;
    }
    return out;
}
} // namespace

TEST(PhaseVocoderLito, TransparentAtFactorOneOnceTheOverlapHasFilled)
{
    for (int Nc : {1, 2})
    {
        const int N = 4096, H = N / 4;
        LitoProbe pv;
        setUpLikeCore(pv, N, Nc, H, H);
        Channels in;
        for (int c = 0; c < Nc; ++c)
            in.push_back(noise(8 * N, 11u + static_cast<uint32_t>(c), 0.8));
        const Channels out = runHops(pv, in, H);
        // At factor one the output lags the input by N - H, here 4096 - 1024 = 3072. Comparison
        // starts a further N later, once the frames overlap fully.
        const int iDelay = N - H;
        double dMaxErr = 0.0;
        for (int c = 0; c < Nc; ++c)
            for (size_t t = static_cast<size_t>(iDelay + N); t < out[c].size(); ++t)
                dMaxErr = std::max(dMaxErr, static_cast<double>(std::fabs(out[c][t] - in[c][t - iDelay])));
        EXPECT_LE(dMaxErr, 1e-5) << Nc;
    }
}

TEST(PhaseVocoderLito, PureTonesKeepFrequencyAndLevel)
{
    struct Case
    {
        double dFactor;
        int iAnaHop; // the reduced core's hop at N = 4096
        int iSynHop;
    };
    const Case kCases[] = {{0.5, 1024, 512}, {1.25, 1024, 1280}, {2.0, 512, 1024},
                           {3.0, 256, 768},  {4.0, 128, 512},    {6.0, 64, 384}};
    const int N = 4096;
    for (const Case& tc : kCases)
        for (double dFreq : {1000.0, 5000.0})
        {
#ifdef FLUXANO_SANITIZE_BUILD
            if (dFreq != 5000.0)
                continue;
#endif
            LitoProbe pv;
            setUpLikeCore(pv, N, 1, tc.iAnaHop, tc.iSynHop);
            // Input length chosen so the stretched output spans 2N * factor of start-up plus 6N of
            // steady tone. At factor 2.0 that is (16384 + 24576) / 2 = 20480 input samples.
            const int iLen = static_cast<int>((2 * N * tc.dFactor + 6 * N) / tc.dFactor);
            const Channels out = runHops(pv, {sine(iLen, dFreq, kRate, 0.5)}, tc.iAnaHop);
            // The fit skips the frames that saw the tone start plus one frame, and it ends a frame
            // before the output's end.
            const int iStart = static_cast<int>(2 * N * tc.dFactor) + N;
            const int iEnd = static_cast<int>(out[0].size()) - N;
            double dRes = 0.0;
            const double dAmp = fitSine(out[0].data() + iStart, iEnd - iStart, dFreq, kRate, &dRes);
            std::printf("lito f %.1f tone %.0f: residual %.1f dB level %.3f dB\n", tc.dFactor, dFreq, dRes,
                        toDb(dAmp / 0.5));
            EXPECT_LE(dRes, -35.0) << tc.dFactor << " " << dFreq;
            EXPECT_NEAR(toDb(dAmp / 0.5), 0.0, 0.1) << tc.dFactor << " " << dFreq;
        }
}

TEST(PhaseVocoderLito, ChangeOfHopsKeepsTheLevelAndPhase)
{
    const int N = 4096;
    LitoProbe pv;
    setUpLikeCore(pv, N, 1, 1024, 1536);
    // At hop 40 the hops switch from 1024/1536 (factor 1.5) to 512/1024 (factor 2.0).
    const Channels out = runHops(pv, {sine(40 * N, 1000.0, kRate, 0.5)}, 1024, 40, 512, 1024);
    // The level stays put across the change of hops (40 hops of 1536, then hops of 1024).
    double dWorst = 0.0;
    // Fits 1024-sample windows every 512 samples, from 3N to one frame before the end, and keeps
    // the worst level error in dB.
    for (int b = 3 * N; b + 1024 <= static_cast<int>(out[0].size()) - N; b += 512)
    {
        double dRes;
        const double dAmp = fitSine(out[0].data() + b, 1024, 1000.0, kRate, &dRes);
        dWorst = std::max(dWorst, std::fabs(toDb(dAmp / 0.5)));
    }
    EXPECT_LE(dWorst, 0.2);
}

TEST(PhaseVocoderLito, NoOnsetsRightAfterResetBeyondTheFirstHop)
{
    const int N = 4096, Ha = 128, Hs = 512; // quiet during hops 2 to (N/8)/Ha = 4
    LitoProbe pv;
    setUpLikeCore(pv, N, 1, Ha, Hs);
    std::vector<float> x = noise(40 * Ha, 21u, 0.5);
    std::vector<int> onsets;
    runHops(pv, {x}, Ha, -1, 0, 0, &onsets);
    ASSERT_GE(onsets.size(), 6u);
    // The first hop after reset must report onsets; hops 2 to 4 must report none.
    EXPECT_GT(onsets[0], 0);
    for (int h = 1; h <= 3; ++h)
        EXPECT_EQ(onsets[h], 0) << "hop " << h + 1;
}

TEST(PhaseVocoderLito, PeakListEndsAfterTheLastSelectedPeak)
{
    const int N = 4096, H = 1024, k0 = 300;
    LitoProbe pv;
    setUpLikeCore(pv, N, 1, H, H);
    // With the upper bin at k0 + 2, the peak list has to end at k0 + 1, and bin k0 - 1 has to be
    // governed by the tone's peak k0.
    pv.SetUpperBin(k0 + 2);
    runHops(pv, {sine(6 * N, k0 * kRate / N, kRate, 0.5)}, H);
    const int n = pv.m_iNumPeaks;
    const int* peaks = pv.m_Peaks.m_ppT[0];
    ASSERT_GE(n, 2);
    EXPECT_EQ(peaks[n - 1], k0 + 1);
    EXPECT_EQ(peaks[n - 2], k0);
    EXPECT_EQ(pv.m_BinPeak.m_ppT[0][k0 - 1], k0);
}

TEST(PhaseVocoderLito, ZeroCutoffIsSilentAndStepsAllocateNothing)
{
    const int N = 2048, Ha = 128, Hs = 256;
    LitoProbe pv;
    setUpLikeCore(pv, N, 2, Ha, Hs);
    // An upper bin of 0 is stored as 0, so no peak is picked and synthesis stays silent.
    EXPECT_EQ(pv.SetUpperBin(0), 0);
    const Channels in = {sine(16 * N, 1000.0, kRate, 0.5), noise(16 * N, 2u, 0.5)};
    ScopedAllocCounter counter;
    const Channels out = runHops(pv, in, Ha);
    EXPECT_EQ(counter.allocations(), 0);
    EXPECT_EQ(pv.m_iNumPeaks, 0);
    // Skips the first 2N output samples of start-up; the rest must be silent to within an RMS of
    // 1e-6.
    for (int c = 0; c < 2; ++c)
        EXPECT_LE(rms(out[c].data() + 2 * N, static_cast<int>(out[c].size()) - 2 * N), 1e-6);
}
