/*
 * Checks the NCore reverb in two ways: by reading the values that setSettings derives from the
 * levers, and by comparing rendered samples. The raw input feeds direct taps that join after the
 * kernel, while an all-pass fed delay line supplies the gated main taps and the comb tail, both of
 * which go through the kernel. Many comparisons are exact rather than approximate, so a change in
 * rounding or in the order of arithmetic can fail them. A core must be prepared before it gives
 * sound, and its state carries over between runs until it is reset.
 */
#include "dsp/FloatControl.h"
#include "dsp/NCore.h"
#include "params/Levers.h"
#include "support/AllocationCounter.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

using sv::dsp::NCore;
using sv::dsp::Settings;

namespace
{
// The lever values the processor sends in program N.
constexpr const auto& earlySteps = sv::params::nEarlySteps;

// Here ampl sets the gate in seconds and hf the tail's decay time, with 0 turning the tail off and
// 2 as the ceiling. A positive lf is a decay time, a negative one a build-up time, and 10 makes
// the envelope flat. rt stays at 0 in these tests.
Settings nSettings (double ampl, double lf, double hf, bool sixteenBit = false)
{
    Settings s;
    s.program = 4;
    s.ampl = ampl;
    s.lf = lf;
    s.rt = 0.0;
    s.hf = hf;
    s.sixteenBit = sixteenBit;
    return s;
}

using Out = sv::test::StereoBuffers;
using sv::test::impulse;
using sv::test::noise;

// Tests that call this repeatedly on one core rely on its delay lines and kernel memory surviving
// from one call to the next.
Out run (NCore& core, const std::vector<float>& in) { return sv::test::runCore (core, in); }

// The default advance of 40 is the maximum and gives zero latency, so output indices in the tests
// can be read as the delays themselves.
void setUp (NCore& core, const Settings& s, int advance = 40)
{
    core.prepare();
    core.setAdvance (advance);
    core.setSettings (s);
}

// Negative zero counts as zero here, and an empty vector passes too.
bool allZero (const std::vector<float>& v)
{
    return std::all_of (v.begin(), v.end(), [] (float x) { return x == 0.0f; });
}
} // namespace

// The count rises by one at the first threshold and by two at each later one, so it is 0 or odd.
// Step 6 goes from 9 to 13 because it passes two thresholds at once. The tail feed is the last
// threshold reached, but never less than 685, which is why steps 0 and 1 share it.
TEST (NCore, GateAndTailFeedByAmplitudeStep)
{
    // Gate G = (step x 0.05 - 0.024) x deviceRate against the thresholds 685, 1767, 2817, ...
    struct Case
    {
        int step, tapCount, tailFeed;
    };
    const Case cases[] {
        { 0, 0, 685 },    { 1, 1, 685 },    { 2, 3, 1767 },   { 3, 5, 2817 },   { 4, 7, 3835 },   { 5, 9, 4902 },
        { 6, 13, 6697 },  { 7, 15, 7953 },  { 8, 19, 9271 },  { 9, 23, 11055 }, { 10, 27, 12255 },
    };
    // One core serves all the cases, so each call must replace the tap count and tail feed left by
    // the one before.
    NCore core;
    for (const auto& c : cases)
    {
        core.setSettings (nSettings (c.step * 0.05, 10.0, 0.2));
        EXPECT_EQ (core.tapCount, c.tapCount) << c.step;
        EXPECT_EQ (core.tailFeed, c.tailFeed) << c.step;
    }
    // Just below and at the first threshold.
    core.setSettings (nSettings (0.024 + 684.9 / sv::dsp::deviceRate, 10.0, 0.2));
    EXPECT_EQ (core.tapCount, 0);
    // The extra 0.0001 keeps the gate above 685 after the rounding of adding 0.024 and subtracting
    // it again.
    core.setSettings (nSettings (0.024 + 685.0001 / sv::dsp::deviceRate, 10.0, 0.2));
    EXPECT_EQ (core.tapCount, 1);
    // A gate far beyond the last threshold must stop at 27, the size of the tap arrays.
    core.setSettings (nSettings (7.0, 10.0, 0.2));
    EXPECT_EQ (core.tapCount, 27);
    for (int j = 0; j < 27; ++j)
    {
        // The delays used are one sample longer than the table entries. They are filled for all 27
        // taps, and the gate only chooses how many of them count.
        EXPECT_EQ (core.tapDelayL[(size_t) j], sv::dsp::gen::n::mainDelayL[(size_t) j] + 1);
        EXPECT_EQ (core.tapDelayR[(size_t) j], sv::dsp::gen::n::mainDelayR[(size_t) j] + 1);
    }
}

