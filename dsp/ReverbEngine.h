#pragma once

#include "dsp/DeviceBridge.h"
#include "dsp/ECore.h"
#include "dsp/MLCore.h"
#include "dsp/NCore.h"
#include "dsp/OutputLowpass.h"
#include "dsp/OutputNoise.h"
#include "dsp/ProgramCore.h"
#include "dsp/ReflectionsDelay.h"
#include "dsp/SCore.h"

#include <array>
#include <cstdint>
#include <vector>

namespace sv::dsp
{
/** One channel of the modelled unit: a mono host-rate input to its stereo reverb at
    the host rate, with the converters, the five program cores, the program crossfade,
    the reflections delay, the output lowpass and the 16-bit output noise. */
class ReverbEngine
{
public:
    static constexpr int programFade = 791;     ///< device samples of a program switch (30 ms)
    static constexpr int eAdvanceSamples = 54;  ///< the E core's advance, and its reference for the E extra delay
    static constexpr int programPathDelay = 17; ///< device samples of the program path in the latency
    static constexpr double lowpassOffKHz = 11.999999999;

    ReverbEngine();
    ~ReverbEngine();
    ReverbEngine (const ReverbEngine&) = delete;
    ReverbEngine& operator= (const ReverbEngine&) = delete;
    ReverbEngine (ReverbEngine&&) = delete;
    ReverbEngine& operator= (ReverbEngine&&) = delete;

    /** Sizes and designs everything for the host rate and its largest block, then resets.
        A rate the converters cannot model, or a block above DeviceBridge::maxBlock, leaves the
        engine unprepared (silent, latency 0). */
    void prepare (double sampleRate, int maximumBlock);
    /** Clears every memory and state; does nothing before the first prepare. */
    void reset();
    /** Applies a settings record; another program starts a crossfade, or waits for the running one. */
    void setSettings (const Settings& record);
    /** Sets the converter range and every core's storage scale; nothing when unchanged. */
    void setFullScale (float newFullScale);
    /** n host samples in, n samples written to each output. */
    void process (const float* in, float* outL, float* outR, int n);

    /** Converter latency plus the program path, in host samples; 0 when unprepared. */
    int latencySamples() const noexcept;
    /** True when a device-rate input sample fell outside the converter range since the last call. */
    bool clipReport() noexcept;
    bool isPrepared() const noexcept { return prepared; }

    struct FadeWeights
    {
        float in, out;
    };
    /** Crossfade weights at the given device sample of a program switch (1 = its first):
        sin and cos of (pi/2) sin^2 of the elapsed fraction, so their squares sum to 1. */
    static FadeWeights crossfadeWeights (int elapsed) noexcept;

    /** The settings in force (the waiting switch not included). */
    const Settings& currentSettings() const noexcept { return settings; }
    int currentProgramIndex() const noexcept { return currentProgram; }
    int previousProgramIndex() const noexcept { return previousProgram; }
    int crossfadeRemaining() const noexcept { return fadeCountdown; }
    bool switchWaiting() const noexcept { return pendingValid; }

private:
    void applyCommon (const Settings& record);
    void applyFullScale();
    void switchTo (const Settings& record);
    int extraDelay (int program) const;
    void runDeviceStage (int count);

    DeviceBridge bridge;
    SCore sCore;
    MLCore mCore;
    MLCore lCore;
    ECore eCore;
    NCore nCore;
    std::array<ProgramCore*, 5> cores;
    OutputNoise noise;
    Settings settings;
    Settings pending;
    std::int32_t currentProgram = 0;
    std::int32_t previousProgram = 0;
    bool pendingValid = false;
    bool prepared = false;
    bool noiseOn = false;
    std::int32_t fadeCountdown = 0;
    std::int32_t inputDelay = 0;
    std::int32_t programLatency = 0;
    std::int32_t eAdvance = 0;
    float fullScale = 1.0f;
    std::vector<float> coreInput;
    std::int32_t coreInputSize = 1;
    std::int64_t coreInputWritten = 0;
    std::vector<float> oldLeft, oldRight;
    std::vector<float> fadeInWeights, fadeOutWeights;
    std::vector<float> fadedInput;
    ReflectionsDelay delay;
    OutputLowpass lowpass;
};
} // namespace sv::dsp
