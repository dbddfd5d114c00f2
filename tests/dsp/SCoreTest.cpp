/*
 * Tests the S core from its tables up to its sound. The table tests check the generated rows, the
 * law tests check how lf, rt and hf become filter sections for four comb cells, and the settings
 * tests check the Q15 copy of those sections and the node steps. The process tests then render
 * impulses and reference input and compare the samples, reading the core's own buffers and
 * coefficients where the output alone would not tell. The last test sweeps the lever steps and
 * demands that each cell's loop stays below unity gain.
 */
#include "dsp/SCore.h"
#include "SCoreTestData.h"
#include "dsp/SCoreTables.h"
#include "params/Levers.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

using sv::dsp::SCore;

namespace
{
constexpr double step15 = 1.0 / 32768.0;

sv::dsp::Settings settingsFor (double lf, double rt, double hf, double ampl, bool sixteenBit)
{
    sv::dsp::Settings s;
    s.lf = lf;
    s.rt = rt;
    s.hf = hf;
    s.ampl = ampl;
    s.sixteenBit = sixteenBit;
    return s;
}

// Equality is exact and covers all three sections, even those beyond count, so law must leave
// unused sections with defined values or equal settings could compare as different.
bool sameCoefs (const SCore::Coefs& a, const SCore::Coefs& b)
{
    for (std::size_t i = 0; i < 4; ++i)
    {
        const auto& x = a.cells[i];
        const auto& y = b.cells[i];
        if (x.gain != y.gain || x.count != y.count)
            return false;
        for (std::size_t s = 0; s < 3; ++s)
            if (x.sections[s].b0 != y.sections[s].b0 || x.sections[s].b1 != y.sections[s].b1 ||
                x.sections[s].a1 != y.sections[s].a1)
                return false;
    }
    return a.ap3Frac == b.ap3Frac;
}

struct Output
{
    std::vector<float> left, right;
};

/** Runs the signal through the core in blocks of the given sizes, cycled. */
Output run (SCore& core, const std::vector<float>& in, const std::vector<int>& blocks)
{
    // A block size of 0 is allowed and reaches process as an empty call, but blocks needs a
    // positive entry as well, or pos would never move.
    Output out{std::vector<float> (in.size()), std::vector<float> (in.size())};
    std::size_t pos = 0;
    for (std::size_t b = 0; pos < in.size(); ++b)
    {
        const auto n = std::min<std::size_t> ((std::size_t)blocks[b % blocks.size()], in.size() - pos);
        core.process (in.data() + pos, out.left.data() + pos, out.right.data() + pos, (int)n);
        pos += n;
    }
    return out;
}

std::vector<float> dataInput() { return {scoretest::networkInput.begin(), scoretest::networkInput.end()}; }

std::vector<float> impulse (float amplitude, std::size_t length)
{
    std::vector<float> v (length, 0.0f);
    v[0] = amplitude;
    return v;
}

// The tolerance is relative above magnitude 1 and absolute below it: an expected 200 allows 2e-10,
// an expected 0.5 allows 1e-12. Values near zero therefore do not demand impossible precision.
bool near (double actual, double expected)
{
    return std::abs (actual - expected) <= 1e-12 * std::max (1.0, std::abs (expected));
}
} // namespace

