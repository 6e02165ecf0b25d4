#pragma once

// The logo (SVG text) and the three dialog icons (PNG), embedded at build time (resources/).

#include <cstddef>

namespace brenvik
{
namespace resources
{
extern const unsigned char logoSvg[];
extern const std::size_t logoSvgSize;
extern const unsigned char infoPng[];
extern const std::size_t infoPngSize;
extern const unsigned char warningPng[];
extern const std::size_t warningPngSize;
extern const unsigned char errorPng[];
extern const std::size_t errorPngSize;
} // namespace resources
} // namespace brenvik
