/*
 * Exercises three output stages: a stereo delay, a second-order lowpass and a noise generator that
 * adds to its buffers. Setters choose a goal, process() moves the delay and the lowpass towards it
 * over 264 samples, and reset() or snap() jumps there at once. Expected samples are rebuilt here
 * from the stages' own coefficients and largely compared exactly, so the order of operations in
 * the reference formulas matters. State carries over between calls, which is why several tests
 * split one run into blocks.
 */
#include "dsp/OutputLowpass.h"
#include "dsp/OutputNoise.h"
#include "dsp/ProgramCore.h"
#include "dsp/ReflectionsDelay.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <vector>

namespace
{
using sv::dsp::OutputLowpass;
using sv::dsp::OutputNoise;
using sv::dsp::ReflectionsDelay;
using Complex = std::complex<double>;

constexpr double pi = 3.141592653589793;
const double notANumber = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

/** Magnitude of b0 (1 + 2 z^-1 + z^-2) / (1 + a1 z^-1 + a2 z^-2) at w rad per sample. */
double biquadGain (double b0, double b1, double b2, double a1, double a2, double w)
{
    // z holds z^-1 on the unit circle, hence the minus sign; w = 0 is DC and w = pi half the
    // sample rate.
    const Complex z = std::polar (1.0, -w);
    return std::abs ((b0 + b1 * z + b2 * z * z) / (1.0 + a1 * z + a2 * z * z));
}

// Gives sign, 2 * sign, 3 * sign and so on. No value repeats, so a shift by one sample shows up in
// an exact comparison.
std::vector<float> ramp (int n, float sign)
{
    std::vector<float> v ((size_t)n);
    for (int i = 0; i < n; ++i)
        v[(size_t)i] = sign * (float)(i + 1);
    return v;
}

/** The reference transposed direct form of the lowpass on one channel. */
struct ReferenceLowpass
{
    double z1 = 0.0, z2 = 0.0;
    double step (const OutputLowpass& lp, double x)
    {
        const double y = lp.b0 * x + z1;
        // z1 needs the old z2, so it is updated first. The feed-forward weights are b0, 2 * b0 and
        // b0.
        z1 = 2.0 * lp.b0 * x - lp.a1 * y + z2;
        z2 = lp.b0 * x - lp.a2 * y;
        return y;
    }
};
} // namespace

TEST (ReflectionsDelay, TargetFromMilliseconds)
{
    ReflectionsDelay unprepared;
    unprepared.setTarget (10.0);
    EXPECT_EQ (unprepared.target, 0);

    ReflectionsDelay d;
    d.prepare();
    EXPECT_EQ (d.length, 32768);
    // The results imply about 26.37 samples per millisecond, rounded to nearest: 10 ms is about
    // 263.7 and gives 264, 0.5 ms is about 13.2 and gives 13. 5000 ms gives no more than 999 ms
    // does. Negative and non-finite times give 0, so plus infinity does not count as the longest
    // delay.
    const std::pair<double, int> cases[] = {
        {10.0, 264}, {0.0, 0},        {0.5, 13}, {1.0, 26}, {999.0, 26347}, {5000.0, 26347},
        {-3.0, 0},   {notANumber, 0}, {inf, 0},  {-inf, 0}, {20.02, 528},
    };
    for (const auto& [ms, want] : cases)
    {
        d.setTarget (ms);
        EXPECT_EQ (d.target, want) << ms;
    }
}

