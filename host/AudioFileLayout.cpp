#include "AudioFileLayout.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace fluxanohost
{
namespace
{
// A header walk stops here: no real file has this many chunks before its audio, and a hostile one
// of nothing but empty chunks would otherwise be walked for minutes.
constexpr int kMaxChunks = 100000;

// Reads exactly n bytes at offset; false when the file ends first or the read fails.
bool readAt(int fd, uint64_t offset, void* dest, size_t n)
{
    auto* p = static_cast<unsigned char*>(dest);
    while (n > 0)
    {
        const ssize_t got = ::pread(fd, p, n, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        p += got;
        n -= static_cast<size_t>(got);
        offset += static_cast<uint64_t>(got);
    }
    return true;
}

uint16_t le16(const unsigned char* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
uint32_t le32(const unsigned char* p)
{
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
uint64_t le64(const unsigned char* p)
{
    return uint64_t{le32(p)} | uint64_t{le32(p + 4)} << 32;
}
uint16_t be16(const unsigned char* p)
{
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}
uint32_t be32(const unsigned char* p)
{
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}
bool is(const unsigned char* p, const char* id)
{
    return std::memcmp(p, id, 4) == 0;
}

// An 80-bit IEEE extended number, as AIFF stores its sample rate; 0 for anything but a finite
// positive number.
double extended80(const unsigned char* p)
{
    const int exponent = (p[0] & 0x7f) << 8 | p[1];
    uint64_t mantissa = 0;
    for (int i = 0; i < 8; ++i)
        mantissa = mantissa << 8 | p[2 + i];
    if ((p[0] & 0x80) != 0 || exponent == 0x7fff || mantissa == 0)
        return 0.0;
    return std::ldexp(static_cast<double>(mantissa), exponent - 16383 - 63);
}

std::string bitsText(unsigned bits)
{
    return std::to_string(bits) + "-bit";
}

LayoutVerdict damaged(std::string& problem, const std::string& what)
{
    problem = what;
    return LayoutVerdict::damaged;
}

LayoutVerdict unsupported(std::string& problem, const std::string& format, const std::string& encoding)
{
    problem = unsupportedEncoding(format, encoding);
    return LayoutVerdict::unsupported;
}

// Integer PCM of 1 to 32 bits, read as its container of whole bytes.
bool setPcm(AudioFileLayout& layout, unsigned bits, SampleCoding coding)
{
    if (bits < 1 || bits > 32)
        return false;
    layout.containerBytes = static_cast<int>((bits + 7) / 8);
    layout.coding = coding;
    return true;
}

void setHeldFrames(AudioFileLayout& layout, uint64_t fileSize)
{
    const auto frameBytes = static_cast<uint64_t>(layout.frameBytes());
    layout.heldFrames =
        frameBytes > 0 && layout.dataOffset < fileSize ? (fileSize - layout.dataOffset) / frameBytes : 0;
}

std::string wavTagName(uint32_t tag)
{
    switch (tag)
    {
    case 0x0002:
        return "Microsoft ADPCM";
    case 0x0006:
        return "A-law";
    case 0x0007:
        return "mu-law";
    case 0x0011:
        return "IMA ADPCM";
    case 0x0031:
        return "GSM 6.10";
    case 0x0050:
        return "MPEG";
    case 0x0055:
        return "MPEG layer 3";
    case 0x00ff:
        return "AAC";
    case 0x674f:
    case 0x6750:
    case 0x6751:
    case 0x676f:
    case 0x6770:
    case 0x6771:
        return "Ogg Vorbis";
    case 0xf1ac:
        return "FLAC";
    default:
    {
        char text[32];
        std::snprintf(text, sizeof text, "format tag 0x%04X", tag);
        return text;
    }
    }
}

LayoutVerdict readWav(int fd, uint64_t fileSize, const unsigned char* riff, AudioFileLayout& layout,
                      std::string& problem)
{
    layout.format = "WAV";
    const bool rf64 = is(riff, "RF64") || is(riff, "BW64");
    unsigned char fmt[40] = {};
    uint32_t fmtSize = 0;
    bool haveFmt = false, haveData = false, haveDs64 = false;
    uint64_t ds64DataSize = 0, dataSize = 0;

    uint64_t pos = 12;
    for (int n = 0; n < kMaxChunks && pos + 8 <= fileSize && !(haveFmt && haveData); ++n)
    {
        unsigned char chunk[8];
        if (!readAt(fd, pos, chunk, sizeof chunk))
            break;
        const uint32_t size = le32(chunk + 4);
        const uint64_t body = pos + 8;
        uint64_t bodySize = size;
        if (is(chunk, "ds64") && rf64 && size >= 28)
        {
            unsigned char ds64[24];
            if (readAt(fd, body, ds64, sizeof ds64))
            {
                ds64DataSize = le64(ds64 + 8);
                haveDs64 = true;
            }
        }
        else if (is(chunk, "fmt ") && !haveFmt)
        {
            if (size < 16)
                return damaged(problem, "its format chunk is too short");
            fmtSize = std::min<uint32_t>(size, sizeof fmt);
            if (!readAt(fd, body, fmt, fmtSize))
                return damaged(problem, "its format chunk is cut short");
            haveFmt = true;
        }
        else if (is(chunk, "data") && !haveData)
        {
            haveData = true;
            layout.dataOffset = body;
            if (size == 0xffffffff && rf64)
            {
                if (!haveDs64)
                    return damaged(problem, "its RF64 header has no ds64 chunk");
                dataSize = ds64DataSize;
            }
            else if (size == 0xffffffff)
            {
                // Written by programs that stream to a pipe: the length is what the file holds.
                layout.lengthUnknown = true;
                break;
            }
            else
                dataSize = size;
            bodySize = dataSize;
        }
        if (bodySize >= fileSize - body) // the chunk runs to or past the end of the file
            break;
        pos = body + bodySize + (bodySize & 1);
    }
    if (!haveFmt)
        return damaged(problem, "it has no format chunk");
    if (!haveData)
        return damaged(problem, "it has no data chunk");

    uint32_t tag = le16(fmt);
    layout.channels = le16(fmt + 2);
    layout.sampleRate = le32(fmt + 4);
    const unsigned blockAlign = le16(fmt + 12);
    const unsigned bits = le16(fmt + 14);
    if (tag == 0xfffe) // WAVE_FORMAT_EXTENSIBLE: the encoding is the sub-format's
    {
        if (fmtSize < 40)
            return damaged(problem, "its extensible format chunk is too short");
        static const unsigned char kStandardGuidTail[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00,
                                                            0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71};
        static const unsigned char kAmbisonicGuidTail[12] = {0x21, 0x07, 0xd3, 0x11, 0x86, 0x44,
                                                             0xc8, 0xc1, 0xca, 0x00, 0x00, 0x00};
        tag = le32(fmt + 24);
        if (std::memcmp(fmt + 28, kStandardGuidTail, 12) != 0 &&
            std::memcmp(fmt + 28, kAmbisonicGuidTail, 12) != 0)
            return unsupported(problem, "WAV", "an unknown extensible sub-format");
    }
    if (tag == 1)
    {
        // WAV keeps 8-bit samples unsigned, wider ones signed.
        if (!setPcm(layout, bits, bits <= 8 ? SampleCoding::unsignedInteger : SampleCoding::signedInteger))
            return unsupported(problem, "WAV", "PCM " + bitsText(bits));
    }
    else if (tag == 3)
    {
        if (bits != 32)
            return unsupported(problem, "WAV", bitsText(bits) + " float");
        layout.containerBytes = 4;
        layout.coding = SampleCoding::float32;
    }
    else
        return unsupported(problem, "WAV", wavTagName(tag));

    if (layout.channels > 0 && blockAlign != static_cast<unsigned>(layout.frameBytes()))
        return damaged(problem, "its frames of " + std::to_string(blockAlign) +
                                    " bytes do not match its channel count (" +
                                    std::to_string(layout.channels) + ") and sample size (" +
                                    std::to_string(bits) + " bits)");
    if (layout.frameBytes() > 0)
        layout.promisedFrames = dataSize / static_cast<uint64_t>(layout.frameBytes());
    setHeldFrames(layout, fileSize);
    return LayoutVerdict::readable;
}

LayoutVerdict readAiff(int fd, uint64_t fileSize, const unsigned char* form, AudioFileLayout& layout,
                       std::string& problem)
{
    layout.format = "AIFF";
    const bool aifc = is(form + 8, "AIFC");
    unsigned char comm[22] = {};
    uint32_t commSize = 0;
    bool haveComm = false, haveSound = false;
    uint64_t soundBytes = 0;

    uint64_t pos = 12;
    for (int n = 0; n < kMaxChunks && pos + 8 <= fileSize && !(haveComm && haveSound); ++n)
    {
        unsigned char chunk[8];
        if (!readAt(fd, pos, chunk, sizeof chunk))
            break;
        const uint32_t size = be32(chunk + 4);
        const uint64_t body = pos + 8;
        if (is(chunk, "COMM") && !haveComm)
        {
            if (size < 18)
                return damaged(problem, "its COMM chunk is too short");
            commSize = std::min<uint32_t>(size, sizeof comm);
            if (!readAt(fd, body, comm, commSize))
                return damaged(problem, "its COMM chunk is cut short");
            haveComm = true;
        }
        else if (is(chunk, "SSND") && !haveSound)
        {
            unsigned char ssnd[8];
            if (size < 8 || !readAt(fd, body, ssnd, sizeof ssnd))
                return damaged(problem, "its SSND chunk is too short");
            const uint32_t offset = be32(ssnd);
            layout.dataOffset = body + 8 + offset;
            soundBytes = size >= 8 + uint64_t{offset} ? size - 8 - uint64_t{offset} : 0;
            haveSound = true;
        }
        if (size >= fileSize - body)
            break;
        pos = body + size + (size & 1);
    }
    if (!haveComm)
        return damaged(problem, "it has no COMM chunk");
    if (!haveSound)
        return damaged(problem, "it has no SSND chunk");

    layout.channels = be16(comm);
    const uint32_t commFrames = be32(comm + 2);
    const unsigned bits = be16(comm + 6);
    layout.sampleRate = std::round(extended80(comm + 8));
    layout.bigEndian = true;
    const char* compression = aifc && commSize >= 22 ? reinterpret_cast<const char*>(comm + 18) : "NONE";
    auto compressionIs = [compression](const char* a, const char* b = nullptr)
    { return std::memcmp(compression, a, 4) == 0 || (b && std::memcmp(compression, b, 4) == 0); };
    if (compressionIs("NONE", "twos") || compressionIs("sowt"))
    {
        layout.bigEndian = !compressionIs("sowt");
        if (!setPcm(layout, bits, SampleCoding::signedInteger))
            return unsupported(problem, "AIFF", "PCM " + bitsText(bits));
    }
    else if (compressionIs("fl32", "FL32"))
    {
        if (bits != 32)
            return unsupported(problem, "AIFF", bitsText(bits) + " float");
        layout.containerBytes = 4;
        layout.coding = SampleCoding::float32;
    }
    else if (compressionIs("fl64", "FL64"))
        return unsupported(problem, "AIFF", "64-bit float");
    else if (compressionIs("ulaw", "ULAW"))
        return unsupported(problem, "AIFF", "mu-law");
    else if (compressionIs("alaw", "ALAW"))
        return unsupported(problem, "AIFF", "A-law");
    else if (compressionIs("ima4"))
        return unsupported(problem, "AIFF", "IMA ADPCM");
    else
    {
        std::string name(compression, 4);
        for (char& c : name)
            if (c < 0x20 || c > 0x7e)
                c = '?';
        return unsupported(problem, "AIFF", "compression '" + name + "'");
    }

    if (layout.frameBytes() > 0)
        layout.promisedFrames =
            std::min<uint64_t>(commFrames, soundBytes / static_cast<uint64_t>(layout.frameBytes()));
    setHeldFrames(layout, fileSize);
    return LayoutVerdict::readable;
}
} // namespace

std::string unsupportedEncoding(const std::string& format, const std::string& encoding)
{
    return format + " encoding not supported (" + encoding + "); supported: PCM 8/16/24/32-bit, 32-bit float";
}

LayoutVerdict readAudioFileLayout(int fd, uint64_t fileSize, AudioFileLayout& layout, std::string& problem)
{
    layout = {};
    unsigned char head[12];
    if (fileSize < sizeof head || !readAt(fd, 0, head, sizeof head))
        return LayoutVerdict::notAudio;
    if ((is(head, "RIFF") || is(head, "RF64") || is(head, "BW64")) && is(head + 8, "WAVE"))
        return readWav(fd, fileSize, head, layout, problem);
    if (is(head, "FORM") && (is(head + 8, "AIFF") || is(head + 8, "AIFC")))
        return readAiff(fd, fileSize, head, layout, problem);
    return LayoutVerdict::notAudio;
}
} // namespace fluxanohost
