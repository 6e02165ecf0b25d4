#include "EffectDescription.h"

#include "OfflineHostProcessor.h"
#include "PluginProcessor.h"

#include <JuceAAXWrapper.h>

#include <cstring>

namespace brenvik
{
namespace fluxanoAAX
{
// Zeroes the whole header, name included, so a chunk built here passes isTCEChunk's empty-name
// test.
void writeTCEChunkHeader(AAX_SPlugInChunk& header)
{
    std::memset(&header, 0, AAX_kChunkHeaderSize);
    header.fSize = kTCEChunkDataSize;
    header.fVersion = kTCEChunkVersion;
    header.fManufacturerID = kManufacturerID;
    header.fProductID = kProductID;
    header.fPlugInID = kAudioSuitePlugInID;
    header.fChunkID = kTCEChunkID;
}

// Yields 0 when the object is not this wrapper or the wrapper's processor is not a
// PluginProcessor.
int64_t replacedInputSamples(const AAX_IEffectParameters* effectParameters)
{
    const auto* wrapper = dynamic_cast<const AAXClasses::JuceAAX_Processor*>(effectParameters);
    const auto* processor =
        wrapper ? dynamic_cast<const PluginProcessor*>(wrapper->getPluginInstance()) : nullptr;
    return processor ? processor->getReplacedInputSamples() : 0;
}

namespace
{
bool isTCEChunk(const AAX_SPlugInChunk& chunk)
{
    // Every header field must match exactly; a chunk that differs in any one of them is left to
    // the wrapper.
    return chunk.fSize == kTCEChunkDataSize && chunk.fVersion == kTCEChunkVersion &&
           chunk.fManufacturerID == kManufacturerID && chunk.fProductID == kProductID &&
           chunk.fPlugInID == kAudioSuitePlugInID && chunk.fChunkID == kTCEChunkID && chunk.fName[0] == 0;
}

int64_t readBigEndian64(const char* data)
{
    uint64_t value = 0;
    // Most significant byte first: bytes 00 00 00 00 00 00 01 00 give 256.
    for (int i = 0; i < 8; ++i)
        value = (value << 8) | static_cast<unsigned char>(data[i]);
    return static_cast<int64_t>(value);
}

// Keeps the first failure of a sequence of description calls.
struct FirstFailure
{
    AAX_Result result = AAX_SUCCESS;
    void operator()(AAX_Result r)
    {
        // Only the first non-success is kept; later results, failing or not, are ignored.
        if (result == AAX_SUCCESS)
            result = r;
    }
};
} // namespace
} // namespace fluxanoAAX
} // namespace brenvik

namespace AAXClasses
{
bool SetTCELengthChunk(juce::AudioProcessor* processor, const AAX_SPlugInChunk& chunk, AAX_Result& result)
{
    using namespace brenvik::fluxanoAAX;
    if (!isTCEChunk(chunk))
        return false;
    // The source length sits in bytes 0..7 and the target length in bytes 8..15.
    const int64_t source = readBigEndian64(chunk.fData);
    const int64_t target = readBigEndian64(chunk.fData + 8);
    // Zero or negative lengths mark the chunk as malformed, but it is still claimed, so the
    // wrapper never sees it.
    if (source < 1 || target < 1)
        result = AAX_ERROR_MALFORMED_CHUNK;
    else if (auto* tce = dynamic_cast<TCEOfflineAudioProcessor*>(processor))
        result = tce->setTceLengths(static_cast<double>(source), static_cast<double>(target))
                     ? AAX_SUCCESS
                     : AAX_ERROR_UNIMPLEMENTED;
    else
        result = AAX_ERROR_UNIMPLEMENTED;
    return true;
}
} // namespace AAXClasses

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new brenvik::fluxanoAAX::PluginProcessor();
}

AAX_Result describeEffects(AAX_ICollection* collection)
{
    using namespace brenvik::fluxanoAAX;
    if (!collection)
        return AAX_ERROR_NULL_OBJECT;
    // Keeps JUCE initialised for the whole description, since the procedure can run with no JUCE
    // objects alive.
    const juce::ScopedJuceInitialiser_GUI keepJuceInitialised;

    AAX_IEffectDescriptor* descriptor = collection->NewDescriptor();
    if (!descriptor)
        return AAX_ERROR_NULL_OBJECT;

    // Every call runs even after a failure; only the first failure is reported.
    FirstFailure failure;
    failure(descriptor->AddName("fluxanoAAX2"));
    failure(descriptor->AddName("fluxanoAAX"));
    failure(descriptor->AddName("flxanoq"));
    failure(descriptor->AddCategory(4));

    if (AAX_IPropertyMap* properties = descriptor->NewPropertyMap())
    {
        // Pairs of property key and value. The three ID entries are the same constants that
        // writeTCEChunkHeader stamps and isTCEChunk checks.
        const AAX_CPropertyValue values[][2] = {{11, kManufacturerID},
                                                {12, kProductID},
                                                {14, kAudioSuitePlugInID},
                                                {101, 1},
                                                {102, 0},
                                                {113, 8},
                                                {114, 8},
                                                {115, 1},
                                                {304, 1}};
        for (const auto& property : values)
            failure(properties->AddProperty(static_cast<AAX_EProperty>(property[0]), property[1]));
        failure(descriptor->SetProperties(properties));
    }
    else
    {
        // Without its properties (the IDs the TC/E chunk must carry among them) the effect is
        // not what the host would load: a failed description, not a success.
        failure(AAX_ERROR_NULL_OBJECT);
    }

    // Registers creation procedures for the GUI, the parameters wrapper and the offline host
    // processor.
    failure(descriptor->AddProcPtr(&AAXClasses::JuceAAX_GUI::Create, AAX_ProcPtrID_Create_EffectGUI));
    failure(descriptor->AddProcPtr(&AAXClasses::JuceAAX_Processor::Create,
                                   AAX_ProcPtrID_Create_EffectParameters));
    failure(descriptor->AddProcPtr(&brenvikTCE::OfflineHostProcessor::CreateObject,
                                   AAX_ProcPtrID_Create_HostProcessor));

    failure(collection->AddEffect(kEffectID, descriptor));
    failure(collection->SetManufacturerName("brenvik"));
    failure(collection->AddPackageName("fluxanoAAX2"));
    failure(collection->AddPackageName("fluxanoAAX"));
    failure(collection->SetPackageVersion(kPackageVersion));
    // Success only if every call above succeeded.
    return failure.result;
}
