#pragma once

#include "bvkfFFT.h"

// The AVX2 + FMA form of the generic transform, or null where this build has none. Its code may
// run only on a processor that has both; CbvkfFFTGen checks before it takes it.
extern const BvkfFFTKernel_t* const bvkfFFTKernelAvx2;
