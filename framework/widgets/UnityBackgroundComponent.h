#pragma once

// The information panel's background: the product title and the copyright notice as laid-out
// text, painted by the base look-and-feel together with the logo and the version text. It is
// never added as a child; the panel asks its look-and-feel to draw it.

#include <JuceHeader.h>

namespace brenvik
{
class UnityBackgroundComponent : public juce::Component
{
public:
    class bvkLookAndFeelMethods
    {
    public:
        virtual void drawUnityBackground(juce::Graphics& g, UnityBackgroundComponent& component,
                                         bool drawVersionText) = 0;

    protected:
        ~bvkLookAndFeelMethods() = default;
    };

    explicit UnityBackgroundComponent(const juce::TextLayout& title);
    ~UnityBackgroundComponent() override;

    juce::TextLayout titleLayout;
    juce::TextLayout copyrightLayout;
};

// The copyright notice's wording and the maker's web site (also the fallback web page).
extern const juce::String copyrightNoticeWord;
extern const juce::String makerCompanyName;
extern const juce::String makerWebSiteAddress;
} // namespace brenvik
