/*
 * Checks a filter that reads a sampled signal at instants between samples, as if a windowed sinc
 * pulse had passed through an analog filter given as a sum of modes. Building it yields two
 * tables: tap rows for the samples near the instant, and rotation weights for the decaying mode
 * states that stand for all earlier samples. A sample counts in the near part until it leaves the
 * window and is then absorbed into the states. The expected values come from slow numerical
 * integration in the helpers, and the SSE2 lanes must equal the plain ones bit for bit.
 */
#include "dsp/BridgeFilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace
{
using sv::dsp::BridgeFilter;
using Complex = std::complex<double>;

constexpr double pi = 3.141592653589793;
constexpr double period = 1.0 / 48000.0;
// 8.358 sample periods, deliberately no whole number: the filter has to round it up to 9 taps on
// each side.
constexpr double halfWindow = 8.358 / 48000.0;
constexpr double beta = 12.26526;
// Not 1, so that a gain left out or applied twice would show.
constexpr double gain = 1.25;

// Each mode is a pole, a residue and a weight. The real pole counts once; the complex one has
// weight 2, because it stands for itself and its conjugate, and z plus its conjugate is twice the
// real part of z.
const std::vector<BridgeFilter::Mode> modes{
    {{-2000.0, 0.0}, {2000.0, 0.0}, 1},
    {{-3000.0, 20000.0}, {1000.0, -500.0}, 2},
};

/** Kaiser-windowed sinc of unit area, cut off at the host Nyquist. */
double prototype (double t)
{
    const double u = t / halfWindow;
    if (std::abs (u) >= 1.0)
        return 0.0;
    // The sinc is 1 at its centre, where the formula would divide 0 by 0. Dividing the result by
    // the period gives the pulse its unit area; its peak is therefore 1 / period = 48000.
    const double x = t / period;
    const double sinc = x == 0.0 ? 1.0 : std::sin (pi * x) / (pi * x);
    return sinc * sv::dsp::besselI0 (beta * std::sqrt (1.0 - u * u)) / sv::dsp::besselI0 (beta) / period;
}

// Holds for t of 0 or more; before that a causal filter has no response. kernel() keeps to this by
// ending its integral at tau.
double impulseResponse (double t)
{
    double sum = 0.0;
    for (const auto& m : modes)
        sum += m.weight * (m.residue * std::exp (m.pole * t)).real();
    return sum;
}

/** Response at distance tau of the analog filter to the prototype pulse, by direct convolution. */
double kernel (double tau)
{
    // The pulse ends at halfWindow and the filter cannot answer before its input, so the integral
    // stops at whichever comes first. If that is before the pulse begins, the response is 0.
    const double end = std::min (tau, halfWindow);
    if (end <= -halfWindow)
        return 0.0;
    // Simpson's rule with weights 1, 4, 2, 4 and so on to 4, 1, and a final factor of step / 3.
    // The number of intervals must be even for this pattern to fit.
    const int n = 20000;
    const double step = (end + halfWindow) / n;
    double sum = 0.0;
    for (int i = 0; i <= n; ++i)
    {
        const double t = -halfWindow + i * step;
        const double w = (i == 0 || i == n) ? 1.0 : (i % 2 ? 4.0 : 2.0);
        sum += w * prototype (t) * impulseResponse (tau - t);
    }
    return sum * step / 3.0;
}

BridgeFilter makeFilter (int phases)
{
    BridgeFilter f;
    f.build (modes, period, period, halfWindow, beta, phases, gain);
    return f;
}
} // namespace

TEST (BridgeFilter, BesselI0MatchesItsSeries)
{
    // Reference values from a 40-digit evaluation.
    const std::pair<double, double> cases[] = {
        {0.0, 1.0},
        {1.0, 1.2660658777520084},
        {3.5, 7.3782034322254795},
        {12.26526, 24430.401856949054},
    };
    for (const auto& [x, want] : cases)
        EXPECT_NEAR (sv::dsp::besselI0 (x), want, want * 2e-15) << x;
    EXPECT_EQ (sv::dsp::besselI0 (0.0), 1.0);
}

