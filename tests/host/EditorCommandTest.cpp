// The host's editor command: drawn off screen into a PNG by the program itself, with no display;
// and in its window, run inside this process under the test display, where the window shows the
// plug-in's editor on the parameters and the clip length the host set, until it is closed.

#include "TestFolders.h"

#include <Commands.h>
#include <Failure.h>
#include <PluginHost.h>

#include <AAX_CEffectGUI.h>
#include <JuceAAXWrapper.h>

#include <model/StateTree.h>
#include <views/PluginProcessorEditor.h>

#include <JuceHeader.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <netinet/in.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
namespace fx = brenvik::fluxanoAAX;

struct RunResult
{
    int exitCode;
    std::string out, err;
};

std::string quote(const std::string& s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

class EditorCommand : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = juce::File::createTempFile("fluxano-editor-test");
        dir.createDirectory();
    }
    void TearDown() override { removeAll(dir); }

    std::string path(const std::string& name) const
    {
        return dir.getChildFile(name).getFullPathName().toStdString();
    }

    // The host as a separate program, without a display: what --screenshot must work without.
    RunResult runWithoutDisplay(const std::vector<std::string>& args)
    {
        return runWithDisplay(nullptr, args);
    }

    // The host with DISPLAY set to display (unset for null). A host that hangs is killed after a
    // minute, far beyond the time any case needs.
    RunResult runWithDisplay(const char* display, const std::vector<std::string>& args)
    {
        std::string command = "timeout -k 5 60 env " +
                              (display != nullptr ? "DISPLAY=" + quote(display) : std::string("-u DISPLAY")) +
                              " " + quote(FLUXANO_HOST_PATH) + " editor";
        for (const auto& a : args)
            command += " " + quote(a);
        const std::string out = path("stdout.txt"), err = path("stderr.txt");
        command += " > " + quote(out) + " 2> " + quote(err) + " < /dev/null";
        const int status = std::system(command.c_str());
        RunResult r{WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), read(out), read(err)};
        juce::File(out).deleteFile();
        juce::File(err).deleteFile();
        return r;
    }

    // Hosts without a display side by side, a few at a time, each called from folder after a
    // shell's prefix (a limit), with folder/home for HOME: most of a host's time is its start and
    // its exit.
    struct Run
    {
        std::vector<std::string> args;
        std::string prefix;
    };
    std::vector<RunResult> runSideBySide(const std::vector<Run>& runs, const std::string& folder)
    {
        const juce::File logs = juce::File::createTempFile("fluxano-editor-log");
        logs.createDirectory();
        std::vector<RunResult> results(runs.size());
        constexpr size_t kAtOnce = 4;
        for (size_t first = 0; first < runs.size(); first += kAtOnce)
        {
            std::vector<std::thread> running;
            for (size_t i = first; i < std::min(runs.size(), first + kAtOnce); ++i)
                running.emplace_back(
                    [&, i]
                    {
                        const std::string out =
                            logs.getChildFile("out-" + std::to_string(i)).getFullPathName().toStdString();
                        const std::string err =
                            logs.getChildFile("err-" + std::to_string(i)).getFullPathName().toStdString();
                        std::string command = "cd " + quote(folder) + " && " + runs[i].prefix +
                                              " env -u DISPLAY HOME=" + quote(folder + "/home") + " " +
                                              quote(FLUXANO_HOST_PATH) + " editor";
                        for (const auto& a : runs[i].args)
                            command += " " + quote(a);
                        command += " > " + quote(out) + " 2> " + quote(err) + " < /dev/null";
                        const int status = std::system(command.c_str());
                        results[i] = {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status),
                                      read(out), read(err)};
                    });
            for (auto& t : running)
                t.join();
        }
        removeAll(logs);
        return results;
    }

    juce::Image screenshot(const std::vector<std::string>& options)
    {
        const std::string png = path("editor.png");
        auto args = options;
        args.insert(args.end(), {"--screenshot", png});
        const auto r = runWithoutDisplay(args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.out.find("464 x 360"), std::string::npos) << r.out;
        const auto image = juce::ImageFileFormat::loadFrom(juce::File(png));
        juce::File(png).deleteFile();
        return image;
    }

    static std::string read(const std::string& p)
    {
        std::ifstream in(p);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    juce::File dir;
};

