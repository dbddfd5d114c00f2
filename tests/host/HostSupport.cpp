/*
 * Loads the built plug-in through JUCE's VST3 hosting for the tests, and carries the two
 * command-line tools. An instance comes from loadPlugin and must go through prepare before it
 * processes audio; loadPrepared does both. Parameters are named by their text ids, which are
 * hashed to find the hosted parameter, while parameterTable supplies the ranges that convert
 * between plain and normalised values. render streams a file through the plug-in, and writeNoise
 * makes a repeatable input for it.
 */
#include "HostSupport.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <iostream>

namespace sv::host
{
namespace
{
/** Replaces a file with a WAV of the buffer; 0 on success, else 1 with a message. */
int writeWav (const juce::File& file, const juce::AudioBuffer<float>& buffer, double rate, int bits)
{
    // FileOutputStream appends to an existing file, so an old one has to go first.
    file.deleteFile();
    juce::WavAudioFormat wav;
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), rate, (unsigned int)buffer.getNumChannels(), bits, {}, 0));
    // A writer that was created owns the stream and deletes it, so the unique_ptr must let go.
    // Without a writer the stream is still ours and is freed here.
    if (writer != nullptr)
        stream.release();
    if (writer == nullptr || !writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples()))
    {
        std::cerr << "cannot write " << file.getFullPathName() << "\n";
        return 1;
    }
    return 0;
}
} // namespace

juce::File pluginFile()
{
#if JUCE_WINDOWS
    // Given relative to this program, so that the test tree can move (to a Windows machine, say).
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile)
        .getParentDirectory()
        .getChildFile (SV_VST3_MODULE);
#else
    return juce::File (SV_VST3_BUNDLE);
#endif
}

juce::String vst3ParameterId (const char* id)
{
    // JUCE's VST3 wrapper derives the parameter's number from the same string hash, with the top
    // bit cleared to stay in the range hosts accept. A hash of -1, for example, becomes
    // 2147483647.
    const auto hash = static_cast<juce::uint32> (juce::String (id).hashCode()) & 0x7fffffffu;
    return juce::String (hash);
}

std::unique_ptr<juce::AudioPluginInstance> loadPlugin (double sampleRate, int blockSize, juce::String& error)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, pluginFile().getFullPathName());
    if (types.isEmpty())
    {
        error = "no plug-in found in " + pluginFile().getFullPathName();
        return {};
    }
    // Takes the first class found. On failure the result is null and the format puts the reason in
    // error.
    return format.createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
}

void prepare (juce::AudioPluginInstance& plugin, double sampleRate, int blockSize)
{
    plugin.setRateAndBufferSizeDetails (sampleRate, blockSize);
    plugin.prepareToPlay (sampleRate, blockSize);
    // Gives messages posted during preparation 50 ms to be delivered, so call this on the message
    // thread.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
}

std::unique_ptr<juce::AudioPluginInstance> loadPrepared()
{
    juce::String error;
    auto plugin = loadPlugin (48000.0, 256, error);
    // EXPECT records the failure but does not stop the test, so callers must still check for null.
    EXPECT_NE (plugin, nullptr) << error;
    if (plugin != nullptr)
        prepare (*plugin, 48000.0, 256);
    return plugin;
}

// Maps the normalised value linearly onto the table's range: 0.25 in a range of 20 to 120 reads as
// 45. An id that is missing from the table or the plug-in gives -1000.
float plainValue (juce::AudioPluginInstance& plugin, const char* id)
{
    for (const auto& info : parameterTable)
        if (juce::String (id) == info.id)
            if (auto* parameter = findParameter (plugin, id))
                return info.minimum + parameter->getValue() * (info.maximum - info.minimum);
    return -1000.0f;
}

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const char* id)
{
    const auto wanted = vst3ParameterId (id);
    for (int i = 0; i < plugin.getParameters().size(); ++i)
        if (auto* p = plugin.getHostedParameter (i); p != nullptr && p->getParameterID() == wanted)
            return p;
    return nullptr;
}

bool setPlainValue (juce::AudioPluginInstance& plugin, const juce::String& id, float value)
{
    for (const auto& info : parameterTable)
    {
        if (id != info.id)
            continue;
        auto* p = findParameter (plugin, info.id);
        if (p == nullptr)
            return false;
        // The inverse of plainValue. In a range of 0 to 10, 5 becomes 0.5, while 12 becomes 1.2
        // and is limited to 1.
        const float normalised = (value - info.minimum) / (info.maximum - info.minimum);
        p->setValue (juce::jlimit (0.0f, 1.0f, normalised));
        return true;
    }
    return false;
}

