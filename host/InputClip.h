#pragma once

// The clip a render reads: a WAV or AIFF file read window by window from any position, or audio
// held in memory (the demo signal). Of a file, no more than one window is ever in memory, so a
// render's memory does not grow with the clip.

#include "AudioFileLayout.h"

#include <JuceHeader.h>

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace fluxanohost
{
class ClipSource
{
public:
    virtual ~ClipSource() = default;
    virtual int channels() const = 0;
    virtual int64_t frames() const = 0;
    virtual double sampleRate() const = 0;
    // Fills count frames of every channel from frame start on; start + count stays within frames().
    // False with a one-line message in error when the file cannot be read.
    virtual bool read(float* const* dest, int64_t start, int count, std::string& error) = 0;
};

class MemoryClip : public ClipSource
{
public:
    MemoryClip(juce::AudioBuffer<float> audio, double sampleRate);
    int channels() const override { return m_audio.getNumChannels(); }
    int64_t frames() const override { return m_audio.getNumSamples(); }
    double sampleRate() const override { return m_sampleRate; }
    bool read(float* const* dest, int64_t start, int count, std::string& error) override;
    const juce::AudioBuffer<float>& audio() const { return m_audio; }

private:
    juce::AudioBuffer<float> m_audio;
    double m_sampleRate;
};

class FileClip : public ClipSource
{
public:
    // Opens a WAV or AIFF file of 1 to 8 channels at 8000 to 384000 Hz, or throws a Failure (exit
    // code 1) that says what is wrong with it. Anything but a regular file (links followed) is
    // refused before it is read, so a FIFO never blocks. When the header promises more frames than
    // the file holds, the clip is what the file holds and warning says so. name is used as it
    // stands (see FileName.h) and named so in every message.
    FileClip(const std::string& name, std::string& warning);
    ~FileClip() override;
    FileClip(const FileClip&) = delete;
    FileClip& operator=(const FileClip&) = delete;

    int channels() const override { return m_layout.channels; }
    int64_t frames() const override { return static_cast<int64_t>(m_layout.frames()); }
    double sampleRate() const override { return m_layout.sampleRate; }
    bool read(float* const* dest, int64_t start, int count, std::string& error) override;

    // The file itself (device and inode), so that an output that is the same file can be refused.
    const struct stat& identity() const { return m_identity; }

private:
    std::string m_name;
    int m_fd = -1;
    struct stat m_identity = {};
    AudioFileLayout m_layout;
    void (*m_decode)(const unsigned char* source, int channels, float* const* dest, int count) = nullptr;
    std::vector<unsigned char> m_bytes; // one window of the file's bytes
};
} // namespace fluxanohost
