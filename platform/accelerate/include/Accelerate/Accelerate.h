#pragma once

// Stand-in for the parts of Apple's Accelerate framework (vDSP, vForce) that the engine uses.
// Same names, argument orders and scaling conventions:
//  - strides count floats; complex interleaved strides (vDSP_ctoz / vDSP_ztoc) count floats too;
//  - vDSP_vsub (B, A) computes A - B and vDSP_vdiv (B, A) computes A / B;
//  - vDSP_maxvi / vDSP_minvi report the first index on ties;
//  - vDSP_fft_zrip packs the real spectrum as realp[0] = DC, imagp[0] = Nyquist, and its forward
//    transform is scaled by 2 (the inverse is not scaled), so a round trip gives 2N times the input.

#include <cstddef>

extern "C" {

typedef unsigned long vDSP_Length;
typedef long vDSP_Stride;

typedef struct DSPComplex
{
    float real;
    float imag;
} DSPComplex;

typedef struct DSPSplitComplex
{
    float* realp;
    float* imagp;
} DSPSplitComplex;

typedef struct OpaqueFFTSetup* FFTSetup;

typedef int FFTDirection;
enum
{
    kFFTDirection_Forward = 1,
    kFFTDirection_Inverse = -1
};

typedef int FFTRadix;
enum
{
    kFFTRadix2 = 0,
    kFFTRadix3 = 1,
    kFFTRadix5 = 2
};

void vDSP_maxvi(const float* A, vDSP_Stride IA, float* C, vDSP_Length* I, vDSP_Length N);
void vDSP_minvi(const float* A, vDSP_Stride IA, float* C, vDSP_Length* I, vDSP_Length N);
void vDSP_vmax(const float* A, vDSP_Stride IA, const float* B, vDSP_Stride IB, float* C, vDSP_Stride IC,
               vDSP_Length N);
void vDSP_meanv(const float* A, vDSP_Stride IA, float* C, vDSP_Length N);
void vDSP_rmsqv(const float* A, vDSP_Stride IA, float* C, vDSP_Length N);
void vDSP_vadd(const float* A, vDSP_Stride IA, const float* B, vDSP_Stride IB, float* C, vDSP_Stride IC,
               vDSP_Length N);
void vDSP_vsub(const float* B, vDSP_Stride IB, const float* A, vDSP_Stride IA, float* C, vDSP_Stride IC,
               vDSP_Length N);
void vDSP_vmul(const float* A, vDSP_Stride IA, const float* B, vDSP_Stride IB, float* C, vDSP_Stride IC,
               vDSP_Length N);
void vDSP_vsmul(const float* A, vDSP_Stride IA, const float* B, float* C, vDSP_Stride IC, vDSP_Length N);
void vDSP_vdiv(const float* B, vDSP_Stride IB, const float* A, vDSP_Stride IA, float* C, vDSP_Stride IC,
               vDSP_Length N);
void vDSP_vma(const float* A, vDSP_Stride IA, const float* B, vDSP_Stride IB, const float* C, vDSP_Stride IC,
              float* D, vDSP_Stride ID, vDSP_Length N);
void vDSP_vabs(const float* A, vDSP_Stride IA, float* C, vDSP_Stride IC, vDSP_Length N);
void vDSP_dotpr(const float* A, vDSP_Stride IA, const float* B, vDSP_Stride IB, float* C, vDSP_Length N);

void vDSP_zvphas(const DSPSplitComplex* A, vDSP_Stride IA, float* C, vDSP_Stride IC, vDSP_Length N);
void vDSP_zvabs(const DSPSplitComplex* A, vDSP_Stride IA, float* C, vDSP_Stride IC, vDSP_Length N);
void vDSP_zvma(const DSPSplitComplex* A, vDSP_Stride IA, const DSPSplitComplex* B, vDSP_Stride IB,
               const DSPSplitComplex* C, vDSP_Stride IC, const DSPSplitComplex* D, vDSP_Stride ID, vDSP_Length N);
void vDSP_ctoz(const DSPComplex* C, vDSP_Stride IC, const DSPSplitComplex* Z, vDSP_Stride IZ, vDSP_Length N);
void vDSP_ztoc(const DSPSplitComplex* Z, vDSP_Stride IZ, DSPComplex* C, vDSP_Stride IC, vDSP_Length N);

FFTSetup vDSP_create_fftsetup(vDSP_Length Log2n, FFTRadix Radix);
void vDSP_destroy_fftsetup(FFTSetup Setup);
void vDSP_fft_zrip(FFTSetup Setup, const DSPSplitComplex* C, vDSP_Stride IC, vDSP_Length Log2N,
                   FFTDirection Direction);

void vvexpf(float* y, const float* x, const int* n);
void vvsqrtf(float* y, const float* x, const int* n);
void vvlogf(float* y, const float* x, const int* n);
void vvsincosf(float* z, float* y, const float* x, const int* n);
}
