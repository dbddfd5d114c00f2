/*
 * Carries the audio from host buffer to host buffer, in chunks no longer than the prepared block.
 * A chunk first takes over the parameters, then inputStage fills the working channels with the
 * engine inputs, the ducker's key and a delayed dry signal; one or two engines make the wet
 * signal, which passes the output transformers, the ducker and the widener before finalMix blends
 * it with the dry. The stages hand their samples on through the scratch buffer, whose length of 0
 * marks a processor that is not prepared. prepareToPlay must therefore come first, and clearSound
 * brings ramps, engines and delay lines to a common start.
 */
#include "plugin/SolvaneProcessor.h"

#include "editor/SolvaneEditor.h"
#include "params/FaderLaw.h"
#include "params/Levers.h"
#include "params/ParameterLayout.h"

#include <algorithm>
#include <cmath>

namespace
{
// Must equal the number of entries in Channel, since scratch is sized from it and indexed by them.
constexpr int workingChannels = 11;
constexpr double vuTauSeconds = 0.045180726796388626;
// Compared with the peak of the mono sum after the input gain, before the input transformers.
constexpr float clipThreshold = 0.999f;

// Working channels of the scratch buffer.
enum Channel
{
    engine0In = 0,
    engine1In = 1,
    // With one engine the wet pair is engine0Left and engine0Right. In true stereo it is
    // engine0Left and engine1Right, and the other two engine outputs are filled but not mixed.
    engine0Left = 2,
    engine0Right = 3,
    engine1Left = 4,
    engine1Right = 5,
    transformerAmount = 6,
    detector = 7,
    dryLeftDelayed = 8,
    dryRightDelayed = 9,
    dryGainDelayed = 10
};

// +60 dBFS: far above any real signal's headroom, yet low enough that no filter state holds a
// value that takes seconds to decay, and that the meter's squares stay finite.
constexpr float inputLimit = 1000.0f;

/** What the input stage lets in: a non-finite sample counts as 0, a huge one as the limit. */
float admitted (float x) noexcept { return std::isfinite (x) ? std::clamp (x, -inputLimit, inputLimit) : 0.0f; }

float clampWidth (float width) noexcept { return std::clamp (width, 0.0f, 200.0f); }

// Makes a switch parameter a ramp target of 0 or 1, so that switching becomes a short blend.
float onOff (float value) noexcept { return value >= 0.5f ? 1.0f : 0.0f; }

int roundedStep (float value, int highest) noexcept
{
    // Clamping comes before rounding, so the result is a valid table step whatever the value: with
    // highest 7, 12.3 gives 7 and -2 gives 0.
    return juce::roundToInt (std::clamp (value, 0.0f, static_cast<float> (highest)));
}

// The final mix with every ramp held, over pointers that the compiler may take as not aliasing
// each other (the host's channels and the working channels are apart), so it runs many samples
// at once.
struct HeldMix
{
    float mix, outputGain, power, panLeft, panRight, fade;
};

// The mono mix has no pan and no engine fade; trueStereoRequested is false with fewer than two
// outputs. At power 0 the result is the delayed left input alone.
void mixHeldMono (float* __restrict out, const float* __restrict wetLeft, const float* __restrict wetRight,
                  const float* __restrict dl, const float* __restrict dr, const float* __restrict dg, int n, float mix,
                  float outputGain, float power) noexcept
{
    for (int i = 0; i < n; ++i)
        out[i] = sv::dsp::finalMixMono (wetLeft[i], wetRight[i], sv::dsp::dryMono (dl[i], dr[i], dg[i]), dl[i], mix,
                                        outputGain, power);
}

// The dry side comes in as a callable type, so that each choice of it gets its own loop without a
// test of the true stereo blend on every sample.
template <class Side>
void mixHeldPair (float* __restrict outL, float* __restrict outR, const float* __restrict wetLeft,
                  const float* __restrict wetRight, const float* __restrict dl, const float* __restrict dr,
                  const float* __restrict dg, int n, const HeldMix& h, Side side) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const float dm = sv::dsp::dryMono (dl[i], dr[i], dg[i]);
        const float xl = side (dl[i], dm, dg[i]);
        const float xr = side (dr[i], dm, dg[i]);
        outL[i] = sv::dsp::finalMixSide (xl, wetLeft[i], dl[i], h.mix, h.panLeft, h.fade, h.outputGain, h.power);
        outR[i] = sv::dsp::finalMixSide (xr, wetRight[i], dr[i], h.mix, h.panRight, h.fade, h.outputGain, h.power);
    }
}
} // namespace

