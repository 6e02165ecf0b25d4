// The start of a render in every polyphonic mode the factory makes, measured through the public
// interface on a generated sine and chord: a clip that starts at full level (a region cut from the
// middle of a recording) is no louder at its start than the same clip's onset after a second of
// silence, a steady chord starts near its steady level, and the steady part of every render keeps
// the level and peak it has always had.
#include "FluxanoUltaV3If.h"

#include "BvkError.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{
constexpr float kRate = 44100.0f;
constexpr float kMinProduct = 0.05625f;
constexpr int kBlock = 1024;
constexpr int kSilence = 44100; // before the onset render's clip
constexpr int kHead = 1024;     // output frames that make the start and the onset
// The steady part: well past the frames that saw the start, and long enough for the chord's
// pattern (512 frames, 1024 an octave down) to repeat many times.
constexpr int kSteadyBegin = 16384;
constexpr int kSteadyEnd = 24576;
// The envelope order the offline processor derives from Voicing 0.5.
constexpr int kEnvelopeOrder = 128;
// Relative deviation of the steady part's RMS and peak from the values the engine has always given.
constexpr double kSteadyTolerance = 2e-4;

struct EngineDeleter
{
    void operator()(CFluxanoUltaV3If* p) const { CFluxanoUltaV3If::Destroy(p); }
};
using EnginePtr = std::unique_ptr<CFluxanoUltaV3If, EngineDeleter>;

// The steady part's RMS and peak as the engine has always made them (generic back end).
struct Steady
{
    double dRms;
    double dPeak;
};

struct StartCase
{
    const char* pcName;
    int iMode;
    float fStretch;
    float fSemitones;
    bool bFormant;      // formant preservation on: the formant factor follows the pitch
    bool bChordSteady;  // the chord's start is held within 20 % of its steady part
    bool bSanitizerRun; // one of the few rows the sanitizer build runs
    Steady sine, chord;
};

// Stretch 0.5, 0.8 and 2, and -12, +4 and -4 semitones, in each polyphonic mode; formant
// preservation only changes mode 0 and only where the pitch moves. With formant preservation at
// -12 semitones the chord's onset after silence is itself 1.4 times its steady part (the envelope
// of an onset frame is moved as a flat one), and its start follows that onset: no steady rule there.
const StartCase kCases[] = {
    {"general stretch 0.5", 0, 0.5f, 0.0f, false, true, true, {0.699520, 0.990085}, {0.128234, 0.317550}},
    {"general stretch 0.8", 0, 0.8f, 0.0f, false, false, false, {0.700443, 0.990074}, {0.128295, 0.240872}},
    {"general stretch 2", 0, 2.0f, 0.0f, false, false, false, {0.699763, 0.990083}, {0.128251, 0.327882}},
    {"general -12 st", 0, 1.0f, -12.0f, false, true, false, {0.699597, 0.990095}, {0.128234, 0.317552}},
    {"general +4 st", 0, 1.0f, 4.0f, false, false, false, {0.700063, 0.991210}, {0.128232, 0.329107}},
    {"general -4 st", 0, 1.0f, -4.0f, false, false, false, {0.700800, 0.990048}, {0.129083, 0.242297}},
    {"general -12 st formant",
     0,
     1.0f,
     -12.0f,
     true,
     false,
     true,
     {0.104684, 0.375411},
     {0.158143, 0.320981}},
    {"general +4 st formant", 0, 1.0f, 4.0f, true, false, false, {0.235653, 0.345735}, {0.103385, 0.245311}},
    {"general -4 st formant", 0, 1.0f, -4.0f, true, false, false, {0.397215, 0.588886}, {0.166817, 0.325808}},
    {"standard stretch 0.5", 1, 0.5f, 0.0f, false, true, false, {0.699520, 0.990085}, {0.128234, 0.317557}},
    {"standard stretch 0.8", 1, 0.8f, 0.0f, false, false, false, {0.700443, 0.990026}, {0.128295, 0.240872}},
    {"standard stretch 2", 1, 2.0f, 0.0f, false, false, false, {0.699763, 0.990031}, {0.128251, 0.327881}},
    {"standard -12 st", 1, 1.0f, -12.0f, false, true, true, {0.699597, 0.990100}, {0.128234, 0.317559}},
    {"standard +4 st", 1, 1.0f, 4.0f, false, false, false, {0.700063, 0.991209}, {0.128232, 0.329108}},
    {"standard -4 st", 1, 1.0f, -4.0f, false, false, false, {0.700800, 0.990031}, {0.129083, 0.242295}},
    {"reduced stretch 0.5", 2, 0.5f, 0.0f, false, true, true, {0.696369, 0.992643}, {0.126482, 0.395995}},
    {"reduced stretch 0.8", 2, 0.8f, 0.0f, false, false, false, {0.695798, 0.994314}, {0.126441, 0.396213}},
    {"reduced stretch 2", 2, 2.0f, 0.0f, false, false, false, {0.699385, 0.990037}, {0.128251, 0.399442}},
    {"reduced -12 st", 2, 1.0f, -12.0f, false, true, false, {0.695548, 0.992678}, {0.126482, 0.395994}},
    {"reduced +4 st", 2, 1.0f, 4.0f, false, false, false, {0.698164, 1.039325}, {0.126927, 0.419467}},
    {"reduced -4 st", 2, 1.0f, -4.0f, false, false, false, {0.697043, 0.994263}, {0.127634, 0.396552}},
};

