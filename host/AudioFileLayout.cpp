/*
 * Reads a WAV, RF64/BW64 or AIFF/AIFC header from an open descriptor and fills an AudioFileLayout
 * with the audio's offset, encoding and frame counts, or returns a verdict with a one-line
 * problem. readAudioFileLayout sniffs the first 12 bytes and hands over to readWav or readAiff.
 * Each reader walks chunks with pread until it has both the format chunk and the audio chunk, then
 * decodes the format against the accepted integer PCM and 32-bit float encodings. Frame counts
 * come from the header but are capped by what the file's size really holds.
 */
#include "AudioFileLayout.h"

#include "Options.h"

#include <algorithm>
#include <cerrno>
#include <cfloat>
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
    // pread can return fewer bytes than asked, so pointer, count and offset advance together; an
    // interrupted call is retried rather than counted as a failure.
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

// Byte-order helpers: WAV stores its numbers little-endian, AIFF big-endian.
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
    // Identifiers are four bytes with no terminator, so exactly four are compared.
    return std::memcmp(p, id, 4) == 0;
}

// AIFF's sample rate, an 80-bit IEEE extended number: its value where a double holds it (beyond,
// 0 or infinity, which no range check passes) and how the file states it, for messages.
void setExtendedRate(const unsigned char* p, AudioFileLayout& layout)
{
    // The 10 bytes hold a sign bit, a 15-bit exponent biased by 16383, then a 64-bit mantissa
    // whose top bit is explicit.
    const bool negative = (p[0] & 0x80) != 0;
    const int exponent = (p[0] & 0x7f) << 8 | p[1];
    uint64_t mantissa = 0;
    for (int i = 0; i < 8; ++i)
        mantissa = mantissa << 8 | p[2 + i];
    const std::string sign = negative ? "-" : "";
    if (exponent == 0x7fff)
    {
        // Only the fraction tells infinity from NaN; the explicit integer bit does not.
        const bool infinite = (mantissa << 1) == 0;
        layout.sampleRate = infinite ? (negative ? -HUGE_VAL : HUGE_VAL) : std::nan("");
        layout.sampleRateText = infinite ? sign + "infinity" : "NaN";
        return;
    }
    if (mantissa == 0)
    {
        layout.sampleRate = 0.0;
        layout.sampleRateText = "0 Hz";
        return;
    }
    // mantissa x 2^binaryExponent; a denormal number has the exponent of the smallest normal one.
    const int binaryExponent = (exponent == 0 ? 1 : exponent) - 16383 - 63;
    const double magnitude = std::ldexp(static_cast<double>(mantissa), binaryExponent);
    if (std::isfinite(magnitude) && magnitude >= DBL_MIN)
    {
        const double value = negative ? -magnitude : magnitude;
        // sampleRate is rounded to a whole number, while the text keeps the unrounded value.
        layout.sampleRate = std::round(value);
        layout.sampleRateText = formatNumber(value) + " Hz";
        return;
    }
    // Reached when the magnitude overflowed to infinity or fell below the smallest normal double,
    // possibly to 0; sampleRate keeps that result.
    layout.sampleRate = negative ? -magnitude : magnitude;
    // Beyond a double's range the digits come from the logarithm, good to far more than the six
    // shown.
    const double log10Value = std::log10(static_cast<double>(mantissa)) + binaryExponent * std::log10(2.0);
    double decade = std::floor(log10Value);
    // The leading digits are rounded to five decimals. Rounding can reach 10: 9.999996 becomes
    // 10.00000, which is renormalised to 1 with the decade raised by one.
    double digits = std::round(std::pow(10.0, log10Value - decade) * 1e5) / 1e5;
    if (digits >= 10.0)
    {
        digits /= 10.0;
        decade += 1.0;
    }
    char text[64];
    std::snprintf(text, sizeof text, "%s%.6ge%+.0f Hz%s", sign.c_str(), digits, decade,
                  exponent == 0 ? " (a denormal number)" : "");
    layout.sampleRateText = text;
}

std::string bitsText(long bits)
{
    return std::to_string(bits) + "-bit";
}

