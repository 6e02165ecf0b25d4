/*
 * Builds the demo clip and the private folder a demo render writes into. makeDemoSignal fills a
 * two-channel buffer in two halves, a chord with noise clicks and then a pulse train through two
 * resonators, each half faded in and out. The vowel half is then normalised and copied to the
 * right channel. makeDemoFolder makes a fresh folder under the temporary folder with mkdtemp and
 * returns its absolute name.
 */
#include "DemoSignal.h"

#include "Failure.h"
#include "FileKind.h"
#include "FileName.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace fluxanohost
{
juce::AudioBuffer<float> makeDemoSignal(double sampleRate, double seconds)
{
    // The length truncates: 44100 Hz for 2.5 s gives 110250 frames, so each half is 55125 frames.
    const int frames = static_cast<int>(sampleRate * seconds);
    juce::AudioBuffer<float> buffer(2, frames);
    buffer.clear();
    const double twoPi = juce::MathConstants<double>::twoPi;
    const int half = frames / 2;

    // First half: an A major chord with a click every quarter second.
    const double chord[] = {220.0, 277.18, 329.63, 440.0};
    // A fixed seed makes the click noise, and so every demo, the same from run to run.
    juce::Random random(1);
    for (int i = 0; i < half; ++i)
    {
        const double t = i / sampleRate;
        double v = 0.0;
        for (double f : chord)
            v += 0.12 * std::sin(twoPi * f * t);
        // A 20 ms linear ramp at both ends of the half: at 48000 Hz the first 960 frames rise from
        // 0 to 1, so the half starts and ends without a step.
        const double fade = std::min(1.0, std::min(i, half - i) / (0.02 * sampleRate));
        // Each click is 10 ms of noise after every quarter-second mark, decaying by e^-6 over that
        // time; both channels get the same click.
        const double sinceClick = std::fmod(t, 0.25);
        const double click =
            sinceClick < 0.01 ? 0.6 * std::exp(-sinceClick * 600.0) * (random.nextFloat() * 2.0 - 1.0) : 0.0;
        buffer.setSample(0, i, static_cast<float>(v * fade + click));
        buffer.setSample(1, i, static_cast<float>(0.9 * v * fade + click));
    }

    // Second half: a vowel "ah" on a gliding pitch: a pulse train through two formant resonators.
    double phase = 0.0;
    double y1[2] = {0, 0}, y2[2] = {0, 0};
    const double formants[2] = {730.0, 1090.0};
    const double bandwidth = 90.0;
    for (int i = half; i < frames; ++i)
    {
        const double t = (i - half) / sampleRate;
        const double f0 = 120.0 + 20.0 * std::sin(twoPi * 0.5 * t);
        // Phase counts periods of f0, and each time it passes 1 a single unit impulse is emitted:
        // at 120 Hz and 48000 Hz, one pulse every 400 frames.
        phase += f0 / sampleRate;
        double excitation = 0.0;
        if (phase >= 1.0)
        {
            phase -= 1.0;
            excitation = 1.0;
        }
        double out = 0.0;
        for (int k = 0; k < 2; ++k)
        {
            // Each formant is a two-pole resonator with poles at radius r, which sets the
            // bandwidth; a1 places the peak at the formant frequency. y1 and y2 carry each
            // resonator's last two outputs from frame to frame.
            const double r = std::exp(-juce::MathConstants<double>::pi * bandwidth / sampleRate);
            const double a1 = 2.0 * r * std::cos(twoPi * formants[k] / sampleRate);
            const double a2 = -r * r;
            const double y = excitation + a1 * y1[k] + a2 * y2[k];
            y2[k] = y1[k];
            y1[k] = y;
            out += y;
        }
        const double fade = std::min(1.0, std::min(i - half, frames - i) / (0.02 * sampleRate));
        buffer.setSample(0, i, static_cast<float>(out * fade));
    }
    // The resonators' gain depends on the sample rate, so the vowel half is scaled to a peak of
    // 0.5; a silent half is left as it is rather than divided by zero.
    const float peak = buffer.getMagnitude(0, half, frames - half);
    if (peak > 0.0f)
        buffer.applyGain(0, half, frames - half, 0.5f / peak);
    // Only channel 0 was written for the vowel, so this makes the vowel identical on both
    // channels.
    buffer.copyFrom(1, half, buffer, 0, half, frames - half);
    return buffer;
}

std::string makeDemoFolder()
{
    const char* temporary = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp.
    std::string folder = temporary != nullptr && *temporary != 0 ? temporary : "/tmp";
    folder = absoluteName(folder);
    // A slash is added only when the folder lacks one, so "/" gives "/fluxano-demo-XXXXXX";
    // mkdtemp requires the trailing six X's.
    std::string name = folder + (folder.back() == '/' ? "" : "/") + "fluxano-demo-XXXXXX";
    // mkdtemp rewrites the X's in place, so it needs a writable, null-terminated copy of the name.
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back(0);
    if (::mkdtemp(buffer.data()) == nullptr)
        throw Failure{kExitFile,
                      "cannot make a folder for the demo in '" + folder + "': " + systemError(errno)};
    return buffer.data();
}
} // namespace fluxanohost
