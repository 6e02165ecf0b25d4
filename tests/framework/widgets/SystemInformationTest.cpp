/*
 * Checks the XML text that makeSystemInformationText builds: the attributes of its single
 * SystemInfo element come in a fixed order, with PluginWrapperType added after ProductWrapper when
 * a processor is given. Special characters in values are escaped so that parsing gives the
 * original string back. collectSystemInformation puts that same text on the clipboard, and
 * attributeNames reads the attribute names back in document order, or none if the text does not
 * parse.
 */
#include <widgets/SystemInformation.h>

#include <StubAudioProcessor.h>
#include <gtest/gtest.h>

using namespace brenvik;

namespace
{
using StubProcessor = testsupport::StubAudioProcessor;

juce::StringArray attributeNames(const juce::String& text)
{
    auto xml = juce::XmlDocument::parse(text);
    juce::StringArray names;
    // Text that fails to parse gives an empty list, which fails the comparison it feeds.
    if (xml != nullptr)
        for (int i = 0; i < xml->getNumAttributes(); ++i)
            names.add(xml->getAttributeName(i));
    return names;
}
} // namespace

TEST(SystemInformation, AttributesInOrder)
{
    const juce::String text = makeSystemInformationText("fluxanoAAX", "2.3.1+d4a5289", nullptr);
    // The header and the element are separated by CRLF line breaks, not bare newlines.
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<SystemInfo "));
    EXPECT_TRUE(text.endsWith("/>\r\n"));
    const juce::StringArray expected{"JuceVersion",    "OSType",         "OSBuild",      "CPUVendor",
                                     "NumCPUs",        "CPUSpeed",       "ProductBuild", "ProductName",
                                     "ProductVersion", "ProductWrapper", "HostType",     "HostPath"};
    EXPECT_EQ(attributeNames(text), expected);
    auto xml = juce::XmlDocument::parse(text);
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getStringAttribute("JuceVersion"), juce::SystemStats::getJUCEVersion());
    EXPECT_EQ(xml->getStringAttribute("OSBuild"), "x64");
    EXPECT_EQ(xml->getStringAttribute("ProductWrapper"), "Plugin");
    EXPECT_EQ(xml->getIntAttribute("NumCPUs"), juce::SystemStats::getNumCpus());
    EXPECT_EQ(xml->getStringAttribute("ProductVersion"), "2.3.1+d4a5289");
    // Long attribute runs wrap onto lines indented by the tag name's length plus one.
    EXPECT_TRUE(text.contains("\r\n           "));
}

TEST(SystemInformation, WrapperTypeOfAProcessor)
{
    StubProcessor processor;
    struct Case
    {
        juce::AudioProcessor::WrapperType type;
        const char* name;
    } cases[] = {{juce::AudioProcessor::wrapperType_AAX, "AAX"},
                 {juce::AudioProcessor::wrapperType_Undefined, "Undefined"},
                 {juce::AudioProcessor::wrapperType_Standalone, "Standalone"},
                 {(juce::AudioProcessor::WrapperType)9, "9"}};
    for (auto& k : cases)
    {
        // wrapperType is a const member of the processor, so the test has to cast the constness
        // away to try each type.
        const_cast<juce::AudioProcessor::WrapperType&>(processor.wrapperType) = k.type;
        const auto text = makeSystemInformationText("p", "1", &processor);
        const auto names = attributeNames(text);
        const int at = names.indexOf("PluginWrapperType");
        ASSERT_EQ(at, names.indexOf("ProductWrapper") + 1);
        EXPECT_EQ(names[at + 1], "HostType");
        // Each case checks that the name lands right after ProductWrapper and right before
        // HostType.
        EXPECT_EQ(juce::XmlDocument::parse(text)->getStringAttribute("PluginWrapperType"), k.name);
    }
}

TEST(SystemInformation, EscapedNameSurvivesTheClipboard)
{
    const juce::String name = "Tom & \"Jerry\" <x>";
    const auto text = makeSystemInformationText(name, "1", nullptr);
    // The ampersand, quotes and angle brackets are written as XML entities.
    EXPECT_TRUE(text.contains("Tom &amp; &quot;Jerry&quot; &lt;x&gt;"));
    EXPECT_EQ(juce::XmlDocument::parse(text)->getStringAttribute("ProductName"), name);
    // Returns true when the text was copied; the clipboard then holds exactly the text the builder
    // makes.
    EXPECT_TRUE(collectSystemInformation(name, "1", nullptr));
    EXPECT_EQ(juce::SystemClipboard::getTextFromClipboard(), text);
}
