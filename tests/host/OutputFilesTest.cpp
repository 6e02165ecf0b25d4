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
    const std::string existing = writeFile("existing.wav", "an earlier render");
    ASSERT_EQ(::symlink(path("missing.wav").c_str(), path("dangling.wav").c_str()), 0);
    ASSERT_EQ(::symlink(path("folder.wav").c_str(), path("link-to-folder.wav").c_str()), 0);
    // A device node of our own where one may be made (root); else the system's, which an
    // ordinary user cannot replace anyway.
    const std::string device = ::mknod(path("device.wav").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0
                                   ? path("device.wav")
                                   : "/dev/null";
    // Links of the system's own that lead to a pipe, which has no name: the host's standard output
    // when it is a pipe, and a pipe the host inherits.
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const std::string pipePath = "/dev/fd/" + std::to_string(pipeFds[1]);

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
        // A trailing slash or a last "." names a folder, whatever is there.
        {existing + "/", "not a directory"},
        {existing + "/.", "not a directory"},
        {path("new.wav") + "/", "not a directory"},
        {path("folder.wav") + "/", "it is a directory"},
        {existing + "/..", "not a directory"},
        {path("new.wav") + "/..", "not a directory"},
        {"/dev/stdout", "it is a FIFO, not a regular file"},
        {pipePath, "it is a FIFO, not a regular file"},
    };
    const auto before = filesIn();
    std::vector<mode_t> modesBefore;
    std::vector<std::vector<std::string>> commands;
    for (const auto& k : cases)
    {
        modesBefore.push_back(modeOf(k.out));
        commands.push_back({"render", in, k.out, "--quiet"});
    }
    RunOptions options;
    options.standardOutputIsAPipe = true;
    options.inheritedFd = pipeFds[1];
    const auto results = runSideBySide(commands, options);
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const auto& k = cases[i];
        const auto& r = results[i];
        EXPECT_EQ(r.exitCode, 1) << k.out << "\n" << r.err;
        EXPECT_TRUE(hasLine(r.err, "fluxano-host: error: cannot write '" + k.out + "': " + k.reason))
            << k.out << "\n"
            << r.err;
        EXPECT_EQ(modeOf(k.out), modesBefore[i]) << k.out;
    }
    EXPECT_EQ(filesIn(), before);
    EXPECT_EQ(readAll(readOnly), "keep me");
    EXPECT_EQ(readAll(existing), "an earlier render");
    ::close(s);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
}

TEST_F(HostTest, AnOutputNamedForAnotherAudioFormatIsRefused)
{
    // The output is WAV: under another format's name it would mislead every program that opens
    // it, and replace a file of that format.
    const std::string in = writePcm("in.wav", 1, 44100, 2205);
    const std::string aiff = writeFile("take.aiff", "an AIFF file");
    struct Case
    {
        std::string name;
        std::string format; // the format its name claims, or empty where it is written
    } cases[] = {
        {"take.aiff", "AIFF"}, {"take.AIF", "AIFF"}, {"mix.flac", "FLAC"},  {"mix.Mp3", "MP3"},
        {"mix.ogg", "Ogg"},    {"mix.opus", "Opus"}, {"take.aiff.wav", ""},
    };
    const auto before = filesIn();
    std::vector<std::vector<std::string>> commands;
    for (const auto& k : cases)
        commands.push_back({"render", in, path(k.name), "--mode", "dialogue"});
    const auto results = runSideBySide(commands);
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const auto& k = cases[i];
        const auto& r = results[i];
        if (k.format.empty())
        {
            EXPECT_EQ(r.exitCode, 0) << k.name << "\n" << r.err;
            EXPECT_EQ(readWav(path(k.name)).getNumSamples(), 2205) << k.name;
            continue;
        }
        EXPECT_EQ(r.exitCode, 2) << k.name << "\n" << r.err;
        EXPECT_TRUE(hasLine(r.err, "fluxano-host: error: cannot write '" + path(k.name) +
                                       "': the output is a WAV file, not " + k.format +
                                       "; give it a .wav name"))
            << k.name << "\n"
            << r.err;
    }
    EXPECT_EQ(readAll(aiff), "an AIFF file");
    EXPECT_EQ(filesIn(), plus(before, {"take.aiff.wav"}));
}

