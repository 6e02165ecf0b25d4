// fluxano-host: drives the plug-in from the command line exactly as a host would, and renders
// audio files through it.
//
//   fluxano-host describe                 the effect the plug-in registers
//   fluxano-host params                   its parameter table
//   fluxano-host render [IN [OUT]] [...]  render a WAV or AIFF file (without IN: a demo signal)
//
// Exit codes: 0 done; 1 a file could not be read or written; 2 a bad command line or option
// value; 3 the plug-in failed to render.

#include "DemoSignal.h"
#include "PluginHost.h"

#include <JuceHeader.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
using namespace fluxanohost;

constexpr int kExitFile = 1;
constexpr int kExitUsage = 2;
constexpr int kExitRender = 3;
constexpr double kDemoSampleRate = 44100.0;

struct Failure
{
    int exitCode;
    std::string message;
};

const char* const kUsage =
    "usage: fluxano-host describe | params | render [IN [OUT]] [options]\n"
    "render options:\n"
    "  --stretch F            output length / input length (0.25 to 4)\n"
    "  --pitch F              pitch factor (0.25 to 4), or --semitones S (-24 to 24)\n"
    "  --mode general|dialogue\n"
    "  --formant on|off       formant preservation (general mode)\n"
    "  --voicing V            voicing of the material (0 to 1)\n"
    "  --target-length SECONDS | --target-frames N   TC/E: render to this length\n"
    "  --window N             host window in frames (default 1024)\n"
    "  --bits 32|24           output sample format (default 32-bit float)\n"
    "  --quiet                print only the result line\n"
    "Without IN a built-in demo signal is rendered; OUT defaults to IN's name with -fluxano.wav.\n";

