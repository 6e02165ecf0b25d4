// The editor command: opens the plug-in's editor as a host opens its window. The host sets the
// parameters on the effect-parameters object, creates the GUI object (whose view is the plug-in's
// editor), and asks a host processor for the output bounds of a clip, which is how the plug-in
// learns the clip length it shows. The editor then runs in a window until the user closes it, or
// is drawn off screen into a PNG file.

#include "Commands.h"
#include "Failure.h"
#include "Options.h"
#include "OutputFile.h"
#include "PluginHost.h"

#include <AAX_CEffectGUI.h>
#include <JuceAAXWrapper.h>

#include <JuceHeader.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#if JUCE_LINUX
// Included last: Xlib's macros (None, Bool, Status) would clash with the JUCE headers.
#include <X11/Xlib.h>
#endif

namespace fluxanohost
{
namespace
{
struct EditorOptions
{
    RenderOptions parameters; // only the parameter options
    std::optional<double> clipSeconds;
    std::string screenshot;
};

// The longest clip the command reports: a day.
constexpr double kLongestClipSeconds = 86400.0;

EditorOptions parseEditorOptions(const std::vector<std::string>& args)
{
    EditorOptions o;
    std::vector<std::string> parameterArgs;
    CommandLine line(args);
    while (line.next())
    {
        const std::string a = line.option();
        if (a == "--clip-length")
        {
            const std::string text = line.value();
            const auto seconds = parseNumber(text);
            if (!seconds)
                throw Failure{kExitUsage, a + " " + text + ": not a number"};
            if (std::round(*seconds * kDefaultSampleRate) < 1.0 || *seconds > kLongestClipSeconds)
                throw Failure{kExitUsage, a + " " + text + ": out of range (one frame to " +
                                              formatNumber(kLongestClipSeconds) + " s)"};
            o.clipSeconds = *seconds;
        }
        else if (a == "--screenshot")
        {
            o.screenshot = line.value();
            if (!juce::String(o.screenshot).endsWithIgnoreCase(".png"))
                throw Failure{kExitUsage, a + " " + o.screenshot + ": must name a .png file"};
        }
        else if (a == "--stretch" || a == "--pitch" || a == "--semitones" || a == "--mode" ||
                 a == "--formant" || a == "--voicing")
        {
            parameterArgs.push_back(a);
            parameterArgs.push_back(line.value());
        }
        else if (a == "--help")
            line.noValue(); // answered by main before the options are read
        else if (!a.empty())
            throw Failure{kExitUsage, "unknown option for editor '" + line.argument() + "'"};
        else
            throw Failure{kExitUsage, "editor takes no file: '" + line.argument() + "'"};
    }
    o.parameters = parseRenderOptions(parameterArgs);
    return o;
}

// The host's objects for one open editor, destroyed in reverse order: the host processor, then
// the GUI object with the editor, then the effect-parameters object with the plug-in.
class EditorSession
{
public:
    explicit EditorSession(const EditorOptions& o) : host(kDefaultSampleRate)
    {
        std::string error;
        if (!host.load(error))
            throw Failure{kExitRender, error};
        applyParameterOptions(host, o.parameters);

        const auto* descriptor = host.registration().effects.front().descriptor;
        gui = create<AAX_CEffectGUI>(descriptor->FindProc(AAX_ProcPtrID_Create_EffectGUI), "GUI");
        // Initialising the GUI object builds its view: the plug-in's editor.
        gui->Initialize(host.hostContext());
        auto* juceGui = dynamic_cast<AAXClasses::JuceAAX_GUI*>(gui.get());
        editorComponent = juceGui != nullptr ? juceGui->getEditor() : nullptr;
        if (editorComponent == nullptr)
            throw Failure{kExitRender, "the plug-in opened no editor"};

        if (o.clipSeconds)
        {
            hostProcessor = create<AAX_CHostProcessor>(
                descriptor->FindProc(AAX_ProcPtrID_Create_HostProcessor), "host processor");
            if (const AAX_Result r = hostProcessor->Initialize(host.hostContext()))
                throw Failure{kExitRender,
                              "the host processor did not initialise (" + describeResult(r) + ")"};
            const auto frames = static_cast<int64_t>(std::llround(*o.clipSeconds * kDefaultSampleRate));
            int64_t start = 0, end = 0;
            if (const AAX_Result r = hostProcessor->InitOutputBounds(0, frames, &start, &end))
                throw Failure{kExitRender, "the plug-in gave no output length (" + describeResult(r) + ")"};
        }
        // The clip length and the values' own updates reach the editor on the message thread.
        deliverMessages();
        deliverMessages();
    }

    juce::AudioProcessorEditor& editor() { return *editorComponent; }

private:
    template <typename T> std::unique_ptr<T> create(AAX_CCreateObjectProc proc, const char* what)
    {
        std::unique_ptr<IACFUnknown> object(proc != nullptr ? proc() : nullptr);
        std::unique_ptr<T> typed(dynamic_cast<T*>(object.get()));
        if (!typed)
            throw Failure{kExitRender, std::string("the plug-in gave no ") + what + " object"};
        object.release();
        return typed;
    }

