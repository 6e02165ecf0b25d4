#pragma once

// How a command of the command-line host fails: an exit code and a one-line message, thrown up to
// main, which prints the message and exits with the code. A warning is one line on standard error
// and the command goes on.

#include <cstdint>
#include <cstdio>
#include <string>

namespace fluxanohost
{
constexpr int kExitFile = 1;   // a file could not be read or written
constexpr int kExitUsage = 2;  // a bad command line or option value
constexpr int kExitRender = 3; // the plug-in failed to render

// No display to open the editor's window on.
constexpr int kExitDisplay = 4;

struct Failure
{
    int exitCode;
    std::string message;
};

// "1 sample was", "2 samples were": a count and the words that agree with it.
inline std::string countOf(int64_t n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

inline void warn(const std::string& message)
{
    std::fprintf(stderr, "fluxano-host: warning: %s\n", message.c_str());
    std::fflush(stderr);
}
} // namespace fluxanohost
