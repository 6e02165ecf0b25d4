#pragma once

// What the two phase vocoders do alike: the frame analysis, the measured phase advance, the peak
// picking (but for the rules in which they differ, given by each), the peaks' new phases and
// rotations, and the overlap-add. What they do differently on purpose (windows, transient
// handling, output normalisation, second input) stays in each vocoder.

#include "FFT.h"
#include "vector/bvkfVector.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace pvcommon
{
constexpr float kPi = 3.1415927f;
constexpr float k2Pi = 6.2831855f;
constexpr float kInv2Pi = 0.15915494f;

// The vector library's phase wrap, for single values: into (-pi, pi].
inline float WrapPhase(float x)
{
    const float t = x + kPi;
    return std::floor(t * -kInv2Pi) * k2Pi + t + kPi;
}

// Positions of a bin's real and imaginary values are affine in the bin number in both layouts,
// so the per-bin loops need not call through the table.
struct SpecLayout_t
{
    int iReStep; // Re(k) = iReStep * k
    int iImBase; // Im(k) = iImBase + iReStep * k, for k >= 1
};

inline SpecLayout_t GetLayout(int iHalf)
{
    const int iRe1 = bvkfRealIndex(1, iHalf);
    return {iRe1 - bvkfRealIndex(0, iHalf), bvkfImagIndex(1, iHalf) - iRe1};
}

// Moves pf[iShift..iLength) to the front and clears the freed end.
inline void ShiftLeft(float* pf, int iLength, int iShift)
{
    if (iShift <= 0)
        return;
    if (iShift >= iLength)
    {
        bvkfVecZero(pf, iLength);
        return;
    }
    std::memmove(pf, pf + iShift, sizeof(float) * static_cast<size_t>(iLength - iShift));
    bvkfVecZero(pf + iLength - iShift, iShift);
}

// The FFT length P: the frame size rounded up to a power of two.
inline int FFTLengthFor(int N)
{
    int P = 1;
    while (P < N)
        P <<= 1;
    return P;
}

// Width s of the lowest band, whose bins are all peaks: P/256 from P = 512 on, else 1.
inline int BandWidth(int P)
{
    return P >= 512 ? P / 256 : 1;
}

// Upper bin as SetUpperBin stores it: 0 to P/2.
inline int ClampUpperBin(int iBin, int P)
{
    return std::max(0, std::min(P / 2, iBin));
}

// Factor by which a peak's measured advance over the analysis hop is scaled to the distance from
// the previous synthesis frame. Equals the factor in effect except on the first hop after a change
// of the analysis hop, where the frames are still one old synthesis hop apart.
inline float AdvanceFactor(int iLastSynHop, int iAnaHop, float fCurrentStretch)
{
    return iLastSynHop > 0 && iAnaHop > 0 ? static_cast<float>(iLastSynHop) / static_cast<float>(iAnaHop)
                                          : fCurrentStretch;
}

// The cosine table c[n] = cos(2 pi n / (N - 1)): the symmetric windows have period N - 1.
// pfAngle and pfSin are scratch of N values.
inline void BuildCosTable(float* pfCos, float* pfSin, float* pfAngle, int N)
{
    const float fStep = N > 1 ? k2Pi / static_cast<float>(N - 1) : 0.0f;
    for (int n = 0; n < N; ++n)
        pfAngle[n] = static_cast<float>(n) * fStep;
    bvkfVecSinCos(pfSin, pfCos, pfAngle, N);
}

// e[k] = 2 pi k Ha / P for k < P, the phase advance of bin k's centre frequency over one
// analysis hop.
inline void BuildExpectedAdvance(float* e, int iAnaHop, int P)
{
    const float fStep = k2Pi * static_cast<float>(iAnaHop) / static_cast<float>(P);
    for (int k = 0; k < P; ++k)
        e[k] = static_cast<float>(k) * fStep;
}

// The symmetric Hamming window of period N - 1, from the cosine table c[n] = cos(2 pi n / (N - 1)).
inline float Hamming(float fCos)
{
    return fCos * -0.46164f + 0.53836f;
}

// w[n] = h[n] to the power iPower (1 or more), h the Hamming window, by repeated multiplication.
inline void BuildHammingPower(float* w, const float* c, int N, int iPower)
{
    for (int n = 0; n < N; ++n)
    {
        const float h = Hamming(c[n]);
        float v = h;
        for (int p = 1; p < iPower; ++p)
            v *= h;
        w[n] = v;
    }
}

// Phase 0's input: the channel's history x (N samples) moves left by Ha and the hop's samples
// fill its end. A hop longer than the frame leaves only its last N samples in it.
inline void PushInput(float* x, const float* pfIn, int N, int iAnaHop)
{
    const int iKeep = std::max(N - iAnaHop, 0);
    if (iKeep > 0)
        std::memmove(x, x + iAnaHop, sizeof(float) * static_cast<size_t>(iKeep));
    std::memcpy(x + iKeep, pfIn + (iAnaHop - (N - iKeep)), sizeof(float) * static_cast<size_t>(N - iKeep));
}

// Phase 0's analysis: the frame x windowed by w and rotated by half a frame, so that its centre
// sits at index 0, into work (P values); its forward transform times 1/P into pfSpec.
inline void AnalyseFrame(float* pfSpec, float* work, const float* x, const float* w, int N, int P, CFFT& fft)
{
    if (P > N)
        bvkfVecZero(work, P);
    const int N2 = N / 2;
    for (int j = 0; j < N2; ++j)
    {
        work[j] = x[N2 + j] * w[N2 + j];
        work[P - N2 + j] = x[j] * w[j];
    }
    fft.Forward(pfSpec, work);
    bvkfVecMulScalar(pfSpec, P, 1.0f / static_cast<float>(P));
}

// What phase 1 measures on the reference channel (channel 0) besides its magnitudes and phases.
struct ReferenceAnalysis_t
{
    float* pfAdvance;        // the measured phase advance per analysis hop, H values
    float* pfScratch;        // H values
    const float* pfExpected; // the expected advance
    float** ppHistory;       // the 32 rows of the magnitude history; row 0 becomes the current frame
};

// Phase 1 of a channel: magnitudes M (DC and Nyquist halved) and phases of bins 0 to H of the
// channel's spectrum, the phases into pfAnaPhase (DC and Nyquist 0 or pi by their sign). For the
// reference channel, pRef is given: first the measured advance against the previous frame's phases
// (still in pfAnaPhase), the expected advance plus the wrapped deviation from it (0 at DC), and
// the magnitudes as the history's new row 0. pfPhase is scratch of H + 1 values.
inline void AnalyseBins(float* pfAnaPhase, float* M, float* pfPhase, const float* pfSpec, int H,
                        const ReferenceAnalysis_t* pRef)
{
    bvkfSpecPhase(pfPhase, pfSpec, H);
    bvkfSpecMagnitude(M, pfSpec, H);
    const float fDC = pfSpec[bvkfRealIndex(0, H)];
    const float fNyq = pfSpec[bvkfImagIndex(0, H)];
    M[0] = 0.5f * std::fabs(fDC);
    M[H] = 0.5f * std::fabs(fNyq);

    if (pRef)
    {
        const float* e = pRef->pfExpected;
        float* a = pRef->pfAdvance;
        float* pfDev = pRef->pfScratch;
        for (int k = 0; k < H; ++k)
            pfDev[k] = pfPhase[k] - pfAnaPhase[k] - e[k];
        bvkfVecWrapPhase(a, pfDev, H);
        bvkfVecAdd(a, e, H);
        a[0] = 0.0f;

        // The oldest row becomes the current one: pointers move, the rows stay in place.
        float** ppRows = pRef->ppHistory;
        float* pfOldest = ppRows[31];
        std::memmove(ppRows + 1, ppRows, sizeof(float*) * 31);
        ppRows[0] = pfOldest;
        std::memcpy(pfOldest, M, sizeof(float) * static_cast<size_t>(H + 1));
    }
    pfPhase[0] = fDC >= 0.0f ? 0.0f : kPi;
    pfPhase[H] = fNyq >= 0.0f ? 0.0f : kPi;
    std::memcpy(pfAnaPhase, pfPhase, sizeof(float) * static_cast<size_t>(H + 1));
}

// The buffers and sizes of the peak picking, all of channel 0 and the current frame.
struct PeakPicking_t
{
    const float* pfAdvance;   // measured phase advance a[k]
    const float* pfMagnitude; // magnitudes M[k]
    int* piPeaks;             // out: the peak list (also the candidate list on the way)
    int* piWork;              // the selected peaks on the way
    int* piBinPeak;           // out: per bin the peak that governs it
    int iUpperBin;            // U: bins at and above it take no part
    int iFFTLength;           // P
    int iAnaHop;              // Ha
    bool bTwoStage;           // every bin its own peak
};

// Where the vocoders' peak picking differs on purpose.
struct PeakRules_t
{
    // Candidates below this bin need only a non-negative offset before them, above it a positive
    // one (at most bin s means: everywhere positive).
    int iLenientEnd;
    // The assignment's search for the next bin restarts this many list positions back.
    int iAssignBack;
};

// Peak picking: returns the number of peaks. The peaks are the bins where the reassigned bins stop
// pointing upward (fixed points of the reassignment) and the bins that wasTransient(k) names,
// thinned by region (middle band) and by local maximum (upper band; bins named by wasTransient
// are always kept); the list always ends with U - 1. Every bin is then assigned to the peak nearest
// its reassigned bin, ties to the lower peak.
template <class TWasTransient>
int PickPeaks(const PeakPicking_t& pp, const PeakRules_t& rules, TWasTransient wasTransient)
{
    const int U = pp.iUpperBin, P = pp.iFFTLength, H = P / 2, s = BandWidth(P), Ha = pp.iAnaHop;
    int* piPeaks = pp.piPeaks;
    int* piRes = pp.piWork;
    int* piMap = pp.piBinPeak;
    const float* a = pp.pfAdvance;
    const float* M = pp.pfMagnitude;

    piRes[0] = 1;
    if (pp.bTwoStage)
    {
        for (int k = 0; k < U; ++k)
            piPeaks[k] = piMap[k] = k;
        return U;
    }
    // Below one bin there is nothing to lock to (and U - 1 would not be a bin).
    if (U < 1)
        return 0;

    // Reassigned bin: the bin whose centre frequency matches the measured advance.
    const float fScale = static_cast<float>(P) / (static_cast<float>(Ha) * 6.2831855f);
    for (int k = 0; k < U; ++k)
    {
        const int m = static_cast<int>(std::floor(a[k] * fScale + 0.5f));
        piMap[k] = m < 1 ? k : (m >= H ? H - 1 : m);
    }

    // Candidates: the lowest band, then fixed points of the reassignment and the named bins.
    int* piCand = piPeaks;
    int n = 0;
    if (P >= 512)
        for (int k = 1; k < std::min(s, U); ++k)
            piCand[n++] = k;
    int iPrev = 0; // the offset before bin s
    for (int k = s; k < rules.iLenientEnd; ++k)
    {
        const int d = piMap[k] - k;
        if ((d <= 0 && iPrev >= 0) || wasTransient(k))
            piCand[n++] = k;
        iPrev = d;
    }
    for (int k = std::max(rules.iLenientEnd, s); k < U; ++k)
    {
        const int d = piMap[k] - k;
        if ((d <= 0 && iPrev > 0) || wasTransient(k))
            piCand[n++] = k;
        iPrev = d;
    }

    int iCount;
    if (n == 0)
    {
        piPeaks[0] = U - 1;
        iCount = 1;
    }
    else
    {
        // Low band: every candidate is kept.
        int r = 0;
        while (r < n && piCand[r] < P / 64)
        {
            piRes[r] = piCand[r];
            ++r;
        }
        int i = r;
        if (r == 0)
            r = i = 1;
        if (i == 1)
        {
            if (n > 1 && (n < 3 || M[piCand[2]] <= M[piCand[1]] || M[piCand[0]] > M[piCand[1]]))
                piRes[r++] = piCand[1];
            i = 2;
        }

        // Middle band: a candidate is kept when it is not lower than the edges of its region.
        if (i < n && piCand[i] < P / 8)
        {
            const int iCur0 = piCand[i];
            const int iPrevCand = piCand[i - 1];
            int b = std::max(iCur0, 1);
            while (b > 0 && std::abs(piMap[b] - iCur0) < std::abs(piMap[b] - iPrevCand))
                --b;
            int lo = b + 1;
            while (i < n && piCand[i] < P / 8)
            {
                const int iCur = piCand[i];
                const int c = std::max(iCur, 1);
                const bool bHasNext = i + 1 < n;
                const int nx = bHasNext ? piCand[i + 1] : 0;
                int hi;
                for (int e = c;; ++e)
                {
                    if (e >= H - 1 || (bHasNext && std::abs(piMap[e] - iCur) >= std::abs(piMap[e] - nx)))
                    {
                        hi = std::min(e - 1, U - 2);
                        break;
                    }
                    if (e >= U - 2)
                    {
                        hi = U - 2;
                        break;
                    }
                }
                hi = std::max(hi, 0);
                if (M[c] >= M[std::min(lo, H)] && M[c] >= M[hi])
                    piRes[r++] = c;
                lo = hi + 1;
                ++i;
            }
        }

        // Upper band: local maxima among the candidates, and the named bins.
        for (i = std::max(i, 1); i < n && piCand[i] < U; ++i)
        {
            const int c = piCand[i];
            const bool bNextLower = i + 1 >= n || M[piCand[i + 1]] <= M[c];
            if ((bNextLower && M[piCand[i - 1]] <= M[c]) || wasTransient(c))
                piRes[r++] = c;
        }

        // The list ends with U - 1, appended after the last selected peak (never in its place, so
        // the strongest high partial keeps its own rotation).
        if (r == 0)
            iCount = n;
        else
        {
            std::copy(piRes, piRes + r, piPeaks);
            iCount = r;
        }
        if (piPeaks[iCount - 1] != U - 1)
        {
            if (iCount < H)
                piPeaks[iCount++] = U - 1;
            else
                piPeaks[iCount - 1] = U - 1;
        }
    }

    // Assignment: each bin goes to the peak nearest its reassigned bin (ties to the lower peak).
    int i = 1;
    for (int k = 0; k < U; ++k)
    {
        const int t = piMap[k];
        for (;;)
        {
            if (i >= iCount || piPeaks[i] == 0 || std::abs(t - piPeaks[i - 1]) <= std::abs(t - piPeaks[i]))
            {
                piMap[k] = piPeaks[i - 1];
                break;
            }
            ++i;
        }
        i = std::max(i - rules.iAssignBack, 1);
    }
    return iCount;
}

// One bin's terms of a region's relative spectral change: the squared change of its magnitude
// against the comparison frame (ignored when below 1e-14) and the comparison frame's energy.
inline void AddSpectralChange(float fMag, float fOld, float& rfChange, float& rfOldEnergy)
{
    const float diff = fMag - fOld;
    const float sq = diff * diff;
    if (sq > 1e-14f)
        rfChange += sq;
    rfOldEnergy += fOld * fOld;
}

// Phase 3 on the reference channel: the new phase of each peak (list position i, bin b) and its
// rotation against the analysis phase, into pfRot. A fresh onset (state 2, classified in this
// step) restarts from its analysis phase; every other peak advances from its last synthesis phase
// at its measured frequency, fAdvance a[b], and a stale onset state is cleared. psi is scratch of
// n values. TState is the vocoder's transient state type.
template <class TState>
inline void PeakRotations(float* pfRot, float* psi, TState* pState, const int* piPeaks, int n,
                          const float* phs, const float* pha, const float* a, const float* e, float fAdvance,
                          bool bClassified)
{
    for (int i = 0; i < n; ++i)
    {
        const int b = piPeaks[i];
        if (pState[b] == TState::kBvkTransientOnset && bClassified)
            psi[i] = phs[b] + e[b] + WrapPhase(pha[b] - phs[b] - e[b]);
        else
        {
            psi[i] = phs[b] + fAdvance * a[b];
            if (pState[b] == TState::kBvkTransientOnset)
                pState[b] = TState::kBvkTransientNone;
        }
    }
    bvkfVecWrapPhase(pfRot, psi, n);
    for (int i = 0; i < n; ++i)
        pfRot[i] -= pha[piPeaks[i]];
}

// The rotations' cosines and sines (pfSin and pfCos: n values, by list position), and all three
// stored at each peak's bin.
inline void RotationsToBins(float* pfRotBin, float* pfCosBin, float* pfSinBin, const float* pfRot,
                            float* pfSin, float* pfCos, const int* piPeaks, int n)
{
    bvkfVecSinCos(pfSin, pfCos, pfRot, n);
    for (int i = 0; i < n; ++i)
    {
        const int b = piPeaks[i];
        pfRotBin[b] = pfRot[i];
        pfCosBin[b] = pfCos[i];
        pfSinBin[b] = pfSin[i];
    }
}

// DC and Nyquist of the synthesis spectrum: their analysis values with their signs.
inline void SynthesiseEdgeBins(float* out, const float* M, const float* phs, int H)
{
    out[bvkfRealIndex(0, H)] = 2.0f * M[0] * std::cos(phs[0]);
    out[bvkfImagIndex(0, H)] = 2.0f * M[H] * std::cos(phs[H]);
}

// Phase 4: the synthesised frame y, windowed by ws, added into the accumulator with the analysis's
// rotation undone.
inline void OverlapAdd(float* acc, const float* y, const float* ws, int N, int P)
{
    const int N2 = N / 2;
    for (int j = 0; j < N2; ++j)
    {
        acc[j] += y[P - N2 + j] * ws[j];
        acc[N2 + j] += y[j] * ws[N2 + j];
    }
}

// Phase 4's output: the accumulator's first Hs values, which then leave it.
inline void TakeHop(float* pfOut, float* acc, int N, int Hs)
{
    std::memcpy(pfOut, acc, sizeof(float) * static_cast<size_t>(Hs));
    ShiftLeft(acc, N, Hs);
}

// The step schedule. A step of -512 or less does nothing; -1 to -511 prime channel -iStep - 1
// (prime(c): phase 0's input only); step s from 0 runs phase(c, p) with c = s / 5 and p = s % 5.
// The step phases are kept for the classification, which runs only when the previous step was an
// earlier phase of the same hop.
template <class TPrime, class TPhase>
inline void RunStep(int iStep, int iNumChannels, int& riStepPhase, int& riLastStepPhase, TPrime prime,
                    TPhase phase)
{
    if (iStep < 0)
    {
        if (iStep <= -512)
        {
            riStepPhase = -512;
            riLastStepPhase = 512;
            return;
        }
        riStepPhase = 0;
        const int c = -iStep - 1;
        if (c < iNumChannels)
            prime(c);
        riLastStepPhase = 512;
        return;
    }
    const int c = iStep / 5;
    const int p = iStep % 5;
    if (c >= iNumChannels)
        return;
    riStepPhase = p;
    phase(c, p);
    riLastStepPhase = p;
}
} // namespace pvcommon
