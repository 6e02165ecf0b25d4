// Where the command-line host writes, and that a failure never leaves a partial or misplaced file:
// what an output may be, links followed to their target, permissions kept, temporary files made
// fresh and never through a planted link, whatever the output name's length, writes that fail
// mid-way, signals while the output is written, and outputs too long for a WAV file.

#include "HostTestSupport.h"

#include <sys/socket.h>
#include <sys/sysmacros.h>
#include <sys/un.h>

using namespace hosttest;

namespace
{
mode_t modeOf(const std::string& p)
{
    struct stat st = {};
    ::lstat(p.c_str(), &st);
    return st.st_mode;
}

std::string linkTarget(const std::string& p)
{
    char target[4096];
    const ssize_t n = ::readlink(p.c_str(), target, sizeof target);
    return n < 0 ? "" : std::string(target, static_cast<size_t>(n));
}

mode_t currentUmask()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}
} // namespace

TEST_F(HostTest, AnOutputMustBeAWritableRegularFile)
{
    const std::string in = writePcm("in.wav", 1, 44100, 4410);
    dir.getChildFile("folder.wav").createDirectory();
    ASSERT_EQ(::mkfifo(path("fifo.wav").c_str(), 0644), 0);
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path("socket.wav").c_str());
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const std::string readOnly = writeFile("read-only.wav", "keep me");
    ::chmod(readOnly.c_str(), 0444);
    ASSERT_EQ(::symlink(path("missing.wav").c_str(), path("dangling.wav").c_str()), 0);
    ASSERT_EQ(::symlink(path("folder.wav").c_str(), path("link-to-folder.wav").c_str()), 0);
    // A device node of our own where one may be made (root); else the system's, which an
    // ordinary user cannot replace anyway.
    const std::string device = ::mknod(path("device.wav").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0
                                   ? path("device.wav")
                                   : "/dev/null";

    struct Case
    {
        std::string out;
        std::string reason;
    } cases[] = {
        {path("folder.wav"), "it is a directory"},
        {path("fifo.wav"), "it is a FIFO, not a regular file"},
        {path("socket.wav"), "it is a socket, not a regular file"},
        {device, "it is a character device, not a regular file"},
        {readOnly, "it is read-only"},
        {path("dangling.wav"), "it is a symbolic link to a file that does not exist"},
        {path("link-to-folder.wav"), "it is a directory"},
        {path("no-folder/out.wav"), "there is no folder '" + path("no-folder") + "'"},
    };
    const auto before = filesIn();
    for (const auto& k : cases)
    {
        const mode_t modeBefore = modeOf(k.out);
        const auto r = render({in, k.out, "--quiet"});
        EXPECT_EQ(r.exitCode, 1) << k.out << "\n" << r.err;
        EXPECT_TRUE(hasLine(r.err, "fluxano-host: error: cannot write '" + k.out + "': " + k.reason))
            << k.out << "\n"
            << r.err;
        EXPECT_EQ(modeOf(k.out), modeBefore) << k.out;
        EXPECT_EQ(filesIn(), before) << k.out;
    }
    EXPECT_EQ(readAll(readOnly), "keep me");
    ::close(s);
}

TEST_F(HostTest, ALinkIsFollowedAndPermissionsAreKept)
{
    const std::string in = writePcm("in.wav", 1, 44100, 4410);
    const juce::File elsewhere = dir.getChildFile("elsewhere");
    elsewhere.createDirectory();
    const std::string target = elsewhere.getChildFile("target.wav").getFullPathName().toStdString();
    writeAll(target, "old");
    ::chmod(target.c_str(), 0640);
    const std::string link = path("link.wav");
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    const std::string existing = writeFile("existing.wav", "old");
    ::chmod(existing.c_str(), 0604);
    const auto before = filesIn();

    for (const auto& out : {link, existing, path("new.wav")})
    {
        const auto r = render({in, out, "--quiet", "--mode", someMode()});
        ASSERT_EQ(r.exitCode, 0) << out << "\n" << r.err;
        EXPECT_EQ(readWav(out).getNumSamples(), 4410) << out;
    }
    // The link stays a link to the same file; its target was replaced and keeps its mode.
    EXPECT_TRUE(S_ISLNK(modeOf(link)));
    EXPECT_EQ(linkTarget(link), target);
    EXPECT_EQ(modeOf(target) & 07777, 0640u);
    EXPECT_EQ(filesIn(elsewhere), std::vector<std::string>{"target.wav"});
    EXPECT_EQ(modeOf(existing) & 07777, 0604u);
    // A new file gets the mode any new file of the user gets.
    EXPECT_EQ(modeOf(path("new.wav")) & 07777, 0666u & ~currentUmask());
    EXPECT_EQ(filesIn(), plus(before, {"new.wav"}));
}

