/*
 * Builds synthetic voices and the measurements that judge an engine's output against them. A
 * Voice_t renders harmonic segments shaped by a three-formant envelope, and cycles gives the
 * running period count that wholePeriodShare checks pitch marks against. measurePitch maps each
 * output window back to input time through the stretch and pitch factors and measures it with
 * estimateF0, a cumulative-mean-normalised difference estimator. spectralEnvelope and
 * fitEnvelopeScale compare formant positions, findOnset finds where a signal first rises, and run
 * drives an engine block by block and then drains it through Flush.
 */
#include "VoiceSignals.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace voicetest
{
namespace
{
constexpr double kPi = 3.14159265358979323846;

// In-place iterative radix-2 transform; the bit-reversal step assumes the size is a power of two.
// The inverse scales by 1/n, so a forward then inverse pass returns the input.
void fft(std::vector<std::complex<double>>& a, bool bInverse)
{
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        // j counts up in bit-reversed order: clear the top set bits, then set the first clear one.
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1)
    {
        const double ang = 2.0 * kPi / static_cast<double>(len) * (bInverse ? 1.0 : -1.0);
        const std::complex<double> wl(std::cos(ang), std::sin(ang));
        for (size_t i = 0; i < n; i += len)
        {
            std::complex<double> w(1.0);
            for (size_t j = 0; j < len / 2; ++j)
            {
                const std::complex<double> u = a[i + j], v = a[i + j + len / 2] * w;
                a[i + j] = u + v;
                a[i + j + len / 2] = u - v;
                w *= wl;
            }
        }
    }
    if (bInverse)
        for (auto& v : a)
            v /= static_cast<double>(n);
}
} // namespace

// Sums three bell curves a / sqrt(1 + x^2) with x in half-widths; dScale moves centres and widths
// together. At f = 600 and scale 1: 1 + 0.5 / 6.5 + 0.25 / 12.7, about 1.1.
double vowelEnvelope(double f, double dScale)
{
    struct Formant
    {
        double dFreq, dWidth, dGain;
    };
    static const Formant formants[] = {{600.0, 220.0, 1.0}, {1500.0, 280.0, 0.5}, {3000.0, 380.0, 0.25}};
    double a = 0.0;
    for (const Formant& fm : formants)
    {
        const double x = (f - fm.dFreq * dScale) / (0.5 * fm.dWidth * dScale);
        a += fm.dGain / std::sqrt(1.0 + x * x);
    }
    return a;
}

// The first segment containing t wins. A glide runs geometrically from dF0 to dF0End (0 keeps
// dF0), and vibrato multiplies on top. Outside every segment the result is 0, which callers read
// as unvoiced.
double Voice_t::f0At(double t) const
{
    for (const Segment_t& s : segments)
    {
        if (t >= s.dStart && t < s.dEnd)
        {
            const double dEndF0 = s.dF0End > 0.0 ? s.dF0End : s.dF0;
            const double u = (t - s.dStart) / (s.dEnd - s.dStart);
            const double f = s.dF0 * std::pow(dEndF0 / s.dF0, u);
            return f * (1.0 + dVibratoDepth * std::sin(2.0 * kPi * dVibratoHz * t));
        }
    }
    return 0.0;
}

