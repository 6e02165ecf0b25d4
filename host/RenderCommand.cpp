// The render command: opens the clip, checks where the output goes, applies the options as a host
// would, then renders through the host processor while the output is written window by window.
// Everything that can be refused is refused before the first frame is read.

#include "Commands.h"
#include "DemoSignal.h"
#include "Failure.h"
#include "FileName.h"
#include "InputClip.h"
#include "Options.h"
#include "OutputFile.h"
#include "PluginHost.h"
#include "Progress.h"
#include "WavWriter.h"

#include <EffectDescription.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <unistd.h>

namespace fluxanohost
{
namespace
{
// The TC/E target in frames, checked against the clip; -1 without one.
int64_t checkedTarget(const RenderOptions& o, int64_t clipFrames, double sampleRate)
{
    // An empty option name means no target was given, and -1 is returned.
    if (o.targetOption.empty())
        return -1;
    // A frame count is taken as given, and seconds are rounded at the clip's rate, e.g. 2.5 s at
    // 44100 Hz gives 110250 frames.
    const double target = o.targetFrames ? *o.targetFrames : std::round(*o.targetSeconds * sampleRate);
    if (target < 1.0)
        throw Failure{kExitUsage, o.targetOption + ": the target must be at least 1 frame"};
    // A 44100-frame clip with a target of 220500 frames gives a factor of 5 and is refused.
    const double factor = target / static_cast<double>(clipFrames);
    if (factor < 0.25 || factor > 4.0)
        throw Failure{kExitUsage, o.targetOption + ": gives a stretch of " + formatNumber(factor) +
                                      ", out of range (0.25 to 4)"};
    return static_cast<int64_t>(target);
}

// IN's name with "-fluxano.wav" for its extension, beside IN as the system finds it: only the
// last part of the name changes, so "lnk/../take.wav" gives "lnk/../take-fluxano.wav".
std::string defaultOutputFor(const std::string& inName)
{
    const std::string last = lastPartOf(inName);
    // Without a dot the whole last part is kept, so "take" gives "take-fluxano.wav".
    const auto dot = last.find_last_of('.');
    return inName.substr(0, inName.size() - last.size()) + last.substr(0, dot) + "-fluxano.wav";
}

std::string optionText(const RenderOptions& o, const std::string& parameter)
{
    const auto option = o.optionFor.find(parameter);
    // A parameter set by an option is named as the option and value were given; otherwise by the
    // parameter's own name.
    return option == o.optionFor.end() ? parameter : option->second + " " + o.parameterValues.at(parameter);
}
} // namespace

int render(const std::vector<std::string>& args)
{
    const RenderOptions o = parseRenderOptions(args);
    const bool demo = o.positional.empty();

    std::unique_ptr<ClipSource> clip;
    std::unique_ptr<OutputFile> output;
    std::string inputWarning;
    std::string inName;
    if (demo)
    {
        // The demo renders 4 seconds of signal from memory, and the same signal is written as a
        // 32-bit WAV so the input can be heard beside the output.
        auto audio = makeDemoSignal(kDefaultSampleRate, 4.0);
        const std::string folder = makeDemoFolder();
        inName = folder + "/fluxano-demo-input.wav";
        writeWavFile(inName, audio, kDefaultSampleRate, 32);
        clip = std::make_unique<MemoryClip>(std::move(audio), kDefaultSampleRate);
        output = std::make_unique<OutputFile>(folder + "/fluxano-demo.wav");
    }
    else
    {
        // The output name is checked before the input file is opened.
        if (o.positional.size() > 1)
            checkNamedAsWav(o.positional[1]);
        inName = absoluteName(o.positional[0]);
        auto file = std::make_unique<FileClip>(inName, inputWarning);
        const std::string outName =
            o.positional.size() > 1 ? outputFileNamed(o.positional[1]) : defaultOutputFor(inName);
        output = std::make_unique<OutputFile>(outName, &file->identity(), inName);
        clip = std::move(file);
    }
    const double sampleRate = clip->sampleRate();
    const int channels = clip->channels();

    // The plug-in is run at the clip's own sample rate.
    PluginHost host(sampleRate);
    std::string error;
    if (!host.load(error))
        throw Failure{kExitRender, error};
    // Parameter options go in after load and before the TC/E lengths and the output bounds, so
    // both see the final parameter values.
    applyParameterOptions(host, o);
    const int64_t target = checkedTarget(o, clip->frames(), sampleRate);
    if (target >= 0)
    {
        if (const AAX_Result r = host.setTCELengths(clip->frames(), target))
            throw Failure{kExitRender, "the plug-in refused the TC/E lengths (" + describeResult(r) + ")"};
        // Messages the plug-in posted on receiving the chunk are delivered before the output
        // bounds are asked for.
        deliverMessages();
    }

    const auto bounds = host.prepareRender(*clip);
    if (!bounds.error.empty())
        throw Failure{kExitRender, bounds.error};
    const int64_t outputFrames = bounds.outputFrames;
    // An output under 1 frame is blamed on the Stretch setting, naming the option when one set it.
    if (outputFrames < 1)
        throw Failure{kExitUsage, optionText(o, "Stretch") + ": the target must be at least 1 frame"};
    // The frame limit depends on the bit depth, so the same render may fit at 24 bits and not at
    // 32.
    if (outputFrames > wavFrameLimit(channels, o.bits))
        throw Failure{kExitFile, "cannot write '" + output->name() + "': " + std::to_string(outputFrames) +
                                     " frames of " + std::to_string(channels) +
                                     (channels == 1 ? " channel at " : " channels at ") +
                                     std::to_string(o.bits) +
                                     " bits are more than the 4 GB a WAV file holds"};

    if (!inputWarning.empty())
        warn(inputWarning);
    if (const std::string unused = ineffectiveOptions(host, o); !unused.empty())
        warn(unused);
    // For a target of 100000 frames and an output of 100003, this warns of 3 more frames.
    if (target >= 0 && outputFrames != target)
    {
        const int64_t off = outputFrames - target;
        warn("the output has " + std::to_string(outputFrames) + " frames, " +
             std::to_string(std::llabs(off)) + (off > 0 ? " more" : " fewer") + " than the target of " +
             std::to_string(target) + " (the plug-in carries the stretch in single precision)");
    }

    // The output is created only after every check has passed.
    output->create();
    WavWriter writer(*output, sampleRate, channels, o.bits);
    ProgressBar bar(!o.quiet && isatty(2));
    const auto started = std::chrono::steady_clock::now();
    PluginHost::RenderResult result;
    try
    {
        result = host.render(
            o.window, [&writer](const float* const* audio, int frames) { writer.write(audio, frames); },
            [&bar](double f) { bar.update(f); });
    }
    catch (...)
    {
        // The bar is cleared before the failure propagates, so its message does not land on the
        // progress line.
        bar.finish();
        throw;
    }
    bar.finish();
    if (!result.error.empty())
        throw Failure{result.clipUnreadable ? kExitFile : kExitRender, result.error};
    if (const int64_t replaced = brenvik::fluxanoAAX::replacedInputSamples(host.effectParameters()))
        warn("'" + inName + "': " + countOf(replaced, "sample was", "samples were") +
             " not finite or out of range and " + (replaced == 1 ? "was" : "were") + " replaced");
    // The header is completed before the file is committed; a failure in finish throws before
    // commit.
    writer.finish();
    output->commit();
    if (const int64_t clipped = writer.clippedSamples())
        warn("'" + output->name() + "': " + countOf(clipped, "sample was", "samples were") +
             " beyond full scale and " + (clipped == 1 ? "was" : "were") + " clipped to it in the " +
             std::to_string(o.bits) + "-bit output; --bits 32 keeps " + (clipped == 1 ? "it" : "them"));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    std::string stretchText, pitchText, modeText;
    // The summary uses the plug-in's own texts for the values, and treats Mode at normalised 1 or
    // above as dialogue.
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
        std::printf("demo signal written to %s\n", inName.c_str());
    std::printf("wrote %s: %lld frames from %lld (%d ch, %s Hz), stretch %s, pitch %s, %s mode, %.2f s\n",
                output->name().c_str(), static_cast<long long>(result.outputFrames),
                static_cast<long long>(clip->frames()), channels, formatNumber(sampleRate).c_str(),
                stretchText.c_str(), pitchText.c_str(), modeText.c_str(), seconds);
    return 0;
}
} // namespace fluxanohost
