// The engine through its public interface, one table entry per engine: lengths, positions,
// block-size and chunking invariance, Reset, allocations, and the front end's guarded edges.
// A new engine is one more table entry.
#include "AudioChannels.h"
#include "FluxanoUltaV3.h"
#include "TestCore.h"

#include "BvkError.h"
#include "support/AllocCounter.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace
{
constexpr float kRate = 44100.0f;
constexpr float kMinProduct = 0.05625f;
constexpr int kBlock = 1024;
#ifdef FLUXANO_SANITIZE_BUILD
constexpr int kSignalFrames = 44100;
#else
constexpr int kSignalFrames = 66150;
#endif
// The monophonic engines are cheap, and the enhanced one takes its input in large steps: they get
// the full length in every build, so that enough blocks lie between its first and last step.
constexpr int kMonoSignalFrames = 66150;

struct EngineEntry
{
    const char* pcName;
    int iNumChannels;
    // Makes an engine.
    std::function<int(CFluxanoUltaV3If*&, int iBlock)> create;
    // Largest difference from the input at factors 1 and 1 (negative: the output is not the input).
    float fUnityTolerance;
    bool bPolyphonic; // the block front end over a core, whose hop sizes the length bound uses
    bool bThroughFactory;
};

// The test core behind the real front end and wrapper: the pipeline without a phase vocoder.
int CreateOverTestCore(CFluxanoUltaV3If*& rp, int iBlock, int iNumChannels)
{
    auto* p = new CFluxanoUltaV3(new CTestCore(iNumChannels, kRate, kMinProduct), iBlock, iNumChannels);
    if (p->Init() != kBvkNoError)
    {
        delete p;
        rp = nullptr;
        return kBvkMemError;
    }
    rp = p;
    return kBvkNoError;
}

const EngineEntry kEngines[] = {
    {"TestCore", 2, [](CFluxanoUltaV3If*& rp, int b) { return CreateOverTestCore(rp, b, 2); }, 0.0f, true,
     false},
    {"Standard", 2,
     [](CFluxanoUltaV3If*& rp, int b)
     { return CFluxanoUltaV3If::Create(rp, b, 2, kBvkModePolyStandard, kRate, kMinProduct); },
     1e-4f, true, true},
    {"Reduced", 2,
     [](CFluxanoUltaV3If*& rp, int b)
     { return CFluxanoUltaV3If::Create(rp, b, 2, kBvkModePolyReduced, kRate, kMinProduct); },
     -1.0f, true, true},
    {"Mono", 1,
     [](CFluxanoUltaV3If*& rp, int b)
     { return CFluxanoUltaV3If::Create(rp, b, 1, kBvkModeMono, kRate, kMinProduct); },
     -1.0f, false, true},
    {"MonoEnhanced", 1,
     [](CFluxanoUltaV3If*& rp, int b)
     { return CFluxanoUltaV3If::Create(rp, b, 1, kBvkModeMonoEnhanced, kRate, kMinProduct); },
     -1.0f, false, true},
    {"Formant", 2,
     [](CFluxanoUltaV3If*& rp, int b)
     { return CFluxanoUltaV3If::Create(rp, b, 2, kBvkModePolyFormant, kRate, kMinProduct); },
     1e-4f, true, true},
};

struct EngineDeleter
{
    void operator()(CFluxanoUltaV3If* p) const { CFluxanoUltaV3If::Destroy(p); }
};
using EnginePtr = std::unique_ptr<CFluxanoUltaV3If, EngineDeleter>;

// Names the table entry in test listings.
void PrintTo(const EngineEntry& e, std::ostream* os)
{
    *os << e.pcName;
}

// Tones, a noise burst and clicks.
AudioChannels TestSignal(int iNumChannels, int iNumFrames)
{
    AudioChannels a(iNumChannels, iNumFrames);
    for (int c = 0; c < iNumChannels; ++c)
    {
        std::vector<float> v = testsupport::sine(iNumFrames, 220.0 * (c + 1), kRate, 0.3);
        const std::vector<float> t = testsupport::sine(iNumFrames, 1375.0, kRate, 0.2, 0.5 * c);
        const std::vector<float> n = testsupport::noise(iNumFrames, 7 + c, 0.3);
        for (int i = 0; i < iNumFrames; ++i)
        {
            v[i] += t[i];
            if (i > iNumFrames / 3 && i < iNumFrames / 3 + 4000)
                v[i] += n[i];
            if (i % 9000 == 4500)
                v[i] += 0.8f;
        }
        a.set(c, v);
    }
    return a;
}

struct RunOptions
{
    bool bSetFactors = true;
    float fStretch = 1.0f;
    float fPitch = 1.0f;
    int iBlock = kBlock; // SetOutputBlockSize when not the created size
    int iExtraEvery = 0; // every n-th call gives this many frames more than asked
    bool bFlush = true;
    int iMaxCalls = 1 << 30;
    std::vector<int64_t>* pPositions = nullptr; // GetInputPosition after every block
};

// Feeds the whole signal block by block (as much as the engine asks for, sometimes more), then
// flushes. Returns the output of one channel per vector.
std::vector<std::vector<float>> RunEngine(CFluxanoUltaV3If& e, AudioChannels& in, const RunOptions& o,
                                          float* pfUsedStretch = nullptr)
{
    if (o.bSetFactors)
    {
        float s = o.fStretch;
        EXPECT_EQ(e.SetFactorsAdjustStretch(s, o.fPitch, false), kBvkNoError);
        if (pfUsedStretch)
            *pfUsedStretch = s;
    }
    if (o.iBlock != kBlock)
    {
        EXPECT_GE(e.SetOutputBlockSize(o.iBlock), 0);
    }
    const int C = static_cast<int>(in.data.size());
    std::vector<std::vector<float>> out(static_cast<size_t>(C));
    AudioChannels block(C, kBlock);
    int iPos = 0;
    for (int iCall = 0; iCall < o.iMaxCalls; ++iCall)
    {
        int n = e.GetInputFramesNeeded();
        if (o.iExtraEvery > 0 && iCall % 3 == 1)
            n += o.iExtraEvery;
        if (iPos + n > in.frames())
            break;
        // Near the end the rest goes with this call: it is queued and drained by Flush.
        const bool bLast = o.bFlush && in.frames() - iPos - n < n + 4096;
        if (bLast)
            n = in.frames() - iPos;
        EXPECT_EQ(e.Process(in.at(iPos), n, block.pp()), kBvkNoError);
        iPos += n;
        for (int c = 0; c < C; ++c)
            out[c].insert(out[c].end(), block.data[c].begin(), block.data[c].begin() + o.iBlock);
        if (o.pPositions)
            o.pPositions->push_back(e.GetInputPosition());
        if (bLast)
            break;
    }
    if (o.bFlush)
    {
        for (int R; (R = e.Flush(block.pp())) > 0;)
            for (int c = 0; c < C; ++c)
                out[c].insert(out[c].end(), block.data[c].begin(), block.data[c].begin() + R);
    }
    return out;
}

class EngineBlackBox : public ::testing::TestWithParam<EngineEntry>
{
protected:
    EnginePtr Make(int iBlock = kBlock)
    {
        CFluxanoUltaV3If* p = nullptr;
        const int r = GetParam().create(p, iBlock);
        EXPECT_EQ(r, kBvkNoError) << GetParam().pcName;
        return EnginePtr(r == kBvkNoError ? p : nullptr);
    }
    int Channels() const { return GetParam().iNumChannels; }
};

// Every engine of the table is built: a factory failure fails the test.
#define MAKE_OR_FAIL(var, ...)                                                                               \
    EnginePtr var = Make(__VA_ARGS__);                                                                       \
    ASSERT_NE(var, nullptr) << GetParam().pcName << " could not be made"

TEST_P(EngineBlackBox, WithoutFactorsTheOutputIsTheInputDelayedByTheLatency)
{
    if (GetParam().fUnityTolerance < 0.0f)
        GTEST_SKIP() << "output differs from the input by design";
    MAKE_OR_FAIL(e);
    AudioChannels in = TestSignal(Channels(), 20000);
    RunOptions o;
    o.bSetFactors = false;
    o.bFlush = false;
    const auto out = RunEngine(*e, in, o);
    // Without SetFactors nothing is dropped: the latency, N/2 + 2 frames, leads the output.
    const int L = 2050;
    ASSERT_GT(out[0].size(), static_cast<size_t>(L + 10000));
    for (int c = 0; c < Channels(); ++c)
    {
        for (int i = 0; i < L - 4; ++i)
            ASSERT_NEAR(out[c][i], 0.0f, 1e-4f) << c << " " << i;
        for (int i = 0; i < 10000; ++i)
            ASSERT_NEAR(out[c][i + L], in.data[c][i], GetParam().fUnityTolerance) << c << " " << i;
    }
}

TEST_P(EngineBlackBox, AtUnityTheOutputIsTheInputTailIncluded)
{
    if (GetParam().fUnityTolerance < 0.0f)
        GTEST_SKIP() << "output differs from the input by design";
    MAKE_OR_FAIL(e);
    const int I = 20000 + 300; // not a whole number of hops: the tail is less than a hop
    AudioChannels in = TestSignal(Channels(), I);
    const auto out = RunEngine(*e, in, RunOptions());
    // The latency is dropped from the head; the flushed tail is the real end of the input.
    ASSERT_GE(out[0].size(), static_cast<size_t>(I));
    for (int c = 0; c < Channels(); ++c)
    {
        for (int i = 0; i < I; ++i)
            ASSERT_NEAR(out[c][i], in.data[c][i], GetParam().fUnityTolerance) << c << " " << i;
        for (size_t j = I; j < out[c].size(); ++j)
            ASSERT_NEAR(out[c][j], 0.0f, 1e-3f) << c << " " << j;
    }
}

TEST_P(EngineBlackBox, FirstNeedPerCallNeedBufferedAndMaximum)
{
    if (!GetParam().bPolyphonic)
        GTEST_SKIP() << "the block front end's need and priming";
    MAKE_OR_FAIL(e);
    auto* pPoly = dynamic_cast<CFluxanoUltaV3*>(e.get());
    ASSERT_NE(pPoly, nullptr);
    CFluxanoCoreBase* pCore = pPoly->GetCore();
    ASSERT_EQ(pCore->GetFFTSize(), 4096);
    if (std::string(GetParam().pcName) == "Formant")
    {
        // The formant core primes half a split frame more (2560: four hops analysed, the fifth
        // processed) at the same latency and hops of 512: 511 - 2050 + 6 x 511 >= 1024 gives
        // 2560 + 6 x 512. The maximum: 2560 + 512 x ceil((1024 + 2050) / 27) = 2560 + 512 x 114.
        ASSERT_EQ(pCore->GetNumPrimingFrames(), 2560);
        ASSERT_EQ(pCore->GetLatency(), 2050);
        EXPECT_EQ(e->GetInputFramesNeeded(), 5632);
        float s = 1.0f;
        ASSERT_EQ(e->SetFactorsAdjustStretch(s, 1.0f, false), kBvkNoError);
        EXPECT_EQ(e->GetInputFramesNeeded(), 5632);
        AudioChannels in = TestSignal(Channels(), 5632 + 1024), out(Channels(), kBlock);
        ASSERT_EQ(e->Process(in.pp(), 5632, out.pp()), kBvkNoError);
        EXPECT_EQ(e->GetNumBufferedOutputFrames(), 510);
        EXPECT_EQ(e->GetInputFramesNeeded(), 1024);
        EXPECT_EQ(e->GetMaxInputFramesNeeded(), 60928);
        return;
    }
    ASSERT_EQ(pCore->GetNumPrimingFrames(), 2048);
    ASSERT_EQ(pCore->GetLatency(), 2050);
    // At 1/1 with hops of 512 a hop is estimated at 511 frames. The first block: 2048 priming
    // frames (three hops analysed, the fourth processed), then hops until a block stands beyond
    // the latency: 511 - 2050 + 6 x 511 >= 1024, so 2048 + 6 x 512 = 5120.
    EXPECT_EQ(e->GetInputFramesNeeded(), 5120);
    float s = 1.0f;
    ASSERT_EQ(e->SetFactorsAdjustStretch(s, 1.0f, false), kBvkNoError); // arms the latency drop
    EXPECT_EQ(e->GetInputFramesNeeded(), 5120);
    EXPECT_EQ(e->GetInputFramesNeeded(), 5120) << "a query changes nothing";
    AudioChannels in = TestSignal(Channels(), 5120 + 1024), out(Channels(), kBlock);
    ASSERT_EQ(e->Process(in.pp(), 5120, out.pp()), kBvkNoError);
    const bool bReduced = GetParam().bThroughFactory && std::string(GetParam().pcName) == "Reduced";
    // Standard: seven hops of 512 made 3584 frames; 2050 were dropped and 1024 delivered: 510 are
    // left. Reduced (hops of N/4 at 1/1): the priming frames are two hops, then three more; five
    // hops of 1024 made 4096 - 2050 frames, 1022 are left after the block.
    const int iBuffered = bReduced ? 1022 : 510;
    EXPECT_EQ(e->GetNumBufferedOutputFrames(), iBuffered);
    // Standard: 510 + 511 is short of a block, 510 + 2 x 511 is not: two hops, 1024 frames.
    // Reduced: 1022 + 1023 fills it: one hop of 1024.
    EXPECT_EQ(e->GetInputFramesNeeded(), 1024);
    ASSERT_EQ(e->Process(in.at(5120), 1024, out.pp()), kBvkNoError);
    EXPECT_EQ(e->GetNumBufferedOutputFrames(), iBuffered);
    // The minimum product 0.05625 on hops of 512 gives a synthesis hop of 28 (27 counted); with a
    // latency of 2050: 2048 + 512 x ceil((1024 + 2050) / 27) = 2048 + 512 x 114.
    if (bReduced)
        EXPECT_EQ(e->GetMaxInputFramesNeeded(), 2048 + 1024 * 55); // hops of 1024 and 57 (56)
    else
        EXPECT_EQ(e->GetMaxInputFramesNeeded(), 60416);
}

TEST_P(EngineBlackBox, LengthsAndPositionsFollowTheStretch)
{
    for (const float fStretch : {0.5f, 0.8f, 1.25f, 2.0f, 4.0f})
    {
        MAKE_OR_FAIL(e);
        const int iFrames = GetParam().bPolyphonic ? kSignalFrames : kMonoSignalFrames;
        AudioChannels in = TestSignal(Channels(), iFrames);
        RunOptions o;
        o.fStretch = fStretch;
        std::vector<int64_t> positions;
        o.pPositions = &positions;
        float s = 0.0f;
        const auto out = RunEngine(*e, in, o, &s);
        EXPECT_NEAR(s, fStretch, 0.01f * fStretch) << "the quantised stretch stays close";

        const double I = iFrames;
        const double dTotal = static_cast<double>(out[0].size());
        if (std::string(GetParam().pcName) == "Formant")
        {
            // Every input frame reaches the output; the flushed tail adds at most the priming span
            // (which the formant core's hops of 512 input frames round differently).
            const double P = dynamic_cast<CFluxanoUltaV3*>(e.get())->GetCore()->GetNumPrimingFrames();
            EXPECT_NEAR(dTotal, s * I, s * P) << fStretch;
        }
        else if (GetParam().bPolyphonic)
        {
            // Every input frame is fed in hops of A, the first block's first hop included;
            // Flush adds ((N/2)/S + 1) x A + N/2 frames beyond the input, rounded up to the next
            // whole hop, and the priming frames N/2 yield no output. Each fed frame yields s output
            // frames and the latency L is dropped once:
            //   total = s x (I + A + ((N/2)/S + 1) x A + (0, A]) - L,
            // give or take the resampler's fraction and the tail rounded up to a block.
            CFluxanoCoreBase* pCore = dynamic_cast<CFluxanoUltaV3*>(e.get())->GetCore();
            const double A = pCore->GetCurrentAnalysisHopSize(), S = pCore->GetCurrentSynthesisHopSize();
            const double N = pCore->GetFFTSize();
            const double L = pCore->GetLatency();
            const double dExtra = std::floor((N / 2) / S) + 1.0;
            const double dLow = s * (I + A + dExtra * A) - L - 4;
            const double dHigh = s * (I + 2 * A + dExtra * A) - L + 4;
            EXPECT_GE(dTotal, dLow) << fStretch;
            EXPECT_LE(dTotal, dHigh) << fStretch;
        }
        // The input position moves on by 1 / stretch input frames per output frame.
        ASSERT_GT(positions.size(), 9u);
        const size_t a = 4, b = positions.size() - 2;
        const double dRate = static_cast<double>(positions[b] - positions[a]) / ((b - a) * kBlock);
        EXPECT_NEAR(dRate * s, 1.0, 0.005) << fStretch;
    }
}

TEST_P(EngineBlackBox, OutputDoesNotDependOnBlockSizeOrChunking)
{
    AudioChannels in = TestSignal(Channels(), kSignalFrames);
    for (const float fStretch : {0.8f, 2.0f})
    {
        MAKE_OR_FAIL(a);
        MAKE_OR_FAIL(b);
        MAKE_OR_FAIL(c, 300);
        RunOptions o;
        o.fStretch = fStretch;
        const auto ref = RunEngine(*a, in, o);
        RunOptions small = o;
        small.iBlock = 256;
        small.iExtraEvery = 777;
        const auto outSmall = RunEngine(*b, in, small);
        RunOptions odd = o;
        odd.iBlock = 300;
        odd.iExtraEvery = 50;
        const auto outOdd = RunEngine(*c, in, odd); // created for 300-frame blocks
        for (int ch = 0; ch < Channels(); ++ch)
        {
            // The runs end at different places in the input; compare what all of them made.
            const size_t n = std::min({ref[ch].size(), outSmall[ch].size(), outOdd[ch].size()}) - 8192;
            ASSERT_GT(n, 10000u);
            for (size_t i = 0; i < n; ++i)
            {
                ASSERT_EQ(outSmall[ch][i], ref[ch][i]) << fStretch << " " << ch << " " << i;
                ASSERT_EQ(outOdd[ch][i], ref[ch][i]) << fStretch << " " << ch << " " << i;
            }
        }
    }
}

TEST_P(EngineBlackBox, ResetRunsLikeAFreshInstance)
{
    MAKE_OR_FAIL(fresh);
    MAKE_OR_FAIL(used);
    AudioChannels first = TestSignal(Channels(), 30000);
    AudioChannels second = TestSignal(Channels(), kSignalFrames / 2);
    RunOptions o;
    o.fStretch = 1.6f;
    o.fPitch = 0.8f;
    RunEngine(*used, first, o);
    EXPECT_EQ(used->Reset(), kBvkNoError);
    RunOptions o2;
    o2.fStretch = 0.7f;
    o2.fPitch = 1.2f;
    const auto a = RunEngine(*used, second, o2);
    const auto b = RunEngine(*fresh, second, o2);
    ASSERT_EQ(a[0].size(), b[0].size());
    for (int ch = 0; ch < Channels(); ++ch)
        for (size_t i = 0; i < a[ch].size(); ++i)
            ASSERT_EQ(a[ch][i], b[ch][i]) << ch << " " << i;
}

TEST_P(EngineBlackBox, NoAllocationWhileRunning)
{
    MAKE_OR_FAIL(e);
    AudioChannels in = TestSignal(Channels(), 40000), out(Channels(), kBlock);
    testsupport::ScopedAllocCounter counter;
    float s = 1.5f, p = 0.9f;
    EXPECT_EQ(e->SetFactorsAdjustStretch(s, 0.9f, false), kBvkNoError);
    EXPECT_EQ(e->SetFactorsAdjustPitch(1.5f, p, true), kBvkNoError);
    int iPos = 0;
    for (int k = 0; k < 12; ++k)
    {
        const int n = e->GetInputFramesNeeded();
        ASSERT_EQ(e->Process(in.at(iPos), n, out.pp()), kBvkNoError);
        iPos += n;
        if (k == 6)
        {
            s = 2.5f; // a change between blocks, also past the single-stage limit
            EXPECT_EQ(e->SetFactorsAdjustStretch(s, 3.0f, true), kBvkNoError);
        }
    }
    while (e->Flush(out.pp()) > 0)
    {
    }
    e->Reset();
    EXPECT_EQ(counter.allocations(), 0);
}

TEST_P(EngineBlackBox, LockedFactorChangesKeepEveryBlock)
{
    // Locked changes make the core correct its output position through the resampling ratio,
    // which then moves from hop to hop; the input asked for must still cover every block.
    MAKE_OR_FAIL(e);
    AudioChannels in = TestSignal(Channels(), 120000), out(Channels(), kBlock);
    const float pairs[][2] = {{1.5f, 0.9f}, {2.5f, 3.0f}, {0.6f, 0.5f}, {1.0f, 2.0f}, {3.0f, 0.7f}};
    int iPos = 0;
    for (int k = 0; k < 40; ++k)
    {
        if (k % 8 == 0)
        {
            float s = pairs[k / 8][0];
            ASSERT_EQ(e->SetFactorsAdjustStretch(s, pairs[k / 8][1], true), kBvkNoError) << k;
        }
        const int n = e->GetInputFramesNeeded();
        ASSERT_LE(n, e->GetMaxInputFramesNeeded());
        ASSERT_LE(iPos + n, in.frames());
        ASSERT_EQ(e->Process(in.at(iPos), n, out.pp()), kBvkNoError) << k;
        iPos += n;
    }
}

TEST_P(EngineBlackBox, EveryFailedAllocationInCreateIsCleanedUp)
{
    if (!GetParam().bThroughFactory)
        GTEST_SKIP() << "not made by the factory";
    MAKE_OR_FAIL(probe);
    probe.reset();
    for (int64_t k = 0;; ++k)
    {
        testsupport::ScopedAllocCounter counter(k);
        CFluxanoUltaV3If* p = reinterpret_cast<CFluxanoUltaV3If*>(0x1);
        const int r = GetParam().create(p, kBlock);
        if (r == kBvkNoError)
        {
            ASSERT_NE(p, nullptr);
            CFluxanoUltaV3If::Destroy(p);
            EXPECT_EQ(counter.stats().iLive, 0);
            EXPECT_GT(k, 5) << "the engine allocates its buffers through the hooks";
            break;
        }
        ASSERT_EQ(r, kBvkMemError) << k;
        ASSERT_EQ(p, nullptr) << k;
        ASSERT_EQ(counter.stats().iLive, 0) << "leak after failing allocation " << k;
        ASSERT_LT(k, 100000);
    }
}

// The polyphonic front end's guarded edges (the monophonic engine has its own).

TEST_P(EngineBlackBox, ProcessWorksOutTheNeedItself)
{
    if (!GetParam().bPolyphonic)
        GTEST_SKIP() << "edges of the polyphonic front end";
    MAKE_OR_FAIL(e);
    MAKE_OR_FAIL(twin);
    AudioChannels in = TestSignal(Channels(), 40000), out(Channels(), kBlock), outTwin(Channels(), kBlock);
    // No query yet: zero frames are not enough for the first block.
    EXPECT_EQ(e->Process(in.pp(), 0, out.pp()), kBvkInvalidArgument);
    EXPECT_EQ(e->GetNumBufferedOutputFrames(), 0);
    // A need asked before SetFactors is stale after it.
    const int iStale = e->GetInputFramesNeeded();
    float s = 0.5f;
    ASSERT_EQ(e->SetFactorsAdjustStretch(s, 1.0f, false), kBvkNoError);
    float s2 = 0.5f;
    ASSERT_EQ(twin->SetFactorsAdjustStretch(s2, 1.0f, false), kBvkNoError);
    const int iFresh = twin->GetInputFramesNeeded();
    ASSERT_LT(iStale, iFresh);
    EXPECT_EQ(e->Process(in.pp(), iStale, out.pp()), kBvkInvalidArgument);
    EXPECT_EQ(e->GetNumBufferedOutputFrames(), 0) << "nothing consumed";
    // The engine goes on exactly like one that was asked properly.
    int iPos = 0;
    for (int k = 0; k < 6; ++k)
    {
        const int n = twin->GetInputFramesNeeded();
        ASSERT_EQ(twin->Process(in.at(iPos), n, outTwin.pp()), kBvkNoError);
        ASSERT_EQ(e->Process(in.at(iPos), n, out.pp()), kBvkNoError);
        iPos += n;
        for (int c = 0; c < Channels(); ++c)
            ASSERT_EQ(out.data[c], outTwin.data[c]) << k;
    }
}

TEST_P(EngineBlackBox, RefusedFactorsChangeNothing)
{
    // A refused pair leaves the engine exactly as it was: the same need, the same input position,
    // and output identical to a twin that never saw the pair. Below the minimum product every
    // polyphonic engine refuses; (0.0282, 2) passes the core's product check but its first block
    // would need more input than the front end's room.
    if (!GetParam().bPolyphonic)
        GTEST_SKIP() << "the monophonic engine takes every pair";
    MAKE_OR_FAIL(e);
    MAKE_OR_FAIL(twin);
    struct Pair
    {
        float fStretch, fPitch;
    };
    const Pair pairs[] = {{0.05f, 1.0f}, {0.0282f, 2.0f}};
    auto refuse = [&](const char* pcWhen)
    {
        for (const Pair& pr : pairs)
            for (const bool bLock : {false, true})
            {
                float s = pr.fStretch;
                EXPECT_EQ(e->SetFactorsAdjustStretch(s, pr.fPitch, bLock), kBvkFactorsRefused)
                    << pcWhen << " " << pr.fStretch << " " << pr.fPitch << " " << bLock;
                EXPECT_EQ(s, pr.fStretch) << pcWhen;
                float p = pr.fPitch;
                EXPECT_EQ(e->SetFactorsAdjustPitch(pr.fStretch, p, bLock), kBvkFactorsRefused)
                    << pcWhen << " " << pr.fStretch << " " << pr.fPitch << " " << bLock;
                EXPECT_EQ(p, pr.fPitch) << pcWhen;
            }
        EXPECT_EQ(e->GetInputPosition(), twin->GetInputPosition()) << pcWhen;
        EXPECT_EQ(e->GetInputFramesNeeded(), twin->GetInputFramesNeeded()) << pcWhen;
    };
    AudioChannels in = TestSignal(Channels(), 120000), out(Channels(), kBlock), outTwin(Channels(), kBlock);
    int iPos = 0;
    auto runBoth = [&](int iBlocks, const char* pcWhen)
    {
        for (int k = 0; k < iBlocks; ++k)
        {
            const int n = twin->GetInputFramesNeeded();
            ASSERT_EQ(e->GetInputFramesNeeded(), n) << pcWhen << " " << k;
            ASSERT_EQ(twin->Process(in.at(iPos), n, outTwin.pp()), kBvkNoError) << pcWhen << " " << k;
            ASSERT_EQ(e->Process(in.at(iPos), n, out.pp()), kBvkNoError) << pcWhen << " " << k;
            iPos += n;
            for (int c = 0; c < Channels(); ++c)
                ASSERT_EQ(out.data[c], outTwin.data[c]) << pcWhen << " block " << k << " channel " << c;
            ASSERT_EQ(e->GetInputPosition(), twin->GetInputPosition()) << pcWhen << " " << k;
        }
    };
    refuse("before any factors");
    runBoth(2, "at the defaults");
    for (const bool bLock : {false, true})
    {
        float s = 1.3f, s2 = 1.3f;
        ASSERT_EQ(e->SetFactorsAdjustStretch(s, 0.9f, bLock), kBvkNoError);
        ASSERT_EQ(twin->SetFactorsAdjustStretch(s2, 0.9f, bLock), kBvkNoError);
        runBoth(3, "after a change");
        refuse("mid-stream");
        runBoth(6, "after the refusals");
    }
}

TEST_P(EngineBlackBox, IdenticalAndInvertedChannelsStaySoThroughTransients)
{
    // Every channel takes channel 0's phase rotation of each peak, so a stereo pair that is one
    // signal (or one signal and its inverse) stays so, onsets and all, at any factors.
    if (Channels() != 2)
        GTEST_SKIP() << "a one-channel engine";
    const int I = 44100;
    const std::vector<float> tones = TestSignal(1, I).data[0];
#ifdef FLUXANO_SANITIZE_BUILD
    const float stretches[] = {0.7f, 2.0f};
#else
    const float stretches[] = {0.7f, 1.5f, 2.0f};
#endif
    for (const bool bInverted : {false, true})
        for (const float fStretch : stretches)
            for (const float fPitch : {1.0f, 1.26f})
            {
                MAKE_OR_FAIL(e);
                AudioChannels in(2, I);
                std::vector<float> other = tones;
                if (bInverted)
                    for (float& f : other)
                        f = -f;
                in.set(0, tones);
                in.set(1, other);
                RunOptions o;
                o.fStretch = fStretch;
                o.fPitch = fPitch;
                const auto out = RunEngine(*e, in, o);
                double dSignal = 0.0, dDiff = 0.0;
                for (size_t i = 0; i < out[0].size(); ++i)
                {
                    const double l = out[0][i], r = out[1][i];
                    dSignal += l * l;
                    dDiff += bInverted ? (l + r) * (l + r) : (l - r) * (l - r);
                }
                ASSERT_GT(dSignal, 0.0);
                const double dDb = 10.0 * std::log10(std::max(dDiff, 1e-300) / dSignal);
                EXPECT_LT(dDb, -110.0) << (bInverted ? "inverted" : "identical") << " at stretch " << fStretch
                                       << ", pitch " << fPitch << ": " << dDb << " dB";
            }
}

TEST_P(EngineBlackBox, OutputStaysFiniteForInputUpToTwoToTheSixteen)
{
    // The caller clamps what reaches the engine to magnitude 2^16; every engine must turn such
    // input into finite output: a full-scale square (all its energy in few bins, every frame) and
    // full-scale noise (everything in every bin), at factors that stretch, squeeze and shift.
    const float kFull = 65536.0f;
    const int I = 30000;
    std::vector<float> square(I), noise = testsupport::noise(I, 17u, kFull);
    for (int i = 0; i < I; ++i)
        square[i] = (i / 110) % 2 == 0 ? kFull : -kFull;
#ifdef FLUXANO_SANITIZE_BUILD
    const float pairs[][2] = {{0.5f, 2.0f}, {2.5f, 0.5f}};
#else
    const float pairs[][2] = {{1.0f, 1.0f}, {0.5f, 2.0f}, {2.5f, 0.5f}, {0.3f, 1.0f}};
#endif
    for (const bool bSquare : {true, false})
        for (const auto& pr : pairs)
        {
            MAKE_OR_FAIL(e);
            AudioChannels in(Channels(), I);
            for (int c = 0; c < Channels(); ++c)
                in.set(c, bSquare ? square : noise);
            RunOptions o;
            o.fStretch = pr[0];
            o.fPitch = pr[1];
            const auto out = RunEngine(*e, in, o);
            for (int c = 0; c < Channels(); ++c)
            {
                ASSERT_GT(out[c].size(), 0u);
                for (size_t i = 0; i < out[c].size(); ++i)
                    ASSERT_TRUE(std::isfinite(out[c][i]))
                        << (bSquare ? "square" : "noise") << " at " << pr[0] << " x " << pr[1] << ", channel "
                        << c << ", frame " << i << ": " << out[c][i];
            }
        }
}

TEST(EngineFactors, AFirstPairThatDoesNotFitLeavesTheDefaultsInForce)
{
    // Minimum product 1.5: stretch 0.375 at pitch 4 passes the product check, but a block at pitch
    // 4 would need more input than the front end holds. The engine must go on at 1.0 and 1.0.
    CFluxanoUltaV3If* p = nullptr;
    CFluxanoUltaV3If* q = nullptr;
    ASSERT_EQ(CFluxanoUltaV3If::Create(p, kBlock, 1, kBvkModePolyStandard, kRate, 1.5f), kBvkNoError);
    ASSERT_EQ(CFluxanoUltaV3If::Create(q, kBlock, 1, kBvkModePolyStandard, kRate, 1.5f), kBvkNoError);
    EnginePtr e(p), twin(q);
    float s = 0.375f;
    EXPECT_EQ(e->SetFactorsAdjustStretch(s, 4.0f, false), kBvkFactorsRefused);
    EXPECT_EQ(s, 0.375f);
    EXPECT_EQ(dynamic_cast<CFluxanoUltaV3&>(*e).GetCore()->GetPitchFactor(), 1.0f);
    AudioChannels in = TestSignal(1, 40000), out(1, kBlock), outTwin(1, kBlock);
    int iPos = 0;
    for (int k = 0; k < 8; ++k)
    {
        const int n = twin->GetInputFramesNeeded();
        ASSERT_EQ(e->GetInputFramesNeeded(), n) << k;
        ASSERT_EQ(twin->Process(in.at(iPos), n, outTwin.pp()), kBvkNoError) << k;
        ASSERT_EQ(e->Process(in.at(iPos), n, out.pp()), kBvkNoError) << k;
        ASSERT_EQ(out.data[0], outTwin.data[0]) << k;
        iPos += n;
    }
}

TEST_P(EngineBlackBox, InputBeyondTheFifoIsRefused)
{
    if (!GetParam().bPolyphonic)
        GTEST_SKIP() << "edges of the polyphonic front end";
    MAKE_OR_FAIL(e);
    const int iMax = e->GetMaxInputFramesNeeded();
    AudioChannels in = TestSignal(Channels(), iMax + 1), out(Channels(), kBlock);
    EXPECT_EQ(e->Process(in.pp(), iMax + 1, out.pp()), kBvkInvalidArgument);
    EXPECT_EQ(e->GetNumBufferedOutputFrames(), 0);
    // All of the room is fine.
    EXPECT_EQ(e->Process(in.pp(), iMax, out.pp()), kBvkNoError);
    // What is queued counts: the room is now smaller.
    const int iHeld = iMax - e->GetInputFramesNeeded(); // GetInputFramesNeeded is 0 or small here
    (void)iHeld;
    EXPECT_EQ(e->Process(in.pp(), iMax, out.pp()), kBvkInvalidArgument);
}

TEST_P(EngineBlackBox, MaximumNeedBoundsEveryAcceptedPair)
{
    if (!GetParam().bPolyphonic)
        GTEST_SKIP() << "the polyphonic front end's maximum need";
    MAKE_OR_FAIL(probe);
    const int iMax = probe->GetMaxInputFramesNeeded();
    // The pair the earlier reading let through: 82432 frames for the first block.
    float s = 0.0282f;
    const int r = probe->SetFactorsAdjustStretch(s, 2.0f, false);
    if (r == kBvkNoError)
        EXPECT_LE(probe->GetInputFramesNeeded(), iMax);
    else
        EXPECT_EQ(s, 0.0282f) << "a refused pair leaves the argument";

    AudioChannels in = TestSignal(Channels(), 4 * iMax), out(Channels(), kBlock);
    int iAccepted = 0;
    MAKE_OR_FAIL(e);
    for (const float fPitch : {0.25f, 0.5f, 1.0f, 1.5f, 2.0f, 4.0f})
        for (const float fProduct : {0.05625f, 0.06f, 0.1f, 0.3f, 1.0f, 3.0f, 7.0f, 16.0f})
        {
            e->Reset();
            float fStretch = fProduct / fPitch;
            if (e->SetFactorsAdjustStretch(fStretch, fPitch, false) != kBvkNoError)
                continue;
            ++iAccepted;
            int iPos = 0;
            for (int k = 0; k < 3; ++k)
            {
                const int n = e->GetInputFramesNeeded();
                ASSERT_LE(n, iMax) << fProduct << " " << fPitch;
                ASSERT_LE(iPos + n, in.frames());
                ASSERT_EQ(e->Process(in.at(iPos), n, out.pp()), kBvkNoError) << fProduct << " " << fPitch;
                iPos += n;
            }
        }
    // The pairs of the plug-in's ranges (stretch and pitch 0.25 to 4) are all taken.
    EXPECT_GE(iAccepted, 30);
    for (const float fPitch : {0.25f, 4.0f})
        for (const float fStretch : {0.25f, 4.0f})
        {
            e->Reset();
            float fs = fStretch;
            EXPECT_EQ(e->SetFactorsAdjustStretch(fs, fPitch, false), kBvkNoError)
                << fStretch << " " << fPitch;
        }
}

TEST_P(EngineBlackBox, ArgumentEdges)
{
    if (!GetParam().bPolyphonic)
        GTEST_SKIP() << "edges of the polyphonic front end";
    MAKE_OR_FAIL(e);
    AudioChannels in = TestSignal(Channels(), 8000), out(Channels(), kBlock);
    EXPECT_EQ(e->Flush(out.pp()), kBvkNotAvailable) << "nothing was processed";
    EXPECT_EQ(e->SetOutputBlockSize(0), kBvkNotAvailable);
    EXPECT_EQ(e->SetOutputBlockSize(-3), kBvkNotAvailable);
    EXPECT_EQ(e->SetOutputBlockSize(kBlock + 1), kBvkNotAvailable);
    EXPECT_EQ(e->SetOutputBlockSize(2048), kBvkNotAvailable);
    const int n = e->GetInputFramesNeeded();
    EXPECT_EQ(e->Process(nullptr, n, out.pp()), kBvkInvalidArgument);
    EXPECT_EQ(e->Process(in.pp(), n, nullptr), kBvkInvalidArgument);
    EXPECT_EQ(e->Process(in.pp(), -1, out.pp()), kBvkInvalidArgument);
    float s = NAN;
    EXPECT_EQ(e->SetFactorsAdjustStretch(s, 1.0f, false), kBvkFactorsRefused);
    s = -2.0f;
    EXPECT_EQ(e->SetFactorsAdjustStretch(s, -1.0f, false), kBvkFactorsRefused);
    s = 0.05f;
    EXPECT_EQ(e->SetFactorsAdjustStretch(s, 1.0f, false), kBvkFactorsRefused);
    EXPECT_EQ(s, 0.05f);
    // The block size stays what it was: one block per call.
    EXPECT_EQ(e->Process(in.pp(), n, out.pp()), kBvkNoError);
    EXPECT_EQ(e->SetOutputBlockSize(256), e->GetInputFramesNeeded());
    const int n2 = e->GetInputFramesNeeded();
    EXPECT_EQ(e->Process(n2 > 0 ? in.at(n) : nullptr, n2, out.pp()), kBvkNoError);
}

TEST_P(EngineBlackBox, ResetForgetsTheStretchOfPositions)
{
    MAKE_OR_FAIL(used);
    MAKE_OR_FAIL(fresh);
    AudioChannels in = TestSignal(Channels(), 30000), out(Channels(), kBlock);
    RunOptions o;
    o.fStretch = 2.0f;
    o.bFlush = false;
    o.iMaxCalls = 4;
    RunEngine(*used, in, o);
    used->Reset();
    // Both now run at 1.0 without SetFactors, in blocks that leave output buffered.
    RunOptions plain;
    plain.bSetFactors = false;
    plain.iBlock = 700;
    plain.bFlush = false;
    plain.iMaxCalls = 3;
    std::vector<int64_t> a, b;
    plain.pPositions = &a;
    RunEngine(*used, in, plain);
    plain.pPositions = &b;
    RunEngine(*fresh, in, plain);
    EXPECT_EQ(a, b);
}

TEST_P(EngineBlackBox, InputPositionKeepsEveryFrameFarIntoTheStream)
{
    if (!GetParam().bPolyphonic)
        GTEST_SKIP() << "positions of the polyphonic cores";
    MAKE_OR_FAIL(e);
    AudioChannels in = TestSignal(Channels(), 20000), out(Channels(), kBlock);
    float s = 1.7f;
    ASSERT_EQ(e->SetFactorsAdjustStretch(s, 1.0f, false), kBvkNoError);
    for (int k = 0; k < 3; ++k)
        ASSERT_EQ(e->Process(in.pp(), e->GetInputFramesNeeded(), out.pp()), kBvkNoError);
    const int64_t iBefore = e->GetInputPosition();
    // Move the stream 2^33 frames on, far past 32-bit counts and float precision.
    CFluxanoCoreBase* pCore = dynamic_cast<CFluxanoUltaV3*>(e.get())->GetCore();
    const int64_t iJump = int64_t(1) << 33;
    pCore->SetAnalysisPosition(pCore->GetAnalysisPosition() + iJump);
    EXPECT_EQ(e->GetInputPosition() - iBefore, iJump);
}

INSTANTIATE_TEST_SUITE_P(Engines, EngineBlackBox, ::testing::ValuesIn(kEngines),
                         [](const ::testing::TestParamInfo<EngineEntry>& i)
                         { return std::string(i.param.pcName); });
} // namespace
