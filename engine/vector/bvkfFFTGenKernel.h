#pragma once

// The stages of the generic real FFT, written once over a small set of vector operations (V) and
// instantiated per instruction set: scalar, SSE2 and, in a translation unit of its own, AVX2 with
// FMA. Include this only from those translation units.
//
// The real transform of N samples is a complex transform of M = N/2 points on z[n] = x[2n] +
// i x[2n+1], followed by the split that separates the spectra of the even and odd samples. The
// complex transform runs on split re/im arrays in self-sorting (Stockham) radix-4 stages,
// decimation in frequency, ping-ponging between two work areas, with a final radix-2 stage when
// log2 M is odd. Its output is in natural order, so no permutation pass is needed.
//
// A stage reads x[q + s (p + j m)], j = 0..3, and writes y[q + s (4p + k)], k = 0..3, twiddled
// by w^(pk), w = e^(-2 pi i / 4m); s starts at 1 and grows fourfold per stage. When s is at least
// the vector width the loop runs over q, contiguous, with the twiddles broadcast; for the first
// stages (s smaller than the width) it runs over the flat index q + s p, with one twiddle per lane,
// and the four results are transposed in registers on the way out.
//
// The inverse uses IDFT(Z) = swap(DFT(swap(Z))), swap exchanging real and imaginary parts: in the
// split layout that is only a matter of which array is read as which.
//
// Everything below has internal linkage, so that code compiled for AVX2 can never be what the
// linker picks for a caller running the SSE2 or scalar form.

#include "bvkfFFT.h"

