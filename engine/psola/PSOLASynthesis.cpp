/*
 * Synthesises output from buffered input and the pitch marks in the store by pitch-synchronous
 * overlap-add. Process appends each input block to a per-channel history, then walks the marks
 * from m_dInputPosition and writes one grain per mark at output spacing period / pitch factor,
 * moving the input position by the written spacing times the stretch advance. In threshold mode a
 * mark whose third value is above m_fMarkThreshold is copied as one continuous segment with a
 * short crossfade instead of a grain. Full blocks of m_iBlockSize frames are then taken from the
 * front of the output buffer. GetInputFramesNeeded runs the same walk on copies of the state to
 * tell how much input the next Process call reads.
 */
#include "PSOLASynthesis.h"

#include "BvkError.h"
#include "PitchMarks.h"
#include "vector/bvkfVector.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace PSOLASynthForFluxanoUltaV3
{
namespace
{
// Capacity of both the input history and the output buffer when Create is given a buffer size of
// 0.
constexpr int kDefaultBufferSize = 131072;
// Factors beyond these would make grains wider than the buffers or shorter than a frame.
constexpr float kMinFactor = 1.0f / 32.0f;
constexpr float kMaxFactor = 32.0f;

// Non-positive, NaN and infinite factors fall back to 1, others are clamped: 0.01 gives 1/32, 100
// gives 32, -2 gives 1.
float ClampFactor(float f)
{
    if (!(f > 0.0f) || !std::isfinite(f))
        return 1.0f;
    return std::min(std::max(f, kMinFactor), kMaxFactor);
}

// Modified Bessel function of the first kind, order 0, by its power series.
double BesselI0(double z)
{
    // Each term is the previous one times ((z/2)/k)^2, so term k is (z/2)^(2k)/(k!)^2. The sum
    // stops once a term falls below 1e-21 of it, or after 199 terms; z = 0 gives 1.
    double dSum = 1.0, dTerm = 1.0;
    for (int k = 1; k < 200; ++k)
    {
        const double dFactor = (z / 2.0) / k;
        dTerm *= dFactor * dFactor;
        dSum += dTerm;
        if (dTerm < 1e-21 * dSum)
            break;
    }
    return dSum;
}
} // namespace

// rp is null unless 0 is returned. Negative sizes or no channel give kBvkMemError at once. A
// failing Init or a std::bad_alloc deletes the half-built object through the class's operator
// delete, which releases the bvkfAlloc block.
int CPSOLASynthesisIf::Create(CPSOLASynthesisIf*& rp, CPitchMarksIf* pMarks, int iBlockSize, int iNumChannels,
                              int iBufferSize)
{
    bvkfInit(-1);
    rp = nullptr;
    if (iNumChannels < 1 || iBlockSize < 0 || iBufferSize < 0)
        return kBvkMemError;
    CPSOLASynthesis* p = nullptr;
    try
    {
        p = new (bvkfAlloc(static_cast<int>(sizeof(CPSOLASynthesis)), 8))
            CPSOLASynthesis(pMarks, iBlockSize, iNumChannels, iBufferSize);
        if (p->Init() != kBvkNoError)
        {
            delete p;
            return kBvkMemError;
        }
    }
    catch (const std::bad_alloc&)
    {
        delete p;
        return kBvkMemError;
    }
    rp = p;
    return kBvkNoError;
}

int CPSOLASynthesisIf::Destroy(CPSOLASynthesisIf* p)
{
    delete p;
    return kBvkNoError;
}

// A buffer size of 0 selects the default for both the input and the output capacity.
CPSOLASynthesis::CPSOLASynthesis(CPitchMarksIf* pMarks, int iBlockSize, int iNumChannels, int iBufferSize)
    : m_pMarks(pMarks), m_iNumChannels(iNumChannels),
      m_iInputCapacity(iBufferSize > 0 ? iBufferSize : kDefaultBufferSize),
      m_iOutputCapacity(iBufferSize > 0 ? iBufferSize : kDefaultBufferSize), m_iBlockSize(iBlockSize)
{
    SetPitchFactor(1.0f);
}

void CPSOLASynthesis::operator delete(void* p)
{
    bvkfFree(p);
}

// The per-channel buffers are freed only when their pointer array exists, so this also runs after
// an Init that failed halfway.
CPSOLASynthesis::~CPSOLASynthesis()
{
    bvkfVecFree(&m_pfSincTable);
    bvkfVecFree(&m_pfSincDiff);
    bvkfVecFree(&m_pfFadeTable);
    for (int c = 0; c < m_iNumChannels; ++c)
    {
        if (m_ppfInputAlloc)
            bvkfFree(m_ppfInputAlloc[c]);
        if (m_ppfOutputAlloc)
            bvkfFree(m_ppfOutputAlloc[c]);
    }
    bvkfFree(m_ppfInput);
    bvkfFree(m_ppfInputAlloc);
    bvkfFree(m_ppfOutput);
    bvkfFree(m_ppfOutputAlloc);
}

// Builds a sin^3 fade table rising from 0 to 1, a Kaiser-windowed sinc table with a difference
// table for linear interpolation between its entries, and the per-channel buffers.
int CPSOLASynthesis::Init()
{
    m_pfSincTable = bvkfVecAlloc(m_iSincLength);
    m_pfSincDiff = bvkfVecAlloc(m_iSincLength);
    m_pfFadeTable = bvkfVecAlloc(m_iFadeLength);
    if (!m_pfSincTable || !m_pfSincDiff || !m_pfFadeTable)
        return kBvkMemError;

    const double dPi = 3.14159265358979323846;
    for (int i = 0; i < m_iFadeLength; ++i)
    {
        const double s = std::sin(i * (dPi / 2.0) / (m_iFadeLength - 1));
        m_pfFadeTable[i] = static_cast<float>(s * s * s);
    }
    const double dI0Beta = BesselI0(m_fKaiserBeta);
    // sin(cutoff * pi * x) / (pi * x) tends to the cutoff as x goes to 0, so entry 0 takes that
    // limit instead of dividing by zero.
    m_pfSincTable[0] = m_fCutoff;
    for (int i = 1; i < m_iSincLength; ++i)
    {
        // x is the distance in input frames (m_iSincResolution table entries per frame); r runs
        // from 0 to 1 across the table for the window, so the last entry is weighted by I0(0) /
        // I0(beta).
        const double x = static_cast<double>(i) / m_iSincResolution;
        const double r = static_cast<double>(i) / (m_iSincLength - 1);
        const double dSinc = std::sin(m_fCutoff * dPi * x) / (dPi * x);
        m_pfSincTable[i] = static_cast<float>(
            dSinc * BesselI0(m_fKaiserBeta * std::sqrt(std::max(0.0, 1.0 - r * r))) / dI0Beta);
    }
    // The last difference is 0, so a tap on the final entry uses that entry alone.
    for (int i = 0; i < m_iSincLength - 1; ++i)
        m_pfSincDiff[i] = m_pfSincTable[i + 1] - m_pfSincTable[i];
    m_pfSincDiff[m_iSincLength - 1] = 0.0f;

    // Each pointer array is cleared as soon as it exists, so that a failure further on leaves the
    // destructor nothing but null entries or buffers to release.
    const int iPtrBytes = static_cast<int>(sizeof(float*)) * m_iNumChannels;
    for (float*** pppf : {&m_ppfInput, &m_ppfInputAlloc, &m_ppfOutput, &m_ppfOutputAlloc})
    {
        *pppf = static_cast<float**>(bvkfAlloc(iPtrBytes, 8));
        std::memset(*pppf, 0, static_cast<size_t>(iPtrBytes));
    }
    // Input channels get kHeadroom frames before index 0 and kTailroom after the capacity, output
    // channels headroom only. The channel pointers point past the headroom, so indices down to
    // -kHeadroom are valid.
    const size_t iInFloats = static_cast<size_t>(kHeadroom) + m_iInputCapacity + kTailroom;
    const size_t iOutFloats = static_cast<size_t>(kHeadroom) + m_iOutputCapacity;
    for (int c = 0; c < m_iNumChannels; ++c)
    {
        m_ppfInputAlloc[c] = static_cast<float*>(bvkfAlloc(static_cast<int>(iInFloats * sizeof(float)), 16));
        std::memset(m_ppfInputAlloc[c], 0, iInFloats * sizeof(float));
        m_ppfInput[c] = m_ppfInputAlloc[c] + kHeadroom;
        m_ppfOutputAlloc[c] =
            static_cast<float*>(bvkfAlloc(static_cast<int>(iOutFloats * sizeof(float)), 16));
        std::memset(m_ppfOutputAlloc[c], 0, iOutFloats * sizeof(float));
        m_ppfOutput[c] = m_ppfOutputAlloc[c] + kHeadroom;
    }
    return kBvkNoError;
}

// Returns to the state after Init: no buffered input or output, a repeat count of 1, and stretch
// and pitch factors of 1.
int CPSOLASynthesis::Reset()
{
    m_dInputPosition = 0.0;
    m_iNumInputFrames = 0;
    m_iOutputEnd = 0;
    m_iOutputReady = 0;
    m_iInputEnd = 0;
    m_iGrainLength = 0;
    m_iPeriod = 0;
    m_iPrevTransientPos = 0;
    m_iMarkPos = 0;
    m_iMarkIndex = 0;
    m_iPrevMarkIndex = 0;
    m_iRepeatCount = 1;
    m_bLastWasTransient = false;
    // The first grains of the new stream reach into the headroom: what the previous stream left
    // there must not sound again.
    const size_t iInFloats = static_cast<size_t>(kHeadroom) + m_iInputCapacity + kTailroom;
    const size_t iOutFloats = static_cast<size_t>(kHeadroom) + m_iOutputCapacity;
    for (int c = 0; c < m_iNumChannels; ++c)
    {
        std::memset(m_ppfInputAlloc[c], 0, iInFloats * sizeof(float));
        std::memset(m_ppfOutputAlloc[c], 0, iOutFloats * sizeof(float));
    }
    SetStretchFactor(1.0f);
    SetPitchFactor(1.0f);
    return kBvkNoError;
}

// Searches the store from index 0 for the mark nearest iPos; a negative search result becomes
// index 0. For iPos >= 0 the input position jumps onto that mark and m_iInputEnd becomes one grain
// before it. For a negative iPos the position is iPos and m_iInputEnd is 0. Buffered input is
// dropped in both cases.
int CPSOLASynthesis::SetPosition(int64_t iPos)
{
    const int iIdx = std::max(0, m_pMarks->FindNearest(0, iPos));
    if (iPos >= 0)
    {
        const int64_t iMark = std::max<int64_t>(0, m_pMarks->GetPosition(iIdx));
        m_dInputPosition = static_cast<double>(iMark);
        m_iInputEnd = iMark - m_iGrainLength;
    }
    else
    {
        m_dInputPosition = static_cast<double>(iPos);
        m_iInputEnd = 0;
    }
    m_iNumInputFrames = 0;
    m_iMarkPos = 0;
    m_iPeriod = 0;
    m_iPrevTransientPos = 0;
    m_iMarkIndex = iIdx;
    m_iPrevMarkIndex = 0;
    m_iRepeatCount = 1;
    m_bLastWasTransient = false;
    return static_cast<int>(m_dInputPosition);
}

// Moves both mark indices by d, never below 0: d = -5 with indices 3 and 7 gives 0 and 2.
int CPSOLASynthesis::ShiftMarkIndex(int d)
{
    m_iPrevMarkIndex = std::max(0, m_iPrevMarkIndex + d);
    m_iMarkIndex = std::max(0, m_iMarkIndex + d);
    return kBvkNoError;
}

// Returns the new interpolator step. In 1/128 table entries per input frame it is 32768 for
// factors up to 1 and 32768 / f above; f = 2 gives 16384, so the kernel spreads over twice as many
// input frames.
int CPSOLASynthesis::SetPitchFactor(float f)
{
    f = ClampFactor(f);
    m_fPitch = f;
    m_fInvPitch = 1.0f / f;
    m_iSincStep = static_cast<int>(std::min(256.0f / f, 256.0f) * 128.0f + 0.5f);
    // Resampled grains are scaled by 0.99 up to a factor of 1 and by 0.99 / f above it: f = 2
    // gives 0.495.
    m_fResampleGain = f < 1.0f ? 0.99f : 0.99f / f;
    // A plain grain carries one period of the input unchanged, so a voiced sound keeps the energy
    // of each period while the number of periods per second follows the pitch: its power would
    // change by the pitch factor (+-3 dB an octave away). The grains are weighted back.
    m_fPlainGain = f == 1.0f ? 1.0f : 1.0f / std::sqrt(f);
    // Worst-case input frames read per output frame, used by GetInputFramesNeeded: f = 0.5 gives
    // 2, any f >= 1 gives 1.
    m_fMaxInvPitch = std::max(1.0f / f, 1.0f);
    return m_iSincStep;
}

// true writes plain grains. false resamples grains and transient segments whenever the pitch
// factor is not 1.
int CPSOLASynthesis::SetPlainGrains(bool b)
{
    m_bResampleGrains = !b;
    return kBvkNoError;
}

// The input moves 1 / f frames per output frame: f = 2 gives an advance of 0.5 and output twice as
// long. It also ends a freeze.
int CPSOLASynthesis::SetStretchFactor(float f)
{
    f = ClampFactor(f);
    m_fStretch = f;
    m_fInputAdvance = 1.0f / f;
    m_fMaxInvStretch = std::max(1.0f / f, 1.0f);
    return kBvkNoError;
}

int CPSOLASynthesis::SetUseMarkThreshold(bool b)
{
    m_bUseMarkThreshold = b;
    return kBvkNoError;
}

int CPSOLASynthesis::SetTransientSpan(int n)
{
    m_iTransientSpan = n;
    return kBvkNoError;
}

int CPSOLASynthesis::SetMarkThreshold(float f)
{
    m_fMarkThreshold = f;
    return kBvkNoError;
}

float CPSOLASynthesis::GetCurrentPeriod()
{
    // Starts the search one mark before the current one. Returns the mark's period when its first
    // stored value is positive, else -1.
    const int iIdx =
        m_pMarks->FindNearest(std::max(0, m_iMarkIndex - 1), static_cast<int64_t>(m_dInputPosition));
    if (m_pMarks->GetParam0(iIdx) > 0.0f)
        return static_cast<float>(m_pMarks->GetPeriod(iIdx));
    return -1.0f;
}

float CPSOLASynthesis::GetCurrentPower()
{
    return m_pMarks->GetParam1(m_iMarkIndex);
}

float CPSOLASynthesis::GetCurrentPeakWidth()
{
    return std::fabs(m_pMarks->GetParam3(m_iMarkIndex));
}

// An advance of 0 holds the input position, so Process keeps reusing the same mark and the repeat
// count grows. Unfreezing rebuilds the advance from the stored stretch factor.
int CPSOLASynthesis::SetFreeze(bool b)
{
    if (b)
        m_fInputAdvance = 0.0f;
    else
    {
        m_fInputAdvance = 1.0f / m_fStretch;
        m_fMaxInvStretch = std::max(m_fInputAdvance, 1.0f);
    }
    return kBvkNoError;
}

double CPSOLASynthesis::GetInputPosition()
{
    // m_dInputPosition has already moved past the output still held in the buffer. Position 10000,
    // output end 600 and advance 0.5 give 9700.
    return m_dInputPosition - m_iOutputEnd * m_fInputAdvance;
}

// Inverse of GetInputPosition. Moving back clears m_iPrevMarkIndex, so the next mark search starts
// again from index 0.
int CPSOLASynthesis::SetInputPosition(double d)
{
    if (m_dInputPosition > d)
        m_iPrevMarkIndex = 0;
    m_dInputPosition = d + m_iOutputEnd * m_fInputAdvance;
    return kBvkNoError;
}

int CPSOLASynthesis::SetBlockSize(int n)
{
    m_iBlockSize = n;
    return kBvkNoError;
}

int CPSOLASynthesis::SetBlockSizeGetFramesNeeded(int n)
{
    m_iBlockSize = n;
    return GetInputFramesNeeded();
}

// Spreads n steps over table indices 0 to 16383: n = 5 gives 4095.75, so k = 4 lands on 16383.
// Below 2 frames k = 0 still reads index 0.
float CPSOLASynthesis::FadeStep(int n)
{
    return n >= 2 ? 16383.0f / static_cast<float>(n - 1) : 16384.0f;
}

float CPSOLASynthesis::Fade(int k, float fStep) const
{
    // Rounds to the nearest entry and clamps to the table's last entry.
    const int i = std::min(static_cast<int>(static_cast<float>(k) * fStep + 0.5f), m_iFadeLength - 1);
    return m_pfFadeTable[i];
}

bool CPSOLASynthesis::ReadsInside(int iLo, int iHi) const
{
    // True when every read from iLo to iHi falls in the buffered input or its zero margins.
    return iLo >= -kHeadroom && iHi <= m_iNumInputFrames + kTailroom;
}

// t is a position after iBase in 1/32768 frames: t >> 15 selects the frame and the low 15 bits are
// the phase. The first loop weights that frame and the ones before it, starting at kernel offset
// phase * step. The second loop weights the frames after it, starting at (1 - phase) * step. u
// counts 1/128 table entries: u >> 7 picks the entry and u & 127 the fraction.
float CPSOLASynthesis::Interpolate(const float* pfX, int iBase, int64_t t) const
{
    const int i = iBase + static_cast<int>(t >> 15);
    const int iPhi = static_cast<int>(t & 32767);
    const int iStep = m_iSincStep;
    const int iEnd = m_iSincLength * 128;
    const float* h = m_pfSincTable;
    const float* d = m_pfSincDiff;
    constexpr float kFrac = 1.0f / 128.0f;
    float fSum = 0.0f;
    const float* px = pfX + i;
    for (int u = (iPhi * iStep) >> 15; u < iEnd; u += iStep, --px)
        fSum += (h[u >> 7] + d[u >> 7] * static_cast<float>(u & 127) * kFrac) * *px;
    // At phase 0 the right side would also start at offset 0 and count the centre frame twice, so
    // it starts one step further.
    int u = (((32768 - iPhi) & 32767) * iStep) >> 15;
    if (iPhi == 0)
        u += iStep;
    px = pfX + i + 1;
    for (; u < iEnd - 128; u += iStep, ++px)
        fSum += (h[u >> 7] + d[u >> 7] * static_cast<float>(u & 127) * kFrac) * *px;
    return fSum;
}

// Capacity 131072 with the output end at 131000 allows a spacing of at most 70.
int CPSOLASynthesis::LimitSpacing(int iSpacing) const
{
    // The grain and the zeros after it must stay inside the output buffer.
    return std::max(1, std::min(iSpacing, m_iOutputCapacity - m_iOutputEnd - 2));
}

// L is the previous grain's spacing, P the mark's period, iMark the mark's buffer index. The part
// before the mark fades in and is added onto the previous grain's tail in [E - Lp, E). The part
// from the mark fades out and overwrites from E. Zeros after it give the next grain's add a clean
// base. Output before E is then final.
void CPSOLASynthesis::WritePlainGrain(int L, int P, int iMark)
{
    const int E = m_iOutputEnd;
    int Lp = L;
    // Below a pitch factor of 1 the left half shrinks: pitch 0.5 with L = 200 gives Lp = 100.
    if (m_fPitch < 1.0f)
        Lp = std::min(static_cast<int>(std::floor(m_fPitch * L + 0.5f)), L);
    // P = 100 gives a spacing of 200 at pitch 0.5 and 50 at pitch 2; R is then 100 and 50.
    const int iSpacing = LimitSpacing(static_cast<int>(std::floor(P / m_fPitch + 0.5f)));
    int R = std::min(std::min(P, static_cast<int>(std::floor(P / m_fPitch + 0.5f))), iSpacing);
    const int iZeroEnd = std::min(E + static_cast<int>(std::floor(P / m_fPitch + 1.5f)), E + iSpacing + 1);
    // Reads outside the history's zero margins are cut off (they would only ever read zeros).
    Lp = std::max(0, std::min(Lp, std::min(iMark + kHeadroom, E + kHeadroom)));
    // R is also cut so that no read passes the buffered input plus the tailroom.
    R = std::max(0, std::min(R, m_iNumInputFrames + kTailroom - iMark));

    const float fStepL = FadeStep(Lp);
    const float fStepR = FadeStep(R);
    const float g = m_fPlainGain;
    for (int c = 0; c < m_iNumChannels; ++c)
    {
        const float* x = m_ppfInput[c];
        float* out = m_ppfOutput[c];
        for (int k = 0; k < Lp; ++k)
            out[E - Lp + k] += g * Fade(k, fStepL) * x[iMark - Lp + k];
        for (int k = 0; k < R; ++k)
            out[E + k] = g * (1.0f - Fade(k, fStepR)) * x[iMark + k];
        for (int k = E + R; k < iZeroEnd; ++k)
            out[k] = 0.0f;
    }
    m_iOutputReady = E;
    m_iOutputEnd = E + iSpacing;
}

// Like WritePlainGrain, but both halves are read through the interpolator at a step of pitch input
// frames per output frame. The left part crossfades into the existing output instead of adding to
// it. iLin places the left read start L * pitch frames before the mark, so it ends on the mark:
// pitch 2 with L = 50 starts 100 frames early.
void CPSOLASynthesis::WriteResampledGrain(int L, int P, int iMark)
{
    const int E = m_iOutputEnd;
    const double dPitch = m_fPitch;
    L = std::min(L, E + kHeadroom);
    const int iLin = static_cast<int>(std::floor(L * m_fPitch + 0.5f));
    const int iSpacing = LimitSpacing(static_cast<int>(std::floor(P / m_fPitch + 0.5f)));
    const float fStepL = FadeStep(L);
    const float fGain = m_fResampleGain;
    // Taps of the interpolator on either side of its centre.
    const int iTaps = (m_iSincLength * 128) / m_iSincStep + 2;
    // When the kernel would read outside the margins, the left part only fades the old output out
    // and the right part writes zeros.
    const bool bLeftInside =
        ReadsInside(iMark - iLin - iTaps, iMark - iLin + static_cast<int>(L * dPitch) + iTaps + 1);
    const bool bRightInside =
        ReadsInside(iMark - iTaps, iMark + static_cast<int>(iSpacing * dPitch) + iTaps + 1);

    for (int c = 0; c < m_iNumChannels; ++c)
    {
        const float* x = m_ppfInput[c];
        float* out = m_ppfOutput[c];
        if (bLeftInside)
        {
            for (int k = 0; k < L; ++k)
            {
                const float w = Fade(k, fStepL);
                const int64_t t = static_cast<int64_t>(k * dPitch * 32768.0 + 0.5);
                out[E - L + k] = (1.0f - w) * out[E - L + k] + w * fGain * Interpolate(x, iMark - iLin, t);
            }
        }
        else
        {
            for (int k = 0; k < L; ++k)
                out[E - L + k] *= 1.0f - Fade(k, fStepL);
        }
        if (bRightInside)
        {
            for (int k = 0; k < iSpacing; ++k)
            {
                const int64_t t = static_cast<int64_t>(std::floor(k * dPitch * 32768.0 + 0.5));
                out[E + k] = fGain * Interpolate(x, iMark, t);
            }
        }
        else
        {
            for (int k = 0; k < iSpacing; ++k)
                out[E + k] = 0.0f;
        }
    }
    m_iOutputReady = E;
    m_iOutputEnd = E + iSpacing;
}

// Copies the input from the mark onward as one segment, so the transient is neither repeated nor
// overlapped. Its length N comes from the store's Advance over m_iTransientSpan / pitch frames.
// The segment is cut at the first later mark above the threshold, so that mark gets its own
// segment. Returns -1 when Advance fails.
int CPSOLASynthesis::WriteTransientSegment(int iIdx)
{
    int j = iIdx;
    int N = m_pMarks->Advance(&j, static_cast<int>(m_iTransientSpan * m_fInvPitch));
    if (N < 0)
        return -1;
    for (int k = iIdx + 1; k < j; ++k)
    {
        if (m_pMarks->GetParam2(k) > m_fMarkThreshold)
        {
            N = static_cast<int>(m_pMarks->GetPosition(k) - m_iMarkPos);
            break;
        }
    }
    const int E = m_iOutputEnd;
    // The output rewinds F frames, at most the grain length times the repeat count and half the
    // distance to the previous transient. The input is read from F frames before the mark, so the
    // mark still lands at the old output end.
    const int64_t iSinceLast = (m_iMarkPos - m_iPrevTransientPos) >> 1;
    int F = static_cast<int>(
        std::min<int64_t>(static_cast<int64_t>(m_iGrainLength) * m_iRepeatCount, iSinceLast));
    F = std::max(0, std::min(F, E + kHeadroom));
    // Only F / 16 frames are crossfaded: F = 320 fades over 20 frames with a step of 16383 / 19.
    // Below 16 frames there is no fade.
    const int F16 = F >> 4;
    const float fStep = F >= 32 ? 16383.0f / static_cast<float>(F16 - 1) : 16384.0f;
    const int S0 = E - F;
    const int iMark = BufferIndex(m_iMarkPos);
    const bool bResample = m_bResampleGrains && m_fPitch != 1.0f;

    if (!bResample)
    {
        // Copies stay inside the buffers: the segment is cut where the history's margin ends.
        int iCopy = N + F - F16;
        iCopy = std::max(0, std::min(iCopy, m_iOutputCapacity - (S0 + F16) - 2));
        iCopy = std::min(iCopy, m_iNumInputFrames + kTailroom - (iMark - F + F16));
        const bool bInside = ReadsInside(iMark - F, iMark - F + F16);
        for (int c = 0; c < m_iNumChannels; ++c)
        {
            const float* x = m_ppfInput[c];
            float* out = m_ppfOutput[c];
            if (F >= 16 && bInside)
            {
                for (int k = 0; k < F16; ++k)
                {
                    const float w = Fade(k, fStep);
                    out[S0 + k] = (1.0f - w) * out[S0 + k] + w * x[iMark - F + k];
                }
            }
            for (int k = 0; k < iCopy; ++k)
                out[S0 + F16 + k] = x[iMark - F + F16 + k];
        }
        // When nothing is cut this is E + N. The last F frames stay unreleased.
        m_iOutputEnd = std::min(E + N, S0 + F16 + iCopy);
        m_iOutputReady = std::max(m_iOutputEnd - F, 0);
    }
    else
    {
        const double dPitch = m_fPitch;
        const float fGain = m_fResampleGain;
        const int iTaps = (m_iSincLength * 128) / m_iSincStep + 2;
        const int iBaseCopy = iMark - F + static_cast<int>(F16 * m_fPitch);
        // The resampled copy covers the same input span at pitch frames per output frame, so its
        // output length is divided by the pitch.
        int iCopy = static_cast<int>((N + F - F16) / m_fPitch);
        iCopy = std::max(0, std::min(iCopy, m_iOutputCapacity - (S0 + F16) - 2));
        const bool bFadeInside =
            ReadsInside(iMark - F - iTaps, iMark - F + static_cast<int>(F16 * dPitch) + iTaps + 1);
        const bool bCopyInside =
            ReadsInside(iBaseCopy - iTaps, iBaseCopy + static_cast<int>(iCopy * dPitch) + iTaps + 1);
        for (int c = 0; c < m_iNumChannels; ++c)
        {
            const float* x = m_ppfInput[c];
            float* out = m_ppfOutput[c];
            if (F >= 16 && bFadeInside)
            {
                for (int k = 0; k < F16; ++k)
                {
                    const float w = Fade(k, fStep);
                    const int64_t t = static_cast<int64_t>(k * dPitch * 32768.0);
                    out[S0 + k] = (1.0f - w) * out[S0 + k] + w * fGain * Interpolate(x, iMark - F, t);
                }
            }
            for (int k = 0; k < iCopy; ++k)
            {
                const int64_t t = static_cast<int64_t>(k * dPitch * 32768.0);
                out[S0 + F16 + k] = bCopyInside ? fGain * Interpolate(x, iBaseCopy, t) : 0.0f;
            }
        }
        m_iOutputEnd = S0 + F16 + iCopy;
        m_iOutputReady = std::max(m_iOutputEnd - static_cast<int>(F / m_fPitch), 0);
    }
    m_iPeriod = N;
    m_iPrevTransientPos = m_iMarkPos;
    return kBvkNoError;
}

// Reallocates each input channel for iNeeded frames plus both margins. The channel pointers are
// re-derived because a block may move.
void CPSOLASynthesis::GrowHistory(int iNeeded)
{
    const size_t iFloats = static_cast<size_t>(kHeadroom) + iNeeded + kTailroom;
    for (int c = 0; c < m_iNumChannels; ++c)
    {
        m_ppfInputAlloc[c] = static_cast<float*>(
            bvkfRealloc(m_ppfInputAlloc[c], static_cast<int>(iFloats * sizeof(float)), 16));
        m_ppfInput[c] = m_ppfInputAlloc[c] + kHeadroom;
    }
    m_iInputCapacity = iNeeded;
}

// Returns kBvkNotAvailable when the marks run out before a block is ready. ppfOut is then not
// written and no history is dropped.
int CPSOLASynthesis::Process(float** ppfIn, int iNumIn, float** ppfOut)
{
    const int B = m_iBlockSize;
    if (!ppfIn || iNumIn < 0)
        iNumIn = 0;
    if (m_iInputCapacity - m_iNumInputFrames < iNumIn)
        GrowHistory(m_iNumInputFrames + iNumIn);
    if (iNumIn > 0)
    {
        for (int c = 0; c < m_iNumChannels; ++c)
        {
            // Non-finite samples would spread through every grain that overlaps them: silence them
            // (huge ones are held where sums of overlapping grains stay finite).
            const float* pfSrc = ppfIn[c];
            float* pfDst = m_ppfInput[c] + m_iNumInputFrames;
            for (int i = 0; i < iNumIn; ++i)
            {
                const float v = pfSrc[i];
                // For example, 5e35 becomes 1e30, while -inf, NaN and anything beyond 3e38 become
                // 0.
                pfDst[i] = std::fabs(v) <= 1.0e30f
                               ? v
                               : (std::fabs(v) <= 3.0e38f ? std::copysign(1.0e30f, v) : 0.0f);
            }
        }
        m_iNumInputFrames += iNumIn;
        m_iInputEnd += iNumIn;
    }
    // The last grains read past the buffered input: they must find zeros there, not old audio.
    for (int c = 0; c < m_iNumChannels; ++c)
        std::memset(m_ppfInput[c] + m_iNumInputFrames, 0, sizeof(float) * kTailroom);

    // Without buffered input a block is still emitted if enough output is ready; otherwise ppfOut
    // is left untouched.
    if (m_iNumInputFrames < 1)
    {
        if (m_iOutputReady < B)
            return kBvkNoError;
    }
    else
    {
        // In threshold mode extra output is held back, enough for a transient segment to rewind
        // over without reaching frames already emitted.
        while (m_iOutputReady < B + (m_bUseMarkThreshold ? m_iGrainLength * m_iRepeatCount : 0))
        {
            int iIdx = m_pMarks->FindNearest(m_iPrevMarkIndex, static_cast<int64_t>(m_dInputPosition));
            if (iIdx < 0)
            {
                // The last mark of the stream may be used once more.
                if (m_iRepeatCount != 1)
                    return kBvkNotAvailable;
                iIdx = m_iPrevMarkIndex;
                if (iIdx < 0 || iIdx >= m_pMarks->GetNumMarks())
                    return kBvkNotAvailable;
            }
            // When the search skips from the previous mark over a transient mark, it steps back
            // onto it.
            if (m_bUseMarkThreshold && iIdx > m_iPrevMarkIndex + 1 &&
                m_pMarks->GetParam2(iIdx - 1) > m_fMarkThreshold)
                --iIdx; // a transient is not skipped when compressing
            int iPeriod = m_pMarks->GetDistanceToNext(iIdx);
            if (iPeriod < 0)
            {
                // The last mark has no period of its own: it takes the spacing of the grain before.
                // Before the first grain there is none, and a grain of no length has nothing to
                // write: written anyway it would take one frame and delay all that follows by it.
                iPeriod = static_cast<int>(m_iGrainLength * m_fPitch + 0.5f);
                if (iPeriod < 1)
                    return kBvkNotAvailable;
            }
            m_iMarkIndex = iIdx;
            m_iPeriod = iPeriod;
            m_iMarkPos = m_pMarks->GetPosition(iIdx);

            // A transient mark right after a transient segment is played as a grain.
            if (!m_bUseMarkThreshold || m_bLastWasTransient || m_pMarks->GetParam2(iIdx) <= m_fMarkThreshold)
            {
                const int iMark = BufferIndex(m_iMarkPos);
                if (m_bResampleGrains && m_fPitch != 1.0f)
                    WriteResampledGrain(m_iGrainLength, m_iPeriod, iMark);
                else
                    WritePlainGrain(m_iGrainLength, m_iPeriod, iMark);
                m_bLastWasTransient = false;
            }
            else
            {
                if (WriteTransientSegment(iIdx) != kBvkNoError)
                    return kBvkNotAvailable;
                m_bLastWasTransient = true;
            }
            // Counts consecutive uses of one mark when stretching or freezing. The count widens
            // the transient crossfade and the history kept below.
            m_iRepeatCount = iIdx == m_iPrevMarkIndex ? m_iRepeatCount + 1 : 1;
            m_iPrevMarkIndex = iIdx;
            // The spacing actually written (the output buffer may have cut it).
            m_iGrainLength = m_iOutputEnd - m_iOutputReady;
            // After a segment the input moves over its length N / pitch rather than over the
            // written span: N = 800 at pitch 2 gives 400.
            if (m_bLastWasTransient)
                m_iGrainLength = std::max(0, static_cast<int>(std::floor(m_iPeriod * m_fInvPitch + 0.5f)));
            // Stretch 2 (advance 0.5) with a 200-frame grain moves the input position by 100.
            m_dInputPosition += static_cast<double>(m_fInputAdvance) * m_iGrainLength;
        }

        // Keep 8192 frames before the earliest frame a repeated grain can still reach.
        const int64_t iDrop = static_cast<int64_t>(BufferIndex(m_iMarkPos)) -
                              static_cast<int64_t>(m_iGrainLength) * m_iRepeatCount - kHeadroom;
        if (iDrop > 0)
        {
            const int iDropFrames = static_cast<int>(std::min<int64_t>(iDrop, m_iNumInputFrames));
            for (int c = 0; c < m_iNumChannels; ++c)
                std::memmove(m_ppfInput[c], m_ppfInput[c] + iDropFrames,
                             sizeof(float) * static_cast<size_t>(m_iNumInputFrames - iDropFrames));
            m_iNumInputFrames -= iDropFrames;
        }
    }

    // The first B frames go out and the remainder moves to the front. End and ready move back with
    // it.
    m_iOutputEnd -= B;
    m_iOutputReady -= B;
    for (int c = 0; c < m_iNumChannels; ++c)
    {
        std::memcpy(ppfOut[c], m_ppfOutput[c], sizeof(float) * static_cast<size_t>(B));
        std::memmove(m_ppfOutput[c], m_ppfOutput[c] + B,
                     sizeof(float) * static_cast<size_t>(std::max(0, m_iOutputEnd)));
    }
    return kBvkNoError;
}

// Drains the output at the end of a stream without waiting for a grain to finish it. End 700,
// block 512 and maximum 1024 copy 512 frames. Returns the count.
int CPSOLASynthesis::TakeRemainder(float** ppfOut, int iMaxFrames)
{
    const int n = std::max(0, std::min(iMaxFrames, std::min(m_iOutputEnd, m_iBlockSize)));
    for (int c = 0; c < m_iNumChannels; ++c)
    {
        std::memcpy(ppfOut[c], m_ppfOutput[c], sizeof(float) * static_cast<size_t>(n));
        std::memmove(m_ppfOutput[c], m_ppfOutput[c] + n,
                     sizeof(float) * static_cast<size_t>(m_iOutputEnd - n));
    }
    m_iOutputEnd -= n;
    m_iOutputReady = std::max(0, m_iOutputReady - n);
    return n;
}

// Runs Process's loop on copies of the state without writing. The result is frames needed beyond
// m_iInputEnd, from 0 up to 2^30. Each grain is assumed to read its period times the worst-case
// pitch and stretch factors past its mark. A mark search that fails is returned as it is; a mark
// with no successor gives kBvkNotAvailable.
int CPSOLASynthesis::GetInputFramesNeeded()
{
    if (m_pMarks->GetNumMarks() < 1)
        return kBvkNotAvailable;
    const int B = m_iBlockSize;
    double dPos = m_dInputPosition;
    int iPrev = m_iPrevMarkIndex;
    int iRepeat = m_iRepeatCount;
    int iReady = m_iOutputReady;
    int iSpacing = m_iOutputEnd - m_iOutputReady;
    bool bLastTransient = m_bLastWasTransient;
    int64_t iNeed = 0;
    int iGuard = 0;
    while (iReady < B + (m_bUseMarkThreshold ? iSpacing * iRepeat : 0))
    {
        // The walk stops after 2^20 steps even if the target is not reached.
        if (++iGuard > 1 << 20)
            break;
        int iIdx = m_pMarks->FindNearest(iPrev, static_cast<int64_t>(dPos));
        // A transient mark that was already the previous one is not taken again; the walk moves to
        // the next mark.
        if (iIdx >= 0 && iIdx == iPrev && m_pMarks->GetParam2(iIdx) > m_fMarkThreshold)
            ++iIdx;
        if (iIdx < 0)
            return iIdx;
        const int P = m_pMarks->GetDistanceToNext(iIdx);
        if (P < 0)
            return kBvkNotAvailable;
        const int64_t iMark = m_pMarks->GetPosition(iIdx);
        int iAdvance = P;
        if (!m_bUseMarkThreshold || bLastTransient || m_pMarks->GetParam2(iIdx) <= m_fMarkThreshold)
        {
            iNeed = std::max(
                iNeed, iMark - m_iInputEnd +
                           static_cast<int64_t>(m_fMaxInvPitch * static_cast<float>(P) * m_fMaxInvStretch));
            bLastTransient = false;
        }
        else
        {
            int j = iIdx;
            const int N = m_pMarks->Advance(&j, static_cast<int>(m_iTransientSpan * m_fInvPitch));
            if (N < 0)
                return kBvkNotAvailable;
            // A transient needs its whole segment, N frames past the mark.
            iNeed = N + iMark - m_iInputEnd;
            bLastTransient = true;
            iAdvance = N;
        }
        iReady += iSpacing;
        // At least 2 frames: P = 100 at pitch 1.5 gives 67.
        iSpacing = std::max(2, static_cast<int>(std::floor(iAdvance / m_fPitch + 0.5f)));
        iRepeat = iIdx == iPrev ? iRepeat + 1 : 1;
        iPrev = iIdx;
        // Advance as Process will, by this grain's own spacing.
        dPos += static_cast<double>(m_fInputAdvance) * iSpacing;
    }
    return static_cast<int>(std::min<int64_t>(std::max<int64_t>(0, iNeed), 1 << 30));
}
} // namespace PSOLASynthForFluxanoUltaV3