TEST (ReflectionsDelay, ZeroPassesAndDelayShifts)
{
    ReflectionsDelay d;
    d.setTarget (0.0);
    d.prepare();
    auto l = ramp (1000, 1.0f), r = ramp (1000, -1.0f);
    const auto l0 = l, r0 = r;
    d.process (l.data(), r.data(), 1000);
    EXPECT_EQ (l, l0);
    EXPECT_EQ (r, r0);

    // reset() takes over the new target without a crossfade, so the output is a plain shift:
    // l[264] is l0[0], which is 1.
    d.setTarget (10.0);
    d.reset();
    EXPECT_EQ (d.current, 264);
    l = l0;
    r = r0;
    d.process (l.data(), r.data(), 600);
    d.process (l.data() + 600, r.data() + 600, 400);
    for (int j = 0; j < 1000; ++j)
    {
        ASSERT_EQ (l[(size_t)j], j < 264 ? 0.0f : l0[(size_t)(j - 264)]);
        ASSERT_EQ (r[(size_t)j], j < 264 ? 0.0f : r0[(size_t)(j - 264)]);
    }
}

TEST (ReflectionsDelay, BlocksMatchSampleBySample)
{
    // Delays from 0 to the longest, changed while blocks of many lengths run, some blocks longer
    // than the memory so that a block wraps onto what it still reads.
    ReflectionsDelay blocks, samples;
    for (auto* d : {&blocks, &samples})
    {
        d->setTarget (0.0);
        d->prepare();
    }
    const int sizes[] = {1, 7, 264, 513, 40000, 3, 1000, 32767, 2};
    const double delays[] = {0.0, 0.04, 10.0, 999.0, 998.5, 500.0, 999.0, 0.0, 37.0};
    int n = 0;
    // Changes fall at k = 0, 3 and 6, so round 0 uses delays 0, 3 and 6, round 1 uses 1, 4 and 7,
    // and round 2 uses 2, 5 and 8: each entry is set once.
    for (int round = 0; round < 3; ++round)
        for (int k = 0; k < 9; ++k)
        {
            // A change every third block, so that most blocks run at a steady delay.
            if (k % 3 == 0)
                for (auto* d : {&blocks, &samples})
                    d->setTarget (delays[(size_t)((k + round) % 9)]);
            const int count = sizes[(size_t)k];
            auto l = ramp (count, 1.0f), r = ramp (count, -0.5f);
            // n counts the samples already fed, so the left ramp rises on across block borders and
            // a sample read from the wrong block can't match. The three rounds feed 3 * 74557 =
            // 223671 samples, small enough for float to hold each value exactly.
            for (int j = 0; j < count; ++j)
            {
                l[(size_t)j] += (float)n;
                r[(size_t)j] -= (float)n;
            }
            auto l1 = l, r1 = r;
            blocks.process (l.data(), r.data(), count);
            for (int j = 0; j < count; ++j)
                samples.process (l1.data() + j, r1.data() + j, 1);
            ASSERT_EQ (l, l1) << "block " << k << " round " << round;
            ASSERT_EQ (r, r1) << "block " << k << " round " << round;
            n += count;
        }
}

TEST (ReflectionsDelay, CrossfadeWeightsAndWaitingChange)
{
    ReflectionsDelay d;
    d.prepare();
    d.setTarget (10.0);
    d.reset();
    const int total = 2000;
    const auto src = ramp (total, 1.0f);
    auto l = src, r = ramp (total, -1.0f);
    d.process (l.data(), r.data(), 1000);

    d.setTarget (20.02); // 528 samples
    d.process (l.data() + 1000, r.data() + 1000, 100);
    d.setTarget (0.0); // waits for the running crossfade
    d.process (l.data() + 1100, r.data() + 1100, 900);

    auto at = [&] (int t) { return t < 0 ? 0.0f : src[(size_t)t]; };
    for (int k = 1; k <= 264; ++k)
    {
        // k = 1 is sample 1000, the first after the change. The weight of the new delay is a
        // squared sine: 0.5 at k = 132 and 1 at k = 264.
        const int t = 999 + k;
        const auto g = (float)std::pow (std::sin (k * pi / 528.0), 2.0);
        const float want = (at (t - 528) - at (t - 264)) * g + at (t - 264);
        ASSERT_EQ (l[(size_t)t], want) << k;
        ASSERT_EQ (r[(size_t)t], -want) << k;
    }
    EXPECT_EQ (l[1000 + 263], at (1000 + 263 - 528)); // the 264th weight is exactly 1

    // Then 528 -> 0 over the next 264 samples.
    for (int k = 1; k <= 264; ++k)
    {
        // The waiting change starts at sample 1264, right after the first crossfade ends at 1263,
        // and is done at 1527.
        const int t = 1263 + k;
        const auto g = (float)std::pow (std::sin (k * pi / 528.0), 2.0);
        ASSERT_EQ (l[(size_t)t], (at (t) - at (t - 528)) * g + at (t - 528)) << k;
    }
    for (int t = 1528; t < total; ++t)
        ASSERT_EQ (l[(size_t)t], at (t));
    EXPECT_EQ (d.countdown, 0);
    EXPECT_EQ (d.current, 0);
}

