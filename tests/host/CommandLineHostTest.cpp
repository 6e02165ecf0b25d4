// The command-line host end to end, on WAV files the tests write: every bad option gives its
// message and exit code and leaves no output file; renders meet their lengths exactly, shift pitch
// the right way, place transients where the stretch puts them and survive unusable samples.
// Damaged input files and output paths have tests of their own.

#include "HostTestSupport.h"

#include <limits>

using namespace hosttest;

TEST_F(HostTest, DescribeAndParams)
{
    // describe and params both succeed with exit code 0; an unknown command and no command at all
    // fail with exit code 2.
    auto d = run({"describe"});
    EXPECT_EQ(d.exitCode, 0) << d.err;
    EXPECT_NE(d.out.find("effect com.brenvik.fluxanoAAXAS"), std::string::npos);
    EXPECT_NE(d.out.find("property 14 = 'bfAS'"), std::string::npos);
    EXPECT_NE(d.out.find("package version: 0x00020301"), std::string::npos);
    auto p = run({"params"});
    EXPECT_EQ(p.exitCode, 0) << p.err;
    for (const char* line : {"Stretch", "Pitch", "Voicing", "Mode", "FormantPreservation", "Master Bypass"})
        EXPECT_NE(p.out.find(line), std::string::npos) << line;
    // The stretch range is printed in the same wording the error messages use.
    EXPECT_NE(p.out.find("0.25 to 4"), std::string::npos);
    EXPECT_EQ(run({"frobnicate"}).exitCode, 2);
    EXPECT_EQ(run({}).exitCode, 2);
}

