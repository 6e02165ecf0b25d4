#pragma once

// What connects the plug-in to the host: the description of its one AudioSuite effect, and the
// TC/E branch that the effect-parameters object's SetChunk runs first.

#include <AAX.h>
#include <AAX_Collection.h>

#include <cstdint>

class AAX_IEffectParameters;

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

// How many input samples the plug-in behind an effect-parameters object replaced in its last
// render before they reached the engine (not finite, or beyond its input bound); 0 for an object
// that is not this plug-in's.
int64_t replacedInputSamples(const AAX_IEffectParameters* effectParameters);
} // namespace fluxanoAAX
} // namespace brenvik

// The plug-in's effect-description function. Returns 0, or the first failure of the description.
AAX_Result describeEffects(AAX_ICollection* collection);