SolvaneProcessor::SolvaneProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "STATE", sv::params::createLayout()), presetManager (parameters),
      rawProgram (rawValue ("program")), rawMix (rawValue ("mix")), rawPan (rawValue ("pan")),
      rawInputGain (rawValue ("inputGain")), rawOutputGain (rawValue ("outputGain")), rawPower (rawValue ("power")),
      rawTransformer (rawValue ("transformer")), rawTrueStereo (rawValue ("trueStereo")),
      rawSixteenBit (rawValue ("sixteenBit")), rawStereoWidth (rawValue ("stereoWidth")),
      rawDuckEnabled (rawValue ("duckEnabled")), rawDuckRangeDb (rawValue ("duckRangeDb")),
      rawDuckThresholdDb (rawValue ("duckThresholdDb")), rawDuckAttackMs (rawValue ("duckAttackMs")),
      rawDuckReleaseMs (rawValue ("duckReleaseMs")), rawLowpass (rawValue ("lowpass")), rawDelay (rawValue ("delay")),
      rawAmpl (rawValue ("ampl")), rawLf (rawValue ("lf")), rawRt (rawValue ("rt")), rawHf (rawValue ("hf"))
{
    // Gives both calibration atomics a value before anything reads them. It bypasses setMeterCal,
    // so no UI property is written.
    applyMeterCal (2);
}

SolvaneProcessor::~SolvaneProcessor() = default;

SolvaneProcessor::RawValue SolvaneProcessor::rawValue (const char* id) const
{
    auto* parameter = parameters.getParameter (id);
    jassert (parameter != nullptr);
    return {parameters.getRawParameterValue (id), parameter->convertFrom0to1 (parameter->getDefaultValue())};
}

float SolvaneProcessor::RawValue::load() const noexcept
{
    const float v = value->load (std::memory_order_relaxed);
    // A NaN passed on would stay in the ramps, and since it differs from itself it would make
    // changedSinceClear report a change every time.
    return std::isfinite (v) ? v : fallback;
}

//==============================================================================
void SolvaneProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    if (!std::isfinite (sampleRate) || !(sampleRate > 0.0))
    {
        // Unprepared: processBlock outputs silence until a usable rate arrives.
        scratch.setSize (0, 0);
        setLatencySamples (0);
        return;
    }

    // A larger host block is processed in chunks of the prepared size.
    const int block = std::clamp (maximumExpectedSamplesPerBlock, 1, maxPreparedBlock);

    for (auto& engine : engines)
        engine.prepare (sampleRate, block);

    for (auto& transformer : transformers)
        transformer.prepare (sampleRate);

    widener.prepare (sampleRate, clampWidth (rawStereoWidth.load()));
    ducker.prepare (sampleRate);

    // These ramps last 20 ms, about 960 samples at 48 kHz. The engine fade takes half of that, as
    // a switch of engines needs one fade out and one fade in.
    for (auto* ramp : {&inputGainRamp, &outputGainRamp, &mixRamp, &panLeftRamp, &panRightRamp, &powerRamp,
                       &transformerRamp, &trueStereoFade})
        ramp->reset (sampleRate, 0.02);
    engineFade.reset (sampleRate, 0.01);

    // block is at least 1, so a prepared scratch cannot be mistaken for the empty one that stands
    // for unprepared.
    if (scratch.getNumChannels() != workingChannels || scratch.getNumSamples() != block)
        scratch.setSize (workingChannels, block);

    vuTauSamples = sampleRate * vuTauSeconds;

    // The dry lines are as long as the engine's latency, so that dry and wet meet in step in the
    // final mix. With no latency they are empty, and inputStage copies the dry signal straight
    // through.
    const int latency = std::max (engines[0].latencySamples(), 0);
    dryLeft.resize ((size_t)latency);
    dryRight.resize ((size_t)latency);
    dryGain.resize ((size_t)latency);

    // Comes after the ramps have their rate and the lines their size, because it sets the former
    // and fills the latter.
    clearSound();
    setLatencySamples (latency);
}