// The first iFrames output frames of in (silence after its end), with the engine set up as the
// offline processor sets it up.
std::vector<float> Render(const StartCase& k, const std::vector<float>& in, int iFrames)
{
    CFluxanoUltaV3If* p = nullptr;
    EXPECT_EQ(CFluxanoUltaV3If::Create(p, kBlock, 1, k.iMode, kRate, kMinProduct), kBvkNoError) << k.pcName;
    EnginePtr e(p);
    if (!e)
        return {};
    float fPitch = std::pow(2.0f, k.fSemitones / 12.0f);
    EXPECT_EQ(e->SetFactorsAdjustPitch(k.fStretch, fPitch, false), kBvkNoError) << k.pcName;
    EXPECT_EQ(e->SetEnvelopeOrder(kEnvelopeOrder), kBvkNoError) << k.pcName;
    EXPECT_EQ(e->SetFormantFactor(k.bFormant ? fPitch : 1.0f), kBvkNoError) << k.pcName;
    std::vector<float> out, hop, block(kBlock);
    size_t iPos = 0;
    while (out.size() < static_cast<size_t>(iFrames))
    {
        const int n = e->GetInputFramesNeeded();
        hop.assign(static_cast<size_t>(std::max(n, 1)), 0.0f);
        for (size_t i = 0; i < static_cast<size_t>(n) && iPos + i < in.size(); ++i)
            hop[i] = in[iPos + i];
        float* pIn = hop.data();
        float* pOut = block.data();
        if (e->Process(&pIn, n, &pOut) != kBvkNoError)
        {
            ADD_FAILURE() << k.pcName << ": Process failed";
            break;
        }
        iPos += static_cast<size_t>(n);
        out.insert(out.end(), block.begin(), block.end());
    }
    out.resize(static_cast<size_t>(iFrames));
    return out;
}

// A 440 Hz sine at 0.99.
std::vector<float> Sine(int iFrames)
{
    return testsupport::sine(iFrames, 440.0, kRate, 0.99);
}

// Five partials (3, 4, 5, 6 and 8 times 44100 / 512 Hz) at 0.4 peak: the pattern repeats every 512
// frames, so any 1024 output frames hold the peak of the steady output.
std::vector<float> Chord(int iFrames)
{
    const double f0 = static_cast<double>(kRate) / 512.0;
    std::vector<float> v(static_cast<size_t>(iFrames), 0.0f);
    int k = 0;
    for (const int h : {3, 4, 5, 6, 8})
    {
        const std::vector<float> s = testsupport::sine(iFrames, h * f0, kRate, 1.0, 0.7 * k++);
        for (size_t i = 0; i < v.size(); ++i)
            v[i] += s[i];
    }
    float fPeak = 0.0f;
    for (const float f : v)
        fPeak = std::max(fPeak, std::fabs(f));
    for (float& f : v)
        f *= 0.4f / fPeak;
    return v;
}

