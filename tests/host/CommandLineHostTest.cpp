// The command-line host end to end, on WAV files the tests write: every bad input gives its
// message and exit code and leaves no output file; with the engine's modes present, renders meet
// their lengths exactly and place transients where the stretch puts them.

#include <FluxanoUltaV3If.h>

#include <JuceHeader.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
struct RunResult
{
    int exitCode;
    std::string out, err;
};

std::string readAll(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string quote(const std::string& s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

class HostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = juce::File::createTempFile("fluxano-host-test");
        dir.createDirectory();
    }
    void TearDown() override { dir.deleteRecursively(); }

    RunResult run(const std::vector<std::string>& args)
    {
        std::string command = quote(FLUXANO_HOST_PATH);
        for (const auto& a : args)
            command += " " + quote(a);
        const std::string out = path("stdout.txt"), err = path("stderr.txt");
        command += " > " + quote(out) + " 2> " + quote(err) + " < /dev/null";
        const int status = std::system(command.c_str());
        RunResult r{WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), readAll(out),
                    readAll(err)};
        std::remove(out.c_str());
        std::remove(err.c_str());
        return r;
    }

    std::string path(const std::string& name) const
    {
        return dir.getChildFile(name).getFullPathName().toStdString();
    }

    // A 16-bit PCM WAV written byte by byte, so any channel count and rate can be made.
    std::string writePcm(const std::string& name, int channels, int rate, int frames)
    {
        const std::string p = path(name);
        std::ofstream f(p, std::ios::binary);
        auto u32 = [&f](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
        auto u16 = [&f](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
        const uint32_t dataBytes = static_cast<uint32_t>(frames * channels * 2);
        f.write("RIFF", 4);
        u32(36 + dataBytes);
        f.write("WAVEfmt ", 8);
        u32(16);
        u16(1);
        u16(static_cast<uint16_t>(channels));
        u32(static_cast<uint32_t>(rate));
        u32(static_cast<uint32_t>(rate * channels * 2));
        u16(static_cast<uint16_t>(channels * 2));
        u16(16);
        f.write("data", 4);
        u32(dataBytes);
        for (int i = 0; i < frames * channels; ++i)
            u16(static_cast<uint16_t>(static_cast<int16_t>(1000.0 * std::sin(i * 0.05))));
        return p;
    }

    std::string writeFloat(const std::string& name, const juce::AudioBuffer<float>& audio, double rate)
    {
        const juce::File file = dir.getChildFile(name);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer(
            wav.createWriterFor(new juce::FileOutputStream(file), rate,
                                static_cast<unsigned>(audio.getNumChannels()), 32, {}, 0));
        EXPECT_NE(writer, nullptr);
        writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples());
        return file.getFullPathName().toStdString();
    }

    juce::AudioBuffer<float> readWav(const std::string& p, double* rate = nullptr, int* bits = nullptr)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(juce::File(p)));
        if (!reader)
        {
            ADD_FAILURE() << "cannot read " << p;
            return {};
        }
        juce::AudioBuffer<float> b(static_cast<int>(reader->numChannels),
                                   static_cast<int>(reader->lengthInSamples));
        reader->read(&b, 0, b.getNumSamples(), 0, true, true);
        if (rate)
            *rate = reader->sampleRate;
        if (bits)
            *bits = static_cast<int>(reader->bitsPerSample);
        return b;
    }

    // Only the files the test itself made are in the directory: no output, no partial file.
    std::vector<std::string> filesIn() const
    {
        std::vector<std::string> names;
        for (const auto& f :
             dir.findChildFiles(juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, false))
            names.push_back(f.getFileName().toStdString());
        for (const auto& f : dir.findChildFiles(juce::File::findFiles, false, ".*"))
            names.push_back(f.getFileName().toStdString());
        std::sort(names.begin(), names.end());
        return names;
    }

    juce::File dir;
};

bool engineModeAvailable(int mode, int blockSize = 1024, int channels = 1)
{
    CFluxanoUltaV3If* engine = nullptr;
    const int result = CFluxanoUltaV3If::Create(engine, blockSize, channels, mode, 44100.0f, 0.05625f);
    CFluxanoUltaV3If::Destroy(engine);
    return result == kBvkNoError;
}

// A mode the engine can render in, general first; empty while neither is built.
std::string someMode()
{
    return engineModeAvailable(kBvkModePolyFormant) ? "general"
           : engineModeAvailable(kBvkModeMono)      ? "dialogue"
                                                    : "";
}

#define SKIP_WITHOUT_ANY_MODE()                                                                              \
    if (someMode().empty())                                                                                  \
    GTEST_SKIP() << "no engine mode is built yet"