// Tap 0 forms stage 0 alone and each later pair shares a stage, so taps 1 and 2 have the same
// level and taps 25 and 26 are stage 13. The six direct gains are three for the left followed by
// three for the right.
TEST (NCore, EnvelopeLaw)
{
    NCore core;

    // Flat: unit stage gains with their signs, direct 1, 2, 1 and 1, 2, -1, tail gain 1.
    core.setSettings (nSettings (0.5, 10.0, 1.0));
    for (size_t j = 0; j < 27; ++j)
    {
        EXPECT_EQ (core.tapGainL[j], (double) sv::dsp::gen::n::mainSignL[j]);
        EXPECT_EQ (core.tapGainR[j], (double) sv::dsp::gen::n::mainSignR[j]);
    }
    const std::array<double, 6> flat { 1.0, 2.0, 1.0, 1.0, 2.0, -1.0 };
    EXPECT_EQ (core.directGain, flat);
    EXPECT_EQ (core.tailGain, 1.0);
    // The numerator is 1 minus the square root of one half, shared out over 27 taps of unit gain.
    EXPECT_EQ (core.nodeGain[1], 0.29289321881345254 / 27.0);

    // Decay over 1 s: stage k at -60 (0.016 + 0.036 k) dB, tail at the 13th stage's level.
    core.setSettings (nSettings (0.5, 1.0, 1.0));
    const auto db = [] (double x) { return std::pow (10.0, x / 20.0); };
    // Stage 0 gives -60 x 0.016 = -0.96 dB. Stage 1 gives -60 x 0.052 = -3.12 dB, and stage 13
    // gives -60 x 0.484 = -29.04 dB.
    EXPECT_NEAR (core.tapGainL[0], db (-0.96), 1e-15);
    EXPECT_NEAR (core.tapGainL[1], -db (-3.12), 1e-15);
    EXPECT_NEAR (core.tapGainL[2], -db (-3.12), 1e-15);
    EXPECT_NEAR (core.tapGainR[26], -db (-29.04), 1e-15);
    EXPECT_NEAR (core.tailGain, db (-29.04), 1e-15);
    EXPECT_NEAR (core.directGain[0], 1.0, 1e-15);
    // The direct taps follow the same slope from time 0: 0.004, 0.008 and 0.012 s give -0.24,
    // -0.48 and -0.72 dB, before the factor 2 or the sign is applied.
    EXPECT_NEAR (core.directGain[1], 2.0 * db (-0.24), 1e-15);
    EXPECT_NEAR (core.directGain[4], 2.0 * db (-0.48), 1e-15);
    EXPECT_NEAR (core.directGain[5], -db (-0.72), 1e-15);

    // Build-up over 1 s with the gate at 0.3 s (7 stages): the last stage at 0 dB.
    core.setSettings (nSettings (0.3, -1.0, 1.0));
    ASSERT_EQ (core.tapCount, 13);
    EXPECT_NEAR (core.tapGainL[12], -1.0, 1e-15);
    // Stage 0 lies six stages before the last, so it is 6 x 0.036 x 60 = 12.96 dB down.
    EXPECT_NEAR (core.tapGainL[0], db (-60.0 * 0.036 * 6), 1e-15);
    EXPECT_EQ (core.tailGain, 1.0);
    // In build-up the direct taps are measured back from 0.312 s, so the earliest is the quietest
    // at -18.72 dB and the later ones rise by 0.24 dB for each 0.004 s.
    EXPECT_NEAR (core.directGain[0], db (-60.0 * 0.312), 1e-15);
    EXPECT_NEAR (core.directGain[1], 2.0 * db (60.0 * (0.004 - 0.312)), 1e-15);
    EXPECT_NEAR (core.directGain[4], 2.0 * db (60.0 * (0.008 - 0.312)), 1e-15);
    EXPECT_NEAR (core.directGain[2], db (60.0 * (0.012 - 0.312)), 1e-15);

    // Clamping: lf below -3 acts as -3, above 10 as 10; no taps leaves the node gain at 1.
    core.setSettings (nSettings (0.3, -8.0, 1.0));
    const double clampedLow = core.tapGainL[0];
    core.setSettings (nSettings (0.3, -3.0, 1.0));
    EXPECT_EQ (core.tapGainL[0], clampedLow);
    core.setSettings (nSettings (0.3, 50.0, 1.0));
    // Flat gains at lf 50 prove the upper clamp, since 10 is the value that switches the envelope
    // to flat.
    EXPECT_EQ (core.directGain, flat);
    core.setSettings (nSettings (0.0, 1.0, 1.0));
    // With the gate closed there are no tap gains to share out, so the division by their sum must
    // be avoided.
    EXPECT_EQ (core.nodeGain[1], 1.0);
    EXPECT_EQ (core.nodeGain[2], 1.0);
}

