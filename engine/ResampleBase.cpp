#include "ResampleBase.h"

#include "BvkError.h"
#include "vector/bvkfVector.h"

#include <algorithm>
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
    if (iType != kTypeFloat)
        return kBvkInvalidArgument;
    if (iOrder < 1 || iMaxFrames < 1 || iNumChannels < 1 ||
        CapacityFrames(iMaxFrames, MaxHalfWidth(iOrder)) * iNumChannels > kMaxBufferFloats)
        return kBvkInvalidArgument;
    CResampleBase* p = new CResampleFloat(iOrder, iMaxFrames, iNumChannels);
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
// CResampleFloat

CResampleFloat::CResampleFloat(int iOrder, int iMaxFrames, int iNumChannels)
    : CResampleBase(iOrder, iMaxFrames, iNumChannels)
{
    m_iNumBuffered = m_iXoff;
}

CResampleFloat::~CResampleFloat()
{
    Exit();
}

int CResampleFloat::Init()
{
    Exit();
    m_pfBuffer = bvkfVecAlloc(m_iCapacity * m_iNumChannels);
    m_pfTable = static_cast<float*>(bvkfAlloc(4 * m_iTableLength, 16));
    m_pfDelta = static_cast<float*>(bvkfAlloc(4 * m_iTableLength, 16));
    BuildFilterTable(m_iTableLength);
    Reset();
    return kBvkNoError;
}

void CResampleFloat::Exit()
{
    bvkfVecFree(&m_pfBuffer);
    bvkfFree(m_pfTable);
    bvkfFree(m_pfDelta);
    m_pfTable = nullptr;
    m_pfDelta = nullptr;
}

int CResampleFloat::BuildFilterTable(int iLength)
{
    const float fPi = 3.1415927f;
    const float fc = m_fCutoff;
    const float fI0Beta = BesselI0(m_fBeta);
    m_pfTable[0] = fc;
    for (int i = 1; i < iLength; ++i)
    {
        const float x = static_cast<float>(i) / static_cast<float>(m_iSamplesPerCrossing);
        const float s = std::sin(fc * fPi * x) / (fPi * x);
        const float u = static_cast<float>(i) / static_cast<float>(iLength - 1);
        const float w = BesselI0(m_fBeta * std::sqrt(std::max(0.0f, 1.0f - u * u))) / fI0Beta;
        m_pfTable[i] = s * w;
        m_pfDelta[i - 1] = m_pfTable[i] - m_pfTable[i - 1];
    }
    m_pfDelta[iLength - 1] = 0.0f;
    return kBvkNoError;
}

int CResampleFloat::Reset()
{
    if (m_pfBuffer)
        bvkfVecZero(m_pfBuffer, m_iCapacity * m_iNumChannels);
    // The buffer starts with one half-width of silence in front of the first input frame, where the
    // time starts.
    m_iXoff = 2 * m_iHalfLength;
    m_iXp = m_iXoff;
    m_iNumBuffered = m_iXoff;
    m_dTime = 0.0;
    m_iNumOut = 0;
    return kBvkNoError;
}

void CResampleFloat::GrowHalfWidth(int iXoff)
{
    // A smaller ratio needs a wider filter: more history in front of the time and more look-ahead
    // after it. History older than what was held counts as silence.
    const int d = iXoff - m_iXoff;
    const int Nc = m_iNumChannels;
    std::memmove(m_pfBuffer + d * Nc, m_pfBuffer, sizeof(float) * static_cast<size_t>(m_iNumBuffered * Nc));
    bvkfVecZero(m_pfBuffer, d * Nc);
    m_iNumBuffered += d;
    m_iXp += d;
    m_iXoff = iXoff;
}

int CResampleFloat::SetInput(const float* pfIn, int iNumChannels, int iNumFrames)
{
    if (!pfIn || iNumChannels != m_iNumChannels || iNumFrames < 0)
        return -1;
    const int n = std::min(iNumFrames, m_iCapacity - kGuardFrames);
    std::memcpy(m_pfBuffer, pfIn, sizeof(float) * static_cast<size_t>(n * m_iNumChannels));
    bvkfVecZero(m_pfBuffer + n * m_iNumChannels, (m_iCapacity - n) * m_iNumChannels);
    m_iNumBuffered = n;
    return n;
}

int CResampleFloat::GetNumOutputFrames(int iNumInFrames, float fInRate, float fOutRate)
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

void CResampleFloat::FilterChannel(int c, float* pfOut, int iNumOut, double dStep, float fGain) const
{
    const int Nc = m_iNumChannels;
    const int dh = m_iFilterStep;
    const int iLeftEnd = 128 * m_iTableLength;
    const int iRightEnd = iLeftEnd - 128;
    const float* __restrict pfTable = m_pfTable;
    const float* __restrict pfDelta = m_pfDelta;
    const float* pfX = m_pfBuffer + c;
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

int CResampleFloat::Process(const float* pfIn, float* pfOut, int iNumChannels, int iNumFrames, float fInRate,
                            float fOutRate)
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
    std::memcpy(m_pfBuffer + static_cast<ptrdiff_t>(m_iNumBuffered) * Nc, pfIn,
                sizeof(float) * static_cast<size_t>(iNumFrames) * Nc);
    m_iNumBuffered += iNumFrames;
    bvkfVecZero(m_pfBuffer + static_cast<ptrdiff_t>(m_iNumBuffered) * Nc, kGuardFrames * Nc);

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
            std::memmove(m_pfBuffer, m_pfBuffer + static_cast<ptrdiff_t>(iDrop) * Nc,
                         sizeof(float) * static_cast<size_t>(iKeep + kGuardFrames) * Nc);
        m_iNumBuffered = iKeep;
        m_iXp -= iDrop;
    }
    return iNumOut;
}
