/*
 * Colours samples with a saturator and five filter sections, sets stereo width in mid/side form,
 * lowers the level while a detector signal is above a threshold, and computes pan gains. The
 * prepare calls set the rate-dependent coefficients and clear the running state, so they come
 * before any processing. That state then carries over from block to block. The transformer's block
 * and pair functions copy it into locals or SIMD lanes, run the samples and write it back at the
 * end, so one saturator must not be run by two calls at once.
 */
#include "plugin/OutputStage.h"

#include "dsp/PortableMath.h"
#include "dsp/Simd.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace sv::dsp
{
namespace
{
// Two lanes of double precision; every operation acts on each lane exactly as on a scalar.
using Pair = Lanes;

// Overloads for double and Pair let the same template body serve one saturator or two in lanes.
double magnitude (double x) noexcept { return std::abs (x); }

double clampFlux (double f) noexcept { return std::clamp (f, -8.0, 8.0); }

#if defined(SV_SSE2)
// -0.0 has only the sign bit set, so and-not clears the sign in both lanes.
Pair magnitude (Pair x) noexcept { return {_mm_andnot_pd (_mm_set1_pd (-0.0), x.v)}; }

// std::clamp's comparisons, lane by lane: max (lo, f) is f < lo ? lo : f, and min (hi, t) is
// hi < t ? hi : t, NaN passing through both.
Pair clampFlux (Pair f) noexcept { return {_mm_min_pd (_mm_set1_pd (8.0), _mm_max_pd (_mm_set1_pd (-8.0), f.v))}; }
#else
Pair magnitude (Pair x) noexcept { return {magnitude (x.lo), magnitude (x.hi)}; }

Pair clampFlux (Pair f) noexcept { return {clampFlux (f.lo), clampFlux (f.hi)}; }
#endif

/** A saturator held in locals, or two of them in lanes. */
template <typename T> struct Flux
{
    // The first five are constants during a block; lastIn, hp and flux change with each sample and
    // are what storeState writes back.
    T fluxGain, pole, hpGain, squareCoef, cubeCoef, lastIn, hp, flux;
};

// The saturator step in two halves: the recursive filters, then the memoryless shaping, so that
// block loops can run each half over many samples.
template <typename S, typename T> void advanceFlux (S& s, T x) noexcept
{
    // The difference needs the previous input, so lastIn is overwritten only afterwards. A
    // constant input makes the difference zero and hp dies away, which keeps an offset from
    // holding the flux up.
    s.hp = s.hpGain * (x - s.lastIn) + s.pole * s.hp;
    s.lastIn = x;
    s.flux = s.pole * s.flux + s.fluxGain * s.hp;
}

template <typename S, typename T> T shape (const S& s, T x, T flux) noexcept
{
    // Only this copy is limited; the stored flux runs on unclamped. f * |f| keeps the sign of f,
    // so both halves of the wave are bent alike. With the input coefficients, the most that can be
    // subtracted is 0.001767145 * 64 + 0.0004 * 512, about 0.318.
    const T f = clampFlux (flux);
    return x - (s.squareCoef * f * magnitude (f) + s.cubeCoef * f * f * f);
}

template <typename S, typename T> T saturate (S& s, T x) noexcept
{
    advanceFlux (s, x);
    return shape (s, x, s.flux);
}

// Samples per pass of the block loops; their scratch lives on the stack.
constexpr int span = 64;

Flux<double> fluxOf (const TransformerModel::Saturator& s) noexcept
{
    // The values are matched to Flux by position, so this list has to keep the order of its
    // fields; a swap would still compile.
    return {s.fluxGain, s.pole, s.hpGain, s.squareCoef, s.cubeCoef, s.lastIn, s.hp, s.flux};
}

Flux<Pair> fluxOf (const TransformerModel::Saturator& a, const TransformerModel::Saturator& b) noexcept
{
    return {Pair::pair (a.fluxGain, b.fluxGain),
            Pair::pair (a.pole, b.pole),
            Pair::pair (a.hpGain, b.hpGain),
            Pair::pair (a.squareCoef, b.squareCoef),
            Pair::pair (a.cubeCoef, b.cubeCoef),
            Pair::pair (a.lastIn, b.lastIn),
            Pair::pair (a.hp, b.hp),
            Pair::pair (a.flux, b.flux)};
}

void storeState (const Flux<double>& f, TransformerModel::Saturator& s) noexcept
{
    s.lastIn = f.lastIn;
    s.hp = f.hp;
    s.flux = f.flux;
}

void storeState (const Flux<Pair>& f, TransformerModel::Saturator& a, TransformerModel::Saturator& b) noexcept
{
    a.lastIn = f.lastIn.low();
    a.hp = f.hp.low();
    a.flux = f.flux.low();
    b.lastIn = f.lastIn.high();
    b.hp = f.hp.high();
    b.flux = f.flux.high();
}

void setSaturatorConstants (TransformerModel::Saturator& s, double sampleRate, double squareCoef, double cubeCoef)
{
    s.fluxGain = 251.32741228718345 / sampleRate;
    // fluxGain and the pole both follow the sample rate, so the response stays nearly the same at
    // any usual rate. A steady hp of 1 would settle the flux near 251.327 / 31.416, about 8.
    s.pole = std::exp (-31.41592653589793 / sampleRate);
    // This factor gives the high-pass a gain of exactly 1 at half the sample rate, where the
    // difference doubles the input and the feedback divides by 1 + pole.
    s.hpGain = (1.0 + s.pole) / 2.0;
    s.squareCoef = squareCoef;
    s.cubeCoef = cubeCoef;
}

TransformerModel::Section peakingSection (double sampleRate, double frequency, double gainDb, double q)
{
    // The root of the linear gain, since the response at the centre frequency is a squared: -1.061
    // dB gives a of about 0.941 and a centre gain of about 0.885.
    const double a = std::pow (10.0, gainDb / 40.0);
    const double w = juce::MathConstants<double>::twoPi * frequency / sampleRate;
    const double alpha = std::sin (w) / (2.0 * q);
    // Dividing by this term makes the leading feedback coefficient 1, which the filter loop in
    // processOutput takes for granted.
    const double norm = 1.0 + alpha / a;
    TransformerModel::Section s;
    s.b0 = (1.0 + alpha * a) / norm;
    s.b1 = -2.0 * std::cos (w) / norm;
    s.a1 = s.b1;
    s.b2 = (1.0 - alpha * a) / norm;
    s.a2 = (1.0 - alpha / a) / norm;
    return s;
}
} // namespace

void TransformerModel::prepare (double sampleRate)
{
    // A first-order high-pass: b0 and b1 cancel for a constant input, so an offset is blocked. The
    // zero b2 and a2 let it run through the same loop as the second-order sections.
    const double k = std::tan (125.6637061435917 / sampleRate);
    auto& hp = sections[0];
    hp.b0 = 1.0 / (k + 1.0);
    hp.b1 = -1.0 / (k + 1.0);
    hp.b2 = 0.0;
    hp.a1 = (k - 1.0) / (k + 1.0);
    hp.a2 = 0.0;

    // A low shelf. Its gain is a squared, about 2.93, at the lowest frequencies and falls to 1 at
    // half the sample rate.
    const double a = std::pow (10.0, 9.326356298633552 / 40.0);
    const double w = 331.905875471449 / sampleRate;
    const double alpha = std::sin (w) / 1.1981796902244477;
    const double cosW = std::cos (w);
    const double twoSqrtAAlpha = 2.0 * std::sqrt (a) * alpha;
    const double a0 = (a + 1.0) + (a - 1.0) * cosW + twoSqrtAAlpha;
    auto& shelf = sections[1];
    shelf.b0 = a * ((a + 1.0) - (a - 1.0) * cosW + twoSqrtAAlpha) / a0;
    shelf.b1 = 2.0 * a * ((a - 1.0) - (a + 1.0) * cosW) / a0;
    shelf.b2 = a * ((a + 1.0) - (a - 1.0) * cosW - twoSqrtAAlpha) / a0;
    shelf.a1 = -2.0 * ((a - 1.0) + (a + 1.0) * cosW) / a0;
    shelf.a2 = ((a + 1.0) + (a - 1.0) * cosW - twoSqrtAAlpha) / a0;

    sections[2] = peakingSection (sampleRate, 163.42759767700667, -1.0610196325227694, 1.1137864203744967);
    sections[3] = peakingSection (sampleRate, 295.39939134402744, 0.8637236387197627, 1.39871337943611);
    sections[4] = peakingSection (sampleRate, 377.78388410094027, -0.5656165432870692, 2.801949733068588);

    // Chosen once here, so processOutputPair needs a prepared left model before it calls the
    // kernel.
    outputKernel = outputPairKernel (chosenSimdPath());

    setSaturatorConstants (inputSat, sampleRate, 0.001767145, 0.0004);
    for (auto& s : outputSat)
        setSaturatorConstants (s, sampleRate, 0.00353429, 0.0008);

    clearState();
}

void TransformerModel::setFullScale (float fs) noexcept
{
    // The inverse is kept so that each sample is scaled by a multiplication. The two must change
    // together, and fs must not be zero.
    fullScale = fs;
    invFullScale = 1.0f / fs;
}

float TransformerModel::processInput (float x) noexcept
{
    // A NaN or infinity that got into the recursive state would stay there and spoil every later
    // sample, so it enters as silence.
    const float xf = std::isfinite (x) ? x : 0.0f;
    return fullScale * (float)saturate (inputSat, (double)(xf * invFullScale));
}

float TransformerModel::processOutput (int channel, float x) noexcept
{
    double y = std::isfinite (x) ? (double)x : 0.0;
    auto& state = eqState[(size_t)channel];
    for (size_t i = 0; i < sections.size(); ++i)
    {
        const auto& s = sections[i];
        auto& z = state[i];
        // The order matters: the output uses the old z1, then z1 takes the old z2, and only then
        // is z2 replaced. Each section's output feeds the next.
        const double out = s.b0 * y + z.z1;
        z.z1 = s.b1 * y - s.a1 * out + z.z2;
        z.z2 = s.b2 * y - s.a2 * out;
        y = out;
    }
    return fullScale * (float)saturate (outputSat[(size_t)channel], (double)((float)y * invFullScale));
}

void TransformerModel::clearState() noexcept
{
    for (auto& channel : eqState)
        channel.fill ({});
    // Only the running values are cleared; the constants set in prepare stay.
    for (auto* s : {&inputSat, &outputSat[0], &outputSat[1]})
    {
        s->lastIn = 0.0;
        s->hp = 0.0;
        s->flux = 0.0;
    }
}

void TransformerModel::processInputBlock (float* x, const float* amount, int n) noexcept
{
    auto sat = fluxOf (inputSat);
    const float fs = fullScale;
    const float inv = invFullScale;
    double in[span], flux[span];
    for (int start = 0; start < n; start += span)
    {
        const int m = std::min (span, n - start);
        float* const v = x + start;
        const float* const a = amount + start;
        for (int i = 0; i < m; ++i)
            in[i] = (double)((std::isfinite (v[i]) ? v[i] : 0.0f) * inv);
        // The flux is kept per sample because the shaping loop runs later, when sat.flux already
        // holds the value of the last sample in the pass.
        for (int i = 0; i < m; ++i)
        {
            advanceFlux (sat, in[i]);
            flux[i] = sat.flux;
        }
        for (int i = 0; i < m; ++i)
        {
            const float y = fs * (float)shape (sat, in[i], flux[i]);
            // A blend from the dry to the saturated sample: with dry 0.4, saturated 0.36 and
            // amount 0.25 the result is 0.39. The saturator runs even at amount 0, so its state is
            // current when the amount rises.
            v[i] = v[i] + a[i] * (y - v[i]);
        }
    }
    storeState (sat, inputSat);
}

void processInputPair (TransformerModel& a, TransformerModel& b, float* xa, float* xb, const float* amount,
                       int n) noexcept
{
    // The models must be two different objects. With the same one, both lanes would start from one
    // state and the second lane's result would overwrite the first.
    auto sat = fluxOf (a.inputSat, b.inputSat);
    const float fsA = a.fullScale, fsB = b.fullScale;
    const float invA = a.invFullScale, invB = b.invFullScale;
    Pair in[span], flux[span];
    for (int start = 0; start < n; start += span)
    {
        const int m = std::min (span, n - start);
        float* const va = xa + start;
        float* const vb = xb + start;
        const float* const k = amount + start;
        for (int i = 0; i < m; ++i)
            in[i] = Pair::pair ((double)((std::isfinite (va[i]) ? va[i] : 0.0f) * invA),
                                (double)((std::isfinite (vb[i]) ? vb[i] : 0.0f) * invB));
        for (int i = 0; i < m; ++i)
        {
            advanceFlux (sat, in[i]);
            flux[i] = sat.flux;
        }
        for (int i = 0; i < m; ++i)
        {
            const Pair y = shape (sat, in[i], flux[i]);
            const float ya = fsA * (float)y.low();
            const float yb = fsB * (float)y.high();
            va[i] = va[i] + k[i] * (ya - va[i]);
            vb[i] = vb[i] + k[i] * (yb - vb[i]);
        }
    }
    storeState (sat, a.inputSat, b.inputSat);
}

void processOutputPair (TransformerModel& left, TransformerModel& right, float* wetLeft, float* wetRight,
                        const float* amount, int n) noexcept
{
    if (n <= 0)
        return;

    // Lane 0 from the left model's channel 0, lane 1 from the right model's channel 1.
    const auto both = [] (double* lanes, double l, double r)
    {
        lanes[0] = l;
        lanes[1] = r;
    };
    OutputPairState pair;
    // Left and right may be one and the same model here, since the two lanes use separate channels
    // of the filter state and separate saturators.
    auto& stateL = left.eqState[0];
    auto& stateR = right.eqState[1];
    for (size_t k = 0; k < (size_t)OutputPairState::sections; ++k)
    {
        const auto& l = left.sections[k];
        const auto& r = right.sections[k];
        both (pair.b0[k], l.b0, r.b0);
        both (pair.b1[k], l.b1, r.b1);
        both (pair.b2[k], l.b2, r.b2);
        both (pair.a1[k], l.a1, r.a1);
        both (pair.a2[k], l.a2, r.a2);
        both (pair.z1[k], stateL[k].z1, stateR[k].z1);
        both (pair.z2[k], stateL[k].z2, stateR[k].z2);
    }
    const auto& satL = left.outputSat[0];
    const auto& satR = right.outputSat[1];
    both (pair.fluxGain, satL.fluxGain, satR.fluxGain);
    both (pair.pole, satL.pole, satR.pole);
    both (pair.hpGain, satL.hpGain, satR.hpGain);
    both (pair.squareCoef, satL.squareCoef, satR.squareCoef);
    both (pair.cubeCoef, satL.cubeCoef, satR.cubeCoef);
    both (pair.lastIn, satL.lastIn, satR.lastIn);
    both (pair.hp, satL.hp, satR.hp);
    both (pair.flux, satL.flux, satR.flux);
    pair.fullScale[0] = left.fullScale;
    pair.fullScale[1] = right.fullScale;
    pair.invFullScale[0] = left.invFullScale;
    pair.invFullScale[1] = right.invFullScale;

    left.outputKernel (pair, wetLeft, wetRight, amount, n);

    // Only the running state goes back to the models; the coefficients in pair were copies.
    for (size_t k = 0; k < (size_t)OutputPairState::sections; ++k)
    {
        stateL[k] = {pair.z1[k][0], pair.z2[k][0]};
        stateR[k] = {pair.z1[k][1], pair.z2[k][1]};
    }
    const auto keep = [] (TransformerModel::Saturator& sat, const OutputPairState& p, int lane)
    {
        sat.lastIn = p.lastIn[lane];
        sat.hp = p.hp[lane];
        sat.flux = p.flux[lane];
    };
    keep (left.outputSat[0], pair, 0);
    keep (right.outputSat[1], pair, 1);
}

void StereoWidener::LR4::reset() noexcept
{
    stage1.reset();
    stage2.reset();
}

void StereoWidener::prepare (double sampleRate, float width)
{
    // The limit keeps the crossover below half the sample rate; 150 Hz applies at any rate above
    // about 333 Hz.
    const float fc = std::min ((float)(0.45 * sampleRate), 150.0f);
    const auto lowPass = juce::dsp::IIR::Coefficients<float>::makeLowPass (sampleRate, fc, 0.70710677f);
    const auto highPass = juce::dsp::IIR::Coefficients<float>::makeHighPass (sampleRate, fc, 0.70710677f);
    // Two equal Butterworth stages in series make a fourth-order Linkwitz-Riley filter, whose low
    // and high bands add up to a flat level. Both stages share one coefficient object but keep
    // their own history.
    for (auto* band : {&midLow, &sideLow})
        band->stage1.coefficients = band->stage2.coefficients = lowPass;
    for (auto* band : {&midHigh, &sideHigh})
        band->stage1.coefficients = band->stage2.coefficients = highPass;

    widthRamp.reset (sampleRate, 0.03);
    widthRamp.setCurrentAndTargetValue (100.0f);
    wideRamp.reset (sampleRate, 0.02);
    wideRamp.setCurrentAndTargetValue (0.0f);
    // Comes last because it replaces the starting values of both ramps, so playback begins at the
    // given width without a glide.
    snap (width);
}

void StereoWidener::snap (float width) noexcept
{
    // The jump skips the ramps, so the filter history from before it is dropped as well.
    resetBands();
    widthRamp.setCurrentAndTargetValue (width);
    wideRamp.setCurrentAndTargetValue (width > 100.0f ? 1.0f : 0.0f);
}

void StereoWidener::setWidth (float width) noexcept { widthRamp.setTargetValue (width); }

void StereoWidener::resetBands() noexcept
{
    midLow.reset();
    midHigh.reset();
    sideLow.reset();
    sideHigh.reset();
    crossoverActive = false;
}

void StereoWidener::updateGains (float width) noexcept
{
    // a is 0 up to width 100 and reaches 1 at 200. x is the ratio of side to mid gain: 0.5 at
    // width 50, 1 at 100 and about 2 at 200.
    const float a = std::max ((width - 100.0f) / 100.0f, 0.0f);
    const float x = width <= 100.0f ? width * 0.01f : std::pow (10.0f, 0.3f * a);
    const float theta = std::atan (x);
    const float phi = (1.0f - a) * theta;
    // The squares of each gain pair add up to 2. Width 100 gives 1 and 1, width 0 gives 1.414 and
    // 0, and width 200 about 0.634 and 1.264. There phi is 0, so the low band loses its side
    // signal and becomes mono.
    midGain = 1.4142135f * std::cos (theta);
    sideGain = 1.4142135f * std::sin (theta);
    lowMidGain = 1.4142135f * std::cos (phi);
    lowSideGain = 1.4142135f * std::sin (phi);
    cachedWidth = width;
}

void StereoWidener::process (float* left, float* right, int n) noexcept
{
    // With width settled at 100 and the crossover faded out, the samples pass untouched. The bands
    // are reset so that a later widening does not start from old history.
    if (!widthRamp.isSmoothing() && widthRamp.getTargetValue() == 100.0f && !wideRamp.isSmoothing() &&
        wideRamp.getCurrentValue() <= 0.0f)
    {
        if (crossoverActive)
            resetBands();
        return;
    }

    for (int start = 0; start < n;)
    {
        // Gains are updated once per run of up to 32 samples, and skip moves each ramp on by the
        // same number.
        const int m = std::min (32, n - start);
        const float c = widthRamp.skip (m);
        // The crossover starts to fade in as soon as a width above 100 is requested, and stays
        // until both the current and the target width are back at 100 or less. Setting an
        // unchanged target does not restart a JUCE ramp.
        wideRamp.setTargetValue (c > 100.0f || widthRamp.getTargetValue() > 100.0f ? 1.0f : 0.0f);
        const float e = wideRamp.skip (m);

        if (c != cachedWidth)
            updateGains (c);

        if (e > 0.0f)
            crossoverActive = true;
        else if (crossoverActive)
            resetBands();

        for (int i = start; i < start + m; ++i)
        {
            const float mid = (left[i] + right[i]) * 0.5f;
            const float side = (left[i] - right[i]) * 0.5f;
            float outMid, outSide;
            if (e > 0.0f)
            {
                const float hm = midHigh.processSample (mid);
                const float lm = midLow.processSample (mid);
                const float hs = sideHigh.processSample (side);
                const float ls = sideLow.processSample (side);
                // At e = 0 this equals the plain branch below, and at e = 1 it is the two bands
                // with their own gains, so entering or leaving the crossover makes no jump.
                outMid = (hm * midGain + lm * lowMidGain - mid * midGain) * e + mid * midGain;
                outSide = (hs * sideGain + ls * lowSideGain - side * sideGain) * e + side * sideGain;
            }
            else
            {
                outMid = mid * midGain;
                outSide = side * sideGain;
            }
            left[i] = outMid + outSide;
            right[i] = outMid - outSide;
        }
        start += m;
    }
}

float Ducker::coefficient (float timeMs) const noexcept
{
    // Without a valid rate or time, the gain reaches its target in a single step.
    if (sampleRate <= 0.0 || timeMs <= 0.0f)
        return 1.0f;
    // One minus e^(-1/samples); expm1 keeps its precision when that is tiny. 10 ms at 48 kHz is
    // 480 samples and gives about 0.00208, which covers some 63 % of the distance in 10 ms.
    return -portable::expm1 (-1.0f / (timeMs * (float)sampleRate * 0.001f));
}

void Ducker::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    // The stored times are converted again because the coefficients depend on the sample rate.
    attackCoef = coefficient (attackMs);
    releaseCoef = coefficient (releaseMs);
    gain = 1.0f;
}

