#pragma once

// Small helpers that both phase vocoders share.

#include "vector/bvkfVector.h"

#include <cmath>
#include <cstddef>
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

// The symmetric Hamming window of period N - 1, from the cosine table c[n] = cos(2 pi n / (N - 1)).
inline float Hamming(float fCos)
{
    return fCos * -0.46164f + 0.53836f;
}
} // namespace pvcommon