juce::uint32 argb(const juce::Image& image, int x, int y)
{
    return image.getPixelAt(x, y).getARGB();
}

// The x of the factor slider's thumb in the row y (the top of its outline): the middle of the
// pixels in its light cyan (0xff9effff), or -1.
int thumbCentre(const juce::Image& image, int y)
{
    int first = -1, last = -1;
    for (int x = 0; x < image.getWidth(); ++x)
    {
        const auto p = image.getPixelAt(x, y);
        if (p.getRed() > 0x80 && p.getGreen() > 0xe0 && p.getBlue() > 0xe0)
        {
            first = first < 0 ? x : first;
            last = x;
        }
    }
    return first < 0 ? -1 : (first + last) / 2;
}

// Where the time view's factor slider puts a factor: the slider spans x 21 to 443 in the window
// (the main view's inset of 7 and the view's of 14), and its thumb travels from 32 to 432 within
// it, 0.25 at the left, 4 at the right.
int thumbPositionOf(double factor)
{
    return juce::roundToInt(32.0 + 400.0 * std::log(factor / 0.25) / std::log(16.0));
}
} // namespace

TEST_F(EditorCommand, AScreenshotWithoutADisplayShowsTheViewsAsTheHostSetThem)
{
    const auto plain = screenshot({});
    ASSERT_TRUE(plain.isValid());
    EXPECT_EQ(plain.getWidth(), 464);
    EXPECT_EQ(plain.getHeight(), 360);
    EXPECT_EQ(argb(plain, 1, 1), 0xff363636u);     // the editor's background
    EXPECT_EQ(argb(plain, 462, 200), 0xff363636u); // right of the views
    EXPECT_EQ(argb(plain, 16, 140), 0xff2e2e2eu);  // the time view's source box
    EXPECT_EQ(argb(plain, 16, 290), 0xff2e2e2eu);  // the pitch view's lower box
    EXPECT_EQ(argb(plain, 7, 100), 0xff666666u);   // the time view's border
    EXPECT_EQ(argb(plain, 7, 250), 0xff666666u);   // the pitch view's border
    // The factor slider at 1 (its middle); the mode button unfilled.
    EXPECT_NEAR(thumbCentre(plain, 93), thumbPositionOf(1.0), 3);
    EXPECT_EQ(argb(plain, 176, 349), 0xff363636u);

    // Stretch 2 moves the slider to three quarters; dialogue mode fills the mode button with the
    // accent colour.
    const auto set = screenshot({"--stretch", "2", "--mode", "dialogue", "--clip-length", "12.5"});
    ASSERT_TRUE(set.isValid());
    EXPECT_EQ(set.getWidth(), 464);
    EXPECT_EQ(set.getHeight(), 360);
    EXPECT_NEAR(thumbCentre(set, 93), thumbPositionOf(2.0), 3);
    EXPECT_EQ(argb(set, 176, 349), 0xff73e0e0u);
}

