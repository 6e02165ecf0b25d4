#pragma once

// The editor's images, embedded at build time from resources/editor (PNG, RGBA; only their alpha
// is drawn): the information button's question mark (28 x 28) and the voicing slider's bass and
// treble clefs (20 x 30). Decode with juce::ImageFileFormat::loadFrom(data, size).

#include <cstddef>

namespace brenvik
{
namespace fluxanoAAX
{
namespace resources
{
extern const unsigned char questionMarkPng[];
extern const std::size_t questionMarkPngSize;
extern const unsigned char bassClefPng[];
extern const std::size_t bassClefPngSize;
extern const unsigned char trebleClefPng[];
extern const std::size_t trebleClefPngSize;
} // namespace resources
} // namespace fluxanoAAX
} // namespace brenvik