TEST_F(HostTest, PlantedLinksAndStaleTemporaryFilesAreNeverWrittenThrough)
{
    const std::string in = writePcm("in.wav", 2, 44100, 4410);
    const std::string out = path("out.wav");
    ASSERT_EQ(render({in, path("reference.wav"), "--quiet", "--mode", someMode()}).exitCode, 0);
    const std::string reference = readAll(path("reference.wav"));

    // Links where a temporary file of a predictable name would go: one to a file that would be
    // created through it, one to a file that would be overwritten; and stale temporary files of
    // both the old and the present naming, larger than the render.
    const std::string victim = writeFile("victim.txt", "precious");
    const std::string wouldBeCreated = path("created-through-a-link.txt");
    ASSERT_EQ(::symlink(wouldBeCreated.c_str(), path(".out.wav.part").c_str()), 0);
    ASSERT_EQ(::symlink(victim.c_str(), path(".out.wav(2).part").c_str()), 0);
    const std::string junk(1 << 20, 'j');
    writeFile(".out.wav.part.stale", junk);
    writeFile(".fluxano-stale.tmp", junk);
    const auto before = filesIn();

    // Twice: the second render replaces the first, it does not add to it.
    for (int pass = 1; pass <= 2; ++pass)
    {
        const auto r = render({in, out, "--quiet", "--mode", someMode()});
        ASSERT_EQ(r.exitCode, 0) << "pass " << pass << "\n" << r.err;
        EXPECT_TRUE(readAll(out) == reference) << "pass " << pass << ": the output is not one render";
    }
    EXPECT_FALSE(juce::File(wouldBeCreated).exists());
    EXPECT_EQ(readAll(victim), "precious");
    EXPECT_EQ(linkTarget(path(".out.wav.part")), wouldBeCreated);
    EXPECT_EQ(linkTarget(path(".out.wav(2).part")), victim);
    EXPECT_TRUE(readAll(path(".fluxano-stale.tmp")) == junk);
    EXPECT_EQ(filesIn(), plus(before, {"out.wav"}));
}

TEST_F(HostTest, OutputNamesUpToTheSystemsLimitAreWritten)
{
    const std::string in = writePcm("in.wav", 1, 44100, 2000);
    for (size_t length : {250, 255})
    {
        const std::string name = std::string(length - 4, 'n') + ".wav";
        const auto r = render({in, path(name), "--quiet", "--mode", someMode()});
        ASSERT_EQ(r.exitCode, 0) << length << " bytes\n" << r.err;
        EXPECT_EQ(readWav(path(name)).getNumSamples(), 2000) << length << " bytes";
        EXPECT_EQ(filesIn(), (std::vector<std::string>{"in.wav", name})) << length << " bytes";
        dir.getChildFile(name).deleteFile();
    }
}

TEST_F(HostTest, AWriteThatFailsMidwayLeavesNoFile)
{
    // About 350 kB of output against a file-size limit of 64 kB: the write fails part of the
    // way, the temporary file goes, and an output that was there stays as it was.
    const std::string in = writePcm("in.wav", 2, 44100, 44100);
    const std::string kept = writeFile("kept.wav", "the earlier render");
    ::chmod(kept.c_str(), 0640);
    const auto before = filesIn();
    RunOptions limited;
    limited.fileSizeLimit = 64 << 10;
    for (const auto& out : {path("new.wav"), kept})
    {
        const auto r = render({in, out, "--quiet", "--mode", someMode()}, limited);
        EXPECT_FALSE(r.signalled) << out << "\n" << r.err;
        EXPECT_EQ(r.exitCode, 1) << out << "\n" << r.err;
        EXPECT_TRUE(hasLine(r.err, "fluxano-host: error: cannot write '" + out + "': File too large"))
            << out << "\n"
            << r.err;
        EXPECT_EQ(filesIn(), before) << out;
    }
    EXPECT_EQ(readAll(kept), "the earlier render");
    EXPECT_EQ(modeOf(kept) & 07777, 0640u);
}