void SolvaneProcessor::reset()
{
    if (scratch.getNumSamples() == 0)
        return;

    clearSound();
}

// Two engines need a separate left and right at both ends, so the switch has no effect on a mono
// input or output.
bool SolvaneProcessor::trueStereoRequested() const noexcept
{
    return getTotalNumInputChannels() >= 2 && getTotalNumOutputChannels() >= 2 && rawTrueStereo.load() >= 0.5f;
}

// Puts the processor in the state it would have had if the present parameters had been there from
// the start: ramps stand at their targets, and filters, engines, delay lines and meter are empty.
// It needs a prepared processor.
void SolvaneProcessor::clearSound() noexcept
{
    for (auto& transformer : transformers)
        transformer.clearState();
    widener.snap (clampWidth (rawStereoWidth.load()));

    const auto pan = sv::dsp::panLaw (rawPan.load());
    inputGainRamp.setCurrentAndTargetValue (sv::params::faderGain (rawInputGain.load()));
    outputGainRamp.setCurrentAndTargetValue (sv::params::faderGain (rawOutputGain.load()));
    mixRamp.setCurrentAndTargetValue (rawMix.load());
    panLeftRamp.setCurrentAndTargetValue (pan.left);
    panRightRamp.setCurrentAndTargetValue (pan.right);
    powerRamp.setCurrentAndTargetValue (onOff (rawPower.load()));
    transformerRamp.setCurrentAndTargetValue (onOff (rawTransformer.load()));
    engineFade.setCurrentAndTargetValue (1.0f);

    vuStage2 = 0.0f;
    vuStage1 = 0.0f;
    meterLevel.store (0.0f);
    clipFlag.store (false);

    // Settled before applyParameters, which sends settings to engine 1 only if this flag is set.
    trueStereoActive = trueStereoRequested();
    trueStereoFade.setCurrentAndTargetValue (trueStereoActive ? 1.0f : 0.0f);

    lastKey = {};
    // The ramps already stand at these values, so setting the same targets again starts no
    // movement.
    applyParameters();
    ducker.gain = 1.0f;

    for (auto& engine : engines)
        engine.reset();

    std::fill (dryLeft.begin(), dryLeft.end(), 0.0f);
    std::fill (dryRight.begin(), dryRight.end(), 0.0f);
    // The starting gain is not heard, because it multiplies the zeros just put into the two audio
    // lines.
    std::fill (dryGain.begin(), dryGain.end(), 1.0f);
    dryPos = 0;
    soundedSinceClear = false;
}

//==============================================================================
void SolvaneProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const int total = buffer.getNumSamples();
    const int channels = buffer.getNumChannels();
    if (total <= 0 || channels <= 0)
        return;

    const int block = scratch.getNumSamples();
    if (block == 0)
    {
        buffer.clear();
        return;
    }

    const int numIn = std::min (getTotalNumInputChannels(), channels);
    const int numOut = std::min (getTotalNumOutputChannels(), channels);
    auto* const* host = buffer.getArrayOfWritePointers();

    // A host buffer of 1200 samples with a prepared block of 512 runs as chunks of 512, 512 and
    // 176.
    for (int pos = 0; pos < total;)
    {
        const int n = std::min (block, total - pos);
        // The second pointer may be null. numIn and numOut are limited to the buffer's channels,
        // so the code below does not touch it in that case.
        float* chunk[2] = {host[0] + pos, channels > 1 ? host[1] + pos : nullptr};
        processChunk (chunk, numIn, numOut, n);
        pos += n;
    }
}

// Compares ramp targets with values computed by the same functions that clearSound used, so exact
// float comparison is enough. The ducker's parameters and the full scale are left out, as
// applyParameters hands them over on every chunk without a ramp here.
bool SolvaneProcessor::changedSinceClear() const noexcept
{
    const auto pan = sv::dsp::panLaw (rawPan.load());
    return !(currentKey() == lastKey) || trueStereoRequested() != trueStereoActive ||
           inputGainRamp.getTargetValue() != sv::params::faderGain (rawInputGain.load()) ||
           outputGainRamp.getTargetValue() != sv::params::faderGain (rawOutputGain.load()) ||
           mixRamp.getTargetValue() != rawMix.load() || powerRamp.getTargetValue() != onOff (rawPower.load()) ||
           transformerRamp.getTargetValue() != onOff (rawTransformer.load()) ||
           panLeftRamp.getTargetValue() != pan.left || panRightRamp.getTargetValue() != pan.right ||
           widener.widthRamp.getTargetValue() != clampWidth (rawStereoWidth.load());
}

