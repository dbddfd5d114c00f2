/*
 * Checks the number handling that processing cores share: the step size of each node, the
 * quantiser that reduces values to whole steps, and a convolution kernel. Full scale and node gain
 * pass through round8 into a step and its reciprocal, which the quantiser then reads, so tests
 * call the setters first. The faster forms are held against plain loops by bit pattern, so that
 * signed zeros and last-bit differences count.
 */
#include "dsp/ProgramCore.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace
{
// The smallest concrete core: it outputs silence, so the tests reach the base class members
// without any real processing.
struct NullCore final : sv::dsp::ProgramCore
{
    void prepare() override {}
    void reset() override {}
    void setSettings (const sv::dsp::Settings& s) override { sixteenBit = s.sixteenBit; }
    void process (const float*, float* l, float* r, int n) override
    {
        for (int i = 0; i < n; ++i)
            l[i] = r[i] = 0.0f;
    }
};

// Exactly 2^-15, the step at full scale 1 and node gain 1.
constexpr double step15 = 0.000030517578125;
} // namespace

TEST (ProgramCore, DefaultsAndBadFullScale)
{
    NullCore core;
    EXPECT_EQ (core.rounding, 1);
    EXPECT_TRUE (core.modulate);
    EXPECT_FALSE (core.sixteenBit);
    for (double fs : { 0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 1.0 })
    {
        core.setStorageFullScale (fs);
        EXPECT_EQ (core.fullScale, 1.0);
        for (const auto& n : core.nodeScale)
        {
            EXPECT_EQ (n.step, step15);
            EXPECT_EQ (n.reciprocal, 32768.0);
        }
    }
}

TEST (ProgramCore, StepsRoundToEightBits)
{
    NullCore core;
    // In steps of 2^-15, node 1 needs 0.35523435, which is 181.88 / 512 and rounds to 182 / 512 =
    // 0.35546875. Node 0 divides by its gain first: 1.21285 is 155.24 / 128 and rounds to 155 /
    // 128 = 1.2109375.
    core.setStorageFullScale ((double) 0.35523435f);
    core.setNodeGain (0, 0.29289321881345254);
    EXPECT_EQ (core.nodeScale[0].step, 3.695487976074219e-05);
    EXPECT_EQ (core.nodeScale[0].step, 1.2109375 * step15);
    EXPECT_EQ (core.nodeScale[1].step, 1.0848045349121094e-05);
    EXPECT_EQ (core.nodeScale[1].step, 0.35546875 * step15);
    // A negative gain is replaced by 1, which brings node 0 to the step of the untouched node 1.
    core.setNodeGain (0, -2.0);
    EXPECT_EQ (core.nodeGain[0], 1.0);
    EXPECT_EQ (core.nodeScale[0].step, core.nodeScale[1].step);
}

TEST (ProgramCore, Round8)
{
    struct Case { double in, out; };
    // The mantissa, between 0.5 and 1, is kept in 256ths. 1 + 1/256 is 128.5 of them and goes up
    // to 129; 1 + 1/512 is 128.25 and falls back to 128. The last case shows that the precision is
    // relative to the value's own exponent.
    const Case cases[] = {
        { 1.0, 1.0 },
        { 0.5, 0.5 },
        { 0.75, 0.75 },
        { 1.0 + 1.0 / 256.0, 1.0 + 1.0 / 128.0 },       // half away from zero
        { 1.0 + 1.0 / 512.0, 1.0 },
        { 255.5 / 256.0, 1.0 },                          // m rounds up to 1.0
        { 3.0 * std::ldexp (1.0, -20), 3.0 * std::ldexp (1.0, -20) },
    };
    for (const auto& c : cases)
        EXPECT_EQ (sv::dsp::round8 (c.in), c.out) << c.in;
}

