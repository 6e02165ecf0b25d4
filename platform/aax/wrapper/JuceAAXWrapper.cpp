/*
 * Wraps the plug-in's JUCE processor as the host's effect-parameters object, and pairs it with a
 * GUI object that owns the editor. The constructor gets the processor from createPluginFilter,
 * registers each of its parameters under its index as a decimal string, adds a bypass parameter,
 * and only then starts listening to the processor. Host writes reach the processor through
 * parameterForID and are stored back into the host's store; changes made on the processor side
 * reach the store through the listener callback. The chunk calls serialise the processor's state
 * into the 'juce' chunk, while SetChunk first lets SetTCELengthChunk claim any chunk. The GUI
 * object finds the processor through the host's effect-parameters object and creates the editor
 * lazily.
 */
#include "JuceAAXWrapper.h"

#include <cstring>

namespace AAXClasses
{
// Serves as both ID and display name. Because it contains non-digits, parameterForID rejects it,
// so every call about bypass falls through to the base class.
const char* const kBypassParameterID = "Master Bypass";

// createPluginFilter may return null; the early return then leaves the host with no parameters at
// all, not even bypass.
JuceAAX_Processor::JuceAAX_Processor() : m_pPluginInstance(createPluginFilter())
{
    if (!m_pPluginInstance)
        return;
    const auto& parameters = m_pPluginInstance->getParameters();
    // The ID is the parameter's index in decimal, so the third parameter is "2". parameterForID
    // and audioProcessorParameterChanged rely on this same mapping.
    for (int i = 0; i < parameters.size(); ++i)
        AddParameter(juce::String(i).toStdString(), parameters[i]->getName(1000).toStdString(),
                     parameters[i]->getValue());
    AddParameter(kBypassParameterID, kBypassParameterID, 0.0);
    // Registered only after every ID exists, so each callback names an ID already in the host's
    // store.
    m_pPluginInstance->addListener(this);
}

JuceAAX_Processor::~JuceAAX_Processor()
{
    // Unhook first: the processor's destruction must not call back into a half-destroyed wrapper.
    if (m_pPluginInstance)
        m_pPluginInstance->removeListener(this);
    // Destroys the processor inside the body, while the base class is still fully alive, rather
    // than leaving it to member destruction.
    m_pPluginInstance.reset();
}

IACFUnknown* JuceAAX_Processor::Create()
{
    return new JuceAAX_Processor();
}

AAX_Result JuceAAX_Processor::EffectInit()
{
    float rate = 0.0f;
    // A missing controller or a non-positive rate leaves the processor unprepared, yet init still
    // reports success. The block size is fixed at 1024.
    if (Controller() && Controller()->GetSampleRate(&rate) == AAX_SUCCESS && rate > 0.0f && m_pPluginInstance)
    {
        m_pPluginInstance->setRateAndBufferSizeDetails(rate, 1024);
        m_pPluginInstance->prepareToPlay(rate, 1024);
    }
    return AAX_SUCCESS;
}

juce::AudioProcessorParameter* JuceAAX_Processor::parameterForID(const char* id) const
{
    // Maps an ID back to a processor parameter; null, empty and unknown IDs yield null so callers
    // can defer to the base class.
    if (!m_pPluginInstance || !id || !*id)
        return nullptr;
    const juce::String text(id);
    // Digits only and at most 6 of them, so getIntValue stays well inside int range. "12" gives
    // index 12, and "Master Bypass" is refused.
    if (!text.containsOnly("0123456789") || text.length() > 6)
        return nullptr;
    const int index = text.getIntValue();
    const auto& parameters = m_pPluginInstance->getParameters();
    // An index past the last parameter, for example "7" with 5 parameters, yields null rather than
    // reading out of range.
    return juce::isPositiveAndBelow(index, parameters.size()) ? parameters[index] : nullptr;
}

AAX_Result JuceAAX_Processor::UpdateParameterNormalizedValue(const char* id, double value)
{
    auto* parameter = parameterForID(id);
    if (!parameter)
        return AAX_CEffectParameters::UpdateParameterNormalizedValue(id, value);
    parameter->setValue(static_cast<float>(value));
    // The host's store holds what the parameter took (it may have clamped or refused the value).
    return StoreNormalizedValue(id, parameter->getValue());
}

void JuceAAX_Processor::audioProcessorParameterChanged(juce::AudioProcessor*, int index, float newValue)
{
    // Rebuilds the decimal ID from the index, so a processor-side change to parameter 3 updates
    // host ID "3".
    StoreNormalizedValue(juce::String(index).toRawUTF8(), newValue);
}

AAX_Result JuceAAX_Processor::GetParameterValueString(const char* id, double normalised,
                                                      AAX_CString* oText) const
{
    auto* parameter = parameterForID(id);
    if (!parameter || !oText)
        return AAX_CEffectParameters::GetParameterValueString(id, normalised, oText);
    // Formats the normalised value the host passes in, not the parameter's current value.
    oText->Set(parameter->getText(static_cast<float>(normalised), 1000).toRawUTF8());
    return AAX_SUCCESS;
}

AAX_Result JuceAAX_Processor::GetParameterNormalizedValueFromString(const char* id, const AAX_CString& text,
                                                                    double* oValue) const
{
    auto* parameter = parameterForID(id);
    if (!parameter || !oValue)
        return AAX_CEffectParameters::GetParameterNormalizedValueFromString(id, text, oValue);
    *oValue = parameter->getValueForText(juce::String(text.Get()));
    return AAX_SUCCESS;
}

AAX_Result JuceAAX_Processor::GetChunkSize(AAX_CTypeID chunkID, uint32_t* oSize) const
{
    // Only the 'juce' chunk is handled here; other IDs go to the base class.
    if (chunkID != kJuceStateChunkID)
        return AAX_CEffectParameters::GetChunkSize(chunkID, oSize);
    if (!oSize)
        return AAX_ERROR_PLUGIN_NULL_PARAMETER;
    if (!m_pPluginInstance)
        return AAX_ERROR_NULL_OBJECT;
    juce::MemoryBlock state;
    // Serialises the whole state just to measure it. AAX_ChunkRecordSize adds the header to the
    // data length.
    m_pPluginInstance->getStateInformation(state);
    *oSize = static_cast<uint32_t>(AAX_ChunkRecordSize(static_cast<int32_t>(state.getSize())));
    return AAX_SUCCESS;
}

AAX_Result JuceAAX_Processor::GetChunk(AAX_CTypeID chunkID, AAX_SPlugInChunk* chunk) const
{
    if (chunkID != kJuceStateChunkID)
        return AAX_CEffectParameters::GetChunk(chunkID, chunk);
    if (!chunk || !m_pPluginInstance)
        return AAX_ERROR_NULL_OBJECT;
    juce::MemoryBlock state;
    m_pPluginInstance->getStateInformation(state);
    // Zeroing the header clears the name and any fields that are not set below.
    std::memset(chunk, 0, AAX_kChunkHeaderSize);
    chunk->fSize = static_cast<int32_t>(state.getSize());
    chunk->fVersion = 1;
    chunk->fChunkID = kJuceStateChunkID;
    // An empty state writes a header with fSize 0 and copies nothing.
    if (state.getSize() > 0)
        std::memcpy(chunk->fData, state.getData(), state.getSize());
    return AAX_SUCCESS;
}

AAX_Result JuceAAX_Processor::SetChunk(AAX_CTypeID chunkID, const AAX_SPlugInChunk* chunk)
{
    // Checked before the TC/E hook, which dereferences the chunk.
    if (!chunk)
        return AAX_ERROR_NULL_OBJECT;
    AAX_Result result = AAX_SUCCESS;
    // The plug-in sees every chunk first, whatever chunkID says; a true return ends the call with
    // the result the hook chose.
    if (SetTCELengthChunk(m_pPluginInstance.get(), *chunk, result))
        return result;
    if (chunkID != kJuceStateChunkID)
        return AAX_CEffectParameters::SetChunk(chunkID, chunk);
    if (!m_pPluginInstance)
        return AAX_ERROR_NULL_OBJECT;
    // A negative fSize is treated as no data.
    m_pPluginInstance->setStateInformation(chunk->fData, chunk->fSize > 0 ? chunk->fSize : 0);
    const auto& parameters = m_pPluginInstance->getParameters();
    // Pushes each restored value into the host's store, so the host shows the loaded state.
    for (int i = 0; i < parameters.size(); ++i)
        StoreNormalizedValue(juce::String(i).toRawUTF8(), parameters[i]->getValue());
    return AAX_SUCCESS;
}

JuceAAX_GUI::~JuceAAX_GUI()
{
    // Releases the editor the same way the host's teardown does, so the processor is told before
    // the editor goes.
    DeleteViewContents();
}

IACFUnknown* JuceAAX_GUI::Create()
{
    return new JuceAAX_GUI();
}

AAX_Result JuceAAX_GUI::CreateViewContents()
{
    // If the host's effect-parameters object is not this wrapper, the cast yields null and no
    // editor is made.
    auto* wrapper = dynamic_cast<JuceAAX_Processor*>(EffectParameters());
    auto* processor = wrapper ? wrapper->getPluginInstance() : nullptr;
    // An editor that already exists is kept, so repeated calls create at most one.
    if (processor && processor->hasEditor() && !m_pEditor)
        m_pEditor.reset(processor->createEditorIfNeeded());
    return AAX_SUCCESS;
}

AAX_Result JuceAAX_GUI::DeleteViewContents()
{
    // As JUCE's wrapper does: the processor lets go of its editor before the editor goes.
    if (m_pEditor)
        m_pEditor->processor.editorBeingDeleted(m_pEditor.get());
    m_pEditor.reset();
    return AAX_SUCCESS;
}
} // namespace AAXClasses
