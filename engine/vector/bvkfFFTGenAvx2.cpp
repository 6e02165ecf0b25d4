// The generic transform's stages for AVX2 with FMA. The build compiles this file alone with those
// instruction sets enabled; nothing in it runs unless CbvkfFFTGen found them on the processor.
// It defines no function with external linkage, only the pointer to its kernel.

#include "bvkfFFTGenAvx2.h"

#if defined(__AVX2__) && defined(__FMA__)
#include <immintrin.h>

#include "bvkfFFTGenKernel.h"

namespace
{
struct VAvx2
{
    using T = __m256;
    static constexpr int W = 8;
    static T Load(const float* p) { return _mm256_loadu_ps(p); }
    static void Store(float* p, T v) { _mm256_storeu_ps(p, v); }
    static T Set1(float f) { return _mm256_set1_ps(f); }
    static T Add(T a, T b) { return _mm256_add_ps(a, b); }
    static T Sub(T a, T b) { return _mm256_sub_ps(a, b); }
    static T Mul(T a, T b) { return _mm256_mul_ps(a, b); }
    static T MulAdd(T a, T b, T c) { return _mm256_fmadd_ps(a, b, c); }
    static T MulSub(T a, T b, T c) { return _mm256_fmsub_ps(a, b, c); }
    static T Reverse(T v)
    {
        const T r = _mm256_permute_ps(v, _MM_SHUFFLE(0, 1, 2, 3));
        return _mm256_permute2f128_ps(r, r, 0x01);
    }
    static void LoadDeinterleaved(const float* p, T& re, T& im)
    {
        const T v0 = _mm256_loadu_ps(p), v1 = _mm256_loadu_ps(p + 8);
        const T lo = _mm256_permute2f128_ps(v0, v1, 0x20), hi = _mm256_permute2f128_ps(v0, v1, 0x31);
        re = _mm256_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0));
        im = _mm256_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1));
    }
    static void StoreInterleaved(float* p, T re, T im)
    {
        const T lo = _mm256_unpacklo_ps(re, im), hi = _mm256_unpackhi_ps(re, im);
        _mm256_storeu_ps(p, _mm256_permute2f128_ps(lo, hi, 0x20));
        _mm256_storeu_ps(p + 8, _mm256_permute2f128_ps(lo, hi, 0x31));
    }
    // Lane l of c_k belongs to column l mod S of row l / S; rows are written one after another,
    // each as its four chunks c_0 .. c_3 of S values.
    template <int S> static void Store4(float* p, T c0, T c1, T c2, T c3)
    {
        static_assert(S == 1 || S == 4, "strides below eight lanes");
        if constexpr (S == 1)
        {
            // A 4 x 4 transpose in each half, then the halves put in row order.
            const T t0 = _mm256_unpacklo_ps(c0, c1), t1 = _mm256_unpackhi_ps(c0, c1);
            const T t2 = _mm256_unpacklo_ps(c2, c3), t3 = _mm256_unpackhi_ps(c2, c3);
            c0 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0));
            c1 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
            c2 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0));
            c3 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
        }
        _mm256_storeu_ps(p, _mm256_permute2f128_ps(c0, c1, 0x20));
        _mm256_storeu_ps(p + 8, _mm256_permute2f128_ps(c2, c3, 0x20));
        _mm256_storeu_ps(p + 16, _mm256_permute2f128_ps(c0, c1, 0x31));
        _mm256_storeu_ps(p + 24, _mm256_permute2f128_ps(c2, c3, 0x31));
    }
};
} // namespace

extern const BvkfFFTKernel_t* const bvkfFFTKernelAvx2 = &FFTKernel<VAvx2>::kKernel;
#else
extern const BvkfFFTKernel_t* const bvkfFFTKernelAvx2 = nullptr;
#endif