TEST (ProgramCore, QuantiserEdges)
{
    NullCore core;
    struct Case { double steps; double expected; };
    // The default rule drops the fraction towards zero and limits to -32768 .. 32767 steps. A tiny
    // push away from zero comes first, so 0.9999999995 counts as 1 and is not cut to 0.
    const Case cases[] = {
        { 32768.0, 32767.0 },
        { 32767.0, 32767.0 },
        { -32768.0, -32768.0 },
        { -40000.0, -32768.0 },
        { 0.9999999995, 1.0 },
        { -0.9999999995, -1.0 },
        { 0.5, 0.0 },
        { -0.5, 0.0 },
        { 1.9, 1.0 },
        { -1.9, -1.0 },
        { 1e300, 32767.0 },
        { -1e300, -32768.0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (core.quantise (c.steps * step15, 0), c.expected * step15) << c.steps;

    EXPECT_EQ (core.quantise (std::numeric_limits<double>::quiet_NaN(), 0), 0.0);
    EXPECT_EQ (core.quantise (std::numeric_limits<double>::infinity(), 0), 32767.0 * step15);
    EXPECT_EQ (core.quantise (-std::numeric_limits<double>::infinity(), 0), -32768.0 * step15);

    // Rounding 0 goes down to the next lower step, so -0.5 becomes -1; rounding 2 takes halves
    // upwards, so 0.5 becomes 1 and -0.5 becomes 0.
    core.rounding = 0;
    EXPECT_EQ (core.quantise (-0.5 * step15, 0), -1.0 * step15);
    core.rounding = 2;
    EXPECT_EQ (core.quantise (0.5 * step15, 0), 1.0 * step15);
    EXPECT_EQ (core.quantise (-0.5 * step15, 0), 0.0);
}

TEST (ProgramCore, FullScaleKeepsNodeGains)
{
    NullCore core;
    core.setNodeGain (3, 0.25);
    core.setNodeGain (5, std::numeric_limits<double>::quiet_NaN());
    core.setNodeGain (6, std::numeric_limits<double>::infinity());
    core.setNodeGain (7, 0.0);
    core.setNodeGain (8, 0.5); // no such node: ignored
    core.setStorageFullScale (0.5);
    EXPECT_EQ (core.fullScale, 0.5);
    for (int i = 0; i < sv::dsp::ProgramCore::nodeCount; ++i)
    {
        const double gain = i == 3 ? 0.25 : 1.0;
        EXPECT_EQ (core.nodeGain[(size_t) i], gain) << i;
        EXPECT_EQ (core.nodeScale[(size_t) i].step, sv::dsp::round8 (0.5 / (gain * 32768.0))) << i;
        // The steps here are powers of two, 2^-16 and 2^-14, so the reciprocal is exact and the
        // product is 1 without rounding error.
        EXPECT_EQ (core.nodeScale[(size_t) i].step * core.nodeScale[(size_t) i].reciprocal, 1.0) << i;
    }
    // 0.5 / (0.25 * 32768) is 2^-14: four times the step of a unit-gain node at full scale 0.5.
    EXPECT_EQ (core.nodeScale[3].step, 4.0 * core.nodeScale[0].step);
    EXPECT_EQ (core.quantise (3.7 * core.nodeScale[3].step, 3), 3.0 * core.nodeScale[3].step);
    EXPECT_EQ (core.quantise (-3.7 * core.nodeScale[3].step, 3), -3.0 * core.nodeScale[3].step);
}

TEST (ProgramCore, BaseLookAheadDefaults)
{
    NullCore core;
    EXPECT_EQ (core.latency(), 0);
    EXPECT_EQ (core.maxAdvance(), 0);
    // The base core offers no advance, so a request for 12 changes neither value.
    core.setAdvance (12);
    EXPECT_EQ (core.maxAdvance(), 0);
    EXPECT_EQ (core.latency(), 0);
}

TEST (ProgramCore, TruncationMatchesPlainRuleBitForBit)
{
    // The plain form of the truncating rule, against which the branch-free form is checked.
    const auto plain = [] (double x, const sv::dsp::ProgramCore::NodeScale& scale)
    {
        const double u = x * scale.reciprocal;
        double q = std::trunc (u >= 0.0 ? u + 1e-9 : u - 1e-9);
        // The negated comparison is also true for NaN, which would slip through a plain q <
        // -32768.0; the inner test then turns NaN into 0.
        if (!(q >= -32768.0))
            q = (q != q) ? 0.0 : -32768.0;
        else if (q > 32767.0)
            q = 32767.0;
        return q * scale.step;
    };
    // Bit patterns tell 0.0 from -0.0, which == does not. The plain rule gives -0.0 for -0.5 steps
    // but 0.0 for an input of -0.0.
    const auto bits = [] (double v) { return std::bit_cast<std::uint64_t> (v); };

    NullCore core;
    core.setStorageFullScale ((double)0.35523435f);
    core.setNodeGain (1, 0.0123);
    core.setNodeGain (2, 7.5);
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> steps{0.0,      -0.0,     0.5,      -0.5,     0.9999999995, -0.9999999995, 1e-10,
                              -1e-10,   1e-9,     -1e-9,    32766.5,  32767.0,      32767.5,       32768.0,
                              -32767.5, -32768.0, -32768.5, -32769.0, 1e300,        -1e300,        4e-324,
                              -4e-324,  3e9,      -3e9,     inf,      -inf};
    std::uint64_t state = 12345;
    for (int i = 0; i < 20000; ++i)
    {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        const double unit = (double)(state >> 11) * 0x1.0p-53;
        // unit lies in 0 .. 1 and the exponent in -20 .. 19, so magnitudes range from tiny
        // fractions of a step to almost 524288 steps, far past the limit.
        const double magnitude = std::ldexp (unit, (int)((state >> 3) % 40) - 20);
        steps.push_back ((state & 1) != 0 ? -magnitude : magnitude);
        // Adds whole step counts as well, where a reciprocal rounded slightly low could lose a
        // step without the 1e-9 push.
        steps.push_back (std::round (magnitude * 1000.0) * ((state & 2) != 0 ? -1.0 : 1.0));
    }
    for (int node : {0, 1, 2})
    {
        const auto& scale = core.nodeScale[(size_t)node];
        for (double s : steps)
        {
            const double x = s * scale.step;
            EXPECT_EQ (bits (core.quantise (x, node)), bits (plain (x, scale))) << s << " steps at node " << node;
        }
        const double nan = std::numeric_limits<double>::quiet_NaN();
        EXPECT_EQ (bits (core.quantise (nan, node)), bits (0.0));
        EXPECT_EQ (bits (core.quantise (-nan, node)), bits (0.0));
    }
}

TEST (ProgramCore, KernelMatchesPlainSumsBitForBit)
{
    const auto bits = [] (double v) { return std::bit_cast<std::uint64_t> (v); };
    std::uint64_t state = 99;
    const auto next = [&state]
    {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        // Values span about 30 powers of two, so a sum taken in another order would tend to round
        // differently and show up in the bits.
        return ((double)(state >> 11) * 0x1.0p-53 - 0.5) * std::ldexp (1.0, (int)((state >> 5) % 30) - 15);
    };
    std::vector<double> input (200);
    for (auto& v : input)
        v = next();
    input[150] = -0.0;
    for (int length : {1, 2, 21, 61, 81})
    {
        std::vector<double> kernel ((size_t)length);
        for (auto& v : kernel)
            v = next();
        for (int count : {0, 1, 3, 4, 7, 8, 9, 16, 17, 100})
        {
            // The kernel reads backwards from x: the longest, 81, reaches x[-80], which is
            // input[10]. The largest count, 100, ends at input[189], still inside the 200 values.
            const double* x = input.data() + 90;
            std::vector<double> y ((size_t)count + 1, 7.0);
            sv::dsp::ProgramCore::applyKernel (kernel.data(), length, x, y.data(), count);
            for (int i = 0; i < count; ++i)
            {
                // Terms are added from k = 0 upwards; bit equality depends on this order.
                double plain = 0.0;
                for (int k = 0; k < length; ++k)
                    plain += kernel[(size_t)k] * x[i - k];
                EXPECT_EQ (bits (y[(size_t)i]), bits (plain))
                    << "length " << length << " count " << count << " at " << i;
            }
            EXPECT_EQ (y[(size_t)count], 7.0) << "writes only count outputs";
        }
    }
}

#if defined(SV_SSE2)
TEST (ProgramCore, TwoLaneTruncationMatchesOneLaneBitForBit)
{
    const auto bits = [] (double v) { return std::bit_cast<std::uint64_t> (v); };
    NullCore core;
    core.setStorageFullScale ((double)0.35523435f);
    core.setNodeGain (1, 0.0123);
    const auto& s0 = core.nodeScale[0];
    const auto& s1 = core.nodeScale[1];
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> steps{0.0,      -0.0,  0.5,    -0.5,   0.9999999995, -0.9999999995, 32767.5, 32768.0, -32768.5,
                              -40000.0, 1e300, -1e300, 4e-324, -4e-324,      inf,           -inf,    nan};
    std::uint64_t state = 777;
    for (int i = 0; i < 5000; ++i)
    {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        const double unit = (double)(state >> 11) * 0x1.0p-53;
        const double magnitude = std::ldexp (unit, (int)((state >> 3) % 40) - 20);
        steps.push_back ((state & 1) != 0 ? -magnitude : magnitude);
    }
    for (size_t i = 0; i < steps.size(); ++i)
    {
        const double x0 = steps[i] * s0.step;
        // The second lane walks the list from the back and uses another node's scale, so the lanes
        // hold unrelated values, and a NaN or a limited value in one must not disturb the other.
        const double x1 = steps[steps.size() - 1 - i] * s1.step;
        const __m128d y = sv::dsp::ProgramCore::truncateToStep2 (
            _mm_setr_pd (x0, x1), _mm_setr_pd (s0.reciprocal, s1.reciprocal), _mm_setr_pd (s0.step, s1.step));
        EXPECT_EQ (bits (_mm_cvtsd_f64 (y)), bits (sv::dsp::ProgramCore::truncateToStep (x0, s0))) << x0;
        // _mm_cvtsd_f64 reads the low lane only, so unpackhi first moves the high lane down.
        EXPECT_EQ (bits (_mm_cvtsd_f64 (_mm_unpackhi_pd (y, y))), bits (sv::dsp::ProgramCore::truncateToStep (x1, s1)))
            << x1;
    }
}
#endif
