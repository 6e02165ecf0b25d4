#pragma once

// Frame-by-frame estimate of the fundamental frequency, the voicing strength and the sharpness of
// the pitch peak. The input is mixed to mono, resampled to 11025 Hz, low-passed at 4 kHz (and
// high-passed at 30 Hz, which at 11025 Hz is bypassed) and kept in a ring; every hop the last
// 1024 samples are analysed in the frequency domain: the autocorrelation of the magnitude spectrum
// plus the spectrum itself, a harmonic product, a harmonic sum with subharmonic penalties, an
// octave check against the recent pitch history and a voicing test that compares the energy at the
// harmonics with the mean spectral level.
//
// Usage (the enhanced PSOLA analysis):
//   CPitchTrack* p = nullptr;
//   CPitchTrack::Create(p, 44100, 1, CPitchTrack::kModeFine);
//   BvkPitchResult_t r = {};
//   for (;;) {
//       const int n = p->GetInputFramesNeeded();   // about one hop of input
//       p->Process(pfMono, n, &r);                 // pfMono is overwritten
//       // r.fF0 (Hz), r.fVoicingDb (0 when unvoiced), r.fPeakWidth ...
//   }
//   CPitchTrack::Destroy(p);

#include "buffers/BuffSrc.h"

#include <cstddef>

class CbvkfFFT_If;
class CResampleBase;
namespace monola
{
class CEqIf;
}

struct BvkPitchResult_t
{
    float fF0;        // Hz of the last analysed frame; 0 when none
    float fVoicingDb; // voicing strength in dB; 0 for a frame judged unvoiced
    float fRms;       // root mean square of the frame at 11025 Hz
    float fRmsChange; // (rms - previous rms) / (rms + 1e-32)
    float fPeakWidth; // width of the pitch peak, larger is less distinct (about 1 to 2 for a clear pitch)
};

// Resampling and filtering in front of the analysis.
class CPTPreProcess
{
public:
    enum
    {
        kTargetRate = 11025,
        kMaxInputFrames = 16384
    };

    static int Create(CPTPreProcess*& rp, int iSampleRate, int iNumChannels);
    static int Destroy(CPTPreProcess*& rp);
    void Reset();
    int GetInputFramesNeeded(int iNumOutFrames) const;
    // The most samples at 11025 Hz that one block of kMaxInputFrames frames can yield.
    int GetMaxOutputFrames() const;

    // Averages the interleaved channels of *piNumFrames frames to mono in place (pfBuf), resamples
    // them to 11025 Hz into a scratch buffer of its own (below 11025 Hz the result is longer than
    // the input and must not overwrite it), filters and appends them to the ring. *piNumFrames
    // becomes the number of samples appended.
    void Process(float* pfBuf, BvkRing_t* pRing, int* piNumFrames);

    static void* operator new(std::size_t n);
    static void operator delete(void* p);

private:
    CPTPreProcess(int iSampleRate, int iNumChannels);
    ~CPTPreProcess();
    void Init();

    CResampleBase* m_pResampler = nullptr;
    monola::CEqIf* m_pLowPass = nullptr;
    monola::CEqIf* m_pHighPass = nullptr;
    int m_iNumChannels;
    int m_iSampleRate;
    int m_iTargetRate = kTargetRate;
    float* m_pfScratch = nullptr;
    int m_iScratchSize = 0;
};

// The analysis of one frame.
class CPTAnalysisNew
{
public:
    static int Create(CPTAnalysisNew*& rp, int iSampleRate, int iFFTSize, int iFrameSize);
    static int Destroy(CPTAnalysisNew*& rp);
    void Reset();
    // Analyses iFrameSize samples (windowed in place) and updates *pResult; the fF0 that *pResult
    // holds on entry (the previous frame's) is an input of the decision.
    void Analyse(float* pfFrame, BvkPitchResult_t* pResult);

    // Parabolic refinement of a spectral peak near bin c of pfMag (iNumBins values): the vertex of
    // the parabola through bins c-1, c, c+1, searched on a grid of 1/30 bin; returns the peak's
    // position in bins.
    static double Refine(const float* pfMag, int c, int iNumBins);

    static void* operator new(std::size_t n);
    static void operator delete(void* p);

private:
    CPTAnalysisNew(int iSampleRate, int iFFTSize, int iFrameSize);
    ~CPTAnalysisNew();
    void Init();
    void Decide(BvkPitchResult_t* pResult);
    double BinToHz(double dBin) const { return dBin * m_iSampleRate / m_iFFTSize; }

    int m_iSampleRate;
    int m_iFFTSize;
    int m_iFrameSize;
    int m_iOctaveMinBin;
    int m_iHarmonicMinBin;
    float* m_pfWindow = nullptr;
    float* m_pfSpectrum = nullptr; // N: FFT work
    float* m_pfCombined = nullptr; // N: cleaned spectrum, then Y
    float* m_pfSaved = nullptr;    // N: squared magnitudes, then the harmonic sum
    float* m_pfScore = nullptr;    // N/2: harmonic product P
    float* m_pfMag = nullptr;      // N/2: normalised magnitude spectrum M
    CbvkfFFT_If* m_pFFT = nullptr;
    CbvkfFFT_If* m_pFFT2 = nullptr;
    int m_iCandScore = 0;
    int m_iCandHarmonic = 0;
    float m_fRms = 0.0f;
    float m_fPrevRms = 0.0f;
    float m_fRmsChange = 0.0f;
    float m_fVoicingRatio = 0.0f;
    float m_fPeakWidth = 0.0f;
    float m_afF0History[11] = {}; // h0 newest .. h10 oldest
    float m_fLastF0 = 0.0f;
    bool m_bOctaveDown = false;
};

class CPitchTrack
{
public:
    enum
    {
        kModeCoarse = 0, // FFT 4096, hop 256 (the real-time PSOLA analysis)
        kModeFine = 1,   // FFT 8192, hop 128 (the enhanced PSOLA analysis)
        kFrameSize = 1024,
        kMaxInputFrames = CPTPreProcess::kMaxInputFrames
    };

    // 0; 5000004 for a rate below 8000; 5000003 for no channel; 1000001 (nothing kept) when a part
    // cannot be made, a mode other than 0 and 1 included.
    static int Create(CPitchTrack*& rp, int iSampleRate, int iNumChannels, int iMode);
    static int Destroy(CPitchTrack*& rp);

    // Takes iNumFrames interleaved frames (pfIn is overwritten), analyses every frame that
    // completes and copies the results of the last one to pResult (unchanged when none completes;
    // pResult may be null). 5000003 (nothing consumed) above 16384 frames or for a null input.
    int Process(float* pfIn, int iNumFrames, BvkPitchResult_t* pResult);
    void Reset();
    // Input frames that deliver one hop at 11025 Hz.
    int GetInputFramesNeeded() const;
    int GetHopSize() const { return m_iHopSize; }

    static void* operator new(std::size_t n);
    static void operator delete(void* p);

private:
    CPitchTrack(int iMode);
    ~CPitchTrack();
    void ResetRing();

    CPTPreProcess* m_pPreProcess = nullptr;
    CPTAnalysisNew* m_pAnalysis = nullptr;
    BvkRing_t* m_pRing = nullptr;
    int m_iFFTSize;
    int m_iHopSize;
    int m_iFrameSize = kFrameSize;
    float* m_pfFrame = nullptr;
    BvkPitchResult_t m_Result = {};
};
