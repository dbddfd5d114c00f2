/*
 * Checks a reverb core with three feedback loops, early taps and moving taps, through its computed
 * coefficients and through its output. setSettings turns the lever values into loopFilter,
 * loopCascade, nodeGain and earlyGain, which the law tests read directly and without prepare.
 * Sound needs prepare first; the tests then feed impulses or noise and compare exact samples,
 * decay times or two cores side by side. Reset clears the signal state but keeps the advance.
 * Expected numbers written with full precision belong to the law, so a change to it has to update
 * them as well.
 */
#include "dsp/ECore.h"
#include "dsp/FloatControl.h"
#include "params/Levers.h"
#include "support/AllocationCounter.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <random>
#include <vector>

using sv::dsp::ECore;
using sv::dsp::Settings;

namespace
{
// The lever values the processor sends in program E.
constexpr const auto& lfSteps = sv::params::lfStepsX;
constexpr const auto& rtSteps = sv::params::rtStepsE;

// Program 3 is the one under test. The default amplitude of 80 gives the early taps a factor of 1,
// as EarlyGainsFollowAmplitude shows.
Settings eSettings (double lf, double rt, double hf, double ampl = 80.0, bool sixteenBit = false)
{
    Settings s;
    s.program = 3;
    s.ampl = ampl;
    s.lf = lf;
    s.rt = rt;
    s.hf = hf;
    s.sixteenBit = sixteenBit;
    return s;
}

using Out = sv::test::StereoBuffers;
using sv::test::impulse;
using sv::test::noise;

Out run (ECore& core, const std::vector<float>& in) { return sv::test::runCore (core, in); }

// The tolerance is 1e-12 absolute for expected values up to 1 in size and relative above that, so
// coefficients near zero are not held to an impossible precision.
double relClose (double a, double b) { return std::abs (a - b) <= 1e-12 * std::max (1.0, std::abs (b)); }

// Expected values from tools/e_law_reference.py: n0, n1, a, b, the lowpass pole u, the node gain.
struct LoopRef
{
    // The denominator is 1 - a z - b z^2 with z as one sample of delay, so a and b are added
    // feedback. They follow from the fixed pole p = 0.91688 and u: a = p + u and b = -p u. In the
    // first row 0.91688 + 0.06034 = 0.97722.
    double n0, n1, a, b, u, nodeGain;
};

struct LawCase
{
    double lf, rt, hf;
    // One entry per loop, with the longest loop last. At lf 1 and rt 1 that loop's 2776 samples
    // last 0.105 s, so its gain per pass is 10^(-3 * 0.105) = 0.483 and its node gain 1 - 0.483 =
    // 0.517. At rt 0.4 the same formula gives 0.162, which the floor lifts to 0.18, hence 0.82.
    LoopRef loops[3];
};

const LawCase lawCases[] = {
    { 1.0, 1.0, 0.9, {
        { 0.5259815106768913, -0.4822591455210561, 0.977223908438415, -0.055325502330146194, 0.06034084910497413, 0.4401860067485375 },
        { 0.4832908873690099, -0.44311666069670663, 0.9848544874393523, -0.06232185094901114, 0.06797142810591147, 0.4814044927797936 },
        { 0.4470570671890515, -0.4098943738843762, 0.991785294328216, -0.06867659037292179, 0.07490223499477519, 0.5166853048871998 },
    } },
    // The longest loop meets the floor of 0.18; hf 1 leaves no lowpass.
    { 1.0, 0.4, 1.0, {
        { 0.23442305793652454, -0.21493363750150699, 0.9168830593334408, -0.0, 0.0, 0.7655180727452014 },
        { 0.19361921332141965, -0.17752160246629667, 0.9168830593334408, -0.0, 0.0, 0.8063257534982979 },
        { 0.16277241519418653, -0.14781136587420587, 0.9168830593334408, -0.0, 0.0, 0.8200000000000001 },
    } },
    { 0.1, 4.5, 0.1, {
        { 0.35072914024999835, -0.3383128073350047, 1.519280767880683, -0.5523282539482498, 0.6023977085472422, 0.21439009135397402 },
        { 0.30347375579086144, -0.29388612161481953, 1.5675713061568666, -0.5966050304197755, 0.6506882468234256, 0.2463524733055381 },
        { 0.2635297703150153, -0.25603424642017514, 1.6093191650136183, -0.6348829349689749, 0.6924361056801774, 0.27984974577310684 },
    } },
    { 2.0, 2.0, 0.5, {
        { 0.5668940499608172, -0.5123206824172505, 1.154825003366002, -0.21816493758832106, 0.2379419440325612, 0.13840504866932823 },
        { 0.5273189941935187, -0.47556691715899907, 1.1798890203599315, -0.2411457101689004, 0.2630059610264906, 0.15516040458748215 },
        { 0.4935643660190041, -0.44425759065283166, 1.2018932017264865, -0.2613209712983953, 0.2850101423930457, 0.17030748888345681 },
    } },
    // LF between knots (log-log interpolation).
    { 0.5, 1.5, 0.3, {
        { 0.32696608564713464, -0.30840947913371247, 1.4410612027895167, -0.4806100598077299, 0.5241781434560757, 0.36274411008438245 },
        { 0.2834612952319767, -0.26816837254610687, 1.4836118699516092, -0.5196240456919884, 0.5667288106181684, 0.4022149666077972 },
        { 0.24785851298020717, -0.23509686297914445, 1.5205254764520033, -0.5534695061511005, 0.6036424171185624, 0.43773456533104416 },
    } },
    // Clamped from below (lf 0.01, rt 0.4) with every loop at the floor.
    { 0.01, 0.1, 0.8, {
        { 0.19449788583850106, -0.18354890155209444, 1.1850504149624252, -0.24587810544246194, 0.2681673556289843, 0.7419578375057094 },
        { 0.15769184875652112, -0.14715181339155556, 1.2123846555423898, -0.27094040756997634, 0.2955015962089491, 0.7830161202220866 },
        { 0.13013174849348927, -0.1199522283557223, 1.2364815767868864, -0.2930344664411472, 0.31959851745344553, 0.8125818826453604 },
    } },
    // Clamped from above (rt 5).
    { 100.0, 10.0, 0.6, {
        { 0.8231989825164648, -0.7506280802917636, 0.9901562761031504, -0.06718297115901369, 0.07327321676970956, 0.05784738431178238 },
        { 0.8024945397900181, -0.731198515795863, 0.999256325852098, -0.07552665261291527, 0.08237326651865717, 0.06521937138492062 },
        { 0.7839350902830059, -0.7137891256918852, 1.007501225950557, -0.08308626183908888, 0.0906181666171161, 0.07195963107608072 },
    } },
    // The pole curve's flat top (0.837 <= z < 0.856) on the longest loop.
    { 0.01, 1.0, 0.05, {
        { 0.12126363574460677, -0.11816734577485183, 1.7099263209701898, -0.7271279319132726, 0.7930432616367489, 0.5689458038771683 },
        { 0.08915555044327174, -0.08671421691278006, 1.7537037609916286, -0.7672667250499157, 0.8368207016581877, 0.6162002777504583 },
        { 0.07590589452251242, -0.07368920981916414, 1.7687193406036403, -0.781034255622242, 0.8518362812701996, 0.6480741778662971 },
    } },
    // z >= 0.856 gives the pole 0.8465.
    { 0.01, 2.0, 0.01, {
        { 0.12125744306998146, -0.11888385256540723, 1.7582317205263251, -0.7714183344406264, 0.8413486611928843, 0.4747669211318434 },
        { 0.11327628455605342, -0.11097976348543638, 1.763383059333441, -0.7761415097257577, 0.8465, 0.49688742522876506 },
        { 0.10967552607271412, -0.1073790050020971, 1.763383059333441, -0.7761415097257577, 0.8465, 0.5123603568924187 },
    } },
};

// Largest magnitude of a direct-form loop filter over a dense frequency grid.
double peakGain (const ECore::LoopFilter& f)
{
    double peak = 0.0;
    // Steps from 0 Hz to half the sample rate, both ends included, so a peak at either edge is
    // found too.
    for (int j = 0; j <= 1024; ++j)
    {
        const std::complex<double> z1 = std::polar (1.0, -3.141592653589793 * j / 1024.0);
        // The signs in the denominator follow LoopFilter, where a and b are added back; a filter
        // with the usual subtracted form would need them reversed.
        const auto h = (f.n0 + f.n1 * z1) / (1.0 - f.a * z1 - f.b * z1 * z1);
        peak = std::max (peak, std::abs (h));
    }
    return peak;
}

// T60 from the backward-integrated energy of both outputs, fitted between -5 and -35 dB.
double measureT60 (const Out& out)
{
    const size_t n = out.left.size();
    std::vector<double> edc (n);
    double acc = 0.0;
    // Sums from the end, so edc[i] is the energy still to come at sample i. This falls smoothly
    // where the raw impulse response fluctuates. The test in the condition lets the unsigned index
    // stop after 0.
    for (size_t i = n; i-- > 0;)
    {
        acc += (double) out.left[i] * out.left[i] + (double) out.right[i] * out.right[i];
        edc[i] = acc;
    }
    double sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0, count = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        // Relative to the total energy, so the curve starts at 0 dB and the output must not be all
        // zero. A silent end gives minus infinity, which the next line drops.
        const double db = 10.0 * std::log10 (edc[i] / edc[0]);
        // Leaves out the start, which is not yet an even decay, and the end, where the cut-off
        // recording bends the curve down.
        if (db > -5.0 || db < -35.0)
            continue;
        const double t = (double) i / sv::dsp::deviceRate;
        sx += t;
        sy += db;
        sxx += t * t;
        sxy += t * db;
        count += 1.0;
    }
    // Slope of the least-squares line in dB per second, negative for a decay. A fall of 30 dB in
    // 0.5 s gives -60, and so a T60 of 1 s.
    const double slope = (count * sxy - sx * sy) / (count * sxx - sx * sx);
    return -60.0 / slope;
}
} // namespace