void SolvaneProcessor::processChunk (float* const* channels, int numIn, int numOut, int n) noexcept
{
    if (!soundedSinceClear)
    {
        // Nothing has sounded since the last prepare or reset: what changed since (a state the
        // host restored after preparing) applies at once, without the crossfade and ramps of a
        // change while playing, so that a render does not depend on when the state arrived.
        if (changedSinceClear())
            clearSound();
        soundedSinceClear = true;
    }

    const bool request = trueStereoRequested();
    trueStereoFade.setTargetValue (request ? 1.0f : 0.0f);
    // Runs before applyParameters, so that an engine switched in by this call already counts as
    // active when the settings are handed out.
    switchEngines (request);

    applyParameters();

    const float* inL = numIn >= 1 ? channels[0] : nullptr;
    // A mono input feeds both sides. With no input both pointers are null, which inputStage reads
    // as silence.
    const float* inR = numIn >= 2 ? channels[1] : inL;
    float peak = 0.0f;
    float sum = 0.0f;
    inputStage (inL, inR, n, peak, sum);

    const bool clipped = peak >= clipThreshold;
    const float rms = std::sqrt (sum / static_cast<float> (n));
    // One non-finite value would stay in the two smoothing stages for good, so such a chunk leaves
    // the meter as it was.
    if (std::isfinite (rms))
    {
        // The coefficient follows the chunk's length, so the meter moves at nearly the same speed
        // whatever the block size. At 48 kHz the time constant is about 2169 samples, and a chunk
        // of 512 gives 1 - exp(-0.236), about 0.21. The second stage then smooths the first with
        // the same coefficient.
        const float alpha = 1.0f - std::exp (static_cast<float> (-static_cast<double> (n) / vuTauSamples));
        vuStage1 = rms * alpha + vuStage1 * (1.0f - alpha);
        vuStage2 = vuStage2 * (1.0f - alpha) + vuStage1 * alpha;
        meterLevel.store (vuStage2, std::memory_order_relaxed);
    }

    auto* s = scratch.getArrayOfWritePointers();
    engines[0].process (s[engine0In], s[engine0Left], s[engine0Right], n);
    if (trueStereoActive)
        engines[1].process (s[engine1In], s[engine1Left], s[engine1Right], n);

    // Both reports are fetched before the test, since the short-circuit of || would otherwise skip
    // calls.
    const bool report0 = engines[0].clipReport();
    const bool report1 = engines[1].clipReport();
    if (clipped || report0 || (trueStereoActive && report1))
        clipFlag.store (true, std::memory_order_relaxed);

    float* wetLeft = s[engine0Left];
    float* wetRight = trueStereoActive ? s[engine1Right] : s[engine0Right];
    // The right side uses channel 1 of its model, so one model can serve both sides with separate
    // equaliser and saturator states. In true stereo the right side moves to the second model,
    // which also handled that engine's input.
    auto& rightModel = trueStereoActive ? transformers[1] : transformers[0];
    sv::dsp::processOutputPair (transformers[0], rightModel, wetLeft, wetRight, s[transformerAmount], n);

    // The key is the input after its gain but without the dry delay.
    ducker.process (s[detector], wetLeft, wetRight, n);

    // The target is set even for a mono output, where the widener itself is skipped.
    widener.setWidth (clampWidth (rawStereoWidth.load()));
    if (numOut >= 2)
        widener.process (wetLeft, wetRight, n);

    if (numOut >= 1)
        finalMix (channels[0], numOut >= 2 ? channels[1] : nullptr, n);
}

