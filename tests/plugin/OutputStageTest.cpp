/*
 * Checks the output-stage processors and mixing functions against closed-form responses, fixed
 * coefficients and per-sample rules restated in the tests. Seeded noise and sines from the helpers
 * go through transformer saturation and equalisation, mid/side widening, key-driven ducking,
 * panning and the dry/wet mix. The processors carry filter, ramp and gain state from call to call,
 * so a comparison gives each history its own instance and feeds both sides in the same order.
 * Block calls overwrite their buffers, which is why inputs are copied first. Tolerances are used
 * where the expectation is analytic; exact or bitwise equality is demanded where two routes must
 * do the same arithmetic.
 */
#include "plugin/OutputStage.h"
#include "support/AllocationCounter.h"
#include "support/SimdPaths.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <vector>

using sv::dsp::Ducker;
using sv::dsp::StereoWidener;
using sv::dsp::TransformerModel;

namespace
{
constexpr double pi = 3.141592653589793;
constexpr float qnan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// A given length and seed always yield the same samples, so a test can call this twice and get
// identical input. nextFloat lies in 0 to 1 with 1 excluded, which maps to -1 up to but not
// including 1.
std::vector<float> noise (int n, unsigned seed)
{
    std::vector<float> v ((size_t)n);
    juce::Random random ((juce::int64)seed);
    for (auto& x : v)
        x = random.nextFloat() * 2.0f - 1.0f;
    return v;
}

std::vector<float> sine (int n, double frequency, double sampleRate, float amplitude)
{
    std::vector<float> v ((size_t)n);
    for (int i = 0; i < n; ++i)
        v[(size_t)i] = amplitude * (float)std::sin (2.0 * pi * frequency * i / sampleRate);
    return v;
}

// Skipping the first samples keeps filter start-up out of the level. The start index must be below
// the size, since an empty range would divide zero by zero.
double rms (const std::vector<float>& v, size_t from)
{
    double sum = 0.0;
    for (size_t i = from; i < v.size(); ++i)
        sum += (double)v[i] * v[i];
    return std::sqrt (sum / (double)(v.size() - from));
}

// Evaluates the transfer function on the unit circle, with w in radians per sample: 0 is DC and pi
// is half the sample rate. The leading denominator coefficient is taken as 1, so the section must
// already be normalised.
std::complex<double> sectionResponse (const TransformerModel::Section& s, double w)
{
    const auto z1 = std::polar (1.0, -w);
    const auto z2 = z1 * z1;
    return (s.b0 + s.b1 * z1 + s.b2 * z2) / (1.0 + s.a1 * z1 + s.a2 * z2);
}

// Expects the order b0, b1, b2, a1, a2, which is how JUCE stores a second-order filter after
// dividing by a0. The widening to double keeps float rounding out of the reference curve.
std::complex<double> biquadResponse (const float* c, double w)
{
    const auto z1 = std::polar (1.0, -w);
    const auto z2 = z1 * z1;
    return ((double)c[0] + (double)c[1] * z1 + (double)c[2] * z2) / (1.0 + (double)c[3] * z1 + (double)c[4] * z2);
}

// Restates the width law independently of the widener. Sine and cosine of one angle, times sqrt 2,
// keep the squares of the mid and side gains summing to 2. At width 150, a is 0.5, x is 10^0.15 =
// 1.4125 and theta is 0.955, giving mid 0.817 and side 1.154; the low band uses half that angle,
// giving 1.256 and 0.650.
float expectedWidthGain (float width, bool side, bool low)
{
    const float a = std::max ((width - 100.0f) / 100.0f, 0.0f);
    // The two branches meet at width 100, where both give x = 1, so theta is pi/4 and both gains
    // are 1.
    const float x = width <= 100.0f ? width * 0.01f : std::pow (10.0f, 0.3f * a);
    const float theta = std::atan (x);
    // Above 100 the low band's angle shrinks as the width grows and reaches 0 at 200, so the bass
    // ends up fully mono. Up to 100, a is 0 and both bands share the same gains.
    const float angle = low ? (1.0f - a) * theta : theta;
    return 1.4142135f * (side ? std::sin (angle) : std::cos (angle));
}
} // namespace

// A model that has not been prepared must act as a wire, bit for bit, even for a value as small as
// 1e-30.
TEST (TransformerModel, NeutralModelPassesSamplesUnchanged)
{
    TransformerModel model;
    for (float x : {0.0f, 0.25f, -0.75f, 3.0f, 1.0e-30f})
    {
        EXPECT_EQ (model.processInput (x), x);
        EXPECT_EQ (model.processOutput (0, x), x);
        EXPECT_EQ (model.processOutput (1, x), x);
    }
}

TEST (TransformerModel, DesignAt48k)
{
    TransformerModel model;
    model.prepare (48000.0);

    // One row per section, in the order b0, b1, b2, a1, a2. The first row has b2 = a2 = 0 and b1 =
    // -b0, a first-order high-pass with its zero at DC.
    const double expected[5][5] = {
        {0.9973888361673892, -0.9973888361673892, 0.0, -0.9947776723347782, 0.0},
        {1.0031352312561566, -1.991159415935259, 0.9881056166021907, -1.9911862180607875, 0.9912140457328181},
        {0.9988381034978966, -1.9793380432868002, 0.980952942553944, -1.9793380432868002, 0.9797910460518408},
        {1.0013568987075028, -1.9725679712279827, 0.9726866739921678, -1.9725679712279827, 0.9740435726996706},
        {0.9994306760130937, -1.9795159494037082, 0.9825081754860796, -1.9795159494037082, 0.9819388514991731},
    };
    for (int i = 0; i < 5; ++i)
    {
        SCOPED_TRACE (i);
        const auto& s = model.sections[(size_t)i];
        EXPECT_DOUBLE_EQ (s.b0, expected[i][0]);
        EXPECT_DOUBLE_EQ (s.b1, expected[i][1]);
        EXPECT_DOUBLE_EQ (s.b2, expected[i][2]);
        EXPECT_DOUBLE_EQ (s.a1, expected[i][3]);
        EXPECT_DOUBLE_EQ (s.a2, expected[i][4]);
    }

    // Both saturator constants depend on the sample rate. They are worked out in double here and
    // compared exactly below, so the design has to reach the same double values.
    const double fluxGain = 251.32741228718345 / 48000.0;
    const double pole = std::exp (-31.41592653589793 / 48000.0);
    EXPECT_DOUBLE_EQ (fluxGain, 0.005235987755982988);
    EXPECT_DOUBLE_EQ (pole, 0.9993457156679053);
    const TransformerModel::Saturator* sats[] = {&model.inputSat, &model.outputSat[0], &model.outputSat[1]};
    for (const auto* s : sats)
    {
        EXPECT_EQ (s->fluxGain, fluxGain);
        EXPECT_EQ (s->pole, pole);
        // This scaling gives a one-pole DC blocker unity gain at half the sample rate: there the
        // sample difference doubles the input and the feedback divides by 1 + pole.
        EXPECT_EQ (s->hpGain, (1.0 + pole) / 2.0);
        EXPECT_EQ (s->lastIn, 0.0);
        EXPECT_EQ (s->hp, 0.0);
        EXPECT_EQ (s->flux, 0.0);
    }
    EXPECT_EQ (model.inputSat.squareCoef, 0.001767145);
    EXPECT_EQ (model.inputSat.cubeCoef, 0.0004);
    // The output saturators use exactly twice the input saturator's square and cube coefficients.
    for (const auto& s : model.outputSat)
    {
        EXPECT_EQ (s.squareCoef, 0.00353429);
        EXPECT_EQ (s.cubeCoef, 0.0008);
    }
}