TEST (ReflectionsDelay, ResetClearsAndSnapsToTarget)
{
    ReflectionsDelay d;
    d.prepare();
    d.setTarget (10.0);
    auto l = ramp (300, 1.0f), r = ramp (300, 1.0f);
    d.process (l.data(), r.data(), 100); // crossfade from 0 to 264 running
    ASSERT_GT (d.countdown, 0);
    d.reset();
    EXPECT_EQ (d.countdown, 0);
    EXPECT_EQ (d.current, 264);
    EXPECT_EQ (d.old, 264);
    EXPECT_EQ (d.writePos, 0);
    l = ramp (300, 1.0f);
    d.process (l.data(), r.data(), 300);
    for (int j = 0; j < 264; ++j)
        ASSERT_EQ (l[(size_t)j], 0.0f);
    EXPECT_EQ (l[264], 1.0f);
}

TEST (OutputLowpass, DesignIsButterworthAtTheDeviceRate)
{
    OutputLowpass lp;
    EXPECT_EQ (lp.on, 0);
    EXPECT_EQ (lp.cutoffKHz, -1.0);
    for (double khz : {2.0, 0.5, 8.0, 11.9})
    {
        SCOPED_TRACE (khz);
        lp.configure (khz);
        EXPECT_EQ (lp.on, 1);
        EXPECT_EQ (lp.cutoffKHz, khz);
        // The tangent prewarps the cutoff for the bilinear transform, so that the gain is sqrt
        // (0.5), about -3 dB, at the cutoff itself. n normalises the leading denominator
        // coefficient to 1.
        const double g = std::tan (khz * 1000.0 * pi / sv::dsp::deviceRate);
        const double n = 1.0 / (1.0 + std::sqrt (2.0) * g + g * g);
        EXPECT_NEAR (lp.b0, g * g * n, 1e-15);
        EXPECT_NEAR (lp.a1, 2.0 * (g * g - 1.0) * n, 1e-15);
        EXPECT_NEAR (lp.a2, (1.0 - std::sqrt (2.0) * g + g * g) * n, 1e-15);
        const double wc = 2.0 * pi * khz * 1000.0 / sv::dsp::deviceRate;
        EXPECT_NEAR (biquadGain (lp.b0, 2 * lp.b0, lp.b0, lp.a1, lp.a2, 0.0), 1.0, 1e-12);
        EXPECT_NEAR (biquadGain (lp.b0, 2 * lp.b0, lp.b0, lp.a1, lp.a2, wc), std::sqrt (0.5), 1e-12);
    }

    // Off at the threshold and for non-finite cutoffs; the design stays.
    const double b0 = lp.b0;
    // The switch-off point lies just under 12 kHz: 11.999999999 turns the filter off, while
    // 11.9999 below leaves it on.
    for (double khz : {11.999999999, 12.0, 40.0, notANumber, inf})
    {
        lp.configure (11.9);
        lp.configure (khz);
        EXPECT_EQ (lp.on, 0) << khz;
        EXPECT_EQ (lp.b0, b0);
        EXPECT_EQ (lp.cutoffKHz, 11.9);
    }
    lp.configure (11.9999);
    EXPECT_EQ (lp.on, 1);
}