// Changes between one and two engines while the wet signal is faded out, moving on at most one
// stage per chunk: start the fade, wait for it, swap and fade in. With a fade of 480 samples and
// chunks of 256, the first chunk starts it, the second still finds it running and the third swaps.
void SolvaneProcessor::switchEngines (bool request) noexcept
{
    if (trueStereoActive == request)
    {
        // Also covers a request withdrawn during the fade out: the fade turns back from its
        // present level and no swap takes place.
        engineFade.setTargetValue (1.0f);
        return;
    }

    if (engineFade.getTargetValue() > 0.0f)
    {
        engineFade.setTargetValue (0.0f);
        return;
    }

    // A swap before the wet gain reaches 0 would be heard as a jump.
    if (engineFade.isSmoothing())
        return;

    // Engine 1 starts in the current program: a reset keeps the settings it was last given.
    sendSettings (1, settingsFor (currentKey()));
    engines[1].reset();
    transformers[1].clearState();
    lastKey = {};
    trueStereoActive = request;
    engineFade.setTargetValue (1.0f);
}

// Applies the input gain, feeds the engines, writes the ducker's key and passes the dry signal
// through its delay. It adds to the peak and sum given by the caller, both taken from the gained
// mono signal even in true stereo.
void SolvaneProcessor::inputStage (const float* inL, const float* inR, int n, float& peak, float& sum) noexcept
{
    auto* s = scratch.getArrayOfWritePointers();
    const std::size_t lineLength = dryLeft.size();
    float* const lineLeft = dryLeft.data();
    float* const lineRight = dryRight.data();
    float* const lineGain = dryGain.data();
    float* const delayedLeft = s[dryLeftDelayed];
    float* const delayedRight = s[dryRightDelayed];
    float* const delayedGain = s[dryGainDelayed];
    float* const keys = s[detector];
    float* const amounts = s[transformerAmount];
    float* const toEngine0 = s[engine0In];
    float* const toEngine1 = s[engine1In];

    // In passes over spans, so that all but the ramps and the meter's sum run many samples at once.
    constexpr int span = 64;
    float gains[span], left[span], right[span], mono[span];
    // Decided once for the whole chunk. A ramp that ends partway simply goes on returning its
    // target.
    const bool moving = inputGainRamp.isSmoothing() || transformerRamp.isSmoothing();
    float chunkPeak = peak;
    float chunkSum = sum;
    std::size_t pos = dryPos;
    for (int i = 0; i < n;)
    {
        // Up to the end of the chunk, of the span or of the dry lines.
        int m = std::min (span, n - i);
        // Stopping at the end of the line keeps each copy in one piece. With a line of 100,
        // position 90 and 64 samples to do, the first pass takes 10 and the next takes 54 from
        // position 0.
        if (lineLength > 0)
            m = (int)std::min ((std::size_t)m, lineLength - pos);

        // Held ramps return their target from getNextValue.
        if (moving)
            for (int k = 0; k < m; ++k)
            {
                gains[k] = inputGainRamp.getNextValue();
                amounts[i + k] = transformerRamp.getNextValue();
            }
        else
        {
            std::fill (gains, gains + m, inputGainRamp.getTargetValue());
            std::fill (amounts + i, amounts + i + m, transformerRamp.getTargetValue());
        }

        // Admitted alike everywhere, the dry path included.
        for (int k = 0; k < m; ++k)
            left[k] = inL != nullptr ? admitted (inL[i + k]) : 0.0f;
        for (int k = 0; k < m; ++k)
            right[k] = inR != nullptr ? admitted (inR[i + k]) : 0.0f;

        if (lineLength > 0)
        {
            // The old samples must be read before the new ones overwrite them; this is what makes
            // the delay exactly one line length. The gain travels along, so a dry sample is later
            // multiplied by the gain that held when it came in.
            std::copy (lineLeft + pos, lineLeft + pos + m, delayedLeft + i);
            std::copy (lineRight + pos, lineRight + pos + m, delayedRight + i);
            std::copy (lineGain + pos, lineGain + pos + m, delayedGain + i);
            std::copy (left, left + m, lineLeft + pos);
            std::copy (right, right + m, lineRight + pos);
            std::copy (gains, gains + m, lineGain + pos);
            pos += (std::size_t)m;
            if (pos == lineLength)
                pos = 0;
        }
        else
        {
            std::copy (left, left + m, delayedLeft + i);
            std::copy (right, right + m, delayedRight + i);
            std::copy (gains, gains + m, delayedGain + i);
        }

        for (int k = 0; k < m; ++k)
        {
            const float g = gains[k];
            const float lg = left[k] * g;
            const float rg = right[k] * g;
            mono[k] = (left[k] + right[k]) * 0.5f * g;
            // Takes the louder side rather than the mono sum, in which opposite signals cancel:
            // 0.5 and -0.5 give a mono sample of 0 but a key of 0.5.
            keys[i + k] = std::max (std::abs (lg), std::abs (rg));
        }
        // In true stereo each engine gets one side. Otherwise engine 0 gets the mono sum and the
        // input of engine 1 is left unwritten, as that engine does not run.
        if (trueStereoActive)
            for (int k = 0; k < m; ++k)
            {
                toEngine0[i + k] = left[k] * gains[k];
                toEngine1[i + k] = right[k] * gains[k];
            }
        else
            std::copy (mono, mono + m, toEngine0 + i);

        // The meter over the finite squares, summed in the order of the samples; adding 0 to the
        // sum (never -0) leaves it as it is.
        for (int k = 0; k < m; ++k)
        {
            const float m2 = mono[k] * mono[k];
            const bool finite = std::isfinite (m2);
            chunkSum += finite ? m2 : 0.0f;
            chunkPeak = finite ? std::max (chunkPeak, std::abs (mono[k])) : chunkPeak;
        }
        i += m;
    }
    peak = chunkPeak;
    sum = chunkSum;
    dryPos = pos;

    // The input transformers run on every sample, whatever the amount.
    if (trueStereoActive)
        sv::dsp::processInputPair (transformers[0], transformers[1], toEngine0, toEngine1, amounts, n);
    else
        transformers[0].processInputBlock (toEngine0, amounts, n);
}

