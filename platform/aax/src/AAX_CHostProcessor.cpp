/*
 * Gives the host-processor base its default behaviour: Initialize takes the controller, delegate
 * and effect parameters from a host context, InitOutputBounds records the source and destination
 * ranges through TranslateOutputBounds, and the render and analysis hooks succeed without doing
 * anything until a derived class overrides them. GetAudio forwards a window request to the host's
 * delegate. The GUI base's Initialize is here as well and builds its view at once.
 */
#include "AAX_CHostProcessor.h"
#include "AAX_CEffectGUI.h"

AAX_Result AAX_CHostProcessor::Initialize(IACFUnknown* iController)
{
    // An object that is not a host context clears all three pointers instead of keeping earlier
    // ones.
    auto* context = dynamic_cast<AAX_IHostContext*>(iController);
    m_pController = context ? context->GetController() : nullptr;
    m_pDelegate = context ? context->GetHostProcessorDelegate() : nullptr;
    m_pEffectParameters = context ? context->GetEffectParameters() : nullptr;
    return AAX_SUCCESS;
}

AAX_Result AAX_CHostProcessor::Uninitialize()
{
    m_pController = nullptr;
    m_pDelegate = nullptr;
    m_pEffectParameters = nullptr;
    return AAX_SUCCESS;
}

AAX_Result AAX_CHostProcessor::InitOutputBounds(int64_t iSrcStart, int64_t iSrcEnd, int64_t* oDstStart,
                                                int64_t* oDstEnd)
{
    if (!oDstStart || !oDstEnd)
        return AAX_ERROR_PLUGIN_NULL_PARAMETER;
    // The translation's result code is not checked, and whatever it wrote is recorded. By default
    // the output range equals the source, so 0..48000 maps to 0..48000.
    TranslateOutputBounds(iSrcStart, iSrcEnd, *oDstStart, *oDstEnd);
    m_iSrcStart = iSrcStart;
    m_iSrcEnd = iSrcEnd;
    m_iDstStart = *oDstStart;
    m_iDstEnd = *oDstEnd;
    return AAX_SUCCESS;
}

AAX_Result AAX_CHostProcessor::SetLocation(int64_t iSample)
{
    // Only records the position; nothing here checks it against the recorded bounds.
    m_iLocation = iSample;
    return AAX_SUCCESS;
}

AAX_Result AAX_CHostProcessor::RenderAudio(const float* const[], int32_t, float* const[], int32_t, int32_t*)
{
    return AAX_SUCCESS;
}

AAX_Result AAX_CHostProcessor::PreRender(int32_t, int32_t, int32_t)
{
    return AAX_SUCCESS;
}
AAX_Result AAX_CHostProcessor::PostRender()
{
    return AAX_SUCCESS;
}
AAX_Result AAX_CHostProcessor::AnalyzeAudio(const float* const[], int32_t, int32_t*)
{
    return AAX_SUCCESS;
}
AAX_Result AAX_CHostProcessor::PreAnalyze(int32_t, int32_t)
{
    return AAX_SUCCESS;
}
AAX_Result AAX_CHostProcessor::PostAnalyze()
{
    return AAX_SUCCESS;
}

AAX_Result AAX_CHostProcessor::GetClipNameSuffix(int32_t, AAX_CString*) const
{
    return AAX_SUCCESS;
}

int32_t AAX_CHostProcessor::GetSideChainInputNum()
{
    return 0;
}

AAX_Result AAX_CHostProcessor::TranslateOutputBounds(int64_t iSrcStart, int64_t iSrcEnd, int64_t& oDstStart,
                                                     int64_t& oDstEnd)
{
    oDstStart = iSrcStart;
    oDstEnd = iSrcEnd;
    return AAX_SUCCESS;
}

AAX_Result AAX_CHostProcessor::GetAudio(const float* const inAudioIns[], int32_t inAudioInCount,
                                        int64_t inLocation, int32_t* ioWindowSize)
{
    if (!m_pDelegate)
        return AAX_ERROR_NULL_OBJECT;
    // The host writes into the arrays it handed out as inputs.
    return m_pDelegate->GetAudio(const_cast<float* const*>(inAudioIns), inAudioInCount, inLocation,
                                 ioWindowSize);
}

AAX_Result AAX_CEffectGUI::Initialize(IACFUnknown* iController)
{
    auto* context = dynamic_cast<AAX_IHostContext*>(iController);
    // CreateViewContents runs during initialisation, after the parameters pointer is set, so an
    // override can already reach it.
    m_pEffectParameters = context ? context->GetEffectParameters() : nullptr;
    return CreateViewContents();
}
