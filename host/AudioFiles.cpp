/*
 * Reads a WAV or AIFF clip into memory and writes audio out as WAV, turning every refusal into a
 * Failure whose message names the file. readClip checks the path, opens it through JUCE's basic
 * formats, and bounds channels, rate and length before reading all frames. writeWav writes to a
 * hidden temporary sibling and moves it over the target only after the writer has finished.
 */
#include "AudioFiles.h"

#include "Failure.h"
#include "Options.h"

#include <limits>

namespace fluxanohost
{
juce::AudioBuffer<float> readClip(const juce::File& file, double& sampleRate)
{
    const std::string name = file.getFullPathName().toStdString();
    // The checks run in this order, so the message names the first thing wrong with the path
    // before any opening is tried.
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
    // Written as a negated range so that a NaN rate also fails.
    if (!(reader->sampleRate >= 8000.0 && reader->sampleRate <= 384000.0))
        throw Failure{kExitFile, "'" + name + "' has a sample rate of " + formatNumber(reader->sampleRate) +
                                     " Hz; 8000 to 384000 Hz are supported"};
    if (reader->lengthInSamples < 1)
        throw Failure{kExitFile, "'" + name + "' holds no audio frames"};
    // The frame count must fit an int for the buffer; the limit is int's maximum divided by four,
    // 536870911 frames.
    if (reader->lengthInSamples > std::numeric_limits<int>::max() / 4)
        throw Failure{kExitFile, "'" + name + "' is too long"};
    sampleRate = reader->sampleRate;
    juce::AudioBuffer<float> clip(static_cast<int>(reader->numChannels),
                                  static_cast<int>(reader->lengthInSamples));
    if (!reader->read(&clip, 0, clip.getNumSamples(), 0, true, true))
        throw Failure{kExitFile, "cannot read '" + name + "': the audio data is damaged"};
    return clip;
}

void writeWav(const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, int bits)
{
    const std::string name = file.getFullPathName().toStdString();
    if (file.isDirectory())
        throw Failure{kExitFile, "cannot write '" + name + "': it is a directory"};
    // A hidden name beside the target, made unique so that no existing file is overwritten; the
    // target itself is touched only by the final move.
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
            // The stream is closed before its file is deleted.
            stream.reset();
            temporary.deleteFile();
            throw Failure{kExitFile, "cannot write '" + name + "': the format was refused"};
        }
        stream.release(); // the writer owns it now
        const bool written =
            writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples()) && writer->flush();
        // Destroying the writer finishes the file and closes its stream before the file is moved
        // or removed.
        writer.reset();
        if (!written)
        {
            temporary.deleteFile();
            throw Failure{kExitFile, "cannot write '" + name + "': writing failed"};
        }
    }
    // Only a fully written temporary is moved over the target, so a failed write never leaves a
    // partial file under the target's name.
    if (!temporary.moveFileTo(file))
    {
        temporary.deleteFile();
        throw Failure{kExitFile, "cannot write '" + name + "': the file could not be put in place"};
    }
}

} // namespace fluxanohost
