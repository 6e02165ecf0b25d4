#pragma once

// Result codes shared by every engine part, and the engine modes of the public interface.

enum BvkError_t
{
    kBvkNoError = 0,
    kBvkFactorsRefused = 2,
    kBvkNotAvailable = -1,
    kBvkMemError = 1000001,
    kBvkInvalidState = 5000002,
    kBvkInvalidArgument = 5000003,
    kBvkInvalidSampleRate = 5000004,
    kBvkInvalidNumChannels = 5000005
};

enum BvkEngineMode_t
{
    kBvkModePolyFormant = 0,
    kBvkModePolyStandard = 1,
    kBvkModePolyReduced = 2,
    kBvkModeMonoEnhanced = 3,
    kBvkModeMono = 4
};
