#pragma once

// Drives a phase vocoder hop by hop over whole test signals, set up the way the standard core
// sets it up (its windows depend on that order of calls).

#include "vocoder/PhaseVocoderV3.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace testsupport
{
using Channels = std::vector<std::vector<float>>;

// Exposes the vocoder's state to the tests.
class VocoderProbe : public CPhaseVocoderV3
{
public:
    using CPhaseVocoderV3::ClassifyTransients;
    using CPhaseVocoderV3::m_BinPeak;
    using CPhaseVocoderV3::m_BinState;
    using CPhaseVocoderV3::m_bTransparent;
    using CPhaseVocoderV3::m_fTransientGain;
    using CPhaseVocoderV3::m_iHopCount;
    using CPhaseVocoderV3::m_iNumPeaks;
    using CPhaseVocoderV3::m_iSyncPosition;
    using CPhaseVocoderV3::m_iTransientOffset;
    using CPhaseVocoderV3::m_iUpperBin;
    using CPhaseVocoderV3::m_Magnitude;
    using CPhaseVocoderV3::m_Peaks;
    using CPhaseVocoderV3::m_PeakState;
    using CPhaseVocoderV3::m_PhaseAdvance;
    using CPhaseVocoderV3::m_Work;
    using CPhaseVocoderV3::PickPeaks;
};

// The standard core's sequence: reset, option on, hops at 1.0, option off; then the factor's hops.
inline void setUpLikeCore(CPhaseVocoderV3& pv, int N, int Nc, int Ha, int Hs)
{
    pv.Init(N, N / 8, N / 8, Nc, 1.0f);
    pv.ResetState();
    pv.SetOption(true);
    pv.SetHopSizes(N, N / 8, N / 8, 1.0f);
    pv.SetOption(false);
    pv.SetHopSizes(N, Ha, Hs, static_cast<float>(Hs) / static_cast<float>(Ha));
}

// Runs whole hops until the input (padded with zeros) is consumed plus iExtraHops; returns the
// output per channel. pSecond, when given, is read Hs samples per hop.
inline Channels runHops(CPhaseVocoderV3& pv, const Channels& in, int Ha, int Hs, int iExtraHops,
                        const Channels* pSecond = nullptr)
{
    const int Nc = static_cast<int>(in.size());
    const int iLen = static_cast<int>(in[0].size());
    const int iHops = (iLen + Ha - 1) / Ha + iExtraHops;
    Channels out(static_cast<size_t>(Nc));
    std::vector<std::vector<float>> hopIn(static_cast<size_t>(Nc),
                                          std::vector<float>(static_cast<size_t>(Ha)));
    std::vector<std::vector<float>> hopIn2(static_cast<size_t>(Nc),
                                           std::vector<float>(static_cast<size_t>(Hs)));
    std::vector<std::vector<float>> hopOut(static_cast<size_t>(Nc),
                                           std::vector<float>(static_cast<size_t>(Hs)));
    std::vector<float*> pIn(static_cast<size_t>(Nc)), pIn2(static_cast<size_t>(Nc)),
        pOut(static_cast<size_t>(Nc));
    for (int h = 0; h < iHops; ++h)
    {
        for (int c = 0; c < Nc; ++c)
        {
            for (int i = 0; i < Ha; ++i)
            {
                const size_t n = static_cast<size_t>(h) * static_cast<size_t>(Ha) + static_cast<size_t>(i);
                hopIn[c][i] = n < in[c].size() ? in[c][n] : 0.0f;
            }
            if (pSecond)
                for (int i = 0; i < Hs; ++i)
                {
                    const size_t n =
                        static_cast<size_t>(h) * static_cast<size_t>(Hs) + static_cast<size_t>(i);
                    hopIn2[c][i] = n < (*pSecond)[c].size() ? (*pSecond)[c][n] : 0.0f;
                }
            pIn[c] = hopIn[c].data();
            pIn2[c] = hopIn2[c].data();
            pOut[c] = hopOut[c].data();
        }
        int iOut = 0;
        for (int s = 0; s < 5 * Nc; ++s)
            iOut = pv.ProcessStep(pIn.data(), pSecond ? pIn2.data() : nullptr, pOut.data(), s);
        for (int c = 0; c < Nc; ++c)
            out[c].insert(out[c].end(), hopOut[c].begin(), hopOut[c].begin() + iOut);
    }
    return out;
}

// Amplitude and phase (of a sin(w n) + b cos(w n), as A sin(w n + phi)) of a sine of known
// frequency, by least squares.
inline void fitPhase(const float* pf, int n, double dFreq, double dRate, int iStart, double* pdAmp,
                     double* pdPhase)
{
    double ss = 0, cc = 0, sc = 0, ys = 0, yc = 0;
    for (int i = 0; i < n; ++i)
    {
        const double w = 2.0 * 3.14159265358979323846 * dFreq * (iStart + i) / dRate;
        const double s = std::sin(w), c = std::cos(w);
        ss += s * s;
        cc += c * c;
        sc += s * c;
        ys += s * pf[i];
        yc += c * pf[i];
    }
    const double det = ss * cc - sc * sc;
    const double a = (ys * cc - yc * sc) / det, b = (yc * ss - ys * sc) / det;
    *pdAmp = std::hypot(a, b);
    *pdPhase = std::atan2(b, a);
}
} // namespace testsupport
