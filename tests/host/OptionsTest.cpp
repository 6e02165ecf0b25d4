// The command line as the host's commands read it, inside the test process: "--name=value" reads
// as "--name value" does, "--" ends the options; and the warning for a parameter option that can
// change nothing, decided on the values a loaded plug-in holds.

#include <Failure.h>
#include <Options.h>
#include <PluginHost.h>

#include <JuceHeader.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using fluxanohost::Failure;
using fluxanohost::parseRenderOptions;
using fluxanohost::RenderOptions;

namespace
{
// What parsing makes of args: every field of the options, or the refusal with its exit code.
std::string parsed(const std::vector<std::string>& args)
{
    std::ostringstream s;
    try
    {
        const RenderOptions o = parseRenderOptions(args);
        s << "names:";
        for (const auto& n : o.positional)
            s << " [" << n << "]";
        s << "; parameters:";
        for (const auto& [name, text] : o.parameterValues)
            s << " " << name << "=" << text << " (" << o.optionFor.at(name) << ")";
        s << "; target: " << o.targetOption << " " << o.targetSeconds.value_or(-1.0) << " "
          << o.targetFrames.value_or(-1.0) << "; window " << o.window << "; bits " << o.bits
          << (o.quiet ? "; quiet" : "");
    }
    catch (const Failure& f)
    {
        s << "exit " << f.exitCode << ": " << f.message;
    }
    return s.str();
}

std::string joined(const std::vector<std::string>& args)
{
    std::string line;
    for (const auto& a : args)
        line += "[" + a + "] ";
    return line;
}
} // namespace

