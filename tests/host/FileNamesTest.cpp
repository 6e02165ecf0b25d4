// File names as the command-line host hands them to the system: relative to the folder it was
// called from and never rewritten, so ".." follows a link as the system follows it, "~" is a
// character and a trailing slash means a folder.

#include "HostTestSupport.h"

using namespace hosttest;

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