    PluginHost host;
    std::unique_ptr<AAX_CEffectGUI> gui;
    juce::AudioProcessorEditor* editorComponent = nullptr; // owned by gui
    std::unique_ptr<AAX_CHostProcessor> hostProcessor;
};

// The picture goes through the same output rules as a render's audio (see OutputFile.h): a
// temporary file beside the target, renamed over it when complete.
void writeScreenshot(juce::Component& editor, OutputFile& file)
{
    const auto image = editor.createComponentSnapshot(editor.getLocalBounds(), true, 1.0f);
    file.create();
    bool encoded = false;
    {
        auto stream = file.stream();
        juce::PNGImageFormat png;
        encoded = png.writeImageToStream(image, *stream);
    }
    if (file.failed())
        throw Failure{kExitFile, file.failure()};
    if (!encoded)
        throw Failure{kExitFile, "cannot write '" + file.name() + "': the picture could not be encoded"};
    file.commit();
    std::printf("wrote %s: the editor at %d x %d\n", file.name().c_str(), image.getWidth(),
                image.getHeight());
}

#if JUCE_LINUX
// JUCE installs an X error handler only in standalone applications; without one, an error that a
// display without a window manager reports (a missing property of the window manager) would end
// the process.
int ignoreXError(Display*, XErrorEvent*)
{
    return 0;
}
#endif

#if JUCE_LINUX
// How long the command waits for the display to answer: an X server answers a new connection in
// milliseconds, over a network too.
constexpr int kDisplayAnswerSeconds = 10;
#endif

// Why the editor's window cannot open, or empty when it can.
std::string displayProblem()
{
#if JUCE_LINUX
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == 0)
        return "no display to open the editor's window on (is DISPLAY set?)";
    // A display that takes the connection and never answers holds Xlib for ever, so the first
    // connection is made on a thread of its own and waited for a limited time. The thread shares
    // nothing with the command but this state; when it does not come back it is left behind.
    struct Probe
    {
        std::mutex lock;
        std::condition_variable answered;
        bool done = false, reached = false;
    };
    const auto probe = std::make_shared<Probe>();
    const std::string name = display;
    std::thread(
        [probe, name]
        {
            Display* connection = XOpenDisplay(name.c_str());
            if (connection != nullptr)
                XCloseDisplay(connection);
            const std::lock_guard<std::mutex> held(probe->lock);
            probe->done = true;
            probe->reached = connection != nullptr;
            probe->answered.notify_one();
        })
        .detach();
    std::unique_lock<std::mutex> held(probe->lock);
    if (!probe->answered.wait_for(held, std::chrono::seconds(kDisplayAnswerSeconds),
                                  [&] { return probe->done; }))
        return "the display '" + name + "' (DISPLAY) did not answer within " +
               std::to_string(kDisplayAnswerSeconds) + " s, so the editor's window cannot open";
    if (!probe->reached)
        return "the display '" + name + "' (DISPLAY) cannot be reached to open the editor's window on";
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        return "the display '" + name + "' (DISPLAY) has no screen to open the editor's window on";
    return {};
#else
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr
               ? "no display to open the editor's window on"
               : "";
#endif
}

// A window holding the editor, sized by it (also when its view mode changes its size).
class EditorWindow : public juce::DocumentWindow
{
public:
    explicit EditorWindow(juce::Component& editor)
        : juce::DocumentWindow("fluxanoAAX", juce::Colour(0xff363636), juce::DocumentWindow::closeButton)
    {
        setUsingNativeTitleBar(true);
        setResizable(false, false);
        setContentNonOwned(&editor, true);
        centreWithSize(getWidth(), getHeight());
        setVisible(true);
    }
    ~EditorWindow() override { clearContentComponent(); }

    void closeButtonPressed() override { closed = true; }
    bool isClosed() const { return closed; }

private:
    bool closed = false;
};

void runWindow(juce::Component& editor)
{
#if JUCE_LINUX
    XSetErrorHandler(ignoreXError);
#endif
    EditorWindow window(editor);
    while (!window.isClosed())
        juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    window.setVisible(false);
}
} // namespace

int editor(const std::vector<std::string>& args)
{
    const EditorOptions o = parseEditorOptions(args);
    // Where the picture goes is checked before the plug-in is loaded.
    std::unique_ptr<OutputFile> picture;
    if (!o.screenshot.empty())
        picture = std::make_unique<OutputFile>(outputFileNamed(o.screenshot));
    else if (const std::string problem = displayProblem(); !problem.empty())
        throw Failure{kExitDisplay, problem + "; --screenshot FILE.png draws it without one"};
    EditorSession session(o);
    if (picture)
        writeScreenshot(session.editor(), *picture);
    else
        runWindow(session.editor());
    return 0;
}
} // namespace fluxanohost
