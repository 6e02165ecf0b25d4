// The render command: reads the clip, applies the options as a host would, renders through the
// host processor and writes the output.

#include "AudioFiles.h"
#include "Commands.h"
#include "DemoSignal.h"
#include "Failure.h"
#include "Options.h"
#include "PluginHost.h"
#include "Progress.h"

#include <EffectDescription.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <unistd.h>

namespace fluxanohost
{
int render(const std::vector<std::string>& args)
{
    const RenderOptions o = parseRenderOptions(args);
    const bool demo = o.positional.empty();

    double sampleRate = kDefaultSampleRate;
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

    applyParameterOptions(host, o);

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
    if (const int64_t replaced = brenvik::fluxanoAAX::replacedInputSamples(host.effectParameters()))
        std::fprintf(stderr, "%s: %lld samples were not finite or out of range and were replaced\n",
                     inFile.getFullPathName().toRawUTF8(), static_cast<long long>(replaced));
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
} // namespace fluxanohost
