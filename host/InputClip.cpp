/*
 * Implements the two clip sources a render reads from. MemoryClip copies windows out of a buffer
 * it owns. FileClip checks that the named file is a regular file, opens it, and reads its layout
 * with readAudioFileLayout. It refuses what the host cannot render, then picks a decoder once for
 * the file's byte order, sample size and coding. Each read fetches one window of bytes with pread
 * at that frame's offset and decodes it to float channels, so reads share no file position. The
 * descriptor stays open from construction to destruction.
 */
#include "InputClip.h"

#include "Failure.h"
#include "FileKind.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace fluxanohost
{
MemoryClip::MemoryClip(juce::AudioBuffer<float> audio, double sampleRate)
    : m_audio(std::move(audio)), m_sampleRate(sampleRate)
{
}

// Copies straight out of the buffer; the caller keeps start + count within frames(), and error is
// never set.
bool MemoryClip::read(float* const* dest, int64_t start, int count, std::string&)
{
    for (int c = 0; c < m_audio.getNumChannels(); ++c)
        std::memcpy(dest[c], m_audio.getReadPointer(c, static_cast<int>(start)),
                    sizeof(float) * static_cast<size_t>(count));
    return true;
}

namespace
{
using AD = juce::AudioData;

// Interleaved samples of the file to the host's non-interleaved floats, scaled as JUCE scales them.
template <typename Format, typename Endianness>
void decode(const unsigned char* source, int channels, float* const* dest, int count)
{
    using Source = AD::Pointer<Format, Endianness, AD::Interleaved, AD::Const>;
    using Dest = AD::Pointer<AD::Float32, AD::NativeEndian, AD::NonInterleaved, AD::NonConst>;
    // Each channel reads the interleaved block from its own first sample, stepping by the channel
    // count: in 16-bit stereo, channel 1 starts 2 bytes in and advances 4 bytes per frame.
    for (int c = 0; c < channels; ++c)
        Dest(dest[c]).convertSamples(Source(source + c * Source::getBytesPerSample(), channels), count);
}

// Float coding picks the float decoder; otherwise the container width decides. Only 8-bit
// separates unsigned from signed, and any width other than 1 to 3 bytes takes the 32-bit integer
// decoder.
template <typename Endianness>
auto decoderFor(const AudioFileLayout& layout) -> void (*)(const unsigned char*, int, float* const*, int)
{
    if (layout.coding == SampleCoding::float32)
        return &decode<AD::Float32, Endianness>;
    switch (layout.containerBytes)
    {
    case 1:
        return layout.coding == SampleCoding::unsignedInteger ? &decode<AD::UInt8, Endianness>
                                                              : &decode<AD::Int8, Endianness>;
    case 2:
        return &decode<AD::Int16, Endianness>;
    case 3:
        return &decode<AD::Int24, Endianness>;
    default:
        return &decode<AD::Int32, Endianness>;
    }
}
} // namespace

FileClip::FileClip(const std::string& name, std::string& warning) : m_name(name)
{
    const std::string quoted = "'" + m_name + "'";
    // Every refusal goes through here, so the descriptor is closed before the Failure leaves the
    // constructor, where the destructor would not run.
    auto fail = [this](const std::string& message)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
        throw Failure{kExitFile, message};
    };

    // Asked before opening: opening a FIFO waits for its writer, and opening a device may act on it.
    struct stat st;
    // stat follows links, so a link to a regular file is accepted and a link to a FIFO is refused.
    if (::stat(m_name.c_str(), &st) != 0)
        fail("cannot read " + quoted + ": " + systemError(errno));
    if (!S_ISREG(st.st_mode))
        fail("cannot read " + quoted + ": " + notARegularFile(st.st_mode));
    // O_NONBLOCK in case the file was swapped for a FIFO since: the open cannot hang.
    m_fd = ::open(m_name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (m_fd < 0)
        fail("cannot read " + quoted + ": " + systemError(errno));
    // The opened descriptor is checked again because the name may have been pointed elsewhere
    // between stat and open; m_identity is what identity() reports.
    if (::fstat(m_fd, &m_identity) != 0)
        fail("cannot read " + quoted + ": " + systemError(errno));
    if (!S_ISREG(m_identity.st_mode))
        fail("cannot read " + quoted + ": " + notARegularFile(m_identity.st_mode));
    ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) & ~O_NONBLOCK);

    std::string problem;
    switch (readAudioFileLayout(m_fd, static_cast<uint64_t>(m_identity.st_size), m_layout, problem))
    {
    case LayoutVerdict::readable:
        break;
    case LayoutVerdict::notAudio:
        fail(quoted + " is not a WAV or AIFF audio file");
        break;
    case LayoutVerdict::damaged:
        fail(quoted + " is a damaged " + (m_layout.format.empty() ? "audio" : m_layout.format) +
             " file: " + problem);
        break;
    case LayoutVerdict::unsupported:
        fail(quoted + ": " + problem);
        break;
    }
    if (m_layout.channels < 1 || m_layout.channels > 8)
        fail(quoted + " has " + std::to_string(m_layout.channels) + " channels; 1 to 8 are supported");
    // The negated range also refuses a NaN rate.
    if (!(m_layout.sampleRate >= 8000.0 && m_layout.sampleRate <= 384000.0))
        fail(quoted + " has a sample rate of " + m_layout.sampleRateText +
             "; 8000 to 384000 Hz are supported");
    if (m_layout.frames() < 1)
        fail(quoted + " holds no audio frames");
    // A short file gives a warning, not a failure: warning is filled and construction goes on.
    if (!m_layout.lengthUnknown && m_layout.heldFrames < m_layout.promisedFrames)
        warning = quoted + ": the header promises " + std::to_string(m_layout.promisedFrames) +
                  " frames, the file holds " + std::to_string(m_layout.heldFrames) + "; rendering " +
                  std::to_string(m_layout.heldFrames);
    m_decode =
        m_layout.bigEndian ? decoderFor<AD::BigEndian>(m_layout) : decoderFor<AD::LittleEndian>(m_layout);
}

FileClip::~FileClip()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool FileClip::read(float* const* dest, int64_t start, int count, std::string& error)
{
    // The byte window only grows, so repeated reads of the same size allocate once.
    const size_t bytes = static_cast<size_t>(count) * static_cast<size_t>(m_layout.frameBytes());
    if (m_bytes.size() < bytes)
        m_bytes.resize(bytes);
    size_t done = 0;
    // Frames lie frameBytes apart from the data offset: frame 100 of 24-bit stereo (6 bytes per
    // frame) starts 600 bytes into the data.
    auto offset = static_cast<off_t>(m_layout.dataOffset + static_cast<uint64_t>(start) *
                                                               static_cast<uint64_t>(m_layout.frameBytes()));
    // pread may return fewer bytes than asked, so this loops until the whole window is in,
    // retrying a call that was interrupted.
    while (done < bytes)
    {
        const ssize_t got =
            ::pread(m_fd, m_bytes.data() + done, bytes - done, offset + static_cast<off_t>(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
        {
            error = "cannot read '" + m_name + "': " + std::strerror(errno);
            return false;
        }
        // Zero bytes before the window is complete means the file ended early because it was cut
        // after its size was read.
        if (got == 0)
        {
            error = "cannot read '" + m_name + "': the file became shorter while it was read";
            return false;
        }
        done += static_cast<size_t>(got);
    }
    m_decode(m_bytes.data(), m_layout.channels, dest, count);
    return true;
}
} // namespace fluxanohost
