/*
 * Tests the reverb core shared by programs M and L: first its tables and coefficient law, then the
 * audio it produces. The helpers build settings from lever steps, run a core over a whole buffer,
 * and measure loop gain and decay time. The law tests hold MLCore::law() against stored values,
 * clamps and limits. The process tests, apart from the one for an unprepared core, call prepare()
 * before they process audio, and three of them compare two cores fed the same input.
 */
#include "dsp/FloatControl.h"
#include "dsp/MLCore.h"
#include "dsp/MLTables.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

using sv::dsp::MLCore;
using sv::params::Program;

namespace
{
// The lever tables the processor reads the values from.
constexpr std::array<double, 16> lfStepsX{0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8,
                                          0.9, 1.0, 1.1, 1.2, 1.3, 1.5, 1.8, 2.0};
// The same step means different times on the two programs: step 8 is 1.5 s on M and 6.0 s on L.
// The ranges overlap from 2 to 5 s.
constexpr std::array<double, 16> rtStepsM{0.5, 0.6, 0.7, 0.8, 0.9, 1.0, 1.2, 1.3,
                                          1.5, 1.8, 2.2, 2.6, 3.0, 3.5, 4.0, 5.0};
constexpr std::array<double, 16> rtStepsL{2.0, 2.2, 2.6, 3.1,  3.6,  4.0,  4.5,  5.2,
                                          6.0, 6.9, 8.0, 10.0, 12.0, 15.0, 17.0, 20.0};

/** A settings record as the processor builds it from lever steps. */
sv::dsp::Settings leverSettings (bool isLong, int lfStep, int rtStep, int hfStep, int amplStep, bool sixteenBit)
{
    sv::dsp::Settings s;
    s.program = isLong ? 2 : 1;
    s.ampl = amplStep * 10.0;
    s.lf = lfStepsX[(size_t)lfStep];
    s.rt = (isLong ? rtStepsL : rtStepsM)[(size_t)rtStep];
    // Steps 9 and 10 both give 1.0, while the step record below keeps hfStep as it was passed.
    s.hf = (std::min (hfStep, 9) + 1) * 0.1;
    s.sixteenBit = sixteenBit;
    s.steps = {7, 10, amplStep, lfStep, rtStep, hfStep};
    return s;
}

// A given seed repeats the same samples within one build. The standard leaves the distribution's
// exact algorithm to the library, so results from this noise should be compared between cores or
// with loose bounds, not with stored samples.
std::vector<float> noise (int n, unsigned seed, float amplitude)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-amplitude, amplitude);
    std::vector<float> v ((size_t)n);
    for (auto& x : v)
        x = dist (rng);
    return v;
}

struct Output
{
    std::vector<float> left, right;
};

// Processes the input in a single call and continues from the core's present state. A second run()
// on the same core therefore adds to the running tail unless reset() comes between them.
Output run (MLCore& core, const std::vector<float>& in)
{
    Output out{std::vector<float> (in.size()), std::vector<float> (in.size())};
    core.process (in.data(), out.left.data(), out.right.data(), (int)in.size());
    return out;
}

// Stricter than comparing floats: 0.0 and -0.0 count as different, and NaNs with the same bits
// count as equal.
bool bitEqual (const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
}

// The floor of 1e-300 avoids a division by zero. With an expected value of 0, any real deviation
// then gives a huge error, so values that may be 0 need an absolute comparison.
double relErr (double actual, double expected)
{
    return std::abs (actual - expected) / std::max (std::abs (expected), 1e-300);
}

/** The largest magnitude of a loop's filter, both forms, over a dense grid. */
double loopPeak (const MLCore& core, size_t k)
{
    const auto& b = core.biquad[k];
    const auto& c = core.cascade[k];
    double peak = 0.0;
    for (int j = 0; j <= 1024; ++j)
    {
        // This is z^-1 on the unit circle, from 1 at DC (j = 0) to -1 at half the sample rate (j =
        // 1024), so both ends of the spectrum are included.
        const auto z1 = std::polar (1.0, -std::numbers::pi * j / 1024.0);
        const auto hb = (b.n0 + b.n1 * z1) / (1.0 + b.a1 * z1 + b.a2 * z1 * z1);
        // The last factor is a one-pole lowpass with a DC gain of 1: at z1 = 1 it is (1 - u) / (1
        // - u). The DC gain of this form therefore rests on c0, c1 and p alone.
        const auto hc = (c.c0 + c.c1 * z1) / (1.0 - c.p * z1) * (1.0 - c.u) / (1.0 - c.u * z1);
        peak = std::max ({peak, std::abs (hb), std::abs (hc)});
    }
    return peak;
}

/** Decay time from the backward-integrated energy of the impulse response (both sides),
    fitted by least squares between -15 and -45 dB (past the build-up through the taps) and
    extrapolated to 60 dB. */
