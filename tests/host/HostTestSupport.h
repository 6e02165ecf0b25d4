#pragma once

// What the command-line host's tests share: the host run as a child process (with limits, a
// timeout, and a hook that acts on it while it runs), a scratch folder per test, audio files
// written byte by byte so that any header (honest, lying or damaged) can be made, and readers of
// the output.

#include "TestFolders.h"

#include <JuceHeader.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace hosttest
{
#ifdef FLUXANO_SANITIZE_BUILD
constexpr bool kSanitized = true; // the host under test runs with AddressSanitizer
#else
constexpr bool kSanitized = false;
#endif

struct RunResult
{
    int exitCode = -1;      // the exit status, or 128 + the signal that ended the host
    bool signalled = false; // ended by a signal instead of exiting
    bool timedOut = false;
    std::string out, err;
};

struct RunOptions
{
    rlim_t fileSizeLimit = RLIM_INFINITY;     // RLIMIT_FSIZE of the host, in bytes
    rlim_t addressSpaceLimit = RLIM_INFINITY; // RLIMIT_AS of the host, in bytes (see start)
    int inheritedFd = -1;                     // a descriptor the host keeps (for /dev/fd/N)
    std::string workingDirectory;             // the host's working folder; the test's when empty
    std::vector<int> ignoredSignals;          // ignored when the host starts, as under nohup
    std::optional<mode_t> umask;              // the host's umask; the test's when not set
    std::function<void(pid_t)> whileRunning;  // acts on the running host
    std::vector<std::string> environment;     // "NAME=value" set, or "NAME" removed, for the host
    bool standardOutputIsAPipe = false;       // the host's standard output a pipe, read when it ends
    // A host that hangs is killed and reported. A sanitized host runs several times slower.
    int timeoutSeconds = kSanitized ? 180 : 60;
};

// A host process started and not yet waited for.
struct StartedHost
{
    pid_t pid = -1;
    std::string out, err; // where its standard output and error go
    int outPipe = -1;     // or the pipe its standard output goes to
    int timeoutSeconds = 60;
};

inline std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void writeAll(const std::string& path, const std::string& bytes)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Little- and big-endian fields of a header.
inline std::string le16(uint32_t v)
{
    return {static_cast<char>(v), static_cast<char>(v >> 8)};
}
inline std::string le32(uint32_t v)
{
    return le16(v & 0xffff) + le16(v >> 16);
}
inline std::string le64(uint64_t v)
{
    return le32(static_cast<uint32_t>(v)) + le32(static_cast<uint32_t>(v >> 32));
}
inline std::string be16(uint32_t v)
{
    return {static_cast<char>(v >> 8), static_cast<char>(v)};
}
inline std::string be32(uint32_t v)
{
    return be16(v >> 16) + be16(v & 0xffff);
}

// The fields of a WAV header, set to anything, honest or not.
struct WavHeader
{
    uint16_t tag = 1; // 1 PCM, 3 float, 0xfffe extensible, others
    uint16_t channels = 1;
    uint32_t rate = 44100;
    uint16_t bits = 16;
    std::optional<uint16_t> blockAlign; // channels x bytes of the bits when not given
    std::optional<uint32_t> dataSize;   // the size of the data given when not set
    std::optional<uint32_t> formatSize; // 16, or 40 when extensible
    std::string extensibleGuid;         // 16 bytes, for tag 0xfffe
    std::string riff = "RIFF";          // or "RF64" (with a ds64 chunk)
    std::string before;                 // bytes before the format chunk (other chunks)
    std::string after;                  // bytes after the data chunk (other chunks)
};

// The standard GUID of an extensible WAV's sub-format for a format tag.
inline std::string extensibleGuid(uint16_t tag)
{
    return le32(tag) + std::string("\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71", 12);
}

inline std::string wavBytes(const WavHeader& h, const std::string& data)
{
    const bool extensible = h.tag == 0xfffe;
    const uint32_t formatSize = h.formatSize.value_or(extensible ? 40 : 16);
    const uint16_t blockAlign = h.blockAlign.value_or(static_cast<uint16_t>(h.channels * ((h.bits + 7) / 8)));
    std::string fmt = le16(h.tag) + le16(h.channels) + le32(h.rate) + le32(h.rate * blockAlign) +
                      le16(blockAlign) + le16(h.bits);
    if (extensible)
        fmt += le16(22) + le16(h.bits) + le32(0) + h.extensibleGuid;
    fmt.resize(formatSize, '\0');
    std::string body = "WAVE";
    if (h.riff == "RF64")
        body += "ds64" + le32(28) + le64(0) + le64(data.size()) + le64(0) + le32(0);
    body += h.before;
    body += "fmt " + le32(formatSize) + fmt;
    body += "data" +
            le32(h.riff == "RF64" ? 0xffffffff : h.dataSize.value_or(static_cast<uint32_t>(data.size())));
    body += data;
    if (data.size() % 2)
        body += '\0';
    body += h.after;
    return h.riff + le32(h.riff == "RF64" ? 0xffffffff : static_cast<uint32_t>(body.size())) + body;
}

// An 80-bit IEEE extended number for a whole rate, as AIFF stores it.
inline std::string extended80(uint32_t rate)
{
    int exponent = 31;
    while (!(rate & (1u << exponent)))
        --exponent;
    const uint64_t mantissa = static_cast<uint64_t>(rate) << (63 - exponent);
    return be16(static_cast<uint32_t>(16383 + exponent)) + be32(static_cast<uint32_t>(mantissa >> 32)) +
           be32(static_cast<uint32_t>(mantissa));
}

// The fields of an AIFF or AIFC header, set to anything, honest or not.
struct AiffHeader
{
    int16_t channels = 1;
    uint32_t frames = 0; // what COMM declares
    int16_t bits = 16;
    std::string rate = extended80(44100); // 10 bytes
    std::string compression;              // AIFC's, or empty for plain AIFF
    uint32_t offset = 0;                  // SSND's offset: bytes before the first frame
    std::string before;                   // chunks before COMM
    std::string after;                    // chunks after SSND
};

inline std::string aiffBytes(const AiffHeader& h, const std::string& data)
{
    const bool aifc = !h.compression.empty();
    std::string comm = be16(static_cast<uint16_t>(h.channels)) + be32(h.frames) +
                       be16(static_cast<uint16_t>(h.bits)) + h.rate;
    if (aifc)
        comm += h.compression + std::string("\x00\x00", 2); // an empty name, padded
    std::string body = aifc ? "AIFC" : "AIFF";
    if (aifc)
        body += "FVER" + be32(4) + be32(0xa2805140);
    body += h.before;
    body += "COMM" + be32(static_cast<uint32_t>(comm.size())) + comm;
    const std::string sound = be32(h.offset) + be32(0) + std::string(h.offset, 'o') + data;
    body += "SSND" + be32(static_cast<uint32_t>(sound.size())) + sound;
    if (sound.size() % 2)
        body += '\0';
    body += h.after;
    return "FORM" + be32(static_cast<uint32_t>(body.size())) + body;
}

// An AIFF (compression empty) or AIFC file; frames is what COMM declares.
inline std::string aiffBytes(uint16_t channels, uint32_t frames, uint16_t bits, uint32_t rate,
                             const std::string& compression, const std::string& data)
{
    AiffHeader h;
    h.channels = static_cast<int16_t>(channels);
    h.frames = frames;
    h.bits = static_cast<int16_t>(bits);
    h.rate = extended80(rate);
    h.compression = compression;
    return aiffBytes(h, data);
}

// Samples in the interleaved encodings of the files.
enum class Encoding
{
    u8,
    s8,
    s16le,
    s16be,
    s13in16le,
    s24le,
    s24be,
    s32le,
    f32le,
    f32be
};

inline std::string encode(const juce::AudioBuffer<float>& audio, Encoding e)
{
    std::string bytes;
    for (int i = 0; i < audio.getNumSamples(); ++i)
        for (int c = 0; c < audio.getNumChannels(); ++c)
        {
            const double v =
                juce::jlimit(-1.0, 1.0 - 1.0 / 8388608.0, static_cast<double>(audio.getSample(c, i)));
            auto integer = [v](int bits)
            { return static_cast<int32_t>(std::floor(v * std::ldexp(1.0, bits - 1))); };
            // A float file holds any value as it stands, NaN and 3e38 included.
            const float f = audio.getSample(c, i);
            uint32_t fbits;
            std::memcpy(&fbits, &f, 4);
            switch (e)
            {
            case Encoding::u8:
                bytes += static_cast<char>(integer(8) + 128);
                break;
            case Encoding::s8:
                bytes += static_cast<char>(integer(8));
                break;
            case Encoding::s16le:
                bytes += le16(static_cast<uint32_t>(integer(16)));
                break;
            case Encoding::s16be:
                bytes += be16(static_cast<uint32_t>(integer(16)));
                break;
            case Encoding::s13in16le: // 13 significant bits, left-aligned in 16
                bytes += le16(static_cast<uint32_t>(integer(13) * 8));
                break;
            case Encoding::s24le:
                bytes += le32(static_cast<uint32_t>(integer(24))).substr(0, 3);
                break;
            case Encoding::s24be:
                bytes += be32(static_cast<uint32_t>(integer(24))).substr(1, 3);
                break;
            case Encoding::s32le:
                bytes += le32(static_cast<uint32_t>(integer(24)) << 8);
                break;
            case Encoding::f32le:
                bytes += le32(fbits);
                break;
            case Encoding::f32be:
                bytes += be32(fbits);
                break;
            }
        }
    return bytes;
}

inline juce::AudioBuffer<float> tone(int channels, int frames, double rate, double frequency = 220.0,
                                     double level = 0.3)
{
    juce::AudioBuffer<float> b(channels, frames);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            b.setSample(
                c, i, static_cast<float>(level * std::sin(2.0 * M_PI * (frequency + 110.0 * c) * i / rate)));
    return b;
}

// The mode the render tests use where the mode does not matter.
inline std::string someMode()
{
    return "general";
}

class HostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = juce::File::createTempFile("fluxano-host-test");
        dir.createDirectory();
        logs = juce::File::createTempFile("fluxano-host-log");
        logs.createDirectory();
    }
    void TearDown() override
    {
        ::chmod(dir.getFullPathName().toRawUTF8(), 0755);
        removeAll(dir);
        removeAll(logs);
    }

    // Starts the host with args; its output is captured in files outside the test's folder.
    StartedHost start(const std::vector<std::string>& args, const RunOptions& options = {})
    {
        StartedHost host;
        const std::string n = std::to_string(++m_started);
        host.out = logs.getChildFile("stdout-" + n + ".txt").getFullPathName().toStdString();
        host.err = logs.getChildFile("stderr-" + n + ".txt").getFullPathName().toStdString();
        host.timeoutSeconds = options.timeoutSeconds;
        std::vector<std::string> all = {FLUXANO_HOST_PATH};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);

        // AddressSanitizer reserves terabytes of address space for its shadow, so a sanitized host
        // cannot run under RLIMIT_AS: there the limit becomes ASan's largest single allocation,
        // which still fails a host that allocates for frames the file does not hold.
        rlimit as{options.addressSpaceLimit, options.addressSpaceLimit};
        std::vector<std::string> environment;
        auto setByTheTest = [&options](const char* variable)
        {
            for (const auto& v : options.environment)
            {
                const std::string name = v.substr(0, v.find('='));
                if (std::strncmp(variable, name.c_str(), name.size()) == 0 && variable[name.size()] == '=')
                    return true;
            }
            return false;
        };
        for (char** v = environ; *v != nullptr; ++v)
            if ((!kSanitized || options.addressSpaceLimit == RLIM_INFINITY ||
                 std::strncmp(*v, "ASAN_OPTIONS=", 13) != 0) &&
                !setByTheTest(*v))
                environment.emplace_back(*v);
        for (const auto& v : options.environment)
            if (v.find('=') != std::string::npos)
                environment.push_back(v);
        if (kSanitized && options.addressSpaceLimit != RLIM_INFINITY)
        {
            const char* asan = std::getenv("ASAN_OPTIONS");
            environment.push_back(
                std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : std::string()) +
                "max_allocation_size_mb=" + std::to_string(options.addressSpaceLimit >> 20));
            as = {RLIM_INFINITY, RLIM_INFINITY};
        }
        std::vector<char*> envp;
        for (auto& v : environment)
            envp.push_back(v.data());
        envp.push_back(nullptr);
        const std::string& out = host.out;
        const std::string& err = host.err;
        int outPipe[2] = {-1, -1};
        if (options.standardOutputIsAPipe && ::pipe2(outPipe, O_CLOEXEC) != 0)
            ADD_FAILURE() << "no pipe for the host's output";

        host.pid = ::fork();
        if (host.pid == 0)
        {
            // Only async-signal-safe calls until exec.
            const int in = ::open("/dev/null", O_RDONLY);
            const int o =
                outPipe[1] >= 0 ? outPipe[1] : ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (in < 0 || o < 0 || e < 0 || ::dup2(in, 0) < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0)
                ::_exit(126);
            if (!options.workingDirectory.empty() && ::chdir(options.workingDirectory.c_str()) != 0)
                ::_exit(126);
            const rlimit fsize{options.fileSizeLimit, options.fileSizeLimit};
            const rlimit noCore{0, 0}; // a host ended by a fault leaves no core file
            if (::setrlimit(RLIMIT_FSIZE, &fsize) != 0 || ::setrlimit(RLIMIT_AS, &as) != 0 ||
                ::setrlimit(RLIMIT_CORE, &noCore) != 0)
                ::_exit(126);
            // The test runner's own dispositions and mask are not the host's.
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            for (int s = 1; s < NSIG; ++s)
                ::signal(s, std::find(options.ignoredSignals.begin(), options.ignoredSignals.end(), s) ==
                                    options.ignoredSignals.end()
                                ? SIG_DFL
                                : SIG_IGN);
            if (options.umask)
                ::umask(*options.umask);
            if (options.inheritedFd >= 0)
                ::fcntl(options.inheritedFd, F_SETFD, 0);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        if (host.pid < 0)
            ADD_FAILURE() << "fork failed";
        if (outPipe[1] >= 0)
            ::close(outPipe[1]);
        host.outPipe = outPipe[0];
        return host;
    }

    // Waits for a started host, killing it when it overruns its time.
    RunResult finish(const StartedHost& host)
    {
        RunResult r;
        if (host.pid < 0)
            return r;
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(host.timeoutSeconds);
        while (::waitpid(host.pid, &status, WNOHANG) == 0)
        {
            if (std::chrono::steady_clock::now() > deadline)
            {
                ::kill(host.pid, SIGKILL);
                ::waitpid(host.pid, &status, 0);
                r.timedOut = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        r.signalled = WIFSIGNALED(status);
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (host.outPipe >= 0)
        {
            // Read once the host has ended: a host that fills the pipe (64 kB) would wait for ever.
            char buffer[4096];
            ssize_t n;
            while ((n = ::read(host.outPipe, buffer, sizeof buffer)) > 0)
                r.out.append(buffer, static_cast<size_t>(n));
            ::close(host.outPipe);
        }
        else
            r.out = readAll(host.out);
        r.err = readAll(host.err);
        return r;
    }

    RunResult run(const std::vector<std::string>& args, const RunOptions& options = {})
    {
        const StartedHost host = start(args, options);
        if (options.whileRunning && host.pid > 0)
            options.whileRunning(host.pid);
        return finish(host);
    }

    // Runs the hosts of a table side by side, a few at a time: most of a host's time is its start
    // and its exit, not work. The results come in the order of the commands.
    std::vector<RunResult> runSideBySide(const std::vector<std::vector<std::string>>& commands,
                                         const RunOptions& options = {})
    {
        constexpr size_t kAtOnce = 4;
        std::vector<RunResult> results;
        for (size_t first = 0; first < commands.size(); first += kAtOnce)
        {
            std::vector<StartedHost> running;
            for (size_t i = first; i < std::min(commands.size(), first + kAtOnce); ++i)
                running.push_back(start(commands[i], options));
            for (const auto& host : running)
                results.push_back(finish(host));
        }
        return results;
    }

    RunResult render(const std::vector<std::string>& args, const RunOptions& options = {})
    {
        std::vector<std::string> all = {"render"};
        all.insert(all.end(), args.begin(), args.end());
        return run(all, options);
    }

    std::string path(const std::string& name) const
    {
        return dir.getChildFile(name).getFullPathName().toStdString();
    }

    std::string writeFile(const std::string& name, const std::string& bytes)
    {
        writeAll(path(name), bytes);
        return path(name);
    }

    // A 16-bit PCM WAV written byte by byte, so any channel count and rate can be made.
    std::string writePcm(const std::string& name, int channels, int rate, int frames)
    {
        std::string data;
        for (int i = 0; i < frames * channels; ++i)
            data += le16(static_cast<uint16_t>(static_cast<int16_t>(1000.0 * std::sin(i * 0.05))));
        WavHeader h;
        h.channels = static_cast<uint16_t>(channels);
        h.rate = static_cast<uint32_t>(rate);
        return writeFile(name, wavBytes(h, data));
    }

    // A 16-bit WAV of silence whose audio is a hole in the file: a long clip that takes no disk.
    std::string writeSparseSilence(const std::string& name, int channels, uint32_t rate, uint64_t frames)
    {
        WavHeader h;
        h.channels = static_cast<uint16_t>(channels);
        h.rate = rate;
        const uint64_t bytes = frames * static_cast<uint64_t>(channels) * 2;
        h.dataSize = static_cast<uint32_t>(std::min<uint64_t>(bytes, 0xffffffffu));
        const std::string header = wavBytes(h, "");
        const std::string p = writeFile(name, header);
        EXPECT_EQ(::truncate(p.c_str(), static_cast<off_t>(header.size() + bytes)), 0);
        return p;
    }

    std::string writeFloat(const std::string& name, const juce::AudioBuffer<float>& audio, double rate)
    {
        WavHeader h;
        h.tag = 3;
        h.bits = 32;
        h.channels = static_cast<uint16_t>(audio.getNumChannels());
        h.rate = static_cast<uint32_t>(rate);
        return writeFile(name, wavBytes(h, encode(audio, Encoding::f32le)));
    }

    juce::AudioBuffer<float> readWav(const std::string& p, double* rate = nullptr, int* bits = nullptr)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(juce::File(p)));
        if (!reader)
        {
            ADD_FAILURE() << "cannot read " << p;
            return {};
        }
        juce::AudioBuffer<float> b(static_cast<int>(reader->numChannels),
                                   static_cast<int>(reader->lengthInSamples));
        reader->read(&b, 0, b.getNumSamples(), 0, true, true);
        if (rate)
            *rate = reader->sampleRate;
        if (bits)
            *bits = static_cast<int>(reader->bitsPerSample);
        return b;
    }

