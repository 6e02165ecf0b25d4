#pragma once

// The output WAV, written as the render produces it: each window is converted and appended to the
// output's temporary file, and the header is completed at the end. Nothing of the output is held
// in memory.

#include "OutputFile.h"

#include <JuceHeader.h>

#include <cstdint>
#include <memory>

namespace fluxanohost
{
class WavWriter
{
public:
    // Writes the header; bits is 32 (float) or 24. Throws a Failure when the file cannot be written.
    WavWriter(OutputFile& file, double sampleRate, int channels, int bits);
    ~WavWriter();
    void write(const float* const* channels, int frames);
    // Completes the header. The caller then commits the file.
    void finish();
    // Samples beyond full scale that an integer output could not hold and clipped; a float
    // output keeps every sample, so there it stays 0.
    int64_t clippedSamples() const { return m_clipped; }

private:
    OutputFile& m_file;
    int m_channels;
    bool m_integer;
    int64_t m_clipped = 0;
    std::unique_ptr<juce::AudioFormatWriter> m_writer;
};

// The most frames a WAV file of this shape holds: its sizes are 32-bit, so its audio data must
// stay within 4 GB less the header.
int64_t wavFrameLimit(int channels, int bits);

// A whole buffer to a WAV file, by the same rules (the demo's input).
void writeWavFile(const std::string& name, const juce::AudioBuffer<float>& audio, double sampleRate,
                  int bits);

// Refuses an output name whose extension is another audio format's ("take.aiff", "mix.FLAC"): the
// output is WAV, and a file that claims another format misleads every program that opens it, and
// would replace an existing file of that format. Other names are anyone's choice. Throws a Failure.
void checkNamedAsWav(const std::string& name);
} // namespace fluxanohost
