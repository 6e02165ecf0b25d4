#pragma once

// A stand-in for JUCE's wrapper of the plug-in SDK, doing what the plug-in relies on of it: the
// effect-parameters object creates the plug-in's processor, shows its parameters to the host
// under the IDs "0", "1", ... plus "Master Bypass", mirrors changes between the two both ways,
// hands the processor the host's sample rate, answers JUCE's state chunk 'juce', and lets the
// plug-in look at every chunk first (its TC/E branch).

#include <AAX.h>
#include <AAX_CEffectGUI.h>
#include <AAX_CEffectParameters.h>
#include <JuceHeader.h>

#include <memory>

namespace AAXClasses
{
constexpr AAX_CTypeID kJuceStateChunkID = AAX_FourCC("juce");
extern const char* const kBypassParameterID;

class JuceAAX_Processor : public AAX_CEffectParameters, private juce::AudioProcessorListener
{
public:
    JuceAAX_Processor();
    ~JuceAAX_Processor() override;

    // The effect-parameters creation procedure.
    static IACFUnknown* Create();

    juce::AudioProcessor* getPluginInstance() const { return m_pPluginInstance.get(); }

    AAX_Result GetParameterValueString(const char* id, double normalised, AAX_CString* oText) const override;
    AAX_Result GetParameterNormalizedValueFromString(const char* id, const AAX_CString& text,
                                                     double* oValue) const override;

    AAX_Result GetChunkSize(AAX_CTypeID chunkID, uint32_t* oSize) const override;
    AAX_Result GetChunk(AAX_CTypeID chunkID, AAX_SPlugInChunk* chunk) const override;
    AAX_Result SetChunk(AAX_CTypeID chunkID, const AAX_SPlugInChunk* chunk) override;

protected:
    AAX_Result EffectInit() override;
    AAX_Result UpdateParameterNormalizedValue(const char* id, double value) override;

private:
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float newValue) override;
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    juce::AudioProcessorParameter* parameterForID(const char* id) const;

    std::unique_ptr<juce::AudioProcessor> m_pPluginInstance;
};

class JuceAAX_GUI : public AAX_CEffectGUI
{
public:
    ~JuceAAX_GUI() override;
    static IACFUnknown* Create();

    AAX_Result CreateViewContents() override;
    AAX_Result DeleteViewContents() override;
    juce::AudioProcessorEditor* getEditor() const { return m_pEditor.get(); }

private:
    std::unique_ptr<juce::AudioProcessorEditor> m_pEditor;
};

// Supplied by the plug-in: looks at a chunk before the wrapper does. Returns true when the chunk
// is the plug-in's own, with the result in result; false lets the wrapper handle it.
bool SetTCELengthChunk(juce::AudioProcessor* processor, const AAX_SPlugInChunk& chunk, AAX_Result& result);
} // namespace AAXClasses

// Supplied by the plug-in: JUCE's plug-in factory.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();
