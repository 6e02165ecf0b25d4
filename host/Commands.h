#pragma once

// The host's commands; each returns the exit code or throws a Failure.

#include <string>
#include <vector>

namespace fluxanohost
{
// The effect the plug-in registers.
int describe();
// The plug-in's parameter table.
int params();
// Renders a WAV or AIFF file (without one, a demo signal) through the plug-in.
int render(const std::vector<std::string>& args);
// Opens the plug-in's editor in a window until it is closed, or draws it into a PNG file.
int editor(const std::vector<std::string>& args);
} // namespace fluxanohost