TEST (SCoreTables, GivenRowsAndRanges)
{
    using namespace sv::dsp::gen::s;
    EXPECT_EQ (cellPoles[0], (std::array<double, 4>{0.767053, 0.788558, 0.809077, 0.83723}));
    EXPECT_EQ (cellPoles[100], (std::array<double, 4>{0.8465, 0.8465, 0.8465, 0.8465}));
    EXPECT_EQ (cellLoopGainDb[0], (std::array<double, 4>{-0.01571, -0.00639, -0.00887, 0.01122}));
    EXPECT_EQ (cellLoopDcDb[0], (std::array<double, 4>{-0.00049, -0.01309, -0.02279, -0.03432}));

    for (std::size_t j = 0; j < 128; ++j)
    {
        // Rows are numbered j = 32 g + 4 f + h, so row 46 is g 1, f 3, h 2. By the next line, rows
        // 0 to 35 have kind 1, rows 36 to 63 kind 2 and the rest kind 0.
        const int g = (int)j / 32, f = ((int)j / 4) % 8, h = (int)j % 4;
        const int kind = g == 0 || (g == 1 && f == 0) ? 1 : g == 1 ? 2 : 0;
        EXPECT_EQ (cellKind[j], kind) << j;
        EXPECT_EQ (cellGammaDc[j], kind == 1 ? 0 : 1) << j;
        EXPECT_EQ (cellPolesOn[j], h < 3 ? 1 : 0) << j;
        EXPECT_EQ (cellFloorC[j], kind == 2 ? 0.50616 : 0.0) << j;
        for (std::size_t i = 0; i < 4; ++i)
        {
            EXPECT_GE (cellPoles[j][i], 0.0);
            EXPECT_LE (cellPoles[j][i], 0.85247);
            EXPECT_GE (cellLoopGainDb[j][i], -0.04889);
            EXPECT_LE (cellLoopGainDb[j][i], 0.12916);
            EXPECT_GE (cellLoopDcDb[j][i], -0.079);
            EXPECT_LE (cellLoopDcDb[j][i], 0.11256);
        }
    }
    for (std::size_t i = 0; i < 32; ++i)
    {
        EXPECT_EQ (foldLfRtClip[i], i % 4 == 1 ? 1 : 0);
        EXPECT_EQ (foldLfRtOn[i], i % 2 == 1 ? 1 : 0);
    }
    // The index is written out as g, f and h to keep the row readable; this one is row 30.
    // ap230Step below has a different layout with four entries to a group, so its index is 6.
    EXPECT_EQ (cellDc[0 * 32 + 7 * 4 + 2], 0.132);
    EXPECT_EQ (cellDc[1 * 32 + 0 * 4 + 3], 0.13);
    EXPECT_EQ (cellFloorF0[1 * 32 + 4 * 4 + 1], 0.174694);
    EXPECT_EQ (ap230Step[1 * 4 + 2], 1);
}

TEST (SCoreLaw, MatchesReferenceCases)
{
    for (const auto& c : scoretest::lawCases)
    {
        SCOPED_TRACE (::testing::Message()
                      << "lf " << c.lf << " rt " << c.rt << " hf " << c.hf << " [" << c.branches << "]");
        const auto coefs = SCore::law (c.lf, c.rt, c.hf);
        EXPECT_EQ (coefs.ap3Frac, c.ap3Frac);
        for (std::size_t i = 0; i < 4; ++i)
        {
            const auto& got = coefs.cells[i];
            const auto& want = c.cells[i];
            EXPECT_EQ (got.count, want.count) << "cell " << i;
            EXPECT_TRUE (near (got.gain, want.gain)) << "cell " << i << ": " << got.gain << " vs " << want.gain;
            for (std::size_t s = 0; s < 3; ++s)
            {
                EXPECT_TRUE (near (got.sections[s].b0, want.sections[s].b0)) << "cell " << i << " section " << s;
                EXPECT_TRUE (near (got.sections[s].b1, want.sections[s].b1)) << "cell " << i << " section " << s;
                EXPECT_TRUE (near (got.sections[s].a1, want.sections[s].a1)) << "cell " << i << " section " << s;
            }
        }
    }
}