// Blends the delayed dry signal with the wet one into the host's channels; a null outR selects the
// mono mix. By now the input has been copied to the working channels, so overwriting the host's
// buffer loses nothing.
void SolvaneProcessor::finalMix (float* outL, float* outR, int n) noexcept
{
    const auto* s = scratch.getArrayOfReadPointers();
    const float* wetLeft = s[engine0Left];
    const float* wetRight = trueStereoActive ? s[engine1Right] : s[engine0Right];
    const float* dl = s[dryLeftDelayed];
    const float* dr = s[dryRightDelayed];
    const float* dg = s[dryGainDelayed];

    // engineFade counts for a mono output too, although that mix does not use it: the held path
    // advances no ramp, and switchEngines waits for this one to finish.
    const bool moving = mixRamp.isSmoothing() || outputGainRamp.isSmoothing() || powerRamp.isSmoothing() ||
                        panLeftRamp.isSmoothing() || panRightRamp.isSmoothing() || engineFade.isSmoothing() ||
                        (outR != nullptr && trueStereoFade.isSmoothing());
    if (!moving)
    {
        // Held ramps return their target from getNextValue.
        const float mix = mixRamp.getTargetValue();
        const float outputGain = outputGainRamp.getTargetValue();
        const float power = powerRamp.getTargetValue();
        if (outR == nullptr)
        {
            mixHeldMono (outL, wetLeft, wetRight, dl, dr, dg, n, mix, outputGain, power);
            return;
        }

        const HeldMix held{mix,
                           outputGain,
                           power,
                           panLeftRamp.getTargetValue(),
                           panRightRamp.getTargetValue(),
                           engineFade.getTargetValue()};
        const float t = trueStereoFade.getTargetValue();
        // The choice is made once per chunk instead of per sample. The lambdas repeat the branches
        // of dryStereoSide and must stay equal to it, or the level would step when the ramps come
        // to rest.
        if (t >= 1.0f)
            mixHeldPair (outL, outR, wetLeft, wetRight, dl, dr, dg, n, held,
                         [] (float d, float, float g) { return g * d; });
        else if (t <= 0.0f)
            mixHeldPair (outL, outR, wetLeft, wetRight, dl, dr, dg, n, held,
                         [] (float, float dm, float) { return dm; });
        else
            mixHeldPair (outL, outR, wetLeft, wetRight, dl, dr, dg, n, held,
                         [t] (float d, float dm, float g) { return dm + t * (g * d - dm); });
        return;
    }

    for (int i = 0; i < n; ++i)
    {
        // Every ramp advances once per sample, outside the output test, so that all of them keep
        // the same time.
        const float mix = mixRamp.getNextValue();
        const float outputGain = outputGainRamp.getNextValue();
        const float power = powerRamp.getNextValue();
        const float panLeft = panLeftRamp.getNextValue();
        const float panRight = panRightRamp.getNextValue();
        const float fade = engineFade.getNextValue();
        const float dm = sv::dsp::dryMono (dl[i], dr[i], dg[i]);

        if (outR == nullptr)
        {
            outL[i] = sv::dsp::finalMixMono (wetLeft[i], wetRight[i], dm, dl[i], mix, outputGain, power);
            continue;
        }

        const float t = trueStereoFade.getNextValue();
        // With dl 0.8, dr 0.2 and gain 1 the mono value is 0.5; halfway through the fade, at t
        // 0.5, the sides are 0.65 and 0.35.
        const float xl = sv::dsp::dryStereoSide (dl[i], dm, dg[i], t);
        const float xr = sv::dsp::dryStereoSide (dr[i], dm, dg[i], t);
        // With pan, fade, gain and power at 1 and mix at 0.25, a dry 0.4 and a wet 0.8 give 0.75 ×
        // 0.4 + 0.25 × 0.8 = 0.5.
        outL[i] = sv::dsp::finalMixSide (xl, wetLeft[i], dl[i], mix, panLeft, fade, outputGain, power);
        outR[i] = sv::dsp::finalMixSide (xr, wetRight[i], dr[i], mix, panRight, fade, outputGain, power);
    }
}