double measureDecaySeconds (MLCore& core, double seconds)
{
    const int total = (int)(seconds * sv::dsp::deviceRate);
    std::vector<double> energy ((size_t)total);
    constexpr int block = 4096;
    std::vector<float> in (block, 0.0f), l (block), r (block);
    in[0] = 1.0f;
    for (int pos = 0; pos < total; pos += block)
    {
        const int n = std::min (block, total - pos);
        core.process (in.data(), l.data(), r.data(), n);
        // Only the first block carries the impulse; later blocks feed silence and collect the
        // tail.
        in[0] = 0.0f;
        for (int i = 0; i < n; ++i)
            energy[(size_t)(pos + i)] = (double)l[(size_t)i] * l[(size_t)i] + (double)r[(size_t)i] * r[(size_t)i];
    }
    std::vector<double> schroeder ((size_t)total);
    double acc = 0.0;
    // Summing from the end leaves at i the energy still to come. That curve can only fall or stay
    // level, so the line fit is not disturbed by the ripple of single samples.
    for (int i = total - 1; i >= 0; --i)
        schroeder[(size_t)i] = acc += energy[(size_t)i];
    double sx = 0, sy = 0, sxx = 0, sxy = 0, count = 0;
    for (int i = 0; i < total; ++i)
    {
        // Relative to the total energy, so the curve starts at 0 dB. Where no energy is left the
        // logarithm is minus infinity, which fails the range test below and stays out of the sums.
        const double db = 10.0 * std::log10 (schroeder[(size_t)i] / schroeder[0]);
        if (db <= -15.0 && db >= -45.0)
        {
            sx += i;
            sy += db;
            sxx += (double)i * i;
            sxy += i * db;
            ++count;
        }
    }
    // The least-squares slope is negative and in dB per sample. A slope of -0.002, for example,
    // means 30000 samples for 60 dB, which the device rate then turns into seconds.
    const double slope = (count * sxy - sx * sy) / (count * sxx - sx * sx);
    return -60.0 / slope / sv::dsp::deviceRate;
}

// One lever setting with the coefficients expected for it. In the rows below, gain x shelf does
// not go under 0.18: at M, lf 0.1, rt 0.5, loop 0 has 0.28673 x 0.62778 = 0.18. At equal settings
// L's gains are close to the squares of M's, as its delays are about twice as long: 0.5006 squared
// is 0.2506, against 0.2508 in the table.
struct LawCase
{
    Program program;
    double lf, rt, hf;
    std::array<MLCore::Loop, 4> loops;
    double damping;
    double node1Gain;
};

