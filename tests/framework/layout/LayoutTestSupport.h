#pragma once

#include "layout/Diagnostics.h"
#include "layout/Section.h"

#include <map>
#include <string>
#include <vector>

namespace layouttest
{
/** Collects the layout diagnostics while it lives, instead of standard error. */
class DiagnosticCapture
{
public:
    DiagnosticCapture();
    ~DiagnosticCapture();
    const std::vector<std::string>& lines() const { return m_lines; }
    std::vector<std::string> take();

private:
    std::vector<std::string> m_lines;
    brenvik::Layout::DiagnosticSink m_previous;
};

/** "x y w h" of a rectangle. */
std::string text(const juce::Rectangle<int>& r);

/** The fields that the attributes write, as one line: width, height, their specified pairs, the relative
    pairs, fit flags, margin, padding, justification, visibility, and the arranger's settings. */
std::string describe(brenvik::Layout::Section& section);

/** Prefix of every markup diagnostic line. */
std::string markupLine(int line, bool isError, const std::string& message);
inline std::string err(int line, const std::string& message)
{
    return markupLine(line, true, message);
}
inline std::string warn(int line, const std::string& message)
{
    return markupLine(line, false, message);
}

/** One layout case: markup with constants loaded into a root "root", laid out at the root size; the
    bounds of sections found by path, and every diagnostic line in order. */
struct LayoutCase
{
    std::string markup;
    std::map<std::string, std::string> constants;
    int width;
    int height;
    std::vector<std::pair<std::string, std::string>> boundsByPath;
    std::vector<std::string> diagnostics;
};

void runLayoutCases(const std::vector<LayoutCase>& cases);

} // namespace layouttest