TEST (SCoreLaw, ClampsAndStepTolerance)
{
    struct Case
    {
        double lf, rt, hf;
        double lfRef, rtRef, hfRef;
        bool same;
    };
    // Each row compares two settings and says whether they must give identical coefficients. The
    // first two fix the accepted ranges: lf 0.1 to 2, rt 0.05 to 20, hf 0.01 to 1. The others fix
    // the tolerance: 1.0000005 still counts as the step 1.0, while 1.000002 does not.
    const Case cases[] = {
        {0.05, 25.0, 1.5, 0.1, 20.0, 1.0, true}, // clamped high and low
        {3.0, 0.01, 0.005, 2.0, 0.05, 0.01, true},
        {1.0, 1.0000005, 0.9, 1.0, 1.0, 0.9, true},       // rt within 1e-6 of its step
        {0.4000001, 1.4, 0.6000001, 0.4, 1.4, 0.6, true}, // lf on its knot, hf on its step
        {1.0, 1.000002, 0.9, 1.0, 1.0, 0.9, false},       // rt off its step
        {0.1, 0.3, 0.2000005, 0.1, 0.3, 0.2, false},      // hf off: the tabulated poles are left
    };
    for (const auto& c : cases)
        EXPECT_EQ (sameCoefs (SCore::law (c.lf, c.rt, c.hf), SCore::law (c.lfRef, c.rtRef, c.hfRef)), c.same)
            << c.lf << " " << c.rt << " " << c.hf;

    // Tabulated poles on every step, the pole curve off them.
    const auto onStep = SCore::law (0.1, 0.3, 0.2);
    // A section is (b0 + b1 z^-1) / (1 + a1 z^-1), so its pole is -a1 and the table value appears
    // with its sign turned.
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ (onStep.cells[i].sections[1].a1, -sv::dsp::gen::s::cellPoles[0][i]);

    // hf = 1 has no lowpass: the LF shelf and the final shelf only.
    for (double rt : {0.3, 1.0, 2.5})
        for (const auto& cell : SCore::law (1.0, rt, 1.0).cells)
        {
            EXPECT_EQ (cell.count, 2);
            EXPECT_EQ (cell.sections[2].b0, 1.0);
        }
}

TEST (SCoreLaw, ConstructorInstallsNeutralLaw)
{
    SCore core;
    EXPECT_TRUE (sameCoefs (core.coefs, SCore::law (1.0, 1.0, 1.0)));
    EXPECT_FALSE (core.sixteenBit);
}

TEST (SCoreSettings, Q15CopyAndNodeGains)
{
    SCore core;
    core.prepare();
    for (const auto& c : scoretest::lawCases)
    {
        SCOPED_TRACE (::testing::Message() << "lf " << c.lf << " rt " << c.rt << " hf " << c.hf);
        // The same core takes one case after another without a reset, so setSettings must replace
        // every coefficient of the case before.
        core.setSettings (settingsFor (c.lf, c.rt, c.hf, 80.0, true));
        EXPECT_TRUE (core.sixteenBit);
        EXPECT_TRUE (sameCoefs (core.coefs, SCore::law (c.lf, c.rt, c.hf)));
        for (std::size_t i = 0; i < 4; ++i)
        {
            const auto& cell = core.coefs16.cells[i];
            // With the cell gain at 1.0, the quantised sections alone set the loop gain in 16-bit
            // mode.
            EXPECT_EQ (cell.gain, 1.0);
            EXPECT_EQ (cell.count, c.cells[i].count);
            for (std::size_t s = 0; s < 3; ++s)
            {
                const auto& q = c.cells[i].q15[s];
                // A whole number times 2^-15 is exact in a double, so these can be compared with
                // == where the unquantised law needs a tolerance.
                EXPECT_EQ (cell.sections[s].b0, q[0] * step15) << "cell " << i << " section " << s;
                EXPECT_EQ (cell.sections[s].b1, q[1] * step15) << "cell " << i << " section " << s;
                EXPECT_EQ (cell.sections[s].a1, q[2] * step15) << "cell " << i << " section " << s;
            }
        }
        EXPECT_EQ (core.ap3Frac16, c.ap3Frac16 * step15);
        EXPECT_EQ (core.ap3Rest16, c.ap3Rest16 * step15);
        EXPECT_EQ (core.apGain16, -23170.0 * step15);
        EXPECT_TRUE (near (core.nodeGain[1], c.node1Gain)) << core.nodeGain[1] << " vs " << c.node1Gain;
        // A node's step is one 32768th of the reciprocal of its gain. Node 0 has the fixed gain
        // 0.29289322, and 0.29289322 * 32768 is the 9597.525 below; node 1 changes with the
        // settings.
        EXPECT_EQ (core.nodeScale[1].step, sv::dsp::round8 (1.0 / (core.nodeGain[1] * 32768.0)));
        EXPECT_EQ (core.nodeGain[0], 0.29289322);
        EXPECT_EQ (core.nodeScale[0].step, sv::dsp::round8 (1.0 / 9597.525032959998));
    }
    core.setSettings (settingsFor (1.0, 1.0, 0.9, 45.0, false));
    EXPECT_EQ (core.reflectionGain, 0.5);
    EXPECT_FALSE (core.sixteenBit);
}