// Expected values from tools/ml_law_reference.py.
const LawCase lawCases[] = {
    // defaults; z = 0.0723, 0.0757, 0.0793, 0.0856
    {Program::M,
     1.0,
     1.0,
     0.9,
     {{{0.5006474243762709, 1.0001249547268412, 0.07143557864430612},
       {0.4833778358593301, 1.0001312951405283, 0.07487664127131788},
       {0.46548294599990586, 1.0001381087642236, 0.0785491884389691},
       {0.43574618800773357, 1.000150032717387, 0.08491437096023244}}},
     0.0,
     0.24964500868078254},
    // defaults; z = 0.1355, 0.1415, 0.1480, 0.1590
    {Program::L,
     1.0,
     1.0,
     0.9,
     {{{0.25084490487285177, 1.0002497831005286, 0.1353554665330552},
       {0.23383783294660895, 1.0002624655508334, 0.14144199638875493},
       {0.2167311418500307, 1.0002761892789518, 0.14795263843874315},
       {0.19002402140199737, 1.0002999459706332, 0.15912244871877126}}},
     0.169859,
     0.3745462191545276},
    // floor of gain x shelf, no lowpass; z = -, -, -, -
    {Program::M,
     0.1,
     0.5,
     1.0,
     {{{0.28672527019943433, 0.6277786393741974, 0.0},
       {0.2686709722026386, 0.669964449543285, 0.0},
       {0.25053457579873867, 0.7184637067603753, 0.0},
       {0.22169188028150763, 0.8119377208196951, 0.0}}},
     0.169859,
     0.35663736490028286},
    // LF interpolated, strongest damping; z = 0.7639, 0.7811, 0.7982, 0.8254
    {Program::M,
     0.7,
     0.6,
     0.1,
     {{{0.32836456674093817, 0.5976134982323422, 0.7849202810432401},
       {0.3103251684343013, 0.5822055440663887, 0.8056302682736913},
       {0.2915711536909957, 0.6173450210056179, 0.8232596527187874},
       {0.26140499667309774, 0.6885866846114672, 0.8447196663989542}}},
     0.499595,
     0.370975460615141},
    // pole clamped at 0.8465; z = 0.8990, 0.9108, 0.9220, 0.9384
    {Program::M,
     0.4,
     5.0,
     0.001,
     {{{0.8811467584384522, 0.8110509944080687, 0.8465},
       {0.8755079343920998, 0.8024785159809084, 0.8465},
       {0.8694885212127537, 0.7933672762858552, 0.8465},
       {0.8590539607702692, 0.777670821185038, 0.8465}}},
     0.0,
     0.14267252267451763},
    // loop 0 on the top step 0.8518, the others clamped; z = 0.8537, 0.8681, 0.8820, 0.9031
    {Program::M,
     1.0,
     5.0,
     0.058,
     {{{0.8707758928814169, 1.000024989696367, 0.8518362812701996},
       {0.8646838480384448, 1.0000262576491412, 0.8465},
       {0.8581846749696755, 1.0000276202270486, 0.8465},
       {0.8469284448904572, 1.000030004742854, 0.8465}}},
     0.0,
     0.06460117334670806},
    // interpolated pole below 0 raised to 0; z = 0.0001, 0.0001, 0.0001, 0.0001
    {Program::M,
     1.0,
     1.0,
     0.9999,
     {{{0.5006474243762709, 1.0001249547268412, 0.0},
       {0.4833778358593301, 1.0001312951405283, 0.0},
       {0.46548294599990586, 1.0001381087642236, 0.0},
       {0.43574618800773357, 1.000150032717387, 0.0}}},
     0.0,
     0.24964500868078254},
    // L floor of the HF ratio at rt 2.2; z = 0.5503, 0.5676, 0.5857, 0.6153
    {Program::L,
     1.0,
     2.2,
     0.1,
     {{{0.5333378451151817, 1.000113530039467, 0.5473142092367889},
       {0.5165865335486974, 1.0001192939844052, 0.5649090268558767},
       {0.4990522915544653, 1.0001255311264243, 0.5832444656628825},
       {0.47009505622212955, 1.0001363279262772, 0.6133407898315969}}},
     0.499595,
     0.23330080250910734},
    // L floor no longer applies; z = 0.8666, 0.8803, 0.8937, 0.9135
    {Program::L,
     1.0,
     2.6,
     0.1,
     {{{0.5874921017930512, 1.0000960630406521, 0.8465},
       {0.5718405051456873, 1.0001009401374885, 0.8465},
       {0.5553734609360587, 1.0001062176198128, 0.8465},
       {0.5279814393667349, 1.0001153531895268, 0.8465}}},
     0.499595,
     0.20622573096464825},
    // longest L; z = -, -, -, -
    {Program::L,
     2.0,
     20.0,
     1.0,
     {{{0.9303908400413983, 1.0373263273143964, 0.0},
       {0.9269891643992766, 1.0392580102506237, 0.0},
       {0.9233222558031118, 1.0413523165621383, 0.0},
       {0.9170089644349313, 1.0449876139831584, 0.0}}},
     0.0,
     0.017440543466453295},
};
} // namespace

// Pins the table sizes, the line delays and three kernel values as literals, so that a regenerated
// table with another layout or content fails here and not only through changed sound.
TEST (MLCoreTables, SetsAndKernels)
{
    const auto& m = MLCore::tables (false);
    const auto& l = MLCore::tables (true);
    EXPECT_EQ (m.lineDelay, (std::array<std::int32_t, 4>{2641, 2775, 2919, 3171}));
    EXPECT_EQ (l.lineDelay, (std::array<std::int32_t, 4>{5279, 5547, 5837, 6339}));
    EXPECT_EQ (m.hfFactor, 2);
    EXPECT_EQ (l.hfFactor, 4);
    EXPECT_EQ (m.rtSteps.size(), 8u);
    EXPECT_EQ (l.rtSteps.size(), 9u);
    EXPECT_EQ (m.dampingStep.size(), 40u);
    EXPECT_EQ (l.dampingStep.size(), 45u);
    EXPECT_EQ (m.kernel.size(), 21u);
    EXPECT_EQ (l.kernel.size(), 61u);
    EXPECT_EQ (l.kernel[29], 0.11490629254295931);
    EXPECT_EQ (l.kernel[30], 0.7844150293051666);
    EXPECT_EQ (l.kernel[31], 0.1179929394997612);

    // The expected place of the largest tap and the expected level at 13 kHz for one kernel.
    struct KernelCase
    {
        const MLCore::TableSet& set;
        size_t peak;
        double dbAt13k;
    };
    for (const auto& c : {KernelCase{m, 10, -0.78}, KernelCase{l, 30, -5.6}})
    {
        const auto& k = c.set.kernel;
        size_t peak = 0;
        // The magnitude decides, so a large negative tap would count too. The peaks at 10 of 21
        // and 30 of 61 taps are the middle ones.
        for (size_t i = 0; i < k.size(); ++i)
            if (std::abs (k[i]) > std::abs (k[peak]))
                peak = i;
        EXPECT_EQ (peak, c.peak);
        double sum = 0.0;
        std::complex<double> h13;
        const double w = 2.0 * std::numbers::pi * 13000.0 / sv::dsp::deviceRate;
        for (size_t i = 0; i < k.size(); ++i)
        {
            sum += k[i];
            // The plain sum is the kernel's gain at DC. Turning each tap by the phase of its delay
            // gives the response at 13 kHz, where the kernel of M loses 0.78 dB and that of L 5.6
            // dB.
            h13 += k[i] * std::polar (1.0, -w * (double)i);
        }
        EXPECT_NEAR (20.0 * std::log10 (sum), 0.01, 0.002);
        EXPECT_NEAR (20.0 * std::log10 (std::abs (h13)), c.dbAt13k, 0.005);
    }
}

