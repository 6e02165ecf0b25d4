#pragma once

// A minimal host for the tests: controller (host name, sample rate), delegate (a clip in memory,
// zeros past its end) and the context objects are initialised with.

#include <AAX_CEffectParameters.h>
#include <AAX_IController.h>
#include <EffectDescription.h>

#include <cstring>
#include <functional>
#include <vector>

struct TestHost : AAX_IHostContext, AAX_IController, AAX_IHostProcessorDelegate
{
    float sampleRate = 44100.0f;
    bool giveSampleRate = true;
    AAX_IEffectParameters* effectParameters = nullptr;
    std::vector<std::vector<float>> clip; // per channel
    std::vector<int64_t> requestedLocations;
    // When set, GetAudio answers this many frames instead of the window asked for, fills that
    // many (at most the window) and leaves junk in the rest of the arrays.
    std::function<int32_t(int64_t location, int32_t window)> answerWindow;
    static constexpr float kJunk = -777.0f;

    AAX_IController* GetController() override { return this; }
    AAX_IHostProcessorDelegate* GetHostProcessorDelegate() override { return this; }
    AAX_IEffectParameters* GetEffectParameters() override { return effectParameters; }

    AAX_Result GetHostName(AAX_CString* name) const override
    {
        name->Set("test host");
        return AAX_SUCCESS;
    }
    AAX_Result GetSampleRate(float* rate) const override
    {
        if (!giveSampleRate)
            return AAX_ERROR_UNIMPLEMENTED;
        *rate = sampleRate;
        return AAX_SUCCESS;
    }
    AAX_Result GetAudio(float* const ins[], int32_t count, int64_t location, int32_t* window) override
    {
        requestedLocations.push_back(location);
        const int32_t asked = *window;
        const int32_t answered = answerWindow ? answerWindow(location, asked) : asked;
        for (int32_t c = 0; c < count; ++c)
            for (int32_t i = 0; i < asked; ++i)
            {
                const int64_t at = location + i;
                const auto& channel = clip[static_cast<size_t>(c)];
                ins[c][i] = i >= answered                               ? kJunk
                            : at < static_cast<int64_t>(channel.size()) ? channel[static_cast<size_t>(at)]
                                                                        : 0.0f;
            }
        *window = answered;
        return AAX_SUCCESS;
    }
};

// A chunk record with room for its data.
struct ChunkRecord
{
    std::vector<char> bytes;
    explicit ChunkRecord(int32_t dataSize) : bytes(AAX_ChunkRecordSize(dataSize) + 8, 0) {}
    AAX_SPlugInChunk* get() { return reinterpret_cast<AAX_SPlugInChunk*>(bytes.data()); }
};

inline ChunkRecord makeTCEChunk(int64_t source, int64_t target)
{
    ChunkRecord record(16);
    brenvik::fluxanoAAX::writeTCEChunkHeader(*record.get());
    for (int i = 0; i < 8; ++i)
    {
        record.get()->fData[i] = static_cast<char>(static_cast<uint64_t>(source) >> (56 - 8 * i));
        record.get()->fData[8 + i] = static_cast<char>(static_cast<uint64_t>(target) >> (56 - 8 * i));
    }
    return record;
}