TEST (SCoreProcess, ImpulseDirectTapsThenDiffuse)
{
    SCore core;
    core.prepare();
    core.setSettings (settingsFor (1.0, 1.0, 0.9, 45.0, false));
    const double rg = 0.5;
    const auto out = run (core, impulse (1.0f, 700), {700});

    // Up to delay 243 (left) and 575 (right) only the direct taps sound.
    for (int i = 0; i < 244; ++i)
    {
        const double want = i == 0     ? 1.1354864367986472
                            : i == 54  ? 1.135576579188382
                            : i == 194 ? 1.1359310233429878
                                       : 0.0;
        EXPECT_EQ (out.left[(std::size_t)i], (float)(rg * want)) << i;
    }
    for (int i = 0; i < 576; ++i)
    {
        const double want = i == 0     ? 1.1351933353598644
                            : i == 143 ? 1.1356925425670752
                            : i == 194 ? -1.1360599868393364
                            : i == 353 ? 1.1358747731544803
                                       : 0.0;
        EXPECT_EQ (out.right[(std::size_t)i], (float)(rg * want)) << i;
    }
    // Both sides have a tap at 194, with opposite signs.
    EXPECT_GT (out.left[194], 0.0f);
    EXPECT_LT (out.right[194], 0.0f);

    // The diffused impulse enters cell 2 at once; its taps 244 (left) and 576 (right) are the first.
    const double c = SCore::allpassGain;
    // Each of the three allpasses passes the first sample on without delay, scaled by -c. The
    // casts to float repeat the rounding of the values between the stages; without them the exact
    // comparison below could fail in the last bit.
    const double y1 = -c * 1.0;
    const double y2 = -c * (double)(float)y1;
    const double y3 = -c * (double)(float)y2;
    const float first = (float)(SCore::tapGain * (double)(float)y3);
    EXPECT_EQ (out.left[244], first);
    EXPECT_EQ (out.right[576], first);
}

TEST (SCoreProcess, SixteenBitTruncatesTowardZero)
{
    const double s0 = sv::dsp::round8 (1.0 / 9597.525032959998);
    // These inputs tell the two rules apart: truncation gives 2, -2, 5 and 0 steps, while floor (v
    // + 0.5) gives 3, -3, 6 and -1.
    for (double steps : {2.75, -2.75, 5.5, -0.75})
    {
        SCore core;
        core.prepare();
        core.setSettings (settingsFor (1.0, 1.0, 0.9, 90.0, true));
        const auto x = (float)(steps * s0);
        // The product must survive the conversion to float unchanged, or the input would not lie
        // at the chosen fraction of a step.
        ASSERT_EQ ((double)x, steps * s0);
        const auto in = impulse (x, 300);
        Output out{std::vector<float> (300), std::vector<float> (300)};
        // A single sample is processed first so that allpass1[0] can be read right after it is
        // written; the other 299 follow from the same state.
        core.process (in.data(), out.left.data(), out.right.data(), 1);
        EXPECT_EQ (core.allpass1[0], (float)(std::trunc (steps) * s0)) << steps;
        core.process (in.data() + 1, out.left.data() + 1, out.right.data() + 1, 299);
        EXPECT_EQ (out.left[0], (float)(1.1354864367986472 * x)) << "the raw input is not quantised";

        // The nudge of 1e-9 points away from zero. It keeps a value that is already a whole number
        // of steps from losing one when the division lands just under it, as 2.9999999999 would
        // become 2.
        const auto truncate = [] (double v, double step)
        { return std::trunc (v / step + (v >= 0 ? 1e-9 : -1e-9)) * step; };
        const double c = -23170.0 * step15;
        const double s1 = core.nodeScale[1].step;
        // Truncation repeats at each stage, so the losses add up. For 5.5 steps v1 is 5, v2 is 3
        // (from 3.54) and v3 is 2 (from 2.12); the last value is cut to node 1's step instead.
        const double v1 = truncate (x, s0);
        const double v2 = truncate (-c * v1, s0);
        const double v3 = truncate (-c * v2, s0);
        const double line = truncate (-c * v3, s1);
        EXPECT_EQ (out.left[244], (float)(SCore::tapGain * line)) << steps;

        const auto rounded = [] (double v, double step) { return std::floor (v / step + 0.5) * step; };
        const double r1 = rounded (x, s0);
        EXPECT_NE (r1, v1) << "the case must tell truncation from rounding";
    }
}

