#pragma once

// Speech-like test material and measurements for the monophonic engine's tests: a vowel made of
// harmonics under a formant envelope, a pitch estimator, a spectral-envelope scale fit and a
// driver that runs an engine the way the offline processor does.

#include "FluxanoUltaV3If.h"

#include <vector>

namespace voicetest
{
struct Segment_t
{
    double dStart, dEnd; // seconds
    double dF0;          // Hz at the start of the segment
    double dF0End;       // Hz at the end (a glide), 0 = same as dF0
};

struct Voice_t
{
    double dSampleRate = 44100.0;
    double dVibratoHz = 5.0;
    double dVibratoDepth = 0.01; // relative
    double dLevel = 0.3;         // peak-ish amplitude
    double dFormantScale = 1.0;  // scales the formant frequencies
    std::vector<Segment_t> segments;

    // The f0 at a time in seconds, 0 in silence.
    double f0At(double t) const;
    std::vector<float> render(int iNumFrames) const;
    // The fundamental's phase in cycles at every frame, as render draws it (it restarts at 0 in
    // every segment, and stays 0 in silence): periods between two frames of one segment.
    std::vector<double> cycles(int iNumFrames) const;
};

// Share of the spacings between consecutive marks within [iFrom, iTo) that are a whole number of
// periods (at least one, within a twentieth of a period) of a voice's fundamental.
double wholePeriodShare(const std::vector<int>& marks, const std::vector<double>& cycles, int iFrom, int iTo,
                        int* piCount = nullptr);

// Formant envelope of the vowel (linear amplitude) at a frequency, for a formant scale.
double vowelEnvelope(double dFreq, double dScale);

// YIN-style f0 estimate of pf[0..n) searched over [fMin, fMax]; 0 when aperiodic.
double estimateF0(const float* pf, int n, double dSampleRate, double dMin = 60.0, double dMax = 1200.0);

// Log-magnitude spectral envelope (cepstrally smoothed average spectrum) on a 0..5 kHz grid of
// iBins points; frames with an rms below fMinRms are left out.
std::vector<double> spectralEnvelope(const std::vector<float>& x, double dSampleRate, int iBins = 200);
// The frequency scale a that best maps envelope A onto B: B(f) ~ A(f / a) + const.
double fitEnvelopeScale(const std::vector<double>& a, const std::vector<double>& b);

struct PitchStats_t
{
    int iVoiced = 0; // frames measured
    int iWithin = 0; // frames within the tolerance
    int iOctave = 0; // frames an octave off
    double dWorst = 0.0;
};
// Pitch of the output against the input's f0 times fPitch, on voiced frames (mapped back to input
// time through the stretch) at least 40 ms inside a voiced segment.
PitchStats_t measurePitch(const std::vector<float>& out, const Voice_t& v, double dStretch, double dPitch,
                          double dTolerance);

// Time in seconds at which the output's 5 ms envelope first exceeds a fraction of its level in the
// following 50 ms, searched from tFrom on; -1 when none.
double findOnset(const std::vector<float>& x, double dSampleRate, double tFrom, double tTo);

struct RunResult_t
{
    std::vector<std::vector<float>> out; // per channel
    int iFailures = 0;                   // Process calls that delivered no block
};

// Drives an engine as the offline processor does: the factors before every block, then exactly
// GetInputFramesNeeded frames; then the rest of the input and Flush until -1.
RunResult_t run(CFluxanoUltaV3If* pEngine, const std::vector<std::vector<float>>& in, float fStretch,
                float fPitch, int iBlockSize);
} // namespace voicetest