TEST_F(EditorCommand, BadOptionsGiveOneLineAndNoPicture)
{
    const struct
    {
        std::vector<std::string> args;
        int exitCode;
        const char* message;
    } cases[] = {
        {{}, fluxanohost::kExitDisplay, "no display"},
        {{"--stretch", "2"}, fluxanohost::kExitDisplay, "no display"},
        {{"--clip-length", "0", "--screenshot", "x.png"},
         fluxanohost::kExitUsage,
         "--clip-length 0: out of range"},
        {{"--clip-length", "-3", "--screenshot", "x.png"}, fluxanohost::kExitUsage, "out of range"},
        {{"--clip-length", "90000", "--screenshot", "x.png"}, fluxanohost::kExitUsage, "out of range"},
        {{"--clip-length", "ten", "--screenshot", "x.png"}, fluxanohost::kExitUsage, "not a number"},
        {{"--clip-length"}, fluxanohost::kExitUsage, "needs a value"},
        {{"--screenshot", "x.jpg"}, fluxanohost::kExitUsage, "must name a .png file"},
        {{"--stretch", "9", "--screenshot", "x.png"}, fluxanohost::kExitUsage, "out of range (0.25 to 4)"},
        {{"--window", "512", "--screenshot", "x.png"}, fluxanohost::kExitUsage, "unknown option for editor"},
        {{"take.wav", "--screenshot", "x.png"}, fluxanohost::kExitUsage, "editor takes no file"},
        {{"--screenshot", "missing/x.png"}, fluxanohost::kExitFile, "cannot write"},
        // The options' forms are render's: --name=value, and "--" ends them.
        {{"--stretch=9", "--screenshot=x.png"},
         fluxanohost::kExitUsage,
         "--stretch 9: out of range (0.25 to 4)"},
        {{"--clip-length=0", "--screenshot", "x.png"},
         fluxanohost::kExitUsage,
         "--clip-length 0: out of range"},
        {{"--screenshot=x.jpg"}, fluxanohost::kExitUsage, "--screenshot x.jpg: must name a .png file"},
        {{"--screenshot=", "x.png"}, fluxanohost::kExitUsage, "--screenshot needs a value"},
        {{"--quiet", "--screenshot", "x.png"},
         fluxanohost::kExitUsage,
         "unknown option for editor '--quiet'"},
        {{"--screenshot", "x.png", "--", "--stretch"},
         fluxanohost::kExitUsage,
         "editor takes no file: '--stretch'"},
    };
    for (const auto& c : cases)
    {
        std::string line;
        for (const auto& a : c.args)
            line += a + " ";
        auto args = c.args;
        for (auto& a : args)
            if (a == "x.png" || a == "missing/x.png")
                a = path(a);
            else if (a == "--screenshot=x.png")
                a = "--screenshot=" + path("x.png");
        const auto r = runWithoutDisplay(args);
        EXPECT_EQ(r.exitCode, c.exitCode) << line << r.err;
        // One line of its own (a debug build of JUCE prints its version first).
        const auto at = r.err.find("fluxano-host: error: ");
        ASSERT_NE(at, std::string::npos) << line << r.err;
        const std::string message = r.err.substr(at);
        EXPECT_NE(message.find(c.message), std::string::npos) << line << r.err;
        EXPECT_EQ(message.find('\n'), message.size() - 1) << line << r.err;
        EXPECT_FALSE(juce::File(path("x.png")).exists()) << line;
    }
    // Nothing but the test's own directory entries remains.
    EXPECT_EQ(dir.getNumberOfChildFiles(juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles),
              0);
}

