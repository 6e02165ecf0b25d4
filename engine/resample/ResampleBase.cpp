#include "ResampleBase.h"

#include "BvkError.h"
#include "vector/bvkfVector.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>

namespace
{
// Largest buffer, in floats, that the vector allocator's int byte count can describe.
constexpr int64_t kMaxBufferFloats = int64_t(1) << 28;

// Frames beyond the buffered end that are kept zero, so that no rounding of the output count can
// make a tap read memory that depends on earlier calls.
constexpr int kGuardFrames = 4;

// Modified Bessel function of the first kind, order 0, by its power series in single precision;
// summed up to and including the first term below 1e-21 of the running sum.
float BesselI0(float z)
{
    const float h = z * 0.5f;
    float fSum = 1.0f;
    float fTerm = 1.0f;
    for (int k = 1; k < 1000; ++k)
    {
        const float q = h / static_cast<float>(k);
        fTerm *= q * q;
        fSum += fTerm;
        if (fTerm < 1e-21f * fSum)
            break;
    }
    return fSum;
}

// The filter value at table index i of L: the sinc with cut-off fc under a Kaiser window.
float FilterValue(int i, int iLength, float fc, float fBeta)
{
    if (i == 0)
        return fc;
    const float fPi = 3.1415927f;
    const float x = static_cast<float>(i) / static_cast<float>(CResampleBase::kSamplesPerCrossing);
    const float s = std::sin(fc * fPi * x) / (fPi * x);
    const float u = static_cast<float>(i) / static_cast<float>(iLength - 1);
    const float w = BesselI0(fBeta * std::sqrt(std::max(0.0f, 1.0f - u * u))) / BesselI0(fBeta);
    return s * w;
}

// A float in 16-bit sample units, rounded and held to the 16-bit range; not a number gives 0.
int Saturate16(float v)
{
    if (!(v == v))
        return 0;
    return static_cast<int>(std::floor(std::min(32767.0f, std::max(-32768.0f, v)) + 0.5f));
}

// Moves the time by one output step. The fraction stays in [0, 1); the whole frames go to xp.
inline void Advance(int& xp, double& dFrac, double dStep)
{
    dFrac += dStep;
    const int i = static_cast<int>(dFrac);
    xp += i;
    dFrac -= i;
}

int64_t CapacityFrames(int iMaxFrames, int iMaxXoff)
{
    // Held frames never exceed 2 half-widths + 2 (see Process), plus one call's input and a guard.
    return int64_t(iMaxFrames) + 2 * int64_t(iMaxXoff) + 2 + 2 * kGuardFrames;
}

int MaxHalfWidth(int iOrder)
{
    return std::max(2 * (iOrder + 1), CResampleBase::kMaxDecimation * (iOrder + 1) + 1);
}
} // namespace

// ---------------------------------------------------------------------------------------------
// CResampleBase

void* CResampleBase::operator new(std::size_t n)
{
    return bvkfAlloc(static_cast<int>(n), 16);
}
void CResampleBase::operator delete(void* p)
{
    bvkfFree(p);
}

CResampleBase::CResampleBase(int iOrder, int iMaxFrames, int iNumChannels)
    : m_iOrder(iOrder), m_iMaxFrames(iMaxFrames), m_iTableLength(kSamplesPerCrossing * iOrder),
      m_iXoff(2 * (iOrder + 1)), m_iMaxXoff(MaxHalfWidth(iOrder)), m_iXp(2 * (iOrder + 1)),
      m_iSamplesPerCrossing(kSamplesPerCrossing), m_iHalfLength(iOrder + 1), m_iNumChannels(iNumChannels),
      m_iCapacity(static_cast<int>(CapacityFrames(iMaxFrames, MaxHalfWidth(iOrder)))),
      m_fCutoff(0.9f + static_cast<float>(iOrder) * 0.025f / 32.0f), m_fBeta(9.0f), m_fGain(0.99f)
{
    bvkfInit(-1);
}

