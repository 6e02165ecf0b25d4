// fluxano-host: drives the plug-in from the command line exactly as a host would, and renders
// audio files through it.
//
//   fluxano-host describe                 the effect the plug-in registers
//   fluxano-host params                   its parameter table
//   fluxano-host render [IN [OUT]] [...]  render a WAV or AIFF file (without IN: a demo signal)
//   fluxano-host editor [...]             open the plug-in's editor (or draw it into a PNG file)
//
// Exit codes: 0 done; 1 a file could not be read or written; 2 a bad command line or option
// value; 3 the plug-in failed to render; 4 no display for the editor's window; 128 + N when
// signal N (SIGINT, SIGTERM, SIGHUP) ended a render while its output was written (see OutputFile.h).

#include "Commands.h"
#include "Failure.h"
#include "Options.h"

#include <JuceHeader.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using namespace fluxanohost;

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help")
    {
        std::fputs(kUsage, args.empty() ? stderr : stdout);
        return args.empty() ? kExitUsage : 0;
    }
    const std::string command = args[0];
    args.erase(args.begin());
    const juce::ScopedJuceInitialiser_GUI juce;
    try
    {
        if (command == "describe" && args.empty())
            return describe();
        if (command == "params" && args.empty())
            return params();
        if (command == "render" || command == "editor")
        {
            // --help answers before any option is checked; after "--" it is a file's name.
            const auto optionsEnd = std::find(args.begin(), args.end(), "--");
            if (std::find(args.begin(), optionsEnd, "--help") != optionsEnd)
            {
                std::fputs(kUsage, stdout);
                return 0;
            }
            return command == "render" ? render(args) : editor(args);
        }
        throw Failure{kExitUsage, "unknown command '" + command + (args.empty() ? "" : " " + args[0]) +
                                      "' (describe, params, render or editor)"};
    }
    catch (const Failure& f)
    {
        std::fprintf(stderr, "fluxano-host: error: %s\n", f.message.c_str());
        return f.exitCode;
    }
    catch (const std::bad_alloc&)
    {
        std::fprintf(stderr, "fluxano-host: error: out of memory\n");
        return kExitRender;
    }
}