TEST_F(EditorCommand, AScreenshotKeepsTheRulesOfARendersOutput)
{
    // The picture is written as a render's audio is: names as the system resolves them, the same
    // refusals, a link written through to its target, modes kept, a failure that says why and
    // leaves nothing. Names are joined by hand: JUCE's File would rewrite them.
    const std::string here = dir.getFullPathName().toStdString();
    auto at = [&here](const std::string& name) { return here + "/" + name; };
    auto modeOf = [](const std::string& p)
    {
        struct stat st = {};
        ::lstat(p.c_str(), &st);
        return st.st_mode;
    };
    auto write = [](const std::string& p, const std::string& text, mode_t mode)
    {
        std::ofstream(p) << text;
        ::chmod(p.c_str(), mode);
    };
    for (const char* folder : {"elsewhere", "elsewhere/sub", "~", "folder.png", "shared", "home"})
        ASSERT_EQ(::mkdir(at(folder).c_str(), 0755), 0) << folder;
    ASSERT_EQ(::chmod(at("shared").c_str(), 01777), 0);
    ASSERT_EQ(::symlink(at("elsewhere/sub").c_str(), at("lnk").c_str()), 0);
    write(at("read-only.png"), "keep me", 0444);
    write(at("existing.png"), "old", 0604);
    write(at("elsewhere/target.png"), "old", 0640);
    ASSERT_EQ(::symlink(at("elsewhere/target.png").c_str(), at("link.png").c_str()), 0);
    write(at("elsewhere/theirs.png"), "old", 0644);
    ASSERT_EQ(::symlink(at("elsewhere/theirs.png").c_str(), at("shared/theirs.png").c_str()), 0);
    const bool root = ::geteuid() == 0; // only root may give a link another owner
    if (root)
        ASSERT_EQ(::lchown(at("shared/theirs.png").c_str(), 4242, static_cast<gid_t>(-1)), 0);
    else
        std::cout << "not root: the link in the shared folder stays the user's own, and is followed\n";

    const struct
    {
        std::string name;    // as given, from the test's folder
        std::string written; // the picture's file, or empty
        std::string error;   // or the refusal
        std::string prefix;  // before the command (a limit)
    } cases[] = {
        {"new.png", "new.png", "", ""},
        {"existing.png", "existing.png", "", ""},
        {"link.png", "elsewhere/target.png", "", ""},
        {"lnk/../shot.png", "elsewhere/shot.png", "", ""},
        {"~/shot.png", "~/shot.png", "", ""},
        {"read-only.png", "", "cannot write '" + at("read-only.png") + "': it is read-only", ""},
        {"folder.png", "", "cannot write '" + at("folder.png") + "': it is a directory", ""},
        {"missing/../x.png", "",
         "cannot write '" + at("missing/../x.png") + "': there is no folder '" + at("missing") + "'", ""},
        // 4 kB (8 blocks of 512 bytes): room for the host's lines on standard error, not for the
        // picture (about 25 kB).
        {"big.png", "", "cannot write '" + at("big.png") + "': File too large", "ulimit -f 8 &&"},
        {"shared/theirs.png", root ? "" : "elsewhere/theirs.png",
         root ? "cannot write '" + at("shared/theirs.png") + "': the link '" + at("shared/theirs.png") +
                    "' is not followed: it lies in '" + at("shared") +
                    "', a sticky folder anyone may write in, and belongs to uid 4242, neither you nor the "
                    "folder's owner"
              : "",
         ""},
    };
    std::vector<Run> runs;
    for (const auto& k : cases)
        runs.push_back({{"--screenshot", k.name}, k.prefix});
    const mode_t umask = ::umask(0);
    ::umask(umask);
    const auto results = runSideBySide(runs, here);
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const auto& k = cases[i];
        const auto& r = results[i];
        if (!k.error.empty())
        {
            EXPECT_EQ(r.exitCode, fluxanohost::kExitFile) << k.name << "\n" << r.err;
            EXPECT_NE(r.err.find("fluxano-host: error: " + k.error + "\n"), std::string::npos)
                << k.name << "\n"
                << r.err;
            continue;
        }
        EXPECT_EQ(r.exitCode, 0) << k.name << "\n" << r.err;
        EXPECT_EQ(r.out, "wrote " + at(k.name) + ": the editor at 464 x 360\n") << k.name;
        const auto image = juce::ImageFileFormat::loadFrom(juce::File(at(k.written)));
        EXPECT_EQ(image.getWidth(), 464) << k.name;
    }
    EXPECT_EQ(modeOf(at("new.png")) & 07777, 0666u & ~umask);
    EXPECT_EQ(modeOf(at("existing.png")) & 07777, 0604u);
    EXPECT_TRUE(S_ISLNK(modeOf(at("link.png"))));
    EXPECT_EQ(modeOf(at("elsewhere/target.png")) & 07777, 0640u);
    EXPECT_EQ(read(at("read-only.png")), "keep me");
    EXPECT_EQ(modeOf(at("read-only.png")) & 07777, 0444u);
    EXPECT_TRUE(S_ISLNK(modeOf(at("shared/theirs.png"))));
    if (root)
    {
        EXPECT_EQ(read(at("elsewhere/theirs.png")), "old");
    }
    // Nothing else was written, and no temporary file was left.
    EXPECT_EQ(namesIn(here),
              (std::vector<std::string>{"elsewhere", "existing.png", "folder.png", "home", "link.png", "lnk",
                                        "new.png", "read-only.png", "shared", "~"}));
    EXPECT_FALSE(juce::File(at("home/shot.png")).exists());
    EXPECT_EQ(namesIn(at("elsewhere")),
              (std::vector<std::string>{"shot.png", "sub", "target.png", "theirs.png"}));
    EXPECT_EQ(namesIn(at("~")), std::vector<std::string>{"shot.png"});
    EXPECT_EQ(namesIn(at("shared")), std::vector<std::string>{"theirs.png"});
}

