#include "EQ.h"

#include "BvkError.h"
#include "vector/bvkfVector.h"

#include <cmath>
#include <cstring>
#include <new>

namespace monola
{
namespace
{
constexpr float kPi = 3.1415927f;
constexpr float kSqrt2 = 1.4142135f;
// Added to each interleaved output so that decaying feedback never reaches denormal floats.
constexpr float kAntiDenormal = 1e-24f;

// A biquad section b0 + b1 z^-1 + b2 z^-2 over 1 + a1 z^-1 + a2 z^-2, before normalisation.
struct Section_t
{
    float n0, n1, n2; // numerator
    float d0, d1, d2; // denominator
};

// The boosting forms of the shelves and the peak for a linear gain V >= 1. A cut by V < 1 is the
// inverse of the boost by 1/V (numerator and denominator swapped), which keeps the filter
// minimum-phase and makes 0 dB the identity from either side.
Section_t BoostSection(int iType, float K, float V, float q)
{
    // K = tan(pi f) is the bilinear-transform prewarp of the normalised frequency, and sv =
    // sqrt(2V)·K.
    const float K2 = K * K;
    const float sv = kSqrt2 * std::sqrt(V) * K;
    switch (iType)
    {
    case CEqIf::kLowShelf:
        return {1.0f + sv + V * K2,     2.0f * (V * K2 - 1.0f), 1.0f - sv + V * K2,
                1.0f + kSqrt2 * K + K2, 2.0f * (K2 - 1.0f),     1.0f - kSqrt2 * K + K2};
    case CEqIf::kHighShelf:
        return {V + sv + K2,        2.0f * (K2 - V),       V - sv + K2, 1.0f + kSqrt2 * K + K2,
                2.0f * (K2 - 1.0f), 1.0f - kSqrt2 * K + K2};
    default: // peak
        return {1.0f + V * q * K + K2, 2.0f * (K2 - 1.0f), 1.0f - V * q * K + K2,
                1.0f + q * K + K2,     2.0f * (K2 - 1.0f), 1.0f - q * K + K2};
    }
}
} // namespace

void* CEqIf::operator new(std::size_t n)
{
    return bvkfAlloc(static_cast<int>(n), 16);
}
void CEqIf::operator delete(void* p)
{
    bvkfFree(p);
}

int CEqIf::Create(CEqIf*& rp, int iSampleRate, int iNumChannels, int iType)
{
    rp = nullptr;
    // The channel cap keeps the per-channel allocation size within int range.
    if (iSampleRate < 1 || iNumChannels < 1 || iType < 0 || iType >= kNumTypes || iNumChannels > (1 << 20))
        return kBvkInvalidArgument;
    CEQ* p = new CEQ(iSampleRate, iNumChannels, iType);
    // If Init throws, the object is deleted before the exception is rethrown, so rp stays null and
    // nothing is left allocated.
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

int CEqIf::Destroy(CEqIf*& rp)
{
    delete rp;
    rp = nullptr;
    return kBvkNoError;
}

CEQ::CEQ(int iSampleRate, int iNumChannels, int iType)
    : m_iNumChannels(iNumChannels), m_iType(iType), m_fSampleRate(static_cast<float>(iSampleRate)),
      m_fFreq(iType == kHighPass ? 0.0f : 0.5f), m_fPendingFreq(iType == kHighPass ? 0.0f : 0.5f)
{
    bvkfInit(-1);
}

CEQ::~CEQ()
{
    bvkfVecFree(&m_pfX1);
    bvkfVecFree(&m_pfX2);
    bvkfVecFree(&m_pfY1);
    bvkfVecFree(&m_pfY2);
}

void CEQ::Init()
{
    m_pfX1 = bvkfVecAlloc(m_iNumChannels);
    m_pfX2 = bvkfVecAlloc(m_iNumChannels);
    m_pfY1 = bvkfVecAlloc(m_iNumChannels);
    m_pfY2 = bvkfVecAlloc(m_iNumChannels);
    ClearState();
}

void CEQ::ClearState()
{
    bvkfVecZero(m_pfX1, m_iNumChannels);
    bvkfVecZero(m_pfX2, m_iNumChannels);
    bvkfVecZero(m_pfY1, m_iNumChannels);
    bvkfVecZero(m_pfY2, m_iNumChannels);
}

int CEQ::SetParams(float fFreqHz, float fGainDb, float fQ)
{
    // Refuse what would make the coefficients infinite or not a number. The pass filters bypass
    // themselves towards the ends of the band, so they take any frequency from 0 on.
    if (!std::isfinite(fFreqHz) || !std::isfinite(fGainDb) || !std::isfinite(fQ) || fFreqHz < 0.0f ||
        !(fQ > 0.0f))
        return kBvkInvalidArgument;
    // The frequency is stored as a fraction of the rate: 4000 Hz at 11025 Hz gives 0.3628.
    const float f = fFreqHz / m_fSampleRate;
    const bool bPassFilter = m_iType == kLowPass || m_iType == kHighPass || m_iType == kOnePoleLowPass;
    // Shelves and peaks need f < 0.5, because tan(pi f) diverges at half the rate. For example,
    // 6000 Hz at 11025 Hz gives 0.544 and is refused.
    if (!bPassFilter && f >= 0.5f)
        return kBvkInvalidArgument;
    m_fPendingFreq = f;
    m_fPendingGainDb = fGainDb;
    m_fPendingQ = fQ;
    m_bDirty = true;
    return kBvkNoError;
}

int CEQ::GetParams(float* pfFreqHz, float* pfGainDb, float* pfQ)
{
    if (pfFreqHz)
    {
        float fHz = m_fFreq * m_fSampleRate;
        if (m_bBypass && m_iType == kHighPass)
            fHz = 0.0f;
        else if (m_bBypass && m_iType == kLowPass)
            fHz = 0.5f * m_fSampleRate;
        *pfFreqHz = fHz;
    }
    if (pfGainDb)
        *pfGainDb = m_fGainDb;
    if (pfQ)
        *pfQ = m_fQ;
    return kBvkNoError;
}

void CEQ::UpdateCoefficients()
{
    const float f = m_fPendingFreq;
    float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    switch (m_iType)
    {
    case kLowShelf:
    case kHighShelf:
    case kPeak:
    case kPeakNoDirect:
    {
        const float K = std::tan(kPi * f);
        // V = 10^(dB/20), written as exp(dB/20 · ln 10). For example, +6 dB gives V ≈ 1.995.
        const float V = std::exp(0.05f * m_fPendingGainDb * 2.3025851f);
        const float q = 1.0f / m_fPendingQ;
        Section_t s;
        // A gain of 0 dB takes the cut branch with 1/V = 1. There the numerator equals the
        // denominator, so the section is the identity.
        if (m_fPendingGainDb > 0.0f)
            s = BoostSection(m_iType, K, V, q);
        else
        {
            const Section_t t = BoostSection(m_iType, K, 1.0f / V, q);
            // Swapping numerator and denominator inverts the boost by 1/V, which gives the cut by
            // V.
            s = {t.d0, t.d1, t.d2, t.n0, t.n1, t.n2};
        }
        // Every term is divided by d0 so that a0 = 1, the form the processing loops assume.
        b0 = s.n0 / s.d0;
        b1 = s.n1 / s.d0;
        b2 = s.n2 / s.d0;
        a1 = s.d1 / s.d0;
        a2 = s.d2 / s.d0;
        // The direct term is cleared after normalisation, so only the delayed terms of the peak
        // remain.
        if (m_iType == kPeakNoDirect)
            b0 = 0.0f;
        if (m_iType == kPeak || m_iType == kPeakNoDirect)
            m_bBypass = false;
        break;
    }
    case kLowPass:
    case kHighPass:
    {
        // At 11025 Hz, a 5000 Hz low-pass (f = 0.4535) is bypassed and a 4000 Hz one is not. A 30
        // Hz high-pass (f = 0.0027) falls under 0.01 and is bypassed.
        m_bBypass = (m_iType == kLowPass) ? f > 0.45f : f < 0.01f;
        if (m_bBypass)
            break; // the coefficients are not used; near half the rate they would not be finite
        const float K = std::tan(kPi * f);
        const float K2 = K * K;
        const float D = 1.0f + kSqrt2 * K + K2;
        if (m_iType == kLowPass)
        {
            b0 = K2 / D;
            b1 = 2.0f * K2 / D;
            b2 = K2 / D;
        }
        else
        {
            b0 = 1.0f / D;
            b1 = -2.0f / D;
            b2 = 1.0f / D;
        }
        a1 = 2.0f * (K2 - 1.0f) / D;
        a2 = (1.0f - kSqrt2 * K + K2) / D;
        break;
    }
    default: // one-pole low-pass: y = (1 - p) x + p y1
    {
        const float c = std::cos(6.2831855f * f);
        // This is the smaller root of p² − 2(2 − c)p + 1 = 0, which puts the one-pole response 3
        // dB down at f with unit gain at DC. For example, f = 0.25 gives p = 2 − √3 ≈ 0.268.
        const float p = (2.0f - c) - std::sqrt((c - 2.0f) * (c - 2.0f) - 1.0f);
        b0 = 1.0f - p;
        a1 = -p;
        break;
    }
    }
    // A bypassed pass filter keeps its previous coefficients, since the bypass path never reads
    // them.
    if (!m_bBypass || (m_iType != kLowPass && m_iType != kHighPass))
    {
        m_fB0 = b0;
        m_fB1 = b1;
        m_fB2 = b2;
        // The feedback terms are stored negated so that the loops add every term.
        m_fC1 = -a1;
        m_fC2 = -a2;
    }
    m_fFreq = m_fPendingFreq;
    m_fGainDb = m_fPendingGainDb;
    m_fQ = m_fPendingQ;
    m_bDirty = false;
}

void CEQ::ProcessInterleaved(const float* pfIn, float* pfOut, int iNumFrames)
{
    if (!pfIn || !pfOut || iNumFrames < 1)
        return;
    // Parameters change only at block boundaries, never in the middle of a block.
    if (m_bDirty)
        UpdateCoefficients();
    const int Nc = m_iNumChannels;
    if (m_bBypass)
    {
        // memmove allows the input and output buffers to overlap.
        if (pfIn != pfOut)
            std::memmove(pfOut, pfIn, sizeof(float) * static_cast<size_t>(iNumFrames) * Nc);
        return;
    }
    const float b0 = m_fB0, b1 = m_fB1, b2 = m_fB2, c1 = m_fC1, c2 = m_fC2;
    for (int c = 0; c < Nc; ++c)
    {
        // The history is loaded into locals and written back after the block, so consecutive
        // blocks join without a break in the recursion.
        float x1 = m_pfX1[c], x2 = m_pfX2[c], y1 = m_pfY1[c], y2 = m_pfY2[c];
        for (int n = 0; n < iNumFrames; ++n)
        {
            // Channel c of frame n sits at n·channels + c. Each channel walks the buffer with a
            // stride equal to the channel count.
            const size_t i = static_cast<size_t>(n) * Nc + c;
            const float x = pfIn[i];
            const float y = b0 * x + b1 * x1 + b2 * x2 + c1 * y1 + c2 * y2 + kAntiDenormal;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            pfOut[i] = y;
        }
        m_pfX1[c] = x1;
        m_pfX2[c] = x2;
        m_pfY1[c] = y1;
        m_pfY2[c] = y2;
    }
}

void CEQ::Process(float** ppfIn, float** ppfOut, int iNumFrames)
{
    if (!ppfIn || !ppfOut || iNumFrames < 1)
        return;
    if (m_bDirty)
        UpdateCoefficients();
    const float b0 = m_fB0, b1 = m_fB1, b2 = m_fB2, c1 = m_fC1, c2 = m_fC2;
    for (int c = 0; c < m_iNumChannels; ++c)
    {
        const float* pfIn = ppfIn[c];
        float* pfOut = ppfOut[c];
        if (m_bBypass)
        {
            if (pfIn != pfOut)
                std::memmove(pfOut, pfIn, sizeof(float) * static_cast<size_t>(iNumFrames));
            continue;
        }
        float x1 = m_pfX1[c], x2 = m_pfX2[c], y1 = m_pfY1[c], y2 = m_pfY2[c];
        for (int n = 0; n < iNumFrames; ++n)
        {
            const float x = pfIn[n];
            // Unlike the interleaved path, this loop adds no anti-denormal offset.
            const float y = b0 * x + b1 * x1 + b2 * x2 + c1 * y1 + c2 * y2;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            pfOut[n] = y;
        }
        m_pfX1[c] = x1;
        m_pfX2[c] = x2;
        m_pfY1[c] = y1;
        m_pfY2[c] = y2;
    }
}
} // namespace monola
