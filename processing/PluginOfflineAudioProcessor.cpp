#include "PluginOfflineAudioProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace brenvik
{
namespace fluxanoAAX
{
namespace
{
float plainValueOr(juce::AudioProcessor& processor, const char* name, float fallback)
{
    auto* parameter = findAudioParameterFloat(processor, name);
    return parameter ? parameter->getPlainValue() : fallback;
}

// start + length, or the largest int64 when the sum would not fit. length is a whole number of
// frames, at least 0. Checked against the limit before adding: no wider integer type is needed.
int64_t addSaturating(int64_t start, double length)
{
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    // The room above start, exact in unsigned arithmetic even for a negative start.
    const uint64_t room = static_cast<uint64_t>(kMax) - static_cast<uint64_t>(start);
    constexpr double kTwoTo64 = 18446744073709551616.0;
    if (!(length < kTwoTo64) || static_cast<uint64_t>(length) > room)
        return kMax;
    const uint64_t add = static_cast<uint64_t>(length);
    if (add <= static_cast<uint64_t>(kMax))
        return start + static_cast<int64_t>(add); // start < kMax - add: no overflow
    // Only a negative start leaves room for more than kMax: add it in two steps that each fit.
    return (start + kMax) + static_cast<int64_t>(add - static_cast<uint64_t>(kMax));
}

void debugLine(const juce::String& text)
{
    std::fputs((text + "\n").toRawUTF8(), stderr);
    std::fflush(stderr);
}
} // namespace

PluginOfflineAudioProcessor::PluginOfflineAudioProcessor(PluginProcessor* processor)
    : OfflineAudioProcessor(processor), m_Processor(processor)
{
}

PluginOfflineAudioProcessor::~PluginOfflineAudioProcessor()
{
    setProcessingState(false);
    destroyEngine();
    m_InputFifo.Free();
    m_OutputFifo.Free();
}

void PluginOfflineAudioProcessor::setProcessingState(bool processing)
{
    if (auto* provider = dynamic_cast<ProcessingStateProvider*>(m_pAudioProcessor))
        provider->setProcessing(processing);
}

void PluginOfflineAudioProcessor::destroyEngine()
{
    CFluxanoUltaV3If::Destroy(m_pEngine);
    m_pEngine = nullptr;
}

void PluginOfflineAudioProcessor::prepareToPlay(double sampleRate, int maximumBlockSize)
{
    setProcessingState(false);
    destroyEngine();
    m_InputFifo.Free();
    m_OutputFifo.Free();
    m_iNumReplacedSamples = 0;
    if (m_Processor)
        m_Processor->setReplacedInputSamples(0);

    const int engineMode = (m_Processor && plainValueOr(*m_Processor, "Mode", 0.0f) == 1.0f)
                               ? kBvkModeMono
                               : kBvkModePolyFormant;
    m_iEngineBlockSize = maximumBlockSize;
    m_iRenderError = CFluxanoUltaV3If::Create(m_pEngine, maximumBlockSize, m_iNumInputChannels, engineMode,
                                              static_cast<float>(sampleRate), kMinStretchPitchProduct);
    debugLine("PluginOfflineAudioProcessor::prepareToPlay::getTotalNumInputChannels() : " +
              juce::String(m_iNumInputChannels));

    if (m_iRenderError == kBvkNoError && m_pEngine == nullptr)
        m_iRenderError = kBvkMemError;
    if (m_iRenderError != kBvkNoError)
    {
        // Without an engine there is nothing to size the FIFOs for and no render runs.
        destroyEngine();
        return;
    }

    const int maxInput = m_pEngine->GetMaxInputFramesNeeded();
    // A FIFO refuses capacities it cannot hold (false) and throws when memory runs out: either way
    // no render runs.
    bool sized = false;
    try
    {
        sized = m_InputFifo.Init(m_iNumInputChannels, maxInput, 0, true) &&
                m_OutputFifo.Init(m_iNumInputChannels, 4 * m_iEngineBlockSize + 1, 0, true);
        if (sized)
        {
            m_InputBlock.SetSize(m_iNumInputChannels, maxInput, true);
            m_OutputBlock.SetSize(m_iNumInputChannels, m_iEngineBlockSize, true);
        }
    }
    catch (const std::bad_alloc&)
    {
        sized = false;
    }
    if (!sized)
    {
        destroyEngine();
        m_InputFifo.Free();
        m_OutputFifo.Free();
        m_iRenderError = kBvkMemError;
        return;
    }
    setProcessingState(true);
}

void PluginOfflineAudioProcessor::releaseResources()
{
    setProcessingState(false);
    destroyEngine();
    m_InputFifo.Free();
    m_OutputFifo.Free();
    if (m_iRenderError == kBvkNoError)
        m_iRenderError = kBvkInvalidState; // the next render must be prepared again
}

void PluginOfflineAudioProcessor::process(juce::AudioSourceChannelInfo& info, int& numInputSamplesConsumed)
{
    // Nothing is consumed or produced without a working engine: the caller sees the render error.
    if (m_pEngine == nullptr || m_Processor == nullptr || info.buffer == nullptr ||
        m_iRenderError != kBvkNoError)
        return;
    juce::AudioBuffer<float>& buffer = *info.buffer;
    const int windowFrames = buffer.getNumSamples();
    if (buffer.getNumChannels() < m_iNumInputChannels)
    {
        m_iRenderError = kBvkInvalidNumChannels;
        return;
    }

    const float stretch = plainValueOr(*m_Processor, "Stretch", 1.0f);
    float pitch = plainValueOr(*m_Processor, "Pitch", 1.0f);
    const float voicing = plainValueOr(*m_Processor, "Voicing", 0.5f);
    auto* formant = findAudioParameterFloat(*m_Processor, "FormantPreservation");
    const bool formantOn = formant == nullptr || static_cast<int>(formant->getPlainValue() * 1000.0f) == 1000;

    m_pEngine->SetFactorsAdjustPitch(stretch, pitch, false);
    m_pEngine->SetEnvelopeOrder(envelopeOrderForVoicing(voicing));
    m_pEngine->SetFormantFactor(formantOn ? pitch : 1.0f);

    float* const* writePointers = buffer.getArrayOfWritePointers();
    float** channels = const_cast<float**>(writePointers);
    const int consumed = juce::jmax(0, juce::jmin(windowFrames, m_pEngine->GetInputFramesNeeded()));
    // One NaN or absurd sample would spread through the vocoder's sums into thousands of output
    // frames: the engine gets only finite samples within its bound. Each input frame is consumed
    // once, so each is counted once.
    int replaced = 0;
    for (int channel = 0; channel < m_iNumInputChannels; ++channel)
        replaced += replaceUnusableSamples(channels[channel], consumed);
    if (replaced > 0)
    {
        m_iNumReplacedSamples += replaced;
        m_Processor->setReplacedInputSamples(m_iNumReplacedSamples);
    }
    if (!m_InputFifo.Write(channels, consumed))
    {
        m_iRenderError = kBvkInvalidState;
        return;
    }
    numInputSamplesConsumed = consumed;

    // Output beyond the window stays in the FIFO for the next call: the host's buffer holds one
    // window and no more.
    while (m_OutputFifo.GetNumFramesAvailable() < windowFrames &&
           m_OutputFifo.GetNumFramesAvailable() <= m_OutputFifo.GetCapacity() - m_iEngineBlockSize)
    {
        const int needed = m_pEngine->GetInputFramesNeeded();
        if (needed < 0 || needed > m_InputBlock.m_iNumFrames)
        {
            // More than the engine said it could ever need: the input block cannot hold it.
            m_iRenderError = kBvkInvalidState;
            break;
        }
        if (!m_InputFifo.Read(m_InputBlock.m_ppT, needed))
            break; // this window's input is used up
        const int result = m_pEngine->Process(m_InputBlock.m_ppT, needed, m_OutputBlock.m_ppT);
        if (result != kBvkNoError)
        {
            // A failing engine would keep this loop (and the host's) going forever.
            m_iRenderError = result;
            break;
        }
        if (!m_OutputFifo.Write(m_OutputBlock.m_ppT, m_iEngineBlockSize) || !m_OutputFifo.Commit())
        {
            m_iRenderError = kBvkInvalidState;
            break;
        }
    }

    // Input still pending is copied now, before the buffer that holds it is overwritten.
    if (!m_InputFifo.Commit())
        m_iRenderError = kBvkInvalidState;

    const int produced = juce::jmin(m_OutputFifo.GetNumFramesAvailable(), windowFrames);
    m_OutputFifo.Read(channels, produced);
    // Output channels beyond the input's carry no audio of the render.
    for (int channel = m_iNumInputChannels; channel < buffer.getNumChannels(); ++channel)
        juce::FloatVectorOperations::clear(channels[channel], windowFrames);
    info.numSamples = produced;
}

void PluginOfflineAudioProcessor::translateOutputBounds(int64_t srcStart, int64_t srcEnd, int64_t& dstStart,
                                                        int64_t& dstEnd)
{
    const float stretch = m_Processor ? plainValueOr(*m_Processor, "Stretch", 1.0f) : 1.0f;

    // Ranges may span the whole int64 line: the length is computed unsigned and the end saturates
    // instead of overflowing; a negative length counts as 0.
    const uint64_t length =
        srcEnd > srcStart ? static_cast<uint64_t>(srcEnd) - static_cast<uint64_t>(srcStart) : 0;
    const double outputLength = std::round(static_cast<double>(length) * static_cast<double>(stretch));
    dstStart = srcStart;
    dstEnd = addSaturating(srcStart, outputLength);
    m_iClipLength = static_cast<int64_t>(std::min<uint64_t>(length, std::numeric_limits<int64_t>::max()));

    const double rate = m_Processor ? m_Processor->getSampleRate() : 0.0;
    const double seconds = rate > 0.0 ? static_cast<double>(m_iClipLength) / rate : 0.0;
    if (m_Processor)
        m_Processor->setClipLengthSeconds(seconds);

    debugLine("m_iClipLength = " + juce::String(m_iClipLength));
    debugLine("sampleRate = " + juce::String(m_dSampleRate));
    debugLine("m_Processor sampleRate = " + juce::String(rate));
}

int PluginOfflineAudioProcessor::setOutputBlockSize(int numOutputFrames)
{
    return m_pEngine ? m_pEngine->SetOutputBlockSize(numOutputFrames) : numOutputFrames;
}

int PluginOfflineAudioProcessor::replaceUnusableSamples(float* samples, int numSamples)
{
    int replaced = 0;
    for (int i = 0; i < numSamples; ++i)
    {
        const float x = samples[i];
        if (std::fabs(x) <= kMaxInputMagnitude) // false for NaN
            continue;
        samples[i] = std::isfinite(x) ? std::copysign(kMaxInputMagnitude, x) : 0.0f;
        ++replaced;
    }
    return replaced;
}

int PluginOfflineAudioProcessor::envelopeOrderForVoicing(float voicing)
{
    const float order = juce::jmax(8.0f, 528.0f * voicing * voicing - 24.0f * voicing + 8.0f);
    return static_cast<int>(order + 0.5f);
}
} // namespace fluxanoAAX
} // namespace brenvik

OfflineAudioProcessor* createOfflineAudioProcessor(juce::AudioProcessor* processor, const juce::String&)
{
    auto* pluginProcessor = dynamic_cast<brenvik::fluxanoAAX::PluginProcessor*>(processor);
    return pluginProcessor ? new brenvik::fluxanoAAX::PluginOfflineAudioProcessor(pluginProcessor) : nullptr;
}
