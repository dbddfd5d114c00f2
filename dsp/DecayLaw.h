#pragma once

#include "dsp/ETables.h"
#include "dsp/ProgramCore.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

/** The decay law the S, M/L and E cores share: the LF law, a loop's gain and low shelf, the
    loop-gain floor, the HF lowpass pole from its damping and the HF pole curve, the shelf and
    lowpass sections and the 33-point magnitude scan that sizes the storage steps.

    Where the cores' laws differ, the difference is a parameter: which knots give their table
    values exactly, which segment of the pole curve a knot belongs to, and the order of two
    products. Each core passes its own, so that its coefficients keep their exact bits. */
namespace sv::dsp::decay
{
/** Pole of the loops' low shelf, about 364 Hz at the device rate. */
inline constexpr double shelfPole = 0.9168830593334408;
/** cos (2 pi 6400 Hz / deviceRate): the frequency at which the HF damping is set. */
inline constexpr double cos6400 = 0.046060390040852286;

/** The LF law's values at one LF setting: the HF decay factor, the DC decay factor and the
    HF-damping factor. */
struct LfValues
{
    double hi, dc, k;
};

/** Which knots of the LF law give their tabulated values; everywhere else the law
    interpolates in log-log between the two enclosing knots. */
enum class Knots
{
    ends,  ///< only at or beyond the two end knots (E)
    exact, ///< also where the LF value equals an inner knot (M and L)
    near,  ///< also within a relative 1e-6 of a knot (S)
};

/** x lies within a relative 1e-6 of the step. */
inline bool nearStep (double x, double step) { return std::abs (x - step) <= 1e-6 * step; }

/** The LF law at lf over the knots `gen::e::lawLf`, with the DC factors of dcKnots (S replaces
    some of them per cell). */
LfValues lfLaw (double lf, Knots knots, const std::array<double, 4>& dcKnots = gen::e::lawLf_dc);

/** The decay rates of a setting: R_LF = hi × rt, the seconds of a 60 dB decay at high
    frequencies, and a = 1 / (dc × rt) − 1 / R_LF, the shelf's share of the DC decay rate. */
struct Rates
{
    double rLf, a;
};

inline Rates rates (const LfValues& lf, double rt)
{
    const double rLf = lf.hi * rt;
    return {rLf, 1.0 / (lf.dc * rt) - 1.0 / rLf};
}

/** q = −3 × length / deviceRate: the exponent base of a loop of that many device samples
    (E and M/L; S forms its own as −3 × (length / deviceRate)). */
inline double loopExponent (std::int32_t length) { return -3.0 * length / deviceRate; }

/** A loop's broadband gain and the DC gain of its low shelf. */
struct LoopGain
{
    double gain, shelf;
};

/** The loop gain 10^(q / R_LF) and the shelf 10^(a × q) of a loop with exponent base q. */
inline LoopGain loopGain (double q, const Rates& r) { return {std::pow (10.0, q / r.rLf), std::pow (10.0, r.a * q)}; }

/** The loop-gain floor: where the loop's DC gain, gain × shelf, lies below floor, lowers the gain
    by (floor / (gain × shelf))^−exponent and returns true. */
inline bool lowerToFloor (double& gain, double shelf, double floor, double exponent)
{
    if (!(floor > gain * shelf))
        return false;
    gain = gain * std::pow (floor / (gain * shelf), -exponent);
    return true;
}

/** The floor of E and M/L: a DC gain below 0.18 is lifted to 0.18 by the shelf, after the gain
    was lowered by the floor's exponent 0.019. */
inline void applyFloor (LoopGain& loop)
{
    if (lowerToFloor (loop.gain, loop.shelf, 0.18, 0.019))
        loop.shelf = 0.18 / loop.gain;
}

/** The pole z of a one-pole lowpass whose squared gain at 6400 Hz is d = min(0.999999, e²),
    for the loop's HF gain ratio e. */
inline double dampingPole (double e)
{
    const double d = std::min (0.999999, e * e);
    const double c0 = 1.0 - cos6400 * d;
    return (c0 - std::sqrt (c0 * c0 - (1.0 - d) * (1.0 - d))) / (1.0 - d);
}

/** Which segment of the pole curve a z on an inner knot falls in; off the knots the two agree,
    but their interpolations round differently. */
enum class Segment
{
    upper, ///< the first knot not below z and the one before it: weight first, then the rise (S, E)
    lower, ///< the last knot not above z and the next one: rise times distance, then the division (M/L)
};

/** The HF pole curve: the wanted pole z to the one-pole coefficient the unit uses for it;
    0.8465 from z = 0.856 up, the curve's top from 0.837, never below 0. */
double curvePole (double z, Segment segment);

/** The lowpass pole of a loop whose HF gain ratio at 6400 Hz is e. */
inline double lowpassPole (double e, Segment segment) { return curvePole (dampingPole (e), segment); }

/** A low shelf's numerator with DC gain k and Nyquist gain 1 (its denominator pole is shelfPole). */
struct Shelf
{
    double b0, b1;
};

inline Shelf lowShelf (double k)
{
    return {(k * 0.08311694066655917 + 1.9168830593334407) / 2.0, (k * 0.08311694066655917 - 1.9168830593334407) / 2.0};
}

/** A loop's filter, its gain and low shelf then the one-pole lowpass u: as two first-order
    sections (c0, c1 over shelfPole, then u) and as one second-order section, n0 and n1 over
    the poles' sum and product. */
struct LoopFilter
{
    double c0, c1, u;
    double n0, n1;
    double poleSum, poleProduct;
};

inline LoopFilter loopFilter (double gain, double shelf, double u)
{
    const auto s = lowShelf (shelf);
    return {gain * s.b0,   gain * s.b1,  u, gain * (1.0 - u) * s.b0, gain * (1.0 - u) * s.b1,
            u + shelfPole, u * shelfPole};
}

/** The state of the two-section form (the shelf's output, the lowpass's input) that continues a
    loop filter whose last two outputs were y1 and y2, so that switching forms makes no step. */
inline double shelfOutputFor (double y1, double y2, double u) { return u < 1.0 ? (y1 - u * y2) / (1.0 - u) : 0.0; }

/** How the lowpass's squared DC gain (1 − u)² enters a loop filter's squared magnitude. */
enum class LowpassGain
{
    squared, ///< as one factor, (1 − u)(1 − u) formed first (M/L)
    twice,   ///< as (1 − u) applied twice (E)
};

/** |H|² of a loop filter at the frequency whose cosine is cw. */
inline double loopSquaredMagnitude (const LoopFilter& f, double cw, LowpassGain form)
{
    const double shelf =
        (f.c0 * f.c0 + f.c1 * f.c1 + 2.0 * f.c0 * f.c1 * cw) / (1.84067454449265 - 1.8337661186668817 * cw);
    const double u = f.u;
    const double lowpass = 1.0 + u * u - 2.0 * u * cw;
    if (form == LowpassGain::squared)
        return shelf * ((1.0 - u) * (1.0 - u)) / lowpass;
    return shelf * (1.0 - u) * (1.0 - u) / lowpass;
}

/** |H|² of a first-order section y = b0 x + s, s = b1 x − a1 y at the frequency whose cosine is c. */
inline double sectionSquaredMagnitude (double b0, double b1, double a1, double c)
{
    return (b0 * b0 + b1 * b1 + 2.0 * b0 * b1 * c) / (1.0 + a1 * a1 + 2.0 * a1 * c);
}

/** The largest of squaredMagnitude (cos ω) over the 33 frequencies ω = π j / 32, j = 0..32, and 0. */
template <typename SquaredMagnitude> double peakOfScan (SquaredMagnitude&& squaredMagnitude)
{
    double peak = 0.0;
    for (int j = 0; j <= 32; ++j)
        peak = std::max (peak, squaredMagnitude (std::cos (3.141592653589793 * j / 32.0)));
    return peak;
}

/** The storage headroom left by a peak squared gain: 1 − sqrt(peak), at least 1e-6. */
inline double headroom (double peak) { return std::max (1e-6, 1.0 - std::sqrt (peak)); }
} // namespace sv::dsp::decay