// A number that is the whole text and finite.
std::optional<double> parseNumber(const std::string& text)
{
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0])))
        return std::nullopt;
    std::istringstream stream(text);
    stream.imbue(std::locale::classic());
    double value = 0.0;
    stream >> value;
    if (stream.fail() || stream.peek() != std::char_traits<char>::eof() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::string formatNumber(double value)
{
    std::ostringstream s;
    s.imbue(std::locale::classic());
    s << value;
    return s.str();
}

struct RenderOptions
{
    std::vector<std::string> positional;
    std::map<std::string, std::string> parameterValues; // parameter name -> plain value text
    std::map<std::string, std::string> optionFor;       // parameter name -> the option that set it
    std::optional<double> targetSeconds;
    std::optional<double> targetFrames;
    std::string targetOption;
    int window = 1024;
    int bits = 32;
    bool quiet = false;
};

struct NumericOption
{
    const char* option;
    const char* parameter;
};

RenderOptions parseRenderOptions(const std::vector<std::string>& args)
{
    RenderOptions o;
    auto valueOf = [&](size_t& i) -> std::string
    {
        if (i + 1 >= args.size())
            throw Failure{kExitUsage, args[i] + " needs a value"};
        return args[++i];
    };
    auto number = [](const std::string& option, const std::string& text)
    {
        auto v = parseNumber(text);
        if (!v)
            throw Failure{kExitUsage, option + " " + text + ": not a number"};
        return *v;
    };
    const NumericOption numeric[] = {
        {"--stretch", "Stretch"}, {"--pitch", "Pitch"}, {"--voicing", "Voicing"}};
    for (size_t i = 0; i < args.size(); ++i)
    {
        const std::string& a = args[i];
        bool handled = false;
        for (const auto& n : numeric)
            if (a == n.option)
            {
                const std::string text = valueOf(i);
                number(a, text);
                o.parameterValues[n.parameter] = text;
                o.optionFor[n.parameter] = a;
                handled = true;
            }
        if (handled)
            continue;
        if (a == "--semitones")
        {
            const std::string text = valueOf(i);
            const double s = number(a, text);
            if (s < -24.0 || s > 24.0)
                throw Failure{kExitUsage, a + " " + text + ": out of range (-24 to 24)"};
            o.parameterValues["Pitch"] = formatNumber(std::pow(2.0, s / 12.0));
            o.optionFor["Pitch"] = a + " " + text;
        }
        else if (a == "--mode")
        {
            const std::string text = valueOf(i);
            if (text != "general" && text != "dialogue")
                throw Failure{kExitUsage, a + " " + text + ": must be general or dialogue"};
            o.parameterValues["Mode"] = text == "dialogue" ? "1" : "0";
            o.optionFor["Mode"] = a;
        }
        else if (a == "--formant")
        {
            const std::string text = valueOf(i);
            if (text != "on" && text != "off")
                throw Failure{kExitUsage, a + " " + text + ": must be on or off"};
            o.parameterValues["FormantPreservation"] = text == "on" ? "1" : "0";
            o.optionFor["FormantPreservation"] = a;
        }
        else if (a == "--target-length" || a == "--target-frames")
        {
            const std::string text = valueOf(i);
            const double v = number(a, text);
            if (!o.targetOption.empty())
                throw Failure{kExitUsage, "give only one of --target-length and --target-frames"};
            o.targetOption = a + " " + text;
            if (a == "--target-length")
                o.targetSeconds = v;
            else
            {
                if (v != std::floor(v))
                    throw Failure{kExitUsage, a + " " + text + ": must be a whole number of frames"};
                o.targetFrames = v;
            }
        }
        else if (a == "--window")
        {
            const std::string text = valueOf(i);
            const double v = number(a, text);
            if (v != std::floor(v) || v < 1 || v > 65536)
                throw Failure{kExitUsage, a + " " + text + ": out of range (1 to 65536 frames)"};
            o.window = static_cast<int>(v);
        }
        else if (a == "--bits")
        {
            const std::string text = valueOf(i);
            if (text != "32" && text != "24")
                throw Failure{kExitUsage, a + " " + text + ": must be 32 or 24"};
            o.bits = text == "24" ? 24 : 32;
        }
        else if (a == "--quiet" || a == "-q")
            o.quiet = true;
        else if (a.size() > 1 && a[0] == '-')
            throw Failure{kExitUsage, "unknown option '" + a + "'"};
        else
            o.positional.push_back(a);
    }
    if (o.positional.size() > 2)
        throw Failure{kExitUsage, "too many files: '" + o.positional[2] + "'"};
    if (o.targetOption.size() && o.parameterValues.count("Stretch"))
        throw Failure{kExitUsage, "give either --stretch or a TC/E target, not both"};
    return o;
}

juce::AudioBuffer<float> readClip(const juce::File& file, double& sampleRate)
{
    const std::string name = file.getFullPathName().toStdString();
    if (!file.exists())
        throw Failure{kExitFile, "cannot read '" + name + "': no such file"};
    if (file.isDirectory())
        throw Failure{kExitFile, "cannot read '" + name + "': it is a directory"};
    if (!file.hasReadAccess())
        throw Failure{kExitFile, "cannot read '" + name + "': permission denied"};
    auto stream = file.createInputStream();
    if (!stream || stream->failedToOpen())
        throw Failure{kExitFile, "cannot read '" + name + "': it cannot be opened"};
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(std::move(stream)));
    if (!reader)
        throw Failure{kExitFile, "'" + name + "' is not a WAV or AIFF audio file"};
    if (reader->numChannels < 1 || reader->numChannels > 8)
        throw Failure{kExitFile, "'" + name + "' has " + std::to_string(reader->numChannels) +
                                     " channels; 1 to 8 are supported"};
    if (!(reader->sampleRate >= 8000.0 && reader->sampleRate <= 384000.0))
        throw Failure{kExitFile, "'" + name + "' has a sample rate of " + formatNumber(reader->sampleRate) +
                                     " Hz; 8000 to 384000 Hz are supported"};
    if (reader->lengthInSamples < 1)
        throw Failure{kExitFile, "'" + name + "' holds no audio frames"};
    if (reader->lengthInSamples > std::numeric_limits<int>::max() / 4)
        throw Failure{kExitFile, "'" + name + "' is too long"};
    sampleRate = reader->sampleRate;
    juce::AudioBuffer<float> clip(static_cast<int>(reader->numChannels),
                                  static_cast<int>(reader->lengthInSamples));
    if (!reader->read(&clip, 0, clip.getNumSamples(), 0, true, true))
        throw Failure{kExitFile, "cannot read '" + name + "': the audio data is damaged"};
    return clip;
}

// Writes to a temporary file beside the target and renames it at the end, so a failure never
// leaves a partial output file.
void writeWav(const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, int bits)
{
    const std::string name = file.getFullPathName().toStdString();
    if (file.isDirectory())
        throw Failure{kExitFile, "cannot write '" + name + "': it is a directory"};
    const juce::File temporary =
        file.getSiblingFile("." + file.getFileName() + ".part").getNonexistentSibling(false);
    {
        auto stream = std::make_unique<juce::FileOutputStream>(temporary);
        if (stream->failedToOpen())
            throw Failure{kExitFile, "cannot write '" + name +
                                         "': " + stream->getStatus().getErrorMessage().toStdString()};
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(
            stream.get(), sampleRate, static_cast<unsigned int>(audio.getNumChannels()), bits, {}, 0));
        if (!writer)
        {
            stream.reset();
            temporary.deleteFile();
            throw Failure{kExitFile, "cannot write '" + name + "': the format was refused"};
        }
        stream.release(); // the writer owns it now
        const bool written =
            writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples()) && writer->flush();
        writer.reset();
        if (!written)
        {
            temporary.deleteFile();
            throw Failure{kExitFile, "cannot write '" + name + "': writing failed"};
        }
    }
    if (!temporary.moveFileTo(file))
    {
        temporary.deleteFile();
        throw Failure{kExitFile, "cannot write '" + name + "': the file could not be put in place"};
    }
}