TEST (TransformerModel, SectionsHaveTheirDesignedShapes)
{
    for (double fs : {44100.0, 48000.0, 96000.0})
    {
        SCOPED_TRACE (fs);
        TransformerModel model;
        model.prepare (fs);
        const auto& s = model.sections;

        // The first section blocks DC, passes half the sample rate at unity and is 3 dB down at 40
        // Hz, whatever the sample rate.
        EXPECT_NEAR (std::abs (sectionResponse (s[0], 0.0)), 0.0, 1e-12);
        EXPECT_NEAR (std::abs (sectionResponse (s[0], pi)), 1.0, 1e-12);
        EXPECT_NEAR (std::abs (sectionResponse (s[0], 2.0 * pi * 40.0 / fs)), std::sqrt (0.5), 1e-9);

        // The second section is a low shelf: about 9.33 dB at DC, a factor of 2.93, falling to
        // unity at half the sample rate.
        EXPECT_NEAR (std::abs (sectionResponse (s[1], 0.0)), std::pow (10.0, 9.326356298633552 / 20.0), 1e-9);
        EXPECT_NEAR (std::abs (sectionResponse (s[1], pi)), 1.0, 1e-9);

        // Each pair is a centre frequency in Hz and the gain there in dB, for sections 2 to 4.
        const double peaks[3][2] = {{163.42759767700667, -1.0610196325227694},
                                    {295.39939134402744, 0.8637236387197627},
                                    {377.78388410094027, -0.5656165432870692}};
        for (int i = 0; i < 3; ++i)
        {
            const auto& p = s[(size_t)i + 2];
            // In a peaking section the middle numerator and denominator coefficients are the same
            // expression, so they are compared exactly rather than within a tolerance.
            EXPECT_EQ (p.a1, p.b1);
            EXPECT_NEAR (std::abs (sectionResponse (p, 2.0 * pi * peaks[i][0] / fs)),
                         std::pow (10.0, peaks[i][1] / 20.0), 1e-9);
            EXPECT_NEAR (std::abs (sectionResponse (p, 0.0)), 1.0, 1e-12);
        }
    }
}

// At an amplitude of 0.001 the square and cube terms are negligible, so the model is practically
// linear and its level change can be predicted from the section responses. Only the output path
// contains the equaliser; the input path is expected to keep its level.
TEST (TransformerModel, SmallSineFollowsTheEqualiser)
{
    const double fs = 48000.0;
    for (double f : {60.0, 250.0, 1000.0})
    {
        SCOPED_TRACE (f);
        TransformerModel model;
        model.prepare (fs);
        model.setFullScale (0.35523435f);
        const auto in = sine (96000, f, fs, 0.001f);
        std::vector<float> out (in.size()), outInput (in.size());
        for (size_t i = 0; i < in.size(); ++i)
        {
            // One model can serve both measurements because the input path and output channel 1
            // keep separate states.
            out[i] = model.processOutput (1, in[i]);
            outInput[i] = model.processInput (in[i]);
        }

        // The sections run in series, so their complex responses multiply.
        std::complex<double> h = 1.0;
        for (const auto& s : model.sections)
            h *= sectionResponse (s, 2.0 * pi * f / fs);
        // The first of the two seconds is left out as settling time. The remaining second holds a
        // whole number of cycles at each frequency, so the rms has no partial-cycle error.
        EXPECT_NEAR (rms (out, 48000) / rms (in, 48000), std::abs (h), 1e-3);
        EXPECT_NEAR (rms (outInput, 48000) / rms (in, 48000), 1.0, 1e-4);
    }
}

// Covers the flux limit, the recurrence below it and the symmetry. Since the distortion includes a
// square term, that term has to follow the sign of the flux; otherwise a negated input would not
// give a negated output.
TEST (TransformerModel, SaturatorClampsTheFluxAndIsOddSymmetric)
{
    TransformerModel a, b;
    a.prepare (48000.0);
    b.prepare (48000.0);
    // A large step drives the flux far past the limit on the first sample.
    const float first = a.processInput (1.0e6f);
    // Unclamped, the flux would be about 0.005236 * 999673 = 5234. Held at 8, it makes the
    // subtracted distortion 0.1131 + 0.2048 = 0.3179.
    EXPECT_EQ (first, (float)(1.0e6 - (0.001767145 * 8.0 * 8.0 + 0.0004 * 8.0 * 8.0 * 8.0)));
    EXPECT_EQ (b.processInput (-1.0e6f), -first);

    // Below the limit: the DC-blocked step feeds the leaky flux integral.
    TransformerModel e;
    e.prepare (48000.0);
    // A reference to the live saturator: its coefficients are read before any sample runs, while
    // the flux read at the end is the updated state.
    const auto& sat = e.inputSat;
    // The first 0.5 arrives after a stored input of 0, so the DC blocker sees the full step. This
    // gives hp0 = 0.49984 and flux0 = 0.002617.
    const double hp0 = sat.hpGain * 0.5, flux0 = sat.fluxGain * hp0;
    // The second 0.5 repeats the first, so the difference is 0 and the DC-blocked value merely
    // decays by the pole. The leaky integral adds it to the decayed flux, reaching about 0.005231.
    const double hp1 = sat.pole * hp0, flux1 = sat.pole * flux0 + sat.fluxGain * hp1;
    EXPECT_EQ (e.processInput (0.5f), (float)(0.5 - (0.001767145 * flux0 * flux0 + 0.0004 * flux0 * flux0 * flux0)));
    EXPECT_EQ (e.processInput (0.5f), (float)(0.5 - (0.001767145 * flux1 * flux1 + 0.0004 * flux1 * flux1 * flux1)));
    EXPECT_EQ (sat.flux, flux1);

    TransformerModel c, d;
    c.prepare (48000.0);
    d.prepare (48000.0);
    const auto in = sine (4800, 40.0, 48000.0, 6.0f);
    for (float x : in)
    {
        // The two polarities need separate models, as each output depends on the history of its
        // own input.
        ASSERT_EQ (c.processInput (-x), -d.processInput (x));
        ASSERT_EQ (c.processOutput (0, -x), -d.processOutput (0, x));
    }
}