// Returns 0 on success, 1 when a file, the plug-in or its layout fails, and 2 for bad arguments.
int render (const juce::StringArray& args)
{
    if (args.size() < 2)
    {
        std::cerr << "usage: sv_host render <input.wav> <output.wav> [id=value ...] [tail=seconds] [bits=16|24|32]\n";
        return 2;
    }

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const juce::File inFile = juce::File::getCurrentWorkingDirectory().getChildFile (args[0]);
    const juce::File outFile = juce::File::getCurrentWorkingDirectory().getChildFile (args[1]);
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (inFile));
    if (reader == nullptr)
    {
        std::cerr << "cannot read " << inFile.getFullPathName() << "\n";
        return 1;
    }

    const double rate = reader->sampleRate;
    // From a file with more than two channels, the first two are used.
    const int inputChannels = juce::jlimit (1, 2, (int)reader->numChannels);
    constexpr int block = 512;

    juce::String error;
    auto plugin = loadPlugin (rate, block, error);
    if (plugin == nullptr)
    {
        std::cerr << error << "\n";
        return 1;
    }

    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (inputChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    // The layout has to be settled before prepare, as buses cannot change while the plug-in is
    // active.
    if (!plugin->setBusesLayout (layout))
    {
        std::cerr << "layout refused\n";
        return 1;
    }

    double tailSeconds = 3.0;
    int bits = 24;
    for (int i = 2; i < args.size(); ++i)
    {
        const auto id = args[i].upToFirstOccurrenceOf ("=", false, false);
        const auto value = args[i].fromFirstOccurrenceOf ("=", false, false);
        // A bits value outside the three choices falls through to the parameter lookup, so bits=20
        // is treated as a parameter named "bits".
        if (id == "tail")
            tailSeconds = juce::jmax (0.0, value.getDoubleValue());
        else if (id == "bits" && (value == "16" || value == "24" || value == "32"))
            bits = value.getIntValue(); // 32: the samples as they are, in floating point
        else if (!setPlainValue (*plugin, id, value.getFloatValue()))
        {
            std::cerr << "unknown parameter " << id << "\n";
            return 2;
        }
    }

    prepare (*plugin, rate, block);
    // Read after prepare, because a plug-in may settle its latency from the sample rate.
    const int latency = plugin->getLatencySamples();
    const auto inputLength = (juce::int64)reader->lengthInSamples;
    const auto outputLength = inputLength + (juce::int64) (tailSeconds * rate);

    juce::AudioBuffer<float> input (inputChannels, (int)inputLength);
    // The last two flags choose the left and right source channels; the right one is read just for
    // stereo.
    reader->read (&input, 0, (int)inputLength, 0, true, inputChannels > 1);

    juce::AudioBuffer<float> output (2, (int)outputLength);
    // Two channels even for mono input, because processBlock writes the stereo output over the
    // input.
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    // Runs past the output's end by the latency, so the delayed last samples still come out. With
    // a latency of 100, sample 100 of the stream lands at output 0; for 1000 output samples the
    // blocks start at 0, 512 and 1024, and the surplus is dropped by the range check.
    for (juce::int64 pos = 0; pos < outputLength + latency; pos += block)
    {
        // The buffer still holds the previous block's output. Clearing it also supplies the
        // silence that follows the input while the tail rings out.
        buffer.clear();
        for (int c = 0; c < inputChannels; ++c)
            for (int i = 0; i < block; ++i)
                if (pos + i < inputLength)
                    buffer.setSample (c, i, input.getSample (c, (int)(pos + i)));
        plugin->processBlock (buffer, midi);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block; ++i)
                if (const auto at = pos + i - latency; at >= 0 && at < outputLength)
                    output.setSample (c, (int)at, buffer.getSample (c, i));
    }
    plugin->releaseResources();

    return writeWav (outFile, output, rate, bits);
}

int writeNoise (const juce::StringArray& args)
{
    if (args.isEmpty())
    {
        std::cerr << "usage: sv_host noise <output.wav> [seconds] [rate] [channels]\n";
        return 2;
    }
    const double seconds = args.size() > 1 ? args[1].getDoubleValue() : 0.5;
    const double rate = args.size() > 2 ? args[2].getDoubleValue() : 48000.0;
    const int channels = args.size() > 3 ? juce::jlimit (1, 2, args[3].getIntValue()) : 2;
    // At least one sample, even when seconds is zero or negative.
    const int length = juce::jmax (1, (int)(seconds * rate));

    // Integer noise scaled by a power of two: exact on every platform, with quiet gaps
    // between loud bursts, so that the transformers, the clipper and the ducker all work.
    juce::AudioBuffer<float> noise (channels, length);
    // The fixed seed gives the same noise on each run, so renders can be compared.
    juce::Random random (20250);
    for (int i = 0; i < length; ++i)
    {
        // Bursts last 4800 samples, 0.1 s at 48 kHz, and repeat after four: sample 10000 is in
        // burst 2, which is silent. The default 24000 samples hold one full cycle and a second
        // loud burst.
        const int burst = (i / 4800) % 4;
        const float level = burst == 0 ? 1.0f : burst == 1 ? 0.125f : burst == 2 ? 0.0f : 0.5f;
        for (int c = 0; c < channels; ++c)
            noise.setSample (c, i, level * (float)(random.nextInt (65536) - 32768) * (1.0f / 32768.0f));
    }

    // 32 bits means floating point here, which stores the scaled integers without rounding.
    return writeWav (juce::File::getCurrentWorkingDirectory().getChildFile (args[0]), noise, rate, 32);
}
} // namespace sv::host