TEST (OutputLowpass, FadesInAndOutOver264Samples)
{
    OutputLowpass lp;
    // Snapping while off puts the fade at position 0. The next configure() only sets the goal, and
    // process() does the moving; a snap() after it would skip the fade.
    lp.configure (12.0);
    lp.snap();
    lp.configure (2.0);
    EXPECT_EQ (lp.position, 0);

    const int n = 700;
    std::vector<float> l (n), r (n);
    for (int j = 0; j < n; ++j)
    {
        l[(size_t)j] = std::sin (0.3f * (float)j);
        r[(size_t)j] = (j % 7) * 0.125f - 0.4f;
    }
    const auto l0 = l, r0 = r;
    lp.process (l.data(), r.data(), 100);
    lp.process (l.data() + 100, r.data() + 100, n - 100);

    ReferenceLowpass refL, refR;
    for (int j = 0; j < n; ++j)
    {
        // The first sample already has a mix of 1/264, and j = 263 reaches 1. The filter runs on
        // each sample from the start, whatever the mix.
        const double mix = std::min (j + 1, 264) / 264.0;
        const double xl = l0[(size_t)j], xr = r0[(size_t)j];
        ASSERT_EQ (l[(size_t)j], (float)(xl + (refL.step (lp, xl) - xl) * mix)) << j;
        ASSERT_EQ (r[(size_t)j], (float)(xr + (refR.step (lp, xr) - xr) * mix)) << j;
    }
    EXPECT_EQ (lp.position, 264);

    // Off again: mix 263/264 down to 1/264, then 0 with the states cleared, rest untouched.
    lp.configure (12.0);
    l = l0;
    r = r0;
    lp.process (l.data(), r.data(), n);
    for (int j = 0; j < n; ++j)
    {
        const double mix = std::max (263 - j, 0) / 264.0;
        const double xl = l0[(size_t)j];
        // Switching off keeps the 2 kHz coefficients, so the reference can go on reading them from
        // lp during the fade.
        const double y = refL.step (lp, xl);
        if (j < 263)
            ASSERT_EQ (l[(size_t)j], (float)(xl + (y - xl) * mix)) << j;
        else
            ASSERT_EQ (l[(size_t)j], l0[(size_t)j]) << j;
    }
    EXPECT_EQ (lp.position, 0);
    EXPECT_EQ (lp.stateLeft[0], 0.0);
    EXPECT_EQ (lp.stateRight[1], 0.0);
}

TEST (OutputLowpass, CutoffChangeWhileOnDoesNotFade)
{
    OutputLowpass lp;
    lp.configure (2.0);
    // With the filter on, snap() jumps to the end of the fade, so the later cutoff change swaps
    // coefficients at full mix.
    lp.snap();
    EXPECT_EQ (lp.position, 264);
    std::vector<float> l (64, 1.0f), r (64, 1.0f);
    lp.process (l.data(), r.data(), 64);
    lp.configure (4.0);
    EXPECT_EQ (lp.cutoffKHz, 4.0);
    lp.process (l.data(), r.data(), 64);
    EXPECT_EQ (lp.position, 264);

    lp.configure (12.0);
    lp.snap();
    EXPECT_EQ (lp.position, 0);
    EXPECT_EQ (lp.stateLeft[0], 0.0);
    std::vector<float> x (64, 0.7f);
    lp.process (x.data(), x.data(), 64);
    for (float v : x)
        ASSERT_EQ (v, 0.7f);
}