int CResampleBase::Create(CResampleBase*& rp, int iType, int iOrder, int iMaxFrames, int iNumChannels, bool)
{
    rp = nullptr;
    if (iType != kTypeFloat && iType != kTypeInt)
        return kBvkInvalidArgument;
    if (iOrder < 1 || iMaxFrames < 1 || iNumChannels < 1 ||
        CapacityFrames(iMaxFrames, MaxHalfWidth(iOrder)) * iNumChannels > kMaxBufferFloats)
        return kBvkInvalidArgument;
    CResampleBase* p = iType == kTypeFloat
                           ? static_cast<CResampleBase*>(new CResampleFloat(iOrder, iMaxFrames, iNumChannels))
                           : new CResampleInt(iOrder, iMaxFrames, iNumChannels);
    try
    {
        p->Init();
    }
    catch (...)
    {
        delete p;
        throw;
    }
    rp = p;
    return kBvkNoError;
}

int CResampleBase::CreateInstance(CResampleBase*& rp, int iOrder, int iMaxFrames, int iNumChannels, int iType,
                                  int b)
{
    rp = nullptr;
    if (iOrder < kMinOrder || iOrder > kMaxOrder)
        return kBvkInvalidArgument;
    return Create(rp, iType, iOrder, iMaxFrames, iNumChannels, b != 0);
}

int CResampleBase::Destroy(CResampleBase* p)
{
    delete p;
    return kBvkNoError;
}

int CResampleBase::DestroyInstance(CResampleBase*& rp)
{
    Destroy(rp);
    rp = nullptr;
    return kBvkNoError;
}

int CResampleBase::ProcessInstance(CResampleBase* p, const float* pfIn, float* pfOut, int iNumChannels,
                                   int iNumFrames, float fInRate, float fOutRate)
{
    return p ? p->Process(pfIn, pfOut, iNumChannels, iNumFrames, fInRate, fOutRate) : -1;
}

int CResampleBase::GetNumInputFramesNeeded(CResampleBase* p, int iNumOutFrames, float fInRate, float fOutRate)
{
    return p ? p->GetNumInputFramesNeeded(iNumOutFrames, fInRate, fOutRate) : -1;
}

int CResampleBase::HalfWidthFor(double dRatio) const
{
    return static_cast<int>(std::max(1.0, 1.0 / dRatio) * m_iHalfLength + 1.0);
}

bool CResampleBase::RatioOk(float fInRate, float fOutRate, float* pfRatio) const
{
    if (!(fInRate > 0.0f) || !(fOutRate > 0.0f) || !std::isfinite(fInRate) || !std::isfinite(fOutRate))
        return false;
    const float f = fOutRate / fInRate;
    if (!(f > 0.0f) || !std::isfinite(f) || f > static_cast<float>(kMaxDecimation))
        return false;
    if (HalfWidthFor(f) > m_iMaxXoff)
        return false;
    *pfRatio = f;
    return true;
}

int CResampleBase::CountOutputs(int iXp, double dFrac, int iLimit, double dStep)
{
    // Exactly the outputs whose time lies before the limit; stepping as Process steps keeps the
    // count identical to what it will produce, and the total independent of the block sizes.
    int n = 0;
    while (iXp < iLimit)
    {
        Advance(iXp, dFrac, dStep);
        ++n;
    }
    return n;
}

int CResampleBase::GetNumInputFramesNeeded(int iNumOutFrames, float fInRate, float fOutRate) const
{
    float f = 0.0f;
    if (!RatioOk(fInRate, fOutRate, &f))
        return -1;
    if (iNumOutFrames <= 0)
        return 0;
    // In the coordinates after a possible widening (held frames and time shift alike): the last
    // wanted output must lie before the end of the input less the half-width.
    const int iXoff = std::max(m_iXoff, HalfWidthFor(f));
    const int d = iXoff - m_iXoff;
    const double dStep = static_cast<double>(1.0f / f);
    int xp = m_iXp + d;
    double dFrac = m_dTime;
    for (int o = 1; o < iNumOutFrames; ++o)
        Advance(xp, dFrac, dStep);
    const int64_t iNeed = int64_t(xp) + 1 + iXoff - (m_iNumBuffered + d);
    return iNeed > 0 ? static_cast<int>(std::min<int64_t>(iNeed, 2147483647)) : 0;
}

// ---------------------------------------------------------------------------------------------
// CResampleStream: the stream handling of both variants

template <typename T>
CResampleStream<T>::CResampleStream(int iOrder, int iMaxFrames, int iNumChannels)
    : CResampleBase(iOrder, iMaxFrames, iNumChannels)
{
    m_iNumBuffered = m_iXoff;
}

template <typename T> CResampleStream<T>::~CResampleStream()
{
    Exit();
}