TEST(RenderOptions, AValueAfterAnEqualsSignReadsAsTheNextArgument)
{
    // Each pair: the two forms must read alike, accepted or refused with the same message.
    const struct
    {
        std::vector<std::string> spaced, joined;
    } cases[] = {
        {{"in.wav", "--stretch", "2"}, {"in.wav", "--stretch=2"}},
        {{"--pitch", "1.5", "in.wav"}, {"--pitch=1.5", "in.wav"}},
        {{"--semitones", "-3"}, {"--semitones=-3"}},
        {{"--voicing", "0.7", "--formant", "on"}, {"--voicing=0.7", "--formant=on"}},
        {{"--mode", "dialogue", "--bits", "24"}, {"--mode=dialogue", "--bits=24"}},
        {{"--window", "512", "--target-frames", "9000"}, {"--window=512", "--target-frames=9000"}},
        {{"--target-length", "1.25"}, {"--target-length=1.25"}},
        // A name after the value is a name in both forms.
        {{"--stretch", "2", "-"}, {"--stretch=2", "-"}},
        // The same checks and messages.
        {{"--stretch", "x"}, {"--stretch=x"}},
        {{"--bits", "16"}, {"--bits=16"}},
        {{"--mode", "loud"}, {"--mode=loud"}},
        {{"--formant", "maybe"}, {"--formant=maybe"}},
        {{"--semitones", "30"}, {"--semitones=30"}},
        {{"--window", "0"}, {"--window=0"}},
        {{"--target-frames", "1.5"}, {"--target-frames=1.5"}},
        {{"--pitch", "2", "--semitones", "3"}, {"--pitch=2", "--semitones=3"}},
        {{"--stretch", "2", "--target-frames", "9"}, {"--stretch=2", "--target-frames=9"}},
        // The value is everything after the first '=', another '=' included.
        {{"--mode", "dia=logue"}, {"--mode=dia=logue"}},
        // An empty value is no value, in either form.
        {{"--stretch", ""}, {"--stretch="}},
        {{"--mode", ""}, {"--mode="}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parsed(c.joined), parsed(c.spaced)) << joined(c.joined) << "against " << joined(c.spaced);

    // What the forms read as, spelled out for a few.
    EXPECT_EQ(parsed({"--stretch=2", "in.wav", "out.wav", "--quiet"}),
              "names: [in.wav] [out.wav]; parameters: Stretch=2 (--stretch); target:  -1 -1; window 1024; "
              "bits 32; quiet");
    EXPECT_EQ(parsed({"--stretch=x"}), "exit 2: --stretch x: not a number");
    EXPECT_EQ(parsed({"--stretch="}), "exit 2: --stretch needs a value");
    EXPECT_EQ(parsed({"--stretch"}), "exit 2: --stretch needs a value");
    EXPECT_EQ(parsed({"--mode=dia=logue"}), "exit 2: --mode dia=logue: must be general or dialogue");
}

TEST(RenderOptions, AnOptionWithoutValuesRefusesOne)
{
    const struct
    {
        std::vector<std::string> args;
        const char* result;
    } cases[] = {
        {{"--quiet=x"}, "exit 2: --quiet takes no value: '--quiet=x'"},
        {{"in.wav", "--quiet="}, "exit 2: --quiet takes no value: '--quiet='"},
        {{"--help=1"}, "exit 2: --help takes no value: '--help=1'"},
        // Only a long option has the '=' form; a name needs a letter before the '='.
        {{"-q=x"}, "exit 2: unknown option '-q=x'"},
        {{"--=2"}, "exit 2: unknown option '--=2'"},
        {{"--frobnicate=2"}, "exit 2: unknown option '--frobnicate=2'"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parsed(c.args), c.result) << joined(c.args);
}

TEST(RenderOptions, TwoDashesEndTheOptions)
{
    const struct
    {
        std::vector<std::string> args;
        const char* result;
    } cases[] = {
        {{"-take.wav", "out.wav"}, "exit 2: unknown option '-take.wav'"},
        {{"--", "-take.wav", "out.wav"},
         "names: [-take.wav] [out.wav]; parameters:; target:  -1 -1; window 1024; bits 32"},
        // Options before, names after; an option's look is no matter after "--".
        {{"--mode=dialogue", "-q", "--", "--stretch", "-"},
         "names: [--stretch] [-]; parameters: Mode=1 (--mode); target:  -1 -1; window 1024; bits 32; quiet"},
        {{"--", "--quiet=x"}, "names: [--quiet=x]; parameters:; target:  -1 -1; window 1024; bits 32"},
        // Only the first "--" ends them; a later one is a name.
        {{"--", "--", "x"}, "names: [--] [x]; parameters:; target:  -1 -1; window 1024; bits 32"},
        {{"--", "x", "--"}, "names: [x] [--]; parameters:; target:  -1 -1; window 1024; bits 32"},
        {{"--"}, "names:; parameters:; target:  -1 -1; window 1024; bits 32"},
        {{"a.wav", "--", "b.wav", "c.wav"}, "exit 2: too many files: 'c.wav'"},
        // An option's value is taken as it stands, "--" too, as getopt takes it.
        {{"--stretch", "--", "x"}, "exit 2: --stretch --: not a number"},
        {{"--screenshot", "x.png"}, "exit 2: unknown option '--screenshot'"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parsed(c.args), c.result) << joined(c.args);
}

TEST(RenderOptions, AnOptionThatCanChangeNothingIsNamed)
{
    // Decided on the values a plug-in holds once its parameter links have run (dialogue mode turns
    // formant preservation off), as the render would see them.
    const std::string dialogue =
        " change nothing in dialogue mode, which renders without formant preservation";
    const std::string dialogueOne =
        " changes nothing in dialogue mode, which renders without formant preservation";
    const std::string pitchOne = " nothing at pitch 1: formant preservation only acts on a pitch shift";
    const struct
    {
        std::vector<std::string> args;
        std::string warning;
    } cases[] = {
        {{"--mode", "dialogue", "--formant", "on"}, "--formant on" + dialogueOne},
        {{"--mode", "dialogue", "--voicing", "0.7", "--pitch", "1.5"}, "--voicing 0.7" + dialogueOne},
        {{"--formant", "on", "--voicing", "0.7", "--mode", "dialogue", "--semitones", "4"},
         "--formant on and --voicing 0.7" + dialogue},
        {{"--formant", "off", "--voicing", "0.2", "--mode", "dialogue"}, "--voicing 0.2" + dialogueOne},
        {{"--voicing", "0.7", "--pitch", "1.5"},
         "--voicing 0.7 changes nothing without formant preservation "
         "(--formant on)"},
        {{"--voicing", "0", "--formant", "off", "--semitones", "-5"},
         "--voicing 0 changes nothing without formant preservation (--formant on)"},
        {{"--formant", "on"}, "--formant on changes" + pitchOne},
        {{"--formant", "on", "--voicing", "0.9", "--stretch", "2", "--semitones", "0"},
         "--formant on and --voicing 0.9 change" + pitchOne},
        {{"--formant", "on", "--pitch", "1"}, "--formant on changes" + pitchOne},
        // Each option can change the render here.
        {{"--formant", "on", "--voicing", "0.9", "--pitch", "1.5"}, ""},
        {{"--formant", "on", "--semitones", "0.01"}, ""},
        {{"--formant", "on", "--mode", "general", "--pitch", "0.25"}, ""},
        // Options that ask for what is done anyway, or none of the two.
        {{"--formant", "off", "--mode", "dialogue"}, ""},
        {{"--mode", "dialogue", "--pitch", "2"}, ""},
        {{"--stretch", "1.5"}, ""},
    };
    for (const auto& c : cases)
    {
        fluxanohost::PluginHost host(fluxanohost::kDefaultSampleRate);
        std::string error;
        ASSERT_TRUE(host.load(error)) << error;
        const RenderOptions o = parseRenderOptions(c.args);
        fluxanohost::applyParameterOptions(host, o);
        EXPECT_EQ(fluxanohost::ineffectiveOptions(host, o), c.warning) << joined(c.args);
    }
}
