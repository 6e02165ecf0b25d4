// Input files as users and adversaries hand them to the command-line host: headers that promise
// more than the file holds, lengths left open, encodings it cannot decode, damaged headers, and
// things that are no regular file at all. Every one is rendered as far as it is sound, with a
// one-line warning, or refused with a one-line reason, at once and without leaving a file.

#include "HostTestSupport.h"

#include <sys/socket.h>
#include <sys/un.h>

using namespace hosttest;

namespace
{
// Builds only the raw sample bytes, 2 per sample per channel in little-endian order, with no
// header; wavBytes wraps them. For example, pcm16(2, 1000) gives 4000 bytes.
std::string pcm16(int channels, int frames)
{
    return encode(tone(channels, frames, 44100.0), Encoding::s16le);
}
} // namespace

// Renders each file whose header and contents disagree, all at once under one address-space limit.
// It checks that the output holds exactly the frames the file really has, and that stderr carries
// the expected warning line or no warning at all.
TEST_F(HostTest, AClipIsWhatTheFileHolds)
{
    WavHeader eightChannels;
    eightChannels.channels = 8;
    // 512 << 20 is 536 870 912 bytes of data promised.
    eightChannels.dataSize = 512u << 20; // 512 MB promised: 33 554 432 frames of 16 bytes
    WavHeader unknownLength;
    unknownLength.dataSize = 0xffffffff; // the length of a WAV written to a pipe
    WavHeader partialFrame;
    partialFrame.channels = 2;
    // At 4 bytes per stereo 16-bit frame, 8000 bytes promise 2000 frames. The bytes appended after
    // 1000 full frames do not make a whole frame, so only 1000 may be rendered.
    partialFrame.dataSize = 8000;
    WavHeader trailingChunk; // the data chunk is followed by another: its size is honest
    // A LIST chunk whose stated size, 8, matches the 8 bytes "INFOabcd" that follow it. Its bytes
    // must not be read as audio even though nothing in the header marks where the data ends.
    trailingChunk.after = "LIST" + le32(8) + "INFOabcd";
    const std::string aiffFull =
        aiffBytes(1, 5000, 16, 44100, "", encode(tone(1, 5000, 44100.0), Encoding::s16be));
    // Drops the last 4500 * 2 = 9000 bytes, which are 4500 mono 16-bit frames. That leaves 500 of
    // the 5000 frames that COMM still states.
    const std::string aiffCut = aiffFull.substr(0, aiffFull.size() - 4500 * 2);
    // 20 000 bytes of another chunk after the audio: read as audio, they would be 10 000 frames
    // of noise.
    const std::string application = "APPL" + be32(20000) + std::string(20000, '\x5a');
    AiffHeader aiffOverpromised; // COMM promises more than SSND holds
    aiffOverpromised.frames = 5000;
    aiffOverpromised.after = application;
    WavHeader padded;
    // A 3-byte chunk followed by its zero pad byte, so the next chunk starts on an even offset as
    // RIFF requires. The host must step over the pad, not read it as the start of the format
    // chunk.
    padded.before = "JUNK" + le32(3) + "abc" + std::string(1, '\0');
    AiffHeader aiffFollowed; // an honest COMM, a chunk after the audio
    aiffFollowed.frames = 500;
    aiffFollowed.after = application;
    // One file per case. frames is the exact frame count expected in the rendered output.
    struct Case
    {
        const char* what;
        std::string bytes;
        int frames;
        std::string promised; // the warning's numbers, or empty for no warning
    } cases[] = {
        {"8 channels, 10 frames held, 512 MB promised", wavBytes(eightChannels, pcm16(8, 10)), 10,
         "the header promises 33554432 frames, the file holds 10; rendering 10"},
        {"a data size of 0xFFFFFFFF on a 1 s file", wavBytes(unknownLength, pcm16(1, 44100)), 44100, ""},
        {"stereo, 1000 frames and 3 bytes held, 2000 promised", wavBytes(partialFrame, pcm16(2, 1000) + "ab"),
         1000, "the header promises 2000 frames, the file holds 1000; rendering 1000"},
        {"a chunk after the audio", wavBytes(trailingChunk, pcm16(1, 1000)), 1000, ""},
        {"AIFF, 500 frames held, 5000 promised", aiffCut, 500,
         "the header promises 5000 frames, the file holds 500; rendering 500"},
        {"AIFF, 500 frames in SSND, 5000 promised, a chunk after SSND",
         aiffBytes(aiffOverpromised, encode(tone(1, 500, 44100.0), Encoding::s16be)), 500,
         "the header promises 5000 frames, the file holds 500; rendering 500"},
        {"AIFF, 500 frames, a chunk after SSND",
         aiffBytes(aiffFollowed, encode(tone(1, 500, 44100.0), Encoding::s16be)), 500, ""},
        {"an odd-sized chunk and its pad byte before the format chunk", wavBytes(padded, pcm16(1, 1000)),
         1000, ""},
    };
    RunOptions limited;
    // The host needs far less; a host that allocated for the promised frames would not fit.
    limited.addressSpaceLimit = rlim_t{384} << 20;
    std::vector<std::vector<std::string>> commands;
    // Each command puts the input path at index 1 and the output path at index 2. The checks below
    // read them back from there.
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const std::string n = std::to_string(i);
        commands.push_back({"render", writeFile("in-" + n, cases[i].bytes), path("out-" + n + ".wav"),
                            "--quiet", "--mode", someMode()});
    }
    // All commands run together. Results are read by the same index as commands, so cases[i],
    // commands[i] and results[i] belong together.
    const auto results = runSideBySide(commands, limited);
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const auto& k = cases[i];
        const auto& r = results[i];
        // ASSERT stops the test at the first failed render, because its output file would not be
        // there to read.
        ASSERT_EQ(r.exitCode, 0) << k.what << "\n" << r.err;
        EXPECT_EQ(readWav(commands[i][2]).getNumSamples(), k.frames) << k.what;
        // With no promised text, the word "warning" must appear nowhere in stderr, not just in one
        // line.
        if (k.promised.empty())
            EXPECT_EQ(r.err.find("warning"), std::string::npos) << k.what << "\n" << r.err;
        else
            EXPECT_TRUE(hasLine(r.err, "fluxano-host: warning: '" + commands[i][1] + "': " + k.promised))
                << k.what << "\n"
                << r.err;
    }
}