template <typename T> int CResampleStream<T>::Init()
{
    Exit();
    const size_t iBytes = sizeof(T) * static_cast<size_t>(m_iCapacity) * m_iNumChannels;
    if (iBytes > static_cast<size_t>(INT_MAX))
        throw std::bad_alloc();
    m_pBuffer = static_cast<T*>(bvkfAlloc(static_cast<int>(iBytes), 16));
    m_pTable = static_cast<T*>(bvkfAlloc(static_cast<int>(sizeof(T)) * m_iTableLength, 16));
    m_pDelta = static_cast<T*>(bvkfAlloc(static_cast<int>(sizeof(T)) * m_iTableLength, 16));
    BuildFilterTable(m_iTableLength);
    Reset();
    return kBvkNoError;
}

template <typename T> void CResampleStream<T>::Exit()
{
    bvkfFree(m_pBuffer);
    bvkfFree(m_pTable);
    bvkfFree(m_pDelta);
    m_pBuffer = nullptr;
    m_pTable = nullptr;
    m_pDelta = nullptr;
}

template <typename T> int CResampleStream<T>::Reset()
{
    if (m_pBuffer)
        std::memset(m_pBuffer, 0, sizeof(T) * static_cast<size_t>(m_iCapacity) * m_iNumChannels);
    // The buffer starts with one half-width of silence in front of the first input frame, where the
    // time starts.
    m_iXoff = 2 * m_iHalfLength;
    m_iXp = m_iXoff;
    m_iNumBuffered = m_iXoff;
    m_dTime = 0.0;
    m_iNumOut = 0;
    return kBvkNoError;
}

template <typename T> void CResampleStream<T>::GrowHalfWidth(int iXoff)
{
    // A smaller ratio needs a wider filter: more history in front of the time and more look-ahead
    // after it. History older than what was held counts as silence.
    const int d = iXoff - m_iXoff;
    const int Nc = m_iNumChannels;
    std::memmove(m_pBuffer + d * Nc, m_pBuffer, sizeof(T) * static_cast<size_t>(m_iNumBuffered * Nc));
    std::memset(m_pBuffer, 0, sizeof(T) * static_cast<size_t>(d * Nc));
    m_iNumBuffered += d;
    m_iXp += d;
    m_iXoff = iXoff;
}

template <typename T> int CResampleStream<T>::SetInput(const float* pfIn, int iNumChannels, int iNumFrames)
{
    if (!pfIn || iNumChannels != m_iNumChannels || iNumFrames < 0)
        return -1;
    const int n = std::min(iNumFrames, m_iCapacity - kGuardFrames);
    StoreFrames(m_pBuffer, pfIn, n);
    std::memset(m_pBuffer + static_cast<ptrdiff_t>(n) * m_iNumChannels, 0,
                sizeof(T) * static_cast<size_t>(m_iCapacity - n) * m_iNumChannels);
    m_iNumBuffered = n;
    return n;
}

template <typename T>
int CResampleStream<T>::GetNumOutputFrames(int iNumInFrames, float fInRate, float fOutRate)
{
    float f = 0.0f;
    if (!RatioOk(fInRate, fOutRate, &f) || iNumInFrames < 0 || iNumInFrames > m_iMaxFrames)
        return -1;
    const int iXoff = std::max(m_iXoff, HalfWidthFor(f));
    // Growing the half-width shifts held frames and time alike, so only the look-ahead changes.
    const int d = iXoff - m_iXoff;
    return CountOutputs(m_iXp + d, m_dTime, m_iNumBuffered + d + iNumInFrames - iXoff,
                        static_cast<double>(1.0f / f));
}