TEST_F(HostTest, ASignalWhileTheOutputIsWrittenRemovesTheTemporaryFile)
{
    // Ten seconds of stereo at stretch 4: the output is written for long enough to be caught.
    const std::string in = writePcm("in.wav", 2, 44100, 441000);
    const std::string kept = writeFile("kept.wav", "the earlier render");
    const auto before = filesIn();
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        for (const auto& out : {path("new.wav"), kept})
        {
            bool caught = false;
            RunOptions options;
            options.whileRunning = [&](pid_t host)
            {
                // As soon as the temporary file is there, stop the host where it is and signal it.
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                while (!caught && std::chrono::steady_clock::now() < deadline)
                {
                    if (filesIn().size() > before.size())
                    {
                        ::kill(host, SIGSTOP);
                        caught = true;
                    }
                    else
                        std::this_thread::sleep_for(std::chrono::microseconds(200));
                }
                ::kill(host, signal);
                ::kill(host, SIGCONT);
            };
            const auto r = render({in, out, "--stretch", "4", "--quiet", "--mode", someMode()}, options);
            ASSERT_TRUE(caught) << "no temporary file appeared";
            EXPECT_FALSE(r.signalled) << "signal " << signal << ": the host did not clean up";
            EXPECT_EQ(r.exitCode, 128 + signal) << r.err;
            EXPECT_EQ(filesIn(), before) << "signal " << signal << ", " << out;
        }
    EXPECT_EQ(readAll(kept), "the earlier render");
}

TEST_F(HostTest, AnOutputTooLongForWavIsRefusedBeforeItIsRendered)
{
    // Sparse files of silence, long enough to pass the limit: a WAV's sizes are 32-bit, so its
    // audio stays within 4 GB less its header. What counts is channels x frames x bytes of the
    // output, the stretch included. An output within the limit starts rendering and meets a
    // file-size limit instead.
    const std::string eight = writeSparseSilence("eight.wav", 8, 8000, 1u << 27);
    const std::string eightLess = writeSparseSilence("eight-less.wav", 8, 8000, (1u << 27) - 8);
    const std::string two = writeSparseSilence("two.wav", 2, 8000, 1u << 27);
    const std::string one = writeSparseSilence("one.wav", 1, 8000, 1u << 28);
    const std::string out = path("out.wav");
    const std::string tooLong = "fluxano-host: error: cannot write '" + out + "': ";
    const std::string started = "fluxano-host: error: cannot write '" + out + "': File too large";
    struct Case
    {
        std::vector<std::string> args;
        std::string line;
    } cases[] = {
        {{eight},
         tooLong + "134217728 frames of 8 channels at 32 bits are more than the 4 GB a WAV file holds"},
        {{eightLess}, started},
        {{eight, "--bits", "24"}, started},
        {{two}, started},
        {{one, "--stretch", "4"},
         tooLong + "1073741824 frames of 1 channel at 32 bits are more than the 4 GB a WAV file holds"},
        {{one}, started},
    };
    const auto before = filesIn();
    RunOptions limited;
    limited.fileSizeLimit = 64 << 10;
    for (const auto& k : cases)
    {
        std::vector<std::string> args = {k.args[0], out, "--quiet", "--mode", someMode()};
        args.insert(args.end(), k.args.begin() + 1, k.args.end());
        const auto r = render(args, limited);
        EXPECT_EQ(r.exitCode, 1) << k.line << "\n" << r.err;
        EXPECT_TRUE(hasLine(r.err, k.line)) << k.line << "\n" << r.err;
        EXPECT_EQ(filesIn(), before) << k.line;
    }
}