TEST (OutputNoise, FilterAndLevel)
{
    for (double rate : {22050.0, 44100.0, 48000.0, 96000.0})
    {
        SCOPED_TRACE (rate);
        OutputNoise noise;
        noise.prepare (rate);
        // At 22050 Hz the cutoff is 0.45 * 22050 = 9922.5 Hz; the other rates use 12000 Hz.
        const double fc = std::min (0.45 * rate, 12000.0);
        EXPECT_NEAR (biquadGain (noise.b0, noise.b1, noise.b2, noise.a1, noise.a2, 0.0), 1.0, 1e-12);
        EXPECT_NEAR (biquadGain (noise.b0, noise.b1, noise.b2, noise.a1, noise.a2, 2.0 * pi * fc / rate),
                     std::sqrt (0.5), 1e-12);
        EXPECT_EQ (noise.b1, 2.0 * noise.b0);
        EXPECT_EQ (noise.b2, noise.b0);

        // The generator's RMS in the band by the trapezoid rule over 2001 points.
        const double bw = std::min (0.5 * rate, 20000.0) - 20.0;
        double s = 0.0;
        for (int k = 0; k <= 2000; ++k)
        {
            const double w = 2.0 * pi * (20.0 + bw * k / 2000.0) / rate;
            const double p = std::pow (biquadGain (noise.b0, noise.b1, noise.b2, noise.a1, noise.a2, w), 2.0);
            s += (k == 0 || k == 2000) ? p / 2.0 : p;
        }
        // White noise uniform in -1 .. 1 has variance 1/3, spread evenly over rate / 2 hertz. That
        // density times the summed power gain and the point spacing bw / 2000 gives the variance
        // in the band.
        const double sigma = std::sqrt (bw / 2000.0 * 2.0 / rate * s / 3.0);
        EXPECT_NEAR (noise.level, 9.988148764833458e-06 / sigma, noise.level * 1e-12);
        EXPECT_EQ (noise.gain, noise.level);

        // About 100 dB below full scale, measured.
        noise.setFullScale (0.5f);
        std::vector<float> l (1 << 17, 0.0f);
        // A null channel is skipped. The 3 percent tolerance below leaves room for the scatter of
        // a finite run of 131072 samples and for noise outside the band.
        noise.process (l.data(), nullptr, (int)l.size());
        double sum = 0.0;
        for (float v : l)
            sum += (double)v * v;
        EXPECT_NEAR (std::sqrt (sum / (double)l.size()) / (0.5 * 9.988148764833458e-06), 1.0, 0.03);
    }
}

TEST (OutputNoise, FirstSamplesFromTheSeeds)
{
    OutputNoise noise;
    noise.prepare (48000.0);
    const std::uint32_t wantLeft[] = {0x510c4619u, 0xe02e553eu, 0x7bb98f3au};
    const std::uint32_t wantRight[] = {0x687c5338u, 0xa17f6495u, 0xf051ae03u};

    std::vector<float> l (3, 0.25f), r (3, 0.0f);
    noise.process (l.data(), r.data(), 3);
    double z1 = 0.0, z2 = 0.0, w1 = 0.0, w2 = 0.0;
    for (int i = 0; i < 3; ++i)
    {
        // The word is read as a signed number and scaled into -1 .. 1: 0x510c4619 gives about
        // 0.633, and 0xe02e553e, with its top bit set, about -0.249.
        const double ul = (double)(std::int32_t)wantLeft[i] / 2147483648.0;
        const double yl = noise.b0 * ul + z1;
        z1 = noise.b1 * ul - noise.a1 * yl + z2;
        z2 = noise.b2 * ul - noise.a2 * yl;
        // The noise is rounded to float before it is added. The 0.25 already in the left buffer
        // shows that process() adds and does not overwrite.
        EXPECT_EQ (l[(size_t)i], 0.25f + (float)(yl * noise.gain)) << i;

        const double ur = (double)(std::int32_t)wantRight[i] / 2147483648.0;
        const double yr = noise.b0 * ur + w1;
        w1 = noise.b1 * ur - noise.a1 * yr + w2;
        w2 = noise.b2 * ur - noise.a2 * yr;
        EXPECT_EQ (r[(size_t)i], (float)(yr * noise.gain)) << i;
    }
    // The seed is the last word drawn, so after three samples it equals the third expected word.
    EXPECT_EQ (noise.seed[0], wantLeft[2]);
    EXPECT_EQ (noise.seed[1], wantRight[2]);
}

