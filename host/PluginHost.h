#pragma once

// The host side of the plug-in, as a host drives it: registration, the effect-parameters object
// initialised with a controller, the 'GTCE' chunk, and a render through the host processor with
// the clip handed out by the delegate from any position (zeros past its end), read from its file
// window by window.

#include "InputClip.h"

#include <AAX_CHostProcessor.h>
#include <AAX_Registry.h>

#include <JuceHeader.h>

#include <functional>
#include <memory>
#include <string>

namespace fluxanohost
{
struct ParameterInfo
{
    std::string id;
    std::string name;
    double normalised = 0.0;
    std::string text;    // the current value as the plug-in writes it
    std::string minText; // the value at normalised 0
    std::string maxText; // the value at normalised 1
};

class PluginHost : private AAX_IHostContext, private AAX_IController, private AAX_IHostProcessorDelegate
{
public:
    explicit PluginHost(double sampleRate);
    ~PluginHost() override;

    // Registers the plug-in and creates its effect-parameters object; false with a message in
    // error when that fails.
    bool load(std::string& error);
    const AAX_CRecordingCollection& registration() const { return m_collection; }
    AAX_IEffectParameters* effectParameters() const { return m_pEffectParameters.get(); }

    std::vector<ParameterInfo> parameters() const;
    // The parameter's ID by its name, or empty.
    std::string findParameter(const std::string& name) const;
    // Sets a parameter from the plug-in's own text for its value.
    AAX_Result setParameterFromText(const std::string& id, const std::string& text);
    AAX_Result setTCELengths(int64_t sourceFrames, int64_t targetFrames);
    // What the host hands the plug-in's other objects (GUI, host processor) on initialising them.
    IACFUnknown* hostContext() { return static_cast<AAX_IHostContext*>(this); }

    struct RenderResult
    {
        AAX_Result result = AAX_SUCCESS;
        std::string error; // empty on success
        int64_t outputFrames = 0;
        bool clipUnreadable = false; // the error is the clip's: its file could not be read
    };
    // Creates the host processor for a render of clip and asks it for the output bounds:
    // outputFrames is the length the render will have. The clip must outlive the render.
    RenderResult prepareRender(ClipSource& clip);
    // Renders the prepared clip through the host processor, window by window. output gets each
    // window's frames as they come; it may throw, and the render is then ended as a host ends it.
    // progress gets the fraction done.
    using OutputSink = std::function<void(const float* const* channels, int frames)>;
    RenderResult render(int window, const OutputSink& output, const std::function<void(double)>& progress);

private:
    AAX_IController* GetController() override { return this; }
    AAX_IHostProcessorDelegate* GetHostProcessorDelegate() override { return this; }
    AAX_IEffectParameters* GetEffectParameters() override { return m_pEffectParameters.get(); }
    AAX_Result GetHostName(AAX_CString* name) const override;
    AAX_Result GetSampleRate(float* sampleRate) const override;
    AAX_Result GetAudio(float* const ins[], int32_t count, int64_t location, int32_t* window) override;

    double m_sampleRate;
    AAX_CRecordingCollection m_collection;
    const AAX_CRecordedEffectDescriptor* m_pDescriptor = nullptr;
    std::unique_ptr<AAX_IEffectParameters> m_pEffectParameters;
    // The render's host processor, made by prepareRender; it goes before the parameters it uses.
    std::unique_ptr<IACFUnknown> m_pProcessorObject;
    AAX_CHostProcessor* m_pProcessor = nullptr;
    ClipSource* m_pClip = nullptr;
    int64_t m_iOutputLength = 0;
    int64_t m_iLastLocation = -1;
    std::string m_clipError; // why the clip could not be read, once it could not
};

// The rate the host gives the plug-in when no clip sets one (the demo signal, describe, params).
constexpr double kDefaultSampleRate = 44100.0;

// Runs the message loop briefly, so that what the plug-in posted to the message thread (its
// parameter links, its listeners) is delivered, as it would be in a host.
void deliverMessages();

// Texts for the engine's and the SDK's result codes, for messages.
std::string describeResult(AAX_Result result);
} // namespace fluxanohost
