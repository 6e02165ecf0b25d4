#pragma once

// Where a WAV or AIFF file keeps its audio and how its samples are encoded, read from the header
// alone. Nothing in a header is trusted: sizes are compared with what the file really holds, every
// walk over chunks is bounded by the file's size, and an encoding this host cannot decode is named
// instead of being guessed at.
//
//   AudioFileLayout layout;
//   std::string problem;
//   switch (readAudioFileLayout(fd, fileSize, layout, problem)) ...
//   layout.frames() frames of layout.frameBytes() bytes each start at layout.dataOffset

#include <cstdint>
#include <string>

namespace fluxanohost
{
enum class SampleCoding
{
    unsignedInteger, // WAV's 8-bit PCM
    signedInteger,
    float32
};

struct AudioFileLayout
{
    std::string format; // "WAV" or "AIFF"
    int channels = 0;   // as the header states it (an AIFF header can state a negative count)
    double sampleRate = 0.0;
    // The rate as the header states it, for messages: "44100 Hz", "NaN", "-infinity",
    // "3.6452e-4951 Hz (a denormal number)"; AIFF keeps an 80-bit number that a double cannot
    // always hold, so sampleRate alone cannot say what the file holds.
    std::string sampleRateText;
    // Bytes per sample in the file. Samples of fewer bits (12, 13, 20) sit left-aligned in a
    // container of whole bytes and are read as the container's width.
    int containerBytes = 0;
    SampleCoding coding = SampleCoding::signedInteger;
    bool bigEndian = false;
    uint64_t dataOffset = 0;     // byte offset of the first frame
    uint64_t promisedFrames = 0; // what the header declares
    bool lengthUnknown = false;  // the header declares no length (a WAV data size of 0xFFFFFFFF)
    // Whole frames the file holds from dataOffset on, within the audio chunk where its size says
    // where the audio ends (AIFF's SSND).
    uint64_t heldFrames = 0;

    int frameBytes() const { return channels * containerBytes; }
    // The frames that can be read: what the header promises, as far as the file holds it.
    uint64_t frames() const
    {
        return lengthUnknown || heldFrames < promisedFrames ? heldFrames : promisedFrames;
    }
};

enum class LayoutVerdict
{
    readable,
    notAudio,   // neither a WAV nor an AIFF file
    damaged,    // problem says what is missing or inconsistent
    unsupported // problem names the encoding (see unsupportedEncoding)
};

// Reads the header of the file open on fd (fileSize bytes). Unless the verdict is readable, problem
// holds one line without the file's name. The channel count and the rate are not judged here.
LayoutVerdict readAudioFileLayout(int fd, uint64_t fileSize, AudioFileLayout& layout, std::string& problem);

// The message that names an encoding this host cannot read.
std::string unsupportedEncoding(const std::string& format, const std::string& encoding);
} // namespace fluxanohost
