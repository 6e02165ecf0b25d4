/*
 * Acts as the AAX host for one plug-in. load registers the plug-in and creates and initialises its
 * effect-parameters object, which the parameter helpers and setTCELengths then read and set. A
 * render takes two calls in order: prepareRender creates the host processor, asks it for the
 * output bounds of the whole clip, and keeps the processor, clip and output length; render then
 * drives RenderAudio window by window. During RenderAudio the plug-in pulls input back through
 * GetAudio, which records the last location and any read error in members that the render loop
 * checks after every call.
 */
#include "PluginHost.h"

#include <BvkError.h>
#include <EffectDescription.h>

#include <cstring>
#include <vector>

namespace fluxanohost
{
// The rate kept here is what GetSampleRate reports to the plug-in.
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

// The host processor calls this during RenderAudio to fetch input; recording the location lets
// render tell whether the plug-in read anything since its previous call.
AAX_Result PluginHost::GetAudio(float* const ins[], int32_t count, int64_t location, int32_t* window)
{
    m_iLastLocation = location;
    // A null window counts as zero frames, so nothing is read and nothing is zeroed.
    const int32_t frames = window ? *window : 0;
    // A channel count other than the clip's, a negative location, or an earlier read error all
    // give silence instead of clip data.
    const bool readable = m_pClip && count == m_pClip->channels() && location >= 0 && m_clipError.empty();
    // Only the frames still left in the clip are read, e.g. a 1000-frame clip at location 900 with
    // a 256-frame window reads 100 frames and zeroes the other 156; a location past the end clamps
    // to 0 and gives all silence.
    int available =
        readable ? static_cast<int>(juce::jlimit<int64_t>(0, frames, m_pClip->frames() - location)) : 0;
    bool read = true;
    if (available > 0 && !m_pClip->read(ins, location, available, m_clipError))
    {
        available = 0; // the render loop reports m_clipError and ends the render
        read = false;
    }
    // Past the clip's end the engine hears silence, never what the buffers held before.
    for (int32_t c = 0; c < count; ++c)
        std::memset(ins[c] + available, 0, sizeof(float) * static_cast<size_t>(frames - available));
    // A failed read returns an error to the plug-in, while refused requests still succeed with
    // silence.
    return read ? AAX_SUCCESS : AAX_ERROR_UNIMPLEMENTED;
}

bool PluginHost::load(std::string& error)
{
    // Registration fills m_collection through describeEffects, and only the first recorded effect
    // is used.
    const AAX_Result registered = AAX_RegisterPlugIn(&describeEffects, &m_collection);
    if (registered != AAX_SUCCESS || m_collection.effects.empty())
    {
        error = "the plug-in did not register its effect (" + describeResult(registered) + ")";
        return false;
    }
    m_pDescriptor = m_collection.effects.front().descriptor;
    const auto create = m_pDescriptor->FindProc(AAX_ProcPtrID_Create_EffectParameters);
    // The created object stays owned here until the cast succeeds, so a wrong object type is
    // destroyed on the early return.
    std::unique_ptr<IACFUnknown> object(create ? create() : nullptr);
    m_pEffectParameters.reset(dynamic_cast<AAX_IEffectParameters*>(object.get()));
    if (!m_pEffectParameters)
    {
        error = "the plug-in gave no effect-parameters object";
        return false;
    }
    // The parameters pointer now owns the object, so releasing this one keeps it from being
    // deleted twice.
    object.release();
    // Passing this as the host context is how the plug-in reaches the controller and the host
    // processor delegate through the overrides.
    const AAX_Result initialised = m_pEffectParameters->Initialize(static_cast<AAX_IHostContext*>(this));
    if (initialised != AAX_SUCCESS)
    {
        error = "the plug-in's parameters did not initialise (" + describeResult(initialised) + ")";
        return false;
    }
    return true;
}

// Needs a successful load, since the parameters object is used without a check; the results of the
// individual calls are not checked, so a failing call leaves that field empty or 0.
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
        // Asking for the text at normalised 0 and 1 gives the ends of the range in the plug-in's
        // own units.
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
    // Rebuilds the whole parameter list on each call and returns the first exact name match.
    for (const auto& p : parameters())
        if (p.name == name)
            return p.id;
    return {};
}