//==============================================================================
void SolvaneProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const int total = buffer.getNumSamples();
    const int channels = buffer.getNumChannels();
    if (total <= 0 || channels <= 0)
        return;

    if (scratch.getNumSamples() == 0)
    {
        buffer.clear();
        return;
    }

    const int numIn = std::min (getTotalNumInputChannels(), channels);
    const int numOut = std::min (getTotalNumOutputChannels(), channels);
    auto* const* host = buffer.getArrayOfWritePointers();
    float* chunk[2] = {host[0], channels > 1 ? host[1] : nullptr};
    // The whole buffer goes in one call, since the bypass uses no working channel and so is not
    // bound to the prepared block.
    bypassChunk (chunk, numIn, numOut, total);
}

// Sends the input out delayed by the reported latency, so that bypassing does not shift it in
// time. It shares the dry lines with inputStage, which keeps them filled for the return to normal
// processing; the engines, ramps and meter stand still meanwhile.
void SolvaneProcessor::bypassChunk (float* const* channels, int numIn, int numOut, int n) noexcept
{
    const float* inL = numIn >= 1 ? channels[0] : nullptr;
    const float* inR = numIn >= 2 ? channels[1] : inL;
    const auto lineLength = static_cast<std::uint64_t> (dryLeft.size());
    // Stored with each sample, so that the dry path has a matching gain for what is still in the
    // lines when processing resumes.
    const float g = inputGainRamp.getCurrentValue();
    // The lines now hold sound. Without this, a parameter change before the next processed chunk
    // would lead to clearSound and wipe them.
    soundedSinceClear = true;

    for (int i = 0; i < n; ++i)
    {
        float l = inL != nullptr ? admitted (inL[i]) : 0.0f;
        float r = inR != nullptr ? admitted (inR[i]) : 0.0f;

        if (lineLength > 0)
        {
            // The swap takes out the oldest sample and stores the new one in its place, giving the
            // same delay as the copies in inputStage.
            std::swap (l, dryLeft[dryPos]);
            std::swap (r, dryRight[dryPos]);
            dryGain[dryPos] = g;
            if (++dryPos == lineLength)
                dryPos = 0;
        }

        // Both inputs of this sample were read above, so a mono input shared by both sides is not
        // overwritten too early.
        if (numOut >= 1)
            channels[0][i] = l;
        if (numOut >= 2)
            channels[1][i] = r;
    }
}