// At hf 0.2 the feedbacks are fixed tuned values. Other times follow a law in which the loop loses
// 60 dB in hf seconds: 3324 is 3 x 1108, so a loop of 1108 samples falls by a factor of 1000 in
// one second.
TEST (NCore, CombFeedbacks)
{
    NCore core;
    core.setSettings (nSettings (0.25, 1.0, 0.2));
    EXPECT_TRUE (core.tailOn);
    const std::array<double, 3> tuned { 0.23901, 0.20384, 0.182 };
    EXPECT_EQ (core.combFeedback, tuned);
    // A comb with feedback g can build up by 1 / (1 - g), and this input gain cancels that growth.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (core.nodeGain[3 + (size_t) i], 1.0 - tuned[(size_t) i]);

    core.setSettings (nSettings (0.25, 1.0, 1.0));
    EXPECT_NEAR (core.combFeedback[0], std::pow (10.0, -3324.0 / sv::dsp::deviceRate), 1e-15);
    EXPECT_NEAR (core.combFeedback[2], std::pow (10.0, -4158.0 / sv::dsp::deviceRate), 1e-15);
    core.setSettings (nSettings (0.25, 1.0, 5.0)); // clamped to 2 s
    EXPECT_NEAR (core.combFeedback[1], std::pow (10.0, -3762.0 / (2.0 * sv::dsp::deviceRate)), 1e-15);
    EXPECT_EQ (core.combTapDelay[0], 301);
    EXPECT_EQ (core.combTapGain[0], -0.5);
    EXPECT_EQ (core.combTapDelay[23], 1165);
    EXPECT_EQ (core.combTapGain[23], 0.5);

    core.setSettings (nSettings (0.25, 1.0, 0.0));
    EXPECT_FALSE (core.tailOn);
}

// Goes through 11 gate steps, the early-step values and 11 tail times, since an unstable loop
// could appear at just one combination.
TEST (NCore, LoopGainsBelowOneForEveryLeverCombination)
{
    NCore core;
    for (int a = 0; a <= 10; ++a)
        for (double lf : earlySteps)
            for (int hf = 0; hf <= 10; ++hf)
            {
                core.setSettings (nSettings (a * 0.05, lf, hf * 0.2));
                for (int node = 0; node < 6; ++node)
                {
                    ASSERT_GT (core.nodeGain[(size_t) node], 0.0);
                    // The upper bound includes 1 because a closed gate leaves node gains at
                    // exactly 1.
                    ASSERT_LE (core.nodeGain[(size_t) node], 1.0);
                }
                // At hf 0 the tail is off and the feedbacks are not checked.
                if (core.tailOn)
                    for (double fb : core.combFeedback)
                    {
                        ASSERT_GT (fb, 0.0);
                        ASSERT_LT (fb, 0.87) << a << " " << lf << " " << hf;
                    }
            }
}

// Advance is held to 0 to 40, and latency is whatever part of the 40 samples was not granted:
// advance 0 gives 40.
TEST (NCore, AdvanceAndLatency)
{
    NCore core;
    EXPECT_EQ (core.maxAdvance(), 40);
    core.setAdvance (100);
    EXPECT_EQ (core.advance, 40);
    EXPECT_EQ (core.latency(), 0);
    core.setAdvance (0);
    EXPECT_EQ (core.latency(), 40);
    core.setAdvance (-3);
    EXPECT_EQ (core.advance, 0);
}