#define SKIP_WITHOUT_ENGINE_MODE(mode)                                                                       \
    if (!engineModeAvailable(mode))                                                                          \
    GTEST_SKIP() << "engine mode " << (mode) << " is not built yet"

juce::AudioBuffer<float> tone(int channels, int frames, double rate)
{
    juce::AudioBuffer<float> b(channels, frames);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            b.setSample(c, i,
                        static_cast<float>(0.3 * std::sin(2.0 * M_PI * (220.0 + 110.0 * c) * i / rate)));
    return b;
}
} // namespace

TEST_F(HostTest, DescribeAndParams)
{
    auto d = run({"describe"});
    EXPECT_EQ(d.exitCode, 0) << d.err;
    EXPECT_NE(d.out.find("effect com.brenvik.fluxanoAAXAS"), std::string::npos);
    EXPECT_NE(d.out.find("property 14 = 'bfAS'"), std::string::npos);
    EXPECT_NE(d.out.find("package version: 0x00020301"), std::string::npos);
    auto p = run({"params"});
    EXPECT_EQ(p.exitCode, 0) << p.err;
    for (const char* line : {"Stretch", "Pitch", "Voicing", "Mode", "FormantPreservation", "Master Bypass"})
        EXPECT_NE(p.out.find(line), std::string::npos) << line;
    EXPECT_NE(p.out.find("0.25 to 4"), std::string::npos);
    EXPECT_EQ(run({"frobnicate"}).exitCode, 2);
    EXPECT_EQ(run({}).exitCode, 2);
}

TEST_F(HostTest, BadInputGivesOneLineAndNoOutput)
{
    const std::string good = writePcm("good.wav", 2, 44100, 4410);
    const std::string nine = writePcm("nine.wav", 9, 44100, 100);
    const std::string slow = writePcm("slow.wav", 1, 4000, 100);
    const std::string fast = writePcm("fast.wav", 1, 400000, 100);
    const std::string empty = writePcm("empty.wav", 1, 44100, 0);
    {
        std::ofstream text(path("text.wav"));
        text << "this is not audio\n";
    }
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
        {{path("text.wav"), out}, 1, "'" + path("text.wav") + "' is not a WAV or AIFF audio file"},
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
        {{good, out, "--window", "0"}, 2, "--window 0: out of range (1 to 65536 frames)"},
        {{good, out, "--mode", "loud"}, 2, "--mode loud: must be general or dialogue"},
        {{good, out, "--formant", "maybe"}, 2, "--formant maybe: must be on or off"},
        {{good, out, "--bits", "16"}, 2, "--bits 16: must be 32 or 24"},
        {{good, out, "--frobnicate"}, 2, "unknown option '--frobnicate'"},
        {{good, good}, 2, "the output would overwrite the input '" + good + "'"},
    };
    const auto before = filesIn();
    for (const auto& k : cases)
    {
        std::vector<std::string> args = {"render"};
        args.insert(args.end(), k.args.begin(), k.args.end());
        const auto r = run(args);
        EXPECT_EQ(r.exitCode, k.exitCode) << k.message << "\n" << r.err;
        EXPECT_NE(r.err.find("fluxano-host: error: " + k.message + "\n"), std::string::npos)
            << "expected: " << k.message << "\ngot: " << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(filesIn(), before) << k.message;
    }
    // An AIFF file is read as well: the option check that follows the reading is reached.
    {
        const juce::File aiff = dir.getChildFile("take.aiff");
        juce::AiffAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer(
            format.createWriterFor(new juce::FileOutputStream(aiff), 48000.0, 1, 16, {}, 0));
        ASSERT_NE(writer, nullptr);
        const auto audio = tone(1, 4800, 48000.0);
        writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples());
        writer.reset();
        const auto r = run({"render", aiff.getFullPathName().toStdString(), out, "--pitch", "9"});
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_NE(r.err.find("--pitch 9: out of range (0.25 to 4)"), std::string::npos) << r.err;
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