std::vector<float> Voice_t::render(int iNumFrames) const
{
    std::vector<float> x(static_cast<size_t>(iNumFrames), 0.0f);
    for (const Segment_t& s : segments)
    {
        const int i0 = static_cast<int>(s.dStart * dSampleRate);
        const int i1 = std::min(iNumFrames, static_cast<int>(s.dEnd * dSampleRate));
        // The harmonic count uses the higher end of the glide, so the top harmonic starts below
        // min(5 kHz, rate / 2.5): at 44100 Hz and 200 Hz that is 25 harmonics.
        const double dTop = std::min(5000.0, dSampleRate / 2.5);
        const int iHarmonics = static_cast<int>(dTop / std::max(s.dF0, s.dF0End));
        std::vector<double> amp(static_cast<size_t>(iHarmonics) + 1);
        double dSum = 0.0;
        for (int h = 1; h <= iHarmonics; ++h)
        {
            // Amplitudes are fixed from the starting f0, so during a glide they don't track the
            // envelope.
            amp[h] = vowelEnvelope(h * s.dF0, dFormantScale);
            dSum += amp[h];
        }
        const int iRamp = static_cast<int>(0.005 * dSampleRate);
        // Phase restarts at zero in each segment and advances before use, the same order as
        // cycles, so their counts agree sample for sample.
        double dPhase = 0.0;
        for (int i = i0; i < i1; ++i)
        {
            const double t = i / dSampleRate;
            dPhase += 2.0 * kPi * f0At(t) / dSampleRate;
            double v = 0.0;
            for (int h = 1; h <= iHarmonics; ++h)
                v += amp[h] * std::cos(h * dPhase);
            // 5 ms raised-cosine ramps at both ends; the min lets a short segment take both.
            double g = 1.0;
            if (i - i0 < iRamp)
                g = 0.5 - 0.5 * std::cos(kPi * (i - i0) / iRamp);
            if (i1 - 1 - i < iRamp)
                g = std::min(g, 0.5 - 0.5 * std::cos(kPi * (i1 - 1 - i) / iRamp));
            // Dividing by the sum of amplitudes bounds |v / dSum| by 1, so the output stays within
            // 2 * dLevel. Segments assign rather than add.
            x[i] = static_cast<float>(dLevel * 2.0 * g * v / dSum);
        }
    }
    return x;
}

// Running count of fundamental periods per sample, restarting at zero in each segment and 0
// outside, so the difference between two samples of one segment is the number of periods rendered
// between them.
std::vector<double> Voice_t::cycles(int iNumFrames) const
{
    std::vector<double> c(static_cast<size_t>(iNumFrames), 0.0);
    for (const Segment_t& s : segments)
    {
        const int i0 = static_cast<int>(s.dStart * dSampleRate);
        const int i1 = std::min(iNumFrames, static_cast<int>(s.dEnd * dSampleRate));
        double dCycles = 0.0;
        for (int i = i0; i < i1; ++i)
        {
            dCycles += f0At(i / dSampleRate) / dSampleRate;
            c[static_cast<size_t>(i)] = dCycles;
        }
    }
    return c;
}

double wholePeriodShare(const std::vector<int>& marks, const std::vector<double>& cycles, int iFrom, int iTo,
                        int* piCount)
{
    int iCount = 0, iWhole = 0;
    for (size_t k = 1; k < marks.size(); ++k)
    {
        if (marks[k - 1] < iFrom || marks[k] >= iTo)
            continue;
        const double d = cycles[static_cast<size_t>(marks[k])] - cycles[static_cast<size_t>(marks[k - 1])];
        ++iCount;
        iWhole += std::round(d) >= 1.0 && std::fabs(d - std::round(d)) <= 0.05;
    }
    if (piCount)
        *piCount = iCount;
    return iCount > 0 ? static_cast<double>(iWhole) / iCount : 0.0;
}

