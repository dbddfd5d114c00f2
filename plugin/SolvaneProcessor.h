#pragma once

#include "dsp/ReverbEngine.h"
#include "plugin/OutputStage.h"
#include "presets/PresetManager.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

/** The plug-in's audio processor: parameters, the two reverb engines, the output stage
    and the input meter. */
class SolvaneProcessor : public juce::AudioProcessor
{
public:
    /** What the engines were last told: the rounded program, the 16-bit switch and the
        clamped lever steps. A program of -1 means nothing was sent since the last
        invalidation. */
    struct SettingsKey
    {
        std::int32_t program = -1;
        bool sixteenBit = false;
        std::array<std::int32_t, 6> steps{};

        bool operator== (const SettingsKey&) const = default;
    };

    /** Keys of the state's "UI" child: editor and instance settings that travel with the state. */
    struct UiProps
    {
        static inline const juce::Identifier node{"UI"};
        static inline const juce::Identifier width{"width"};
        static inline const juce::Identifier tooltipsOn{"tooltipsOn"};
        static inline const juce::Identifier meterCal{"meterCal"};
        static inline const juce::Identifier preset{"preset"};
    };

    /** The largest block the processor prepares for; a host's larger maximum is processed in
        chunks of this size. */
    static constexpr int maxPreparedBlock = sv::dsp::DeviceBridge::maxBlock;
    /** The editor width a state without one gives, in pixels. */
    static constexpr int defaultUiWidth = 1398;

    SolvaneProcessor();
    ~SolvaneProcessor() override;

    const juce::String getName() const override { return "SOLVANE"; }
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    /** Silences everything that sounds (engines, output stage, dry lines, meter) and snaps the
        ramps to their parameters, as a fresh prepare would, without allocating; parameters and
        settings stay. JUCE's VST3 client calls it when the host stops processing. */
    void reset() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    /** The host's own bypass: the raw input delayed by the latency, as with power off. */
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    double getTailLengthSeconds() const override { return 21.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    /** The one program hosts list; a nameless one fails hosts' program scans. */
    const juce::String getProgramName (int) override { return "Default"; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /** Reads the parameters once and hands them to the engines, the ramps, the ducker
        and the transformer models. Audio thread, or prepareToPlay. */
    void applyParameters() noexcept;

    /** The key the current raw values give; a non-finite value counts as its default. */
    SettingsKey currentKey() const noexcept;
    /** The engine settings record of a key. */
    static sv::dsp::Settings settingsFor (const SettingsKey& key) noexcept;

    /** Sets the meter calibration index (clamped to 0..5), then its converter full scale. */
    void applyMeterCal (int index) noexcept;
    /** applyMeterCal, then keeps the index for the saved state's "UI" child. Message thread. */
    void setMeterCal (int index);

    /** The editor width in pixels as last set or restored, unclamped (the editor clamps it);
        defaultUiWidth when there is none. Any thread. */
    int getUiWidth() const;
    /** Keeps the editor width for the saved state's "UI" child. Message thread. */
    void setUiWidth (int width);
    /** Whether the editor's tooltips are on, as last set or restored; false when never stored.
        Any thread. */
    bool tooltipsOn() const;
    /** Keeps the tooltip switch for the saved state's "UI" child. Message thread. */
    void setTooltipsOn (bool on);

    juce::AudioProcessorValueTreeState parameters;
    sv::PresetManager presetManager;

private:
    /** A parameter's raw value with its default, used in place of a non-finite value. */
    struct RawValue
    {
        std::atomic<float>* value = nullptr;
        float fallback = 0.0f;

        float load() const noexcept;
    };

    RawValue rawValue (const char* id) const;
    bool trueStereoRequested() const noexcept;
    void clearSound() noexcept;
    bool changedSinceClear() const noexcept;
    void setUiSetting (const juce::Identifier& key, const juce::var& value);
    void switchEngines (bool request) noexcept;
    void processChunk (float* const* channels, int numIn, int numOut, int n) noexcept;
    void inputStage (const float* inL, const float* inR, int n, float& peak, float& sum) noexcept;
    void finalMix (float* outL, float* outR, int n) noexcept;
    void bypassChunk (float* const* channels, int numIn, int numOut, int n) noexcept;
    void sendSettings (int engine, const sv::dsp::Settings& settings) noexcept;

    std::array<sv::dsp::ReverbEngine, 2> engines;
    std::array<sv::dsp::TransformerModel, 2> transformers;
    sv::dsp::StereoWidener widener;
    sv::dsp::Ducker ducker;

    juce::SmoothedValue<float> inputGainRamp;
    juce::SmoothedValue<float> outputGainRamp;
    juce::SmoothedValue<float> mixRamp;
    juce::SmoothedValue<float> panLeftRamp;
    juce::SmoothedValue<float> panRightRamp;
    juce::SmoothedValue<float> powerRamp;
    juce::SmoothedValue<float> transformerRamp;
    juce::SmoothedValue<float> engineFade;
    juce::SmoothedValue<float> trueStereoFade;

    juce::AudioBuffer<float> scratch;

public:
    /** VU level of the gained mono input, for the editor's meter. */
    std::atomic<float> meterLevel{0.0f};
    /** Set when a chunk clipped; the editor exchanges it with false. */
    std::atomic<bool> clipFlag{false};
    /** Meter calibration index 0..5 and its converter full scale. */
    std::atomic<int> meterCalIndex{2};
    std::atomic<float> fullScaleGain{0.35523435f};

private:
    float vuStage2 = 0.0f;
    float vuStage1 = 0.0f;
    double vuTauSamples = 1.0;
    bool trueStereoActive = false;
    /** False from a prepare or reset until the first chunk has run. */
    bool soundedSinceClear = false;
    SettingsKey lastKey;

    std::vector<float> dryLeft, dryRight, dryGain;
    std::uint64_t dryPos = 0;

    RawValue rawProgram, rawMix, rawPan, rawInputGain, rawOutputGain, rawPower, rawTransformer, rawTrueStereo,
        rawSixteenBit, rawStereoWidth, rawDuckEnabled, rawDuckRangeDb, rawDuckThresholdDb, rawDuckAttackMs,
        rawDuckReleaseMs, rawLowpass, rawDelay, rawAmpl, rawLf, rawRt, rawHf;

    /** The "UI" child the saved state carries, held apart from the parameter tree, which a
        host may copy on another thread; with the child's place among the restored state's
        children (-1: after them all). Both under uiLock. */
    mutable juce::CriticalSection uiLock;
    juce::ValueTree uiSettings{UiProps::node};
    int uiIndex = -1;

    /** Settings records handed to each engine since construction; read by the tests. */
    std::array<std::uint64_t, 2> settingsSent{};

    friend struct SolvaneProcessorTestAccess;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SolvaneProcessor)
};
