// File names as the command-line host hands them to the system: relative to the folder it was
// called from and never rewritten, so ".." follows a link as the system follows it, "~" is a
// character and a trailing slash means a folder; and the demo, which names its files itself,
// writes them where no other user can plant a name.

#include "HostTestSupport.h"

using namespace hosttest;

namespace
{
std::string linkTarget(const std::string& p)
{
    char target[4096];
    const ssize_t n = ::readlink(p.c_str(), target, sizeof target);
    return n < 0 ? "" : std::string(target, static_cast<size_t>(n));
}
} // namespace

TEST_F(HostTest, ANameIsHandedToTheSystemAsItStands)
{
    // The test's own names are joined by hand: JUCE's File would rewrite them as the host must not.
    const std::string here = dir.getFullPathName().toStdString();
    auto at = [&here](const std::string& name) { return here + "/" + name; };
    // lnk leads to elsewhere/sub, so to the system lnk/.. is elsewhere, not the test's folder;
    // "~" is a folder of the test's own, and HOME another, where nothing may be written.
    for (const char* folder : {"elsewhere", "elsewhere/sub", "~", "home"})
        ASSERT_EQ(::mkdir(at(folder).c_str(), 0755), 0) << folder;
    ASSERT_EQ(::symlink(at("elsewhere/sub").c_str(), at("lnk").c_str()), 0);
    writePcm("in.wav", 1, 44100, 2205);
    writePcm("take.wav", 1, 44100, 1000);
    writePcm("elsewhere/take.wav", 1, 44100, 3000);
    ASSERT_EQ(::rename(writePcm("t.wav", 1, 44100, 1500).c_str(), at("~/t.wav").c_str()), 0);
    writeFile("out.wav", "an unrelated file");
    // A link whose target is relative to the link's own folder, as the system reads it.
    writeFile("elsewhere/linked.wav", "an earlier render");
    ASSERT_EQ(::symlink("../linked.wav", at("elsewhere/sub/link.wav").c_str()), 0);
    const auto before = filesIn();

    struct Case
    {
        std::vector<std::string> args; // IN and OUT, relative to the test's folder
        std::string written;           // the file the render must write, or empty
        int frames;                    // its frames
        std::string error;             // or the refusal
    } cases[] = {
        {{"in.wav", "lnk/../out.wav"}, "elsewhere/out.wav", 2205, ""},
        {{"lnk/../take.wav", "from-elsewhere.wav"}, "from-elsewhere.wav", 3000, ""},
        {{"lnk/../take.wav"}, "elsewhere/take-fluxano.wav", 3000, ""},
        {{"in.wav", "~/o.wav"}, "~/o.wav", 2205, ""},
        {{"in.wav", "~mix.wav"}, "~mix.wav", 2205, ""},
        {{"~/t.wav"}, "~/t-fluxano.wav", 1500, ""},
        {{"in.wav/", "x.wav"}, "", 0, "cannot read '" + at("in.wav/") + "': not a directory"},
        {{"in.wav", "missing/../o.wav"},
         "",
         0,
         "cannot write '" + at("missing/../o.wav") + "': there is no folder '" + at("missing") + "'"},
        {{"in.wav", "in.wav/.."}, "", 0, "cannot write '" + at("in.wav/..") + "': not a directory"},
        {{"in.wav", "in.wav/../o.wav"},
         "",
         0,
         "cannot write '" + at("in.wav/../o.wav") + "': not a directory"},
        // Plain names work as they always did.
        {{"in.wav", "lnk/link.wav"}, "elsewhere/linked.wav", 2205, ""},
        {{"in.wav", "plain.wav"}, "plain.wav", 2205, ""},
        {{"./take.wav"}, "take-fluxano.wav", 1000, ""},
    };
    RunOptions options;
    options.workingDirectory = here;
    options.environment = {"HOME=" + at("home")};
    std::vector<std::vector<std::string>> commands;
    for (const auto& k : cases)
    {
        commands.push_back({"render"});
        commands.back().insert(commands.back().end(), k.args.begin(), k.args.end());
        commands.back().insert(commands.back().end(), {"--mode", "dialogue"});
    }
    const auto results = runSideBySide(commands, options);
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const auto& k = cases[i];
        const auto& r = results[i];
        const std::string what = k.args[0] + (k.args.size() > 1 ? " " + k.args[1] : "");
        if (!k.error.empty())
        {
            EXPECT_EQ(r.exitCode, 1) << what << "\n" << r.err;
            EXPECT_TRUE(hasLine(r.err, "fluxano-host: error: " + k.error)) << what << "\n" << r.err;
            continue;
        }
        EXPECT_EQ(r.exitCode, 0) << what << "\n" << r.err;
        if (r.exitCode != 0)
            continue;
        EXPECT_EQ(readWav(at(k.written)).getNumSamples(), k.frames) << what;
        // The result line names the output as it was given, in the folder it was called from.
        const std::string out =
            k.args.size() > 1 ? k.args[1] : k.args[0].substr(0, k.args[0].size() - 4) + "-fluxano.wav";
        EXPECT_EQ(r.out.rfind("wrote " + at(out) + ": " + std::to_string(k.frames) + " frames", 0), 0u)
            << what << "\n"
            << r.out;
    }
    EXPECT_EQ(readAll(at("out.wav")), "an unrelated file");
    EXPECT_FALSE(juce::File(at("home/o.wav")).exists()); // (the plug-in's fonts may fill a cache there)
    EXPECT_EQ(filesIn(juce::File(at("~"))), (std::vector<std::string>{"o.wav", "t-fluxano.wav", "t.wav"}));
    EXPECT_EQ(filesIn(juce::File(at("elsewhere"))),
              (std::vector<std::string>{"linked.wav", "out.wav", "sub", "take-fluxano.wav", "take.wav"}));
    EXPECT_EQ(filesIn(juce::File(at("elsewhere/sub"))), std::vector<std::string>{"link.wav"});
    EXPECT_EQ(filesIn(), plus(before, {"from-elsewhere.wav", "plain.wav", "take-fluxano.wav", "~mix.wav"}));
}