TEST (OutputNoise, ResetRepeatsAndChannelsDiffer)
{
    OutputNoise noise;
    noise.prepare (44100.0);
    std::vector<float> a1 (500, 0.0f), b1 (500, 0.0f), a2 (500, 0.0f), b2 (500, 0.0f);
    noise.process (a1.data(), b1.data(), 200);
    noise.process (a1.data() + 200, b1.data() + 200, 300);
    noise.reset();
    noise.process (nullptr, b2.data(), 500); // a skipped left leaves the right sequence alone
    noise.process (a2.data(), nullptr, 500);
    EXPECT_EQ (a1, a2);
    EXPECT_EQ (b1, b2);
    EXPECT_NE (a1, b1);
}

TEST (OutputNoise, BothChannelsTogetherEqualEachAlone)
{
    for (double rate : {44100.0, 48000.0, 96000.0})
    {
        OutputNoise both, alone;
        both.prepare (rate);
        alone.prepare (rate);
        both.setFullScale (0.35523435f);
        alone.setFullScale (0.35523435f);
        std::vector<float> l1 = ramp (3000, 1e-4f), r1 = ramp (3000, -1e-4f);
        std::vector<float> l2 = l1, r2 = r1;
        // Block lengths go 1, 38, 75, 112 and so on, odd and even in turn, and the last is cut to
        // end at 3000.
        for (int start = 0, n = 1; start < 3000; start += n, n = n % 700 + 37)
        {
            const int count = std::min (n, 3000 - start);
            both.process (l1.data() + start, r1.data() + start, count);
            alone.process (l2.data() + start, nullptr, count);
            alone.process (nullptr, r2.data() + start, count);
        }
        EXPECT_EQ (l1, l2) << rate;
        EXPECT_EQ (r1, r2) << rate;
        EXPECT_EQ (both.seed, alone.seed);
        EXPECT_EQ (both.stateLeft, alone.stateLeft);
        EXPECT_EQ (both.stateRight, alone.stateRight);
    }
}

TEST (OutputNoise, FullScale)
{
    OutputNoise noise;
    noise.prepare (48000.0);
    const double level = noise.level;
    noise.setFullScale (2.0f);
    EXPECT_EQ (noise.fullScale, 2.0);
    EXPECT_EQ (noise.gain, 2.0 * level);
    // Bad values fall back to 1.0 and do not keep the 2.0 set before.
    for (float fs : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
    {
        noise.setFullScale (fs);
        EXPECT_EQ (noise.fullScale, 1.0) << fs;
        EXPECT_EQ (noise.gain, level);
    }
    noise.setFullScale (3.0f);
    noise.prepare (96000.0); // a new design keeps the full scale
    EXPECT_EQ (noise.gain, 3.0 * noise.level);
}

TEST (OutputPath, ProcessingAllocatesNothing)
{
    ReflectionsDelay delay;
    OutputLowpass lowpass;
    OutputNoise noise;
    delay.setTarget (10.0);
    delay.prepare();
    noise.prepare (48000.0);
    std::vector<float> l (512, 0.5f), r (512, -0.5f);
    // Counting starts here, so the prepare() calls and the vectors must come before it.
    sv::test::AllocationScope scope;
    for (int i = 0; i < 20; ++i)
    {
        delay.setTarget (i * 3.0);
        // Every third block turns the filter off; i = 1 gives 2 kHz. From i = 11 on, 1 + i is 12
        // kHz or more, so the filter is off there too.
        lowpass.configure (i % 3 == 0 ? 12.0 : 1.0 + i);
        delay.process (l.data(), r.data(), 512);
        lowpass.process (l.data(), r.data(), 512);
        noise.process (l.data(), r.data(), 512);
    }
    delay.reset();
    lowpass.snap();
    noise.reset();
    noise.setFullScale (0.7f);
    EXPECT_EQ (scope.count(), 0u);
}
