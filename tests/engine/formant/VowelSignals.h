#pragma once

// A synthetic vowel (an impulse train through known two-pole formant resonators) and the
// measurements the formant tests make on it: harmonic levels and the frequency scale of the
// envelope that best explains them.

#include "support/TestSignals.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vowel
{
struct Formant
{
    double dFreqHz;
    double dBandwidthHz;
};

// An "ah"-like vowel.
inline std::vector<Formant> defaultFormants()
{
    return {{700.0, 90.0}, {1200.0, 110.0}, {2600.0, 160.0}};
}

// Level in dB of the resonator cascade at f.
inline double responseDb(const std::vector<Formant>& formants, double dFreqHz, double dSampleRate)
{
    const double w = 2.0 * testsupport::kPi * dFreqHz / dSampleRate;
    double dDb = 0.0;
    for (const Formant& fm : formants)
    {
        const double r = std::exp(-testsupport::kPi * fm.dBandwidthHz / dSampleRate);
        const double th = 2.0 * testsupport::kPi * fm.dFreqHz / dSampleRate;
        // |1 - 2 r cos(th) z^-1 + r^2 z^-2| at z = e^(iw)
        const double re = 1.0 - 2.0 * r * std::cos(th) * std::cos(w) + r * r * std::cos(2.0 * w);
        const double im = 2.0 * r * std::cos(th) * std::sin(w) - r * r * std::sin(2.0 * w);
        dDb -= 10.0 * std::log10(re * re + im * im);
    }
    return dDb;
}

// The vowel at dF0Hz, scaled to the given peak.
inline std::vector<float> synthesise(int iNumFrames, double dF0Hz, double dSampleRate,
                                     const std::vector<Formant>& formants, double dPeak = 0.5)
{
    std::vector<double> x(static_cast<size_t>(iNumFrames), 0.0);
    // Band-limited pulses: a sum of equal-level cosines at every harmonic below Nyquist, so the
    // line spectrum is flat and the harmonic levels are exactly the cascade's response.
    const int iNumHarmonics = static_cast<int>((dSampleRate / 2.0 - 1.0) / dF0Hz);
    for (int h = 1; h <= iNumHarmonics; ++h)
    {
        const double dW = 2.0 * testsupport::kPi * h * dF0Hz / dSampleRate;
        const double dAmp = std::pow(10.0, responseDb(formants, h * dF0Hz, dSampleRate) / 20.0);
        for (int i = 0; i < iNumFrames; ++i)
            x[static_cast<size_t>(i)] += dAmp * std::cos(dW * i);
    }
    double dMax = 0.0;
    for (double d : x)
        dMax = std::max(dMax, std::fabs(d));
    std::vector<float> v(x.size());
    for (size_t i = 0; i < x.size(); ++i)
        v[i] = static_cast<float>(x[i] * dPeak / dMax);
    return v;
}

struct Harmonics
{
    std::vector<double> freqs;
    std::vector<double> levelsDb;
};

// Levels of the harmonics of dF0Hz between dMinHz and dMaxHz, fitted over the given span.
inline Harmonics measureHarmonics(const float* pf, int iNumFrames, double dF0Hz, double dSampleRate,
                                  double dMinHz, double dMaxHz)
{
    Harmonics h;
    for (int k = 1; k * dF0Hz <= dMaxHz; ++k)
    {
        if (k * dF0Hz < dMinHz)
            continue;
        const double dAmp = testsupport::fitSine(pf, iNumFrames, k * dF0Hz, dSampleRate, nullptr);
        h.freqs.push_back(k * dF0Hz);
        h.levelsDb.push_back(testsupport::toDb(dAmp));
    }
    return h;
}

// The frequency scale s (a grid search from dMin to dMax) for which the vowel's envelope at
// f / s, plus one free gain, best explains the measured levels; *pdRmsDb gets the rms misfit.
inline double fitEnvelopeScale(const Harmonics& h, const std::vector<Formant>& formants, double dSampleRate,
                               double dMin, double dMax, double* pdRmsDb = nullptr)
{
    double dBest = dMin, dBestErr = 1e300;
    for (double s = dMin; s <= dMax + 1e-9; s += 0.0025)
    {
        std::vector<double> d(h.freqs.size());
        double dMean = 0.0;
        for (size_t i = 0; i < d.size(); ++i)
        {
            d[i] = h.levelsDb[i] - responseDb(formants, h.freqs[i] / s, dSampleRate);
            dMean += d[i];
        }
        dMean /= static_cast<double>(d.size());
        double dErr = 0.0;
        for (double v : d)
            dErr += (v - dMean) * (v - dMean);
        if (dErr < dBestErr)
        {
            dBestErr = dErr;
            dBest = s;
        }
    }
    if (pdRmsDb)
        *pdRmsDb = std::sqrt(dBestErr / static_cast<double>(h.freqs.size()));
    return dBest;
}
} // namespace vowel
