/*
 * Formats layout state and diagnostics as strings for the tests to compare, and runs markup layout
 * cases. DiagnosticCapture installs its own collector as the diagnostic sink on construction and
 * restores the previous sink on destruction, so nested captures must end in reverse order.
 * describe and text turn a section's fields and bounds into compact words, and err/warn build
 * exact message lines through markupLine. runLayoutCases loads each case into a fresh root, lays
 * it out at the case size and checks bounds by path and the messages.
 */
#include "layout/LayoutTestSupport.h"

#include "layout/BasicArranger.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace brenvik::Layout;

namespace layouttest
{
DiagnosticCapture::DiagnosticCapture()
{
    // setDiagnosticSink returns the sink it replaces, which is kept for the destructor.
    m_previous = setDiagnosticSink([this](const std::string& line) { m_lines.push_back(line); });
}

DiagnosticCapture::~DiagnosticCapture()
{
    setDiagnosticSink(m_previous);
}

std::vector<std::string> DiagnosticCapture::take()
{
    std::vector<std::string> lines;
    // Swapping leaves the capture empty, so lines() afterwards shows only later messages.
    lines.swap(m_lines);
    return lines;
}

std::string text(const juce::Rectangle<int>& r)
{
    return std::to_string(r.getX()) + " " + std::to_string(r.getY()) + " " + std::to_string(r.getWidth()) +
           " " + std::to_string(r.getHeight());
}

std::string markupLine(int line, bool isError, const std::string& message)
{
    return "Section markup (" + std::to_string(line) + "): " + (isError ? "error" : "warning") + ": " +
           message;
}

namespace
{
template <typename T> std::string pair(const MinMax<T>& p)
{
    std::ostringstream s;
    // Streamed, so floats print compactly, e.g. {0.25,-1}.
    s << "{" << p.min << "," << p.max << "}";
    return s.str();
}

std::string insets(const Insets& i)
{
    // The order is top, left, bottom, right, as the attribute tests write it.
    return "[" + std::to_string(i.top) + " " + std::to_string(i.left) + " " + std::to_string(i.bottom) + " " +
           std::to_string(i.right) + "]";
}
} // namespace

std::string describe(Section& s)
{
    const auto& l = s.limits;
    std::string d = "w" + pair(l.width) + " h" + pair(l.height) + " sw" + pair(l.specifiedWidth) + " sh" +
                    pair(l.specifiedHeight) + " rw" + pair(l.relativeWidth) + " rh" + pair(l.relativeHeight) +
                    " fit" + std::to_string(s.fitWidthToChildren) + std::to_string(s.fitHeightToChildren) +
                    " m" + insets(s.margin) + " p" + insets(s.padding) + " j" +
                    std::to_string(s.justification) + " v" + std::to_string((int)s.visibility);
    // Arranger settings are appended only for a BasicArranger; any other arranger, or none, adds
    // nothing.
    if (auto* a = dynamic_cast<BasicArranger*>(s.arranger.get()))
        d += " dir" + std::to_string(a->direction) + " sp" + pair(a->childSpacerSize) + " pl" +
             std::to_string(a->childSpacerPlacement);
    return d;
}

void runLayoutCases(const std::vector<LayoutCase>& cases)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE("markup: " + c.markup);
        DiagnosticCapture capture;
        Section root("root");
        root.setMarkup(c.markup, c.constants);
        root.setBounds({0, 0, c.width, c.height});
        for (const auto& [path, expected] : c.boundsByPath)
        {
            auto* section = root.findSection(path);
            // A missing path compares as "missing" instead of dereferencing null.
            EXPECT_EQ(section != nullptr ? text(section->bounds) : "missing", expected) << "path " << path;
        }
        EXPECT_EQ(capture.lines(), c.diagnostics);
    }
}

} // namespace layouttest
