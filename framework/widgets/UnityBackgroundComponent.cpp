#include "UnityBackgroundComponent.h"

#include "lookandfeel/bvkLookAndFeel.h"

namespace brenvik
{
const juce::String copyrightNoticeWord(juce::CharPointer_UTF8("Copyright \xc2\xa9"));
const juce::String makerCompanyName("brenvik audio");
const juce::String makerWebSiteAddress("https://www.brenvik.com");

UnityBackgroundComponent::UnityBackgroundComponent(const juce::TextLayout& title) : titleLayout(title)
{
    // No parent yet: this finds JUCE's default look-and-feel.
    juce::Font light, medium;
    // Only a bvkLookAndFeel supplies the fonts; otherwise both stay default-constructed.
    if (auto* base = dynamic_cast<bvkLookAndFeel*>(&getLookAndFeel()))
    {
        light = base->defaultFont;
        medium = base->mediumFont;
    }

    const juce::Colour subdued(0xff9c9c9c);
    juce::AttributedString notice;
    const juce::String firstLine =
        copyrightNoticeWord + " " + juce::String(juce::Time::getCurrentTime().getYear()) + "\n";
    notice.append(firstLine, light, subdued);
    notice.append(makerCompanyName, light.withHeight(medium.getHeight()), subdued);
    notice.setJustification(juce::Justification::topLeft);
    // The width is the whole notice measured in the medium font; the height is effectively
    // unbounded.
    copyrightLayout.createLayout(notice, medium.getStringWidthFloat(notice.getText()), 1.0e7f);
}

UnityBackgroundComponent::~UnityBackgroundComponent() = default;
} // namespace brenvik