TEST (MLCoreLaw, MatchesReferenceCases)
{
    // One M core serves the L cases as well: the node gain must follow from the applied
    // coefficients and not from the program the core was built for.
    MLCore core (1);
    for (const auto& c : lawCases)
    {
        SCOPED_TRACE (testing::Message() << (int)c.program << " lf " << c.lf << " rt " << c.rt << " hf " << c.hf);
        const auto coefs = MLCore::law (c.program, c.lf, c.rt, c.hf);
        for (size_t i = 0; i < 4; ++i)
        {
            EXPECT_LT (relErr (coefs.loops[i].gain, c.loops[i].gain), 1e-12) << "loop " << i;
            EXPECT_LT (relErr (coefs.loops[i].shelf, c.loops[i].shelf), 1e-12) << "loop " << i;
            // Poles are compared by absolute difference because several expected ones are exactly
            // 0, where a relative error has no meaning.
            EXPECT_NEAR (coefs.loops[i].pole, c.loops[i].pole, 1e-12) << "loop " << i;
        }
        EXPECT_EQ (coefs.damping, c.damping);
        core.applyCoefs (coefs);
        EXPECT_LT (relErr (core.nodeGain[1], c.node1Gain), 1e-9);
        // Checked after each case because this gain must not move with the law's coefficients.
        EXPECT_EQ (core.nodeGain[0], 0.29289321881345254);
    }
}

TEST (MLCoreLaw, KnotsEndsAndFloors)
{
    // Exact comparison on purpose: a clamped lever value must take the same path as the limit
    // itself, so not even the last bit may differ.
    const auto same = [] (const MLCore::Coefs& a, const MLCore::Coefs& b)
    {
        for (size_t i = 0; i < 4; ++i)
            if (a.loops[i].gain != b.loops[i].gain || a.loops[i].shelf != b.loops[i].shelf ||
                a.loops[i].pole != b.loops[i].pole)
                return false;
        return a.damping == b.damping;
    };
    for (auto p : {Program::M, Program::L})
    {
        // lf is held to the range of its table, 0.1 to 2.0.
        EXPECT_TRUE (same (MLCore::law (p, 0.05, 1.5, 0.5), MLCore::law (p, 0.1, 1.5, 0.5)));
        EXPECT_TRUE (same (MLCore::law (p, 3.0, 1.5, 0.5), MLCore::law (p, 2.0, 1.5, 0.5)));
        // Zero and negative levers act like 0.001, which keeps rt from becoming a zero divisor in
        // the decay exponent. Both lf values lie below 0.1 and end on the first knot.
        EXPECT_TRUE (same (MLCore::law (p, -1.0, 0.0, -2.0), MLCore::law (p, 0.001, 0.001, 0.001)));
    }

    // On a knot the tabulated values hold: the DC decay is dc x rt, the broadband one hi x rt.
    const double q = -3.0 * 2641 / sv::dsp::deviceRate;
    // A loop passes its signal once per line delay, and 60 dB is a factor of 10^-3, so the gain
    // per pass is 10^(-3 x delay / (rate x decay time)). Here the decay times are 1.0934 x 2.0 s
    // at DC and 0.4118 x 2.0 s above the shelf; the product gain x shelf gives the second one.
    const auto at04 = MLCore::law (Program::M, 0.4, 2.0, 1.0);
    EXPECT_LT (relErr (at04.loops[0].gain, std::pow (10.0, q / (1.093372780354935 * 2.0))), 1e-14);
    EXPECT_LT (relErr (at04.loops[0].gain * at04.loops[0].shelf, std::pow (10.0, q / (0.4117976095296744 * 2.0))),
               1e-13);

    // L below rt 2.6: at 2.2 the HF ratio is at least 0.4, so hf 0.1 acts as hf 0.4.
    const auto low = MLCore::law (Program::L, 1.0, 2.2, 0.1);
    const auto at4 = MLCore::law (Program::L, 1.0, 2.2, 0.4);
    const auto m22 = MLCore::law (Program::M, 1.0, 2.2, 0.1);
    for (size_t i = 0; i < 4; ++i)
    {
        // Two poles clamped to 0 would be equal as well; the check that follows rules that out.
        EXPECT_EQ (low.loops[i].pole, at4.loops[i].pole);
        EXPECT_GT (low.loops[i].pole, 0.0);
    }
    EXPECT_GT (m22.loops[0].pole, 0.8); // M has no such floor
}