LayoutVerdict damaged(std::string& problem, const std::string& what)
{
    problem = what;
    return LayoutVerdict::damaged;
}

// Four printable ASCII characters, as every chunk's identifier is.
bool isChunkId(const unsigned char* p)
{
    return std::all_of(p, p + 4, [](unsigned char c) { return c >= 0x20 && c <= 0x7e; });
}

// The chunk a walk has just passed.
struct PassedChunk
{
    unsigned char id[4] = {};
    uint64_t position = 0;
    uint64_t size = 0;
    // False until a chunk has been passed, so padByteMissing never looks back before the first
    // chunk.
    bool any = false;
};

// A writer that leaves out the pad byte after a chunk of odd size moves every later chunk one byte
// earlier: there is no identifier where the pad byte puts the next chunk, but there is one a byte
// before. Such a file is refused by name rather than read on a guess, and rather than reported as
// missing the chunks the walk could not reach.
bool padByteMissing(int fd, uint64_t position, const unsigned char* chunk, const PassedChunk& previous,
                    std::string& problem)
{
    // Looked into only when the previous size was odd and no identifier stands at the padded
    // position. position - 1 cannot underflow, because the 12-byte head and a chunk header always
    // lie before it.
    if (!previous.any || (previous.size & 1) == 0 || isChunkId(chunk))
        return false;
    unsigned char earlier[4];
    if (!readAt(fd, position - 1, earlier, sizeof earlier) || !isChunkId(earlier))
        return false;
    problem = "the '" + std::string(reinterpret_cast<const char*>(previous.id), 4) + "' chunk at byte " +
              std::to_string(previous.position) + " has an odd size (" + std::to_string(previous.size) +
              " bytes) and no pad byte after it";
    return true;
}

LayoutVerdict unsupported(std::string& problem, const std::string& format, const std::string& encoding)
{
    problem = unsupportedEncoding(format, encoding);
    return LayoutVerdict::unsupported;
}

// Integer PCM of 1 to 32 bits, read as its container of whole bytes.
bool setPcm(AudioFileLayout& layout, unsigned bits, SampleCoding coding)
{
    // Example: 24 bits give a 3-byte container, 12 bits a 2-byte one and 1 bit a 1-byte one. 0 or
    // 33 bits are refused, so the caller reports them as unsupported.
    if (bits < 1 || bits > 32)
        return false;
    layout.containerBytes = static_cast<int>((bits + 7) / 8);
    layout.coding = coding;
    return true;
}

void setHeldFrames(AudioFileLayout& layout, uint64_t fileSize)
{
    const int frameBytes = layout.frameBytes();
    // Whole frames from dataOffset to the end of the file, with any trailing partial frame
    // dropped: 1046 bytes with dataOffset 44 and 4-byte frames give 250. An offset at or past the
    // end, or a frame size of 0 or below, gives 0.
    layout.heldFrames = frameBytes > 0 && layout.dataOffset < fileSize
                            ? (fileSize - layout.dataOffset) / static_cast<uint64_t>(frameBytes)
                            : 0;
}

