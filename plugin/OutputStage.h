#pragma once

#include "dsp/OutputPair.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>

namespace sv::dsp
{
/** Models of the unit's input and output transformers: a fixed equaliser on the
    output side and a flux saturator on each side, working in the converter's
    full scale. Neutral (pass-through) until prepared. */
class TransformerModel
{
public:
    /** One biquad section, a0 normalised to 1. */
    struct Section
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    };

    /** The two state values of one section (transposed direct form II). */
    struct SectionState
    {
        double z1 = 0.0, z2 = 0.0;
    };

    /** Constants, then state, of one core's flux saturation. */
    struct Saturator
    {
        double fluxGain = 0.0, pole = 0.0, hpGain = 0.0, squareCoef = 0.0, cubeCoef = 0.0;
        double lastIn = 0.0, hp = 0.0, flux = 0.0;
    };

    /** Designs the equaliser and the saturator constants for the rate; clears the state. */
    void prepare (double sampleRate);
    /** The converter full scale in which the saturators work. */
    void setFullScale (float fs) noexcept;
    /** One sample through the input transformer; a non-finite sample counts as 0. */
    float processInput (float x) noexcept;
    /** One sample of output channel 0 or 1 through the equaliser and its saturator. */
    float processOutput (int channel, float x) noexcept;
    /** Zeroes every state value; the designed constants stay. */
    void clearState() noexcept;
    /** The input transformer on a block in place: x[i] + amount[i] × (processInput (x[i]) − x[i]). */
    void processInputBlock (float* x, const float* amount, int n) noexcept;

    std::array<Section, 5> sections{};
    std::array<std::array<SectionState, 5>, 2> eqState{};
    Saturator inputSat{};
    std::array<Saturator, 2> outputSat{};
    float fullScale = 1.0f;
    float invFullScale = 1.0f;
    /** The output pair's kernel for the instruction set prepare chose. */
    OutputPairKernel outputKernel = outputPairKernel (SimdPath::baseline);
};

/** processInputBlock of two models in step, a on xa and b on xb, with one amount. */
void processInputPair (TransformerModel& a, TransformerModel& b, float* xa, float* xb, const float* amount,
                       int n) noexcept;

/** The output transformer on a wet pair in place: channel 0 of left on wetLeft and channel 1 of
    right on wetRight, each sample blended with its model by amount. */
void processOutputPair (TransformerModel& left, TransformerModel& right, float* wetLeft, float* wetRight,
                        const float* amount, int n) noexcept;

/** Stereo width of the wet signal by mid/side gains; above 100 % the band below
    the crossover narrows towards mono while the rest widens. */
class StereoWidener
{
public:
    /** A fourth-order Linkwitz-Riley band: two equal second-order stages in series. */
    struct LR4
    {
        /** Clears both stages' state. */
        void reset() noexcept;
        float processSample (float x) noexcept { return stage2.processSample (stage1.processSample (x)); }

        juce::dsp::IIR::Filter<float> stage1;
        juce::dsp::IIR::Filter<float> stage2;
    };

    /** Designs the crossover and sets the width at once, without a ramp. */
    void prepare (double sampleRate, float width);
    /** New width target in percent; the caller clamps it to 0..200. */
    void setWidth (float width) noexcept;
    /** Widens a wet stereo block in place. */
    void process (float* left, float* right, int n) noexcept;
    /** Clears the four bands. */
    void resetBands() noexcept;
    /** Clears the bands and sets the width at once, without a ramp; the design stays. */
    void snap (float width) noexcept;

    LR4 midLow, midHigh, sideLow, sideHigh;
    juce::SmoothedValue<float> widthRamp;
    juce::SmoothedValue<float> wideRamp;
    float midGain = 1.0f, sideGain = 1.0f, lowMidGain = 1.0f, lowSideGain = 1.0f;
    float cachedWidth = -1.0f;
    bool crossoverActive = false;

private:
    void updateGains (float width) noexcept;
};

/** Input-keyed gain on the wet signal. */
class Ducker
{
public:
    /** Recomputes both coefficients for the rate and sets the gain to 1. */
    void prepare (double newSampleRate);
    void setParameters (bool isEnabled, float rangeDb, float thresholdDb, float newAttackMs,
                        float newReleaseMs) noexcept;
    /** Ducks a wet stereo block in place, keyed by the detector signal. */
    void process (const float* detector, float* left, float* right, int n) noexcept;

    double sampleRate = 48000.0;
    float attackMs = 10.0f;
    float releaseMs = 200.0f;
    float attackCoef = 1.0f;
    float releaseCoef = 1.0f;
    float rangeGain = 0.31622776f;
    float thresholdGain = 0.1f;
    float gain = 1.0f;
    bool enabled = false;

private:
    /** One-pole coefficient of time constant t ms at the ducker's rate; 1 for t <= 0 or no rate. */
    float coefficient (float timeMs) const noexcept;
};

/** Gains of the dry signal's pan. */
struct PanGains
{
    float left = 1.0f;
    float right = 1.0f;
};

/** Constant-power pan, normalised to 1 and 1 at the centre; the pan is clamped to -1..1. */
PanGains panLaw (float pan) noexcept;

/** Wet gain when the stereo reverb goes out on one channel. */
inline constexpr float monoOutputFactor = 0.70710677f;

/** The latency-aligned dry input collapsed to mono, times its gain. */
inline float dryMono (float dl, float dr, float dg) noexcept { return (dl + dr) * 0.5f * dg; }

/** One side of the dry pair: mono at t <= 0, the gained stereo side at t >= 1, between them a blend. */
inline float dryStereoSide (float d, float dm, float dg, float t) noexcept
{
    if (t >= 1.0f)
        return dg * d;
    if (t <= 0.0f)
        return dm;
    return dm + t * (dg * d - dm);
}

/** The final mix into a single output channel. */
inline float finalMixMono (float wl, float wr, float dm, float dl, float mix, float outputGain, float power) noexcept
{
    return ((wl + wr) * monoOutputFactor * mix + (1.0f - mix) * dm) * outputGain * power + (1.0f - power) * dl;
}

/** One channel of the stereo final mix: dry side x, wet w, raw delayed input d. */
inline float finalMixSide (float x, float w, float d, float mix, float pan, float engineFade, float outputGain,
                           float power) noexcept
{
    return ((1.0f - mix) * pan * x + engineFade * mix * w) * outputGain * power + (1.0f - power) * d;
}
} // namespace sv::dsp