template <typename T>
int CResampleStream<T>::Process(const float* pfIn, float* pfOut, int iNumChannels, int iNumFrames,
                                float fInRate, float fOutRate)
{
    float f = 0.0f;
    if (!pfIn || !pfOut || iNumChannels != m_iNumChannels || iNumFrames < 0 || iNumFrames > m_iMaxFrames ||
        !RatioOk(fInRate, fOutRate, &f))
        return -1;
    const int Nc = m_iNumChannels;
    const int iXoff = HalfWidthFor(f);
    if (iXoff > m_iXoff)
        GrowHalfWidth(iXoff);
    if (m_iNumBuffered + iNumFrames + kGuardFrames > m_iCapacity)
        return -1; // cannot happen within the documented limits; never write past the buffer

    // The input is copied first, so pfIn may be pfOut.
    StoreFrames(m_pBuffer + static_cast<ptrdiff_t>(m_iNumBuffered) * Nc, pfIn, iNumFrames);
    m_iNumBuffered += iNumFrames;
    std::memset(m_pBuffer + static_cast<ptrdiff_t>(m_iNumBuffered) * Nc, 0, sizeof(T) * kGuardFrames * Nc);

    // Table step: one zero crossing per input frame, or f of one below 1 (cut-off at the output's
    // Nyquist frequency), with the gain scaled down alike.
    m_iFilterStep = static_cast<int>(std::min(256.0f, 256.0f * f) * 128.0f + 0.5f);
    const float fGain = f < 1.0f ? m_fGain * f : m_fGain;
    const double dStep = static_cast<double>(1.0f / f);

    const int iNumOut = CountOutputs(m_iXp, m_dTime, m_iNumBuffered - m_iXoff, dStep);
    for (int c = 0; c < Nc; ++c)
        FilterChannel(c, pfOut, iNumOut, dStep, fGain);
    for (int o = 0; o < iNumOut; ++o)
        Advance(m_iXp, m_dTime, dStep);
    m_iNumOut = iNumOut;

    // Keep one half-width of history in front of the time and everything after it.
    const int iDrop = m_iXp - m_iXoff;
    if (iDrop > 0)
    {
        const int iKeep = m_iNumBuffered - iDrop;
        if (iKeep > 0)
            std::memmove(m_pBuffer, m_pBuffer + static_cast<ptrdiff_t>(iDrop) * Nc,
                         sizeof(T) * static_cast<size_t>(iKeep + kGuardFrames) * Nc);
        m_iNumBuffered = iKeep;
        m_iXp -= iDrop;
    }
    return iNumOut;
}

// ---------------------------------------------------------------------------------------------
// Float samples and table

template <> void CResampleStream<float>::StoreFrames(float* pDst, const float* pfSrc, int n) const
{
    std::memcpy(pDst, pfSrc, sizeof(float) * static_cast<size_t>(n) * m_iNumChannels);
}

template <> int CResampleStream<float>::BuildFilterTable(int iLength)
{
    for (int i = 0; i < iLength; ++i)
        m_pTable[i] = FilterValue(i, iLength, m_fCutoff, m_fBeta);
    for (int i = 1; i < iLength; ++i)
        m_pDelta[i - 1] = m_pTable[i] - m_pTable[i - 1];
    m_pDelta[iLength - 1] = 0.0f;
    return kBvkNoError;
}

template <>
void CResampleStream<float>::FilterChannel(int c, float* pfOut, int iNumOut, double dStep, float fGain) const
{
    const int Nc = m_iNumChannels;
    const int dh = m_iFilterStep;
    const int iLeftEnd = 128 * m_iTableLength;
    const int iRightEnd = iLeftEnd - 128;
    const float* __restrict pfTable = m_pTable;
    const float* __restrict pfDelta = m_pDelta;
    const float* pfX = m_pBuffer + c;
    int xp = m_iXp;
    double dFrac = m_dTime;
    for (int o = 0; o < iNumOut; ++o)
    {
        // 15 fraction bits of the time select the filter phase.
        const int iPhase = static_cast<int>(dFrac * 32768.0);
        float fLeft = 0.0f;
        const float* pfL = pfX + static_cast<ptrdiff_t>(xp) * Nc;
        for (int Ho = (iPhase * dh) >> 15; Ho < iLeftEnd; Ho += dh, pfL -= Nc)
        {
            const int k = Ho >> 7;
            const float a = static_cast<float>(Ho & 127) * 0.0078125f;
            fLeft += (pfTable[k] + a * pfDelta[k]) * *pfL;
        }
        const int iPhaseR = (32768 - iPhase) & 32767;
        int HoR = (iPhaseR * dh) >> 15;
        if (iPhaseR == 0)
            HoR += dh;
        float fRight = 0.0f;
        const float* pfR = pfX + static_cast<ptrdiff_t>(xp + 1) * Nc;
        for (int Ho = HoR; Ho < iRightEnd; Ho += dh, pfR += Nc)
        {
            const int k = Ho >> 7;
            const float a = static_cast<float>(Ho & 127) * 0.0078125f;
            fRight += (pfTable[k] + a * pfDelta[k]) * *pfR;
        }
        pfOut[static_cast<ptrdiff_t>(o) * Nc + c] = (fLeft + fRight) * fGain;
        Advance(xp, dFrac, dStep);
    }
}

