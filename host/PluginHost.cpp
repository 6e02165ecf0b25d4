#include "PluginHost.h"

#include <BvkError.h>
#include <EffectDescription.h>

#include <cstring>
#include <vector>

namespace fluxanohost
{
PluginHost::PluginHost(double sampleRate) : m_sampleRate(sampleRate) {}

PluginHost::~PluginHost() = default;

AAX_Result PluginHost::GetHostName(AAX_CString* name) const
{
    name->Set("fluxano-host");
    return AAX_SUCCESS;
}

AAX_Result PluginHost::GetSampleRate(float* sampleRate) const
{
    *sampleRate = static_cast<float>(m_sampleRate);
    return AAX_SUCCESS;
}

AAX_Result PluginHost::GetAudio(float* const ins[], int32_t count, int64_t location, int32_t* window)
{
    m_iLastLocation = location;
    const int64_t length = m_pClip ? m_pClip->getNumSamples() : 0;
    for (int32_t c = 0; c < count; ++c)
    {
        const int64_t available = juce::jlimit<int64_t>(0, *window, length - location);
        if (available > 0)
            std::memcpy(ins[c], m_pClip->getReadPointer(c, static_cast<int>(location)),
                        sizeof(float) * static_cast<size_t>(available));
        std::memset(ins[c] + available, 0, sizeof(float) * static_cast<size_t>(*window - available));
    }
    return AAX_SUCCESS;
}

bool PluginHost::load(std::string& error)
{
    const AAX_Result registered = AAX_RegisterPlugIn(&describeEffects, &m_collection);
    if (registered != AAX_SUCCESS || m_collection.effects.empty())
    {
        error = "the plug-in did not register its effect (" + describeResult(registered) + ")";
        return false;
    }
    m_pDescriptor = m_collection.effects.front().descriptor;
    const auto create = m_pDescriptor->FindProc(AAX_ProcPtrID_Create_EffectParameters);
    std::unique_ptr<IACFUnknown> object(create ? create() : nullptr);
    m_pEffectParameters.reset(dynamic_cast<AAX_IEffectParameters*>(object.get()));
    if (!m_pEffectParameters)
    {
        error = "the plug-in gave no effect-parameters object";
        return false;
    }
    object.release();
    const AAX_Result initialised = m_pEffectParameters->Initialize(static_cast<AAX_IHostContext*>(this));
    if (initialised != AAX_SUCCESS)
    {
        error = "the plug-in's parameters did not initialise (" + describeResult(initialised) + ")";
        return false;
    }
    return true;
}

std::vector<ParameterInfo> PluginHost::parameters() const
{
    std::vector<ParameterInfo> list;
    int32_t count = 0;
    m_pEffectParameters->GetNumberOfParameters(&count);
    for (int32_t i = 0; i < count; ++i)
    {
        AAX_CString id, name, text, minText, maxText;
        ParameterInfo info;
        m_pEffectParameters->GetParameterID(i, &id);
        m_pEffectParameters->GetParameterName(id.Get(), &name);
        m_pEffectParameters->GetParameterNormalizedValue(id.Get(), &info.normalised);
        m_pEffectParameters->GetParameterValueString(id.Get(), info.normalised, &text);
        m_pEffectParameters->GetParameterValueString(id.Get(), 0.0, &minText);
        m_pEffectParameters->GetParameterValueString(id.Get(), 1.0, &maxText);
        info.id = id.StdString();
        info.name = name.StdString();
        info.text = text.StdString();
        info.minText = minText.StdString();
        info.maxText = maxText.StdString();
        list.push_back(info);
    }
    return list;
}

std::string PluginHost::findParameter(const std::string& name) const
{
    for (const auto& p : parameters())
        if (p.name == name)
            return p.id;
    return {};
}

AAX_Result PluginHost::setParameterFromText(const std::string& id, const std::string& text)
{
    double normalised = 0.0;
    const AAX_Result converted = m_pEffectParameters->GetParameterNormalizedValueFromString(
        id.c_str(), AAX_CString(text.c_str()), &normalised);
    if (converted != AAX_SUCCESS)
        return converted;
    return m_pEffectParameters->SetParameterNormalizedValue(id.c_str(), normalised);
}

AAX_Result PluginHost::setTCELengths(int64_t sourceFrames, int64_t targetFrames)
{
    std::vector<char> record(AAX_ChunkRecordSize(16), 0);
    auto* chunk = reinterpret_cast<AAX_SPlugInChunk*>(record.data());
    brenvik::fluxanoAAX::writeTCEChunkHeader(*chunk);
    for (int i = 0; i < 8; ++i)
    {
        chunk->fData[i] = static_cast<char>(static_cast<uint64_t>(sourceFrames) >> (56 - 8 * i));
        chunk->fData[8 + i] = static_cast<char>(static_cast<uint64_t>(targetFrames) >> (56 - 8 * i));
    }
    return m_pEffectParameters->SetChunk(brenvik::fluxanoAAX::kTCEChunkID, chunk);
}

PluginHost::RenderResult PluginHost::render(const juce::AudioBuffer<float>& clip, int window,
                                            juce::AudioBuffer<float>& output,
                                            const std::function<void(double)>& progress)
{
    RenderResult r;
    const auto create = m_pDescriptor ? m_pDescriptor->FindProc(AAX_ProcPtrID_Create_HostProcessor) : nullptr;
    std::unique_ptr<IACFUnknown> object(create ? create() : nullptr);
    auto* processor = dynamic_cast<AAX_CHostProcessor*>(object.get());
    auto fail = [&r](AAX_Result result, const std::string& what)
    {
        r.result = result;
        r.error = what + " (" + describeResult(result) + ")";
        return r;
    };
    if (!processor)
        return fail(AAX_ERROR_NULL_OBJECT, "the plug-in gave no host processor");
    if (const AAX_Result initialised = processor->Initialize(static_cast<AAX_IHostContext*>(this)))
        return fail(initialised, "the host processor did not initialise");

    m_pClip = &clip;
    const int channels = clip.getNumChannels();
    int64_t dstStart = 0, dstEnd = 0;
    if (const AAX_Result bounds = processor->InitOutputBounds(0, clip.getNumSamples(), &dstStart, &dstEnd))
        return fail(bounds, "the plug-in gave no output length");
    const int64_t outputLength = dstEnd - dstStart;
    if (outputLength < 0 || outputLength > std::numeric_limits<int>::max())
        return fail(AAX_ERROR_UNIMPLEMENTED, "the output would be too long");
    output.setSize(channels, static_cast<int>(outputLength));
    output.clear();

    if (const AAX_Result prepared = processor->PreRender(channels, channels, window))
        return fail(prepared, "the plug-in could not prepare the render");

    // Host buffers of one window, each followed by guard frames that must stay untouched.
    constexpr int kGuardFrames = 256;
    constexpr float kGuardValue = -1234.5f;
    std::vector<std::vector<float>> ins(static_cast<size_t>(channels)), outs(static_cast<size_t>(channels));
    std::vector<const float*> inPtrs;
    std::vector<float*> outPtrs;
    for (int c = 0; c < channels; ++c)
    {
        ins[static_cast<size_t>(c)].assign(static_cast<size_t>(window + kGuardFrames), kGuardValue);
        outs[static_cast<size_t>(c)].assign(static_cast<size_t>(window + kGuardFrames), kGuardValue);
        inPtrs.push_back(ins[static_cast<size_t>(c)].data());
        outPtrs.push_back(outs[static_cast<size_t>(c)].data());
    }
    auto guardsIntact = [&]
    {
        for (const auto* set : {&ins, &outs})
            for (const auto& b : *set)
                for (int i = window; i < window + kGuardFrames; ++i)
                    if (b[static_cast<size_t>(i)] != kGuardValue)
                        return false;
        return true;
    };

    int64_t produced = 0;
    int idleCalls = 0;
    m_iLastLocation = -1;
    while (produced < outputLength)
    {
        const int64_t locationBefore = m_iLastLocation;
        int32_t size = window;
        const AAX_Result rendered =
            processor->RenderAudio(inPtrs.data(), channels, outPtrs.data(), channels, &size);
        if (!guardsIntact())
        {
            processor->PostRender();
            return fail(AAX_ERROR_UNIMPLEMENTED, "the plug-in wrote past the end of the host's buffer");
        }
        if (rendered != AAX_SUCCESS)
        {
            processor->PostRender();
            return fail(rendered, "the render failed");
        }
        if (size < 0 || size > window)
        {
            processor->PostRender();
            return fail(AAX_ERROR_UNIMPLEMENTED, "the plug-in reported an impossible window size");
        }
        // A plug-in that neither reads nor writes would keep this loop going forever.
        idleCalls = (size == 0 && m_iLastLocation == locationBefore) ? idleCalls + 1 : 0;
        if (idleCalls > 64)
        {
            processor->PostRender();
            return fail(AAX_ERROR_UNIMPLEMENTED, "the render made no progress");
        }
        const int take = static_cast<int>(std::min<int64_t>(size, outputLength - produced));
        for (int c = 0; c < channels; ++c)
            output.copyFrom(c, static_cast<int>(produced), outPtrs[static_cast<size_t>(c)], take);
        produced += take;
        if (progress)
            progress(static_cast<double>(produced) / static_cast<double>(std::max<int64_t>(1, outputLength)));
    }
    processor->PostRender();
    m_pClip = nullptr;
    r.outputFrames = produced;
    return r;
}

std::string describeResult(AAX_Result result)
{
    switch (result)
    {
    case AAX_SUCCESS:
        return "success";
    case AAX_ERROR_NULL_OBJECT:
        return "result -20004: missing object";
    case AAX_ERROR_UNIMPLEMENTED:
        return "result -20009: not implemented";
    case AAX_ERROR_MALFORMED_CHUNK:
        return "result -20026: malformed chunk";
    case AAX_ERROR_PLUGIN_NULL_PARAMETER:
        return "result -20030: missing argument";
    case kBvkMemError:
        return "engine result 1000001: the engine could not be built";
    case kBvkInvalidState:
        return "engine result 5000002: no render prepared";
    case kBvkInvalidArgument:
        return "engine result 5000003: invalid argument";
    case kBvkInvalidSampleRate:
        return "engine result 5000004: sample rate not supported";
    case kBvkInvalidNumChannels:
        return "engine result 5000005: channel count not supported";
    default:
        return "result " + std::to_string(result);
    }
}

void deliverMessages()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
}
} // namespace fluxanohost
