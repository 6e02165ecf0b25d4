/*
 * The host's offline render arrives through these callbacks in order. Initialize builds the
 * offline audio processor from the plug-in instance behind the JUCE AAX wrapper. PreRender resets
 * the read position and prepares that processor. RenderAudio fetches each window with GetAudio,
 * copies it into the output arrays and lets the processor work on them in place. PostRender
 * releases it. The read position moves only by the frames the processor reports consumed, so input
 * it did not take is fetched again with the next window.
 */
#include "OfflineHostProcessor.h"

#include "PluginOfflineAudioProcessor.h"

#include <BvkError.h>
#include <JuceAAXWrapper.h>

#include <algorithm>
#include <cstring>

namespace brenvikTCE
{
AAX_CHostProcessor* OfflineHostProcessor::Create()
{
    return new OfflineHostProcessor();
}

OfflineHostProcessor::~OfflineHostProcessor()
{
    // The offline processor is owned here; it stays null when Initialize failed, and deleting null
    // does nothing.
    delete m_pOfflineAudioProcessor;
}

AAX_Result OfflineHostProcessor::Initialize(IACFUnknown* iController)
{
    AAX_CHostProcessor::Initialize(iController);
    // Only the JUCE AAX wrapper yields the plug-in instance that the offline processor is made
    // from.
    auto* wrapper = dynamic_cast<AAXClasses::JuceAAX_Processor*>(EffectParameters());
    if (!wrapper)
        return AAX_ERROR_NULL_OBJECT;

    AAX_CString hostName;
    if (Controller())
        Controller()->GetHostName(&hostName);

    // A repeated Initialize replaces the earlier processor instead of leaking it.
    delete m_pOfflineAudioProcessor;
    m_pOfflineAudioProcessor =
        createOfflineAudioProcessor(wrapper->getPluginInstance(), juce::String(hostName.Get()));
    // Every later callback needs the offline processor.
    return m_pOfflineAudioProcessor ? AAX_SUCCESS : AAX_ERROR_NULL_OBJECT;
}

AAX_Result OfflineHostProcessor::PreRender(int32_t inAudioInCount, int32_t iAudioOutCount,
                                           int32_t iWindowSize)
{
    if (!m_pOfflineAudioProcessor)
        return AAX_ERROR_NULL_OBJECT;
    if (iWindowSize < 1)
        return kBvkInvalidArgument;
    if (iAudioOutCount < inAudioInCount)
        return kBvkInvalidNumChannels;

    // Each render reads the clip from its first frame.
    m_iReadPosition = 0;
    // Without a controller the rate passed on stays 0.
    float rate = 0.0f;
    if (Controller())
        Controller()->GetSampleRate(&rate);
    // The block is the window capped at 1024 frames: a 4096-frame window gives 1024, a 300-frame
    // one gives 300.
    const int32_t block = std::min<int32_t>(iWindowSize, 1024);

    m_pOfflineAudioProcessor->m_iNumInputChannels = inAudioInCount;
    m_pOfflineAudioProcessor->m_iNumOutputChannels = iAudioOutCount;
    m_pOfflineAudioProcessor->m_iBlockSize = block;
    m_pOfflineAudioProcessor->m_dSampleRate = rate;
    m_pOfflineAudioProcessor->prepareToPlay(rate, block);
    // PreRender answers whatever prepareToPlay left as the render error, 0 only when engine and
    // FIFOs were made.
    return m_pOfflineAudioProcessor->getRenderError();
}

AAX_Result OfflineHostProcessor::RenderAudio(const float* const inAudioIns[], int32_t inAudioInCount,
                                             float* const iAudioOuts[], int32_t iAudioOutCount,
                                             int32_t* ioWindowSize)
{
    if (!m_pOfflineAudioProcessor)
        return AAX_ERROR_NULL_OBJECT;
    if (!ioWindowSize || (inAudioInCount > 0 && !inAudioIns) || (iAudioOutCount > 0 && !iAudioOuts))
        return AAX_ERROR_PLUGIN_NULL_PARAMETER;
    if (*ioWindowSize < 1)
        return kBvkInvalidArgument;
    if (iAudioOutCount < inAudioInCount)
        return kBvkInvalidNumChannels;
    // Without an engine the window would come back unprocessed, again and again.
    if (const int error = m_pOfflineAudioProcessor->getRenderError())
    {
        *ioWindowSize = 0;
        return error;
    }

    const int32_t requested = *ioWindowSize;
    // GetAudio reads at the processor's own read position and may write a shorter window size
    // back.
    GetAudio(inAudioIns, inAudioInCount, m_iReadPosition, ioWindowSize);
    // The host's answer sizes the window (it may shorten the last one): what its arrays hold
    // beyond that is no audio. An answer beyond the arrays cannot be taken.
    const int32_t window = juce::jlimit<int32_t>(0, requested, *ioWindowSize);
    // The input is copied into the matching output arrays so the processor can work in place; when
    // the host passes the same array for both, nothing is copied.
    for (int32_t channel = 0; channel < inAudioInCount; ++channel)
        if (iAudioOuts[channel] != inAudioIns[channel])
            std::memcpy(iAudioOuts[channel], inAudioIns[channel],
                        sizeof(float) * static_cast<size_t>(window));
    // Every output channel is zeroed between the answered and the requested size: requested 1024,
    // answered 700, frames 700 to 1023 become 0.
    for (int32_t channel = 0; channel < iAudioOutCount; ++channel)
        std::fill(iAudioOuts[channel] + window, iAudioOuts[channel] + requested, 0.0f);

    // The buffer refers to the host's output arrays, window frames long, so the processor writes
    // straight into them.
    juce::AudioBuffer<float> buffer(iAudioOuts, iAudioOutCount, window);
    juce::AudioSourceChannelInfo info(&buffer, 0, window);
    int consumed = 0;
    m_pOfflineAudioProcessor->process(info, consumed);
    // Only consumed frames advance the read position.
    m_iReadPosition += consumed;
    *ioWindowSize = info.numSamples;

    // A failure during process reports no output frames for this window.
    if (const int error = m_pOfflineAudioProcessor->getRenderError())
    {
        *ioWindowSize = 0;
        return error;
    }
    return AAX_SUCCESS;
}

AAX_Result OfflineHostProcessor::PostRender()
{
    if (!m_pOfflineAudioProcessor)
        return AAX_ERROR_NULL_OBJECT;
    m_pOfflineAudioProcessor->releaseResources();
    return AAX_SUCCESS;
}

AAX_Result OfflineHostProcessor::TranslateOutputBounds(int64_t iSrcStart, int64_t iSrcEnd, int64_t& oDstStart,
                                                       int64_t& oDstEnd)
{
    // The bounds start equal to the source's, so the host gets them unchanged even when there is
    // no processor.
    oDstStart = iSrcStart;
    oDstEnd = iSrcEnd;
    if (!m_pOfflineAudioProcessor)
        return AAX_ERROR_NULL_OBJECT;
    m_pOfflineAudioProcessor->translateOutputBounds(iSrcStart, iSrcEnd, oDstStart, oDstEnd);
    return AAX_SUCCESS;
}
} // namespace brenvikTCE