class ProgressBar
{
public:
    explicit ProgressBar(bool enabled) : m_enabled(enabled), m_start(std::chrono::steady_clock::now()) {}
    void update(double fraction)
    {
        if (!m_enabled)
            return;
        const int percent = static_cast<int>(fraction * 100.0);
        if (percent == m_lastPercent)
            return;
        m_lastPercent = percent;
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
        const double left = fraction > 0.0 ? elapsed * (1.0 - fraction) / fraction : 0.0;
        const int width = 30;
        const int filled = static_cast<int>(fraction * width);
        std::fprintf(stderr, "\r[%s%s] %3d%%  %.1f s left ",
                     std::string(static_cast<size_t>(filled), '#').c_str(),
                     std::string(static_cast<size_t>(width - filled), '.').c_str(), percent, left);
        std::fflush(stderr);
    }
    void finish()
    {
        if (m_enabled && m_lastPercent >= 0)
            std::fprintf(stderr, "\r%60s\r", "");
    }

private:
    bool m_enabled;
    std::chrono::steady_clock::time_point m_start;
    int m_lastPercent = -1;
};

void deliverMessages()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
}

int describe()
{
    PluginHost host(kDemoSampleRate);
    std::string error;
    if (!host.load(error))
        throw Failure{kExitRender, error};
    const auto& r = host.registration();
    for (const auto& effect : r.effects)
    {
        std::printf("effect %s\n", effect.id.c_str());
        std::printf("  names:");
        for (const auto& n : effect.descriptor->names)
            std::printf(" \"%s\"", n.c_str());
        std::printf("\n  categories:");
        for (auto c : effect.descriptor->categories)
            std::printf(" %u", c);
        std::printf("\n");
        if (effect.descriptor->properties)
            for (const auto& p : effect.descriptor->properties->properties)
            {
                const uint32_t v = p.second;
                const char fourCC[5] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                                        static_cast<char>(v >> 8), static_cast<char>(v), 0};
                const bool printable =
                    v > 0xffffff &&
                    juce::String(fourCC).containsOnly("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
                if (printable)
                    std::printf("  property %d = '%s'\n", p.first, fourCC);
                else
                    std::printf("  property %d = %u\n", p.first, v);
            }
        for (const auto& proc : effect.descriptor->procs)
            std::printf("  creation procedure of kind %d (%s)\n", proc.second,
                        proc.second == AAX_ProcPtrID_Create_EffectParameters ? "effect parameters"
                        : proc.second == AAX_ProcPtrID_Create_EffectGUI      ? "GUI"
                        : proc.second == AAX_ProcPtrID_Create_HostProcessor  ? "host processor"
                                                                             : "other");
    }
    std::printf("manufacturer: %s\n", r.manufacturerName.c_str());
    std::printf("packages:");
    for (const auto& p : r.packageNames)
        std::printf(" \"%s\"", p.c_str());
    std::printf("\npackage version: 0x%08x (%u.%u.%u)\n", r.packageVersion, r.packageVersion >> 16,
                (r.packageVersion >> 8) & 0xff, r.packageVersion & 0xff);
    return 0;
}

int params()
{
    PluginHost host(kDemoSampleRate);
    std::string error;
    if (!host.load(error))
        throw Failure{kExitRender, error};
    std::printf("%-14s %-20s %-10s %-8s %s\n", "id", "name", "value", "norm.", "range");
    for (const auto& p : host.parameters())
        std::printf("%-14s %-20s %-10s %-8.4f %s to %s\n", p.id.c_str(), p.name.c_str(), p.text.c_str(),
                    p.normalised, p.minText.c_str(), p.maxText.c_str());
    return 0;
}

