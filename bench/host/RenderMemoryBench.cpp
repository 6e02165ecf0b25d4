// The command-line host's memory and time on a long clip: it streams the clip from its file and
// the output to its file, so its peak resident memory must not grow with the clip's length.
// Writes a stereo 48 kHz clip (10 minutes unless --minutes N says otherwise), renders it through
// the host at stretch 1 and 4, and prints each render's peak resident memory (the child's
// ru_maxrss) and wall-clock time. Not a test: it takes a few minutes. At an hour, stretch 4 would
// give more than a WAV file holds and is refused before it starts.
//
//   build/bench/bench/host_render_bench              # 10 minutes
//   build/bench/bench/host_render_bench --minutes 60 --bits 24

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
void put32(std::string& s, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s += static_cast<char>(v >> (8 * i));
}
void put16(std::string& s, uint32_t v)
{
    s += static_cast<char>(v);
    s += static_cast<char>(v >> 8);
}

// A 16-bit stereo WAV of a chord with a click every half second: material with tones and
// transients, so the engine does its usual work.
bool writeClip(const std::string& path, int rate, int64_t frames)
{
    const uint64_t dataBytes = static_cast<uint64_t>(frames) * 4;
    std::string header = "RIFF";
    put32(header, static_cast<uint32_t>(36 + dataBytes));
    header += "WAVEfmt ";
    put32(header, 16);
    put16(header, 1);
    put16(header, 2);
    put32(header, static_cast<uint32_t>(rate));
    put32(header, static_cast<uint32_t>(rate * 4));
    put16(header, 4);
    put16(header, 16);
    header += "data";
    put32(header, static_cast<uint32_t>(dataBytes));
    std::ofstream out(path, std::ios::binary);
    out.write(header.data(), static_cast<std::streamsize>(header.size()));

    const double chord[] = {220.0, 277.18, 329.63, 440.0};
    double phase[4] = {};
    uint32_t noise = 1;
    std::vector<int16_t> block;
    for (int64_t start = 0; start < frames; start += 65536)
    {
        const int64_t n = std::min<int64_t>(65536, frames - start);
        block.resize(static_cast<size_t>(2 * n));
        for (int64_t i = 0; i < n; ++i)
        {
            double v = 0.0;
            for (int k = 0; k < 4; ++k)
            {
                v += 0.1 * std::sin(phase[k]);
                phase[k] = std::fmod(phase[k] + 2.0 * M_PI * chord[k] / rate, 2.0 * M_PI);
            }
            const int64_t sinceClick = (start + i) % (rate / 2);
            if (sinceClick < rate / 100)
            {
                noise = noise * 1664525u + 1013904223u;
                v += 0.5 * std::exp(-sinceClick * 600.0 / rate) * (noise / 4294967296.0 * 2.0 - 1.0);
            }
            block[static_cast<size_t>(2 * i)] = static_cast<int16_t>(std::lround(v * 32767.0 * 0.9));
            block[static_cast<size_t>(2 * i + 1)] = static_cast<int16_t>(std::lround(v * 32767.0 * 0.8));
        }
        out.write(reinterpret_cast<const char*>(block.data()),
                  static_cast<std::streamsize>(block.size() * 2));
    }
    return static_cast<bool>(out);
}

struct Measure
{
    int exitCode = -1;
    long maxResidentKB = 0;
    double seconds = 0.0;
    std::string lastError;
};

Measure renderWithHost(const std::vector<std::string>& args, const std::string& errorLog)
{
    std::vector<std::string> all = {FLUXANO_HOST_PATH, "render"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    Measure m;
    const auto started = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        const int err = ::open(errorLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int quiet = ::open("/dev/null", O_WRONLY);
        if (err >= 0)
            ::dup2(err, 2);
        if (quiet >= 0)
            ::dup2(quiet, 1);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage = {};
    ::wait4(pid, &status, 0, &usage);
    m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    m.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    m.maxResidentKB = usage.ru_maxrss;
    std::ifstream log(errorLog);
    for (std::string line; std::getline(log, line);)
        if (line.rfind("fluxano-host:", 0) == 0)
            m.lastError = line;
    return m;
}
} // namespace

int main(int argc, char** argv)
{
    double minutes = 10.0;
    std::string bits = "32";
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--minutes") == 0 && i + 1 < argc)
            minutes = std::atof(argv[++i]);
        else if (std::strcmp(argv[i], "--bits") == 0 && i + 1 < argc)
            bits = argv[++i];
    // Flags meant for the Google Benchmark programs that ./run bench runs alongside are ignored.
    if (!(minutes > 0.0))
    {
        std::fprintf(stderr, "usage: host_render_bench [--minutes N] [--bits 32|24]\n");
        return 2;
    }

    char folder[] = "/tmp/fluxano-host-bench.XXXXXX";
    if (!::mkdtemp(folder))
    {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string dir = folder;
    const std::string in = dir + "/clip.wav", out = dir + "/out.wav", log = dir + "/stderr.txt";
    const int rate = 48000;
    const auto frames = static_cast<int64_t>(std::llround(minutes * 60.0 * rate));
    std::printf("host render benchmark: %.0f min stereo 48 kHz 16-bit clip (%lld frames), %s-bit output\n",
                minutes, static_cast<long long>(frames), bits.c_str());
    std::fflush(stdout);
    if (!writeClip(in, rate, frames))
    {
        std::fprintf(stderr, "cannot write %s\n", in.c_str());
        return 1;
    }
    std::printf("%-8s %14s %12s %14s  %s\n", "stretch", "max RSS (MB)", "wall (s)", "output (MB)", "result");
    int failures = 0;
    for (const char* stretch : {"1", "4"})
    {
        const Measure m = renderWithHost({in, out, "--stretch", stretch, "--bits", bits, "--quiet"}, log);
        struct stat st = {};
        const double outputMB = ::stat(out.c_str(), &st) == 0 ? st.st_size / 1048576.0 : 0.0;
        std::printf("%-8s %14.1f %12.1f %14.1f  %s\n", stretch, m.maxResidentKB / 1024.0, m.seconds, outputMB,
                    m.exitCode == 0 ? "ok" : m.lastError.c_str());
        std::fflush(stdout);
        // A clip whose output a WAV file cannot hold is refused before it is rendered, as it must be.
        failures +=
            m.exitCode != 0 && m.lastError.find("more than the 4 GB a WAV file holds") == std::string::npos;
        ::unlink(out.c_str());
    }
    ::unlink(in.c_str());
    ::unlink(log.c_str());
    ::rmdir(dir.c_str());
    return failures == 0 ? 0 : 1;
}