std::string wavTagName(uint32_t tag)
{
    // Names some compressed format tags for the unsupported message; any other tag is shown as
    // four hex digits, so 0x1234 reads "format tag 0x1234".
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
    // Only RF64 and BW64 get their ds64 chunk read; a plain RIFF file's one is skipped like any
    // other chunk.
    const bool rf64 = is(riff, "RF64") || is(riff, "BW64");
    // Room for the extensible form's 40 bytes. The buffer is zero-filled, so fields beyond a 16-
    // to 39-byte chunk read as 0.
    unsigned char fmt[40] = {};
    uint32_t fmtSize = 0;
    bool haveFmt = false, haveData = false, haveDs64 = false;
    uint64_t ds64DataSize = 0, dataSize = 0;

    // Chunks start after the 12-byte head. The walk stops once both chunks are found, at the end
    // of the file, after kMaxChunks chunks, or when a chunk header cannot be read.
    uint64_t pos = 12;
    PassedChunk previous;
    for (int n = 0; n < kMaxChunks && pos + 8 <= fileSize && !(haveFmt && haveData); ++n)
    {
        unsigned char chunk[8];
        if (!readAt(fd, pos, chunk, sizeof chunk))
            break;
        if (padByteMissing(fd, pos, chunk, previous, problem))
            return LayoutVerdict::damaged;
        const uint32_t size = le32(chunk + 4);
        const uint64_t body = pos + 8;
        uint64_t bodySize = size;
        // The 64-bit data size sits at byte 8 of the ds64 body. It must come before the data
        // chunk, which looks for it when met.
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
            // A 16-byte chunk is read whole, and a 50-byte one only as far as its first 40 bytes.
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
                // Without a size there is no way to step past the data, so the walk ends and
                // frames() relies on heldFrames alone.
                break;
            }
            else
                dataSize = size;
            // The walk steps over the data chunk by its resolved size, which for RF64 can exceed
            // 32 bits.
            bodySize = dataSize;
        }
        // pos + 8 <= fileSize keeps body <= fileSize, so this subtraction cannot wrap. A chunk
        // ending exactly at the end of the file also ends the walk, since nothing can follow it.
        if (bodySize >= fileSize - body) // the chunk runs to or past the end of the file
            break;
        previous = {{chunk[0], chunk[1], chunk[2], chunk[3]}, pos, bodySize, true};
        // An odd-sized body is followed by one pad byte: a 5-byte chunk at 36 puts the next one at
        // 36 + 8 + 5 + 1 = 50.
        pos = body + bodySize + (bodySize & 1);
    }
    if (!haveFmt)
        return damaged(problem, "it has no format chunk");
    if (!haveData)
        return damaged(problem, "it has no data chunk");

    // Format chunk fields: tag at 0, channels at 2, rate at 4, block size at 12, bits per sample
    // at 14.
    uint32_t tag = le16(fmt);
    layout.channels = le16(fmt + 2);
    layout.sampleRate = le32(fmt + 4);
    layout.sampleRateText = std::to_string(le32(fmt + 4)) + " Hz";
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
        // The sub-format's first four bytes are its tag. The other twelve must match one of the
        // two fixed tails, or the encoding is refused as unknown.
        tag = le32(fmt + 24);
        if (std::memcmp(fmt + 28, kStandardGuidTail, 12) != 0 &&
            std::memcmp(fmt + 28, kAmbisonicGuidTail, 12) != 0)
            return unsupported(problem, "WAV", "an unknown extensible sub-format");
    }
    // Tag 1 is integer PCM and tag 3 is IEEE float, the only two accepted, whether given directly
    // or through the extensible sub-format.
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

    // Example: 2 channels of 24-bit PCM make 6-byte frames, so a block size of 4 or 8 is refused
    // as damaged. A channel count of 0 skips the check and leaves frameBytes at 0.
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
    // Holds COMM's 18 fixed bytes plus AIFC's 4-byte compression id; the rest of the chunk is not
    // read.
    unsigned char comm[22] = {};
    uint32_t commSize = 0;
    bool haveComm = false, haveSound = false;
    uint64_t soundBytes = 0;

    uint64_t pos = 12;
    PassedChunk previous;
    for (int n = 0; n < kMaxChunks && pos + 8 <= fileSize && !(haveComm && haveSound); ++n)
    {
        unsigned char chunk[8];
        if (!readAt(fd, pos, chunk, sizeof chunk))
            break;
        if (padByteMissing(fd, pos, chunk, previous, problem))
            return LayoutVerdict::damaged;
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
            // SSND's body opens with a 4-byte offset and a 4-byte block size, and the audio begins
            // offset bytes after them. A body at 54 with offset 0 gives dataOffset 62.
            layout.dataOffset = body + 8 + offset;
            // A size of 4008 with offset 0 gives 4000 sound bytes; an offset larger than the chunk
            // gives 0 rather than wrapping.
            soundBytes = size >= 8 + uint64_t{offset} ? size - 8 - uint64_t{offset} : 0;
            haveSound = true;
        }
        // Same bound as the WAV walk, here applied to the stated size as it stands, even for SSND.
        if (size >= fileSize - body)
            break;
        previous = {{chunk[0], chunk[1], chunk[2], chunk[3]}, pos, size, true};
        pos = body + size + (size & 1);
    }
    if (!haveComm)
        return damaged(problem, "it has no COMM chunk");
    if (!haveSound)
        return damaged(problem, "it has no SSND chunk");

    // AIFF's counts are signed: a negative one is reported as it stands.
    layout.channels = static_cast<int16_t>(be16(comm));
    // Frames sit at byte 2, bits at 6, the extended rate at 8 to 17, and AIFC's compression id at
    // 18 to 21.
    const uint32_t commFrames = be32(comm + 2);
    const int bits = static_cast<int16_t>(be16(comm + 6));
    setExtendedRate(comm + 8, layout);
    layout.bigEndian = true;
    // A plain AIFF, or an AIFC whose COMM is too short to hold the id, counts as uncompressed.
    const char* compression = aifc && commSize >= 22 ? reinterpret_cast<const char*>(comm + 18) : "NONE";
    auto compressionIs = [compression](const char* a, const char* b = nullptr)
    { return std::memcmp(compression, a, 4) == 0 || (b && std::memcmp(compression, b, 4) == 0); };
    if (compressionIs("NONE", "twos") || compressionIs("sowt"))
    {
        // 'sowt' stores the same signed integers little-endian.
        layout.bigEndian = !compressionIs("sowt");
        // A zero or negative sample size means a damaged header, while 33 bits and more are
        // reported as unsupported.
        if (bits < 1)
            return damaged(problem, "its sample size is " + std::to_string(bits) + " bits");
        if (!setPcm(layout, static_cast<unsigned>(bits), SampleCoding::signedInteger))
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
        // Bytes outside printable ASCII become '?' so the message stays one readable line.
        for (char& c : name)
            if (c < 0x20 || c > 0x7e)
                c = '?';
        return unsupported(problem, "AIFF", "compression '" + name + "'");
    }

    // COMM promises the frames; SSND's size says where the audio ends, before any chunk after it.
    layout.promisedFrames = commFrames;
    // Capped twice, by the file's size from dataOffset and by SSND's sound bytes: 4000 bytes of
    // 16-bit stereo allow at most 1000 frames, even if later chunks follow. A negative channel
    // count makes frameBytes negative, which leaves heldFrames at 0.
    setHeldFrames(layout, fileSize);
    if (layout.frameBytes() > 0)
        layout.heldFrames =
            std::min<uint64_t>(layout.heldFrames, soundBytes / static_cast<uint64_t>(layout.frameBytes()));
    return LayoutVerdict::readable;
}
} // namespace