//==============================================================================
SolvaneProcessor::SettingsKey SolvaneProcessor::currentKey() const noexcept
{
    // Rounds the engine parameters to whole steps, so that small movements within a step leave the
    // key equal and send nothing: delays of 120.2 and 120.4 both give 120. The order of steps must
    // match the values of Joy, by which settingsFor indexes them.
    SettingsKey key;
    key.program = roundedStep (rawProgram.load(), sv::params::programCount - 1);
    key.sixteenBit = rawSixteenBit.load() >= 0.5f;
    key.steps[0] = roundedStep (rawLowpass.load(), 7);
    key.steps[1] = roundedStep (rawDelay.load(), 999);
    key.steps[2] = roundedStep (rawAmpl.load(), 10);
    key.steps[3] = roundedStep (rawLf.load(), 15);
    key.steps[4] = roundedStep (rawRt.load(), 15);
    // The highest step depends on the program, so key.program has to be set before this line.
    key.steps[5] = roundedStep (rawHf.load(), key.program == static_cast<int> (sv::params::Program::N) ? 10 : 9);
    return key;
}

sv::dsp::Settings SolvaneProcessor::settingsFor (const SettingsKey& key) noexcept
{
    using sv::params::Joy;
    const auto program = static_cast<sv::params::Program> (key.program);
    // The same step can stand for different values in different programs, so the lookup takes the
    // program as well.
    const auto value = [&] (Joy joy) { return sv::params::stepValue (program, joy, key.steps[(size_t)joy]); };

    sv::dsp::Settings s;
    s.program = key.program;
    s.lowpassKHz = value (Joy::Lowpass);
    s.delayMs = value (Joy::Delay);
    s.ampl = value (Joy::Ampl);
    s.lf = value (Joy::LF);
    s.rt = value (Joy::RT);
    s.hf = value (Joy::HF);
    s.sixteenBit = key.sixteenBit;
    s.steps = key.steps;
    return s;
}

// Both places that hand settings to an engine go through here, which keeps the count per engine
// complete.
void SolvaneProcessor::sendSettings (int engine, const sv::dsp::Settings& settings) noexcept
{
    engines[(size_t)engine].setSettings (settings);
    ++settingsSent[(size_t)engine];
}

// Hands the present parameters to all stages, once per chunk and from clearSound. Engine settings
// go out only when the key has changed; the rest is passed on each time.
void SolvaneProcessor::applyParameters() noexcept
{
    const auto key = currentKey();
    if (!(key == lastKey))
    {
        lastKey = key;
        const auto settings = settingsFor (key);
        sendSettings (0, settings);
        // An inactive engine 1 is passed over; switchEngines gives it the current settings when it
        // is brought in.
        if (trueStereoActive)
            sendSettings (1, settings);
    }

    // Setting an unchanged target leaves a ramp as it is, so calling this on every chunk does not
    // restart a movement under way.
    inputGainRamp.setTargetValue (sv::params::faderGain (rawInputGain.load()));
    outputGainRamp.setTargetValue (sv::params::faderGain (rawOutputGain.load()));
    mixRamp.setTargetValue (rawMix.load());
    powerRamp.setTargetValue (onOff (rawPower.load()));
    transformerRamp.setTargetValue (onOff (rawTransformer.load()));

    ducker.setParameters (rawDuckEnabled.load() >= 0.5f, rawDuckRangeDb.load(), rawDuckThresholdDb.load(),
                          rawDuckAttackMs.load(), rawDuckReleaseMs.load());

    // Read once, so that both engines and both transformer models work in the same full scale even
    // if the calibration changes during this call.
    const float fullScale = fullScaleGain.load (std::memory_order_relaxed);
    engines[0].setFullScale (fullScale);
    engines[1].setFullScale (fullScale);
    transformers[0].setFullScale (fullScale);
    transformers[1].setFullScale (fullScale);

    const auto pan = sv::dsp::panLaw (rawPan.load());
    panLeftRamp.setTargetValue (pan.left);
    panRightRamp.setTargetValue (pan.right);
}

//==============================================================================
juce::AudioProcessorEditor* SolvaneProcessor::createEditor() { return new SolvaneEditor (*this); }

bool SolvaneProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();
    // Stereo into mono is refused. With power off or in bypass a mono output carries the left
    // input alone, which would lose the right side.
    return (in == mono && out == mono) || (in == mono && out == stereo) || (in == stereo && out == stereo);
}

//==============================================================================
// Saved state: the parameter tree as JUCE's binary XML.

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new SolvaneProcessor(); }
