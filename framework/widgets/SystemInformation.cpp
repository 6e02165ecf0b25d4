/*
 * Builds a one-line support summary and puts it on the clipboard. makeSystemInformationText
 * gathers JUCE, operating system, processor, product and host facts into a named value set, then
 * writes them as attributes of a single SystemInfo XML element. collectSystemInformation only
 * copies that text and checks it by reading the clipboard back.
 */
#include "SystemInformation.h"

namespace brenvik
{
namespace
{
juce::String wrapperTypeName(int wrapperType)
{
    static const char* const names[] = {"Undefined", "VST", "VST3", "AudioUnit", "RTAS", "AAX", "Standalone"};
    // Seven known names, indexed by the wrapper type's number: 2 gives VST3, while 7 or -1 fall
    // through to the bare number.
    if (wrapperType >= 0 && wrapperType < (int)(sizeof(names) / sizeof(names[0])))
        return names[wrapperType];
    // A wrapper type this build does not know by name: its number, so support still sees it.
    return juce::String(wrapperType);
}
} // namespace

juce::String makeSystemInformationText(const juce::String& productName, const juce::String& productVersion,
                                       juce::AudioProcessor* processor)
{
    juce::NamedValueSet facts;
    facts.set("JuceVersion", juce::SystemStats::getJUCEVersion());
    facts.set("OSType", juce::SystemStats::getOperatingSystemName());
    facts.set("OSBuild", "x64");
    facts.set("CPUVendor", juce::SystemStats::getCpuVendor());
    facts.set("NumCPUs", juce::SystemStats::getNumCpus());
    facts.set("CPUSpeed", juce::SystemStats::getCpuSpeedInMegahertz());
    facts.set("ProductBuild", "x64");
    facts.set("ProductName", productName);
    facts.set("ProductVersion", productVersion);
    facts.set("ProductWrapper", "Plugin");
    // Without a processor the attribute is left out, not written empty.
    if (processor != nullptr)
        facts.set("PluginWrapperType", wrapperTypeName((int)processor->wrapperType));
    facts.set("HostType", juce::PluginHostType().getHostDescription());
    facts.set("HostPath", juce::File::getSpecialLocation(juce::File::hostApplicationPath).getFullPathName());

    juce::XmlElement element("SystemInfo");
    facts.copyToXmlAttributes(element);
    return element.toString();
}

bool collectSystemInformation(juce::String productName, juce::String productVersion,
                              juce::AudioProcessor* processor)
{
    const juce::String text = makeSystemInformationText(productName, productVersion, processor);
    juce::SystemClipboard::copyTextToClipboard(text);
    // A clipboard that refuses the text or changes it on the way reads back differently, so this
    // returns false.
    return juce::SystemClipboard::getTextFromClipboard() == text;
}
} // namespace brenvik
