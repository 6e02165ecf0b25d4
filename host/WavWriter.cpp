#include "WavWriter.h"

#include "Failure.h"
#include "FileName.h"

#include <cctype>
#include <cmath>

namespace fluxanohost
{
namespace
{
// What JUCE's WAV writer puts around the audio: the RIFF size field counts the header's other 96
// bytes, the audio and its pad byte, and must fit in 32 bits.
constexpr uint64_t kRiffBytesBesidesAudio = 96;

// Extensions of the audio formats a WAV output must not be named as, in lower case.
struct OtherFormat
{
    const char* extension;
    const char* format;
};
const OtherFormat kOtherAudioFormats[] = {
    {"aif", "AIFF"},         {"aiff", "AIFF"},    {"aifc", "AIFF-C"},
    {"flac", "FLAC"},        {"mp3", "MP3"},      {"mp2", "MP2"},
    {"ogg", "Ogg"},          {"oga", "Ogg"},      {"opus", "Opus"},
    {"m4a", "MPEG-4 audio"}, {"aac", "AAC"},      {"wma", "Windows Media Audio"},
    {"caf", "Core Audio"},   {"au", "Sun audio"}, {"snd", "Sun audio"},
    {"w64", "Wave64"},       {"wv", "WavPack"},   {"ape", "Monkey's Audio"},
    {"ac3", "AC-3"},         {"amr", "AMR"},      {"mka", "Matroska audio"},
};
} // namespace

int64_t wavFrameLimit(int channels, int bits)
{
    const uint64_t frameBytes = static_cast<uint64_t>(channels) * static_cast<uint64_t>(bits / 8);
    // Less one byte for the pad byte that follows audio of an odd size.
    const uint64_t maxAudioBytes = 0xffffffffull - kRiffBytesBesidesAudio - 1;
    return static_cast<int64_t>(maxAudioBytes / frameBytes);
}

WavWriter::WavWriter(OutputFile& file, double sampleRate, int channels, int bits)
    : m_file(file), m_channels(channels), m_integer(bits != 32)
{
    juce::WavAudioFormat wav;
    auto stream = file.stream();
    m_writer.reset(
        wav.createWriterFor(stream.get(), sampleRate, static_cast<unsigned>(channels), bits, {}, 0));
    if (!m_writer)
        throw Failure{kExitFile, "cannot write '" + file.name() + "': the WAV format was refused"};
    stream.release(); // the writer owns it now
    if (file.failed())
        throw Failure{kExitFile, file.failure()};
}

WavWriter::~WavWriter() = default;

void WavWriter::write(const float* const* channels, int frames)
{
    // JUCE limits an integer output to full scale without a word: what it limits is counted.
    if (m_integer)
        for (int c = 0; c < m_channels; ++c)
            for (int i = 0; i < frames; ++i)
                m_clipped += !(std::abs(channels[c][i]) <= 1.0f); // NaN counts too
    if (!m_writer->writeFromFloatArrays(channels, m_channels, frames) || m_file.failed())
        throw Failure{kExitFile, m_file.failed() ? m_file.failure()
                                                 : "cannot write '" + m_file.name() + "': writing failed"};
}

void WavWriter::finish()
{
    const bool headerWritten = m_writer->flush();
    m_writer.reset(); // writes the header once more, then closes the stream
    if (!headerWritten || m_file.failed())
        throw Failure{kExitFile, m_file.failed() ? m_file.failure()
                                                 : "cannot write '" + m_file.name() +
                                                       "': the header could not be completed"};
}

void writeWavFile(const std::string& name, const juce::AudioBuffer<float>& audio, double sampleRate, int bits)
{
    OutputFile file(name);
    if (audio.getNumSamples() > wavFrameLimit(audio.getNumChannels(), bits))
        throw Failure{kExitFile, "cannot write '" + file.name() + "': too long for a WAV file"};
    file.create();
    WavWriter writer(file, sampleRate, audio.getNumChannels(), bits);
    writer.write(audio.getArrayOfReadPointers(), audio.getNumSamples());
    writer.finish();
    file.commit();
}

void checkNamedAsWav(const std::string& name)
{
    const std::string last = lastPartOf(name);
    const auto dot = last.find_last_of('.');
    if (dot == std::string::npos || dot == 0) // no extension; a hidden file's name is all name
        return;
    std::string extension = last.substr(dot + 1);
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const auto& other : kOtherAudioFormats)
        if (extension == other.extension)
            throw Failure{kExitUsage, "cannot write '" + absoluteName(name) +
                                          "': the output is a WAV file, not " + other.format +
                                          "; give it a .wav name"};
}
} // namespace fluxanohost
