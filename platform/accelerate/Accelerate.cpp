// A plain implementation of the vDSP / vForce subset declared in Accelerate/Accelerate.h. It
// favours clarity over speed: it exists so that the engine's Accelerate back end can be built and
// checked against the generic one on machines without the framework.

#include <Accelerate/Accelerate.h>

#include <cmath>
#include <complex>
#include <vector>

// Scratch state behind an FFTSetup handle. Its buffers are sized once at creation, so
// vDSP_fft_zrip allocates nothing per call.
struct OpaqueFFTSetup
{
    // The largest log2 length vDSP_fft_zrip accepts with this setup; shorter transforms reuse the
    // same buffers.
    vDSP_Length iMaxLog2n = 0;
    std::vector<std::complex<double>> aWork;   // the half-length complex sequence
    std::vector<std::complex<double>> aUnpack; // bins 0 to N/2 of the real spectrum
};

extern "C" {

// Only a strictly greater value replaces the best, so the first maximum wins and NaN elements are
// skipped. The reported index is the offset n * IA: with IA = 2, the third element reports 4. With
// N = 0 the result is -INFINITY at index 0.
void vDSP_maxvi(const float* A, vDSP_Stride IA, float* C, vDSP_Length* I, vDSP_Length N)
{
    float fBest = -INFINITY;
    vDSP_Length iBest = 0;
    for (vDSP_Length n = 0; n < N; ++n)
        if (A[n * IA] > fBest)
        {
            fBest = A[n * IA];
            iBest = n * IA;
        }
    *C = fBest;
    *I = iBest;
}

// Mirrors vDSP_maxvi with strict less-than: the first minimum wins, the offset n * IA is reported,
// and N = 0 gives +INFINITY at index 0.
void vDSP_minvi(const float* A, vDSP_Stride IA, float* C, vDSP_Length* I, vDSP_Length N)
{
    float fBest = INFINITY;
    vDSP_Length iBest = 0;
    for (vDSP_Length n = 0; n < N; ++n)
        if (A[n * IA] < fBest)
        {
            fBest = A[n * IA];
            iBest = n * IA;
        }
    *C = fBest;
    *I = iBest;
}

void vDSP_vmax(const float* A, vDSP_Stride IA, const float* B, vDSP_Stride IB, float* C, vDSP_Stride IC,
               vDSP_Length N)
{
    for (vDSP_Length n = 0; n < N; ++n)
        C[n * IC] = std::fmax(A[n * IA], B[n * IB]);
}

void vDSP_meanv(const float* A, vDSP_Stride IA, float* C, vDSP_Length N)
{
    // Sums in double so long runs lose less precision. An empty vector yields 0 instead of
    // dividing by zero.
    double d = 0.0;
    for (vDSP_Length n = 0; n < N; ++n)
        d += A[n * IA];
    *C = N ? static_cast<float>(d / static_cast<double>(N)) : 0.0f;
}

void vDSP_rmsqv(const float* A, vDSP_Stride IA, float* C, vDSP_Length N)
{
    // Squares and sums in double, and N = 0 yields 0. Example: {3, 4} gives sqrt(25 / 2), about
    // 3.536.
    double d = 0.0;
    for (vDSP_Length n = 0; n < N; ++n)
        d += static_cast<double>(A[n * IA]) * A[n * IA];
    *C = N ? static_cast<float>(std::sqrt(d / static_cast<double>(N))) : 0.0f;
}

void vDSP_vadd(const float* A, vDSP_Stride IA, const float* B, vDSP_Stride IB, float* C, vDSP_Stride IC,
               vDSP_Length N)
{
    for (vDSP_Length n = 0; n < N; ++n)
        C[n * IC] = A[n * IA] + B[n * IB];
}

// Operands are named in vDSP order and the first pointer is subtracted from the second: B = {1}
// and A = {5} store 4.
void vDSP_vsub(const float* B, vDSP_Stride IB, const float* A, vDSP_Stride IA, float* C, vDSP_Stride IC,
               vDSP_Length N)
{
    for (vDSP_Length n = 0; n < N; ++n)
        C[n * IC] = A[n * IA] - B[n * IB];
}

void vDSP_vmul(const float* A, vDSP_Stride IA, const float* B, vDSP_Stride IB, float* C, vDSP_Stride IC,
               vDSP_Length N)
{
    for (vDSP_Length n = 0; n < N; ++n)
        C[n * IC] = A[n * IA] * B[n * IB];
}

void vDSP_vsmul(const float* A, vDSP_Stride IA, const float* B, float* C, vDSP_Stride IC, vDSP_Length N)
{
    // The scalar is read once before the loop.
    const float b = *B;
    for (vDSP_Length n = 0; n < N; ++n)
        C[n * IC] = A[n * IA] * b;
}

// Same reversed order as vDSP_vsub: the second vector is divided by the first. A zero divisor
// follows IEEE float rules.
void vDSP_vdiv(const float* B, vDSP_Stride IB, const float* A, vDSP_Stride IA, float* C, vDSP_Stride IC,
               vDSP_Length N)
{
    for (vDSP_Length n = 0; n < N; ++n)
        C[n * IC] = A[n * IA] / B[n * IB];
}

// Elementwise multiply-add: D = A * B + C.
void vDSP_vma(const float* A, vDSP_Stride IA, const float* B, vDSP_Stride IB, const float* C, vDSP_Stride IC,
              float* D, vDSP_Stride ID, vDSP_Length N)
{
    for (vDSP_Length n = 0; n < N; ++n)
        D[n * ID] = A[n * IA] * B[n * IB] + C[n * IC];
}

void vDSP_vabs(const float* A, vDSP_Stride IA, float* C, vDSP_Stride IC, vDSP_Length N)
{
    for (vDSP_Length n = 0; n < N; ++n)
        C[n * IC] = std::fabs(A[n * IA]);
}

void vDSP_dotpr(const float* A, vDSP_Stride IA, const float* B, vDSP_Stride IB, float* C, vDSP_Length N)
{
    // Accumulates in double and rounds once at the end; N = 0 yields 0.
    double d = 0.0;
    for (vDSP_Length n = 0; n < N; ++n)
        d += static_cast<double>(A[n * IA]) * B[n * IB];
    *C = static_cast<float>(d);
}

void vDSP_zvphas(const DSPSplitComplex* A, vDSP_Stride IA, float* C, vDSP_Stride IC, vDSP_Length N)
{
    // atan2 takes the imaginary part first and returns a phase in -pi..pi.
    for (vDSP_Length n = 0; n < N; ++n)
        C[n * IC] = std::atan2(A->imagp[n * IA], A->realp[n * IA]);
}

void vDSP_zvabs(const DSPSplitComplex* A, vDSP_Stride IA, float* C, vDSP_Stride IC, vDSP_Length N)
{
    for (vDSP_Length n = 0; n < N; ++n)
        C[n * IC] = std::hypot(A->realp[n * IA], A->imagp[n * IA]);
}

// Per element, a complex multiply-add: (ar + i ai)(br + i bi) + (cr + i ci), written into D's
// split arrays.
void vDSP_zvma(const DSPSplitComplex* A, vDSP_Stride IA, const DSPSplitComplex* B, vDSP_Stride IB,
               const DSPSplitComplex* C, vDSP_Stride IC, const DSPSplitComplex* D, vDSP_Stride ID, vDSP_Length N)
{
    for (vDSP_Length n = 0; n < N; ++n)
    {
        const float ar = A->realp[n * IA], ai = A->imagp[n * IA];
        const float br = B->realp[n * IB], bi = B->imagp[n * IB];
        const float cr = C->realp[n * IC], ci = C->imagp[n * IC];
        D->realp[n * ID] = ar * br - ai * bi + cr;
        D->imagp[n * ID] = ar * bi + ai * br + ci;
    }
}

// IC counts floats, not complex pairs, so contiguous interleaved input needs IC = 2. Element 1
// then reads pf[2] as real and pf[3] as imaginary.
void vDSP_ctoz(const DSPComplex* C, vDSP_Stride IC, const DSPSplitComplex* Z, vDSP_Stride IZ, vDSP_Length N)
{
    const float* pf = reinterpret_cast<const float*>(C);
    for (vDSP_Length n = 0; n < N; ++n)
    {
        Z->realp[n * IZ] = pf[n * IC];
        Z->imagp[n * IZ] = pf[n * IC + 1];
    }
}

// The inverse of vDSP_ctoz, with the same float-counted stride.
void vDSP_ztoc(const DSPSplitComplex* Z, vDSP_Stride IZ, DSPComplex* C, vDSP_Stride IC, vDSP_Length N)
{
    float* pf = reinterpret_cast<float*>(C);
    for (vDSP_Length n = 0; n < N; ++n)
    {
        pf[n * IC] = Z->realp[n * IZ];
        pf[n * IC + 1] = Z->imagp[n * IZ];
    }
}

FFTSetup vDSP_create_fftsetup(vDSP_Length Log2n, FFTRadix Radix)
{
    // Only radix 2 up to 2^30 points is accepted; anything else returns null, which vDSP_fft_zrip
    // treats as doing nothing.
    if (Radix != kFFTRadix2 || Log2n > 30)
        return nullptr;
    auto* pSetup = new OpaqueFFTSetup;
    pSetup->iMaxLog2n = Log2n;
    // aUnpack holds bins 0..N/2 inclusive: Log2n = 4 gives 16 work slots and 9 unpack slots.
    pSetup->aWork.resize(static_cast<size_t>(1) << Log2n);
    pSetup->aUnpack.resize((static_cast<size_t>(1) << Log2n) / 2 + 1);
    return pSetup;
}

void vDSP_destroy_fftsetup(FFTSetup Setup) { delete Setup; }

namespace
{
// In-place complex FFT in double precision, decimation in frequency, sign -1 forward.
void ComplexFFT(std::complex<double>* z, size_t n, int iSign)
{
    const double dPi = 3.14159265358979323846;
    // Each pass splits every block of len into its sum half and its twiddled-difference half. The
    // output ends in bit-reversed order, and neither direction is scaled by 1/n.
    for (size_t len = n; len >= 2; len >>= 1)
    {
        const size_t half = len / 2;
        for (size_t k = 0; k < half; ++k)
        {
            const std::complex<double> w = std::polar(1.0, iSign * 2.0 * dPi * static_cast<double>(k) / len);
            for (size_t s = 0; s < n; s += len)
            {
                const std::complex<double> a = z[s + k], b = z[s + k + half];
                z[s + k] = a + b;
                z[s + k + half] = (a - b) * w;
            }
        }
    }
    // Steps j through bit-reversed counting alongside i and swaps each pair once, when i < j. For
    // n = 8, index 1 pairs with 4 and index 3 with 6.
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(z[i], z[j]);
    }
}
} // namespace