TEST (BridgeFilter, BuildGeometry)
{
    BridgeFilter f;
    // The state before any build: no modes, and the smallest values that build() can give for the
    // other two.
    EXPECT_EQ (f.modeCount, 0);
    EXPECT_EQ (f.phases, 8);
    EXPECT_EQ (f.halfTaps, 1);

    // An exact multiple of the period stays that multiple; below one period gives 1.
    f.build (modes, 0.1, 0.1, 0.3, beta, 3, 1.0);
    EXPECT_EQ (f.halfTaps, 3);
    EXPECT_EQ (f.phases, 8);
    EXPECT_EQ (f.modeCount, 2);
    // One row more than there are phases, so that the last phase has a neighbour to interpolate
    // towards: 9 rows of 2 * 3 taps. The rotation table likewise has 1025 entries for 1024 steps,
    // each a real and an imaginary part, for 2 modes.
    EXPECT_EQ (f.taps.size(), 9u * 6u);
    EXPECT_EQ (f.rotation.size(), 2u * 1025u * 2u);
    f.build (modes, 0.1, 0.1, 0.3000001, beta, 20, 1.0);
    EXPECT_EQ (f.halfTaps, 4);
    EXPECT_EQ (f.phases, 20);
    f.build (modes, 0.1, 0.1, 0.05, beta, 8, 1.0);
    EXPECT_EQ (f.halfTaps, 1);

    // More modes than fit are cut down to the maximum.
    std::vector<BridgeFilter::Mode> many (14, modes[0]);
    f.build (many, period, period, halfWindow, beta, 8, 1.0);
    EXPECT_EQ (f.modeCount, BridgeFilter::maxModes);

    const auto d = makeFilter (16);
    for (int k = 0; k < 2; ++k)
    {
        // The decay is the factor by which a mode changes over one sample period.
        const Complex want = std::exp (modes[(size_t)k].pole * period);
        EXPECT_NEAR (d.decay.re[(size_t)k], want.real(), 1e-15);
        EXPECT_NEAR (d.decay.im[(size_t)k], want.imag(), 1e-15);
    }
}

TEST (BridgeFilter, TapsAndRotationMatchDirectConvolution)
{
    const int phases = 16;
    const auto f = makeFilter (phases);
    const int h = f.halfTaps;
    ASSERT_EQ (h, 9);
    const int width = 2 * h;

    // Some taps are practically 0, where a relative tolerance would be useless, so errors are
    // measured against the largest tap.
    double peak = 0.0;
    for (double v : f.taps)
        peak = std::max (peak, std::abs (v));
    ASSERT_GT (peak, 0.0);

    // Row r, column q: the kernel at (h - 1 - q + r / phases) input periods.
    for (int r : {0, 1, 7, 15, 16})
        for (int q = 0; q < width; ++q)
        {
            // With h = 9, row 0 runs from 8 periods at column 0 down to -9 at column 17, which
            // lies outside the pulse. Row 16 is a whole period later, so its first column is at 9.
            const double tau = (h - 1 - q + (double)r / phases) * period;
            EXPECT_NEAR (f.taps[(size_t)(r * width + q)], period * gain * kernel (tau), peak * 1e-7) << r << " " << q;
        }

    // Far part: X_k e^(pole l T / 1024) with X_k = w gain T residue S_k e^(pole h T).
    for (int k = 0; k < 2; ++k)
    {
        const auto& m = modes[(size_t)k];
        const int n = 20000;
        const double step = 2.0 * halfWindow / n;
        // Once tau is past the end of the pulse, the convolution of a mode splits into e^(pole
        // tau) times this constant, the integral of the pulse times e^(-pole t). That is why the
        // far part needs no more than one state per mode.
        Complex area = 0.0;
        for (int i = 0; i <= n; ++i)
        {
            const double t = -halfWindow + i * step;
            const double w = (i == 0 || i == n) ? 1.0 : (i % 2 ? 4.0 : 2.0);
            area += w * prototype (t) * std::exp (-m.pole * t);
        }
        area *= step / 3.0;
        const Complex x = (double)m.weight * gain * period * m.residue * area * std::exp (m.pole * (h * period));
        for (int l : {0, 1, 512, 1024})
        {
            const Complex want = x * std::exp (m.pole * (l * period / 1024.0));
            // The table holds all 1025 entries of one mode before the next, real part first; mode
            // 1 therefore starts at 2050.
            const auto at = ((size_t)k * 1025 + (size_t)l) * 2;
            EXPECT_NEAR (f.rotation[at], want.real(), std::abs (want) * 1e-7);
            EXPECT_NEAR (f.rotation[at + 1], want.imag(), std::abs (want) * 1e-7);
        }
    }
}