// Every case must exit with 1 and print its one-line reason naming the input. Because all cases
// share one output path, the directory listing taken before and after shows that no refused render
// left any file behind.
TEST_F(HostTest, FilesThatCannotBeReadAreRefusedWithTheirReason)
{
    // Varies only the format tag and bit depth. By default it passes 64 zero bytes of data, so
    // each refusal comes from the format, not from missing frames.
    auto wav = [](uint16_t tag, uint16_t bits, const std::string& data = std::string(64, '\0'))
    {
        WavHeader h;
        h.tag = tag;
        h.bits = bits;
        return wavBytes(h, data);
    };
    // Tag 0xfffe makes the sub-format GUID carry the real encoding. The host must read the refusal
    // reason from the GUID, not from the tag.
    auto extensible = [](const std::string& guid)
    {
        WavHeader h;
        h.tag = 0xfffe;
        h.bits = 16;
        h.extensibleGuid = guid;
        return wavBytes(h, std::string(64, '\0'));
    };
    WavHeader headerOnly;
    // 88200 bytes is 1 s of mono 16-bit audio at 44100 Hz, yet the case passes no data at all.
    headerOnly.dataSize = 88200;
    WavHeader noFormat;
    // 12 bytes is shorter than the 16 bytes of PCM fields the format chunk must hold.
    noFormat.formatSize = 12;
    WavHeader badBlock;
    // A 3-byte frame cannot come from whole 16-bit samples on any channel count. The case's data
    // of 63 bytes is 21 such frames, so only the header is at fault.
    badBlock.blockAlign = 3;
    WavHeader unpadded; // an odd-sized chunk whose pad byte its writer left out
    // Unlike the padded header in the first test, "abc" is followed directly by the next chunk's
    // id. The chunk walk lands one byte short.
    unpadded.before = "JUNK" + le32(3) + "abc";
    auto aiff = [](auto&& change)
    {
        AiffHeader h;
        h.frames = 32;
        change(h);
        return aiffBytes(h, std::string(64, '\0'));
    };
    // An 80-bit rate: sign and exponent, then the 64-bit mantissa with its integer bit.
    auto rate = [](uint16_t signAndExponent, uint64_t mantissa)
    {
        return be16(signAndExponent) + be32(static_cast<uint32_t>(mantissa >> 32)) +
               be32(static_cast<uint32_t>(mantissa));
    };
    // ORs the sign bit into the first byte of the encoded 44100, leaving exponent and mantissa
    // unchanged, which gives -44100.
    const std::string negative44100 =
        std::string(1, static_cast<char>(extended80(44100)[0] | 0x80)) + extended80(44100).substr(1);
    // Shared tail of every "encoding not supported" message, listing what the host does accept.
    const std::string supported = "; supported: PCM 8/16/24/32-bit, 32-bit float";
    const std::string rates = "; 8000 to 384000 Hz are supported";
    struct Case
    {
        const char* what;
        std::string bytes;
        std::string message; // after "'FILE'"
    } cases[] = {
        {"a header that promises 1 s and nothing after it", wavBytes(headerOnly, ""),
         " holds no audio frames"},
        {"64-bit float", wav(3, 64), ": WAV encoding not supported (64-bit float)" + supported},
        {"a float tag with 16 bits", wav(3, 16), ": WAV encoding not supported (16-bit float)" + supported},
        {"A-law", wav(6, 8), ": WAV encoding not supported (A-law)" + supported},
        {"mu-law", wav(7, 8), ": WAV encoding not supported (mu-law)" + supported},
        {"ADPCM", wav(2, 4), ": WAV encoding not supported (Microsoft ADPCM)" + supported},
        {"an unknown format tag", wav(0x1234, 16),
         ": WAV encoding not supported (format tag 0x1234)" + supported},
        {"PCM of 40 bits", wav(1, 40), ": WAV encoding not supported (PCM 40-bit)" + supported},
        {"extensible A-law", extensible(extensibleGuid(6)),
         ": WAV encoding not supported (A-law)" + supported},
        {"extensible, unknown sub-format", extensible(std::string(16, 'x')),
         ": WAV encoding not supported (an unknown extensible sub-format)" + supported},
        {"AIFC mu-law", aiffBytes(1, 32, 16, 44100, "ulaw", std::string(64, '\0')),
         ": AIFF encoding not supported (mu-law)" + supported},
        {"AIFC 64-bit float", aiffBytes(1, 4, 64, 44100, "fl64", std::string(32, '\0')),
         ": AIFF encoding not supported (64-bit float)" + supported},
        {"no data chunk", wav(1, 16).substr(0, 36), " is a damaged WAV file: it has no data chunk"},
        {"a format chunk of 12 bytes", wavBytes(noFormat, std::string(64, '\0')),
         " is a damaged WAV file: its format chunk is too short"},
        {"frames that do not fit the samples", wavBytes(badBlock, std::string(63, '\0')),
         " is a damaged WAV file: its frames of 3 bytes do not match its channel count (1) and sample size "
         "(16 "
         "bits)"},
        // Each value named as the file states it.
        {"an odd-sized chunk without its pad byte before the format chunk",
         wavBytes(unpadded, std::string(64, '\0')),
         " is a damaged WAV file: the 'JUNK' chunk at byte 12 has an odd size (3 bytes) and no pad byte "
         "after it"},
        {"AIFF: an odd-sized chunk without its pad byte before COMM",
         aiff([](AiffHeader& h) { h.before = "ANNO" + be32(5) + "hello"; }),
         " is a damaged AIFF file: the 'ANNO' chunk at byte 12 has an odd size (5 bytes) and no pad byte "
         "after it"},
        {"AIFF: a rate that is not a number",
         aiff([&](AiffHeader& h) { h.rate = rate(0x7fff, 0xc000000000000000); }),
         " has a sample rate of NaN" + rates},
        {"AIFF: an infinite rate", aiff([&](AiffHeader& h) { h.rate = rate(0x7fff, 0x8000000000000000); }),
         " has a sample rate of infinity" + rates},
        {"AIFF: a rate of minus infinity",
         aiff([&](AiffHeader& h) { h.rate = rate(0xffff, 0x8000000000000000); }),
         " has a sample rate of -infinity" + rates},
        {"AIFF: a negative rate", aiff([&](AiffHeader& h) { h.rate = negative44100; }),
         " has a sample rate of -44100 Hz" + rates},
        {"AIFF: a denormal rate", aiff([&](AiffHeader& h) { h.rate = rate(0, 0x4000000000000000); }),
         " has a sample rate of 1.68105e-4932 Hz (a denormal number)" + rates},
        {"AIFF: a rate beyond a double",
         aiff([&](AiffHeader& h) { h.rate = rate(0x7ffe, 0x8000000000000000); }),
         " has a sample rate of 5.94866e+4931 Hz" + rates},
        {"AIFF: a rate of 0", aiff([&](AiffHeader& h) { h.rate = rate(0, 0); }),
         " has a sample rate of 0 Hz" + rates},
        {"AIFF: -1 channels", aiff([](AiffHeader& h) { h.channels = -1; }),
         " has -1 channels; 1 to 8 are supported"},
        {"AIFF: a sample size of -16 bits", aiff([](AiffHeader& h) { h.bits = -16; }),
         " is a damaged AIFF file: its sample size is -16 bits"},
        {"AIFF: a sample size of 0 bits", aiff([](AiffHeader& h) { h.bits = 0; }),
         " is a damaged AIFF file: its sample size is 0 bits"},
    };
    // All cases write to this one path. None may create it.
    const std::string out = path("out.wav");
    std::vector<std::vector<std::string>> commands;
    for (size_t i = 0; i < std::size(cases); ++i)
        commands.push_back({"render", writeFile("in-" + std::to_string(i) + ".wav", cases[i].bytes), out});
    // Snapshot taken before any host starts, so the comparison after the run covers every case.
    const auto before = filesIn();
    const auto results = runSideBySide(commands);
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const auto& k = cases[i];
        const auto& r = results[i];
        // EXPECT rather than ASSERT, so one wrong case still lets all the others report.
        EXPECT_EQ(r.exitCode, 1) << k.what << "\n" << r.err;
        EXPECT_TRUE(hasLine(r.err, "fluxano-host: error: '" + commands[i][1] + "'" + k.message))
            << k.what << "\n"
            << r.err;
    }
    EXPECT_EQ(filesIn(), before);
}