TEST_F(EditorCommand, ADisplayThatCannotBeReachedIsNamed)
{
    // Displays of this test's own: a TCP port it holds without listening refuses the connection;
    // one that listens and never accepts takes it and never answers. An X server's display N
    // listens on port 6000 + N.
    auto socketOnLoopback = [](bool listening, std::string& display)
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof(address);
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            (listening && ::listen(fd, 4) != 0) ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            return -1;
        display = "127.0.0.1:" + std::to_string(ntohs(address.sin_port) - 6000);
        return fd;
    };
    std::string refusing, silent;
    const int refusingFd = socketOnLoopback(false, refusing);
    const int silentFd = socketOnLoopback(true, silent);
    ASSERT_GE(refusingFd, 0);
    ASSERT_GE(silentFd, 0);
    const std::string hint = "; --screenshot FILE.png draws it without one";
    const struct
    {
        const char* display;
        std::string message;
    } cases[] = {
        {nullptr, "no display to open the editor's window on (is DISPLAY set?)" + hint},
        {"", "no display to open the editor's window on (is DISPLAY set?)" + hint},
        {refusing.c_str(),
         "the display '" + refusing + "' (DISPLAY) cannot be reached to open the editor's window on" + hint},
        {silent.c_str(), "the display '" + silent +
                             "' (DISPLAY) did not answer within 10 s, so the editor's window cannot open" +
                             hint},
    };
    for (const auto& c : cases)
    {
        const std::string name =
            c.display != nullptr ? std::string("DISPLAY='") + c.display + "'" : "no DISPLAY";
        const auto r = runWithDisplay(c.display, {"--stretch", "2"});
        EXPECT_EQ(r.exitCode, fluxanohost::kExitDisplay) << name << "\n" << r.err;
        EXPECT_NE(r.err.find("fluxano-host: error: " + c.message + "\n"), std::string::npos)
            << name << "\nexpected: " << c.message << "\ngot: " << r.err;
    }
    ::close(refusingFd);
    ::close(silentFd);
}