TEST (BridgeFilter, FirAtPicksAndInterpolatesRows)
{
    const int phases = 16;
    const auto f = makeFilter (phases);
    const int width = 2 * f.halfTaps;
    auto tap = [&] (int r, int q) { return f.taps[(size_t)(r * width + q)]; };

    std::vector<double> x ((size_t)width, 0.0);
    // The largest double below 1. It must still select row 15 and lean almost fully on row 16,
    // without stepping past the end of the table.
    const double top = std::nextafter (1.0, 0.0);
    for (int q = 0; q < width; ++q)
    {
        std::fill (x.begin(), x.end(), 0.0);
        // A single 1 among zeros makes the sum return one interpolated tap, so each column can be
        // compared exactly.
        x[(size_t)q] = 1.0;
        EXPECT_EQ (f.firAt (x.data(), 0.0), tap (0, q));
        const double last = top * phases - (phases - 1);
        EXPECT_EQ (f.firAt (x.data(), top), tap (phases - 1, q) + (tap (phases, q) - tap (phases - 1, q)) * last);
        // 5.25 / 16 is exact in binary: row 5, a quarter of the way to row 6.
        const double mid = (5.0 + 0.25) / phases;
        EXPECT_EQ (f.firAt (x.data(), mid), tap (5, q) + (tap (6, q) - tap (5, q)) * (mid * phases - 5));
    }
}

TEST (BridgeFilter, FastWeightsFollowTheExactOnes)
{
    const auto f = makeFilter (16);
    for (int l : {0, 1, 511, 1023})
    {
        // At a whole multiple of 1/1024 nothing is left to correct, so the weights must be the
        // table entries themselves, bit for bit.
        const auto w = f.fastWeights (l / 1024.0);
        for (int k = 0; k < 2; ++k)
        {
            const auto at = ((size_t)k * 1025 + (size_t)l) * 2;
            EXPECT_EQ (w.re[(size_t)k], f.rotation[at]);
            EXPECT_EQ (w.im[(size_t)k], f.rotation[at + 1]);
        }
    }

    std::mt19937 gen (1);
    std::uniform_real_distribution<double> dist (0.0, 1.0);
    for (int i = 0; i < 200; ++i)
    {
        // The first round takes the upper end of the range, which a random draw would hardly hit.
        const double frac = i == 0 ? std::nextafter (1.0, 0.0) : dist (gen);
        const auto fast = f.fastWeights (frac);
        const auto exact = f.weightsAt (frac);
        for (int k = 0; k < 2; ++k)
        {
            // weightsAt() gives the bare rotation for the fraction, while the fast weights already
            // include the mode's constant factor. That factor is the table's entry for fraction 0,
            // so it is multiplied in here.
            const Complex x{f.rotation[(size_t)k * 2050], f.rotation[(size_t)k * 2050 + 1]};
            const Complex want = x * Complex (exact.re[(size_t)k], exact.im[(size_t)k]);
            EXPECT_NEAR (fast.re[(size_t)k], want.real(), std::abs (x) * 1e-13);
            EXPECT_NEAR (fast.im[(size_t)k], want.imag(), std::abs (x) * 1e-13);
        }
    }
}