std::string unsupportedEncoding(const std::string& format, const std::string& encoding)
{
    // One sentence shared by both readers' refusals, with the format first and the refused
    // encoding in parentheses.
    return format + " encoding not supported (" + encoding + "); supported: PCM 8/16/24/32-bit, 32-bit float";
}

LayoutVerdict readAudioFileLayout(int fd, uint64_t fileSize, AudioFileLayout& layout, std::string& problem)
{
    // Reset first so nothing from an earlier call survives into any verdict.
    layout = {};
    unsigned char head[12];
    // Fewer than 12 bytes cannot hold a RIFF or FORM head, so such a file counts as not audio
    // rather than damaged.
    if (fileSize < sizeof head || !readAt(fd, 0, head, sizeof head))
        return LayoutVerdict::notAudio;
    // The outer id picks the family, and the form type at byte 8 must match it; a RIFF holding
    // anything but WAVE is not audio.
    if ((is(head, "RIFF") || is(head, "RF64") || is(head, "BW64")) && is(head + 8, "WAVE"))
        return readWav(fd, fileSize, head, layout, problem);
    if (is(head, "FORM") && (is(head + 8, "AIFF") || is(head + 8, "AIFC")))
        return readAiff(fd, fileSize, head, layout, problem);
    return LayoutVerdict::notAudio;
}
} // namespace fluxanohost