TEST (SCoreProcess, MatchesReferenceNetwork)
{
    const auto in = dataInput();
    for (const auto& c : scoretest::networkCases)
    {
        SCOPED_TRACE (::testing::Message()
                      << "lf " << c.lf << " rt " << c.rt << " hf " << c.hf << " 16-bit " << c.sixteenBit);
        SCore core;
        core.prepare();
        core.setSettings (settingsFor (c.lf, c.rt, c.hf, c.ampl, c.sixteenBit));
        const auto out = run (core, in, {61, 1, 256, 3});
        double energy = 0.0;
        for (std::size_t k = 0; k < c.left.size(); ++k)
        {
            // The reference keeps one sample out of every checkEvery, so entry k belongs to output
            // sample k * checkEvery.
            const auto i = k * (std::size_t)scoretest::checkEvery;
            if (c.sixteenBit)
            {
                EXPECT_EQ (out.left[i], c.left[k]) << i;
                EXPECT_EQ (out.right[i], c.right[k]) << i;
            }
            else
            {
                // The exact set comes from the maths library, which may differ in the last bit.
                EXPECT_NEAR (out.left[i], c.left[k], 1e-6) << i;
                EXPECT_NEAR (out.right[i], c.right[k], 1e-6) << i;
            }
            energy += (double)c.left[k] * c.left[k];
        }
        // Guards against a reference that is empty or all zero, which a silent core would match.
        EXPECT_GT (energy, 0.0);
    }
}

TEST (SCoreProcess, BlockSplitAndResetAreExact)
{
    const auto in = dataInput();
    for (bool sixteen : {false, true})
    {
        SCore whole;
        whole.prepare();
        whole.setSettings (settingsFor (0.4, 1.4, 0.6, 70.0, sixteen));
        const auto reference = run (whole, in, {(int)in.size()});

        SCore split;
        split.prepare();
        split.setSettings (settingsFor (0.4, 1.4, 0.6, 70.0, sixteen));
        const auto pieces = run (split, in, {1, 7, 0, 64, 333, 2});
        EXPECT_EQ (pieces.left, reference.left) << sixteen;
        EXPECT_EQ (pieces.right, reference.right) << sixteen;

        // No setSettings follows, so reset must clear the audio state and keep the coefficients
        // and the mode.
        split.reset();
        const auto again = run (split, in, {512});
        EXPECT_EQ (again.left, reference.left) << sixteen;
        EXPECT_EQ (again.right, reference.right) << sixteen;
    }
}

TEST (SCoreProcess, FullScaleOnlyMattersInSixteenBit)
{
    const auto in = dataInput();
    const auto render = [&in] (bool sixteen, double fullScale)
    {
        SCore core;
        core.setStorageFullScale (fullScale);
        core.prepare();
        core.setSettings (settingsFor (1.0, 1.8, 0.9, 80.0, sixteen));
        return run (core, in, {128});
    };
    const double fs = (double)0.35523435f;
    EXPECT_EQ (render (false, 1.0).left, render (false, fs).left);
    EXPECT_EQ (render (false, 1.0).right, render (false, fs).right);
    EXPECT_NE (render (true, 1.0).left, render (true, fs).left);
}