public:
    // Every name in the test's folder, hidden ones included, sorted.
    std::vector<std::string> filesIn() const { return filesIn(dir); }
    static std::vector<std::string> filesIn(const juce::File& folder)
    {
        return namesIn(folder.getFullPathName().toStdString());
    }

protected:
    juce::File dir, logs;

private:
    int m_started = 0;
};

// Acts on a running host as soon as a new file (its temporary output) shows in folder: holds the
// host still there, calls whileHeld and lets it go on. caught says whether the file showed within
// 30 s; whileHeld runs either way.
inline std::function<void(pid_t)> whenAFileShowsIn(const juce::File& folder,
                                                   std::function<void(pid_t)> whileHeld, bool& caught)
{
    return [&folder, whileHeld, &caught](pid_t host)
    {
        const auto before = HostTest::filesIn(folder).size();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!(caught = HostTest::filesIn(folder).size() > before) &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        ::kill(host, SIGSTOP);
        whileHeld(host);
        ::kill(host, SIGCONT);
    };
}

inline std::vector<std::string> plus(std::vector<std::string> names, const std::vector<std::string>& more)
{
    names.insert(names.end(), more.begin(), more.end());
    std::sort(names.begin(), names.end());
    return names;
}

// "fluxano-host: error: " and the message, as one whole line of standard error.
inline bool hasLine(const std::string& err, const std::string& line)
{
    return ("\n" + err).find("\n" + line + "\n") != std::string::npos;
}
} // namespace hosttest