TEST (MLCoreLaw, ConstructorAndSettings)
{
    for (int program : {1, 2})
    {
        MLCore core (program);
        EXPECT_EQ (core.isLong, program == 2);
        EXPECT_EQ (core.amplGain, 80.0 / 90.0);
        EXPECT_EQ (core.loopOutGain, 1.0);
        // These are the lever values a new core starts from, before any setSettings().
        const auto expected = MLCore::law (program == 2 ? Program::L : Program::M, 1.0, 1.0, 0.9);
        EXPECT_EQ (core.coefs[3].gain, expected.loops[3].gain);
        EXPECT_EQ (core.damping, expected.damping);

        // Steps 3, 2 and 6 stand for lf 0.4, hf 0.3 and ampl 60; rt step 5 is 1.0 s on M and 4.0 s
        // on L.
        auto s = leverSettings (program == 2, 3, 5, 2, 6, false);
        core.setSettings (s);
        // Settings bring in the factor 1.135, giving 0.757 for ampl 60, whereas the constructor
        // leaves a plain 80 / 90.
        EXPECT_EQ (core.amplGain, 1.135 * 60.0 / 90.0);
        EXPECT_EQ (core.loopOutGain, program == 2 ? 0.2981350144470712 : 0.29649947753396033);
        EXPECT_EQ (core.lf, s.lf);
        EXPECT_EQ (core.rt, s.rt);
        EXPECT_EQ (core.hf, s.hf);
        // The instance's own program counts, not the record's.
        s.program = 0;
        core.setSettings (s);
        EXPECT_EQ (core.coefs[0].gain,
                   MLCore::law (program == 2 ? Program::L : Program::M, s.lf, s.rt, s.hf).loops[0].gain);
    }
    // A program number that is neither 1 nor 2 gives a core that is not long.
    MLCore other (7);
    EXPECT_FALSE (other.isLong);
}

TEST (MLCoreLaw, EveryLoopGainBelowOneForAllLeverCombinations)
{
    for (bool isLong : {false, true})
    {
        MLCore core (isLong ? 2 : 1);
        double worst = 0.0;
        for (int lfStep = 0; lfStep < 16; ++lfStep)
            for (int rtStep = 0; rtStep < 16; ++rtStep)
                for (int hfStep = 0; hfStep <= 10; ++hfStep)
                {
                    // Odd hf steps run with 16-bit coefficients, even ones without. Steps 9 and 10
                    // share hf 1.0, so the setting without a lowpass is covered in both modes.
                    // That makes 16 x 16 x 11 = 2816 settings per core.
                    core.setSettings (leverSettings (isLong, lfStep, rtStep, hfStep, 8, (hfStep & 1) != 0));
                    for (size_t k = 0; k < 4; ++k)
                    {
                        // Each loop must lose level at every grid frequency. The feedback matrix
                        // adds no energy, so a peak of 1 or more would leave a tail that does not
                        // die away.
                        const double peak = loopPeak (core, k);
                        worst = std::max (worst, peak);
                        ASSERT_LT (peak, 1.0)
                            << "lf " << lfStep << " rt " << rtStep << " hf " << hfStep << " loop " << k;
                        // u is the pole of the cascade's lowpass; at 1 its denominator would reach
                        // zero at DC.
                        ASSERT_LT (core.cascade[k].u, 1.0);
                    }
                    ASSERT_GT (core.nodeGain[1], 0.0);
                }
        // The longest setting comes close to 1 but stays below it.
        EXPECT_GT (worst, 0.9);
    }
}

TEST (MLCoreProcess, BeforePrepareWritesSilence)
{
    MLCore core (1);
    core.setSettings (leverSettings (false, 9, 8, 8, 8, true));
    // The outputs start at 1.0, so the test sees whether process() writes zeros or merely leaves
    // the buffers alone.
    std::vector<float> in (64, 0.5f), l (64, 1.0f), r (64, 1.0f);
    core.reset();
    core.process (in.data(), l.data(), r.data(), 64);
    EXPECT_TRUE (std::all_of (l.begin(), l.end(), [] (float v) { return v == 0.0f; }));
    EXPECT_TRUE (std::all_of (r.begin(), r.end(), [] (float v) { return v == 0.0f; }));
    EXPECT_TRUE (core.lines.empty());
    // An empty block must be accepted too, even without line memory.
    core.process (in.data(), l.data(), r.data(), 0);
}

