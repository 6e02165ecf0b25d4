#pragma once

// The five Roboto TrueType files, embedded at build time (resources/fonts).

#include <cstddef>

namespace brenvik
{
namespace fonts
{
extern const unsigned char robotoThin[];
extern const std::size_t robotoThinSize;
extern const unsigned char robotoLight[];
extern const std::size_t robotoLightSize;
extern const unsigned char robotoRegular[];
extern const std::size_t robotoRegularSize;
extern const unsigned char robotoMedium[];
extern const std::size_t robotoMediumSize;
extern const unsigned char robotoBold[];
extern const std::size_t robotoBoldSize;
} // namespace fonts
} // namespace brenvik