void Ducker::setParameters (bool isEnabled, float rangeDb, float thresholdDb, float newAttackMs,
                            float newReleaseMs) noexcept
{
    enabled = isEnabled;
    // A range of 0 dB or more means no ducking; -20 dB gives a gain of 0.1.
    rangeGain = rangeDb >= 0.0f ? 1.0f : portable::pow10 (rangeDb / 20.0f);
    thresholdGain = portable::pow10 (thresholdDb / 20.0f);
    attackMs = newAttackMs;
    attackCoef = coefficient (attackMs);
    releaseMs = newReleaseMs;
    releaseCoef = coefficient (releaseMs);
}

void Ducker::process (const float* detector, float* left, float* right, int n) noexcept
{
    // Quiet: disabled, or no detector sample above the threshold (a NaN is none).
    bool quiet = !enabled;
    if (!quiet)
    {
        // The scan stops after the first span that holds a sample above the threshold, since one
        // is enough to need the full loop.
        bool above = false;
        for (int start = 0; start < n && !above; start += span)
        {
            const int m = std::min (span, n - start);
            for (int i = 0; i < m; ++i)
                above |= std::abs (detector[start + i]) > thresholdGain;
        }
        quiet = !above;
    }
    if (quiet)
    {
        // The target stays 1; when one step leaves the gain unchanged, every step does.
        const float k = gain <= 1.0f ? releaseCoef : attackCoef;
        const float next = gain + (1.0f - gain) * k;
        // The gain can stall just short of 1, once a step is too small to change the float. It is
        // still multiplied in, as the full loop would do. A gain that is still moving falls
        // through to that loop.
        if (std::bit_cast<std::uint32_t> (next) == std::bit_cast<std::uint32_t> (gain))
        {
            for (int i = 0; i < n; ++i)
            {
                left[i] *= next;
                right[i] *= next;
            }
            return;
        }
    }

    // The gain in a local (the outputs could alias it); the targets first, then the gain's
    // recurrence. The detector crosses the threshold at random, so the rate is chosen by a mask
    // instead of a branch, and it chooses between the two products (t - g) * k: the comparison
    // then runs beside the subtraction instead of in front of the multiplication.
    float g = gain;
    const float range = rangeGain, threshold = thresholdGain, release = releaseCoef, attack = attackCoef;
    float targets[span], gains[span];
    for (int start = 0; start < n; start += span)
    {
        const int m = std::min (span, n - start);
        const float* const d = detector + start;
        // When ducking is switched off the target is 1, so a lowered gain recovers at the release
        // rate and does not jump.
        for (int i = 0; i < m; ++i)
            targets[i] = enabled && std::abs (d[i]) > threshold ? range : 1.0f;
#if defined(SV_SSE2)
        __m128 gv = _mm_set_ss (g);
        const __m128 rv = _mm_set_ss (release), av = _mm_set_ss (attack);
        for (int i = 0; i < m; ++i)
        {
            const __m128 t = _mm_load_ss (targets + i);
            // The mask is set while the gain is at or below its target, which selects the release
            // rate; a falling gain takes the attack rate.
            const __m128 slower = _mm_cmple_ss (gv, t);
            // Within this loop d is the distance to the target and hides the detector pointer of
            // the same name.
            const __m128 d = _mm_sub_ss (t, gv);
            const __m128 step =
                _mm_or_ps (_mm_and_ps (slower, _mm_mul_ss (d, rv)), _mm_andnot_ps (slower, _mm_mul_ss (d, av)));
            gv = _mm_add_ss (gv, step);
            _mm_store_ss (gains + i, gv);
        }
        g = _mm_cvtss_f32 (gv);
#else
        // The same choice in scalar form: gain 1, target 0.5 and attack 0.1 give 0.95 after one
        // sample.
        for (int i = 0; i < m; ++i)
        {
            const float k = g <= targets[i] ? release : attack;
            g += (targets[i] - g) * k;
            gains[i] = g;
        }
#endif
        for (int i = 0; i < m; ++i)
        {
            left[start + i] *= gains[i];
            right[start + i] *= gains[i];
        }
    }
    gain = g;
}

PanGains panLaw (float pan) noexcept
{
    // Maps -1..1 to a quarter circle. The centre gives cos and sin of 45 degrees times 1.414, so
    // both gains are 1; hard left gives 1.414 and 0.
    const float angle = (std::clamp (pan, -1.0f, 1.0f) + 1.0f) * juce::MathConstants<float>::pi / 4.0f;
    return {std::cos (angle) * 1.4142135f, std::sin (angle) * 1.4142135f};
}
} // namespace sv::dsp