TEST (ECore, LawMatchesReference)
{
    ECore core;
    for (const auto& c : lawCases)
    {
        // One core takes all rows in turn, so each call has to compute its coefficients without a
        // trace of the row before.
        core.setSettings (eSettings (c.lf, c.rt, c.hf));
        for (size_t i = 0; i < 3; ++i)
        {
            SCOPED_TRACE (testing::Message() << "lf " << c.lf << " rt " << c.rt << " hf " << c.hf << " loop " << i);
            const auto& want = c.loops[i];
            const auto& f = core.loopFilter[i];
            const auto& k = core.loopCascade[i];
            EXPECT_TRUE (relClose (f.n0, want.n0)) << f.n0;
            EXPECT_TRUE (relClose (f.n1, want.n1)) << f.n1;
            EXPECT_TRUE (relClose (f.a, want.a)) << f.a;
            EXPECT_TRUE (relClose (f.b, want.b)) << f.b;
            EXPECT_TRUE (relClose (k.u, want.u)) << k.u;
            // This pole is the same for all rows and loops; the levers move just u and the
            // numerator.
            EXPECT_EQ (k.p, 0.9168830593334408);
            // The cascade keeps its numerator without the lowpass factor, and 1 - u is what makes
            // the lowpass gain 1 at 0 Hz. Multiplying it back must give the direct form.
            EXPECT_TRUE (relClose (k.c0 * (1.0 - k.u), f.n0));
            EXPECT_TRUE (relClose (k.c1 * (1.0 - k.u), f.n1));
            EXPECT_TRUE (relClose (core.nodeGain[3 + i], want.nodeGain)) << core.nodeGain[3 + i];
        }
        // The first three node gains do not depend on the levers. One minus each gives c1, c2 and
        // c3 in FirstImpulseTaps.
        EXPECT_EQ (core.nodeGain[0], 0.2923604194054552);
        EXPECT_EQ (core.nodeGain[1], 0.28964355358031446);
        EXPECT_EQ (core.nodeGain[2], 0.2902406294846752);
    }
}

