#pragma once

// Speech-like input for the benchmarks of the monophonic modes: syllables of 250 ms with 100 ms
// pauses, each of harmonics under vowel formants with its own f0 (90 to 260 Hz) and a 1 % vibrato.
// Channel 1 is a slightly different voice (f0 times 1.07) so that stereo input is not two copies.

#include <cmath>
#include <vector>

namespace benchsignal
{
inline double VowelFormants(double f)
{
    const double aF[3] = {600.0, 1500.0, 3000.0}, aW[3] = {220.0, 280.0, 380.0}, aG[3] = {1.0, 0.5, 0.25};
    double a = 0.0;
    for (int i = 0; i < 3; ++i)
    {
        const double x = (f - aF[i]) / (0.5 * aW[i]);
        a += aG[i] / std::sqrt(1.0 + x * x);
    }
    return a;
}

// Two channels of iNumFrames frames at fRate.
inline std::vector<std::vector<float>> MakeSpeech(float fRate, int iNumFrames)
{
    std::vector<std::vector<float>> v(2, std::vector<float>(static_cast<size_t>(iNumFrames), 0.0f));
    const double kTwoPi = 6.283185307179586;
    for (int c = 0; c < 2; ++c)
    {
        double dPhase = 0.0;
        for (int i = 0; i < iNumFrames; ++i)
        {
            const double t = i / static_cast<double>(fRate);
            const int iSyllable = static_cast<int>(t / 0.35);
            const double u = t - iSyllable * 0.35;
            if (u >= 0.25)
                continue;
            const double f0 = (90.0 + 170.0 * ((iSyllable * 37) % 11) / 10.0) * (c ? 1.07 : 1.0) *
                              (1.0 + 0.01 * std::sin(kTwoPi * 5.0 * t));
            dPhase += kTwoPi * f0 / fRate;
            double d = 0.0;
            for (int h = 1; h * f0 < 5000.0; ++h)
                d += VowelFormants(h * f0) * std::cos(h * dPhase);
            const double g = std::sin(3.14159265 * u / 0.25);
            v[c][static_cast<size_t>(i)] = static_cast<float>(0.05 * g * d);
        }
    }
    return v;
}
} // namespace benchsignal