int render(const std::vector<std::string>& args)
{
    const RenderOptions o = parseRenderOptions(args);
    const bool demo = o.positional.empty();

    double sampleRate = kDemoSampleRate;
    juce::AudioBuffer<float> clip;
    juce::File inFile, outFile;
    if (demo)
    {
        clip = makeDemoSignal(sampleRate, 4.0);
        const juce::File temp = juce::File::getSpecialLocation(juce::File::tempDirectory);
        inFile = temp.getChildFile("fluxano-demo-input.wav");
        outFile = temp.getChildFile("fluxano-demo.wav");
        writeWav(inFile, clip, sampleRate, 32);
    }
    else
    {
        inFile = juce::File::getCurrentWorkingDirectory().getChildFile(juce::String(o.positional[0]));
        clip = readClip(inFile, sampleRate);
        outFile = o.positional.size() > 1
                      ? juce::File::getCurrentWorkingDirectory().getChildFile(juce::String(o.positional[1]))
                      : inFile.getSiblingFile(inFile.getFileNameWithoutExtension() + "-fluxano.wav");
    }
    if (outFile == inFile)
        throw Failure{kExitUsage, "the output would overwrite the input '" +
                                      inFile.getFullPathName().toStdString() + "'"};

    PluginHost host(sampleRate);
    std::string error;
    if (!host.load(error))
        throw Failure{kExitRender, error};

    // Parameter values are checked against the ranges the plug-in itself reports.
    const auto table = host.parameters();
    for (const auto& [name, text] : o.parameterValues)
    {
        const auto it =
            std::find_if(table.begin(), table.end(), [&](const ParameterInfo& p) { return p.name == name; });
        if (it == table.end())
            throw Failure{kExitRender, "the plug-in has no parameter \"" + name + "\""};
        const double value = *parseNumber(text);
        const double low = parseNumber(it->minText).value_or(0.0),
                     high = parseNumber(it->maxText).value_or(1.0);
        const std::string& option = o.optionFor.at(name);
        if (value < low || value > high)
        {
            const bool semitones = option.rfind("--semitones", 0) == 0;
            throw Failure{kExitUsage,
                          (semitones ? option + " gives pitch " + formatNumber(value) : option + " " + text) +
                              ": out of range (" + it->minText + " to " + it->maxText + ")"};
        }
        if (const AAX_Result r = host.setParameterFromText(it->id, text))
            throw Failure{kExitRender, "the plug-in refused " + option + " (" + describeResult(r) + ")"};
    }
    deliverMessages(); // the plug-in's own parameter links run on the message thread

    if (!o.targetOption.empty())
    {
        const double target = o.targetFrames ? *o.targetFrames : std::round(*o.targetSeconds * sampleRate);
        if (target < 1.0)
            throw Failure{kExitUsage, o.targetOption + ": the target must be at least 1 frame"};
        const double factor = target / clip.getNumSamples();
        if (factor < 0.25 || factor > 4.0)
            throw Failure{kExitUsage, o.targetOption + ": gives a stretch of " + formatNumber(factor) +
                                          ", out of range (0.25 to 4)"};
        if (const AAX_Result r = host.setTCELengths(clip.getNumSamples(), static_cast<int64_t>(target)))
            throw Failure{kExitRender, "the plug-in refused the TC/E lengths (" + describeResult(r) + ")"};
        deliverMessages();
    }

    ProgressBar bar(!o.quiet && isatty(2));
    juce::AudioBuffer<float> output;
    const auto started = std::chrono::steady_clock::now();
    const auto result = host.render(clip, o.window, output, [&bar](double f) { bar.update(f); });
    bar.finish();
    if (!result.error.empty())
        throw Failure{kExitRender, result.error};
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    writeWav(outFile, output, sampleRate, o.bits);

    std::string stretchText, pitchText, modeText;
    for (const auto& p : host.parameters())
    {
        if (p.name == "Stretch")
            stretchText = p.text;
        else if (p.name == "Pitch")
            pitchText = p.text;
        else if (p.name == "Mode")
            modeText = p.normalised >= 1.0 ? "dialogue" : "general";
    }
    if (demo && !o.quiet)
        std::printf("demo signal written to %s\n", inFile.getFullPathName().toRawUTF8());
    std::printf("wrote %s: %d frames from %d (%d ch, %s Hz), stretch %s, pitch %s, %s mode, %.2f s\n",
                outFile.getFullPathName().toRawUTF8(), output.getNumSamples(), clip.getNumSamples(),
                clip.getNumChannels(), formatNumber(sampleRate).c_str(), stretchText.c_str(),
                pitchText.c_str(), modeText.c_str(), seconds);
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help")
    {
        std::fputs(kUsage, args.empty() ? stderr : stdout);
        return args.empty() ? kExitUsage : 0;
    }
    const std::string command = args[0];
    args.erase(args.begin());
    const juce::ScopedJuceInitialiser_GUI juce;
    try
    {
        if (command == "describe" && args.empty())
            return describe();
        if (command == "params" && args.empty())
            return params();
        if (command == "render")
        {
            if (std::find(args.begin(), args.end(), "--help") != args.end())
            {
                std::fputs(kUsage, stdout);
                return 0;
            }
            return render(args);
        }
        throw Failure{kExitUsage, "unknown command '" + command + (args.empty() ? "" : " " + args[0]) +
                                      "' (describe, params or render)"};
    }
    catch (const Failure& f)
    {
        std::fprintf(stderr, "fluxano-host: error: %s\n", f.message.c_str());
        return f.exitCode;
    }
    catch (const std::bad_alloc&)
    {
        std::fprintf(stderr, "fluxano-host: error: out of memory\n");
        return kExitRender;
    }
}