TEST (SCoreProcess, BeforePrepareWritesSilence)
{
    SCore core;
    core.setSettings (settingsFor (1.0, 1.0, 0.9, 80.0, true));
    // NaN never equals 0.0f, so any output sample left unwritten fails the comparison. The last
    // two calls, with counts 0 and -3, must simply return.
    std::vector<float> in (64, 0.5f), left (64, std::numeric_limits<float>::quiet_NaN()), right (left);
    core.process (in.data(), left.data(), right.data(), 64);
    EXPECT_EQ (left, std::vector<float> (64, 0.0f));
    EXPECT_EQ (right, std::vector<float> (64, 0.0f));
    EXPECT_TRUE (core.inputLine.empty());
    EXPECT_EQ (core.writePos, 0);
    core.process (in.data(), left.data(), right.data(), 0);
    core.process (in.data(), left.data(), right.data(), -3);
}

TEST (SCoreProcess, NoAllocationAfterPrepare)
{
    SCore core;
    core.prepare();
    std::vector<float> in (512, 0.25f), left (512), right (512);
    sv::test::AllocationScope scope;
    core.setSettings (settingsFor (0.25, 0.7, 0.5, 80.0, true));
    core.process (in.data(), left.data(), right.data(), 512);
    core.reset();
    core.setSettings (settingsFor (2.0, 2.5, 1.0, 10.0, false));
    core.process (in.data(), left.data(), right.data(), 512);
    core.setStorageFullScale (0.5);
    EXPECT_EQ (scope.count(), 0u);
}

TEST (SCoreProcess, WritePositionWraps)
{
    SCore core;
    core.prepare();
    core.setSettings (settingsFor (1.0, 1.0, 0.9, 80.0, false));
    std::vector<float> in (5000, 0.0f), left (5000), right (5000);
    core.process (in.data(), left.data(), right.data(), 5000);
    EXPECT_GE (core.writePos, 0);
    EXPECT_LT (core.writePos, 2048);
    // 5000 samples pass the 2048-sample ring twice within one call and end at 904.
    EXPECT_EQ (core.writePos, 5000 % 2048);
}

namespace
{
/** Largest magnitude over frequency of one comb cell's loop: its gain times its sections. */
double peakLoopGain (const SCore::Cell& cell)
{
    double peak = 0.0;
    for (int k = 0; k <= 512; ++k)
    {
        // Walks 513 points from zero to half the sample rate. The cell's delay is left out because
        // a pure delay has magnitude 1 at every frequency and cannot change the peak.
        const auto z1 = std::polar (1.0, -3.141592653589793 * k / 512.0);
        std::complex<double> h (cell.gain, 0.0);
        for (int s = 0; s < cell.count; ++s)
        {
            const auto& sec = cell.sections[(size_t)s];
            h *= (sec.b0 + sec.b1 * z1) / (1.0 + sec.a1 * z1);
        }
        peak = std::max (peak, std::abs (h));
    }
    return peak;
}
} // namespace

TEST (SCoreLaw, EveryLoopGainBelowOneForAllLeverCombinations)
{
    SCore core;
    double worst = 0.0;
    for (int lf = 0; lf < 16; ++lf)
        for (int rt = 0; rt < 16; ++rt)
            for (int hf = 0; hf < 10; ++hf)
            {
                sv::dsp::Settings s;
                s.lf = sv::params::lfStepsX[(size_t)lf];
                s.rt = sv::params::rtStepsS[(size_t)rt];
                // The product is not always the exact decimal, as 3 * 0.1 is slightly above 0.3,
                // but it stays well inside the law's 1e-6 step tolerance.
                s.hf = (hf + 1) * 0.1;
                for (bool sixteen : {false, true})
                {
                    s.sixteenBit = sixteen;
                    core.setSettings (s);
                    for (const auto* set : {&core.coefs, &core.coefs16})
                        for (const auto& cell : set->cells)
                        {
                            const double g = peakLoopGain (cell);
                            worst = std::max (worst, g);
                            // A loop gain of 1 or more at some frequency could let the
                            // recirculating sound there hold or grow instead of decaying.
                            ASSERT_LT (g, 1.0) << "lf " << lf << " rt " << rt << " hf " << hf << " 16-bit " << sixteen;
                        }
                }
            }
    // Shows that the sweep measured real loops, since coefficients of zero would pass the bound
    // above as well.
    EXPECT_GT (worst, 0.5);
}