TEST (ECore, EarlyGainsFollowAmplitude)
{
    ECore core;
    struct Case
    {
        // k is the amplitude divided by 80 and held at 0 from below: 40 gives 0.5 and -20 gives 0.
        double ampl, k;
    };
    for (const auto& c : { Case { 80.0, 1.0 }, Case { 40.0, 0.5 }, Case { 0.0, 0.0 }, Case { -20.0, 0.0 } })
    {
        core.setSettings (eSettings (1.0, 1.0, 0.9, c.ampl));
        const double s = 1.1140091476171738;
        // The last three gains are the first three times -1.114, so the two output channels carry
        // the same early pattern with opposite sign and slightly different level.
        const double want[6] { c.k, -0.7091043911652353 * c.k, 0.5884986303763999 * c.k, -s * c.k,
                               0.7091043911652353 * s * c.k, -0.5884986303763999 * s * c.k };
        for (int i = 0; i < 6; ++i)
            EXPECT_DOUBLE_EQ (core.earlyGain[(size_t) i], want[i]) << c.ampl << " tap " << i;
    }
}

TEST (ECore, NoLowpassWhenHfAtLeastOne)
{
    ECore core;
    // Values above 1 have to act like 1. The check is for an exact 0, so no faint lowpass may
    // remain from rounding.
    for (double hf : { 1.0, 1.5, 100.0 })
        for (double rt : rtSteps)
        {
            core.setSettings (eSettings (1.0, rt, hf));
            for (const auto& c : core.loopCascade)
                EXPECT_EQ (c.u, 0.0) << "rt " << rt << " hf " << hf;
        }
}

