// Proves that the JUCE modules build and run headless on this machine.
#include <JuceHeader.h>
#include <gtest/gtest.h>

// No undo manager is passed (the null arguments); the tree must still keep the property and find
// the child by name.
TEST(JuceSmoke, ValueTreeKeepsPropertiesAndChildren)
{
    juce::ValueTree root("root");
    root.setProperty("answer", 42, nullptr);
    root.appendChild(juce::ValueTree("child"), nullptr);
    EXPECT_EQ(static_cast<int>(root["answer"]), 42);
    EXPECT_EQ(root.getNumChildren(), 1);
    EXPECT_TRUE(root.getChildWithName("child").isValid());
}

// Paints a one-colour 40 by 20 component into an image without a window; the centre pixel must
// carry that exact colour, alpha included.
TEST(JuceSmoke, ComponentSnapshotPaintsHeadless)
{
    struct Filled : juce::Component
    {
        void paint(juce::Graphics& g) override { g.fillAll(juce::Colour(0xff336699)); }
    } component;
    component.setBounds(0, 0, 40, 20);
    const juce::Image image = component.createComponentSnapshot(component.getLocalBounds());
    ASSERT_EQ(image.getWidth(), 40);
    ASSERT_EQ(image.getHeight(), 20);
    EXPECT_EQ(image.getPixelAt(20, 10).getARGB(), 0xff336699u);
}