TEST (MLCoreProcess, ImpulseStartsWithTheScaledKernel)
{
    for (bool isLong : {false, true})
        for (bool sixteenBit : {false, true})
        {
            SCOPED_TRACE (testing::Message() << "long " << isLong << " 16-bit " << sixteenBit);
            MLCore core (isLong ? 2 : 1);
            core.prepare();
            core.setSettings (leverSettings (isLong, 9, 8, 8, 8, sixteenBit));
            const auto& t = MLCore::tables (isLong);
            const int len = (int)t.kernel.size();
            const int firstL = t.clusterLDelay[1];
            const int firstR = t.clusterRDelay[1];
            std::vector<float> in (800, 0.0f);
            in[0] = 1.0f;
            const auto out = run (core, in);
            // The settings use ampl step 8, so the direct gain is 1.135 x 80 / 90, about 1.0089.
            const double ampl = 1.135 * 80.0 / 90.0;
            for (int k = 0; k < len; ++k)
            {
                // The product is formed in double and rounded to float once. These equalities are
                // exact, so another order of operations in the core can break them without being
                // audible.
                EXPECT_EQ (out.left[(size_t)k], (float)(ampl * t.kernel[(size_t)k])) << k;
                EXPECT_EQ (out.right[(size_t)k], (float)(ampl * t.kernel[(size_t)k])) << k;
            }
            EXPECT_EQ (*std::max_element (out.left.begin(), out.left.begin() + len), out.left[(size_t)(len / 2)]);
            // Between the end of the first kernel and the next tap the output has to be exactly
            // zero, which also shows that the two do not overlap.
            for (int k = len; k < firstL; ++k)
                EXPECT_EQ (out.left[(size_t)k], 0.0f) << k;
            for (int k = len; k < firstR; ++k)
                EXPECT_EQ (out.right[(size_t)k], 0.0f) << k;
            // The second cluster tap (sign +) starts the kernel again.
            EXPECT_EQ (out.left[(size_t)firstL], (float)(ampl * t.kernel[0]));
            EXPECT_EQ (out.right[(size_t)firstR], (float)(ampl * t.kernel[0]));

            // The diffused impulse g^3 enters every line at once; the first tap of each side
            // (line 2, sign +) brings it out through the kernel, clear of the cluster taps.
            const double g = MLCore::g;
            const double y3 = g * (g * g);
            // In 16-bit mode the value is rounded to the storage grid of node 1 first. The cast to
            // float applies in both modes and has to come before the multiplication by the output
            // gain.
            const double stored = (float)(sixteenBit ? core.quantise (y3, 1) : y3);
            const double j = core.loopOutGain * stored;
            std::vector<float> longIn (2400, 0.0f);
            longIn[0] = 1.0f;
            // Clears the tail of the first impulse, which would otherwise still be in the lines
            // and add to the taps.
            core.reset();
            const auto longOut = run (core, longIn);
            for (int k = 0; k < len; ++k)
            {
                EXPECT_EQ (longOut.left[(size_t)(t.tapLDelay[0] + k)], (float)(t.kernel[(size_t)k] * j)) << k;
                EXPECT_EQ (longOut.right[(size_t)(t.tapRDelay[0] + k)], (float)(t.kernel[(size_t)k] * j)) << k;
            }
        }
}

TEST (MLCoreProcess, BlockSplitsAndResetAreExact)
{
    const auto input = noise (30000, 7, 0.5f);
    // One cycle of these sizes is 5771 samples. The 30000 samples take five cycles, then the first
    // six sizes again, and the last block is cut from 1000 to 803.
    const int splits[] = {1, 2, 3, 17, 64, 255, 1000, 4096, 333};
    for (bool isLong : {false, true})
        for (bool sixteenBit : {false, true})
        {
            SCOPED_TRACE (testing::Message() << "long " << isLong << " 16-bit " << sixteenBit);
            const auto settings = leverSettings (isLong, 4, 12, 6, 8, sixteenBit);
            MLCore whole (isLong ? 2 : 1);
            // Both cores need the same storage scale, since in 16-bit mode it changes the output
            // bits.
            whole.setStorageFullScale (0.35523435f);
            whole.prepare();
            whole.setSettings (settings);
            const auto reference = run (whole, input);

            MLCore split (isLong ? 2 : 1);
            split.setStorageFullScale (0.35523435f);
            split.prepare();
            split.setSettings (settings);
            Output out{std::vector<float> (input.size()), std::vector<float> (input.size())};
            size_t pos = 0;
            for (size_t i = 0; pos < input.size(); ++i)
            {
                const auto n = std::min ((size_t)splits[i % std::size (splits)], input.size() - pos);
                split.process (input.data() + pos, out.left.data() + pos, out.right.data() + pos, (int)n);
                pos += n;
            }
            EXPECT_TRUE (bitEqual (out.left, reference.left));
            EXPECT_TRUE (bitEqual (out.right, reference.right));

            // A NaN poisons the running state; reset clears it back to a fresh core.
            const std::vector<float> bad (10, std::numeric_limits<float>::quiet_NaN());
            run (split, bad);
            // reset() has to clear the signal state but keep the settings and the storage scale,
            // as neither is set again before the next run.
            split.reset();
            const auto again = run (split, input);
            EXPECT_TRUE (bitEqual (again.left, reference.left));
            EXPECT_TRUE (bitEqual (again.right, reference.right));
        }
}