TEST_F(HostTest, ALinkInASharedStickyFolderIsFollowedOnlyAsTheSystemWould)
{
    // In a folder that is sticky and writable by all, as /tmp, anyone may plant a link. The system
    // follows it only when it belongs to the follower or to the folder's owner; the host, which
    // follows links itself, must keep that rule. The links are given another owner, which only
    // root may do.
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a link another owner (lchown) needs root";
    const uid_t other = 4242;
    auto folder = [this](const std::string& name, mode_t mode, uid_t owner)
    {
        EXPECT_EQ(::mkdir(path(name).c_str(), 0700), 0) << name;
        EXPECT_EQ(::chown(path(name).c_str(), owner, static_cast<gid_t>(-1)), 0) << name;
        EXPECT_EQ(::chmod(path(name).c_str(), mode), 0) << name;
    };
    folder("sticky", 01777, ::geteuid());
    folder("sticky-theirs", 01777, other);
    folder("open", 0777, ::geteuid());
    folder("sticky-closed", 01775, ::geteuid());
    const std::string in = writePcm("in.wav", 1, 44100, 2205);
    struct Case
    {
        std::string link;    // the output given, a link to target-N.wav
        uid_t owner;         // the link's owner
        std::string via;     // a link of ours in the test's folder that leads to it, or empty
        std::string refused; // the link the host refuses to follow, or empty where it writes
    } cases[] = {
        {"sticky/theirs.wav", other, "", "sticky/theirs.wav"},
        {"sticky/theirs-too.wav", other, "mine.wav", "sticky/theirs-too.wav"},
        {"sticky/mine.wav", ::geteuid(), "", ""},
        {"sticky-theirs/theirs.wav", other, "", ""},
        {"open/theirs.wav", other, "", ""},
        {"sticky-closed/theirs.wav", other, "", ""},
    };
    std::vector<std::vector<std::string>> commands;
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const auto& k = cases[i];
        const std::string target = writeFile("target-" + std::to_string(i) + ".wav", "old");
        ASSERT_EQ(::symlink(target.c_str(), path(k.link).c_str()), 0) << k.link;
        ASSERT_EQ(::lchown(path(k.link).c_str(), k.owner, static_cast<gid_t>(-1)), 0) << k.link;
        if (!k.via.empty())
        {
            ASSERT_EQ(::symlink(path(k.link).c_str(), path(k.via).c_str()), 0) << k.via;
        }
        commands.push_back({"render", in, path(k.via.empty() ? k.link : k.via), "--mode", "dialogue"});
    }
    const auto before = filesIn();
    const auto results = runSideBySide(commands);
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const auto& k = cases[i];
        const auto& r = results[i];
        const std::string target = path("target-" + std::to_string(i) + ".wav");
        if (k.refused.empty())
        {
            EXPECT_EQ(r.exitCode, 0) << k.link << "\n" << r.err;
            EXPECT_EQ(readWav(target).getNumSamples(), 2205) << k.link;
        }
        else
        {
            const std::string link = path(k.refused);
            EXPECT_EQ(r.exitCode, 1) << k.link << "\n" << r.err;
            EXPECT_TRUE(hasLine(r.err, "fluxano-host: error: cannot write '" + commands[i][2] +
                                           "': the link '" + link + "' is not followed: it lies in '" +
                                           path("sticky") +
                                           "', a sticky folder anyone may write in, and belongs to uid 4242, "
                                           "neither you nor the folder's owner"))
                << k.link << "\n"
                << r.err;
            EXPECT_TRUE(readAll(target) == "old") << k.link << ": written through";
        }
        EXPECT_TRUE(S_ISLNK(modeOf(path(k.link)))) << k.link;
    }
    EXPECT_EQ(filesIn(), before);
    EXPECT_EQ(filesIn(juce::File(path("sticky"))),
              (std::vector<std::string>{"mine.wav", "theirs-too.wav", "theirs.wav"}));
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
    // A new file gets the mode any new file of the user gets, whatever the umask.
    EXPECT_EQ(modeOf(path("new.wav")) & 07777, 0666u & ~currentUmask());
    EXPECT_EQ(filesIn(), plus(before, {"new.wav"}));
    for (const mode_t mask : {002, 027, 0})
    {
        const std::string out = path("new-" + std::to_string(mask) + ".wav");
        RunOptions masked;
        masked.umask = mask;
        const auto r = render({in, out, "--quiet", "--mode", someMode()}, masked);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(modeOf(out) & 07777, 0666u & ~mask) << "umask " << std::oct << mask;
    }
}