// Each input names something that is not a regular file. The host must refuse it with the file
// type in its message, without blocking on it and without creating the output.
TEST_F(HostTest, AnInputThatIsNoRegularFileIsRefusedAtOnce)
{
    // A FIFO without a writer would block a plain open() for ever; a pipe cannot be read twice.
    const std::string fifo = path("fifo.wav");
    // With no writer ever opening this FIFO, only a host that checks the file type before a
    // blocking open can finish in time.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const std::string linkToFifo = path("link.wav");
    // A symlink to the FIFO must be judged by what it points to, so it is refused as a FIFO too.
    ASSERT_EQ(::symlink(fifo.c_str(), linkToFifo.c_str()), 0);
    const std::string socketPath = path("socket.wav");
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    // sun_path must also hold the terminating NUL, hence the strict comparison before strcpy.
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socketPath.c_str());
    // bind creates the socket file at socketPath, which is the path the host is then given.
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const std::string wav = wavBytes({}, pcm16(1, 1000));
    // With no reader yet, write blocks once the pipe is full. This file is a header plus 2000
    // bytes of samples.
    ASSERT_EQ(::write(pipeFds[1], wav.data(), wav.size()), static_cast<ssize_t>(wav.size()));
    ::close(pipeFds[1]);
    // This path only names the pipe inside a process that holds the same descriptor, which is why
    // it is passed on as inheritedFd below.
    const std::string pipePath = "/dev/fd/" + std::to_string(pipeFds[0]);

    struct Case
    {
        std::string in;
        std::string reason;
    } cases[] = {
        {fifo, "it is a FIFO, not a regular file"},
        {linkToFifo, "it is a FIFO, not a regular file"},
        {pipePath, "it is a FIFO, not a regular file"},
        {socketPath, "it is a socket, not a regular file"},
        {"/dev/zero", "it is a character device, not a regular file"},
    };
    const auto before = filesIn();
    // Cases run one at a time, each with a 20 s timeout. A host that blocks on the FIFO shows up
    // as timedOut for that case alone.
    for (const auto& k : cases)
    {
        RunOptions options;
        options.inheritedFd = pipeFds[0];
        options.timeoutSeconds = 20;
        const auto r = render({k.in, path("out.wav")}, options);
        EXPECT_FALSE(r.timedOut) << k.in;
        EXPECT_EQ(r.exitCode, 1) << k.in << "\n" << r.err;
        EXPECT_TRUE(hasLine(r.err, "fluxano-host: error: cannot read '" + k.in + "': " + k.reason))
            << k.in << "\n"
            << r.err;
        // The output path must not exist after any refusal, not even an empty one.
        EXPECT_EQ(filesIn(), before) << k.in;
    }
    ::close(pipeFds[0]);
    ::close(s);
}