AAX_Result PluginHost::setParameterFromText(const std::string& id, const std::string& text)
{
    double normalised = 0.0;
    // The plug-in parses the text itself; if it refuses, the parameter is left unchanged and that
    // result is returned.
    const AAX_Result converted = m_pEffectParameters->GetParameterNormalizedValueFromString(
        id.c_str(), AAX_CString(text.c_str()), &normalised);
    if (converted != AAX_SUCCESS)
        return converted;
    return m_pEffectParameters->SetParameterNormalizedValue(id.c_str(), normalised);
}

AAX_Result PluginHost::setTCELengths(int64_t sourceFrames, int64_t targetFrames)
{
    // The record holds a chunk with 16 data bytes, zero-filled, before the header is written into
    // it.
    std::vector<char> record(AAX_ChunkRecordSize(16), 0);
    auto* chunk = reinterpret_cast<AAX_SPlugInChunk*>(record.data());
    brenvik::fluxanoAAX::writeTCEChunkHeader(*chunk);
    // Each length goes in big-endian over 8 bytes, the source in bytes 0 to 7 and the target in 8
    // to 15; a target of 0x010203 gives bytes 13, 14 and 15 of 0x01, 0x02, 0x03 and zeros before
    // them.
    for (int i = 0; i < 8; ++i)
    {
        chunk->fData[i] = static_cast<char>(static_cast<uint64_t>(sourceFrames) >> (56 - 8 * i));
        chunk->fData[8 + i] = static_cast<char>(static_cast<uint64_t>(targetFrames) >> (56 - 8 * i));
    }
    return m_pEffectParameters->SetChunk(brenvik::fluxanoAAX::kTCEChunkID, chunk);
}

namespace
{
// Builds a failed result with the code and a message carrying the code's text; outputFrames stays
// 0.
PluginHost::RenderResult failed(AAX_Result result, const std::string& what)
{
    PluginHost::RenderResult r;
    r.result = result;
    r.error = what + " (" + describeResult(result) + ")";
    return r;
}
} // namespace

PluginHost::RenderResult PluginHost::prepareRender(ClipSource& clip)
{
    // Clearing the previous render first means any failure below leaves nothing prepared, so
    // render refuses instead of using a stale processor or clip.
    m_pProcessor = nullptr;
    m_pProcessorObject.reset();
    m_pClip = nullptr;
    // Without a successful load there is no descriptor, and this fails as a missing host
    // processor.
    const auto create = m_pDescriptor ? m_pDescriptor->FindProc(AAX_ProcPtrID_Create_HostProcessor) : nullptr;
    std::unique_ptr<IACFUnknown> object(create ? create() : nullptr);
    auto* processor = dynamic_cast<AAX_CHostProcessor*>(object.get());
    if (!processor)
        return failed(AAX_ERROR_NULL_OBJECT, "the plug-in gave no host processor");
    // Any nonzero result counts as failure.
    if (const AAX_Result initialised = processor->Initialize(static_cast<AAX_IHostContext*>(this)))
        return failed(initialised, "the host processor did not initialise");

    int64_t dstStart = 0, dstEnd = 0;
    // The output bounds are asked for the source range from frame 0 to the clip's length.
    if (const AAX_Result bounds = processor->InitOutputBounds(0, clip.frames(), &dstStart, &dstEnd))
        return failed(bounds, "the plug-in gave no output length");
    if (dstEnd < dstStart)
        return failed(AAX_ERROR_UNIMPLEMENTED, "the plug-in gave a negative output length");
    // The processor is kept only after every check passes; on the earlier returns the local
    // pointer destroys it.
    m_pProcessorObject = std::move(object);
    m_pProcessor = processor;
    m_pClip = &clip;
    // For example, bounds of 0 to 88200 give an output of 88200 frames; a zero length is allowed
    // here.
    m_iOutputLength = dstEnd - dstStart;
    RenderResult r;
    r.outputFrames = m_iOutputLength;
    return r;
}