TEST_F(HostTest, TheTemporaryFileIsMadeBesideTheLinksTarget)
{
    // The temporary file must be where the rename that puts it in place can reach the target: in
    // the target's folder, also when that is on another file system than the link (as /dev/shm is
    // beside most folders), where a rename from the link's folder fails.
    const std::string in = writePcm("in.wav", 2, 44100, 88200);
    std::vector<juce::File> folders = {dir.getChildFile("elsewhere")};
    folders[0].createDirectory();
    struct stat here = {}, shm = {};
    ::stat(dir.getFullPathName().toRawUTF8(), &here);
    const juce::File shmFolder = juce::File("/dev/shm").getNonexistentChildFile("fluxano-host-test", "");
    if (::stat("/dev/shm", &shm) == 0 && shm.st_dev != here.st_dev && shmFolder.createDirectory())
        folders.push_back(shmFolder);
    else
        std::cout << "no other file system at /dev/shm: the target stays on the test's own\n";
    for (const auto& folder : folders)
    {
        const std::string target = folder.getChildFile("target.wav").getFullPathName().toStdString();
        writeAll(target, "old");
        const std::string link = path("link.wav");
        ::unlink(link.c_str());
        ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
        const auto before = filesIn();
        std::string seenIn;
        RunOptions options;
        options.whileRunning = [&](pid_t host)
        {
            // Holds the host still where its temporary file first shows, to see which folder has it.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (seenIn.empty() && std::chrono::steady_clock::now() < deadline)
            {
                if (filesIn().size() > before.size())
                    seenIn = "the link's folder";
                else if (filesIn(folder).size() > 1)
                    seenIn = "the target's folder";
                else
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            ::kill(host, SIGSTOP);
            ::kill(host, SIGCONT);
        };
        const auto r = render({in, link, "--stretch", "4", "--quiet", "--mode", someMode()}, options);
        EXPECT_EQ(seenIn, "the target's folder") << target;
        ASSERT_EQ(r.exitCode, 0) << target << "\n" << r.err;
        EXPECT_TRUE(S_ISLNK(modeOf(link)));
        EXPECT_EQ(readWav(target).getNumSamples(), 4 * 88200) << target;
        EXPECT_EQ(filesIn(folder), std::vector<std::string>{"target.wav"}) << target;
        EXPECT_EQ(filesIn(), before) << target;
    }
    removeAll(shmFolder);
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

namespace
{
// Sends signal to the host as soon as its temporary file shows in folder.
std::function<void(pid_t)> signalWhenTheTemporaryFileShows(const juce::File& folder, int signal, bool& caught)
{
    return whenAFileShowsIn(
        folder, [signal](pid_t host) { ::kill(host, signal); }, caught);
}
} // namespace

TEST_F(HostTest, ASignalWhileTheOutputIsWrittenRemovesTheTemporaryFile)
{
    // Ten seconds of stereo at stretch 4: the output is written for long enough to be caught.
    const std::string in = writePcm("in.wav", 2, 44100, 441000);
    const std::string kept = writeFile("kept.wav", "the earlier render");
    const auto before = filesIn();
    struct Case
    {
        int signal;
        bool fault; // a crash, which stays one; any other ends the host with 128 + its number
    } cases[] = {{SIGINT, false},  {SIGTERM, false},      {SIGHUP, false},  {SIGQUIT, false},
                 {SIGPIPE, false}, {SIGALRM, false},      {SIGXCPU, false}, {SIGUSR1, false},
                 {SIGUSR2, false}, {SIGRTMIN + 1, false}, {SIGSEGV, true},  {SIGABRT, true}};
    for (const auto& k : cases)
        for (const auto& out : {path("new.wav"), kept})
        {
            if (out == kept && k.signal != SIGINT && k.signal != SIGSEGV)
                continue; // an earlier output stays with every signal alike; two are enough
            bool caught = false;
            RunOptions options;
            options.whileRunning = signalWhenTheTemporaryFileShows(dir, k.signal, caught);
            const auto r = render({in, out, "--stretch", "4", "--quiet", "--mode", someMode()}, options);
            ASSERT_TRUE(caught) << "no temporary file appeared";
            const std::string what = std::string(strsignal(k.signal)) + ", " + out;
            EXPECT_EQ(filesIn(), before) << what << ": the temporary file was left";
            if (!k.fault)
            {
                EXPECT_FALSE(r.signalled) << what << ": the host did not clean up";
                EXPECT_EQ(r.exitCode, 128 + k.signal) << what << "\n" << r.err;
            }
            else if (!kSanitized) // under the sanitizers their own report ends the host
            {
                EXPECT_TRUE(r.signalled) << what << ": a crash must stay a crash";
                EXPECT_EQ(r.exitCode, 128 + k.signal) << what << "\n" << r.err;
            }
            else
                EXPECT_NE(r.exitCode, 0) << what;
        }
    EXPECT_EQ(readAll(kept), "the earlier render");
}

TEST_F(HostTest, ASignalTheCallerIgnoredStaysIgnored)
{
    // As under nohup, or for a job a shell started in the background: the render goes on through
    // the signal and completes. Two seconds of stereo at stretch 4 are written for long enough to
    // be caught.
    const std::string in = writePcm("in.wav", 2, 44100, 88200);
    for (int signal : {SIGHUP, SIGINT})
    {
        const std::string out = path("out.wav");
        bool caught = false;
        RunOptions options;
        options.ignoredSignals = {signal};
        options.whileRunning = signalWhenTheTemporaryFileShows(dir, signal, caught);
        const auto r = render({in, out, "--stretch", "4", "--quiet", "--mode", someMode()}, options);
        ASSERT_TRUE(caught) << "no temporary file appeared";
        EXPECT_EQ(r.exitCode, 0) << strsignal(signal) << "\n" << r.err;
        EXPECT_EQ(readWav(out).getNumSamples(), 4 * 88200) << strsignal(signal);
        EXPECT_EQ(filesIn(), (std::vector<std::string>{"in.wav", "out.wav"})) << strsignal(signal);
    }
}

TEST_F(HostTest, AnOutputTooLongForWavIsRefusedBeforeItIsRendered)
{
    // Sparse files of silence, long enough to pass the limit: a WAV's sizes are 32-bit, so its
    // audio and its pad byte stay within 4 GB less its header. What counts is channels x frames x
    // bytes of the output, the stretch included. The largest output that fits starts rendering and
    // meets a file-size limit instead; one frame more is refused.
    //   8 channels at 32 bits: 134 217 724 frames are 4 294 967 168 bytes; one more, 4 294 967 200.
    //   1 channel at 24 bits: 1 431 655 732 frames are 4 294 967 196 bytes; one more is an odd
    //   4 294 967 199 and its pad byte, which no longer fit.
    const std::string eight = writeSparseSilence("eight.wav", 8, 8000, 134217725);
    const std::string eightFits = writeSparseSilence("eight-fits.wav", 8, 8000, 134217724);
    const std::string mono = writeSparseSilence("mono.wav", 1, 8000, 1431655733);
    const std::string monoFits = writeSparseSilence("mono-fits.wav", 1, 8000, 1431655732);
    const std::string two = writeSparseSilence("two.wav", 2, 8000, 1u << 27);
    const std::string one = writeSparseSilence("one.wav", 1, 8000, 1u << 28);
    struct Case
    {
        std::vector<std::string> args;
        std::string refusal; // what the refusal says of the output, or empty where it starts
    } cases[] = {
        {{eight}, "134217725 frames of 8 channels at 32 bits are more than the 4 GB a WAV file holds"},
        {{eightFits}, ""},
        {{eight, "--bits", "24"}, ""},
        {{mono, "--bits", "24"},
         "1431655733 frames of 1 channel at 24 bits are more than the 4 GB a WAV file holds"},
        {{monoFits, "--bits", "24"}, ""},
        {{two}, ""},
        {{one, "--stretch", "4"},
         "1073741824 frames of 1 channel at 32 bits are more than the 4 GB a WAV file holds"},
        {{one}, ""},
    };
    const auto before = filesIn();
    RunOptions limited;
    limited.fileSizeLimit = 64 << 10;
    std::vector<std::vector<std::string>> commands;
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const auto& k = cases[i];
        commands.push_back({"render", k.args[0], path("out-" + std::to_string(i) + ".wav"), "--quiet",
                            "--mode", someMode()});
        commands.back().insert(commands.back().end(), k.args.begin() + 1, k.args.end());
    }
    const auto results = runSideBySide(commands, limited);
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const std::string line = "fluxano-host: error: cannot write '" + commands[i][2] +
                                 "': " + (cases[i].refusal.empty() ? "File too large" : cases[i].refusal);
        EXPECT_EQ(results[i].exitCode, 1) << line << "\n" << results[i].err;
        EXPECT_TRUE(hasLine(results[i].err, line)) << line << "\n" << results[i].err;
    }
    EXPECT_EQ(filesIn(), before);
}