double estimateF0(const float* pf, int n, double dSampleRate, double dMin, double dMax)
{
    const int iTauMin = std::max(2, static_cast<int>(dSampleRate / dMax));
    const int iTauMax = static_cast<int>(dSampleRate / dMin);
    // W is chosen so pf[j + tau] stays inside n for tau up to iTauMax + 1. Example: 44100 Hz over
    // 100 to 300 Hz gives taus 147 to 441, so n must reach 662.
    const int W = n - iTauMax - 1;
    if (W < iTauMax / 2)
        return 0.0;
    std::vector<double> d(static_cast<size_t>(iTauMax) + 2, 0.0);
    for (int tau = 1; tau <= iTauMax + 1; ++tau)
    {
        double s = 0.0;
        for (int j = 0; j < W; ++j)
        {
            const double e = static_cast<double>(pf[j]) - pf[j + tau];
            s += e * e;
        }
        d[tau] = s;
    }
    std::vector<double> cmnd(d.size(), 1.0);
    double dRunning = 0.0;
    for (int tau = 1; tau <= iTauMax + 1; ++tau)
    {
        dRunning += d[tau];
        // Each difference is divided by the mean of those up to tau, so short lags no longer look
        // best; cmnd[0] stays 1 and is never read.
        cmnd[tau] = dRunning > 0.0 ? d[tau] * tau / dRunning : 1.0;
    }
    int iBest = -1;
    for (int tau = iTauMin; tau <= iTauMax; ++tau)
    {
        if (cmnd[tau] < 0.2)
        {
            // After the first lag under 0.2, slide on to the bottom of that dip.
            while (tau + 1 <= iTauMax && cmnd[tau + 1] < cmnd[tau])
                ++tau;
            iBest = tau;
            break;
        }
    }
    if (iBest < 0)
    {
        // No dip under the threshold: take the deepest one, as long as it still shows a period.
        // Sharp pulses whose period glides (vibrato on a low voice) never reach the threshold,
        // though their period is plain to see.
        for (int tau = iTauMin; tau <= iTauMax; ++tau)
            if (cmnd[tau] < 0.5 && (iBest < 0 || cmnd[tau] < cmnd[iBest]))
                iBest = tau;
        if (iBest < 0)
            return 0.0;
    }
    // iBest lies in [iTauMin, iTauMax] with iTauMin at least 2, so both neighbours exist. Parabola
    // vertex: a = 0.3, b = 0.1, c = 0.2 give a shift of 0.05 / 0.3, about 0.17 lag.
    const double a = cmnd[iBest - 1], b = cmnd[iBest], c = cmnd[iBest + 1];
    const double den = a - 2.0 * b + c;
    const double dShift = den > 0.0 ? 0.5 * (a - c) / den : 0.0;
    return dSampleRate / (iBest + dShift);
}

std::vector<double> spectralEnvelope(const std::vector<float>& x, double dSampleRate, int iBins)
{
    const int N = 4096, H = 1024;
    std::vector<double> power(N / 2 + 1, 0.0);
    std::vector<std::complex<double>> buf(N);
    int iFrames = 0;
    // Averages power over Hann-windowed 4096-sample frames, hop 1024, skipping frames with rms
    // under 0.02; max(iFrames, 1) and 1e-20 keep the log finite when no frame passes.
    for (int i0 = 0; i0 + N <= static_cast<int>(x.size()); i0 += H)
    {
        double e = 0.0;
        for (int j = 0; j < N; ++j)
            e += static_cast<double>(x[i0 + j]) * x[i0 + j];
        if (std::sqrt(e / N) < 0.02)
            continue;
        for (int j = 0; j < N; ++j)
            buf[j] = x[i0 + j] * (0.5 - 0.5 * std::cos(2.0 * kPi * j / N));
        fft(buf, false);
        for (int k = 0; k <= N / 2; ++k)
            power[k] += std::norm(buf[k]);
        ++iFrames;
    }
    // Cepstral smoothing: keep quefrencies below 2.5 ms.
    for (int k = 0; k < N; ++k)
    {
        const int kk = k <= N / 2 ? k : N - k;
        // Half the log power is the log magnitude, so the envelope comes out in natural-log
        // amplitude.
        buf[k] = 0.5 * std::log(power[kk] / std::max(iFrames, 1) + 1e-20);
    }
    fft(buf, true);
    const int iLifter = static_cast<int>(0.0025 * dSampleRate);
    // Zeroing from iLifter to N - iLifter keeps both mirrored ends of the cepstrum; at 44100 Hz
    // iLifter is 110.
    for (int q = iLifter; q <= N - iLifter; ++q)
        buf[q] = 0.0;
    fft(buf, false);
    std::vector<double> env(static_cast<size_t>(iBins));
    for (int b = 0; b < iBins; ++b)
    {
        // Points are spaced linearly from 0 to 5 kHz, and each is read between FFT bins by linear
        // interpolation.
        const double f = 5000.0 * b / (iBins - 1);
        const double pos = f / dSampleRate * N;
        const int k = static_cast<int>(pos);
        const double frac = pos - k;
        env[b] = (1.0 - frac) * buf[k].real() + frac * buf[k + 1].real();
    }
    return env;
}