TEST_F(HostTest, BadInputGivesOneLineAndNoOutput)
{
    const std::string good = writePcm("good.wav", 2, 44100, 4410);
    // The inputs cover each reading limit: 9 channels, 4000 Hz and 400000 Hz rates, no frames at
    // all, and a single frame for the length checks.
    const std::string nine = writePcm("nine.wav", 9, 44100, 100);
    const std::string slow = writePcm("slow.wav", 1, 4000, 100);
    const std::string fast = writePcm("fast.wav", 1, 400000, 100);
    const std::string empty = writePcm("empty.wav", 1, 44100, 0);
    const std::string one = writePcm("one.wav", 1, 44100, 1);
    const std::string text = writeFile("text.wav", "this is not audio\n");
    const std::string linkToGood = path("link-to-good.wav");
    // A symbolic link to the good file, so an output path that resolves to the input is refused.
    ASSERT_EQ(::symlink(good.c_str(), linkToGood.c_str()), 0);
    dir.getChildFile("folder.wav").createDirectory();
    const std::string out = path("out.wav");
    struct Case
    {
        std::vector<std::string> args;
        int exitCode;
        std::string message;
    } cases[] = {
        {{path("missing.wav"), out}, 1, "cannot read '" + path("missing.wav") + "': no such file"},
        {{path("folder.wav"), out}, 1, "cannot read '" + path("folder.wav") + "': it is a directory"},
        {{text, out}, 1, "'" + text + "' is not a WAV or AIFF audio file"},
        {{nine, out}, 1, "'" + nine + "' has 9 channels; 1 to 8 are supported"},
        {{slow, out}, 1, "'" + slow + "' has a sample rate of 4000 Hz; 8000 to 384000 Hz are supported"},
        {{fast, out}, 1, "'" + fast + "' has a sample rate of 400000 Hz; 8000 to 384000 Hz are supported"},
        {{empty, out}, 1, "'" + empty + "' holds no audio frames"},
        {{good, out, "--stretch", "5"}, 2, "--stretch 5: out of range (0.25 to 4)"},
        {{good, out, "--stretch", "0.2"}, 2, "--stretch 0.2: out of range (0.25 to 4)"},
        {{good, out, "--pitch", "4.5"}, 2, "--pitch 4.5: out of range (0.25 to 4)"},
        {{good, out, "--voicing", "-0.5"}, 2, "--voicing -0.5: out of range (0 to 1)"},
        {{good, out, "--semitones", "30"}, 2, "--semitones 30: out of range (-24 to 24)"},
        {{good, out, "--stretch", "nan"}, 2, "--stretch nan: not a number"},
        {{good, out, "--stretch", "1.5x"}, 2, "--stretch 1.5x: not a number"},
        {{good, out, "--stretch"}, 2, "--stretch needs a value"},
        {{good, out, "--target-frames", "0"}, 2, "--target-frames 0: the target must be at least 1 frame"},
        {{good, out, "--target-frames", "-3"}, 2, "--target-frames -3: the target must be at least 1 frame"},
        {{good, out, "--target-length", "0.00001"},
         2,
         "--target-length 0.00001: the target must be at least 1 frame"},
        {{good, out, "--target-frames", "100000"},
         2,
         "--target-frames 100000: gives a stretch of 22.6757, out of range (0.25 to 4)"},
        {{good, out, "--target-frames", "1000"},
         2,
         "--target-frames 1000: gives a stretch of 0.226757, out of range (0.25 to 4)"},
        {{good, out, "--stretch", "2", "--target-frames", "5000"},
         2,
         "give either --stretch or a TC/E target, not both"},
        {{good, out, "--target-length", "0.2", "--stretch", "2"},
         2,
         "give either --stretch or a TC/E target, not both"},
        {{good, out, "--pitch", "1.5", "--semitones", "3"},
         2,
         "give either --pitch or --semitones, not both"},
        {{good, out, "--semitones", "3", "--pitch", "1.5"},
         2,
         "give either --pitch or --semitones, not both"},
        // An output of no frame is refused as a target of no frame is.
        {{one, out, "--stretch", "0.25"}, 2, "--stretch 0.25: the target must be at least 1 frame"},
        {{one, out, "--stretch", "0.4"}, 2, "--stretch 0.4: the target must be at least 1 frame"},
        {{good, out, "--window", "0"}, 2, "--window 0: out of range (1 to 65536 frames)"},
        {{good, out, "--mode", "loud"}, 2, "--mode loud: must be general or dialogue"},
        {{good, out, "--formant", "maybe"}, 2, "--formant maybe: must be on or off"},
        {{good, out, "--bits", "16"}, 2, "--bits 16: must be 32 or 24"},
        {{good, out, "--frobnicate"}, 2, "unknown option '--frobnicate'"},
        // --name=value is read as --name value is, with the same checks and messages.
        {{good, out, "--stretch=5"}, 2, "--stretch 5: out of range (0.25 to 4)"},
        {{good, out, "--stretch="}, 2, "--stretch needs a value"},
        {{good, out, "--quiet=x"}, 2, "--quiet takes no value: '--quiet=x'"},
        // A name that starts with a dash is an option until "--" ends them.
        {{"-take.wav", out}, 2, "unknown option '-take.wav'"},
        {{"--", good, out, "--stretch", "5"}, 2, "too many files: '--stretch'"},
        {{good, good}, 2, "the output would overwrite the input '" + good + "'"},
        {{good, linkToGood}, 2, "the output would overwrite the input '" + good + "'"},
    };
    // Every file in the directory is listed before the renders so the check at the end proves no
    // command left any output behind.
    const auto before = filesIn();
    std::vector<std::vector<std::string>> commands;
    for (const auto& k : cases)
    {
        // Each case's arguments follow the render command.
        commands.push_back({"render"});
        commands.back().insert(commands.back().end(), k.args.begin(), k.args.end());
    }
    // The results are read by index, so each one lines up with its case.
    const auto results = runSideBySide(commands);
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const auto& k = cases[i];
        const auto& r = results[i];
        EXPECT_EQ(r.exitCode, k.exitCode) << k.message << "\n" << r.err;
        // The message must appear as a whole line with the tool's error prefix.
        EXPECT_NE(r.err.find("fluxano-host: error: " + k.message + "\n"), std::string::npos)
            << "expected: " << k.message << "\ngot: " << r.err;
        EXPECT_EQ(r.out, "");
    }
    // No command created or removed any file, not even a partial output.
    EXPECT_EQ(filesIn(), before);
    // An AIFF file is read as well: the option check that follows the reading is reached.
    {
        const juce::File aiff = dir.getChildFile("take.aiff");
        juce::AiffAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer(
            format.createWriterFor(new juce::FileOutputStream(aiff), 48000.0, 1, 16, {}, 0));
        ASSERT_NE(writer, nullptr);
        const auto audio = tone(1, 4800, 48000.0);
        writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples());
        // Resetting the writer finishes the file before the host reads it.
        writer.reset();
        const auto r = run({"render", aiff.getFullPathName().toStdString(), out, "--pitch", "9"});
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_NE(r.err.find("--pitch 9: out of range (0.25 to 4)"), std::string::npos) << r.err;
        // The file was read, since the pitch check that comes after reading was reached, and still
        // no output was written.
        EXPECT_FALSE(juce::File(out).exists());
    }
    if (geteuid() != 0) // root reads anything
    {
        ::chmod(good.c_str(), 0);
        const auto r = run({"render", good, out});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find("cannot read '" + good + "': permission denied"), std::string::npos) << r.err;
        ::chmod(good.c_str(), 0644);
    }
}