// The advance is held in 0 to 64, can be set before prepare, and belongs to the configuration, so
// reset must not return it to 0.
TEST (ECore, AdvanceClampsAndSurvivesReset)
{
    ECore core;
    EXPECT_EQ (core.maxAdvance(), 64);
    EXPECT_EQ (core.latency(), 0);
    core.setAdvance (-5);
    EXPECT_EQ (core.advance, 0);
    core.setAdvance (100);
    EXPECT_EQ (core.advance, 64);
    core.prepare();
    core.setAdvance (54);
    core.reset();
    EXPECT_EQ (core.advance, 54);
}

TEST (ECore, ResetRestartsMovingTaps)
{
    ECore core;
    core.prepare();
    // Where the nine taps stand after prepare. The first has base 641 and start phase 0.04097, so
    // 641 + 32 - 128 * 0.04097 = 667.76, which rounds to 668.
    const std::int32_t want[9] { 668, 1213, 1398, 1436, 1887, 2100, 2389, 2564, 2808 };
    for (size_t t = 0; t < 9; ++t)
        EXPECT_EQ (core.tapPos[t], want[t]) << t;
    EXPECT_TRUE (core.tapsRunning);
    // The delay is the base plus 32 at phase 0 and the base minus 32 at phase 0.5, and it rises
    // again after that. A tap thus sweeps 64 samples each way in one cycle.
    EXPECT_EQ (ECore::tapDelay (100, 0.5), 68);
    EXPECT_EQ (ECore::tapDelay (100, 0.0), 132);
    EXPECT_EQ (ECore::tapDelay (100, 0.5 + 0.5 / 128.0), 68); // 68.5 rounds to even
    EXPECT_EQ (ECore::tapDelay (100, 0.5 + 1.5 / 128.0), 70); // 69.5 rounds to even
}