TEST (NCore, KernelTables)
{
    for (const auto* taps : { &sv::dsp::gen::n::bkTapsL, &sv::dsp::gen::n::bkTapsR })
    {
        double sum = 0.0;
        for (size_t k = 0; k < taps->size(); ++k)
        {
            // The total is compared exactly, so the terms must be added in index order. Another
            // order could round differently.
            sum += (*taps)[k];
            if (k != 40)
                EXPECT_LT (std::abs ((*taps)[k]), 0.00073) << k;
        }
        const bool left = taps == &sv::dsp::gen::n::bkTapsL;
        EXPECT_EQ ((*taps)[40], left ? 1.0003138409430878 : 1.000441605762419);
        EXPECT_EQ ((*taps)[0], left ? -6.841502320384359e-06 : -6.411770106454015e-06);
        EXPECT_EQ (sum, left ? 1.0005604564513249 : 1.000585976411998);
    }
    NCore core;
    core.prepare();
    // The kernel is 0.7 of the table plus 0.3 of the unfiltered signal. That second part is a
    // single impulse at the centre, index 40, so index 0 is only scaled.
    EXPECT_EQ (core.kernelL[40], 0.7 * 1.0003138409430878 + 0.3);
    EXPECT_EQ (core.kernelR[0], 0.7 * -6.411770106454015e-06);
}

TEST (NCore, FirstImpulseTaps)
{
    // One main tap per side (gate 0.05 s), flat envelope, no tail, the frame's advance 40.
    NCore core;
    setUp (core, nSettings (0.05, 10.0, 0.0));
    const auto out = run (core, impulse (900));
    const double g = 0.7071067811865475;
    // The cast reproduces the rounding to float when the sample is stored in the delay line.
    // Staying in double here would break the exact comparison below.
    const double line0 = (float) (1.0 * g);
    std::vector<double> wantL (900, 0.0), wantR (900, 0.0);
    // Main tap 0 (delay 686 left, 465 right, both signs +) through the side's all-pass and the kernel.
    const double y = line0 * g;
    for (size_t k = 0; k < 81; ++k)
    {
        // With the full advance the kernel's centre, k = 40, lands on the tap's own delay of 686,
        // and its span covers 646 to 726.
        wantL[686 - 40 + k] = core.kernelL[k] * y;
        wantR[465 - 40 + k] = core.kernelR[k] * y;
    }
    // Direct taps of the raw input, added after the kernel.
    wantL[41] += 1.0;
    wantL[410] += 2.0;
    wantL[463] += 1.0;
    wantR[41] += 1.0;
    wantR[278] += 2.0;
    // This tap falls inside the right kernel's span of 425 to 505, at k = 38, so it must be added
    // to the value already there.
    wantR[463] += -1.0;
    // Up to the first echo of the input all-pass (delay 124) on each side.
    for (size_t i = 0; i < 646 + 124; ++i)
        ASSERT_EQ (out.left[i], (float) wantL[i]) << i;
    for (size_t i = 0; i < 425 + 124; ++i)
        ASSERT_EQ (out.right[i], (float) wantR[i]) << i;
}

// The two settings cover decay and build-up, the computed and the tuned comb feedbacks, and both
// states of sixteenBit. Exact equality means that the direct, main and tail paths all shift by the
// same 40 samples.
TEST (NCore, EveryPathIsDelayedByTheMissingAdvance)
{
    const auto x = noise (20000, 0.5f, 5);
    for (const auto& s : { nSettings (0.35, 0.5, 1.2), nSettings (0.5, -0.7, 0.2, true) })
    {
        NCore full;
        setUp (full, s, 40);
        NCore none;
        setUp (none, s, 0);
        EXPECT_EQ (none.latency(), 40);
        const auto a = run (full, x), b = run (none, x);
        for (size_t i = 0; i + 40 < x.size(); ++i)
        {
            ASSERT_EQ (b.left[i + 40], a.left[i]) << i;
            ASSERT_EQ (b.right[i + 40], a.right[i]) << i;
        }
        for (size_t i = 0; i < 40; ++i)
            ASSERT_EQ (b.left[i], 0.0f);
    }
}