namespace
{

// A scalar "vector" of width 1: the portable form, and the tails of the wider forms.
struct VScalar
{
    using T = float;
    static constexpr int W = 1;
    static T Load(const float* p) { return *p; }
    static void Store(float* p, T v) { *p = v; }
    static T Set1(float f) { return f; }
    static T Add(T a, T b) { return a + b; }
    static T Sub(T a, T b) { return a - b; }
    static T Mul(T a, T b) { return a * b; }
    static T MulAdd(T a, T b, T c) { return a * b + c; }
    static T MulSub(T a, T b, T c) { return a * b - c; }
    static T Reverse(T v) { return v; }
    static void LoadDeinterleaved(const float* p, T& re, T& im)
    {
        re = p[0];
        im = p[1];
    }
    static void StoreInterleaved(float* p, T re, T im)
    {
        p[0] = re;
        p[1] = im;
    }
};

template <class V> struct FFTKernel
{
    using T = typename V::T;
    static constexpr int W = V::W;

    // Radix-4 butterfly: c_k = sum_j a_j (-i)^(jk).
    static inline void Butterfly4(T a0r, T a0i, T a1r, T a1i, T a2r, T a2i, T a3r, T a3i, T* cr, T* ci)
    {
        const T b0r = V::Add(a0r, a2r), b0i = V::Add(a0i, a2i);
        const T b1r = V::Sub(a0r, a2r), b1i = V::Sub(a0i, a2i);
        const T b2r = V::Add(a1r, a3r), b2i = V::Add(a1i, a3i);
        const T dr = V::Sub(a1r, a3r), di = V::Sub(a1i, a3i);
        cr[0] = V::Add(b0r, b2r);
        ci[0] = V::Add(b0i, b2i);
        cr[2] = V::Sub(b0r, b2r);
        ci[2] = V::Sub(b0i, b2i);
        // (-i) d = (di, -dr)
        cr[1] = V::Add(b1r, di);
        ci[1] = V::Sub(b1i, dr);
        cr[3] = V::Sub(b1r, di);
        ci[3] = V::Add(b1i, dr);
    }

    static inline void Twiddle(T& cr, T& ci, T wr, T wi)
    {
        const T r = V::MulSub(cr, wr, V::Mul(ci, wi));
        ci = V::MulAdd(cr, wi, V::Mul(ci, wr));
        cr = r;
    }

    // Where a stage reads or writes its complex values. The first stage of Forward reads the
    // caller's samples as interleaved pairs, the last stage of Inverse writes the caller's samples
    // as interleaved pairs swapped back (real and imaginary exchanged); all other stages use the
    // split work areas. This saves a separate pass at each end.
    enum
    {
        kSplit,
        kInterleaved,
        kSwapped
    };

    template <int IO> static inline void LoadC(const float* xr, const float* xi, int i, T& re, T& im)
    {
        if constexpr (IO == kInterleaved)
            V::LoadDeinterleaved(xr + 2 * i, re, im);
        else
        {
            re = V::Load(xr + i);
            im = V::Load(xi + i);
        }
    }

    template <int IO> static inline void StoreC(float* yr, float* yi, int i, T re, T im)
    {
        if constexpr (IO == kSwapped)
            V::StoreInterleaved(yr + 2 * i, im, re);
        else
        {
            V::Store(yr + i, re);
            V::Store(yi + i, im);
        }
    }

    template <int IN>
    static inline void Load4(const float* xr, const float* xi, int i, int iStep, T* ar, T* ai)
    {
        for (int j = 0; j < 4; ++j)
            LoadC<IN>(xr, xi, i + j * iStep, ar[j], ai[j]);
    }

    // A stage whose stride s is at least the vector width: contiguous in q, twiddles per p.
    template <int IN, int OUT>
    static void StageWide(const float* xr, const float* xi, float* yr, float* yi, int s, int m,
                          const float* pfTw)
    {
        const int sm = s * m;
        for (int p = 0; p < m; ++p)
        {
            const int iIn = s * p, iOut = 4 * s * p;
            const bool bTwiddle = p != 0;
            const T w1r = V::Set1(pfTw[p]), w1i = V::Set1(pfTw[m + p]);
            const T w2r = V::Set1(pfTw[2 * m + p]), w2i = V::Set1(pfTw[3 * m + p]);
            const T w3r = V::Set1(pfTw[4 * m + p]), w3i = V::Set1(pfTw[5 * m + p]);
            for (int q = 0; q < s; q += W)
            {
                T ar[4], ai[4], cr[4], ci[4];
                Load4<IN>(xr, xi, iIn + q, sm, ar, ai);
                Butterfly4(ar[0], ai[0], ar[1], ai[1], ar[2], ai[2], ar[3], ai[3], cr, ci);
                if (bTwiddle)
                {
                    Twiddle(cr[1], ci[1], w1r, w1i);
                    Twiddle(cr[2], ci[2], w2r, w2i);
                    Twiddle(cr[3], ci[3], w3r, w3i);
                }
                for (int k = 0; k < 4; ++k)
                    StoreC<OUT>(yr, yi, iOut + q + k * s, cr[k], ci[k]);
            }
        }
    }

    // A stage whose stride S is below the vector width: contiguous in the flat index q + S p, one
    // twiddle per lane (pfTw holds the six twiddle rows expanded to M/4 lanes each), and the four
    // results transposed in chunks of S on the way out. Never the last stage.
    template <int S, int IN>
    static void StageNarrow(const float* xr, const float* xi, float* yr, float* yi, int iQuarter,
                            const float* pfTw)
    {
        const int Q = iQuarter;
        for (int i = 0; i < Q; i += W)
        {
            T ar[4], ai[4], cr[4], ci[4];
            Load4<IN>(xr, xi, i, Q, ar, ai);
            Butterfly4(ar[0], ai[0], ar[1], ai[1], ar[2], ai[2], ar[3], ai[3], cr, ci);
            Twiddle(cr[1], ci[1], V::Load(pfTw + i), V::Load(pfTw + Q + i));
            Twiddle(cr[2], ci[2], V::Load(pfTw + 2 * Q + i), V::Load(pfTw + 3 * Q + i));
            Twiddle(cr[3], ci[3], V::Load(pfTw + 4 * Q + i), V::Load(pfTw + 5 * Q + i));
            V::template Store4<S>(yr + 4 * i, cr[0], cr[1], cr[2], cr[3]);
            V::template Store4<S>(yi + 4 * i, ci[0], ci[1], ci[2], ci[3]);
        }
    }

    // The last stage when log2 M is odd: s = M/2, m = 1, no twiddles.
    template <int IN, int OUT>
    static void Radix2(const float* xr, const float* xi, float* yr, float* yi, int s)
    {
        for (int q = 0; q < s; q += W)
        {
            T ar, ai, br, bi;
            LoadC<IN>(xr, xi, q, ar, ai);
            LoadC<IN>(xr, xi, q + s, br, bi);
            StoreC<OUT>(yr, yi, q, V::Add(ar, br), V::Add(ai, bi));
            StoreC<OUT>(yr, yi, q + s, V::Sub(ar, br), V::Sub(ai, bi));
        }
    }

    // Stage t (the radix-2 stage when t equals the number of radix-4 stages).
    template <int IN, int OUT>
    static void Stage(const BvkfFFTPlan_t& P, int t, const float* xr, const float* xi, float* yr, float* yi)
    {
        const int M = P.iM;
        if (t == P.nRadix4)
        {
            Radix2<IN, OUT>(xr, xi, yr, yi, M / 2);
            return;
        }
        const int s = 1 << (2 * t);
        const int m = M / (4 * s);
        if (s >= W)
            StageWide<IN, OUT>(xr, xi, yr, yi, s, m, P.apfStage[t]);
        else if constexpr (OUT == kSplit)
        {
            if constexpr (W > 1)
            {
                if (s == 1)
                    StageNarrow<1, IN>(xr, xi, yr, yi, M / 4, P.apfStage[0]);
            }
            if constexpr (W > 4)
            {
                if (s == 4)
                    StageNarrow<4, IN>(xr, xi, yr, yi, M / 4, P.pfStride4);
            }
        }
    }

    // The complex transform of M points. pfIn: interleaved pairs (bInterleaved) or split arrays
    // in pfA (re: pfA[0, M), im: pfA[M, 2M)); pfA and pfB are the work areas. With pfOut the
    // last stage writes the result there as swapped interleaved pairs and null is returned;
    // otherwise the work area holding the split result is returned.
    static float* Complex(const BvkfFFTPlan_t& P, const float* pfIn, bool bInterleaved, float* pfOut,
                          float* pfA, float* pfB)
    {
        const int M = P.iM;
        const int nStages = P.nRadix4 + (P.bRadix2 ? 1 : 0);
        const float* x = pfIn;
        float* y = bInterleaved ? pfA : pfB;
        float* pfNext = bInterleaved ? pfB : pfA;
        for (int t = 0; t < nStages; ++t)
        {
            const bool bFirst = t == 0 && bInterleaved;
            const bool bLast = t == nStages - 1 && pfOut;
            if (bFirst && bLast)
                Stage<kInterleaved, kSwapped>(P, t, x, nullptr, pfOut, nullptr);
            else if (bFirst)
                Stage<kInterleaved, kSplit>(P, t, x, nullptr, y, y + M);
            else if (bLast)
                Stage<kSplit, kSwapped>(P, t, x, x + M, pfOut, nullptr);
            else
                Stage<kSplit, kSplit>(P, t, x, x + M, y, y + M);
            x = y;
            y = pfNext;
            pfNext = const_cast<float*>(x);
        }
        return pfOut ? nullptr : const_cast<float*>(x);
    }

    // X[k] and X[M-k] from Z[k] and Z[M-k] for W consecutive k from k0:
    // E = (Z[k] + conj Z[M-k]) / 2, O = (Z[k] - conj Z[M-k]) / 2i, X[k] = E + w^k O,
    // X[M-k] = conj(E - w^k O), w = e^(-2 pi i / N).
    template <class U>
    static inline void ForwardSplit(const BvkfFFTPlan_t& P, const float* zr, const float* zi, float* pfOut,
                                    int k0)
    {
        using TU = typename U::T;
        const int j0 = P.iM - k0 - U::W + 1;
        const TU half = U::Set1(0.5f);
        const TU zkr = U::Load(zr + k0), zki = U::Load(zi + k0);
        const TU zjr = U::Reverse(U::Load(zr + j0)), zji = U::Reverse(U::Load(zi + j0));
        const TU er = U::Mul(half, U::Add(zkr, zjr)), ei = U::Mul(half, U::Sub(zki, zji));
        const TU orr = U::Mul(half, U::Add(zki, zji)), oi = U::Mul(half, U::Sub(zjr, zkr));
        const TU wr = U::Load(P.pfSplitRe + k0), wi = U::Load(P.pfSplitIm + k0);
        const TU tr = U::MulSub(orr, wr, U::Mul(oi, wi));
        const TU ti = U::MulAdd(orr, wi, U::Mul(oi, wr));
        U::StoreInterleaved(pfOut + 2 * k0, U::Add(er, tr), U::Add(ei, ti));
        U::StoreInterleaved(pfOut + 2 * j0, U::Reverse(U::Sub(er, tr)), U::Reverse(U::Sub(ti, ei)));
    }

    // The reverse of ForwardSplit, scaled by 2 so that the whole inverse gives N times the signal;
    // Z is written swapped (its real part to the imaginary array) for the swap form of the inverse.
    template <class U>
    static inline void InverseSplit(const BvkfFFTPlan_t& P, const float* pfIn, float* zr, float* zi, int k0)
    {
        using TU = typename U::T;
        const int j0 = P.iM - k0 - U::W + 1;
        TU xkr, xki, xjr, xji;
        U::LoadDeinterleaved(pfIn + 2 * k0, xkr, xki);
        U::LoadDeinterleaved(pfIn + 2 * j0, xjr, xji);
        xjr = U::Reverse(xjr);
        xji = U::Reverse(xji);
        const TU er = U::Add(xkr, xjr), ei = U::Sub(xki, xji);
        const TU dr = U::Sub(xkr, xjr), di = U::Add(xki, xji);
        const TU wr = U::Load(P.pfSplitRe + k0), wi = U::Load(P.pfSplitIm + k0);
        // O = d conj(w^k)
        const TU orr = U::MulAdd(dr, wr, U::Mul(di, wi));
        const TU oi = U::MulSub(di, wr, U::Mul(dr, wi));
        // Z[k] = E + i O, Z[M-k] = conj(E) + i conj(O); stored swapped.
        U::Store(zi + k0, U::Sub(er, oi));
        U::Store(zr + k0, U::Add(ei, orr));
        U::Store(zi + j0, U::Reverse(U::Add(er, oi)));
        U::Store(zr + j0, U::Reverse(U::Sub(orr, ei)));
    }

    // pfIn: N samples (may be pfOut); pfOut: N floats of spectrum; pfWork: 2N floats.
    static void Forward(const BvkfFFTPlan_t& P, float* pfOut, const float* pfIn, float* pfWork, int)
    {
        const int M = P.iM;
        const float* zr = Complex(P, pfIn, true, nullptr, pfWork, pfWork + 2 * M);
        const float* zi = zr + M;

        const int H = M / 2;
        int k = 1;
        for (; k + W <= H; k += W)
            ForwardSplit<V>(P, zr, zi, pfOut, k);
        for (; k < H; ++k)
            ForwardSplit<VScalar>(P, zr, zi, pfOut, k);
        // Bins 0 and N/2 share the first pair; bin N/4 pairs with itself and is conj Z[M/2].
        const float z0r = zr[0], z0i = zi[0];
        pfOut[0] = z0r + z0i;
        pfOut[1] = z0r - z0i;
        pfOut[M] = zr[H];
        pfOut[M + 1] = -zi[H];
    }

    // pfIn: N floats of spectrum (not changed; may be pfOut); pfOut: the first nOut samples.
    static void Inverse(const BvkfFFTPlan_t& P, float* pfOut, const float* pfIn, float* pfWork, int nOut)
    {
        const int M = P.iM;
        const int H = M / 2;
        float* pfA = pfWork;
        float* pfB = pfWork + 2 * M;
        float* zr = pfA;
        float* zi = pfA + M;
        int k = 1;
        for (; k + W <= H; k += W)
            InverseSplit<V>(P, pfIn, zr, zi, k);
        for (; k < H; ++k)
            InverseSplit<VScalar>(P, pfIn, zr, zi, k);
        const float x0 = pfIn[0], xm = pfIn[1];
        zi[0] = x0 + xm;
        zr[0] = x0 - xm;
        zi[H] = 2.0f * pfIn[M];
        zr[H] = -2.0f * pfIn[M + 1];

        // Unpadded, the last stage writes the caller's array; padded, only the first nOut samples
        // are wanted and the result is copied from the work area.
        if (nOut == 2 * M)
        {
            Complex(P, pfA, false, pfOut, pfA, pfB);
            return;
        }
        const float* yr = Complex(P, pfA, false, nullptr, pfA, pfB);
        const float* yi = yr + M;
        // Swapped back: the signal's even samples are the imaginary array.
        const int nPairs = nOut / 2;
        int n = 0;
        for (; n + W <= nPairs; n += W)
            V::StoreInterleaved(pfOut + 2 * n, V::Load(yi + n), V::Load(yr + n));
        for (; n < nPairs; ++n)
        {
            pfOut[2 * n] = yi[n];
            pfOut[2 * n + 1] = yr[n];
        }
    }

    static constexpr BvkfFFTKernel_t kKernel = {Forward, Inverse, W};
};

} // namespace