// Follows one impulse through the core and predicts single samples to the last bit. The casts and
// the grouping of the products below matter, since another order could round differently.
TEST (ECore, FirstImpulseTaps)
{
    const double c1 = 0.7076395805945448, c2 = 0.7103564464196855, c3 = 0.7097593705153248;
    const double s = 1.1140091476171738;
    for (int a : { 0, 54, 64 })
    {
        SCOPED_TRACE (a);
        ECore core;
        core.prepare();
        core.setAdvance (a);
        core.setSettings (eSettings (1.0, 1.0, 0.9));
        const auto out = run (core, impulse (1200));

        // Early taps only, until the first moving tap reads the diffused impulse.
        std::vector<float> wantR (640, 0.0f), wantL (1000 - (size_t) a, 0.0f);
        // Each tap reaches the output through a two-point filter with weights 0.77 and 0.23, so
        // one impulse fills two neighbouring samples.
        const auto early = [] (std::vector<float>& v, size_t at, double g)
        {
            v[at] = (float) (0.77 * g);
            v[at + 1] = (float) (0.23 * g);
        };
        // The advance shortens these delays one for one: the first right tap lands at sample 64,
        // 10 or 0 for an advance of 0, 54 or 64.
        early (wantR, (size_t) (64 - a), 1.0);
        early (wantR, (size_t) (493 - a), -0.7091043911652353);
        // The left taps come 314 samples after the right ones: 378 - 64 and 807 - 493. The moving
        // tap at the end of this test has the same offset.
        early (wantL, (size_t) (378 - a), -s);
        early (wantL, (size_t) (807 - a), 0.7091043911652353 * s);
        // All samples in the window are compared, so the zeros between the taps also prove that
        // nothing else arrives early.
        for (size_t i = 0; i < wantR.size(); ++i)
            ASSERT_EQ (out.right[i], wantR[i]) << i;
        for (size_t i = 0; i < wantL.size(); ++i)
            ASSERT_EQ (out.left[i], wantL[i]) << i;

        // Moving tap 0 reads loop 0, where the diffusers left -c1 c2 c3 at sample 64 - a.
        const int t0 = 64 - a;
        // The impulse passes three diffusers in turn, each of which multiplies it by its negated
        // coefficient, giving about -0.3568.
        const double lineValue = (float) (0.0 - c3 * (0.0 - c2 * (0.0 - c1 * 1.0)));
        double phase = 0.04097352393619469;
        std::int32_t delay = ECore::tapDelay (641, phase);
        int t = 0;
        // Looks for the output sample at which the moving tap reads the impulse. With advance 0
        // the delay has shrunk from 668 to 666 by then, so it is sample 64 + 666 = 730.
        for (; t - delay != t0; ++t)
        {
            // As the delay shrinks, the read position can move by more than one sample in a step.
            // This stops the test if the tap jumps over the impulse, where the loop would
            // otherwise run on.
            ASSERT_LT (t - delay, t0);
            phase += 1.6140823665308018e-05;
            delay = ECore::tapDelay (641, phase);
        }
        const double modR = 0.9299999999999999 * (lineValue * 0.28353676014298984);
        EXPECT_EQ (out.right[(size_t) t], (float) (0.77 * modR));
        const double modL = 0.9299999999999999 * (lineValue * -0.3274641145782631);
        EXPECT_EQ (out.left[(size_t) t + 314], (float) (0.77 * modL));
    }
}

// The loops feed back on themselves, so a gain of 1 at any frequency would let the tail ring on or
// grow. Each lever combination is therefore tried over the whole frequency grid.
TEST (ECore, LoopGainBelowOneForEveryLeverCombination)
{
    ECore core;
    double worst = 0.0;
    for (double lf : lfSteps)
        for (double rt : rtSteps)
            for (int hfStep = 0; hfStep <= 9; ++hfStep)
            {
                // Ten positions, from 0.1 up to 1.0, the last of which has no lowpass.
                core.setSettings (eSettings (lf, rt, (hfStep + 1) * 0.1));
                for (size_t i = 0; i < 3; ++i)
                {
                    const double g = peakGain (core.loopFilter[i]);
                    worst = std::max (worst, g);
                    ASSERT_LT (g, 1.0) << "lf " << lf << " rt " << rt << " hf step " << hfStep << " loop " << i;
                    ASSERT_GE (core.loopCascade[i].u, 0.0);
                    // A pole below 1 keeps the lowpass itself stable, and the node gain check
                    // keeps a loop from being cut off.
                    ASSERT_LT (core.loopCascade[i].u, 1.0);
                    ASSERT_GT (core.nodeGain[3 + i], 0.0);
                }
            }
    // A second, tighter limit over all combinations, so a law that creeps towards 1 is caught
    // before it reaches it.
    EXPECT_LT (worst, 0.95);
}