TEST_F(HostTest, AfterTwoDashesANameThatStartsWithADashIsAFile)
{
    writePcm("-take.wav", 1, 22050, 2205);
    RunOptions inDir;
    // The host runs inside the test directory so that the relative names starting with a dash
    // resolve there.
    inDir.workingDirectory = dir.getFullPathName().toStdString();
    const auto results =
        runSideBySide({{"render", "--mode=dialogue", "--quiet", "--", "-take.wav", "-out.wav"},
                       {"render", "--mode", "dialogue", "-q", "--", "-take.wav"},
                       {"render", "--", "--help"},
                       {"render", "--help"}},
                      inDir);
    ASSERT_EQ(results[0].exitCode, 0) << results[0].err;
    EXPECT_EQ(readWav(path("-out.wav")).getNumSamples(), 2205);
    ASSERT_EQ(results[1].exitCode, 0) << results[1].err;
    EXPECT_EQ(readWav(path("-take-fluxano.wav")).getNumSamples(), 2205);
    // After "--", --help is a file's name.
    EXPECT_EQ(results[2].exitCode, 1) << results[2].err;
    EXPECT_TRUE(
        hasLine(results[2].err, "fluxano-host: error: cannot read '" + path("--help") + "': no such file"))
        << results[2].err;
    EXPECT_EQ(results[2].out, "");
    // The help shows both forms and "--", and says where --quiet leaves the debug lines.
    const auto& help = results[3];
    EXPECT_EQ(help.exitCode, 0) << help.err;
    EXPECT_NE(help.out.find("render [options] [--] [IN [OUT]]"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("--name value or --name=value"), std::string::npos) << help.out;
    const auto quiet = help.out.find("  --quiet ");
    ASSERT_NE(quiet, std::string::npos) << help.out;
    // Cuts out the help entry for --quiet, from its start to the next option line, and looks for
    // the note only in that entry.
    EXPECT_NE(help.out.substr(quiet, help.out.find("\n  --", quiet + 1) - quiet)
                  .find("debug lines still reach standard error"),
              std::string::npos)
        << help.out;
    // Afterwards the directory holds the input plus the two outputs and nothing else.
    EXPECT_EQ(plus({"-take.wav"}, {"-out.wav", "-take-fluxano.wav"}), filesIn());
}

TEST_F(HostTest, AnOptionThatCanChangeNothingIsWarnedOfAndChangesNothing)
{
    // Each warned render against the same render without the options it names: the same bytes.
    // The controls show the options do change the render where no warning is given.
    const std::string in = writeFloat("in.wav", tone(1, 4410, 22050.0, 180.0), 22050.0);
    // The shared tail of the dialogue-mode warning.
    const std::string dialogue = " in dialogue mode, which renders without formant preservation";
    const struct
    {
        std::vector<std::string> options;
        std::string warning;  // the whole warning, or empty for none
        int sameAs;           // the case whose output this one's must equal, or -1
        int differsFrom = -1; // the case whose output this one's must not equal, or -1
    } cases[] = {
        {{"--mode", "dialogue", "--pitch", "1.3"}, "", -1},
        {{"--mode=dialogue", "--pitch=1.3", "--formant=on", "--voicing=0.9"},
         "--formant on and --voicing 0.9 change nothing" + dialogue,
         0},
        {{"--pitch", "1.3"}, "", -1},
        {{"--pitch", "1.3", "--voicing", "0.9"},
         "--voicing 0.9 changes nothing without formant preservation (--formant on)",
         2},
        {{"--stretch", "1.5"}, "", -1},
        {{"--stretch", "1.5", "--formant", "on", "--voicing", "0.1"},
         "--formant on and --voicing 0.1 change nothing at pitch 1: formant preservation only acts on a "
         "pitch shift",
         4},
        {{"--pitch", "1.3", "--formant", "on", "--voicing", "0.9"}, "", -1, 2},
        {{"--pitch", "1.3", "--formant", "on", "--voicing", "0.1"}, "", -1, 6},
    };
    std::vector<std::vector<std::string>> commands;
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        // Every case writes its own output, numbered by its index, so the sameAs and differsFrom
        // indices name the file to compare with.
        commands.push_back({"render", in, path("out-" + std::to_string(i) + ".wav"), "--quiet"});
        commands.back().insert(commands.back().end(), cases[i].options.begin(), cases[i].options.end());
    }
    const auto results = runSideBySide(commands);
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const auto& k = cases[i];
        const auto& r = results[i];
        const std::string name = "case " + std::to_string(i);
        ASSERT_EQ(r.exitCode, 0) << name << "\n" << r.err;
        if (k.warning.empty())
            EXPECT_EQ(r.err.find("warning"), std::string::npos) << name << "\n" << r.err;
        else
        {
            EXPECT_TRUE(hasLine(r.err, "fluxano-host: warning: " + k.warning))
                << name << "\nexpected: " << k.warning << "\ngot: " << r.err;
            // The first and last "warning" are at the same place, so the warning is given only
            // once.
            EXPECT_EQ(r.err.find("warning"), r.err.rfind("warning")) << name << " said once: " << r.err;
        }
        const std::string bytes = readAll(path("out-" + std::to_string(i) + ".wav"));
        // The output must be larger than 4410 samples of 4 bytes, which rules out an empty or
        // truncated file.
        ASSERT_GT(bytes.size(), 4410u * 4) << name;
        if (k.sameAs >= 0)
        {
            EXPECT_TRUE(bytes == readAll(path("out-" + std::to_string(k.sameAs) + ".wav"))) << name;
        }
        if (k.differsFrom >= 0)
        {
            EXPECT_FALSE(bytes == readAll(path("out-" + std::to_string(k.differsFrom) + ".wav"))) << name;
        }
    }
}