float Peak(const std::vector<float>& v, size_t a, size_t b)
{
    float f = 0.0f;
    for (size_t i = a; i < b && i < v.size(); ++i)
        f = std::max(f, std::fabs(v[i]));
    return f;
}

double Rms(const std::vector<float>& v, size_t a, size_t b)
{
    return testsupport::rms(v.data() + a, static_cast<int>(b - a));
}
} // namespace

TEST(StreamStart, NoLouderThanTheSameClipMidStreamAndTheSteadyPartAsBefore)
{
    for (const StartCase& k : kCases)
    {
#ifdef FLUXANO_SANITIZE_BUILD
        if (!k.bSanitizerRun)
            continue;
#endif
        for (const bool bChord : {false, true})
        {
            const char* pcSignal = bChord ? "chord" : "sine";
            // Input enough for the steady part, and more, so that its end never reaches it.
            const int iClip = static_cast<int>(static_cast<float>(kSteadyEnd) / k.fStretch) + 16384;
            const std::vector<float> clip = bChord ? Chord(iClip) : Sine(iClip);
            std::vector<float> late(static_cast<size_t>(kSilence), 0.0f);
            late.insert(late.end(), clip.begin(), clip.end());
            // Output frame i shows input frame i / stretch: the clip starts at this frame.
            const int iOnset = static_cast<int>(std::lround(kSilence * static_cast<double>(k.fStretch)));

            const std::vector<float> a = Render(k, clip, kSteadyEnd);
            const std::vector<float> b = Render(k, late, iOnset + kHead);
            ASSERT_EQ(a.size(), static_cast<size_t>(kSteadyEnd)) << k.pcName;
            ASSERT_EQ(b.size(), static_cast<size_t>(iOnset + kHead)) << k.pcName;
            const float fStart = Peak(a, 0, kHead);
            const float fOnset = Peak(b, static_cast<size_t>(iOnset), static_cast<size_t>(iOnset + kHead));
            const float fSteady = Peak(a, kSteadyBegin, kSteadyEnd);
            const double dRms = Rms(a, kSteadyBegin, kSteadyEnd);
            std::printf("%-24s %-5s start %.3f onset %.3f steady %.3f: start/onset %.2f start/steady %.2f, "
                        "steady rms %.6f peak %.6f\n",
                        k.pcName, pcSignal, fStart, fOnset, fSteady, fStart / fOnset, fStart / fSteady, dRms,
                        fSteady);

            // Where the onset after silence is weaker than the steady part (it builds up over more
            // than the first frames), the steady part is the same sound mid-stream to stay below.
            EXPECT_LE(fStart, 1.1f * std::max(fOnset, fSteady))
                << k.pcName << ", " << pcSignal << ": start " << fStart << ", onset after silence " << fOnset
                << ", steady " << fSteady;
            if (bChord && k.bChordSteady)
            {
                EXPECT_NEAR(fStart / fSteady, 1.0f, 0.2f)
                    << k.pcName << ", chord: start " << fStart << ", steady " << fSteady;
            }

            // The steady part is what it has always been. The back ends differ by about 1e-5 here.
            const Steady& ref = bChord ? k.chord : k.sine;
            EXPECT_NEAR(dRms / ref.dRms, 1.0, kSteadyTolerance)
                << k.pcName << ", " << pcSignal << ": steady RMS " << dRms;
            EXPECT_NEAR(fSteady / ref.dPeak, 1.0, kSteadyTolerance)
                << k.pcName << ", " << pcSignal << ": steady peak " << fSteady;
        }
    }
}
