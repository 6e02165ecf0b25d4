#pragma once

// Stand-in for the SDK's host-processor base: the object through which the host renders a clip
// offline. The host gives it a context (controller, delegate, effect parameters), asks the output
// bounds, then calls PreRender, RenderAudio window by window and PostRender.

#include "AAX.h"
#include "AAX_CEffectParameters.h"
#include "AAX_IController.h"

class AAX_CHostProcessor : public IACFUnknown
{
public:
    AAX_CHostProcessor() = default;
    ~AAX_CHostProcessor() override = default;

    // Takes the controller, the delegate and the effect-parameters object from the host's
    // context (each null when the host gives none).
    virtual AAX_Result Initialize(IACFUnknown* iController);
    virtual AAX_Result Uninitialize();

    // AAX_ERROR_PLUGIN_NULL_PARAMETER when a pointer is null; else asks TranslateOutputBounds,
    // records both ranges and succeeds.
    virtual AAX_Result InitOutputBounds(int64_t iSrcStart, int64_t iSrcEnd, int64_t* oDstStart,
                                        int64_t* oDstEnd);
    virtual AAX_Result SetLocation(int64_t iSample);

    virtual AAX_Result RenderAudio(const float* const inAudioIns[], int32_t inAudioInCount,
                                   float* const iAudioOuts[], int32_t iAudioOutCount, int32_t* ioWindowSize);
    virtual AAX_Result PreRender(int32_t inAudioInCount, int32_t iAudioOutCount, int32_t iWindowSize);
    virtual AAX_Result PostRender();
    virtual AAX_Result AnalyzeAudio(const float* const inAudioIns[], int32_t inAudioInCount,
                                    int32_t* ioWindowSize);
    virtual AAX_Result PreAnalyze(int32_t inAudioInCount, int32_t iWindowSize);
    virtual AAX_Result PostAnalyze();
    virtual AAX_Result GetClipNameSuffix(int32_t inMaxLength, AAX_CString* outString) const;
    virtual int32_t GetSideChainInputNum();

    virtual AAX_Result TranslateOutputBounds(int64_t iSrcStart, int64_t iSrcEnd, int64_t& oDstStart,
                                             int64_t& oDstEnd);

    int64_t GetSrcStart() const { return m_iSrcStart; }
    int64_t GetSrcEnd() const { return m_iSrcEnd; }
    int64_t GetDstStart() const { return m_iDstStart; }
    int64_t GetDstEnd() const { return m_iDstEnd; }
    int64_t GetLocation() const { return m_iLocation; }

protected:
    AAX_IController* Controller() const { return m_pController; }
    AAX_IHostProcessorDelegate* HostProcessorDelegate() const { return m_pDelegate; }
    AAX_IEffectParameters* EffectParameters() const { return m_pEffectParameters; }

    // Has the host fill the arrays with the clip's audio from inLocation on; AAX_ERROR_NULL_OBJECT
    // without a delegate.
    AAX_Result GetAudio(const float* const inAudioIns[], int32_t inAudioInCount, int64_t inLocation,
                        int32_t* ioWindowSize);

private:
    AAX_IController* m_pController = nullptr;
    AAX_IHostProcessorDelegate* m_pDelegate = nullptr;
    AAX_IEffectParameters* m_pEffectParameters = nullptr;
    int64_t m_iSrcStart = 0;
    int64_t m_iSrcEnd = 0;
    int64_t m_iDstStart = 0;
    int64_t m_iDstEnd = 0;
    int64_t m_iLocation = 0;
};