TEST_F(HostTest, TheUpperBoundsAreAccepted)
{
    const std::string fastest = writePcm("fastest.wav", 1, 384000, 19200);
    const std::string good = writePcm("good.wav", 2, 44100, 4410);
    struct Case
    {
        std::vector<std::string> args;
        int frames;
    } cases[] = {{{fastest, path("out-0.wav")}, 19200},
                 {{good, path("out-1.wav"), "--window", "65536"}, 4410},
                 {{good, path("out-2.wav"), "--window", "65536", "--stretch", "4"}, 4 * 4410}};
    std::vector<std::vector<std::string>> commands;
    for (const auto& k : cases)
    {
        // The input and output follow the four leading arguments, so commands[i][5] is the output
        // path used in the failure message.
        commands.push_back({"render", "--quiet", "--mode", someMode()});
        commands.back().insert(commands.back().end(), k.args.begin(), k.args.end());
    }
    const auto results = runSideBySide(commands);
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        ASSERT_EQ(results[i].exitCode, 0) << commands[i][5] << "\n" << results[i].err;
        double rate = 0.0;
        EXPECT_EQ(readWav(cases[i].args[1], &rate).getNumSamples(), cases[i].frames) << cases[i].args[1];
        EXPECT_EQ(rate, i == 0 ? 384000.0 : 44100.0);
    }
}

