#pragma once

// What connects the plug-in to the host: the description of its one AudioSuite effect, and the
// TC/E branch that the effect-parameters object's SetChunk runs first.

#include <AAX.h>
#include <AAX_Collection.h>

namespace brenvik
{
namespace fluxanoAAX
{
constexpr AAX_CTypeID kManufacturerID = AAX_FourCC("Brvk");
constexpr AAX_CTypeID kProductID = AAX_FourCC("flux");
constexpr AAX_CTypeID kAudioSuitePlugInID = AAX_FourCC("bfAS");
constexpr AAX_CTypeID kTCEChunkID = AAX_FourCC("GTCE");
constexpr int32_t kTCEChunkDataSize = 16;
constexpr int32_t kTCEChunkVersion = 1;
constexpr const char* kEffectID = "com.brenvik.fluxanoAAXAS";
constexpr uint32_t kPackageVersion = 0x00020301;

// Writes the TC/E chunk's header (by which alone the chunk is recognised) into a record.
void writeTCEChunkHeader(AAX_SPlugInChunk& chunk);
} // namespace fluxanoAAX
} // namespace brenvik

// The plug-in's effect-description function. Returns 0, or the first failure of the description.
AAX_Result describeEffects(AAX_ICollection* collection);
