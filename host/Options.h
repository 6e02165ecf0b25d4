#pragma once

// The command line of the render command: option parsing into RenderOptions, and the parameter
// options applied to a loaded plug-in, checked against the ranges the plug-in itself reports.
// Every refusal is a Failure with kExitUsage and a message that names the option and its range.
// Every command that takes options reads them with CommandLine, so they share one syntax:
//
//     render take.wav --stretch 1.5 --mode=dialogue -- -mix.wav
//
// "--name value" and "--name=value" alike; after "--" every argument is a name, also one that
// starts with a dash.

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace fluxanohost
{
class PluginHost;

extern const char* const kUsage;

// A number that is the whole text and finite.
std::optional<double> parseNumber(const std::string& text);
// The value with six significant digits in the C locale, for messages.
std::string formatNumber(double value);

// Walks a command line one argument at a time. An option's value is what follows its '=', or
// else the next argument; an empty value counts as none.
class CommandLine
{
public:
    explicit CommandLine(const std::vector<std::string>& args) : m_args(args) {}

    // Moves to the next argument, passing over the first "--"; false after the last.
    bool next();
    // The option at hand ("--stretch" for "--stretch=2"), or empty when the argument is a name.
    const std::string& option() const { return m_option; }
    // The argument as given ("--stretch=2", "take.wav").
    const std::string& argument() const { return m_args[m_at]; }
    // The option's value; refuses an option given none ("--stretch needs a value").
    std::string value();
    // Refuses a value given to an option that takes none ("--quiet=x").
    void noValue() const;

private:
    const std::vector<std::string>& m_args;
    size_t m_at = 0, m_next = 0;
    bool m_namesOnly = false; // after "--"
    std::string m_option;
    std::optional<std::string> m_attached; // the text after '='
};

struct RenderOptions
{
    std::vector<std::string> positional;
    std::map<std::string, std::string> parameterValues; // parameter name -> plain value text
    std::map<std::string, std::string> optionFor;       // parameter name -> the option that set it
    std::optional<double> targetSeconds;
    std::optional<double> targetFrames;
    std::string targetOption;
    int window = 1024;
    int bits = 32;
    bool quiet = false;
};

RenderOptions parseRenderOptions(const std::vector<std::string>& args);

// Sets every parameter the options name, each checked against the plug-in's own range, then lets
// the plug-in's parameter links run.
void applyParameterOptions(PluginHost& host, const RenderOptions& options);

// The parameter options that can change nothing with the others given, named in one warning
// ("--voicing 0.7 changes nothing without formant preservation (--formant on)"), or empty. Read
// from the values the plug-in holds once its parameter links have run.
std::string ineffectiveOptions(PluginHost& host, const RenderOptions& options);
} // namespace fluxanohost
