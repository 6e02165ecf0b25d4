#pragma once

// Stand-in for the SDK's GUI base: the host creates it, initialises it with its context and asks
// it to build its view.

#include "AAX.h"
#include "AAX_IController.h"

class AAX_CEffectGUI : public IACFUnknown
{
public:
    virtual AAX_Result Initialize(IACFUnknown* iController);
    virtual AAX_Result CreateViewContents() { return AAX_SUCCESS; }
    virtual AAX_Result DeleteViewContents() { return AAX_SUCCESS; }

protected:
    AAX_IEffectParameters* EffectParameters() const { return m_pEffectParameters; }

private:
    AAX_IEffectParameters* m_pEffectParameters = nullptr;
};
