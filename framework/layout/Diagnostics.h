#pragma once

#include <functional>
#include <string>

namespace brenvik
{
namespace Layout
{
/** Receives one diagnostic line of the layout code, without its line feed. */
using DiagnosticSink = std::function<void(const std::string& line)>;

/** Sends every later diagnostic line to sink instead of standard error (an empty sink restores standard
    error) and returns the sink that was set before. Lets a caller collect the lines; message thread only. */
DiagnosticSink setDiagnosticSink(DiagnosticSink sink);

/** Writes one line to the current sink, or to standard error followed by a line feed and a flush. */
void writeDiagnosticLine(const std::string& line);

} // namespace Layout
} // namespace brenvik
