#pragma once

// The command line of the render command: option parsing into RenderOptions, and the parameter
// options applied to a loaded plug-in, checked against the ranges the plug-in itself reports.
// Every refusal is a Failure with kExitUsage and a message that names the option and its range.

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
} // namespace fluxanohost
