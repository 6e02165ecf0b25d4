/*
 * Replaces the engine with one that only counts and copies: Create records its arguments in g_fake
 * and hands out a CFakeEngine, Process appends each channel's input to g_fake.received and fills
 * each output frame with the received frame fakeSourceFrame picks, and the setters only record
 * what they are told. Frames taken and made are counted so that GetInputFramesNeeded asks for
 * exactly what the next block lacks. g_fake outlives every engine, so a second engine in one test
 * appends to the same received frames.
 */
#include "FakeEngine.h"

#include <algorithm>
#include <cmath>

FakeEngineControl g_fake;

namespace
{
class CFakeEngine : public CFluxanoUltaV3If
{
public:
    CFakeEngine(int block, int channels) : m_block(block), m_channels(channels) {}

    int Process(float** ppfIn, int iNumInFrames, float** ppfOut) override
    {
        // Counted before any check, so failing calls count too: failProcessFrom = 2 lets calls 0
        // and 1 work.
        const int call = g_fake.processCalls++;
        if (g_fake.failProcessFrom >= 0 && call >= g_fake.failProcessFrom)
            return kBvkInvalidArgument;
        if (iNumInFrames < GetInputFramesNeeded() || !ppfOut || (iNumInFrames > 0 && !ppfIn))
            return kBvkInvalidArgument;
        m_input += iNumInFrames;
        g_fake.received.resize(static_cast<size_t>(m_channels));
        for (int c = 0; c < m_channels; ++c)
        {
            auto& received = g_fake.received[static_cast<size_t>(c)];
            if (iNumInFrames > 0)
                received.insert(received.end(), ppfIn[c], ppfIn[c] + iNumInFrames);
            // With nothing received yet last is -1 and the output is 0; otherwise the source frame
            // is capped at the last one received.
            const long long last = static_cast<long long>(received.size()) - 1;
            for (int i = 0; i < m_block; ++i)
            {
                const long long source = std::min(fakeSourceFrame(m_output + i, stretch()), last);
                ppfOut[c][i] = source >= 0 ? received[static_cast<size_t>(source)] : 0.0f;
            }
        }
        m_output += m_block;
        return kBvkNoError;
    }
    int SetOutputBlockSize(int n) override
    {
        // The block can only shrink; a larger size is refused with -1.
        if (n > m_block)
            return -1;
        m_block = n;
        return GetInputFramesNeeded();
    }
    int GetInputFramesNeeded() override
    {
        // A failing engine with failingNeedsInput 0 asks for no input, so its caller must not wait
        // for any.
        if (g_fake.failProcessFrom >= 0 && g_fake.processCalls >= g_fake.failProcessFrom &&
            !g_fake.failingNeedsInput)
            return 0;
        // Input the next block needs, beyond what was taken already.
        const long long total =
            static_cast<long long>(std::ceil((m_output + m_block) / static_cast<double>(stretch())));
        // Example: block 1024 at stretch 0.25 needs ceil(1024 / 0.25) = 4096 frames for its first
        // block; at stretch 4, 256.
        return total > m_input ? static_cast<int>(total - m_input) : 0;
    }
    int GetMaxInputFramesNeeded() override
    {
        // Without an override, a block of 1024 answers ceil(1024 / 0.05625) + 1 = 18206.
        return g_fake.maxInput ? *g_fake.maxInput : static_cast<int>(std::ceil(m_block / 0.05625)) + 1;
    }
    int SetFactorsAdjustStretch(float&, float, bool) override { return 0; }
    int SetFactorsAdjustPitch(float fStretch, float& rfPitch, bool) override
    {
        g_fake.stretch = fStretch;
        rfPitch = std::round(rfPitch * 1000.0f) / 1000.0f; // the engine adjusts the pitch a little
        g_fake.pitch = rfPitch;
        return 0;
    }
    int SetFormantFactor(float f) override
    {
        g_fake.formantFactor = f;
        return 0;
    }
    int SetEnvelopeOrder(int order) override
    {
        g_fake.envelopeOrder = order;
        return 0;
    }
    int Reset() override { return 0; }
    int Flush(float**) override { return -1; }
    int GetNumBufferedOutputFrames() override { return 0; }
    int SetStereoInputMode(int) override { return 0; }
    int64_t GetInputPosition() override { return 0; }
    int SetTwoStageMode(bool, bool) override { return 0; }

private:
    // g_fake.stretch is 0 until SetFactorsAdjustPitch runs, and the fake then works at 1.
    static float stretch() { return g_fake.stretch > 0 ? g_fake.stretch : 1.0f; }

    int m_block;
    int m_channels;
    long long m_input = 0;
    long long m_output = 0;
};
} // namespace

int CFluxanoUltaV3If::Create(CFluxanoUltaV3If*& rpInstance, int iMaxOutBlockSize, int iNumChannels, int iMode,
                             float fSampleRate, float fMinStretchPitchProduct)
{
    rpInstance = nullptr;
    // Recorded before any check, so tests can read what was asked for even when creation fails.
    ++g_fake.creates;
    g_fake.mode = iMode;
    g_fake.blockSize = iMaxOutBlockSize;
    g_fake.channels = iNumChannels;
    g_fake.sampleRate = fSampleRate;
    g_fake.minProduct = fMinStretchPitchProduct;
    // Written as a negation so that a NaN rate is refused too.
    if (!(fSampleRate >= 8000.0f && fSampleRate <= 384000.0f))
        return kBvkInvalidSampleRate;
    if (g_fake.createResult != 0)
        return g_fake.createResult;
    rpInstance = new CFakeEngine(iMaxOutBlockSize, iNumChannels);
    ++g_fake.live;
    return kBvkNoError;
}

int CFluxanoUltaV3If::Destroy(CFluxanoUltaV3If* pInstance)
{
    // Only a non-null instance is counted, so live is engines created minus engines destroyed.
    if (pInstance)
    {
        ++g_fake.destroys;
        --g_fake.live;
    }
    delete pInstance;
    return kBvkNoError;
}