// Renders one stereo tone stored in many encodings and containers. Each render is compared with
// the render of the 32-bit float WAV, by the RMS of their sample differences, within a tolerance
// that fits the encoding's precision.
TEST_F(HostTest, EncodingsAreDecodedAsTheirContainers)
{
    const double rate = 22050.0;
    const auto reference = tone(2, 5000, rate, 330.0, 0.5);
    auto wav = [&](uint16_t tag, uint16_t bits, Encoding e, uint16_t containerBits = 0)
    {
        WavHeader h;
        h.tag = tag;
        h.bits = bits;
        h.channels = 2;
        h.rate = static_cast<uint32_t>(rate);
        if (containerBits)
            h.blockAlign = static_cast<uint16_t>(2 * containerBits / 8);
        if (tag == 0xfffe)
        {
            // The sub-format is built from the same number as the plain tag: 3 for 32-bit float,
            // otherwise 1 for integer PCM, matching the tags used in the cases below.
            h.extensibleGuid = extensibleGuid(bits == 32 && e == Encoding::f32le ? 3 : 1);
        }
        return wavBytes(h, encode(reference, e));
    };
    WavHeader rf64;
    rf64.riff = "RF64";
    rf64.channels = 2;
    rf64.rate = static_cast<uint32_t>(rate);
    WavHeader longFormat; // a PCM format chunk of 200 bytes: the fields read are its first 16
    longFormat.channels = 2;
    longFormat.rate = static_cast<uint32_t>(rate);
    longFormat.formatSize = 200;
    AiffHeader offset; // two bytes between SSND's header and the first frame
    offset.channels = 2;
    offset.frames = 5000;
    offset.rate = extended80(22050);
    offset.offset = 2;
    const std::string mode = someMode();
    // The float file is rendered first and alone. Its output is the reference that every other
    // case is measured against.
    const std::string reference32 = writeFile("in-float.wav", wav(3, 32, Encoding::f32le));
    const auto first = run({"render", reference32, path("out-float.wav"), "--quiet", "--mode", mode});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    const auto expected = readWav(path("out-float.wav"));
    // The reference must keep all 5000 input frames, or the per-sample comparison below would pair
    // the wrong samples.
    ASSERT_EQ(expected.getNumSamples(), reference.getNumSamples());

    struct Case
    {
        const char* what;
        std::string bytes;
        float tolerance; // RMS of the difference from the float file's render
    } cases[] = {
        {"WAV 8-bit (unsigned)", wav(1, 8, Encoding::u8), 0.01f},
        {"WAV 16-bit", wav(1, 16, Encoding::s16le), 1e-3f},
        {"WAV 24-bit", wav(1, 24, Encoding::s24le), 1e-4f},
        {"WAV 32-bit integer", wav(1, 32, Encoding::s32le), 1e-4f},
        {"WAV extensible float", wav(0xfffe, 32, Encoding::f32le), 1e-6f},
        {"WAV 13-bit in 16", wav(1, 13, Encoding::s13in16le, 16), 2e-3f},
        {"WAV with a format chunk of 200 bytes", wavBytes(longFormat, encode(reference, Encoding::s16le)),
         1e-3f},
        {"RF64 16-bit", wavBytes(rf64, encode(reference, Encoding::s16le)), 1e-3f},
        {"AIFF 8-bit (signed)", aiffBytes(2, 5000, 8, 22050, "", encode(reference, Encoding::s8)), 0.01f},
        {"AIFF 16-bit", aiffBytes(2, 5000, 16, 22050, "", encode(reference, Encoding::s16be)), 1e-3f},
        {"AIFF 16-bit, SSND offset 2", aiffBytes(offset, encode(reference, Encoding::s16be)), 1e-3f},
        {"AIFF 24-bit", aiffBytes(2, 5000, 24, 22050, "", encode(reference, Encoding::s24be)), 1e-4f},
        {"AIFC little-endian 16-bit",
         aiffBytes(2, 5000, 16, 22050, "sowt", encode(reference, Encoding::s16le)), 1e-3f},
        {"AIFC float", aiffBytes(2, 5000, 32, 22050, "fl32", encode(reference, Encoding::f32be)), 1e-6f},
    };
    std::vector<std::vector<std::string>> commands;
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const std::string n = std::to_string(i);
        commands.push_back({"render", writeFile("in-" + n, cases[i].bytes), path("out-" + n + ".wav"),
                            "--quiet", "--mode", mode});
    }
    const auto results = runSideBySide(commands);
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const auto& k = cases[i];
        ASSERT_EQ(results[i].exitCode, 0) << k.what << "\n" << results[i].err;
        const auto got = readWav(commands[i][2]);
        ASSERT_EQ(got.getNumSamples(), expected.getNumSamples()) << k.what;
        ASSERT_EQ(got.getNumChannels(), 2) << k.what;
        // Squared differences are summed over both channels. Dividing by 2 * N gives their mean,
        // whose root is compared with the case's tolerance.
        double sum = 0.0;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < got.getNumSamples(); ++i)
                sum += std::pow(got.getSample(c, i) - expected.getSample(c, i), 2.0);
        EXPECT_LT(std::sqrt(sum / (2.0 * got.getNumSamples())), k.tolerance) << k.what;
    }
}