TEST_F(HostTest, TheDemoWritesInAFolderOfItsOwn)
{
    // The demo's temporary folder is shared, sticky and writable by all, as /tmp is. Links planted
    // under the names the demo once wrote lead to files of the user, which must stay as they are.
    const juce::File shared = dir.getChildFile("shared");
    ASSERT_TRUE(shared.createDirectory());
    ASSERT_EQ(::chmod(shared.getFullPathName().toRawUTF8(), 01777), 0);
    const std::string victimIn = writeFile("victim-in.txt", "precious");
    const std::string victimOut = writeFile("victim-out.txt", "also precious");
    const std::string plantedIn =
        shared.getChildFile("fluxano-demo-input.wav").getFullPathName().toStdString();
    const std::string plantedOut = shared.getChildFile("fluxano-demo.wav").getFullPathName().toStdString();
    ASSERT_EQ(::symlink(victimIn.c_str(), plantedIn.c_str()), 0);
    ASSERT_EQ(::symlink(victimOut.c_str(), plantedOut.c_str()), 0);
    const auto planted = filesIn(shared);

    // Once in the shared folder as $TMPDIR, once without $TMPDIR (in /tmp).
    RunOptions inShared, inTmp;
    inShared.environment = {"TMPDIR=" + shared.getFullPathName().toStdString()};
    inTmp.environment = {"TMPDIR"};
    const std::vector<std::string> demo = {"render", "--mode", "dialogue"};
    const auto first = start(demo, inShared);
    const auto second = start(demo, inTmp);
    const RunResult results[] = {finish(first), finish(second)};

    EXPECT_TRUE(readAll(victimIn) == "precious") << "the demo wrote through a planted link";
    EXPECT_TRUE(readAll(victimOut) == "also precious") << "the demo wrote through a planted link";
    EXPECT_EQ(linkTarget(plantedIn), victimIn);
    EXPECT_EQ(linkTarget(plantedOut), victimOut);
    for (const auto& r : results)
    {
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // It says where it wrote: the input, then the output, in a folder made for it.
        const std::string lead = "demo signal written to ";
        ASSERT_EQ(r.out.rfind(lead, 0), 0u) << r.out;
        const std::string input = r.out.substr(lead.size(), r.out.find('\n') - lead.size());
        const std::string folder = input.substr(0, input.rfind('/'));
        EXPECT_EQ(input, folder + "/fluxano-demo-input.wav");
        EXPECT_NE(r.out.find("\nwrote " + folder + "/fluxano-demo.wav: 176400 frames"), std::string::npos)
            << r.out;
        const std::string parent = &r == &results[0] ? shared.getFullPathName().toStdString() : "/tmp";
        EXPECT_EQ(folder.rfind(parent + "/fluxano-demo-", 0), 0u) << folder;
        struct stat st = {};
        ASSERT_EQ(::lstat(folder.c_str(), &st), 0) << folder;
        EXPECT_TRUE(S_ISDIR(st.st_mode)) << folder;
        EXPECT_EQ(st.st_mode & 07777, 0700u) << folder;
        EXPECT_EQ(st.st_uid, ::geteuid()) << folder;
        EXPECT_EQ(filesIn(juce::File(folder)),
                  (std::vector<std::string>{"fluxano-demo-input.wav", "fluxano-demo.wav"}));
        EXPECT_EQ(readWav(folder + "/fluxano-demo.wav").getNumSamples(), 176400);
        if (&r == &results[0])
        {
            EXPECT_EQ(filesIn(shared), plus(planted, {folder.substr(folder.rfind('/') + 1)}));
            continue;
        }
        // Only the demo's own two files and its folder go, and only where they are what they
        // should be: a host that wrote elsewhere must not make the test remove anything else.
        const std::string ownFolder = "/tmp/fluxano-demo-";
        if (folder.rfind(ownFolder, 0) == 0 && folder.find('/', ownFolder.size()) == std::string::npos &&
            S_ISDIR(st.st_mode))
        {
            ::unlink((folder + "/fluxano-demo-input.wav").c_str());
            ::unlink((folder + "/fluxano-demo.wav").c_str());
            ::rmdir(folder.c_str());
        }
    }
}