TEST (ECore, DecayFollowsRtTable)
{
    // hf 1 (no lowpass) and lf 1: every loop loses 60 dB in rt seconds at every frequency
    // (the HF law value 0.99982 shortens it by 0.02 %), so the measured figure is off only by
    // the fit over a finite, fluctuating tail. At rt 0.4 the longest loop sits at the floor of
    // 0.18 per pass, which alone would decay in 60 / 14.89 dB x 2776 samples = 0.424 s.
    struct Case
    {
        // Index into rtSteps; low and high bound the measured time in seconds. The first range is
        // wide enough to take in the 0.424 s that the floor alone would give.
        int step;
        double low, high;
    };
    for (const auto& c : { Case { 0, 0.396, 0.428 }, Case { 3, 0.99, 1.01 }, Case { 7, 1.98, 2.02 },
                           Case { 15, 4.455, 4.545 } })
    {
        const double rt = rtSteps[c.step];
        ECore core;
        core.prepare();
        // Amplitude 0 mutes the early taps, so the measured energy comes from the loops alone.
        core.setSettings (eSettings (1.0, rt, 1.0, 0.0));
        // One and a half decay times reach about -90 dB, well past the -35 dB where the fit ends,
        // so cutting the tail hardly affects it.
        const auto out = run (core, impulse ((size_t) (1.5 * rt * sv::dsp::deviceRate)));
        const double t60 = measureT60 (out);
        RecordProperty ("t60_step" + std::to_string (c.step), std::to_string (t60));
        EXPECT_GE (t60, c.low) << "rt step " << c.step;
        EXPECT_LE (t60, c.high) << "rt step " << c.step;
    }
}

// Switching to 16-bit storage during a tail must convert the loop state and not restart it, or the
// tail would jump.
TEST (ECore, SixteenBitSwitchMidTailContinues)
{
    const auto burst = noise (4000, 0.9f);
    // A change in the loops reaches the outputs after the shortest tap delay (about 609 samples).
    const std::vector<float> silence (4000, 0.0f);
    // The second round spoils the state on purpose and expects a clear difference, which shows
    // that the limit in the first round means something.
    for (bool breakConversion : { false, true })
    {
        ECore steady, switched;
        for (auto* c : { &steady, &switched })
        {
            c->prepare();
            c->setSettings (eSettings (1.0, 2.0, 0.7));
            run (*c, burst);
        }
        // The conversion happens inside this call, so the loop below can overwrite its result
        // before the next sample is processed.
        switched.setSettings (eSettings (1.0, 2.0, 0.7, 80.0, true));
        if (breakConversion)
            for (auto& c : switched.loopCascade)
                c.y1state = 0.0;
        const auto a = run (steady, silence);
        const auto b = run (switched, silence);
        double diff = 0.0, power = 0.0;
        for (size_t i = 0; i < silence.size(); ++i)
        {
            // Keeps the largest difference of a single sample in either channel, so a short click
            // counts as much as a lasting error.
            diff = std::max ({ diff, (double) std::abs (a.left[i] - b.left[i]), (double) std::abs (a.right[i] - b.right[i]) });
            power += (double) a.left[i] * a.left[i];
        }
        // The limits are relative to the level of the remaining tail, so they hold whatever the
        // burst left behind.
        const double rms = std::sqrt (power / (double) silence.size());
        if (breakConversion)
            EXPECT_GT (diff, 0.02 * rms); // the check is sharp enough to see a missing conversion
        else
            EXPECT_LT (diff, 0.005 * rms); // 16-bit storage noise only
    }

    // Turning the switch off needs no conversion.
    ECore steady, switched;
    for (auto* c : { &steady, &switched })
    {
        c->prepare();
        c->setSettings (eSettings (1.0, 2.0, 0.7, 80.0, true));
        run (*c, burst);
    }
    switched.setSettings (eSettings (1.0, 2.0, 0.7, 80.0, false));
    // Sends the same settings again, so that both cores get the same calls and differ just in the
    // 16-bit switch.
    steady.setSettings (eSettings (1.0, 2.0, 0.7, 80.0, true));
    const auto a = run (steady, silence);
    const auto b = run (switched, silence);
    double diff = 0.0, power = 0.0;
    for (size_t i = 0; i < silence.size(); ++i)
    {
        diff = std::max (diff, (double) std::abs (a.left[i] - b.left[i]));
        power += (double) a.left[i] * a.left[i];
    }
    EXPECT_LT (diff, 0.005 * std::sqrt (power / (double) silence.size()));
}