TEST_F(HostTest, AnInputThatBecomesShorterWhileItIsReadEndsWithItsError)
{
    // Ten seconds of stereo at stretch 4: the input is read window by window for long enough to be
    // cut short under the host, which is held still while its input loses all its audio.
    const std::string in = writePcm("in.wav", 2, 44100, 441000);
    const auto before = filesIn();
    bool caught = false, cut = false;
    RunOptions options;
    // The callback cuts the input to 44 bytes, the size of a plain RIFF, fmt and data header,
    // leaving no frames. It records in cut whether truncate succeeded.
    options.whileRunning = whenAFileShowsIn(
        dir, [&](pid_t) { cut = ::truncate(in.c_str(), 44) == 0; }, caught);
    const auto r = render({in, path("out.wav"), "--stretch", "4", "--quiet", "--mode", someMode()}, options);
    // Without a successful cut the checks below would test nothing, so the test stops here.
    ASSERT_TRUE(cut);
    // A host that waited for the missing bytes would run into the timeout instead of failing.
    EXPECT_FALSE(r.timedOut) << "the host kept reading a file that had ended";
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_TRUE(hasLine(r.err, "fluxano-host: error: cannot read '" + in +
                                   "': the file became shorter while it was read"))
        << r.err;
    // The failed render must remove whatever output it had begun.
    EXPECT_EQ(filesIn(), before);
}