double fitEnvelopeScale(const std::vector<double>& a, const std::vector<double>& b)
{
    const int n = static_cast<int>(a.size());
    auto at = [&](const std::vector<double>& v, double dBin)
    {
        if (dBin <= 0.0)
            return v[0];
        if (dBin >= n - 1)
            return v[n - 1];
        const int k = static_cast<int>(dBin);
        const double f = dBin - k;
        return (1.0 - f) * v[k] + f * v[k + 1];
    };
    double dBestScale = 1.0, dBestErr = 1e300;
    // Grid search over 601 scales from 0.5 to 2: b at bin k is compared with a at k / s. Removing
    // the mean difference ignores gain, since the envelopes are logs. With 201 bins the range is
    // bins 12 to 152.
    for (double s = 0.5; s <= 2.0; s += 0.0025)
    {
        // Compare over 300 Hz to 3.8 kHz of B, where both envelopes carry the formants.
        const int k0 = static_cast<int>(300.0 / 5000.0 * (n - 1)),
                  k1 = static_cast<int>(3800.0 / 5000.0 * (n - 1));
        double dMean = 0.0;
        for (int k = k0; k <= k1; ++k)
            dMean += b[k] - at(a, k / s);
        dMean /= (k1 - k0 + 1);
        double dErr = 0.0;
        for (int k = k0; k <= k1; ++k)
        {
            const double e = b[k] - at(a, k / s) - dMean;
            dErr += e * e;
        }
        if (dErr < dBestErr)
        {
            dBestErr = dErr;
            dBestScale = s;
        }
    }
    return dBestScale;
}

PitchStats_t measurePitch(const std::vector<float>& o, const Voice_t& v, double s, double p,
                          double dTolerance)
{
    const double fs = v.dSampleRate;
    PitchStats_t r;
    for (int iCentre = 2048; iCentre + 2048 < static_cast<int>(o.size()); iCentre += 512)
    {
        // Output time divided by the stretch gives input time; frames are measured only where the
        // input is voiced there and 40 ms either side.
        const double ti = iCentre / fs / s;
        if (v.f0At(ti - 0.04) <= 0.0 || v.f0At(ti + 0.04) <= 0.0 || v.f0At(ti) <= 0.0)
            continue;
        // About four and a half periods, and the f0 the input had over that span on average.
        const double dGuess = v.f0At(ti) * p;
        // Roughly 4.6 expected periods, capped at 4096: 200 Hz raised by 1.5 at 44100 Hz gives 676
        // samples.
        const int n = std::min(4096, static_cast<int>(4.6 * fs / dGuess));
        const int i0 = iCentre - n / 2;
        double dSumPeriods = 0.0;
        int iCount = 0;
        for (int j = i0; j < i0 + n; j += 16)
        {
            const double f = v.f0At(j / fs / s);
            if (f > 0.0)
            {
                dSumPeriods += 1.0 / f;
                ++iCount;
            }
        }
        // The harmonic mean of the input f0 over the window, sampled every 16 samples, times p. A
        // search from /2.1 to x2.1 leaves octave errors findable.
        const double dExpected = p * iCount / dSumPeriods;
        const double dEst = estimateF0(&o[i0], n, fs, dExpected / 2.1, dExpected * 2.1);
        ++r.iVoiced;
        // A failed estimate of 0 gives an error of 1: counted as voiced, never within.
        const double dErr = std::fabs(dEst / dExpected - 1.0);
        if (dErr <= dTolerance)
            ++r.iWithin;
        if (dEst > 0.0 &&
            (std::fabs(dEst / dExpected - 2.0) < 0.1 || std::fabs(dEst / dExpected - 0.5) < 0.05))
            ++r.iOctave;
        r.dWorst = std::max(r.dWorst, dErr);
    }
    return r;
}