TEST_F(EditorCommand, TheWindowShowsTheEditorOnTheHostsStateUntilItIsClosed)
{
    // Looks for the editor's window while the command runs its message loop, and closes it as
    // its close button would.
    struct Inspector : juce::Timer
    {
        void timerCallback() override
        {
            for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
            {
                auto* window =
                    dynamic_cast<juce::DocumentWindow*>(juce::TopLevelWindow::getTopLevelWindow(i));
                auto* editor = window != nullptr
                                   ? dynamic_cast<fx::PluginProcessorEditor*>(window->getContentComponent())
                                   : nullptr;
                if (editor == nullptr)
                    continue;
                stopTimer();
                found = true;
                onDesktop = window->isOnDesktop() && window->isShowing();
                title = window->getName();
                windowSize = window->getLocalBounds();
                editorSize = editor->getBounds();
                auto root = editor->getPeer().getStateTree();
                const auto processing = root.getChildWithName(fx::ids::processingNode);
                const auto time = processing.getChildWithName(fx::ids::timeNode);
                sourceTime = time[fx::ids::sourceTime];
                pitchText =
                    editor->getPeer().getMainView().normalView.pitchView.pitchFactorEditor.editor.getText();
                stretch = time[fx::ids::stretchFactor];
                mode = processing[fx::ids::mode];
                // The view mode shrinks the editor, and the window follows it.
                root.setProperty(fx::ids::viewMode, 0, nullptr);
                juce::MessageManager::callAsync(
                    [this, safe = juce::Component::SafePointer<juce::DocumentWindow>(window)]
                    {
                        if (safe != nullptr)
                        {
                            shrunk = safe->getLocalBounds();
                            safe->userTriedToCloseWindow();
                        }
                    });
                return;
            }
            if (++ticks > 250)
                stopTimer(); // no window: the command's own loop would never end
        }
        bool found = false, onDesktop = false;
        juce::String title, pitchText;
        juce::Rectangle<int> windowSize, editorSize, shrunk;
        double sourceTime = -1.0, stretch = -1.0;
        int mode = -1, ticks = 0;
    } inspector;
    inspector.startTimer(20);

    const int rc = fluxanohost::editor(
        {"--clip-length", "12.5", "--stretch", "2", "--mode", "dialogue", "--semitones", "4"});
    EXPECT_EQ(rc, 0);
    ASSERT_TRUE(inspector.found);
    EXPECT_TRUE(inspector.onDesktop);
    EXPECT_EQ(inspector.title, "fluxanoAAX");
    EXPECT_EQ(inspector.editorSize, juce::Rectangle<int>(0, 0, 464, 360));
    EXPECT_EQ(inspector.windowSize.getWidth(), 464);
    EXPECT_EQ(inspector.windowSize.getHeight(), 360);
    EXPECT_EQ(inspector.shrunk.getHeight(), 209);
    // The clip length came through the output bounds (12.5 s at the host's 44.1 kHz).
    EXPECT_EQ(inspector.sourceTime, 12.5);
    EXPECT_NEAR(inspector.stretch, 2.0, 1e-6);
    EXPECT_EQ(inspector.mode, 1);
    // The pitch as the host set it, to the float's precision: 4 semitones, not 3.99999.
    EXPECT_EQ(inspector.pitchText, juce::String("4.00000"));
}

TEST(EditorWindow, AHostCanCloseTheEditorAndOpenItAgain)
{
    // A host deletes the GUI object when the user closes the window and creates a new one when
    // the window opens again: the processor must forget the deleted editor, or it would hand the
    // dead one out again.
    fluxanohost::PluginHost host(fluxanohost::kDefaultSampleRate);
    std::string error;
    ASSERT_TRUE(host.load(error)) << error;
    auto* context = dynamic_cast<AAX_IHostContext*>(host.hostContext());
    ASSERT_NE(context, nullptr);
    auto* wrapper = dynamic_cast<AAXClasses::JuceAAX_Processor*>(context->GetEffectParameters());
    ASSERT_NE(wrapper, nullptr);
    juce::AudioProcessor& processor = *wrapper->getPluginInstance();
    const auto createGui =
        host.registration().effects.front().descriptor->FindProc(AAX_ProcPtrID_Create_EffectGUI);
    ASSERT_NE(createGui, nullptr);

    for (int opening = 0; opening < 3; ++opening)
    {
        SCOPED_TRACE(opening);
        std::unique_ptr<AAXClasses::JuceAAX_GUI> gui(dynamic_cast<AAXClasses::JuceAAX_GUI*>(createGui()));
        ASSERT_NE(gui, nullptr);
        gui->Initialize(host.hostContext());
        auto* editor = dynamic_cast<fx::PluginProcessorEditor*>(gui->getEditor());
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(processor.getActiveEditor(), editor);
        EXPECT_EQ(editor->getBounds(), juce::Rectangle<int>(0, 0, 464, 360));
        gui.reset();
        EXPECT_EQ(processor.getActiveEditor(), nullptr);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    }
}