// Full scale divides the signal before the saturator and multiplies it back afterwards, so a model
// at 0.5 given x must match half of a unit model given 2x. A power of two makes the scaling exact
// in floating point, which allows equality without a tolerance.
TEST (TransformerModel, FullScaleScalesTheSaturator)
{
    TransformerModel unit, half;
    unit.prepare (44100.0);
    half.prepare (44100.0);
    half.setFullScale (0.5f);
    EXPECT_EQ (half.invFullScale, 2.0f);
    for (float x : sine (2000, 30.0, 44100.0, 2.0f))
    {
        ASSERT_EQ (half.processInput (x), 0.5f * unit.processInput (2.0f * x));
        ASSERT_EQ (half.processOutput (1, x), 0.5f * unit.processOutput (1, 2.0f * x));
    }
}

// A bad sample must give the output that a zero would, and must also leave no trace: every later
// sample is compared as well, so a NaN kept in any filter or flux state would fail the test.
TEST (TransformerModel, NonFiniteSamplesCountAsZero)
{
    TransformerModel hit, clean;
    hit.prepare (48000.0);
    clean.prepare (48000.0);
    auto in = sine (3000, 100.0, 48000.0, 0.8f);
    for (size_t i = 0; i < in.size(); ++i)
    {
        const bool bad = i % 500 == 7;
        // Within each 1000 samples, index 7 becomes NaN and index 507 negative infinity, so both
        // kinds meet a model that is already running after the first.
        const float x = bad ? (i % 1000 == 7 ? qnan : -inf) : in[i];
        const float ref = bad ? 0.0f : in[i];
        ASSERT_EQ (hit.processInput (x), clean.processInput (ref));
        ASSERT_EQ (hit.processOutput (0, x), clean.processOutput (0, ref));
        ASSERT_EQ (hit.processOutput (1, x), clean.processOutput (1, ref));
    }
}

TEST (TransformerModel, ChannelsKeepSeparateStatesAndClearStateRestarts)
{
    TransformerModel model, fresh;
    model.prepare (48000.0);
    fresh.prepare (48000.0);
    for (float x : noise (500, 1))
        model.processOutput (0, x);
    // Channel 1 is untouched by channel 0's history.
    for (float x : noise (200, 2))
        ASSERT_EQ (model.processOutput (1, x), fresh.processOutput (1, x));

    // Dirties the input saturator too, so that all three signal paths hold history when the state
    // is cleared.
    for (float x : noise (300, 3))
        model.processInput (x);
    model.clearState();
    TransformerModel restarted;
    restarted.prepare (48000.0);
    for (float x : noise (500, 4))
    {
        ASSERT_EQ (model.processInput (x), restarted.processInput (x));
        ASSERT_EQ (model.processOutput (0, x), restarted.processOutput (0, x));
        ASSERT_EQ (model.processOutput (1, x), restarted.processOutput (1, x));
    }
    // Clearing resets the running state only; the prepared coefficients must survive it.
    EXPECT_EQ (model.inputSat.squareCoef, 0.001767145);
}

TEST (StereoWidener, NeutralWidthLeavesTheBlockUntouched)
{
    StereoWidener widener;
    widener.prepare (48000.0, 100.0f);
    auto l = noise (1000, 5), r = noise (1000, 6);
    const auto l0 = l, r0 = r;
    // Exact equality demands more than unity gains, because a trip through mid and side and back
    // can round the last bit. The neutral setting therefore has to leave the samples alone.
    widener.process (l.data(), r.data(), (int)l.size());
    EXPECT_EQ (l, l0);
    EXPECT_EQ (r, r0);
    EXPECT_FALSE (widener.crossoverActive);
}

// Preparing with a width starts there without a ramp, so even the first sample must be mono. Width
// 0 gives an angle of 0, hence a mid gain of sqrt 2 and a side gain of 0.
TEST (StereoWidener, ZeroWidthIsMono)
{
    StereoWidener widener;
    widener.prepare (48000.0, 0.0f);
    auto l = noise (200, 7), r = noise (200, 8);
    const auto l0 = l, r0 = r;
    widener.process (l.data(), r.data(), (int)l.size());
    for (size_t i = 0; i < l.size(); ++i)
    {
        const float mono = (l0[i] + r0[i]) * 0.5f * 1.4142135f;
        ASSERT_EQ (l[i], mono);
        ASSERT_EQ (r[i], mono);
    }
}