// ---------------------------------------------------------------------------------------------
// 16-bit samples and table

template <> void CResampleStream<int16_t>::StoreFrames(int16_t* pDst, const float* pfSrc, int n) const
{
    const size_t iCount = static_cast<size_t>(n) * m_iNumChannels;
    for (size_t i = 0; i < iCount; ++i)
        pDst[i] = static_cast<int16_t>(Saturate16(pfSrc[i] * 32768.0f));
}

template <> int CResampleStream<int16_t>::BuildFilterTable(int iLength)
{
    // The centre value is truncated, the others rounded; the differences wrap as 16-bit values
    // would, which neighbours 1/256 of a crossing apart never come near.
    m_pTable[0] = static_cast<int16_t>(m_fCutoff * 32767.0f);
    for (int i = 1; i < iLength; ++i)
        m_pTable[i] =
            static_cast<int16_t>(std::lround(FilterValue(i, iLength, m_fCutoff, m_fBeta) * 32767.0f));
    for (int i = 1; i < iLength; ++i)
        m_pDelta[i - 1] = static_cast<int16_t>(m_pTable[i] - m_pTable[i - 1]);
    m_pDelta[iLength - 1] = 0;
    return kBvkNoError;
}

template <>
void CResampleStream<int16_t>::FilterChannel(int c, float* pfOut, int iNumOut, double dStep,
                                             float fGain) const
{
    const int Nc = m_iNumChannels;
    const int dh = m_iFilterStep;
    const int iLeftEnd = 128 * m_iTableLength;
    const int iRightEnd = iLeftEnd - 128;
    const int16_t* __restrict piTable = m_pTable;
    const int16_t* __restrict piDelta = m_pDelta;
    const int16_t* piX = m_pBuffer + c;
    // Gain with 15 fraction bits.
    const int64_t iGain = static_cast<int64_t>(fGain * 32768.0f);
    int xp = m_iXp;
    double dFrac = m_dTime;
    for (int o = 0; o < iNumOut; ++o)
    {
        const int iPhase = static_cast<int>(dFrac * 32768.0);
        // Each tap is a 16 x 16-bit product with 8 fraction bits dropped; the sums run in 64 bits,
        // since at low ratios thousands of taps of full-scale input exceed 32 bits.
        int64_t iLeft = 0;
        const int16_t* piL = piX + static_cast<ptrdiff_t>(xp) * Nc;
        for (int Ho = (iPhase * dh) >> 15; Ho < iLeftEnd; Ho += dh, piL -= Nc)
        {
            const int k = Ho >> 7;
            const int iCoef = (((Ho & 127) * piDelta[k]) >> 7) + piTable[k];
            iLeft += (*piL * iCoef) >> 8;
        }
        const int iPhaseR = (32768 - iPhase) & 32767;
        int HoR = (iPhaseR * dh) >> 15;
        if (iPhaseR == 0)
            HoR += dh;
        int64_t iRight = 0;
        const int16_t* piR = piX + static_cast<ptrdiff_t>(xp + 1) * Nc;
        for (int Ho = HoR; Ho < iRightEnd; Ho += dh, piR += Nc)
        {
            const int k = Ho >> 7;
            const int iCoef = (((Ho & 127) * piDelta[k]) >> 7) + piTable[k];
            iRight += (*piR * iCoef) >> 8;
        }
        // The filter's overshoot on full-scale input can exceed 16 bits: saturate, never wrap.
        const int64_t v = (iGain * ((iLeft + iRight) >> 7)) >> 15;
        const int64_t iSample = std::min<int64_t>(32767, std::max<int64_t>(-32768, v));
        pfOut[static_cast<ptrdiff_t>(o) * Nc + c] = static_cast<float>(iSample) * (1.0f / 32768.0f);
        Advance(xp, dFrac, dStep);
    }
}

template class CResampleStream<float>;
template class CResampleStream<int16_t>;

// ---------------------------------------------------------------------------------------------
// The two variants

CResampleFloat::CResampleFloat(int iOrder, int iMaxFrames, int iNumChannels)
    : CResampleStream<float>(iOrder, iMaxFrames, iNumChannels)
{
}

CResampleInt::CResampleInt(int iOrder, int iMaxFrames, int iNumChannels)
    : CResampleStream<int16_t>(iOrder, iMaxFrames, iNumChannels)
{
}
