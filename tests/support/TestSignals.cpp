/*
 * Builds reproducible test signals (sines and seeded xorshift noise) and measures them: RMS, dB, a
 * least-squares sine fit at a known frequency, and a double-precision reference DFT. The reference
 * DFT fills one period of cosine and sine and walks it with a wrapping index. referenceDft only
 * lists bins 0..N/2 and hands them to referenceDftBins.
 */
#include "TestSignals.h"

#include <cmath>

namespace testsupport
{
std::vector<float> sine(int iNumFrames, double dFreqHz, double dSampleRate, double dAmplitude, double dPhase)
{
    std::vector<float> v(static_cast<size_t>(iNumFrames));
    for (int i = 0; i < iNumFrames; ++i)
        v[static_cast<size_t>(i)] = static_cast<float>(dAmplitude * std::sin(2.0 * kPi * dFreqHz * i / dSampleRate + dPhase));
    return v;
}

std::vector<float> noise(int iNumFrames, uint32_t uSeed, double dAmplitude)
{
    std::vector<float> v(static_cast<size_t>(iNumFrames));
    // A zero state would stay zero forever under xorshift, so seed 0 is run as seed 1.
    uint32_t x = uSeed ? uSeed : 1u;
    for (auto& f : v)
    {
        // xorshift32: fast and identical on every platform.
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        // The state is never zero, so x / 2^31 lies in (0, 2) and the sample in (-1, 1) times the
        // amplitude; for example, x = 2^31 gives 0.
        f = static_cast<float>(dAmplitude * (static_cast<double>(x) / 2147483648.0 - 1.0));
    }
    return v;
}

double rms(const float* pf, int iNumFrames)
{
    // An empty or negative count gives 0 instead of dividing by zero.
    if (iNumFrames <= 0)
        return 0.0;
    double d = 0.0;
    for (int i = 0; i < iNumFrames; ++i)
        d += static_cast<double>(pf[i]) * pf[i];
    return std::sqrt(d / iNumFrames);
}

double rms(const std::vector<float>& v) { return rms(v.data(), static_cast<int>(v.size())); }

// The ratio is floored at 1e-300, so zero or a negative ratio gives -6000 dB instead of -inf or
// NaN.
double toDb(double dRatio) { return 20.0 * std::log10(dRatio > 1e-300 ? dRatio : 1e-300); }

double fitSine(const float* pf, int iNumFrames, double dFreqHz, double dSampleRate, double* pdResidualDb)
{
    // Normal equations of the three-column model [sin, cos, 1].
    double m[3][3] = {}, r[3] = {};
    for (int i = 0; i < iNumFrames; ++i)
    {
        // The basis starts at phase 0; any phase of the signal ends up in the sin and cos weights,
        // and c takes any DC offset.
        const double w = 2.0 * kPi * dFreqHz * i / dSampleRate;
        const double b[3] = {std::sin(w), std::cos(w), 1.0};
        for (int j = 0; j < 3; ++j)
        {
            r[j] += b[j] * pf[i];
            for (int k = 0; k < 3; ++k)
                m[j][k] += b[j] * b[k];
        }
    }
    // Gaussian elimination on 3x3.
    for (int p = 0; p < 3; ++p)
        for (int j = p + 1; j < 3; ++j)
        {
            const double f = m[j][p] / m[p][p];
            for (int k = p; k < 3; ++k)
                m[j][k] -= f * m[p][k];
            r[j] -= f * r[p];
        }
    double x[3];
    for (int p = 2; p >= 0; --p)
    {
        double s = r[p];
        for (int k = p + 1; k < 3; ++k)
            s -= m[p][k] * x[k];
        x[p] = s / m[p][p];
    }
    // Since a sin + b cos = A sin(w + phi) with A = hypot(a, b), weights 0.3 and 0.4 give
    // amplitude 0.5.
    const double dAmp = std::hypot(x[0], x[1]);
    if (pdResidualDb)
    {
        double dRes = 0.0;
        for (int i = 0; i < iNumFrames; ++i)
        {
            const double w = 2.0 * kPi * dFreqHz * i / dSampleRate;
            const double e = pf[i] - (x[0] * std::sin(w) + x[1] * std::cos(w) + x[2]);
            dRes += e * e;
        }
        // The residual RMS is divided by the sine's RMS (amplitude / sqrt 2); for example,
        // amplitude 1 with a residual RMS of 0.000707 gives -60 dB.
        const double dResRms = std::sqrt(dRes / iNumFrames);
        *pdResidualDb = toDb(dResRms / (dAmp / std::sqrt(2.0)));
    }
    return dAmp;
}

void referenceDftBins(const std::vector<double>& x, const std::vector<int>& bins, std::vector<double>& re,
                      std::vector<double>& im)
{
    const size_t N = x.size();
    std::vector<double> c(N), sn(N);
    for (size_t i = 0; i < N; ++i)
    {
        // Exact angle reduction through the table keeps the reference accurate at large N.
        c[i] = std::cos(2.0 * kPi * static_cast<double>(i) / static_cast<double>(N));
        sn[i] = std::sin(2.0 * kPi * static_cast<double>(i) / static_cast<double>(N));
    }
    re.assign(bins.size(), 0.0);
    im.assign(bins.size(), 0.0);
    for (size_t b = 0; b < bins.size(); ++b)
    {
        const size_t k = static_cast<size_t>(bins[b]);
        double sr = 0.0, si = 0.0;
        size_t idx = 0;
        for (size_t n = 0; n < N; ++n)
        {
            sr += x[n] * c[idx];
            si -= x[n] * sn[idx];
            // idx holds n * k mod N, with k taken to lie in 0..N-1 so one subtraction wraps it;
            // for N = 8, k = 3 it runs 0, 3, 6, 1, 4, and so on.
            idx += k;
            if (idx >= N)
                idx -= N;
        }
        re[b] = sr;
        im[b] = si;
    }
}

void referenceDft(const std::vector<double>& x, std::vector<double>& re, std::vector<double>& im)
{
    // N / 2 + 1 bins cover DC through Nyquist for a real input; N = 8 gives bins 0..4.
    std::vector<int> bins(x.size() / 2 + 1);
    for (size_t k = 0; k < bins.size(); ++k)
        bins[k] = static_cast<int>(k);
    referenceDftBins(x, bins, re, im);
}
} // namespace testsupport