// At 0.04 s the gate falls short of the first threshold. The direct taps skip the kernel, so each
// must come out as one clean sample with zeros around it.
TEST (NCore, ShortGateLeavesOnlyDirectTaps)
{
    NCore core;
    setUp (core, nSettings (0.04, 10.0, 0.0));
    EXPECT_EQ (core.tapCount, 0);
    const auto out = run (core, impulse (16000));
    for (size_t i = 0; i < out.left.size(); ++i)
    {
        const float wantL = i == 41 ? 1.0f : i == 410 ? 2.0f : i == 463 ? 1.0f : 0.0f;
        const float wantR = i == 41 ? 1.0f : i == 278 ? 2.0f : i == 463 ? -1.0f : 0.0f;
        ASSERT_EQ (out.left[i], wantL) << i;
        ASSERT_EQ (out.right[i], wantR) << i;
    }

    // With the tail on, the tail fed from delay 685 is heard as well.
    NCore tail;
    setUp (tail, nSettings (0.04, 10.0, 0.6));
    const auto withTail = run (tail, impulse (16000));
    EXPECT_NE (withTail.left, out.left);
}

// Core c never ran its tail on the same input, so it shows what core a should sound like once its
// tail has been cleared.
TEST (NCore, TailOffClearsAndRestartsFromSilence)
{
    const auto x = noise (6000, 0.5f, 9);
    const std::vector<float> gap (1000, 0.0f);
    const auto y = noise (6000, 0.5f, 11);

    NCore a;
    setUp (a, nSettings (0.3, 1.0, 1.0)); // tail on, then off, then on
    NCore c;
    setUp (c, nSettings (0.3, 1.0, 0.0)); // tail off, then on
    run (a, x);
    run (c, x);
    a.setSettings (nSettings (0.3, 1.0, 0.0));
    EXPECT_FALSE (a.tailOn);
    // The buffers must be empty as soon as setSettings returns, before another sample is
    // processed.
    EXPECT_TRUE (allZero (a.apTail));
    for (const auto& comb : a.comb)
        EXPECT_TRUE (allZero (comb));
    const auto offA = run (a, gap), offC = run (c, gap);
    // Only the kernel's 81-sample memory still holds the old tail.
    EXPECT_EQ (std::vector<float> (offA.left.begin() + 81, offA.left.end()),
               std::vector<float> (offC.left.begin() + 81, offC.left.end()));

    a.setSettings (nSettings (0.3, 1.0, 1.0));
    c.setSettings (nSettings (0.3, 1.0, 1.0));
    // The 1000 silent samples have flushed the kernel by now, so any difference here could only
    // come from leftovers in the tail.
    const auto onA = run (a, y), onC = run (c, y);
    EXPECT_EQ (onA.left, onC.left);
    EXPECT_EQ (onA.right, onC.right);
}

// Both cores hold the same ringing tail and only one flips the flag. If the switch emptied the
// lines, the difference would reach the tail's own peak, which is at least its RMS and so far
// above the 0.5 percent allowed.
TEST (NCore, SixteenBitSwitchMidTail)
{
    const auto burst = noise (14000, 0.9f, 4);
    const std::vector<float> rest (4000, 0.0f);
    for (bool on : { true, false })
    {
        NCore steady;
        setUp (steady, nSettings (0.5, 1.0, 1.0, ! on));
        NCore switched;
        setUp (switched, nSettings (0.5, 1.0, 1.0, ! on));
        run (steady, burst);
        run (switched, burst);
        switched.setSettings (nSettings (0.5, 1.0, 1.0, on));
        const auto a = run (steady, rest), b = run (switched, rest);
        double diff = 0.0, power = 0.0;
        for (size_t i = 0; i < rest.size(); ++i)
        {
            diff = std::max (diff, (double) std::abs (a.left[i] - b.left[i]));
            power += (double) a.left[i] * a.left[i];
        }
        // The strict comparison also fails if the steady core is silent, because 0 is not less
        // than 0.
        EXPECT_LT (diff, 0.005 * std::sqrt (power / (double) rest.size())) << on;
    }
}