double findOnset(const std::vector<float>& x, double fs, double tFrom, double tTo)
{
    // 5 ms rms windows: first the loudest window in the span, then a scan in fifth-window steps
    // for the first above a quarter of it, returning that window's centre, or -1 if none.
    const int w = static_cast<int>(0.005 * fs);
    const int i0 = std::max(0, static_cast<int>(tFrom * fs));
    const int i1 = std::min(static_cast<int>(x.size()) - 12 * w, static_cast<int>(tTo * fs));
    auto env = [&](int i)
    {
        double e = 0.0;
        for (int j = i; j < i + w; ++j)
            e += static_cast<double>(x[j]) * x[j];
        return std::sqrt(e / w);
    };
    double dLevel = 0.0;
    for (int i = i0; i < i1; i += w)
        dLevel = std::max(dLevel, env(i));
    for (int i = i0; i < i1; i += w / 5)
        if (env(i) > 0.25 * dLevel)
            return static_cast<double>(i + w / 2) / fs;
    return -1.0;
}

// Works on a copy of the input. Settings are applied again before every request, and the loop
// stops when less input remains than the engine asks for.
RunResult_t run(CFluxanoUltaV3If* pEngine, const std::vector<std::vector<float>>& in, float fStretch,
                float fPitch, int iBlockSize)
{
    const int iChannels = static_cast<int>(in.size());
    const int iTotal = static_cast<int>(in[0].size());
    RunResult_t r;
    r.out.assign(static_cast<size_t>(iChannels), {});
    std::vector<std::vector<float>> block(static_cast<size_t>(iChannels),
                                          std::vector<float>(static_cast<size_t>(iBlockSize)));
    std::vector<float*> pOut(static_cast<size_t>(iChannels));
    std::vector<float*> pIn(static_cast<size_t>(iChannels));
    for (int c = 0; c < iChannels; ++c)
        pOut[c] = block[c].data();
    std::vector<std::vector<float>> inBuf = in;
    int iPos = 0;
    auto append = [&](int n)
    {
        for (int c = 0; c < iChannels; ++c)
            r.out[c].insert(r.out[c].end(), block[c].begin(), block[c].begin() + n);
    };
    for (int iGuard = 0; iGuard < 1000000; ++iGuard)
    {
        float fS = fStretch, fP = fPitch;
        pEngine->SetFactorsAdjustPitch(fS, fP, false);
        pEngine->SetEnvelopeOrder(128);
        pEngine->SetFormantFactor(1.0f);
        const int n = pEngine->GetInputFramesNeeded();
        if (iPos + n > iTotal)
            break;
        for (int c = 0; c < iChannels; ++c)
            pIn[c] = inBuf[c].data() + iPos;
        const int iErr = pEngine->Process(pIn.data(), n, pOut.data());
        iPos += n;
        // Each successful call adds a full iBlockSize block; a failing call adds nothing and is
        // only counted.
        if (iErr == 0)
            append(iBlockSize);
        else
            ++r.iFailures;
    }
    // The rest of the input, then drain.
    for (int c = 0; c < iChannels; ++c)
        pIn[c] = inBuf[c].data() + iPos;
    // The remainder is passed in one final call, after which Flush is called until it returns a
    // negative count.
    if (pEngine->Process(pIn.data(), iTotal - iPos, pOut.data()) == 0)
        append(iBlockSize);
    for (int iGuard = 0; iGuard < 100000; ++iGuard)
    {
        const int n = pEngine->Flush(pOut.data());
        if (n < 0)
            break;
        append(n);
    }
    return r;
}
} // namespace voicetest
