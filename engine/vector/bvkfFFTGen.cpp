// The generic real FFT: a complex FFT of N/2 points on the even/odd samples packed as complex
// values, followed by the real split, giving the interleaved layout (Re0, ReN/2, Re1, Im1, ...).

#include "BvkError.h"
#include "bvkfFFT.h"
#include "bvkfVector.h"

#include <cmath>

namespace
{
int Log2(int n)
{
    int i = 0;
    while ((1 << i) < n)
        ++i;
    return i;
}
} // namespace

int CbvkfFFTGen::Create(CbvkfFFT_If** pp, int iSize, int iPadFactor, int iWindow)
{
    return CreateObject<CbvkfFFTGen>(pp, iSize, iPadFactor, iWindow);
}

CbvkfFFTGen::~CbvkfFFTGen()
{
    bvkfFree(m_piBitReverse);
    bvkfVecFree(&m_pfTwiddle);
}

int CbvkfFFTGen::Init()
{
    const int N = m_iFFTSize;
    m_pfWindow = bvkfVecAlloc(m_iInputSize);
    m_piBitReverse = static_cast<int*>(bvkfAlloc(static_cast<int>(sizeof(int)) * (2 + N / 2), 8));
    m_piBitReverse[0] = 0;
    m_piBitReverse[1] = 0;
    m_pfTwiddle = bvkfVecAlloc(N + 4);
    m_pfTemp = bvkfVecAlloc(N);
    BuildWindow();
    return kBvkNoError;
}

void CbvkfFFTGen::BuildTables()
{
    const int N = m_iFFTSize;
    const int M = N / 2; // complex points
    const double dPi = 3.14159265358979323846;
    // Complex twiddles e^(-2 pi i k / M), k < M/2, then real-split twiddles e^(-2 pi i k / N), k <= N/4.
    float* pfW = m_pfTwiddle;
    for (int k = 0; k < M / 2; ++k)
    {
        pfW[2 * k] = static_cast<float>(std::cos(2.0 * dPi * k / M));
        pfW[2 * k + 1] = static_cast<float>(-std::sin(2.0 * dPi * k / M));
    }
    float* pfR = m_pfTwiddle + M;
    for (int k = 0; k <= N / 4; ++k)
    {
        pfR[2 * k] = static_cast<float>(std::cos(2.0 * dPi * k / N));
        pfR[2 * k + 1] = static_cast<float>(-std::sin(2.0 * dPi * k / N));
    }
    int* piRev = m_piBitReverse + 2;
    const int iBits = Log2(M);
    for (int i = 0; i < M; ++i)
    {
        int r = 0;
        for (int b = 0; b < iBits; ++b)
            if (i & (1 << b))
                r |= 1 << (iBits - 1 - b);
        piRev[i] = r;
    }
    m_piBitReverse[0] = M / 2;
    m_piBitReverse[1] = N / 4;
}

void CbvkfFFTGen::ComplexFFT(float* a, bool bInverse) const
{
    const int M = m_iFFTSize / 2;
    const int* piRev = m_piBitReverse + 2;
    for (int i = 0; i < M; ++i)
    {
        const int j = piRev[i];
        if (j > i)
        {
            const float tr = a[2 * i], ti = a[2 * i + 1];
            a[2 * i] = a[2 * j];
            a[2 * i + 1] = a[2 * j + 1];
            a[2 * j] = tr;
            a[2 * j + 1] = ti;
        }
    }
    const float fSign = bInverse ? -1.0f : 1.0f;
    for (int iLen = 2; iLen <= M; iLen <<= 1)
    {
        const int iHalf = iLen / 2;
        const int iStep = M / iLen;
        for (int iStart = 0; iStart < M; iStart += iLen)
        {
            for (int k = 0; k < iHalf; ++k)
            {
                const float wr = m_pfTwiddle[2 * k * iStep];
                const float wi = fSign * m_pfTwiddle[2 * k * iStep + 1];
                float* p = a + 2 * (iStart + k);
                float* q = p + 2 * iHalf;
                const float xr = q[0] * wr - q[1] * wi;
                const float xi = q[0] * wi + q[1] * wr;
                q[0] = p[0] - xr;
                q[1] = p[1] - xi;
                p[0] += xr;
                p[1] += xi;
            }
        }
    }
}

void CbvkfFFTGen::Transform(float* a, bool bInverse)
{
    if (m_piBitReverse[0] * 4 < m_iFFTSize)
        BuildTables();

    const int N = m_iFFTSize;
    const int M = N / 2;
    const float* pfR = m_pfTwiddle + M;
    if (!bInverse)
    {
        ComplexFFT(a, false);
        // Real split: X[k] = E[k] + W^k O[k], with E and O recovered from Z[k] and Z[M-k].
        const float z0r = a[0], z0i = a[1];
        a[0] = z0r + z0i; // bin 0
        a[1] = z0r - z0i; // bin N/2
        for (int k = 1; k <= M / 2; ++k)
        {
            const int j = M - k;
            const float zkr = a[2 * k], zki = a[2 * k + 1];
            const float zjr = a[2 * j], zji = a[2 * j + 1];
            const float er = 0.5f * (zkr + zjr), ei = 0.5f * (zki - zji);
            const float orr = 0.5f * (zki + zji), oi = -0.5f * (zkr - zjr);
            const float wr = pfR[2 * k], wi = pfR[2 * k + 1];
            const float tr = orr * wr - oi * wi, ti = orr * wi + oi * wr;
            a[2 * k] = er + tr;
            a[2 * k + 1] = ei + ti;
            if (j != k)
            {
                // X[M-k] = conj(E[k]) - conj(W^k O[k]) since W^(M-k) = -conj(W^k).
                a[2 * j] = er - tr;
                a[2 * j + 1] = -(ei - ti);
            }
        }
    }
    else
    {
        const float x0 = a[0], xm = a[1];
        a[0] = x0 + xm;
        a[1] = x0 - xm;
        for (int k = 1; k <= M / 2; ++k)
        {
            const int j = M - k;
            const float xkr = a[2 * k], xki = a[2 * k + 1];
            const float xjr = a[2 * j], xji = a[2 * j + 1];
            // E = X[k] + conj(X[M-k]), O = (X[k] - conj(X[M-k])) conj(W^k); Z = E + i O.
            const float er = xkr + xjr, ei = xki - xji;
            const float dr = xkr - xjr, di = xki + xji;
            const float wr = pfR[2 * k], wi = -pfR[2 * k + 1];
            const float orr = dr * wr - di * wi, oi = dr * wi + di * wr;
            a[2 * k] = er - oi;
            a[2 * k + 1] = ei + orr;
            if (j != k)
            {
                // Z[M-k] = conj(E) + i conj(O) conj(W)... written out from the symmetric pair.
                a[2 * j] = er + oi;
                a[2 * j + 1] = -ei + orr;
            }
        }
        ComplexFFT(a, true);
    }
}

void CbvkfFFTGen::Forward(float* pfSpec, const float* pfIn)
{
    PrepareInput(pfSpec, pfIn);
    Transform(pfSpec, false);
}

void CbvkfFFTGen::Inverse(float* pfOut, const float* pfSpec)
{
    for (int i = 0; i < m_iFFTSize; ++i)
        m_pfTemp[i] = pfSpec[i];
    Transform(m_pfTemp, true);
    for (int i = 0; i < m_iInputSize; ++i)
        pfOut[i] = m_pfTemp[i];
}