TEST_F(HostTest, ARenderFailureLeavesNoOutputFile)
{
    // Without an engine for general mode the render itself fails; either way no partial file.
    const std::string in = writePcm("in.wav", 1, 44100, 2000);
    const auto r = run({"render", in, path("out.wav"), "--quiet"});
    if (r.exitCode == 0)
        GTEST_SKIP() << "the engine renders; the failure path is covered by the processing tests";
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_NE(r.err.find("fluxano-host: error: the plug-in could not prepare the render (engine result"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(dir.getChildFile("out.wav").exists());
}

TEST_F(HostTest, StretchGivesExactLengthsInBothModes)
{
    for (const char* mode : {"general", "dialogue"})
    {
        if (!engineModeAvailable(std::string(mode) == "general" ? kBvkModePolyFormant : kBvkModeMono))
            continue;
        const int n = 22050;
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
    if (!engineModeAvailable(kBvkModePolyFormant) && !engineModeAvailable(kBvkModeMono))
        GTEST_SKIP() << "no engine mode built yet";
}

TEST_F(HostTest, TceTargetsAreMetExactly)
{
    SKIP_WITHOUT_ANY_MODE();
    const std::string in = writeFloat("in.wav", tone(1, 44121, 44100.0), 44100.0);
    struct Case
    {
        std::vector<std::string> option;
        int frames;
    } cases[] = {{{"--target-frames", "55151"}, 55151},
                 {{"--target-length", "0.5"}, 22050},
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

TEST_F(HostTest, GuardFramesHoldForEveryWindow)
{
    SKIP_WITHOUT_ENGINE_MODE(kBvkModePolyFormant);
    const int n = 20000;
    const std::string in = writeFloat("in.wav", tone(2, n, 44100.0), 44100.0);
    for (const char* window : {"512", "1024", "1500", "4096"})
        for (const char* stretch : {"0.5", "2.5"})
        {
            // The host checks guard frames after every output array and fails if one changed.
            const auto r =
                run({"render", in, path("out.wav"), "--window", window, "--stretch", stretch, "--quiet"});
            ASSERT_EQ(r.exitCode, 0) << "window " << window << " stretch " << stretch << ": " << r.err;
            EXPECT_EQ(readWav(path("out.wav")).getNumSamples(),
                      static_cast<int>(std::lround(n * std::stod(stretch))));
        }
}

TEST_F(HostTest, AClickLandsAtItsStretchedTime)
{
    SKIP_WITHOUT_ENGINE_MODE(kBvkModePolyFormant);
    const double rate = 44100.0;
    const int n = 44100;
    juce::AudioBuffer<float> in(1, n);
    in.clear();
    const int clickAt = 15000;
    for (int i = 0; i < 40; ++i)
        in.setSample(0, clickAt + i, static_cast<float>(0.8 * std::exp(-i / 8.0) * (i % 2 ? -1 : 1)));
    const std::string file = writeFloat("click.wav", in, rate);
    for (double stretch : {1.5, 0.75})
    {
        const auto r =
            run({"render", file, path("out.wav"), "--stretch", std::to_string(stretch), "--quiet"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const auto out = readWav(path("out.wav"));
        int peak = 0;
        for (int i = 0; i < out.getNumSamples(); ++i)
            if (std::abs(out.getSample(0, i)) > std::abs(out.getSample(0, peak)))
                peak = i;
        // Within 10 ms of where the stretch puts it.
        EXPECT_NEAR(peak, clickAt * stretch, 0.010 * rate) << "stretch " << stretch;
    }
}

TEST_F(HostTest, WritesTwentyFourBitAndNamesTheDefaultOutput)
{
    SKIP_WITHOUT_ANY_MODE();
    const std::string in = writeFloat("take.wav", tone(1, 8000, 22050.0), 22050.0);
    const auto r = run({"render", in, "--bits", "24", "--pitch", "1.25", "--quiet", "--mode", someMode()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    int bits = 0;
    double rate = 0;
    auto out = readWav(path("take-fluxano.wav"), &rate, &bits);
    EXPECT_EQ(bits, 24);
    EXPECT_EQ(rate, 22050.0);
    EXPECT_EQ(out.getNumSamples(), 8000);
}

TEST_F(HostTest, UnusableSamplesAreReplacedAndCountedOncePerRender)
{
    SKIP_WITHOUT_ENGINE_MODE(kBvkModePolyFormant);
    auto audio = tone(2, 11025, 22050.0);
    audio.setSample(0, 3000, std::numeric_limits<float>::quiet_NaN());
    audio.setSample(1, 6000, 3e38f);
    const std::string bad = writeFloat("bad.wav", audio, 22050.0);
    const std::string clean = writeFloat("clean.wav", tone(2, 11025, 22050.0), 22050.0);
    const std::string message = " samples were not finite or out of range and were replaced\n";

    const auto r = run({"render", bad, path("out.wav"), "--stretch", "1.5", "--pitch", "1.25", "--quiet"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find(bad + ": 2" + message), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(message), r.err.rfind(message)) << "said once: " << r.err;
    const auto out = readWav(path("out.wav"));
    EXPECT_EQ(out.getNumSamples(), 16538);
    for (int c = 0; c < out.getNumChannels(); ++c)
        for (int i = 0; i < out.getNumSamples(); ++i)
            ASSERT_TRUE(std::isfinite(out.getSample(c, i))) << "channel " << c << " frame " << i;

    const auto fine = run({"render", clean, path("out.wav"), "--stretch", "1.5", "--quiet"});
    ASSERT_EQ(fine.exitCode, 0) << fine.err;
    EXPECT_EQ(fine.err.find(message), std::string::npos) << fine.err;
}