TEST (NCore, SixteenBitOffIgnoresFullScale)
{
    const auto x = noise (16000, 0.5f);
    NCore a;
    setUp (a, nSettings (0.5, -0.5, 1.4));
    NCore b;
    setUp (b, nSettings (0.5, -0.5, 1.4));
    // The full scale may only matter while sixteenBit is set, so this call must change no output
    // bit.
    b.setStorageFullScale (0.35523435);
    const auto oa = run (a, x), ob = run (b, x);
    EXPECT_EQ (oa.left, ob.left);
    EXPECT_EQ (oa.right, ob.right);
}

TEST (NCore, ProcessBeforePrepareIsSilent)
{
    NCore core;
    core.setSettings (nSettings (0.5, 10.0, 2.0));
    // Filling the outputs with 5 shows that process writes zeros itself and does not just return
    // early.
    std::vector<float> in (64, 1.0f), l (64, 5.0f), r (64, 5.0f);
    core.process (in.data(), l.data(), r.data(), 64);
    EXPECT_TRUE (allZero (l));
    EXPECT_TRUE (allZero (r));
}

TEST (NCore, BlockSplitsAndResetAreExact)
{
    for (bool sixteenBit : { false, true })
    {
        const auto x = noise (30000, 0.5f, 7);
        const auto settings = nSettings (0.45, 0.7, 0.8, sixteenBit);
        NCore whole;
        setUp (whole, settings);
        const auto ref = run (whole, x);

        NCore split;
        // The core is first dirtied with other levers, the opposite sixteenBit and loud noise.
        // After reset it must match a fresh core without a second prepare or setAdvance.
        setUp (split, nSettings (0.2, -2.0, 2.0, ! sixteenBit));
        run (split, noise (5000, 0.9f, 3));
        split.reset();
        split.setSettings (settings);
        const auto out = sv::test::runCoreInBlocks (split, x, { 1, 7, 64, 1000, 333, 4096, 2 });
        EXPECT_EQ (out.left, ref.left) << sixteenBit;
        EXPECT_EQ (out.right, ref.right) << sixteenBit;
    }
}

TEST (NCore, OperationsAfterPrepareDoNotAllocate)
{
    NCore core;
    core.prepare();
    core.setAdvance (40);
    const auto x = noise (512, 0.5f);
    std::vector<float> l (512), r (512);
    // Counting starts here, after prepare and the test's own buffers have done their allocating.
    sv::test::AllocationScope scope;
    core.reset();
    core.setSettings (nSettings (0.5, 1.0, 2.0, true));
    core.setStorageFullScale (0.35523435);
    core.process (x.data(), l.data(), r.data(), 512);
    // Going from 27 taps with the tail on to 3 taps with it off, and from sixteenBit to plain
    // storage, must reuse the memory already held.
    core.setSettings (nSettings (0.1, -3.0, 0.0));
    core.process (x.data(), l.data(), r.data(), 512);
    EXPECT_EQ (scope.count(), 0u);
}

TEST (NCore, TailDecaysToExactSilence)
{
    // Without flushing, a feedback above one half can round the smallest denormal back to itself,
    // and the loop would never reach zero. This must stay in scope for all the runs.
    sv::dsp::ScopedFlushDenormals ftz;
    struct Case
    {
        bool sixteenBit;
        double hf, seconds;
    };
    // Eight seconds at hf 0.4 is 20 decays of 60 dB, or 1200 dB, which is below the range of a
    // normal float. With sixteenBit set, 4 s at hf 2, or 120 dB, is enough.
    for (const auto& c : { Case { false, 0.4, 8.0 }, Case { true, 2.0, 4.0 } })
    {
        NCore core;
        setUp (core, nSettings (0.5, 1.0, c.hf, c.sixteenBit));
        run (core, noise (4000, 0.9f));
        run (core, std::vector<float> ((size_t) (c.seconds * sv::dsp::deviceRate), 0.0f));
        const auto out = run (core, std::vector<float> (4096, 0.0f));
        EXPECT_TRUE (allZero (out.left)) << c.sixteenBit;
        EXPECT_TRUE (allZero (out.right)) << c.sixteenBit;
    }
}