// The full scale matters to 16-bit storage alone. With the switch off, a core that was given
// another value must produce the same bits.
TEST (ECore, SixteenBitOffIgnoresFullScale)
{
    const auto x = noise (6000, 0.5f);
    ECore a, b;
    b.setStorageFullScale (0.35523435);
    for (auto* c : { &a, &b })
    {
        c->prepare();
        c->setSettings (eSettings (1.0, 1.5, 0.8));
    }
    const auto oa = run (a, x), ob = run (b, x);
    EXPECT_EQ (oa.left, ob.left);
    EXPECT_EQ (oa.right, ob.right);
}

// Settings alone must not start the core. The outputs are filled with 5 so that the zeros prove
// that process wrote them.
TEST (ECore, ProcessBeforePrepareIsSilent)
{
    ECore core;
    core.setSettings (eSettings (1.0, 1.0, 0.9));
    std::vector<float> in (64, 1.0f), l (64, 5.0f), r (64, 5.0f);
    core.process (in.data(), l.data(), r.data(), 64);
    EXPECT_EQ (l, std::vector<float> (64, 0.0f));
    EXPECT_EQ (r, std::vector<float> (64, 0.0f));
}

// Combines two promises in one comparison: block sizes do not affect the result, and a used core
// behaves like a new one after reset.
TEST (ECore, BlockSplitsAndResetAreExact)
{
    for (bool sixteenBit : { false, true })
    {
        const auto x = noise (20000, 0.5f, 7);
        const auto settings = eSettings (0.7, 2.2, 0.6, 70.0, sixteenBit);

        ECore whole;
        whole.prepare();
        whole.setAdvance (54);
        whole.setSettings (settings);
        const auto ref = run (whole, x);

        ECore split;
        split.prepare();
        split.setAdvance (54);
        // Differs from the final settings in each lever and in the 16-bit switch, so that
        // leftovers of any of them would change the output.
        split.setSettings (eSettings (2.0, 4.5, 0.1, 100.0, ! sixteenBit));
        run (split, noise (3000, 0.9f, 3));
        // Comes before the final settings, so the 16-bit switch then flips on cleared state. The
        // advance is not set again and has to survive.
        split.reset();
        split.setSettings (settings);
        const auto out = sv::test::runCoreInBlocks (split, x, { 1, 7, 64, 1000, 333, 4096, 2 });
        EXPECT_EQ (out.left, ref.left) << sixteenBit;
        EXPECT_EQ (out.right, ref.right) << sixteenBit;
    }
}

TEST (ECore, OperationsAfterPrepareDoNotAllocate)
{
    ECore core;
    core.prepare();
    const auto x = noise (512, 0.5f);
    std::vector<float> l (512), r (512);
    // Counts from here on, after prepare and the test's own buffers have taken their memory.
    sv::test::AllocationScope scope;
    core.reset();
    core.setSettings (eSettings (1.0, 2.0, 0.5, 80.0, true));
    core.setStorageFullScale (0.35523435);
    core.process (x.data(), l.data(), r.data(), 512);
    // Turns 16-bit storage off again, so the change is covered in both directions.
    core.setSettings (eSettings (0.1, 4.5, 1.0));
    core.process (x.data(), l.data(), r.data(), 512);
    EXPECT_EQ (scope.count(), 0u);
}

// A tail has to reach true zero in both storage modes and not end in a small cycle kept alive by
// rounding.
TEST (ECore, TailDecaysToExactSilence)
{
    // Stays in force for the whole test, as very small values have to become zero and not linger
    // as denormals.
    sv::dsp::ScopedFlushDenormals ftz;
    for (bool sixteenBit : { false, true })
    {
        ECore core;
        core.prepare();
        core.setSettings (eSettings (1.0, 0.4, 0.9, 80.0, sixteenBit));
        run (core, noise (2000, 0.9f));
        // The tail decays in about 0.424 s per 60 dB, so 12 s are some 28 decay times or 1700 dB.
        // The smallest normal float is near -760 dB, so nothing should be left.
        run (core, std::vector<float> ((size_t) (12.0 * sv::dsp::deviceRate), 0.0f));
        const auto out = run (core, std::vector<float> (4096, 0.0f));
        EXPECT_EQ (out.left, std::vector<float> (4096, 0.0f)) << sixteenBit;
        EXPECT_EQ (out.right, std::vector<float> (4096, 0.0f)) << sixteenBit;
    }
}