TEST (StereoWidener, GainsOfTheWidth)
{
    StereoWidener widener;
    widener.prepare (48000.0, 100.0f);
    struct Case
    {
        float width, mid, side, lowMid, lowSide;
    };
    // Mid and side columns first, then the low-band pair. The two pairs agree up to 100 and part
    // above it.
    const Case cases[] = {
        {0.0f, 1.4142135f, 0.0f, 1.4142135f, 0.0f},
        {50.0f, 1.26491f, 0.63246f, 1.26491f, 0.63246f},
        {100.0f, 1.0f, 1.0f, 1.0f, 1.0f},
        {150.0f, 0.81714f, 1.15424f, 1.25611f, 0.64976f},
        {200.0f, 0.63366f, 1.26431f, 1.4142135f, 0.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        widener.setWidth (c.width);
        // 2000 samples outlast the 1440-sample width ramp, so one call brings the gains to their
        // final values. The signal is silent because only the stored gains are read.
        std::vector<float> l (2000), r (2000);
        widener.process (l.data(), r.data(), (int)l.size());
        EXPECT_EQ (widener.cachedWidth, c.width);
        EXPECT_NEAR (widener.midGain, c.mid, 2e-5);
        EXPECT_NEAR (widener.sideGain, c.side, 2e-5);
        EXPECT_NEAR (widener.lowMidGain, c.lowMid, 2e-5);
        EXPECT_NEAR (widener.lowSideGain, c.lowSide, 2e-5);
    }
}

TEST (StereoWidener, FullWidthSplitsTheBands)
{
    // At 200 % the low band of a mono signal is raised to sqrt 2, the high band
    // lowered to the mid gain; a side signal loses its low band.
    const double fs = 48000.0;
    // Supplies filter coefficients only and never processes audio, so it does not affect the
    // measured instances.
    StereoWidener probe;
    probe.prepare (fs, 200.0f);
    const float* lp = probe.midLow.stage1.coefficients->getRawCoefficients();
    const float* hp = probe.midHigh.stage1.coefficients->getRawCoefficients();
    const float midGain = expectedWidthGain (200.0f, false, false);
    const float sideGain = expectedWidthGain (200.0f, true, false);
    const float lowMidGain = expectedWidthGain (200.0f, false, true);

    for (double f : {20.0, 150.0, 2000.0})
    {
        SCOPED_TRACE (f);
        const double w = 2.0 * pi * f / fs;
        // Two equal second-order stages in series square the response of one, which makes each
        // band filter fourth order.
        const auto lp4 = std::pow (biquadResponse (lp, w), 2.0);
        const auto hp4 = std::pow (biquadResponse (hp, w), 2.0);
        const auto in = sine (48000, f, fs, 0.5f);

        StereoWidener mono;
        mono.prepare (fs, 200.0f);
        auto l = in, r = in;
        mono.process (l.data(), r.data(), (int)l.size());
        // With identical inputs the side signal is exactly 0, so both outputs equal the mid and
        // must match bit for bit.
        EXPECT_EQ (l, r);
        EXPECT_NEAR (rms (l, 24000) / rms (in, 24000), std::abs ((double)lowMidGain * lp4 + (double)midGain * hp4),
                     2e-3);

        StereoWidener side;
        side.prepare (fs, 200.0f);
        auto sl = in, sr = in;
        for (auto& x : sr)
            x = -x;
        side.process (sl.data(), sr.data(), (int)sl.size());
        // Opposite channels leave no mid signal, and at width 200 the low side gain is 0. Only the
        // high band, scaled by the side gain, remains.
        EXPECT_NEAR (rms (sl, 24000) / rms (in, 24000), std::abs ((double)sideGain * hp4), 2e-3);
    }
}

// Fixes the step pattern of the width ramp: gains are held for up to 32 samples and taken from the
// ramp value at the end of each step.
TEST (StereoWidener, NarrowingRampsInStepsOf32Samples)
{
    const double fs = 48000.0;
    StereoWidener widener;
    widener.prepare (fs, 100.0f);
    widener.setWidth (0.0f);

    // A second ramp with the same 30 ms length mirrors the widener's own. It must be skipped by
    // the same counts in the same order to reproduce the float values exactly.
    juce::SmoothedValue<float> width (100.0f);
    width.reset (fs, 0.03);
    width.setTargetValue (0.0f);

    // Left only: mid = side = 0.5, so each output shows the sub-block's gains.
    std::vector<float> l (100), r (100);
    for (int block = 0; block < 20; ++block)
    {
        std::fill (l.begin(), l.end(), 1.0f);
        std::fill (r.begin(), r.end(), 0.0f);
        widener.process (l.data(), r.data(), (int)l.size());
        int start = 0;
        // A 100-sample call divides into 32, 32, 32 and 4, and the next call starts again with a
        // full 32. The short step is not carried over.
        for (int m : {32, 32, 32, 4})
        {
            // skip returns the value after m samples, so the first step already uses 100 - 100 *
            // 32 / 1440 = 97.78 rather than 100.
            const float c = width.skip (m);
            const float mid = 0.5f * expectedWidthGain (c, false, false);
            const float side = 0.5f * expectedWidthGain (c, true, false);
            for (int i = start; i < start + m; ++i)
            {
                ASSERT_EQ (l[(size_t)i], mid + side) << block << " " << i;
                ASSERT_EQ (r[(size_t)i], mid - side) << block << " " << i;
            }
            start += m;
        }
    }
    // The 20 calls cover 2000 samples, past the 1440 of the ramp. Narrowing below 100 must never
    // start the crossover or its blend.
    EXPECT_EQ (widener.widthRamp.getCurrentValue(), 0.0f);
    EXPECT_FALSE (widener.crossoverActive);
    EXPECT_EQ (widener.wideRamp.getCurrentValue(), 0.0f);
}

TEST (StereoWidener, WideningBlendsIntoTheBandsAndBack)
{
    const double fs = 48000.0;
    StereoWidener widener;
    widener.prepare (fs, 100.0f);
    widener.setWidth (200.0f);
    // The same 32 samples are processed again and again; only the ramps are checked here, so their
    // content is irrelevant.
    auto l = noise (32, 9), r = noise (32, 10);

    // 30 ms = 1440 samples = 45 sub-blocks of width ramp; 20 ms = 960 samples = 30 of blend.
    for (int k = 1; k <= 45; ++k)
    {
        widener.process (l.data(), r.data(), 32);
        EXPECT_TRUE (widener.crossoverActive);
        // The first step gives a blend of 32 / 960 = 0.033 and a width of 102.2. The blend is full
        // at step 30 and then waits while the width climbs until step 45.
        EXPECT_NEAR (widener.wideRamp.getCurrentValue(), std::min (k * 32 / 960.0, 1.0), 1e-5) << k;
        EXPECT_NEAR (widener.widthRamp.getCurrentValue(), 100.0 + 100.0 * k * 32 / 1440.0, 1e-3) << k;
        // The gains follow the ramp at every step, so the cached width must be the current one and
        // not the target.
        EXPECT_EQ (widener.cachedWidth, widener.widthRamp.getCurrentValue());
    }
    EXPECT_EQ (widener.widthRamp.getCurrentValue(), 200.0f);
    EXPECT_FALSE (widener.widthRamp.isSmoothing());

    // Back to 100: the blend holds while the width is above 100, then falls over 20 ms.
    widener.setWidth (100.0f);
    // After 44 steps the width is still 102.2, above neutral, so the blend may not fall yet.
    for (int k = 1; k <= 44; ++k)
    {
        widener.process (l.data(), r.data(), 32);
        EXPECT_EQ (widener.wideRamp.getCurrentValue(), 1.0f) << k;
    }
    for (int k = 1; k <= 30; ++k)
    {
        // The first pass of this loop is step 45 of the way down: the width lands on exactly 100
        // and the blend drops in that same step, to 0.967.
        widener.process (l.data(), r.data(), 32);
        EXPECT_EQ (widener.widthRamp.getCurrentValue(), 100.0f);
        EXPECT_NEAR (widener.wideRamp.getCurrentValue(), 1.0 - k * 32 / 960.0, 1e-5) << k;
        // The crossover has to stay on until the blend reaches 0 at the thirtieth pass. Switching
        // it off earlier would cut the band-split signal abruptly.
        EXPECT_EQ (widener.crossoverActive, k < 30) << k;
    }

    auto l2 = noise (500, 11), r2 = noise (500, 12);
    const auto l0 = l2, r0 = r2;
    widener.process (l2.data(), r2.data(), (int)l2.size());
    EXPECT_EQ (l2, l0);
    EXPECT_EQ (r2, r0);
}

TEST (StereoWidener, BandsRestartClearedAfterIdling)
{
    // A widener that has been band-split and returned to neutral behaves like a
    // fresh one when widened again.
    const double fs = 44100.0;
    StereoWidener used, fresh;
    used.prepare (fs, 200.0f);
    fresh.prepare (fs, 100.0f);
    auto l = noise (4410, 13), r = noise (4410, 14);
    // Fills the band filters with history, which the fresh instance never had.
    used.process (l.data(), r.data(), (int)l.size());
    used.setWidth (100.0f);
    for (int i = 0; i < 100; ++i)
        used.process (l.data(), r.data(), 32);
    // The 3200 samples just processed exceed the 1323 of the width ramp plus the 882 of the blend
    // at 44.1 kHz, so the split has ended by now.
    ASSERT_FALSE (used.crossoverActive);

    used.setWidth (170.0f);
    fresh.setWidth (170.0f);
    auto ul = noise (3000, 15), ur = noise (3000, 16);
    auto fl = ul, fr = ur;
    used.process (ul.data(), ur.data(), (int)ul.size());
    fresh.process (fl.data(), fr.data(), (int)fl.size());
    // Identical output from the first sample on requires cleared filters and ramps that restart
    // from the same neutral values.
    EXPECT_EQ (ul, fl);
    EXPECT_EQ (ur, fr);
}

// A time constant of t ms becomes 1 - exp(-1 / n), with n the number of samples in t. At 48 kHz,
// 10 ms is 480 samples and gives 0.002081, and 200 ms is 9600 samples and gives 0.000104.
TEST (Ducker, Coefficients)
{
    Ducker ducker;
    EXPECT_EQ (ducker.attackCoef, 1.0f);
    EXPECT_EQ (ducker.releaseCoef, 1.0f);
    ducker.prepare (48000.0);
    EXPECT_FLOAT_EQ (ducker.attackCoef, 0.002081164700700744f);
    EXPECT_FLOAT_EQ (ducker.releaseCoef, 0.00010416124150780526f);
    // For so small an argument, expm1 keeps digits that subtracting an exponential from 1 would
    // lose. Equality here ties the result to float arithmetic in this form.
    EXPECT_EQ (ducker.attackCoef, -std::expm1 (-1.0f / (10.0f * 48000.0f * 0.001f)));
    EXPECT_EQ (ducker.gain, 1.0f);

    // Zero and negative times both yield a coefficient of 1, an immediate jump. A range of 0 dB is
    // a gain of 1, and a threshold of -20 dB is 0.1.
    ducker.setParameters (true, 0.0f, -20.0f, 0.0f, -5.0f);
    EXPECT_EQ (ducker.rangeGain, 1.0f);
    EXPECT_FLOAT_EQ (ducker.thresholdGain, 0.1f);
    EXPECT_EQ (ducker.attackCoef, 1.0f);
    EXPECT_EQ (ducker.releaseCoef, 1.0f);

    ducker.setParameters (true, -10.0f, -80.0f, 10.0f, 200.0f);
    EXPECT_FLOAT_EQ (ducker.rangeGain, 0.31622776f);
    EXPECT_FLOAT_EQ (ducker.thresholdGain, 0.0001f);
    EXPECT_FLOAT_EQ (ducker.attackCoef, 0.002081164700700744f);

    // A sample rate of 0 must also fall back to a coefficient of 1 instead of dividing by zero.
    Ducker noRate;
    noRate.prepare (0.0);
    EXPECT_EQ (noRate.attackCoef, 1.0f);
    EXPECT_EQ (noRate.releaseCoef, 1.0f);
}

TEST (Ducker, ThresholdIsStrictlyExceeded)
{
    Ducker ducker;
    ducker.prepare (48000.0);
    ducker.setParameters (true, -10.0f, -20.0f, 10.0f, 200.0f);
    // The detector sits exactly on the threshold, which must not count as exceeding it.
    std::vector<float> detector (480, ducker.thresholdGain), l (480, 1.0f), r (480, -1.0f);
    ducker.process (detector.data(), l.data(), r.data(), 480);
    EXPECT_EQ (ducker.gain, 1.0f);
    EXPECT_EQ (l, std::vector<float> (480, 1.0f));

    // One float step above the threshold and negative, so the test also shows that the detector's
    // magnitude is compared.
    std::fill (detector.begin(), detector.end(), -std::nextafter (ducker.thresholdGain, 1.0f));
    ducker.process (detector.data(), l.data(), r.data(), 480);
    EXPECT_LT (ducker.gain, 1.0f);
    // The gain is updated before it is applied, so the last output sample carries the gain that
    // the ducker holds after the call.
    EXPECT_EQ (l.back(), ducker.gain);
    EXPECT_EQ (r.back(), -ducker.gain);
}

TEST (Ducker, FollowsItsTimeConstants)
{
    Ducker ducker;
    ducker.prepare (48000.0);
    ducker.setParameters (true, -20.0f, -40.0f, 10.0f, 200.0f);
    const float range = ducker.rangeGain;

    // 10 ms of loud key: 1 - 1/e of the way down; 200 ms of silence: 1 - 1/e back.
    std::vector<float> key (480, 0.5f), l (480, 1.0f), r (480, 1.0f);
    ducker.process (key.data(), l.data(), r.data(), 480);
    // After one time constant the gain has covered 63.2 % of the distance. With a range gain of
    // 0.1 that is 1 - 0.9 * 0.632 = 0.431.
    EXPECT_NEAR ((1.0f - ducker.gain) / (1.0f - range), 1.0 - std::exp (-1.0), 2e-3);
    for (int i = 0; i < 20; ++i)
        ducker.process (key.data(), l.data(), r.data(), 480);
    EXPECT_NEAR (ducker.gain, range, 1e-5);

    std::vector<float> quiet (9600, 0.0f), ql (9600, 1.0f), qr (9600, 1.0f);
    const float low = ducker.gain;
    ducker.process (quiet.data(), ql.data(), qr.data(), 9600);
    // The same measure on the way up: from 0.1, one release time constant leads to about 0.669.
    EXPECT_NEAR ((ducker.gain - low) / (1.0f - low), 1.0 - std::exp (-1.0), 2e-3);

    // Disabled, the gain returns to 1 at the release rate whatever the key.
    ducker.setParameters (false, -20.0f, -40.0f, 10.0f, 200.0f);
    std::vector<float> loud (9600, 1.0f);
    const float before = ducker.gain;
    ducker.process (loud.data(), ql.data(), qr.data(), 9600);
    EXPECT_NEAR ((ducker.gain - before) / (1.0f - before), 1.0 - std::exp (-1.0), 2e-3);
    for (int i = 0; i < 50; ++i)
        ducker.process (loud.data(), ql.data(), qr.data(), 9600);
    // The gain can stall short of 1: once (1 - gain) times the release coefficient is under half a
    // float step, adding it changes nothing. At this rate that happens about 0.0003 below 1,
    // inside the tolerance.
    EXPECT_NEAR (ducker.gain, 1.0f, 1e-3);
}

// With a range gain of 1 the target is 1 whether or not the key is loud, so the gain never moves
// and the samples must stay bit-identical.
TEST (Ducker, ZeroRangeNeverDucks)
{
    Ducker ducker;
    ducker.prepare (44100.0);
    ducker.setParameters (true, 0.0f, -80.0f, 0.0f, 0.0f);
    std::vector<float> key (100, 1.0f), l = noise (100, 17), r = noise (100, 18);
    const auto l0 = l, r0 = r;
    ducker.process (key.data(), l.data(), r.data(), 100);
    EXPECT_EQ (l, l0);
    EXPECT_EQ (r, r0);
}

// With both coefficients at 1 the gain lands on its target within the same sample: 0.316 for the
// loud key, then back to 1 for the silent one.
TEST (Ducker, InstantTimesJumpToTheTarget)
{
    Ducker ducker;
    ducker.prepare (48000.0);
    ducker.setParameters (true, -10.0f, -20.0f, 0.0f, 0.0f);
    float key[] = {0.5f, 0.0f}, l[] = {1.0f, 1.0f}, r[] = {2.0f, 2.0f};
    ducker.process (key, l, r, 2);
    EXPECT_FLOAT_EQ (l[0], ducker.rangeGain);
    EXPECT_FLOAT_EQ (r[0], 2.0f * ducker.rangeGain);
    EXPECT_FLOAT_EQ (l[1], 1.0f);
}

// The pan position maps to an angle from 0 to pi/2. At -0.5 the angle is pi/8, giving 1.307 on the
// left and 0.541 on the right, and the squares sum to 2 at every position.
TEST (PanLaw, GainsAcrossTheRange)
{
    for (float p : {-1.0f, -0.5f, 0.0f, 0.3f, 1.0f})
    {
        SCOPED_TRACE (p);
        const auto g = sv::dsp::panLaw (p);
        const float angle = (p + 1.0f) * 3.14159265f / 4.0f;
        EXPECT_EQ (g.left, std::cos (angle) * 1.4142135f);
        EXPECT_EQ (g.right, std::sin (angle) * 1.4142135f);
        EXPECT_NEAR (g.left * g.left + g.right * g.right, 2.0f, 1e-6f);
    }
    const auto centre = sv::dsp::panLaw (0.0f);
    EXPECT_NEAR (centre.left, 1.0f, 1e-6f);
    EXPECT_NEAR (centre.right, 1.0f, 1e-6f);
    const auto left = sv::dsp::panLaw (-1.0f);
    EXPECT_EQ (left.left, 1.4142135f);
    EXPECT_EQ (left.right, 0.0f);
    // The float nearest to pi/2 has a cosine of about -4e-8, not 0, so the far side at hard right
    // needs a tolerance. Hard left uses sin(0), which is exact.
    EXPECT_NEAR (sv::dsp::panLaw (1.0f).left, 0.0f, 1e-7f);
    EXPECT_EQ (sv::dsp::panLaw (1.0f).right, 1.4142135f);

    // Positions beyond the range are clamped to its ends.
    EXPECT_EQ (sv::dsp::panLaw (-7.0f).left, left.left);
    EXPECT_EQ (sv::dsp::panLaw (3.0f).right, sv::dsp::panLaw (1.0f).right);
}

TEST (FinalMix, PowerMixAndDryPair)
{
    using namespace sv::dsp;
    // With dg = 1.5, the mono mean is (0.3 - 0.7) * 0.5 * 1.5 = -0.3. It differs from both gained
    // channels, 0.45 and -1.05, so mixing up the dry sources would show.
    const float dl = 0.3f, dr = -0.7f, dg = 1.5f, wl = 0.2f, wr = 0.4f;
    const float dm = dryMono (dl, dr, dg);
    EXPECT_EQ (dm, (dl + dr) * 0.5f * dg);

    // Power off: the raw delayed input, no gain or pan.
    EXPECT_EQ (finalMixSide (dryStereoSide (dl, dm, dg, 1.0f), wl, dl, 0.6f, 1.3f, 1.0f, 2.0f, 0.0f), dl);
    // The last argument is the power blend. At 0 the third one, the raw input, must come through
    // exactly, despite odd values for mix, pan, fade and gain.
    EXPECT_EQ (finalMixSide (dryStereoSide (dr, dm, dg, 0.0f), wr, dr, 0.6f, 0.4f, 0.5f, 2.0f, 0.0f), dr);
    EXPECT_EQ (finalMixMono (wl, wr, dm, dl, 0.6f, 2.0f, 0.0f), dl);

    // Mix 0, centre pan, true stereo off: the gained mono mean times the output gain.
    const auto centre = panLaw (0.0f);
    for (float x : {dryStereoSide (dl, dm, dg, 0.0f), dryStereoSide (dr, dm, dg, 0.0f)})
    {
        EXPECT_EQ (x, dm);
        // Needs a tolerance because the centre pan gain is 1 only to within rounding. The mono
        // form below has no pan and is compared exactly.
        EXPECT_NEAR (finalMixSide (x, wl, dl, 0.0f, centre.left, 1.0f, 2.0f, 1.0f), dm * 2.0f, 1e-6f);
    }
    EXPECT_EQ (finalMixMono (wl, wr, dm, dl, 0.0f, 2.0f, 1.0f), dm * 2.0f);

    // Full wet: the reverb alone, scaled by the engine fade and output gain.
    EXPECT_EQ (finalMixSide (dm, wl, dl, 1.0f, centre.left, 0.5f, 2.0f, 1.0f), 0.5f * wl * 2.0f);
    // A mono output folds the two reverb channels together with a factor of 1 / sqrt 2.
    EXPECT_EQ (finalMixMono (wl, wr, dm, dl, 1.0f, 1.0f, 1.0f), (wl + wr) * 0.70710677f);

    // The dry pair moves from the mono mean to the gained stereo pair.
    EXPECT_EQ (dryStereoSide (dl, dm, dg, 1.0f), dg * dl);
    // A quarter of the way from the mono mean to the gained channel: -0.3 + 0.25 * (0.45 + 0.3) =
    // -0.1125.
    EXPECT_EQ (dryStereoSide (dl, dm, dg, 0.25f), dm + 0.25f * (dg * dl - dm));

    // Mono to stereo: the single input is the dry signal on both sides.
    const float m = dryMono (dl, dl, dg);
    // Equal inputs make the mono mean equal to the gained channel, so the true-stereo amount no
    // longer has any effect.
    EXPECT_EQ (m, dl * dg);
    EXPECT_EQ (dryStereoSide (dl, m, dg, 1.0f), dryStereoSide (dl, m, dg, 0.0f));
}

TEST (OutputStage, ProcessingDoesNotAllocate)
{
    TransformerModel model;
    StereoWidener widener;
    Ducker ducker;
    model.prepare (48000.0);
    widener.prepare (48000.0, 100.0f);
    ducker.prepare (48000.0);
    // All buffers are created before counting starts, so that only the processors' own allocations
    // can be seen.
    const auto inL = noise (512, 19), inR = noise (512, 20), key = noise (512, 21);
    std::vector<float> l (inL.size()), r (inR.size());

    sv::test::AllocationScope scope;
    model.setFullScale (0.35523435f);
    ducker.setParameters (true, -10.0f, -30.0f, 5.0f, 100.0f);
    // Each width lasts 5120 samples, longer than the width ramp and the blend together. The
    // sequence therefore starts and fully stops the band split, including its changes of state.
    for (float width : {200.0f, 0.0f, 100.0f, 150.0f, 100.0f})
    {
        widener.setWidth (width);
        for (int block = 0; block < 10; ++block)
        {
            for (size_t i = 0; i < l.size(); ++i)
            {
                l[i] = model.processOutput (0, model.processInput (inL[i]));
                r[i] = model.processOutput (1, inR[i]);
            }
            ducker.process (key.data(), l.data(), r.data(), (int)l.size());
            widener.process (l.data(), r.data(), (int)l.size());
        }
    }
    widener.resetBands();
    model.clearState();
    const auto pan = sv::dsp::panLaw (0.25f);
    EXPECT_EQ (scope.count(), 0u);
    EXPECT_GT (pan.left, 0.0f);
}

namespace
{
// Comparing bits treats two NaNs of the same pattern as equal and tells -0 from +0; a float
// comparison does neither.
std::uint32_t bitsOf (float x) { return std::bit_cast<std::uint32_t> (x); }

// Loud noise that drives the saturators into their flux limit, with non-finite samples.
std::vector<float> loudNoise (int n, unsigned seed)
{
    // The fixed positions below require n to be at least 301.
    auto v = noise (n, seed);
    for (auto& x : v)
        x *= 40.0f;
    v[5] = qnan;
    v[77] = inf;
    v[300] = -inf;
    return v;
}
} // namespace

TEST (TransformerModel, BlockPassesMatchTheSampleSteps)
{
    // Every instruction-set path, in calls of many lengths: below, at and above the cascade's
    // depth and the kernels' spans.
    const std::vector<std::vector<int>> lengthPatterns = {{1, 3, 7, 15, 31, 63, 127, 255, 511},
                                                          {2, 4, 5, 1, 6, 129, 128, 130, 9, 3, 257, 8, 512}};
    // Each available path is run with both patterns. The lengths are cycled until 1200 samples are
    // done: the first pattern sums to 1013, starts over and ends with its 127 cut to 67.
    for (const auto path : sv::test::availableSimdPaths())
        for (const auto& lengths : lengthPatterns)
        {
            SCOPED_TRACE ((int)path);
            SCOPED_TRACE (lengths.size());
            // Corresponding members see the same input, one set through the block passes and the
            // other one sample at a time.
            std::array<TransformerModel, 4> block, step;
            {
                // The forced path lives only for this set-up and has ended before any sample runs,
                // so it can act only through what the models store while being prepared.
                const sv::test::ForcedSimdPath forced (path);
                for (auto* set : {&block, &step})
                    for (auto& model : *set)
                    {
                        model.prepare (44100.0);
                        model.setFullScale (0.35523435f);
                    }
            }

            const int n = 1200;
            // Made non-negative, this becomes a per-sample blend amount from 0 to 1.
            auto amount = noise (n, 20);
            for (auto& a : amount)
                a = std::abs (a);
            const auto x0 = loudNoise (n, 21), x1 = loudNoise (n, 22);
            auto in0 = x0, in1 = x1, in2 = x0, out0 = x1, out1 = x0, out2 = x1, out3 = x0;

            for (int start = 0, call = 0; start < n; ++call)
            {
                const int m = std::min (lengths[(size_t)call % lengths.size()], n - start);
                const auto at = [start] (std::vector<float>& v) { return v.data() + start; };
                // Four arrangements are covered: a single input, two models' inputs as a pair, the
                // outputs of two models as a pair, and both channels of one model as a pair.
                block[0].processInputBlock (at (in0), amount.data() + start, m);
                sv::dsp::processInputPair (block[1], block[2], at (in1), at (in2), amount.data() + start, m);
                sv::dsp::processOutputPair (block[1], block[2], at (out0), at (out1), amount.data() + start, m);
                // The same model is passed twice; the first buffer uses its channel 0 and the
                // second its channel 1, so the two sides must not disturb each other's state.
                sv::dsp::processOutputPair (block[3], block[3], at (out2), at (out3), amount.data() + start, m);
                start += m;
            }

            for (size_t i = 0; i < (size_t)n; ++i)
            {
                const float a = amount[i];
                // The operations must be in this order for the bits to agree. For a non-finite x
                // the original sample also enters the sum, so the result is not finite even though
                // the model treats that sample as 0.
                const auto blend = [a] (float x, float y) { return x + a * (y - x); };
                ASSERT_EQ (bitsOf (in0[i]), bitsOf (blend (x0[i], step[0].processInput (x0[i])))) << i;
                ASSERT_EQ (bitsOf (in1[i]), bitsOf (blend (x1[i], step[1].processInput (x1[i])))) << i;
                ASSERT_EQ (bitsOf (in2[i]), bitsOf (blend (x0[i], step[2].processInput (x0[i])))) << i;
                ASSERT_EQ (bitsOf (out0[i]), bitsOf (blend (x1[i], step[1].processOutput (0, x1[i])))) << i;
                ASSERT_EQ (bitsOf (out1[i]), bitsOf (blend (x0[i], step[2].processOutput (1, x0[i])))) << i;
                ASSERT_EQ (bitsOf (out2[i]), bitsOf (blend (x1[i], step[3].processOutput (0, x1[i])))) << i;
                ASSERT_EQ (bitsOf (out3[i]), bitsOf (blend (x0[i], step[3].processOutput (1, x0[i])))) << i;
            }

            // The block passes leave the same states behind.
            for (size_t k = 0; k < block.size(); ++k)
                for (float x : {0.3f, -2.0f, 0.0f})
                {
                    // A wrong state written back at the end of a block would show up in these few
                    // extra samples, even if every block output had matched.
                    ASSERT_EQ (bitsOf (block[k].processInput (x)), bitsOf (step[k].processInput (x))) << k;
                    ASSERT_EQ (bitsOf (block[k].processOutput (0, x)), bitsOf (step[k].processOutput (0, x))) << k;
                    ASSERT_EQ (bitsOf (block[k].processOutput (1, x)), bitsOf (step[k].processOutput (1, x))) << k;
                }
        }
}

TEST (StereoWidener, BandSplitMatchesTheBandsSampleBySample)
{
    for (float width : {120.0f, 200.0f})
    {
        SCOPED_TRACE (width);
        // The second widener never processes a block; its filters are stepped by hand as the
        // reference.
        StereoWidener widener, bands;
        widener.prepare (48000.0, width);
        bands.prepare (48000.0, width);
        auto l = noise (3000, 23), r = noise (3000, 24);
        const auto l0 = l, r0 = r;
        for (int start = 0; start < 3000; start += 300)
            widener.process (l.data() + start, r.data() + start, 300);

        // Held above 100 %, the blend is 1 and the gains are those of the width.
        for (size_t i = 0; i < l.size(); ++i)
        {
            const float mid = (l0[i] + r0[i]) * 0.5f;
            const float side = (l0[i] - r0[i]) * 0.5f;
            const float hm = bands.midHigh.processSample (mid);
            const float lm = bands.midLow.processSample (mid);
            const float hs = bands.sideHigh.processSample (side);
            const float ls = bands.sideLow.processSample (side);
            // Multiplying by a blend of 1 and subtracting and re-adding the unsplit signal looks
            // redundant, but it rounds differently from the plain sum of the bands. It has to stay
            // for the bits to match.
            const float m =
                (hm * widener.midGain + lm * widener.lowMidGain - mid * widener.midGain) * 1.0f + mid * widener.midGain;
            const float s = (hs * widener.sideGain + ls * widener.lowSideGain - side * widener.sideGain) * 1.0f +
                            side * widener.sideGain;
            ASSERT_EQ (bitsOf (l[i]), bitsOf (m + s)) << i;
            ASSERT_EQ (bitsOf (r[i]), bitsOf (m - s)) << i;
        }

        // The bands' own filters carry on from the same states.
        for (float x : {0.5f, -0.25f})
        {
            // Two more samples through both sets of filters show that the block code has handed
            // its final states back to them.
            ASSERT_EQ (bitsOf (widener.midHigh.processSample (x)), bitsOf (bands.midHigh.processSample (x)));
            ASSERT_EQ (bitsOf (widener.midLow.processSample (x)), bitsOf (bands.midLow.processSample (x)));
            ASSERT_EQ (bitsOf (widener.sideHigh.processSample (x)), bitsOf (bands.sideHigh.processSample (x)));
            ASSERT_EQ (bitsOf (widener.sideLow.processSample (x)), bitsOf (bands.sideLow.processSample (x)));
        }
    }
}

TEST (Ducker, QuietBlocksMatchTheSampleRule)
{
    // Disabled, or with no detector sample above the threshold, the target stays 1: the gain
    // rises from below, or rests at 1.
    for (bool enabled : {false, true})
        for (float initial : {0.5f, 1.0f})
        {
            SCOPED_TRACE (enabled);
            SCOPED_TRACE (initial);
            Ducker ducker;
            ducker.prepare (48000.0);
            ducker.setParameters (enabled, -10.0f, -20.0f, 1.0f, 1000.0f);
            // Sets the gain directly, so the rise can start at 0.5 without ducking first.
            ducker.gain = initial;
            // The key of 0.05 stays below the threshold of 0.1, so the enabled case has the same
            // target of 1 as the disabled one.
            std::vector<float> quiet (2000, 0.05f);
            auto l = noise (2000, 25), r = noise (2000, 26);
            const auto l0 = l, r0 = r;
            float gain = ducker.gain;
            for (int start = 0; start < 2000; start += 500)
                ducker.process (quiet.data() + start, l.data() + start, r.data() + start, 500);
            for (size_t i = 0; i < l.size(); ++i)
            {
                // At a gain of exactly 1 the step is 0 and either coefficient gives the same
                // result; from below, only the release applies.
                const float k = gain <= 1.0f ? ducker.releaseCoef : ducker.attackCoef;
                gain += (1.0f - gain) * k;
                ASSERT_EQ (bitsOf (l[i]), bitsOf (l0[i] * gain)) << i;
                ASSERT_EQ (bitsOf (r[i]), bitsOf (r0[i] * gain)) << i;
            }
            EXPECT_EQ (bitsOf (ducker.gain), bitsOf (gain));
        }
}

TEST (Ducker, KeyedBlocksMatchTheSampleRule)
{
    // A key crossing the threshold at random, in blocks of many sizes: the gain follows the
    // one-sample rule bit for bit, whichever way it moves and whatever its rate. The second key
    // is silent for most of each period, so that many blocks turn loud only late.
    const int n = 5000;
    // Uses the same seed as the other key but keeps only the last 57 samples of every 257, so loud
    // samples follow long silent stretches.
    auto lateKey = noise (n, 27);
    for (size_t i = 0; i < lateKey.size(); ++i)
        if (i % 257 < 200)
            lateKey[i] = 0.0f;
    for (const auto& key : {noise (n, 27), lateKey})
        for (bool enabled : {true, false})
        {
            SCOPED_TRACE (enabled);
            Ducker ducker;
            ducker.prepare (44100.0);
            ducker.setParameters (enabled, -18.0f, -12.0f, 2.0f, 40.0f);
            auto l = noise (n, 28), r = noise (n, 29);
            const auto l0 = l, r0 = r;
            // The lengths run 1, 14, 27 up to 157, then wrap to 20 and go on, never above 162.
            // Calls thus begin at many different points of the key's 257-sample period.
            for (int start = 0, length = 1; start < n; start += length, length = length % 150 + 13)
                ducker.process (key.data() + start, l.data() + start, r.data() + start, std::min (length, n - start));

            float gain = 1.0f;
            for (size_t i = 0; i < (size_t)n; ++i)
            {
                const float target = enabled && std::abs (key[i]) > ducker.thresholdGain ? ducker.rangeGain : 1.0f;
                // The direction of movement picks the rate: release when the gain is at or below
                // the target, attack when it is above.
                const float k = gain <= target ? ducker.releaseCoef : ducker.attackCoef;
                gain += (target - gain) * k;
                ASSERT_EQ (bitsOf (l[i]), bitsOf (l0[i] * gain)) << i;
                ASSERT_EQ (bitsOf (r[i]), bitsOf (r0[i] * gain)) << i;
            }
            // The outputs alone cannot show a stale stored gain after the last call, so the final
            // state is compared too.
            EXPECT_EQ (bitsOf (ducker.gain), bitsOf (gain));
        }
}