TEST (BridgeFilter, NearAndFarPartsFormOneResponse)
{
    // An impulse at sample 0, read at instants B + frac: the near window while the sample
    // is within h periods, the modal states after it has left.
    const int phases = 256;
    // The near part interpolates linearly between rows, so many phases are used to keep that error
    // small.
    const auto f = makeFilter (phases);
    const int h = f.halfTaps;
    std::vector<double> samples (200, 0.0);
    const int origin = 50;
    samples[origin] = 1.0;

    double peak = 0.0;
    for (double v : f.taps)
        peak = std::max (peak, std::abs (v));

    BridgeFilter::Weights state;
    int fed = -1;
    std::mt19937 gen (9);
    std::uniform_real_distribution<double> dist (0.0, 1.0);
    for (int base = origin - h; base < origin + 60; ++base)
    {
        // Keeps the states exactly h samples behind: they hold everything up to base - h, and the
        // window takes base - h + 1 to base + h, so no sample is counted twice or missed. For the
        // first base, 41, samples 0 to 32 are absorbed. The impulse at 50 is last in the window at
        // base 58 and in the states from 59 on.
        for (; fed < base - h; ++fed)
            f.absorb (state, samples[(size_t)(fed + 1)]);
        const double frac = dist (gen);
        const double value = f.firAt (&samples[(size_t)(base - h + 1)], frac) + f.tailAt (f.fastWeights (frac), state);
        const double tau = (base - origin + frac) * period;
        const double want = period * gain * kernel (tau);
        const bool far = base - origin >= h;
        // The far part gets the tighter limit because its weights do not suffer from the linear
        // interpolation between tap rows.
        EXPECT_NEAR (value, want, far ? peak * 1e-8 : peak * 2e-4) << base << " " << frac;
    }
}

#if defined(SV_SSE2)
TEST (BridgeFilter, SimdLanesMatchPlainOnes)
{
    // Three modes: the last lane pair is half used.
    const std::vector<BridgeFilter::Mode> three{
        {{-2000.0, 0.0}, {2000.0, 0.0}, 1},
        {{-3000.0, 20000.0}, {1000.0, -500.0}, 2},
        {{-9000.0, 0.0}, {-700.0, 0.0}, 1},
    };
    BridgeFilter f;
    f.build (three, period, period, halfWindow, beta, 64, gain);
    using Plain = sv::dsp::PlainLanes;
    using Simd = sv::dsp::Sse2Lanes;

    std::mt19937 gen (3);
    std::uniform_real_distribution<double> dist (0.0, 1.0);
    std::vector<double> x ((size_t)(2 * f.halfTaps));
    BridgeFilter::Weights plainState, simdState;
    for (int i = 0; i < 500; ++i)
    {
        const double frac = i == 0 ? std::nextafter (1.0, 0.0) : dist (gen);
        for (auto& v : x)
            v = dist (gen) - 0.5;
        // Exact equality is intended here and below: both kinds of lanes have to do the same
        // operations in the same order, so a change to one must be made in the other.
        EXPECT_EQ (f.nearAt<Plain> (x.data(), frac), f.nearAt<Simd> (x.data(), frac));

        BridgeFilter::Weights a, b;
        f.fastWeightsInto<3, Plain> (frac, a);
        f.fastWeightsInto<3, Simd> (frac, b);
        for (size_t k = 0; k < 3; ++k)
        {
            EXPECT_EQ (a.re[k], b.re[k]);
            EXPECT_EQ (a.im[k], b.im[k]);
        }

        const double sample = x[0];
        f.absorbInto<3, Plain> (plainState, sample);
        f.absorbInto<3, Simd> (simdState, sample);
        // Four lanes are compared for three modes, because the second SSE2 pair also writes the
        // unused lane. It must stay 0 in both.
        for (size_t k = 0; k < 4; ++k)
        {
            EXPECT_EQ (plainState.re[k], simdState.re[k]);
            EXPECT_EQ (plainState.im[k], simdState.im[k]);
        }
        EXPECT_EQ (plainState.re[3], 0.0);
        const double plainTail = BridgeFilter::tailOf<3, Plain> (a, plainState);
        const double simdTail = BridgeFilter::tailOf<3, Simd> (b, simdState);
        EXPECT_EQ (plainTail, simdTail);
        // The general calls must arrive at the same result as the versions with the number of
        // modes fixed at compile time.
        EXPECT_EQ (simdTail, f.tailAt (f.fastWeights (frac), simdState));
    }
}
#endif