TEST_F(HostTest, StretchGivesExactLengthsInBothModes)
{
    for (const char* mode : {"general", "dialogue"})
    {
        const int n = 22050;
        // 22050 frames at a stretch of 1.5 must come out as exactly 33075 frames in both modes.
        const std::string in = writeFloat("in.wav", tone(2, n, 44100.0), 44100.0);
        const std::string out = path(std::string("out-") + mode + ".wav");
        const auto r = run({"render", in, out, "--stretch", "1.5", "--mode", mode, "--quiet"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.out.find("wrote " + out), std::string::npos) << r.out;
        double rate = 0;
        auto audio = readWav(out, &rate);
        EXPECT_EQ(audio.getNumSamples(), n * 3 / 2) << mode;
        EXPECT_EQ(audio.getNumChannels(), 2);
        EXPECT_EQ(rate, 44100.0);
        // Audible, finite output in the middle of the clip.
        const float rms = audio.getRMSLevel(0, n / 2, n / 2);
        EXPECT_GT(rms, 0.05f) << mode;
        EXPECT_LT(rms, 1.0f) << mode;
    }
}

TEST_F(HostTest, TceTargetsAreMetExactly)
{
    // 44121 input frames: the target of 55151 frames is a stretch just under 1.25, and 11031
    // frames is just over the 0.25 floor (44121 x 0.25 = 11030.25).
    const std::string in = writeFloat("in.wav", tone(1, 44121, 44100.0), 44100.0);
    struct Case
    {
        std::vector<std::string> option;
        int frames;
    } cases[] = {{{"--target-frames", "55151"}, 55151},
                 {{"--target-length", "0.5"}, 22050},
                 // 0.500012 s x 44100 Hz = 22050.53 frames: rounded, not truncated.
                 {{"--target-length", "0.500012"}, 22051},
                 {{"--target-frames", "11031"}, 11031}};
    for (const auto& k : cases)
    {
        std::vector<std::string> args = {"render", in, path("out.wav"), "--quiet", "--mode", someMode()};
        args.insert(args.end(), k.option.begin(), k.option.end());
        const auto r = run(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(readWav(path("out.wav")).getNumSamples(), k.frames) << k.option[1];
    }
}

TEST_F(HostTest, ATceTargetThePluginMissesIsReported)
{
    // Beyond 2^20 frames the stretch, carried in single precision, can miss a target by a frame:
    // 1 500 000 frames to 3 335 002 come out one frame short with the present plug-in; 3 000 000
    // are met. Whatever the plug-in renders, the warning must say exactly how far off the output
    // is, and nothing when it is not. Silence renders fast, in dialogue mode fastest: the length
    // is the plug-in's, whatever the engine.
    const std::string in = writeSparseSilence("long.wav", 1, 8000, 1500000);
    for (const int target : {3335002, 3000000})
    {
        const auto r = render({in, path("out.wav"), "--target-frames", std::to_string(target), "--quiet",
                               "--mode", "dialogue"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const int frames = readWav(path("out.wav")).getNumSamples();
        // off is positive when the output is too long and negative when it is too short, which
        // picks "more" or "fewer" in the warning.
        const int off = frames - target;
        if (off == 0)
            EXPECT_EQ(r.err.find("warning"), std::string::npos) << target << "\n" << r.err;
        else
            EXPECT_TRUE(hasLine(r.err, "fluxano-host: warning: the output has " + std::to_string(frames) +
                                           " frames, " + std::to_string(std::abs(off)) +
                                           (off > 0 ? " more" : " fewer") + " than the target of " +
                                           std::to_string(target) +
                                           " (the plug-in carries the stretch in single precision)"))
                << target << "\n"
                << r.err;
    }
}

// Frequency of a steady tone from its zero crossings in the middle half of the signal.
double toneFrequency(const juce::AudioBuffer<float>& audio, double rate)
{
    // Only the middle half is used, from a quarter to three quarters of the length, so the edges
    // of the render do not count.
    const int from = audio.getNumSamples() / 4, to = 3 * audio.getNumSamples() / 4;
    int first = -1, last = -1, crossings = 0;
    for (int i = from + 1; i < to; ++i)
        if (audio.getSample(0, i - 1) < 0.0f && audio.getSample(0, i) >= 0.0f)
        {
            if (first < 0)
                first = i;
            last = i;
            ++crossings;
        }
    // (crossings - 1) cycles span last - first samples; with 441 samples between 5 crossings at
    // 44100 Hz this gives 4 x 44100 / 441 = 400 Hz. Fewer than two crossings give 0.
    return crossings > 1 ? (crossings - 1) * rate / (last - first) : 0.0;
}

TEST_F(HostTest, SemitonesShiftUpForPositiveAndDownForNegative)
{
    const double rate = 44100.0;
    const std::string in = writeFloat("a440.wav", tone(1, 22050, rate, 440.0), rate);
    EXPECT_NEAR(toneFrequency(readWav(in), rate), 440.0, 1.0);
    for (const char* semitones : {"4", "-4", "12"})
    {
        const auto r =
            render({in, path("out.wav"), "--semitones", semitones, "--quiet", "--mode", someMode()});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // For example, +4 semitones gives 440 x 2^(4/12), about 554.4 Hz; -4 gives about 349.2 Hz;
        // +12 gives 880 Hz. The tolerance is 2 percent of the expected frequency.
        const double expected = 440.0 * std::pow(2.0, std::stod(semitones) / 12.0);
        EXPECT_NEAR(toneFrequency(readWav(path("out.wav")), rate), expected, expected * 0.02)
            << "--semitones " << semitones;
    }
}

TEST_F(HostTest, TheEngineHearsSilencePastTheClipsEnd)
{
    // A clip that ends inside a window, loud to its last frame, against the same clip followed by
    // silence in the file: the delegate must hand out the same silence, not what its buffers held.
    const double rate = 44100.0;
    // 10 x 1024 + 333 = 10573 frames, so the clip does not end on a multiple of 1024.
    const int n = 10 * 1024 + 333;
    const auto clip = tone(2, n, rate, 300.0, 0.8);
    // The same clip followed by 8192 frames of silence stored in the file.
    juce::AudioBuffer<float> padded(2, n + 8192);
    padded.clear();
    for (int c = 0; c < 2; ++c)
        padded.copyFrom(c, 0, clip, c, 0, n);
    const std::string bare = writeFloat("bare.wav", clip, rate);
    const std::string silenced = writeFloat("padded.wav", padded, rate);
    for (const char* stretch : {"1", "1.5"})
    {
        const auto a = render({bare, path("a.wav"), "--stretch", stretch, "--quiet", "--mode", someMode()});
        const auto b =
            render({silenced, path("b.wav"), "--stretch", stretch, "--quiet", "--mode", someMode()});
        ASSERT_EQ(a.exitCode, 0) << a.err;
        ASSERT_EQ(b.exitCode, 0) << b.err;
        const auto outA = readWav(path("a.wav")), outB = readWav(path("b.wav"));
        // At a stretch of 1.5 the bare clip gives lround(10573 x 1.5) = lround(15859.5) = 15860
        // frames.
        ASSERT_EQ(outA.getNumSamples(), static_cast<int>(std::lround(n * std::stod(stretch))));
        // The padded input is longer, so its render must cover at least the bare render's frames
        // for the comparison.
        ASSERT_GE(outB.getNumSamples(), outA.getNumSamples());
        float worst = 0.0f;
        int worstAt = -1;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < outA.getNumSamples(); ++i)
                if (std::abs(outA.getSample(c, i) - outB.getSample(c, i)) > worst)
                {
                    worst = std::abs(outA.getSample(c, i) - outB.getSample(c, i));
                    worstAt = i;
                }
        // A difference under 1e-6 means the bare render heard true silence after its last frame.
        EXPECT_LT(worst, 1e-6f) << "stretch " << stretch << ": the renders differ most at frame " << worstAt
                                << " of " << outA.getNumSamples();
    }
}

TEST_F(HostTest, GuardFramesHoldForEveryWindow)
{
    const int n = 20000;
    const std::string in = writeFloat("in.wav", tone(2, n, 44100.0), 44100.0);
    std::vector<std::vector<std::string>> commands;
    // Four window sizes, 1500 among them, times two stretches make eight renders.
    for (const char* window : {"512", "1024", "1500", "4096"})
        for (const char* stretch : {"0.5", "2.5"})
            commands.push_back({"render", in, path(std::string("out-") + window + "-" + stretch + ".wav"),
                                "--window", window, "--stretch", stretch, "--quiet"});
    // The host checks guard frames after every output array and fails if one changed.
    const auto results = runSideBySide(commands);
    for (size_t i = 0; i < commands.size(); ++i)
    {
        // In each command the window is at index 4, the stretch at 6 and the output path at 2.
        const std::string& window = commands[i][4];
        const std::string& stretch = commands[i][6];
        ASSERT_EQ(results[i].exitCode, 0)
            << "window " << window << " stretch " << stretch << ": " << results[i].err;
        // 20000 frames come out as exactly 10000 at a stretch of 0.5 and 50000 at 2.5.
        EXPECT_EQ(readWav(commands[i][2]).getNumSamples(),
                  static_cast<int>(std::lround(n * std::stod(stretch))))
            << "window " << window << " stretch " << stretch;
    }
}

TEST_F(HostTest, AClickLandsAtItsStretchedTime)
{
    const double rate = 44100.0;
    const int n = 44100;
    juce::AudioBuffer<float> in(1, n);
    in.clear();
    const int clickAt = 15000;
    // A 40-frame burst that alternates in sign and decays from 0.8, starting at frame 15000.
    for (int i = 0; i < 40; ++i)
        in.setSample(0, clickAt + i, static_cast<float>(0.8 * std::exp(-i / 8.0) * (i % 2 ? -1 : 1)));
    const std::string file = writeFloat("click.wav", in, rate);
    for (double stretch : {1.5, 0.75})
    {
        // std::to_string writes the stretch as "1.500000", which the host must read as 1.5.
        const auto r =
            run({"render", file, path("out.wav"), "--stretch", std::to_string(stretch), "--quiet"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const auto out = readWav(path("out.wav"));
        int peak = 0;
        // The peak is the first frame with the largest magnitude in the whole output.
        for (int i = 0; i < out.getNumSamples(); ++i)
            if (std::abs(out.getSample(0, i)) > std::abs(out.getSample(0, peak)))
                peak = i;
        // Within 10 ms of where the stretch puts it.
        EXPECT_NEAR(peak, clickAt * stretch, 0.010 * rate) << "stretch " << stretch;
    }
}

TEST_F(HostTest, WritesTwentyFourBitAndNamesTheDefaultOutput)
{
    const std::string in = writeFloat("take.wav", tone(1, 8000, 22050.0), 22050.0);
    // No output path is given, so the host writes next to the input as take-fluxano.wav.
    const auto r = run({"render", in, "--bits", "24", "--pitch", "1.25", "--quiet", "--mode", someMode()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
    int bits = 0;
    double rate = 0;
    auto out = readWav(path("take-fluxano.wav"), &rate, &bits);
    EXPECT_EQ(bits, 24);
    EXPECT_EQ(rate, 22050.0);
    // A pitch change alone keeps the length at 8000 frames.
    EXPECT_EQ(out.getNumSamples(), 8000);
}

TEST_F(HostTest, AnIntegerOutputSaysHowManySamplesItClipped)
{
    // A float file may hold samples beyond full scale, and the plug-in passes them on (so does
    // formant preservation when the pitch goes down). The float output keeps them; the 24-bit
    // output limits each one to full scale and says how many there were.
    const std::string in = writeFloat("loud.wav", tone(2, 11025, 22050.0, 220.0, 1.4), 22050.0);
    const auto results =
        runSideBySide({{"render", in, path("float.wav"), "--quiet", "--mode", someMode()},
                       {"render", in, path("24.wav"), "--bits", "24", "--quiet", "--mode", someMode()}});
    ASSERT_EQ(results[0].exitCode, 0) << results[0].err;
    ASSERT_EQ(results[1].exitCode, 0) << results[1].err;
    // The float output keeps every sample and gives no warning.
    EXPECT_EQ(results[0].err.find("warning"), std::string::npos) << "float output: " << results[0].err;

    const auto kept = readWav(path("float.wav")), clipped = readWav(path("24.wav"));
    ASSERT_EQ(kept.getNumSamples(), clipped.getNumSamples());
    int64_t beyond = 0;
    float peak = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < kept.getNumSamples(); ++i)
        {
            // Counts the samples beyond full scale in the float render; the warning for the 24-bit
            // render must give this same count.
            beyond += std::abs(kept.getSample(c, i)) > 1.0f;
            peak = std::max(peak, std::abs(clipped.getSample(c, i)));
        }
    ASSERT_GT(beyond, 1000);
    // Every sample of the 24-bit output is within full scale.
    EXPECT_LE(peak, 1.0f);
    const std::string line = "fluxano-host: warning: '" + path("24.wav") + "': " + std::to_string(beyond) +
                             " samples were beyond full scale and were clipped to it in the 24-bit output; "
                             "--bits 32 keeps them";
    EXPECT_TRUE(hasLine(results[1].err, line)) << "expected: " << line << "\ngot: " << results[1].err;
    // The clipping warning is given only once for the whole render.
    EXPECT_EQ(results[1].err.find("warning"), results[1].err.rfind("warning"))
        << "said once: " << results[1].err;
}

TEST_F(HostTest, UnusableSamplesAreReplacedAndCountedOncePerRender)
{
    auto audio = tone(2, 11025, 22050.0);
    // A NaN in channel 0 and a finite but far too large value in channel 1: two samples in all.
    audio.setSample(0, 3000, std::numeric_limits<float>::quiet_NaN());
    audio.setSample(1, 6000, 3e38f);
    const std::string bad = writeFloat("bad.wav", audio, 22050.0);
    auto oneBad = tone(1, 11025, 22050.0);
    // A single infinite sample, which must be reported in the singular.
    oneBad.setSample(0, 5000, std::numeric_limits<float>::infinity());
    const std::string single = writeFloat("single.wav", oneBad, 22050.0);
    const std::string clean = writeFloat("clean.wav", tone(2, 11025, 22050.0), 22050.0);
    const std::string message = " not finite or out of range and ";

    const auto results =
        runSideBySide({{"render", bad, path("out.wav"), "--stretch", "1.5", "--pitch", "1.25", "--quiet"},
                       {"render", single, path("single-out.wav"), "--quiet"},
                       {"render", clean, path("clean-out.wav"), "--stretch", "1.5", "--quiet"}});
    const auto& r = results[0];
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(
        hasLine(r.err, "fluxano-host: warning: '" + bad + "': 2 samples were" + message + "were replaced"))
        << r.err;
    EXPECT_EQ(r.err.find(message), r.err.rfind(message)) << "said once: " << r.err;
    const auto out = readWav(path("out.wav"));
    // 11025 frames at a stretch of 1.5 give lround(16537.5) = 16538.
    EXPECT_EQ(out.getNumSamples(), 16538);
    // No replaced sample may leave a non-finite value anywhere in the output.
    for (int c = 0; c < out.getNumChannels(); ++c)
        for (int i = 0; i < out.getNumSamples(); ++i)
            ASSERT_TRUE(std::isfinite(out.getSample(c, i))) << "channel " << c << " frame " << i;

    ASSERT_EQ(results[1].exitCode, 0) << results[1].err;
    EXPECT_TRUE(hasLine(results[1].err,
                        "fluxano-host: warning: '" + single + "': 1 sample was" + message + "was replaced"))
        << results[1].err;

    ASSERT_EQ(results[2].exitCode, 0) << results[2].err;
    // An input without bad samples gets no such warning.
    EXPECT_EQ(results[2].err.find(message), std::string::npos) << results[2].err;
}
