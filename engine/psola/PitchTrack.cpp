/*
 * Estimates pitch, voicing strength and peak sharpness from interleaved audio, analysing one
 * overlapping 1024-sample frame per hop. CPitchTrack owns three stages: CPTPreProcess mixes each
 * block to mono, resamples it to 11025 Hz, filters it and appends it to a ring that wraps by mask;
 * Process then copies every complete frame out of the ring and hands it to CPTAnalysisNew, whose
 * Analyse builds spectral scores and whose Decide picks the candidate. The analysis keeps state
 * between frames (previous level, a pitch history, the last pitch and an octave flag) and reads
 * the previous frame's fF0 from the result record it is given, so the same record must be passed
 * on every frame. Create must succeed before Process, and Reset returns every stage to its
 * starting state.
 */
#include "PitchTrack.h"

#include "BvkError.h"
#include "EQ.h"
#include "resample/ResampleBase.h"
#include "vector/bvkfFFT.h"
#include "vector/bvkfVector.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace
{
// Input is cut into slices of this many frames for the resampler, so the scratch buffer stays small.
constexpr int kSliceFrames = 4096;
// Samples beyond this magnitude (and non-finite ones) cannot be audio; they would overflow the
// squared spectra, so the mix clamps them (non-finite ones become 0).
constexpr float kMaxSample = 1e6f;

bool IsPowerOfTwo(int n)
{
    // n & (n - 1) clears the lowest set bit, so it is zero only for a single set bit: 64 gives 64
    // & 63 = 0, while 96 gives 96 & 95 = 64; n > 0 rejects 0 and negatives.
    return n > 0 && (n & (n - 1)) == 0;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// CPTPreProcess

void* CPTPreProcess::operator new(std::size_t n)
{
    // The size is narrowed to int and the block is 16-byte aligned; delete must go through
    // bvkfFree to match.
    return bvkfAlloc(static_cast<int>(n), 16);
}
void CPTPreProcess::operator delete(void* p)
{
    bvkfFree(p);
}

CPTPreProcess::CPTPreProcess(int iSampleRate, int iNumChannels)
    : m_iNumChannels(iNumChannels), m_iSampleRate(iSampleRate)
{
    bvkfInit(-1);
}

CPTPreProcess::~CPTPreProcess()
{
    CResampleBase::DestroyInstance(m_pResampler);
    monola::CEqIf::Destroy(m_pLowPass);
    monola::CEqIf::Destroy(m_pHighPass);
    bvkfVecFree(&m_pfScratch);
}

int CPTPreProcess::Create(CPTPreProcess*& rp, int iSampleRate, int iNumChannels)
{
    rp = nullptr;
    // Invalid arguments report kBvkMemError as well, and rp stays null on every failure.
    if (iSampleRate < 1 || iNumChannels < 1)
        return kBvkMemError;
    CPTPreProcess* p = new CPTPreProcess(iSampleRate, iNumChannels);
    try
    {
        p->Init();
    }
    catch (...)
    {
        delete p;
        return kBvkMemError;
    }
    // Init returns early without throwing when a part cannot be made, so the pointers are checked
    // here as well as the exception.
    if (!p->m_pResampler || !p->m_pLowPass || !p->m_pHighPass)
    {
        delete p;
        return kBvkMemError;
    }
    rp = p;
    return kBvkNoError;
}

void CPTPreProcess::Init()
{
    CResampleBase::CreateInstance(m_pResampler, 3, kMaxInputFrames, 1, CResampleBase::kTypeFloat, 1);
    monola::CEqIf::Create(m_pLowPass, kTargetRate, 1, monola::CEqIf::kLowPass);
    monola::CEqIf::Create(m_pHighPass, kTargetRate, 1, monola::CEqIf::kHighPass);
    if (!m_pResampler || !m_pLowPass || !m_pHighPass)
        return;
    m_pLowPass->SetParams(4000.0f, 0.0f, 1.0f);
    m_pHighPass->SetParams(30.0f, 0.0f, 1.0f);
    // One slice yields at most its length times the rate ratio, plus the frame that the held
    // look-ahead can add.
    const double dRatio = static_cast<double>(kTargetRate) / m_iSampleRate;
    // At 44100 Hz the ratio is 0.25, giving ceil(4096 * 0.25) + 16 = 1040; at 8000 Hz it is
    // 1.378125, giving 5645 + 16 = 5661.
    m_iScratchSize = static_cast<int>(std::ceil(kSliceFrames * dRatio)) + 16;
    m_pfScratch = bvkfVecAlloc(m_iScratchSize);
}

int CPTPreProcess::Destroy(CPTPreProcess*& rp)
{
    if (!rp)
        return kBvkInvalidArgument;
    delete rp;
    rp = nullptr;
    return kBvkNoError;
}

void CPTPreProcess::Reset()
{
    m_pResampler->Reset();
    m_pLowPass->ClearState();
    m_pHighPass->ClearState();
}

int CPTPreProcess::GetMaxOutputFrames() const
{
    // A full block of 16384 frames is (16384 + 4095) / 4096 = 4 slices, so at 44100 Hz this is 4 *
    // 1040 = 4160.
    return m_iScratchSize * ((kMaxInputFrames + kSliceFrames - 1) / kSliceFrames);
}

int CPTPreProcess::GetInputFramesNeeded(int iNumOutFrames) const
{
    return m_pResampler->GetNumInputFramesNeeded(iNumOutFrames, static_cast<float>(m_iSampleRate),
                                                 static_cast<float>(kTargetRate));
}

void CPTPreProcess::Process(float* pfBuf, BvkRing_t* pRing, int* piNumFrames)
{
    const int n = *piNumFrames;
    const int Nc = m_iNumChannels;
    const float fScale = 1.0f / static_cast<float>(Nc);
    // Mono sample i is written to pfBuf[i], and frame i starts at i * Nc, which is never below i,
    // so no frame is overwritten before it is read.
    for (int i = 0; i < n; ++i)
    {
        const float* pfFrame = pfBuf + static_cast<size_t>(i) * Nc;
        float v = pfFrame[0];
        for (int c = 1; c < Nc; ++c)
            v = v + pfFrame[c] + 1e-15f;
        if (Nc > 1)
            v *= fScale;
        if (!std::isfinite(v))
            v = 0.0f;
        // Non-finite mixes become 0 and the rest are clamped to ±1e6.
        pfBuf[i] = std::min(kMaxSample, std::max(-kMaxSample, v));
    }

    const float fIn = static_cast<float>(m_iSampleRate);
    const float fOut = static_cast<float>(kTargetRate);
    int iTotal = 0;
    for (int iPos = 0; iPos < n; iPos += kSliceFrames)
    {
        const int iSlice = std::min(kSliceFrames, n - iPos);
        // If this ever fires, the remaining slices are dropped and only what was already appended
        // is counted.
        if (m_pResampler->GetNumOutputFrames(iSlice, fIn, fOut) > m_iScratchSize)
            break; // cannot happen: the scratch buffer is sized for a slice
        // The resampler may yield nothing for a slice; such slices append nothing and add nothing
        // to iTotal.
        const int m = m_pResampler->Process(pfBuf + iPos, m_pfScratch, 1, iSlice, fIn, fOut);
        if (m <= 0)
            continue;
        // Both filters run in place on the scratch buffer, one after the other, and keep their
        // state across slices and calls until Reset.
        m_pLowPass->ProcessInterleaved(m_pfScratch, m_pfScratch, m);
        m_pHighPass->ProcessInterleaved(m_pfScratch, m_pfScratch, m);
        for (int i = 0; i < m; ++i)
        {
            // Writes wrap with iMask and do not look at iRead; Create sizes the ring so that one
            // block fits on top of an unread frame.
            pRing->pfData[pRing->iWrite] = m_pfScratch[i];
            pRing->iWrite = (pRing->iWrite + 1) & pRing->iMask;
        }
        iTotal += m;
    }
    *piNumFrames = iTotal;
}

// ---------------------------------------------------------------------------------------------
// CPTAnalysisNew

void* CPTAnalysisNew::operator new(std::size_t n)
{
    return bvkfAlloc(static_cast<int>(n), 16);
}
void CPTAnalysisNew::operator delete(void* p)
{
    bvkfFree(p);
}

// The two minimum bins scale with the FFT size, so 44 and 28 bins at 8192 become 22 and 14 at 4096
// and keep the same frequency.
CPTAnalysisNew::CPTAnalysisNew(int iSampleRate, int iFFTSize, int iFrameSize)
    : m_iSampleRate(iSampleRate), m_iFFTSize(iFFTSize), m_iFrameSize(iFrameSize),
      m_iOctaveMinBin(iFFTSize * 44 / 8192), m_iHarmonicMinBin(iFFTSize * 28 / 8192)
{
    bvkfInit(-1);
}

CPTAnalysisNew::~CPTAnalysisNew()
{
    bvkfVecFree(&m_pfWindow);
    bvkfVecFree(&m_pfSpectrum);
    bvkfVecFree(&m_pfCombined);
    bvkfVecFree(&m_pfSaved);
    bvkfVecFree(&m_pfScore);
    bvkfVecFree(&m_pfMag);
    if (m_pFFT)
        bvkfFFTDestroy(&m_pFFT);
    if (m_pFFT2)
        bvkfFFTDestroy(&m_pFFT2);
}

int CPTAnalysisNew::Create(CPTAnalysisNew*& rp, int iSampleRate, int iFFTSize, int iFrameSize)
{
    rp = nullptr;
    // The window divides by iFrameSize - 1, so the lower bound of 2 keeps that divisor positive.
    if (iSampleRate < 1 || !IsPowerOfTwo(iFFTSize) || iFFTSize < 64 || iFrameSize < 2 ||
        iFrameSize > iFFTSize)
        return kBvkMemError;
    CPTAnalysisNew* p = new CPTAnalysisNew(iSampleRate, iFFTSize, iFrameSize);
    try
    {
        p->Init();
    }
    catch (...)
    {
        delete p;
        return kBvkMemError;
    }
    if (!p->m_pFFT || !p->m_pFFT2)
    {
        delete p;
        return kBvkMemError;
    }
    rp = p;
    return kBvkNoError;
}

void CPTAnalysisNew::Init()
{
    const int N = m_iFFTSize;
    const int L = m_iFrameSize;
    m_pfWindow = bvkfVecAlloc(L);
    for (int i = 0; i < L; ++i)
        m_pfWindow[i] = static_cast<float>(0.5 * (1.0 - std::cos(6.2831855 * i / (L - 1))));
    m_pfSpectrum = bvkfVecAlloc(N);
    m_pfCombined = bvkfVecAlloc(N);
    m_pfSaved = bvkfVecAlloc(N);
    m_pfScore = bvkfVecAlloc(N / 2);
    m_pfMag = bvkfVecAlloc(N / 2);
    // The second FFT is only created when the first succeeds; on failure Reset is skipped and
    // Create deletes the object.
    if (bvkfFFTCreate(&m_pFFT, N, 1, 0) != 0 || bvkfFFTCreate(&m_pFFT2, N, 1, 0) != 0)
        return;
    Reset();
}

int CPTAnalysisNew::Destroy(CPTAnalysisNew*& rp)
{
    if (!rp)
        return kBvkInvalidArgument;
    delete rp;
    rp = nullptr;
    return kBvkNoError;
}

void CPTAnalysisNew::Reset()
{
    const int N = m_iFFTSize;
    bvkfVecZero(m_pfSpectrum, N);
    bvkfVecZero(m_pfCombined, N);
    bvkfVecZero(m_pfSaved, N);
    bvkfVecZero(m_pfScore, N / 2);
    bvkfVecZero(m_pfMag, N / 2);
    m_iCandScore = 0;
    m_iCandHarmonic = 0;
    m_fRms = m_fPrevRms = m_fRmsChange = m_fVoicingRatio = m_fPeakWidth = 0.0f;
    for (float& h : m_afF0History)
        h = 0.0f;
    m_fLastF0 = 0.0f;
    m_bOctaveDown = false;
}

double CPTAnalysisNew::Refine(const float* pfMag, int c, int iNumBins)
{
    // A peak at the first or last bin has no neighbour on one side and is returned unrefined,
    // which also covers c = 0 when there is no candidate.
    if (c < 1 || c + 1 >= iNumBins)
        return c;
    // The three bins sit at grid points 0, 30 and 60; a and b are chosen so that q(0) = y0, q(30)
    // = y1 and q(60) = y2.
    const double y0 = pfMag[c - 1], y1 = pfMag[c], y2 = pfMag[c + 1];
    const double b = (y1 - y0) / 30.0;
    const double a = (y2 - y0 - 60.0 * b) / 1800.0;
    auto q = [&](int t) { return (t - 30) * a * t + b * t + y0; };
    // The first grid point after which the parabola stops rising; when it rises all the way the
    // peak lies at the far end (c + 1), not at the near one.
    int iBest = 60;
    // Example: y0 = 1, y1 = 2, y2 = 1 gives q(30) = 2 and q(31) ≈ 1.9989, so iBest is 30 and the
    // result is c itself; a falling first step gives iBest 0 and c - 1.
    for (int t = 1; t <= 60; ++t)
        if (q(t) <= q(t - 1))
        {
            iBest = t - 1;
            break;
        }
    return c - 1 + iBest / 30.0;
}

void CPTAnalysisNew::Analyse(float* pfFrame, BvkPitchResult_t* pResult)
{
    const int N = m_iFFTSize;
    const int H = N / 2;
    const int L = m_iFrameSize;
    const int b25 = 25 * N / 11025;
    const int b200 = 200 * N / 11025;
    float* M = m_pfMag;
    float* C = m_pfCombined;
    float* S = m_pfSaved;
    float* P = m_pfScore;

    // 1. Level.
    double e = 0.0;
    // Each squared sample is floored at 1e-24, so a silent frame reports an RMS of 1e-12 rather
    // than 0.
    for (int i = 0; i < L; ++i)
        e += std::max(static_cast<double>(pfFrame[i]) * pfFrame[i], 1e-24);
    const float fRms = static_cast<float>(std::sqrt(e / L));
    // Example: a level rising from 0.1 to 0.2 gives (0.2 - 0.1) / 0.2 = 0.5.
    m_fRmsChange = (fRms - m_fPrevRms) / (fRms + 1e-32f);
    m_fPrevRms = fRms;
    m_fRms = fRms;

    // 2. Magnitude spectrum of the windowed frame.
    bvkfVecMul(pfFrame, m_pfWindow, L);
    std::memcpy(m_pfSpectrum, pfFrame, sizeof(float) * static_cast<size_t>(L));
    bvkfVecZero(m_pfSpectrum + L, N - L);
    // The frame is zero-padded to N before the in-place forward transform; M then holds H
    // magnitudes.
    m_pFFT->Forward(m_pfSpectrum, m_pfSpectrum);
    bvkfSpecMagnitude(M, m_pfSpectrum, H);

    // 3. Between 25 and 200 Hz keep only the nine bins around each spectral peak (hum and rumble
    //    between the peaks would otherwise dominate the spectral autocorrelation).
    bvkfVecZero(C, N);
    const int iLow = std::max(6, b25);
    // With N = 8192 the limits are b25 = 18 and b200 = 148 bins (9 and 74 at 4096), computed for
    // 11025 Hz whatever the sample rate given to Create.
    for (int k = 0; k < iLow; ++k)
        C[k] = 1e-25f;
    // A peak must rise strictly above its left bin, so a flat top keeps only its first bin; iLow
    // is at least 6, so k - 4 never drops below 2.
    for (int k = iLow; k < b200; ++k)
        if (M[k] > M[k - 1] && M[k] >= M[k + 1])
            for (int j = k - 4; j <= k + 4; ++j)
                C[j] = M[j];
    // Starting 4 bins below b200 overlaps the last peak windows with the full copy, so no bin near
    // the boundary is left zero.
    for (int k = std::max(0, b200 - 4); k < H; ++k)
        C[k] = M[k];

    // 4. Autocorrelation of the cleaned spectrum over frequency lags.
    m_pFFT->Forward(C, C);
    bvkfSpecMagnitude(S, C, H);
    // Squaring the magnitudes gives the power spectrum of C; its inverse transform below yields
    // the autocorrelation of C, written back into C.
    bvkfVecMul(S, S, H);
    bvkfVecZero(S + H, H);
    bvkfSpecFromSplit(m_pfSpectrum, S, S + H, N);
    m_pFFT2->Inverse(C, m_pfSpectrum);

    // 5. Normalise both and combine: Y = 0.25 M + A (kept in C).
    auto normalise = [H](float* v)
    {
        // Bin 0 is left out of the maximum so the lag-0 value does not set the scale, and the
        // floor of 1e-25 avoids dividing by zero.
        float fMax = 1e-25f;
        for (int k = 1; k < H; ++k)
            fMax = std::max(fMax, v[k]);
        bvkfVecMulScalar(v, H, 1.0f / fMax);
    };
    normalise(M);
    normalise(C);
    float* Y = C;
    // M is now normalised in place, and Decide later uses it in that form for the voicing ratio
    // and Refine.
    for (int k = 0; k < H; ++k)
        Y[k] = 0.25f * M[k] + Y[k];

    // 6. Drop the lobe around lag 0: everything below the first minimum (and below 25 Hz).
    int iFirstMin = 0;
    // Searches lags 1 to N/8 - 1 for the first local minimum; when there is none, only the bins
    // below b25 are cleared.
    if (N >= 16)
        for (int k = 1; k < std::max(N / 8, 2); ++k)
            if (Y[k] < Y[k - 1] && Y[k] < Y[k + 1])
            {
                iFirstMin = k;
                break;
            }
    // Clearing the upper half makes every Y[h * k] lookup above H in the harmonic sum read 0.
    bvkfVecZero(Y + H, N - H);
    bvkfVecZero(Y, std::max(b25, iFirstMin));

    // 7. Harmonic product: the score rises where the second and third multiples are strong too.
    const int Q = N / 4;
    for (int k = 0; k < H; ++k)
    {
        // Example: Y[k] = 1, Y[2k] = 0.85 and Y[3k] = 0.6 give 2 * 0.5 * 1.0 * 0.75 / 3 = 0.25;
        // beyond N/4 and H/3 the multiples would leave the half, so constant factors stand in for
        // them.
        float p = 2.0f * Y[k];
        p *= (k < Q) ? 0.5f * (Y[2 * k] + 0.15f) : 0.075f;
        p *= (k < H / 3) ? (Y[3 * k] + 0.15f) / 3.0f : 0.05f;
        P[k] = p;
    }
    // Returns the first index of the largest strictly positive value, so ties keep the lower bin
    // and an all-zero vector gives 0.
    auto firstLargestPositive = [H](const float* v)
    {
        int iIdx = 0;
        float fMax = 0.0f;
        for (int k = 0; k < H; ++k)
            if (v[k] > fMax)
            {
                fMax = v[k];
                iIdx = k;
            }
        return iIdx;
    };
    m_iCandScore = firstLargestPositive(P);

    // 8. Harmonic sum with penalties at the half, two thirds and one third of the candidate.
    bvkfVecZero(S, N);
    const int iHarmonicEnd = 4000 * N / 11025;
    int m = 9;
    // With N = 8192 the sum runs up to bin 2972, from m_iHarmonicMinBin (at least 1).
    for (int k = std::max(1, m_iHarmonicMinBin); k < iHarmonicEnd; ++k)
    {
        // m starts at 9 and only shrinks as k grows, keeping h * k at or below N - 1: at k = 1000
        // it becomes 8191 / 1000 = 8.
        m = std::min(m, (N - 1) / k);
        float fSum = 0.0f;
        for (int h = 1; h <= m; ++h)
            fSum += Y[h * k] * 31.0f / static_cast<float>(30 + h);
        // The penalty bins truncate: for k = 100 they are 50, 66 and 33.
        fSum -= 0.25f * Y[static_cast<int>(0.5f * k)];
        fSum -= 0.1f * Y[static_cast<int>(0.6666f * k)];
        fSum -= 0.1f * Y[static_cast<int>(0.3333f * k)];
        S[k] = fSum / static_cast<float>(m);
    }
    m_iCandHarmonic = firstLargestPositive(S);

    // 9. Decision.
    Decide(pResult);
    pResult->fRms = m_fRms;
    pResult->fRmsChange = m_fRmsChange;
}

void CPTAnalysisNew::Decide(BvkPitchResult_t* pResult)
{
    const int N = m_iFFTSize;
    const int H = N / 2;
    const int b25 = 25 * N / 11025;
    const float* P = m_pfScore;
    const float* M = m_pfMag;
    float* h = m_afF0History;

    int cand = m_iCandScore;
    double f = BinToHz(cand);

    // Octave check: a jump above the recent pitch is replaced by the harmonic-sum candidate when
    // that lies an octave below; once taken, the next frame checks again even without a jump.
    if (m_fLastF0 > 0.0f && h[1] > 0.0f)
    {
        // The threshold is 1.8 times the mean of h[1] and the last pitch: with 100 and 110 Hz, a
        // candidate above 189 Hz is checked.
        const bool bCheck = f > (h[1] + m_fLastF0) * 1.8 * 0.5 || m_bOctaveDown;
        // Clearing the flag before the test makes a taken switch force only one further check.
        m_bOctaveDown = false;
        // Example: cand = 300 and a harmonic candidate of 148 differ by 4 bins, within 0.3 * 300 =
        // 90, so the lower one is taken.
        if (bCheck && m_iCandHarmonic > m_iOctaveMinBin && std::abs(cand - 2 * m_iCandHarmonic) <= 0.3 * cand)
        {
            m_bOctaveDown = true;
            cand = m_iCandHarmonic;
            f = BinToHz(cand);
        }
    }

    // Peak width: the span where the score stays above a quarter of its peak, relative to the
    // candidate, plus how little the peak stands out of its neighbourhood.
    const float fPeak = P[cand];
    // kL stays 0 and kR stays H when the score never drops below a quarter of the peak on that
    // side.
    int kL = 0;
    for (int k = cand; k >= 1; --k)
        if (P[k] < 0.25f * fPeak)
        {
            kL = k;
            break;
        }
    int kR = H;
    for (int k = cand + 1; k < H; ++k)
        if (P[k] < 0.25f * fPeak)
        {
            kR = k;
            break;
        }
    // Example with N = 8192: cand = 300, kL = 285 and kR = 320 give 35 / max(37.5, 18) ≈ 0.93.
    double dWidth = (kR - kL) / std::max(cand / 8.0, static_cast<double>(b25));
    // Without a positive peak (no candidate at all) the prominence is undefined: skip the term.
    if (fPeak > 0.0f)
    {
        const int k0 = std::max(cand - b25, 1);
        const int k1 = std::min(cand + b25, H);
        double dProd = 1.0;
        for (int k = k0; k < k1; ++k)
            dProd *= static_cast<double>(P[k]) / fPeak;
        // g is the geometric mean of P / fPeak over up to b25 bins on each side of the candidate;
        // min caps r at 2, so the added term lies between 0 and 2.
        const double g = std::pow(dProd, 1.0 / std::max(1, k1 - k0));
        const double r = fPeak / g; // g may be 0: r is then infinite and the term 2 - 2
        dWidth += 2.0 - std::min(r, 2.0);
    }
    m_fPeakWidth = static_cast<float>(dWidth);
    pResult->fPeakWidth = m_fPeakWidth;

    // Voicing: energy at the harmonics against the mean level above the candidate.
    double dRatio = 1.0;
    // Example: with a last pitch of 100 Hz this holds for f from 75 to about 133 Hz.
    const bool bNear = 0.75 * m_fLastF0 <= f && 0.75 * f <= m_fLastF0;
    // When this test fails, dRatio stays 1 and dVoicing is 0 dB, which the decision below counts
    // as unvoiced under 160 Hz and voiced from 160 Hz.
    if (cand > 0 && static_cast<double>(m_fRms) * m_fRms > 1e-7 &&
        (dWidth <= 1.0 || bNear || m_fLastF0 <= 0.0f))
    {
        double dMean = 0.0;
        for (int k = cand; k < H; ++k)
            dMean += M[k];
        // cand comes from a search below H, so H - cand is positive.
        dMean /= (H - cand);
        double dHarm = 0.0;
        int nh = 0;
        // Example with N = 8192 and cand = 300: harmonics 1 to 6 lie below 2048, so nh = 6.
        for (int j = 1; j * cand < N / 4; ++j, ++nh)
            dHarm += M[j * cand];
        dRatio = (nh > 0 && dMean > 0.0) ? dHarm / (nh * dMean) : 0.0;
    }
    m_fVoicingRatio = static_cast<float>(dRatio);
    // 4.3429446 is 10 / ln 10, so this is 10 * log10 of the ratio; a ratio of 0 maps to -1000 dB.
    const double dVoicing = dRatio > 0.0 ? std::log(dRatio) * 4.3429446 : -1000.0;

    // CPitchTrack passes the same record every frame, so this is the pitch reported for the
    // previous frame.
    const float fPrev = pResult->fF0;
    const bool bUnvoiced = (f < 160.0 && dVoicing < 3.5) || (f >= 160.0 && dVoicing < 0.0);
    if (bUnvoiced)
    {
        // Keep the reported pitch steady through unvoiced frames: after a jump fall back to the
        // history's pitch.
        if (std::fabs(fPrev - f) > 0.2 * fPrev)
            cand = static_cast<int>(h[6] * N / 11025.0f + 0.5f);
        pResult->fF0 = cand > 0 ? static_cast<float>(BinToHz(Refine(M, cand, H))) : 0.0f;
        // Unvoiced frames leave the history unshifted and report a voicing of 0.
        m_fLastF0 = fPrev;
        pResult->fVoicingDb = 0.0f;
        return;
    }
    pResult->fF0 = static_cast<float>(BinToHz(Refine(M, cand, H)));
    // The history shifts only on voiced frames, dropping h[10], and stores the previous frame's
    // pitch, so it lags the report by one frame.
    for (int i = 10; i > 0; --i)
        h[i] = h[i - 1];
    h[0] = fPrev;
    m_fLastF0 = fPrev;
    pResult->fVoicingDb = static_cast<float>(dVoicing);
}

// ---------------------------------------------------------------------------------------------
// CPitchTrack

void* CPitchTrack::operator new(std::size_t n)
{
    return bvkfAlloc(static_cast<int>(n), 16);
}
void CPitchTrack::operator delete(void* p)
{
    bvkfFree(p);
}

// Any mode other than coarse selects the fine sizes; Create rejects other values before this runs.
CPitchTrack::CPitchTrack(int iMode)
    : m_iFFTSize(iMode == kModeCoarse ? 4096 : 8192), m_iHopSize(iMode == kModeCoarse ? 256 : 128)
{
    bvkfInit(-1);
}

CPitchTrack::~CPitchTrack()
{
    CPTPreProcess::Destroy(m_pPreProcess);
    CPTAnalysisNew::Destroy(m_pAnalysis);
    // The ring's data block is freed before the ring record that points to it.
    if (m_pRing)
    {
        bvkfFree(m_pRing->pfData);
        bvkfFree(m_pRing);
    }
    bvkfVecFree(&m_pfFrame);
}

int CPitchTrack::Create(CPitchTrack*& rp, int iSampleRate, int iNumChannels, int iMode)
{
    rp = nullptr;
    if (iSampleRate < 8000)
        return kBvkInvalidSampleRate;
    if (iNumChannels < 1)
        return kBvkInvalidArgument;
    if (iMode != kModeCoarse && iMode != kModeFine)
        return kBvkMemError;
    CPitchTrack* p = nullptr;
    try
    {
        p = new CPitchTrack(iMode);
        // The analysis always runs at 11025 Hz, whatever the input rate; a failure here deletes
        // the partly built object, whose destructor passes the null parts to Destroy, which
        // returns early on null.
        if (CPTPreProcess::Create(p->m_pPreProcess, iSampleRate, iNumChannels) != kBvkNoError ||
            CPTAnalysisNew::Create(p->m_pAnalysis, CPTPreProcess::kTargetRate, p->m_iFFTSize, kFrameSize) !=
                kBvkNoError)
        {
            delete p;
            return kBvkMemError;
        }
        // The ring takes a whole block's samples on top of an unfinished frame.
        CBuffSrc::CreateRing(&p->m_pRing,
                             std::max(16383, kFrameSize + p->m_pPreProcess->GetMaxOutputFrames()));
        p->m_pfFrame = bvkfVecAlloc(p->m_iFFTSize);
    }
    catch (...)
    {
        delete p;
        return kBvkMemError;
    }
    // Reset sets the ring pointers, so Process can only run after Create has reached this point.
    p->Reset();
    rp = p;
    return kBvkNoError;
}

int CPitchTrack::Destroy(CPitchTrack*& rp)
{
    if (!rp)
        return kBvkInvalidArgument;
    delete rp;
    rp = nullptr;
    return kBvkNoError;
}

void CPitchTrack::ResetRing()
{
    bvkfVecZero(m_pRing->pfData, m_pRing->iSize);
    // 1024 - hop zeros stand before the first input, so the first frame completes after one hop.
    m_pRing->iWrite = 0;
    // Pending samples equal frame size minus hop: 896 in fine mode and 768 in coarse mode.
    m_pRing->iRead = (m_iHopSize - m_iFrameSize) & m_pRing->iMask;
}

void CPitchTrack::Reset()
{
    ResetRing();
    bvkfVecZero(m_pfFrame, m_iFFTSize);
    // Clearing the result makes the first frame's decision see a previous pitch of 0.
    m_Result = BvkPitchResult_t{};
    m_pPreProcess->Reset();
    m_pAnalysis->Reset();
}

int CPitchTrack::GetInputFramesNeeded() const
{
    // One hop is measured in 11025 Hz samples: 128 or 256.
    return m_pPreProcess ? m_pPreProcess->GetInputFramesNeeded(m_iHopSize) : 0;
}

int CPitchTrack::Process(float* pfIn, int iNumFrames, BvkPitchResult_t* pResult)
{
    // Checked before any sample is touched, so a rejected call leaves the input, the ring and the
    // results unchanged.
    if (iNumFrames > kMaxInputFrames || iNumFrames < 0 || (!pfIn && iNumFrames > 0))
        return kBvkInvalidArgument;
    int n = iNumFrames;
    if (n > 0)
        m_pPreProcess->Process(pfIn, m_pRing, &n);
    BvkRing_t& ring = *m_pRing;
    // The fill level wraps by mask; a frame is analysed whenever at least 1024 samples are unread.
    while (((ring.iWrite - ring.iRead) & ring.iMask) >= m_iFrameSize)
    {
        const int s = ring.iRead;
        // A frame crossing the ring's end is copied in two parts: starting 100 samples before the
        // end, 100 come from the end and 924 from the start.
        const int iFirst = std::min(m_iFrameSize, ring.iSize - s);
        std::memcpy(m_pfFrame, ring.pfData + s, sizeof(float) * static_cast<size_t>(iFirst));
        std::memcpy(m_pfFrame + iFirst, ring.pfData,
                    sizeof(float) * static_cast<size_t>(m_iFrameSize - iFirst));
        // m_Result receives every frame's result and carries fF0 into the next decision; only the
        // last one is copied out.
        m_pAnalysis->Analyse(m_pfFrame, &m_Result);
        if (pResult)
            *pResult = m_Result;
        // The read position moves by one hop, so consecutive frames share 1024 minus hop samples.
        ring.iRead = (ring.iRead + m_iHopSize) & ring.iMask;
    }
    return kBvkNoError;
}