TEST (MLCoreProcess, FullScaleOnlyMattersInSixteenBit)
{
    const auto input = noise (8000, 3, 0.3f);
    for (bool sixteenBit : {false, true})
    {
        Output outs[2];
        const double scales[2] = {1.0, 0.35523435f};
        for (int i = 0; i < 2; ++i)
        {
            MLCore core (1);
            core.setStorageFullScale (scales[i]);
            core.prepare();
            core.setSettings (leverSettings (false, 9, 8, 8, 8, sixteenBit));
            outs[i] = run (core, input);
        }
        // Without 16-bit storage the scale must not change a single bit; with it the two outputs
        // must differ, which shows that the scale is really used.
        EXPECT_EQ (bitEqual (outs[0].left, outs[1].left), !sixteenBit);
    }
}

TEST (MLCoreProcess, SixteenBitStoresWholeSteps)
{
    MLCore core (2);
    core.setStorageFullScale (0.35523435f);
    core.prepare();
    core.setSettings (leverSettings (true, 9, 8, 8, 8, true));
    run (core, noise (12000, 5, 0.3f));
    const double step0 = core.nodeScale[0].step;
    const double step1 = core.nodeScale[1].step;
    const auto whole = [] (float v, double step)
    {
        const double u = v / step;
        // The division has to give an exact integer, not merely one close to it, and the magnitude
        // may not exceed 32768 steps.
        return u == std::round (u) && std::abs (u) <= 32768.0;
    };
    // Zeros pass the whole-step check as well, so the count makes sure that the lines really hold
    // signal. The four L delays add up to 23002 samples, and 12000 samples of input are enough to
    // fill the longest line of 6339.
    size_t nonZero = 0;
    for (float v : core.diffuser3)
        EXPECT_TRUE (whole (v, step0));
    for (float v : core.lines)
    {
        EXPECT_TRUE (whole (v, step1));
        nonZero += v != 0.0f;
    }
    EXPECT_GT (nonZero, 20000u);
    for (const auto& h : core.history)
        EXPECT_TRUE (whole ((float)h.y1, step1));
}

TEST (MLCoreProcess, SixteenBitSwitchMidTailContinues)
{
    const auto burst = noise (3000, 11, 0.5f);
    const std::vector<float> silence (3000, 0.0f);
    for (bool isLong : {false, true})
        for (bool toOn : {true, false})
        {
            SCOPED_TRACE (testing::Message() << "long " << isLong << " to on " << toOn);
            const auto before = leverSettings (isLong, 9, 8, 5, 8, !toOn);
            const auto after = leverSettings (isLong, 9, 8, 5, 8, toOn);
            MLCore kept (isLong ? 2 : 1), switched (isLong ? 2 : 1);
            // Both cores get identical settings and input up to the switch, so every later
            // difference comes from the change of mode alone.
            for (auto* c : {&kept, &switched})
            {
                c->prepare();
                c->setSettings (before);
                run (*c, burst);
                run (*c, silence);
            }
            switched.setSettings (after);
            const double step = switched.nodeScale[1].step;

            // A single sample shows the first loop outputs after the switch, before any difference
            // can go round the loops again.
            const std::vector<float> one (1, 0.0f);
            run (kept, one);
            run (switched, one);
            double level = 0.0;
            for (size_t k = 0; k < 4; ++k)
            {
                // The first loop output after the switch matches the unswitched one to within
                // the rounding of the two first-order stages and of the state they continue
                // from (under one step each, the shelf's pole below 1).
                EXPECT_LE (std::abs (switched.history[k].y1 - kept.history[k].y1), 3.0 * step) << k;
                level = std::max (level, std::abs (kept.history[k].y1));
            }
            // Makes sure the tail is still loud compared with a step; on a nearly silent tail the
            // bound of three steps would hold for any output.
            EXPECT_GT (level, 100.0 * step);

            const std::vector<float> tail (8000, 0.0f);
            const auto a = run (kept, tail);
            const auto b = run (switched, tail);
            double diff = 0.0, peak = 0.0;
            for (size_t i = 0; i < tail.size(); ++i)
            {
                diff = std::max (diff, (double)std::abs (a.left[i] - b.left[i]));
                peak = std::max (peak, (double)std::abs (a.left[i]));
            }
            // From here on rounding errors circulate in one core only, so the tails drift apart.
            // The bound of 2 % of the peak allows for that but not for a click or a lost tail.
            EXPECT_LT (diff, 0.02 * peak);
        }
}

TEST (MLCoreProcess, OperationsAfterPrepareDoNotAllocate)
{
    for (int program : {1, 2})
    {
        MLCore core (program);
        core.prepare();
        // The buffers are made before the counting scope opens, so their own allocations are not
        // counted.
        std::vector<float> in (512, 0.25f), l (512), r (512);
        sv::test::AllocationScope scope;
        core.reset();
        core.setSettings (leverSettings (program == 2, 2, 15, 9, 10, true));
        core.process (in.data(), l.data(), r.data(), 512);
        core.setStorageFullScale (0.5);
        // Going back from 16 bits has to work without allocating as well, so both changes of mode
        // are made inside the scope.
        core.setSettings (leverSettings (program == 2, 2, 15, 9, 10, false));
        core.process (in.data(), l.data(), r.data(), 512);
        core.reset();
        EXPECT_EQ (scope.count(), 0u);
    }
}

