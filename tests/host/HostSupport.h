#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>

namespace sv::host
{
/** One of the plug-in's own parameters as the host sees it: string ID, name and plain range. */
struct ParameterInfo
{
    const char* id;
    const char* name;
    float minimum;
    float maximum;
};

/** The 22 parameters in the host's order. */
inline constexpr std::array<ParameterInfo, 22> parameterTable{{
    {"program", "Program", 0.0f, 4.0f},
    {"lowpass", "Lowpass", 0.0f, 7.0f},
    {"delay", "Reflections delay", 0.0f, 999.0f},
    {"ampl", "Reflections amplitude", 0.0f, 10.0f},
    {"lf", "Decay LF", 0.0f, 15.0f},
    {"rt", "Decay RT", 0.0f, 15.0f},
    {"hf", "Decay HF", 0.0f, 10.0f},
    {"mix", "Mix", 0.0f, 1.0f},
    {"pan", "Pan", -1.0f, 1.0f},
    {"stereoWidth", "Stereo width", 0.0f, 200.0f},
    {"inputGain", "Input", 0.0f, 1.0f},
    {"outputGain", "Output", 0.0f, 1.0f},
    {"power", "Power", 0.0f, 1.0f},
    {"link", "Link input/output", 0.0f, 1.0f},
    {"transformer", "Transformer", 0.0f, 1.0f},
    {"trueStereo", "True stereo", 0.0f, 1.0f},
    {"sixteenBit", "16-bit processing", 0.0f, 1.0f},
    {"duckEnabled", "Ducker", 0.0f, 1.0f},
    {"duckRangeDb", "Ducker range", -60.0f, 0.0f},
    {"duckThresholdDb", "Ducker threshold", -80.0f, 0.0f},
    {"duckAttackMs", "Ducker attack", 0.0f, 1000.0f},
    {"duckReleaseMs", "Ducker release", 0.0f, 1000.0f},
}};

/** What JUCE's VST3 hosting loads of the built plug-in: the SOLVANE.vst3 bundle, or on Windows
    the module inside it (JUCE 7's Windows hosting takes only the module's path). */
juce::File pluginFile();

/** The VST3 parameter ID JUCE's client gives a string ID (its hash, top bit cleared). */
juce::String vst3ParameterId (const char* id);

/** Loads the plug-in through JUCE's VST3 hosting; null with an error message on failure. */
std::unique_ptr<juce::AudioPluginInstance> loadPlugin (double sampleRate, int blockSize, juce::String& error);

/** Prepares the plug-in, then lets the message loop deliver its asynchronous latency report. */
void prepare (juce::AudioPluginInstance& plugin, double sampleRate, int blockSize);

/** Loads the plug-in and prepares it for 48 kHz and blocks of 256; null (with a failed
    expectation) when it cannot be loaded. */
std::unique_ptr<juce::AudioPluginInstance> loadPrepared();

/** The host's view of a parameter in its own plain range; -1000 for an unknown ID. */
float plainValue (juce::AudioPluginInstance& plugin, const char* id);

/** The hosted parameter of a string ID, or null. */
juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const char* id);

/** Sets a parameter to a plain value of its range (a step, a switch 0/1, or a value); false if unknown. */
bool setPlainValue (juce::AudioPluginInstance& plugin, const juce::String& id, float value);

/** Renders a WAV file through the plug-in: args are input, output and optional id=value settings. */
int render (const juce::StringArray& args);

/** Writes a test input WAV (32-bit float): args are the output, then optional seconds (0.5),
    rate (48000) and channel count (2). Bursts of seeded noise, the same on every platform. */
int writeNoise (const juce::StringArray& args);
} // namespace sv::host
