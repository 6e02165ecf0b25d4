#pragma once

// The object through which the host renders a clip with the plug-in: it reads the clip window by
// window at a read position of its own, hands each window to the offline audio processor it owns
// and tells the host how many output frames the window produced.
//
// Results: 0 on success; AAX_ERROR_NULL_OBJECT (-20004) when there is no offline processor (or
// Initialize got no plug-in wrapper); AAX_ERROR_PLUGIN_NULL_PARAMETER (-20030) for null arrays or
// window pointer. Render failures carry the engine's result codes: 5000003 for a window below 1
// frame, 5000005 for fewer output than input channels, and, from PreRender and RenderAudio, the
// code that left the render without a working engine (what the engine's Create answered, e.g.
// 5000004 when the host gives no usable sample rate, or 1000001; 5000002 when no render was
// prepared) or the failing engine call's result.

#include "OfflineAudioProcessor.h"

#include <AAX_CHostProcessor.h>

#include <memory>

namespace brenvikTCE
{
class OfflineHostProcessor : public AAX_CHostProcessor
{
public:
    // The effect's host-processor creation procedure; the host owns the object.
    static AAX_CHostProcessor* Create();
    static IACFUnknown* CreateObject() { return Create(); }

    OfflineHostProcessor() = default;
    ~OfflineHostProcessor() override;

    AAX_Result Initialize(IACFUnknown* iController) override;
    AAX_Result RenderAudio(const float* const inAudioIns[], int32_t inAudioInCount, float* const iAudioOuts[],
                           int32_t iAudioOutCount, int32_t* ioWindowSize) override;
    AAX_Result PreRender(int32_t inAudioInCount, int32_t iAudioOutCount, int32_t iWindowSize) override;
    AAX_Result PostRender() override;
    AAX_Result TranslateOutputBounds(int64_t iSrcStart, int64_t iSrcEnd, int64_t& oDstStart,
                                     int64_t& oDstEnd) override;

    int64_t getReadPosition() const { return m_iReadPosition; }

private:
    OfflineAudioProcessor* m_pOfflineAudioProcessor = nullptr;
    int64_t m_iReadPosition = 0;
};
} // namespace brenvikTCE
