// Test main for JUCE-based tests: one GUI initialiser for the process (message manager, fonts)
// and a no-op X error handler, since JUCE installs its own only in standalone applications.
#include <JuceHeader.h>
#include <gtest/gtest.h>

// Xlib's macros (None, Bool, Status) clash with other headers: include it last.
#include <X11/Xlib.h>

namespace
{
int ignoreXError(Display*, XErrorEvent*) { return 0; }

class JuceEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { m_pInit = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { m_pInit.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> m_pInit;
};
} // namespace

int main(int argc, char** argv)
{
    XSetErrorHandler(ignoreXError);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new JuceEnvironment());
    return RUN_ALL_TESTS();
}