TEST (MLCoreProcess, TailDecaysToExactSilenceWithFlushToZero)
{
    for (bool sixteenBit : {false, true})
    {
        MLCore core (1);
        core.prepare();
        core.setSettings (leverSettings (false, 9, 0, 9, 8, sixteenBit));
        // Has to stay in scope while run() works. Without it, tiny subnormal values could keep
        // circulating in the loops instead of becoming zero.
        sv::dsp::ScopedFlushDenormals ftz;
        // At rt 0.5 s the tail falls 120 dB per second, which makes 1440 dB by the start of the
        // last second. The smallest normal float lies near -759 dB, so there is ample time to
        // reach exact zero.
        std::vector<float> in ((size_t)(13 * sv::dsp::deviceRate), 0.0f);
        in[0] = 1.0f;
        const auto out = run (core, in);
        const auto lastSecond = out.left.end() - (long)sv::dsp::deviceRate;
        EXPECT_TRUE (std::all_of (lastSecond, out.left.end(), [] (float v) { return v == 0.0f; }));
        EXPECT_TRUE (std::all_of (out.left.begin(), out.left.end(), [] (float v) { return std::isfinite (v); }));
    }
}

// With LF 1.0 and HF 1.0 the law gives every loop a broadband decay of 60 dB in hi x rt
// (hi = 0.99982) and at DC in dc x rt (dc = 1), and no lowpass; the orthogonal, rotating
// feedback matrix keeps the loops' energy, so the impulse response decays at the RT value.
// The tolerance (2 %) covers the fit error over the modulated, noise-like tail.
TEST (MLCoreProcess, MeasuredDecayFollowsTheRtTable)
{
    struct Case
    {
        bool isLong;
        int rtStep;
    };
    // Takes a short, a middle and a long time from each table: 0.7, 1.5 and 5.0 s for M, and 2.2,
    // 6.0 and 15.0 s for L.
    for (const auto& c :
         {Case{false, 2}, Case{false, 8}, Case{false, 15}, Case{true, 1}, Case{true, 8}, Case{true, 13}})
    {
        MLCore core (c.isLong ? 2 : 1);
        core.prepare();
        // lf step 9 and hf step 9 both give 1.0. The 16-bit mode is off, so no rounding noise
        // lifts the end of the decay curve.
        const auto s = leverSettings (c.isLong, 9, c.rtStep, 9, 8, false);
        core.setSettings (s);
        // The backward sum lacks whatever lies after the end of the recording, which bends the
        // curve down there. At rt 15 s the length is 18.5 s, or 74 dB of decay, so the bend stays
        // well below the -45 dB where the fit stops.
        const double measured = measureDecaySeconds (core, 1.2 * s.rt + 0.5);
        RecordProperty ((c.isLong ? "L_rt_" : "M_rt_") + std::to_string (s.rt), std::to_string (measured));
        std::printf ("%s rt %.1f s: measured %.3f s\n", c.isLong ? "L" : "M", s.rt, measured);
        EXPECT_NEAR (measured / s.rt, 1.0, 0.02) << (c.isLong ? "L" : "M") << " rt " << s.rt;
    }
}

TEST (MLCoreProcess, LongestSettingDecaysInBothModes)
{
    for (bool sixteenBit : {false, true})
    {
        MLCore core (2);
        core.setStorageFullScale (0.35523435f);
        core.prepare();
        // The slowest decay the levers allow: lf 2.0, rt 20 s and hf 1.0. Rounding has the best
        // chance here to hold up the tail in 16-bit mode.
        core.setSettings (leverSettings (true, 15, 15, 10, 8, sixteenBit));
        const int second = (int)sv::dsp::deviceRate;
        std::vector<float> in ((size_t)second, 0.0f), l ((size_t)second), r ((size_t)second);
        in[0] = 0.5f;
        // One sum of both sides per second. The comparison starts from the second entry because
        // the first contains the direct impulse. As these are energies, a factor of 1e-6 is 60 dB,
        // which leaves a wide margin to the expected decay.
        std::vector<double> energy;
        for (int s = 0; s < 60; ++s)
        {
            core.process (in.data(), l.data(), r.data(), second);
            // The input buffer is used again for each of the 60 seconds, so the impulse has to be
            // taken out after the first.
            in[0] = 0.0f;
            double e = 0.0;
            for (int i = 0; i < second; ++i)
                e += (double)l[(size_t)i] * l[(size_t)i] + (double)r[(size_t)i] * r[(size_t)i];
            energy.push_back (e);
        }
        // dc x rt = 38.9 s at DC: about 88 dB from the second second to the last.
        EXPECT_LT (energy.back(), energy[1] * 1e-6) << "16-bit " << sixteenBit;
    }
}