PluginHost::RenderResult PluginHost::render(int window, const OutputSink& output,
                                            const std::function<void(double)>& progress)
{
    // Needs a successful prepareRender.
    if (!m_pProcessor || !m_pClip)
        return failed(AAX_ERROR_NULL_OBJECT, "no render was prepared");
    AAX_CHostProcessor* const processor = m_pProcessor;
    const int channels = m_pClip->channels();
    const int64_t outputLength = m_iOutputLength;
    // Clearing the error lets a later render read the clip again after an earlier one failed.
    m_clipError.clear();

    // If PreRender fails, the guard below does not exist yet, so PostRender is not called.
    if (const AAX_Result prepared = processor->PreRender(channels, channels, window))
        return failed(prepared, "the plug-in could not prepare the render");
    // Every way out of the loop, a thrown write failure included, ends the render as a host must.
    struct PostRenderOnExit
    {
        AAX_CHostProcessor* processor;
        ~PostRenderOnExit() { processor->PostRender(); }
    } postRender{processor};

    // Host buffers of one window, each followed by guard frames that must stay untouched.
    constexpr int kGuardFrames = 256;
    constexpr float kGuardValue = -1234.5f;
    std::vector<std::vector<float>> ins(static_cast<size_t>(channels)), outs(static_cast<size_t>(channels));
    std::vector<const float*> inPtrs;
    std::vector<float*> outPtrs;
    for (int c = 0; c < channels; ++c)
    {
        // Each buffer holds window frames plus 256 guard frames set to the sentinel; the plug-in
        // is given only the start pointer.
        ins[static_cast<size_t>(c)].assign(static_cast<size_t>(window + kGuardFrames), kGuardValue);
        outs[static_cast<size_t>(c)].assign(static_cast<size_t>(window + kGuardFrames), kGuardValue);
        inPtrs.push_back(ins[static_cast<size_t>(c)].data());
        outPtrs.push_back(outs[static_cast<size_t>(c)].data());
    }
    // Checks every guard frame of every input and output buffer, catching writes past the window
    // by the plug-in or by GetAudio.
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
    // Starting at -1 makes the first idle check compare against no read at all.
    m_iLastLocation = -1;
    while (produced < outputLength)
    {
        const int64_t locationBefore = m_iLastLocation;
        // On entry size is the buffers' capacity; on return it is the frames the plug-in produced.
        int32_t size = window;
        const AAX_Result rendered =
            processor->RenderAudio(inPtrs.data(), channels, outPtrs.data(), channels, &size);
        // A clip read error is checked before all else and marked clipUnreadable, so the caller
        // reports it as a file failure.
        if (!m_clipError.empty())
        {
            RenderResult r;
            r.result = AAX_ERROR_UNIMPLEMENTED;
            r.error = m_clipError;
            r.clipUnreadable = true;
            return r;
        }
        if (!guardsIntact())
            return failed(AAX_ERROR_UNIMPLEMENTED, "the plug-in wrote past the end of the host's buffer");
        if (rendered != AAX_SUCCESS)
            return failed(rendered, "the render failed");
        if (size < 0 || size > window)
            return failed(AAX_ERROR_UNIMPLEMENTED, "the plug-in reported an impossible window size");
        // A plug-in that neither reads nor writes would keep this loop going forever.
        idleCalls = (size == 0 && m_iLastLocation == locationBefore) ? idleCalls + 1 : 0;
        // The render fails on the 65th call in a row that produced no frames and made no GetAudio
        // call at a new location; producing frames or reading elsewhere resets the count.
        if (idleCalls > 64)
            return failed(AAX_ERROR_UNIMPLEMENTED, "the render made no progress");
        // Output beyond the bounds is dropped: with 1000 frames due, 900 produced and 256
        // returned, only 100 are passed on and the loop ends.
        const int take = static_cast<int>(std::min<int64_t>(size, outputLength - produced));
        if (take > 0)
            output(outPtrs.data(), take);
        produced += take;
        if (progress)
            progress(static_cast<double>(produced) / static_cast<double>(std::max<int64_t>(1, outputLength)));
    }
    // On success outputFrames equals the length prepareRender reported.
    RenderResult r;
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
        // Codes without their own text are shown by number.
        return "result " + std::to_string(result);
    }
}

void deliverMessages()
{
    // Runs the dispatch loop for 5 milliseconds.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
}
} // namespace fluxanohost
