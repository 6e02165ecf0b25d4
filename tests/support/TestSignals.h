#pragma once

// Generated test signals and measurements shared by the DSP tests.

#include <cstdint>
#include <vector>

namespace testsupport
{
constexpr double kPi = 3.14159265358979323846;

std::vector<float> sine(int iNumFrames, double dFreqHz, double dSampleRate, double dAmplitude = 1.0,
                        double dPhase = 0.0);
// Uniform white noise in [-amplitude, amplitude), reproducible from the seed.
std::vector<float> noise(int iNumFrames, uint32_t uSeed, double dAmplitude = 1.0);

double rms(const float* pf, int iNumFrames);
double rms(const std::vector<float>& v);
double toDb(double dRatio);

// Least-squares fit of a * sin + b * cos + c at a known frequency; returns the fitted amplitude
// and writes the residual level relative to the fitted amplitude (in dB) to *pdResidualDb.
double fitSine(const float* pf, int iNumFrames, double dFreqHz, double dSampleRate, double* pdResidualDb);

// Reference DFT in double precision: bins 0..N/2 of a real sequence, e^(-i) sign, unscaled.
void referenceDft(const std::vector<double>& x, std::vector<double>& re, std::vector<double>& im);
// The same for the listed bins only (for large N).
void referenceDftBins(const std::vector<double>& x, const std::vector<int>& bins, std::vector<double>& re,
                      std::vector<double>& im);
} // namespace testsupport
