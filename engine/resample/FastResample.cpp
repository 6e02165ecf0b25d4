/*
 * Resamples multichannel blocks by cubic Hermite interpolation whose end slopes are central
 * differences of four neighbouring samples. Init must run before Process, which otherwise returns
 * 0. Init allocates one zeroed block per channel with history slots in front. Process copies each
 * new block behind the three held samples and reads at a double position advanced by fRatio per
 * output. It then rebases the position by the block length and keeps the block's last three
 * samples as history for the next call. Reset zeroes the position and that history.
 */
#include "FastResample.h"

#include "vector/bvkfVector.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>

namespace
{
// Each channel block holds four floats in front of element 0, of which the last three are history.
constexpr int kFront = 4;
} // namespace

CFastResample::CFastResample(int iNumChannels, int iMaxFrames, int iMode)
    : m_iNumChannels(std::max(iNumChannels, 0)), m_iMaxFrames(iMaxFrames), m_bHermite(iMode == 1)
{
    bvkfInit(-1);
}

CFastResample::~CFastResample()
{
    Release();
}

void CFastResample::Release()
{
    if (m_ppfBuffer)
    {
        for (int c = 0; c < m_iNumChannels; ++c)
            if (m_ppfBuffer[c])
                bvkfFree(m_ppfBuffer[c] - kFront);
        bvkfFree(m_ppfBuffer);
        m_ppfBuffer = nullptr;
    }
}

int CFastResample::Init(int iMaxFrames)
{
    Release();
    m_iMaxFrames = std::max(iMaxFrames, 0);
    m_ppfBuffer =
        static_cast<float**>(bvkfAlloc(static_cast<int>(sizeof(float*)) * std::max(m_iNumChannels, 1), 8));
    // The pointers are nulled before any block is allocated, so Release after a failure frees only
    // the blocks already obtained.
    for (int c = 0; c < m_iNumChannels; ++c)
        m_ppfBuffer[c] = nullptr;
    try
    {
        for (int c = 0; c < m_iNumChannels; ++c)
        {
            // A block beyond what the allocator's int sizes hold cannot be had.
            if (m_iMaxFrames > INT_MAX / 4 - kFront)
                throw std::bad_alloc();
            const int iFloats = m_iMaxFrames + kFront;
            float* p = static_cast<float*>(bvkfAlloc(bvkfFloatBytes(iFloats), 16));
            std::memset(p, 0, sizeof(float) * static_cast<size_t>(iFloats));
            // The stored pointer skips the front floats, which is why Release subtracts kFront.
            m_ppfBuffer[c] = p + kFront;
        }
    }
    catch (...)
    {
        Release();
        throw;
    }
    return 0;
}

void CFastResample::Reset()
{
    m_iPos = 0;
    m_dPos = 0.0;
    m_fFrac = m_fFrac2 = m_fFrac3 = 0.0f;
    m_fSlope1 = m_fSlope2 = 0.0f;
    for (float& f : m_afCoeff)
        f = 0.0f;
    if (m_ppfBuffer)
        for (int c = 0; c < m_iNumChannels; ++c)
            m_ppfBuffer[c][-3] = m_ppfBuffer[c][-2] = m_ppfBuffer[c][-1] = 0.0f;
}

int CFastResample::Process(float** ppfIn, int iNumIn, float** ppfOut, float fRatio)
{
    if (!m_ppfBuffer)
        return 0;
    const int n = std::max(0, std::min(iNumIn, m_iMaxFrames));
    // A read step that is not a positive number would never reach the block's end.
    if (!(fRatio > 0.0f) || !std::isfinite(fRatio))
        return 0;
    // The input is copied into the held block before any output is written, so ppfOut may be
    // ppfIn.
    for (int c = 0; c < m_iNumChannels; ++c)
        std::memcpy(m_ppfBuffer[c], ppfIn[c], sizeof(float) * static_cast<size_t>(n));

    int k = 0;
    const double dRatio = fRatio;
    while (m_iPos < n)
    {
        const float f = m_fFrac, f2 = f * f, f3 = f2 * f;
        m_fFrac2 = f2;
        m_fFrac3 = f3;
        // Hermite basis at fraction f. At f = 0 only h00 is 1, giving y1; at f = 0.5 the four are
        // 0.5, 0.125, -0.125 and 0.5.
        const float h00 = 2.0f * f3 - 3.0f * f2 + 1.0f;
        const float h10 = f3 - 2.0f * f2 + f;
        const float h11 = f3 - f2;
        const float h01 = 3.0f * f2 - 2.0f * f3;
        m_afCoeff[0] = h00;
        m_afCoeff[1] = h10;
        m_afCoeff[2] = h11;
        m_afCoeff[3] = h01;
        const int i = m_iPos;
        for (int c = 0; c < m_iNumChannels; ++c)
        {
            const float* x = m_ppfBuffer[c];
            // Interpolation runs between x[i-2] and x[i-1], so the output at read position p is
            // the input at p - 2.
            const float y0 = x[i - 3], y1 = x[i - 2], y2 = x[i - 1], y3 = x[i];
            const float m1 = ((y1 - y0) + (y2 - y1)) * 0.5f;
            const float m2 = ((y2 - y1) + (y3 - y2)) * 0.5f;
            ppfOut[c][k] = ((h00 * y1 + h10 * m1) + h11 * m2) + h01 * y2;
            m_fSlope1 = m1;
            m_fSlope2 = m2;
        }
        m_dPos += dRatio;
        const double dWhole = std::trunc(m_dPos);
        m_iPos = static_cast<int>(dWhole);
        m_fFrac = static_cast<float>(m_dPos - dWhole);
        ++k;
    }
    // Example: n = 4 and ratio 1.5 from position 0 give outputs at 0, 1.5 and 3, leaving 4.5,
    // which becomes 0.5. Subtracting a whole number leaves m_fFrac valid.
    m_dPos -= n;
    for (int c = 0; c < m_iNumChannels; ++c)
    {
        float* x = m_ppfBuffer[c];
        // Ascending order keeps the shift correct even for n < 3, where the sources lie in the
        // history itself.
        for (int j = 0; j < 3; ++j)
            x[j - 3] = x[n - 3 + j];
    }
    m_iPos = static_cast<int>(std::trunc(m_dPos));
    return k;
}
