/*
 * Routes diagnostic lines to a replaceable sink held in a function-local static, falling back to
 * standard error with a flush while the sink is empty.
 */
#include "layout/Diagnostics.h"

#include <iostream>

namespace brenvik
{
namespace Layout
{
namespace
{
DiagnosticSink& currentSink()
{
    static DiagnosticSink sink;
    return sink;
}
} // namespace

DiagnosticSink setDiagnosticSink(DiagnosticSink sink)
{
    std::swap(currentSink(), sink);
    return sink;
}

void writeDiagnosticLine(const std::string& line)
{
    if (auto& sink = currentSink())
    {
        sink(line);
        return;
    }
    std::cerr << line << '\n';
    std::cerr.flush();
}

} // namespace Layout
} // namespace brenvik