void vDSP_fft_zrip(FFTSetup Setup, const DSPSplitComplex* C, vDSP_Stride IC, vDSP_Length Log2N,
                   FFTDirection Direction)
{
    // An invalid handle, or a length outside 1..iMaxLog2n, leaves the data untouched.
    if (!Setup || Log2N < 1 || Log2N > Setup->iMaxLog2n)
        return;
    const size_t N = static_cast<size_t>(1) << Log2N;
    // The N real samples are treated as M = N/2 complex samples: even samples in realp, odd
    // samples in imagp.
    const size_t M = N / 2;
    const double dPi = 3.14159265358979323846;
    std::complex<double>* z = Setup->aWork.data();
    float* re = C->realp;
    float* im = C->imagp;
    if (Direction == kFFTDirection_Forward)
    {
        for (size_t n = 0; n < M; ++n)
            z[n] = {re[n * IC], im[n * IC]};
        ComplexFFT(z, M, -1);
        // Unpack the spectrum of the real sequence, scaled by 2 as vDSP does.
        std::complex<double>* x = Setup->aUnpack.data();
        for (size_t k = 0; k <= M; ++k)
        {
            // The modulo folds k = M back to slot 0 so the loop can also form the Nyquist bin. e
            // is the spectrum of the even samples and o that of the odd ones; adding the twiddled
            // o gives real-sequence bin k.
            const std::complex<double> zk = z[k % M], zm = std::conj(z[(M - k) % M]);
            const std::complex<double> e = 0.5 * (zk + zm);
            const std::complex<double> o = (zk - zm) / std::complex<double>(0.0, 2.0);
            x[k] = e + std::polar(1.0, -2.0 * dPi * static_cast<double>(k) / N) * o;
        }
        // DC and Nyquist are both real, so they share slot 0, with Nyquist in imagp[0].
        re[0] = static_cast<float>(2.0 * x[0].real());
        im[0] = static_cast<float>(2.0 * x[M].real());
        for (size_t k = 1; k < M; ++k)
        {
            re[k * IC] = static_cast<float>(2.0 * x[k].real());
            im[k * IC] = static_cast<float>(2.0 * x[k].imag());
        }
    }
    else
    {
        std::complex<double>* x = Setup->aUnpack.data();
        // Unpacks DC and Nyquist from slot 0 into x[0] and x[M].
        x[0] = re[0];
        x[M] = im[0];
        for (size_t k = 1; k < M; ++k)
            x[k] = {re[k * IC], im[k * IC]};
        // Repack into the half-length complex spectrum whose inverse gives the even and odd samples.
        for (size_t k = 0; k < M; ++k)
        {
            // Rebuilds the even- and odd-sample spectra, each doubled, and merges them as e + i o.
            // The inverse transform then yields even samples in the real parts and odd samples in
            // the imaginary parts.
            const std::complex<double> xk = x[k], xm = std::conj(x[M - k]);
            const std::complex<double> e = xk + xm;
            const std::complex<double> o = (xk - xm) * std::polar(1.0, 2.0 * dPi * static_cast<double>(k) / N);
            z[k] = e + std::complex<double>(0.0, 1.0) * o;
        }
        // The inverse is unscaled, which gives the 2N round-trip factor together with the forward
        // transform's factor of 2.
        ComplexFFT(z, M, +1);
        for (size_t n = 0; n < M; ++n)
        {
            // Writes back in the same split even/odd layout the forward direction reads.
            re[n * IC] = static_cast<float>(z[n].real());
            im[n * IC] = static_cast<float>(z[n].imag());
        }
    }
}

void vvexpf(float* y, const float* x, const int* n)
{
    // The count is passed by pointer, and a non-positive count writes nothing.
    for (int i = 0; i < *n; ++i)
        y[i] = std::exp(x[i]);
}

void vvsqrtf(float* y, const float* x, const int* n)
{
    for (int i = 0; i < *n; ++i)
        y[i] = std::sqrt(x[i]);
}

void vvlogf(float* y, const float* x, const int* n)
{
    for (int i = 0; i < *n; ++i)
        y[i] = std::log(x[i]);
}

void vvsincosf(float* z, float* y, const float* x, const int* n)
{
    // The first output receives sines and the second receives cosines.
    for (int i = 0; i < *n; ++i)
    {
        z[i] = std::sin(x[i]);
        y[i] = std::cos(x[i]);
    }
}
}
