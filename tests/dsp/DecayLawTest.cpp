/*
 * Holds reference versions of the S, M/L and E coefficient laws and compares them bit for bit with
 * what the cores hold now. Each reference law turns lf, rt and hf into loop gains, shelves and
 * poles, then into filter coefficients and node gains. The grid function supplies the settings:
 * the full lever lattice plus a repeatable random mix of edge and extreme values. For each setting
 * the core tests run the core and its reference side by side and stop at the first setting that
 * fails. Two further tests check the shared pole curve and LF law directly against each core's own
 * search.
 */
#include "dsp/DecayLaw.h"
#include "dsp/ECore.h"
#include "dsp/ETables.h"
#include "dsp/MLCore.h"
#include "dsp/MLTables.h"
#include "dsp/SCore.h"
#include "dsp/SCoreTables.h"
#include "params/Levers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

// The S, M/L and E cores compute their coefficients through the shared decay law. Before it,
// each core had its own copy, and the three copies differed in their searches and in the order
// of a few operations. The copies below are those laws as they were, kept here only as the
// reference: every coefficient the cores compute must keep its exact bits, over every lever
// setting and far beyond.

namespace
{
using sv::dsp::deviceRate;
using sv::dsp::ECore;
using sv::dsp::MLCore;
using sv::dsp::SCore;
using sv::dsp::Settings;
using sv::params::Program;
namespace e = sv::dsp::gen::e;
namespace decay = sv::dsp::decay;

namespace previous
{
// ---- the S core's law and its 16-bit copy ----
SCore::Section lowShelf (double k)
{
    // A first-order shelf with gain k at DC and unity at Nyquist. At DC the response is (b0 + b1)
    // / (1 + a1) = k * 0.0831 / 0.0831 = k. With k = 1, b0 is 1 and b1 equals a1, so the section
    // passes the signal unchanged.
    return {(k * 0.08311694066655917 + 1.9168830593334407) / 2.0, (k * 0.08311694066655917 - 1.9168830593334407) / 2.0,
            -0.9168830593334408};
}

// Unity gain at DC for u below 1, because b0 equals 1 + a1; u = 0 makes it a plain pass-through.
SCore::Section onePole (double u) { return {1.0 - u, 0.0, -u}; }

// Rounds to the nearest multiple of 1/32768 and does not saturate: 0.1 becomes 3277 / 32768, about
// 0.100006.
double q15 (double x) { return std::round (x * 32768.0) / 32768.0; }

double pow10 (double x) { return std::pow (10.0, x); }

double squared (double x) { return x * x; }

// Maps z to a pole along the tabulated curve, with two fixed plateaus above 0.837. The strict
// comparison in the search puts a z that equals a knot at the end of the segment below it, which
// fixes how the interpolation rounds there.
double poleOf (double z)
{
    using namespace e;
    if (z >= 0.856)
        return 0.8465;
    if (z >= 0.837)
        return poleCurve.back();
    std::size_t j = 1;
    while (j < poleKnots.size() - 1 && poleKnots[j] < z)
        ++j;
    const double u = poleCurve[j - 1] +
                     (z - poleKnots[j - 1]) / (poleKnots[j] - poleKnots[j - 1]) * (poleCurve[j] - poleCurve[j - 1]);
    return std::max (u, 0.0);
}

// The tolerance is relative: a step of 2.0 accepts values up to 2e-6 away.
bool onStep (double x, double step) { return std::abs (x - step) <= 1e-6 * step; }

/** The S law's LF values for an lf already clamped to 0.1..2. */
decay::LfValues sLfLaw (double lf, const std::array<double, 4>& dcKnots)
{
    using namespace e;
    // The bounds are geometric means, for example 0.6325 = sqrt(0.4 * 1.0), so g is the nearest
    // knot on a log scale. The segment s below is chosen separately: lf = 0.7 gives g = 2 but
    // interpolates in segment 1.
    const int g = lf < 0.2 ? 0 : lf < 0.6324555320336759 ? 1 : lf < 1.4142135623730951 ? 2 : 3;
    if (onStep (lf, lawLf[(std::size_t)g]))
        return {lawLf_hi[(std::size_t)g], dcKnots[(std::size_t)g], lawLf_k[(std::size_t)g]};
    // Off the knots all three values are interpolated with logarithms on both axes, so the knot
    // values must be positive.
    const std::size_t s = lf <= 0.4 ? 0 : lf > 1.0 ? 2 : 1;
    const double t = (std::log (lf) - std::log (lawLf[s])) / (std::log (lawLf[s + 1]) - std::log (lawLf[s]));
    const auto interp = [s, t] (const std::array<double, 4>& y)
    { return std::exp (std::log (y[s]) + t * (std::log (y[s + 1]) - std::log (y[s]))); };
    return {interp (lawLf_hi), interp (dcKnots), interp (lawLf_k)};
}

// Clamps the levers, finds the nearest tabulated cell, then builds each of the four loops as a
// gain and up to three sections: a decay shelf, a damping pole and a correction shelf from the
// tables. The order of the sections matters to sSixteenBit, which folds the gain into the first
// one.
SCore::Coefs sLaw (double lf, double rt, double hf)
{
    using namespace sv::dsp::gen::s;
    using namespace e;

    lf = std::clamp (lf, 0.1, 2.0);
    rt = std::clamp (rt, 0.05, 20.0);
    hf = std::clamp (hf, 0.01, 1.0);

    const int g = lf < 0.2 ? 0 : lf < 0.6324555320336759 ? 1 : lf < 1.4142135623730951 ? 2 : 3;
    static constexpr std::array<double, 7> rtBounds{0.4242640687119285, 0.6928203230275509, 0.8944271909999159,
                                                    1.1832159566199232, 1.5874507866387544, 1.98997487421324,
                                                    2.345207879911715};
    // Counts the bounds that rt has reached, giving 0 to 7. An rt of 1.0 passes 0.42, 0.69 and
    // 0.89 and stops at 1.18, so f = 3. Writing the test as a negated less-than sends NaN, which
    // survives the clamp, to 7, still a valid index.
    int f = 0;
    while (f < 7 && !(rt < rtBounds[(std::size_t)f]))
        ++f;
    const int h = hf < 0.30000000000000004 ? 0 : hf < 0.5 ? 1 : hf < 0.8 ? 2 : 3;

    // An rt or hf within tolerance of its step is replaced by the step itself, and sLfLaw does the
    // like for lf by returning table values, so a slightly inexact lever gives the same bits as
    // the exact one.
    const bool rtOn = onStep (rt, rtSteps[(std::size_t)f]);
    if (rtOn)
        rt = rtSteps[(std::size_t)f];
    const bool hfOn = onStep (hf, hfSteps[(std::size_t)h]);
    const double v = hfOn ? hfSteps[(std::size_t)h] : hf;
    const bool lfOn = onStep (lf, lawLf[(std::size_t)g]);
    const bool allOn = rtOn && hfOn && lfOn;

    // J numbers the 4 * 8 * 4 cells with hf varying fastest, and F the lf and rt pairs. For g = 2,
    // f = 3, h = 1, J = 64 + 12 + 1 = 77 and F = 12 + 2 = 14.
    const auto J = (std::size_t) (g * 32 + f * 4 + h);
    const auto F = (std::size_t) (f * 4 + g);
    const int kind = cellKind[J];

    // This is a copy of the table, so the replacements below last for this call only.
    auto dcKnots = lawLf_dc;
    for (std::size_t k = 0; k < 4; ++k)
        if (foldLfRtClip[(std::size_t)f * 4 + k] != 0)
            dcKnots[k] = foldLfDc[(std::size_t)f][k];
    // The flag late decides whether the gamma gain is applied to R before or after the shelf is
    // computed. Applied before, it changes the floorA / R ratio; applied after, it raises the
    // whole response and leaves the shelf alone.
    double gamma, floorA, beta;
    bool late;
    if (kind == 1)
    {
        dcKnots[0] = cellDc[J];
        gamma = cellGamma[J];
        floorA = cellDcMin[J];
        beta = cellBeta[J];
        late = cellGammaDc[J] != 0;
    }
    else
    {
        gamma = foldGamma[(std::size_t)f];
        floorA = 0.18;
        beta = 0.019;
        late = true;
    }

    const auto [hi, dc, k] = sLfLaw (lf, dcKnots);

    // rLf is the 60 dB decay time at high frequencies and rt * dc the one at DC. The term a is the
    // difference of their reciprocals, so R * pow10 (a * Q) is the loop gain that the DC decay
    // time asks for.
    const double rLf = rt * hi;
    const double a = -1.0 / rLf + 1.0 / (rt * dc);
    // The ratio 0.12 / rt keeps short decays from being damped too far: with rt = 0.3 and v = 0.2
    // the maximum is 0.4 and e is 1.5.
    const double e = 1.0 / std::max (0.12 / rt, v) - 1.0;

    SCore::Coefs result;
    for (std::size_t i = 0; i < 4; ++i)
    {
        auto& cell = result.cells[i];
        const double L = loopDelay[i];
        const double T = L / deviceRate;
        const double Q = -3.0 * T;
        int n = 0;

        double R = pow10 (Q / rLf);
        if (hi > dc && kind == 2)
        {
            // A soft floor in decibels for the DC gain S. At or below U - C the weight W is 1 and
            // the target is exactly U: with U = -20, C = 3 and S = -30, it is 3 + max (-23, -30) =
            // -20. Well above that point W fades and the target approaches S. Dividing by R leaves
            // only the shelf's share, since R is applied as the cell gain.
            const double S = 20.0 * std::log10 (R * pow10 (a * Q));
            const double U = 20.0 * std::log10 (cellFloorF0[J]);
            const double C = cellFloorC[J];
            const double X = S - U + C;
            const double W = std::exp (-std::max (X, 0.0) / cellFloorTau[J]);
            cell.sections[(std::size_t)n++] = lowShelf (pow10 ((W * C + std::max (U - C, S)) / 20.0) / R);
        }
        else if (hi != dc)
        {
            const double s = pow10 (a * Q);
            const double G = gamma * 60.0 * T / rLf;
            // R * s is the gain at DC. When it falls under floorA, R is lowered slightly and the
            // shelf is then raised to meet the floor, so R has to be settled before the shelf is
            // built.
            const bool belowFloor = floorA > R * s;
            if (belowFloor)
            {
                R = R * std::pow (floorA / (R * s), -beta);
                if (gamma != 0.0 && !late)
                    R = R * pow10 (G / 20.0);
            }
            cell.sections[(std::size_t)n++] = lowShelf (std::max (floorA / R, s));
            if (belowFloor && gamma != 0.0 && late)
                R = R * pow10 (G / 20.0);
        }

        if (v < 1.0)
        {
            double u;
            // Tabulated poles apply only when all three levers sit on their steps; a single lever
            // off its step sends the whole cell to the formula.
            if (allOn && cellPolesOn[J] != 0)
            {
                u = cellPoles[J][i];
            }
            else
            {
                // d is the wanted power gain, and z is the smaller root of the quadratic that
                // makes a one-pole low-pass have that power where the cosine of the frequency is
                // 0.04606. For d = 0.25, c0 is 0.98848 and z is about 0.459. The cap at 0.999999
                // keeps the divisor 1 - d above zero; at the cap z is only about 5e-7.
                const double d = std::min (0.999999, squared (pow10 (Q / rt * k * e)));
                const double c0 = 1.0 - 0.046060390040852286 * d;
                const double z = (c0 - std::sqrt (c0 * c0 - (1.0 - d) * (1.0 - d))) / (1.0 - d);
                u = poleOf (z);
            }
            cell.sections[(std::size_t)n++] = onePole (u);
        }

        if (foldLfRtOn[F] != 0)
        {
            // V scales the loop's own decibel loss linearly with rt. With the clip flag set, a V
            // that has crossed to the other side of zero from its intercept is dropped: A = 2, B =
            // -1 and rt = 2.5 give V = -0.5, which becomes 0.
            double V = foldLfRtB[F] * rt + foldLfRtA[F];
            if (foldLfRtA[F] * V <= 0.0 && foldLfRtClip[F] != 0)
                V = 0.0;
            R = R * pow10 (V * (60.0 / rLf) * L / (20.0 * deviceRate));
        }

        // This section is added in every case, so count is at least 1 even when hi equals dc and v
        // is 1.
        cell.sections[(std::size_t)n++] = lowShelf (pow10 (cellLoopDcDb[J][i] / 20.0));
        cell.gain = R * pow10 (cellLoopGainDb[J][i] / 20.0);
        cell.count = n;
    }
    result.ap3Frac = ap230BSteps[(std::size_t)ap230Step[(std::size_t)f * 4 + (std::size_t)h]];
    return result;
}

/** The S core's Q15 copy of a coefficient set and its node-1 storage gain. */
struct SSixteenBit
{
    SCore::Coefs coefs16;
    double ap3Frac16, ap3Rest16, apGain16, node1Gain;
};

// Works on a copy of the coefficients. The gain is folded into section 0 first, because the peak
// search reads only the sections and ignores cell.gain. The peak is taken from the unrounded
// values, and rounding to Q15 comes after it.
SSixteenBit sSixteenBit (const SCore::Coefs& coefs)
{
    SSixteenBit r{coefs, 0.0, 0.0, 0.0, 0.0};
    double sum = 0.0;
    for (auto& cell : r.coefs16.cells)
    {
        cell.sections[0].b0 *= cell.gain;
        cell.sections[0].b1 *= cell.gain;
        cell.gain = 1.0;

        double peak = 0.0;
        // Samples the power response at 33 evenly spaced frequencies from DC to Nyquist. A NaN
        // power does not replace the peak, because std::max keeps its first argument when the
        // comparison is false.
        for (int j = 0; j <= 32; ++j)
        {
            const double c = std::cos (3.141592653589793 * j / 32.0);
            double m = 1.0;
            for (int s = 0; s < cell.count; ++s)
            {
                const auto& sec = cell.sections[(std::size_t)s];
                m *= (sec.b0 * sec.b0 + sec.b1 * sec.b1 + 2.0 * sec.b0 * sec.b1 * c) /
                     (1.0 + sec.a1 * sec.a1 + 2.0 * sec.a1 * c);
            }
            peak = std::max (peak, m);
        }
        for (int s = 0; s < cell.count; ++s)
        {
            auto& sec = cell.sections[(std::size_t)s];
            sec.b0 = q15 (sec.b0);
            sec.b1 = q15 (sec.b1);
            sec.a1 = q15 (sec.a1);
        }
        // A loop of peak gain g can build up by 1 / (1 - g). Four cells with a peak power of 0.25
        // give 2 each, a sum of 8 and a node gain of 0.125. The 1e-6 limit bounds the term when g
        // reaches 1 or more.
        sum += 1.0 / std::max (1e-6, 1.0 - std::sqrt (peak));
    }
    r.ap3Frac16 = q15 (coefs.ap3Frac);
    r.ap3Rest16 = q15 (1.0 - coefs.ap3Frac);
    r.apGain16 = q15 (SCore::allpassGain);
    r.node1Gain = sum > 0.0 ? 1.0 / sum : 1.0;
    return r;
}

// ---- the M/L core's law and its filters ----
double mlLfLaw (double lf, const std::array<double, 4>& values)
{
    const auto& knots = e::lawLf;
    // Each knot returns its table value directly, only on exact equality. This avoids the rounding
    // of a trip through log and exp, and a value one bit off the knot is interpolated.
    for (size_t i = 0; i < knots.size(); ++i)
        if (lf == knots[i])
            return values[i];
    // Outside the knots the end values hold, with no extrapolation.
    if (lf < knots.front())
        return values.front();
    if (lf > knots.back())
        return values.back();
    size_t i = 0;
    while (i + 2 < knots.size() && lf > knots[i + 1])
        ++i;
    const double t = (std::log (lf) - std::log (knots[i])) / (std::log (knots[i + 1]) - std::log (knots[i]));
    return std::exp (std::log (values[i]) + (std::log (values[i + 1]) - std::log (values[i])) * t);
}

double poleFromZ (double z)
{
    if (z >= 0.856)
        return 0.8465;
    if (z >= 0.837)
        return 0.8518362812701996;
    const auto& knots = e::poleKnots;
    const auto& curve = e::poleCurve;
    size_t i = 0;
    // Here a z that equals a knot moves on to the segment that starts there, the opposite of
    // poleOf, so the same curve can round differently.
    while (i + 2 < knots.size() && knots[i + 1] <= z)
        ++i;
    const double pole = curve[i] + (curve[i + 1] - curve[i]) * (z - knots[i]) / (knots[i + 1] - knots[i]);
    return std::max (pole, 0.0);
}

// NaN fails the comparison and becomes the floor, whereas std::max (v, floor) would return the
// NaN.
double atLeast (double v, double floor) { return v > floor ? v : floor; }

// Unlike the S law, this one has no cells of corrections: the nearest lever steps select only the
// damping value, while gain, shelf and pole follow continuously from the levers.
MLCore::Coefs mlLaw (Program program, double lf, double rt, double hf)
{
    const auto& t = MLCore::tables (program == Program::L);
    lf = atLeast (lf, 0.001);
    rt = atLeast (rt, 0.001);
    hf = atLeast (hf, 0.001);

    MLCore::Coefs c;

    // The nearest rt step is found by ratio and the nearest hf step by difference. The strict
    // comparison keeps the lower index on a tie.
    size_t r = 0;
    for (size_t i = 1; i < t.rtSteps.size(); ++i)
        if (std::abs (std::log (rt / t.rtSteps[i])) < std::abs (std::log (rt / t.rtSteps[r])))
            r = i;
    size_t h = 0;
    for (size_t i = 1; i < t.hfSteps.size(); ++i)
        if (std::abs (hf - t.hfSteps[i]) < std::abs (hf - t.hfSteps[h]))
            h = i;
    c.damping = sv::dsp::gen::ml::dampingTable[(size_t)t.dampingStep[r * 5 + h]];

    const double hi = mlLfLaw (lf, e::lawLf_hi);
    const double dc = mlLfLaw (lf, e::lawLf_dc);
    const double k = mlLfLaw (lf, e::lawLf_k);

    double o = std::max (t.hfFactor * 0.12 / rt, hf);
    if (program == Program::L && rt < 2.6)
    {
        // For L the lower limit on hf blends geometrically from 0.4 at rt 2.2 and below to 0.48 /
        // 2.6 = 0.185 at 2.6. At rt = 2.4, f is about 0.52 and the limit about 0.267.
        const double f = std::clamp (std::log (rt / 2.2) / std::log (2.6 / 2.2), 0.0, 1.0);
        o = std::max (o, std::pow (0.4, 1.0 - f) * std::pow (0.48 / 2.6, f));
    }

    const double rLf = hi * rt;
    const double a = 1.0 / (dc * rt) - 1.0 / rLf;

    for (size_t i = 0; i < 4; ++i)
    {
        auto& loop = c.loops[i];
        // A loop's gain is 10 to the power of -3 times its delay over its decay time, which is 60
        // dB lost per decay time.
        const double q = -3.0 * t.lineDelay[i] / deviceRate;
        loop.gain = std::pow (10.0, q / rLf);
        loop.shelf = std::pow (10.0, a * q);
        if (loop.gain * loop.shelf < 0.18)
        {
            // A DC gain of 0.09 is half the floor, so the gain is multiplied by 2^-0.019, about
            // 0.987. The shelf is then derived from the new gain, which brings the product back to
            // 0.18; swapping the two lines would break that.
            loop.gain = loop.gain * std::pow (0.18 / (loop.gain * loop.shelf), -0.019);
            loop.shelf = 0.18 / loop.gain;
        }
        loop.pole = 0.0;
        if (o < 1.0)
        {
            const double e = std::pow (10.0, (1.0 / o - 1.0) * q / rt * k);
            // A very long rt, such as 1e300, makes the exponent so small that e rounds to 1. The
            // pole then stays 0 and no damping is added.
            if (e < 1.0)
            {
                const double d = std::min (0.999999, e * e);
                const double c0 = 1.0 - 0.046060390040852286 * d;
                const double z = (c0 - std::sqrt (c0 * c0 - (1.0 - d) * (1.0 - d))) / (1.0 - d);
                loop.pole = poleFromZ (z);
            }
        }
    }
    return c;
}

// The same loop filters in two forms, plus the gain of node 1 that their peak allows.
struct MLFilters
{
    std::array<MLCore::Biquad, 4> biquad{};
    std::array<MLCore::Cascade, 4> cascade{};
    double node1Gain = 0.0;
};

// The biquad multiplies out the shelf and the damping pole: its denominator is (1 - u/z)(1 - p/z),
// hence a1 = -(u + p) and a2 = u * p. The cascade keeps the poles apart, and its c0 and c1 leave
// out the factor 1 - u that n0 and n1 include.
MLFilters mlFilters (const MLCore::Coefs& c)
{
    constexpr double shelfPole = 0.9168830593334408;
    MLFilters r;
    double peak = 0.0;
    for (size_t i = 0; i < 4; ++i)
    {
        const double gain = c.loops[i].gain;
        const double s = c.loops[i].shelf;
        const double u = c.loops[i].pole;
        const double b0s = (s * 0.08311694066655917 + 1.9168830593334407) / 2.0;
        const double b1s = (s * 0.08311694066655917 - 1.9168830593334407) / 2.0;

        auto& b = r.biquad[i];
        b.n0 = gain * (1.0 - u) * b0s;
        b.n1 = gain * (1.0 - u) * b1s;
        b.a1 = -(u + shelfPole);
        b.a2 = u * shelfPole;

        auto& cs = r.cascade[i];
        cs.c0 = gain * b0s;
        cs.c1 = gain * b1s;
        cs.p = shelfPole;
        cs.u = u;

        for (int j = 0; j <= 32; ++j)
        {
            const double cw = std::cos (3.141592653589793 * j / 32.0);
            // The constants are 1 + p * p and 2 * p for the shelf pole. The factor (1 - u) squared
            // restores the one-pole's input gain, which c0 and c1 do not carry.
            const double m = (cs.c0 * cs.c0 + cs.c1 * cs.c1 + 2.0 * cs.c0 * cs.c1 * cw) /
                             (1.84067454449265 - 1.8337661186668817 * cw) * ((1.0 - u) * (1.0 - u)) /
                             (1.0 + u * u - 2.0 * u * cw);
            peak = std::max (peak, m);
        }
    }
    // One peak is kept across all four loops, so the loudest sets the node gain: a peak power of
    // 0.25 gives 0.5 * (1 - 0.5) = 0.25. S instead sums a term for each loop.
    r.node1Gain = 0.5 * std::max (1e-6, 1.0 - std::sqrt (peak));
    return r;
}

// ---- the E core's law ----
decay::LfValues eLfLaw (double lf)
{
    using namespace e;
    const auto logLog = [] (double x, double x0, double x1, double v0, double v1)
    {
        const double t = (std::log (x) - std::log (x0)) / (std::log (x1) - std::log (x0));
        const double l0 = std::log (v0);
        return std::exp (l0 + t * (std::log (v1) - l0));
    };
    // Only the two end knots return table values as they are. An inner knot ends its segment with
    // t = 1 and still goes through log and exp, so it may differ from the table in the last bits.
    if (lf <= lawLf.front())
        return {lawLf_hi.front(), lawLf_dc.front(), lawLf_k.front()};
    if (lf >= lawLf.back())
        return {lawLf_hi.back(), lawLf_dc.back(), lawLf_k.back()};
    size_t j = 1;
    while (lawLf[j] < lf)
        ++j;
    const double x0 = lawLf[j - 1], x1 = lawLf[j];
    return {logLog (lf, x0, x1, lawLf_hi[j - 1], lawLf_hi[j]), logLog (lf, x0, x1, lawLf_dc[j - 1], lawLf_dc[j]),
            logLog (lf, x0, x1, lawLf_k[j - 1], lawLf_k[j])};
}

double poleFromCurve (double z)
{
    using namespace e;
    if (z >= 0.856)
        return 0.8465;
    if (z >= 0.837)
        return 0.8518362812701996;
    if (z <= poleKnots.front())
        return std::max (0.0, poleCurve.front());
    // The search has no bound on j; it relies on the returns above and on a last knot that is not
    // below z.
    size_t j = 1;
    while (poleKnots[j] < z)
        ++j;
    const double t = (z - poleKnots[j - 1]) / (poleKnots[j] - poleKnots[j - 1]);
    return std::max (0.0, poleCurve[j - 1] + t * (poleCurve[j] - poleCurve[j - 1]));
}

struct ELaw
{
    std::array<ECore::LoopFilter, 3> loopFilter{};
    std::array<ECore::LoopCascade, 3> loopCascade{};
    std::array<double, 3> nodeGain{};
};

// Follows the M/L steps with its own clamps and its own limit on hf: at rt = 0.4 the ratio 0.24 /
// rt is 0.6, so a lower hf has no further effect.
ELaw eLaw (const Settings& settings)
{
    constexpr double shelfPole = 0.9168830593334408;
    ELaw r;
    const double rt = std::clamp (settings.rt, 0.4, 5.0);
    const double hf = std::clamp (settings.hf, 0.01, 100.0);
    const double lf = std::clamp (settings.lf, 0.01, 100.0);
    const double o = std::max (0.24 / rt, hf);
    const auto law = eLfLaw (lf);

    for (size_t i = 0; i < 3; ++i)
    {
        const double q = -3.0 * e::loopLength[i] / deviceRate;
        double gain = std::pow (10.0, q / (law.hi * rt));
        double shelf = std::pow (10.0, (1.0 / (law.dc * rt) - 1.0 / (law.hi * rt)) * q);
        if (gain * shelf < 0.18)
        {
            gain = gain * std::pow (0.18 / (gain * shelf), -0.019);
            shelf = 0.18 / gain;
        }

        double u = 0.0;
        if (o < 1.0)
        {
            // The grouping of the factors differs from the M/L law. The product is the same in
            // exact arithmetic, but it may round differently, so the order has to stay.
            const double e = std::pow (10.0, q / rt * law.k * (1.0 / o - 1.0));
            if (e < 1.0)
            {
                const double d = std::min (0.999999, e * e);
                const double c = 1.0 - 0.046060390040852286 * d;
                const double z = (c - std::sqrt (c * c - (1.0 - d) * (1.0 - d))) / (1.0 - d);
                u = poleFromCurve (z);
            }
        }

        const double b0s = (shelf * 0.08311694066655917 + 1.9168830593334407) / 2.0;
        const double b1s = (shelf * 0.08311694066655917 - 1.9168830593334407) / 2.0;
        // The feedback terms have the opposite sign to the M/L biquad: a is u + p and b is -u * p.
        r.loopFilter[i] = {gain * (1.0 - u) * b0s, gain * (1.0 - u) * b1s, u + shelfPole, -u * shelfPole};
        auto& cascade = r.loopCascade[i];
        cascade.c0 = gain * b0s;
        cascade.c1 = gain * b1s;
        cascade.p = shelfPole;
        cascade.u = u;

        // The peak starts afresh for each loop, so every loop gets a node gain of its own; a peak
        // power of 0.25 gives 0.5.
        double peak = 0.0;
        for (int j = 0; j <= 32; ++j)
        {
            const double cw = std::cos (3.141592653589793 * j / 32.0);
            const double m = (cascade.c0 * cascade.c0 + cascade.c1 * cascade.c1 + 2.0 * cascade.c0 * cascade.c1 * cw) /
                             (1.84067454449265 - 1.8337661186668817 * cw) * (1.0 - u) * (1.0 - u) /
                             (1.0 + u * u - 2.0 * u * cw);
            peak = std::max (peak, m);
        }
        r.nodeGain[i] = std::max (1e-6, 1.0 - std::sqrt (peak));
    }
    return r;
}
} // namespace previous

/** Bit patterns, so that NaN, infinities and the sign of zero compare too. */
std::uint64_t bits (double x) { return std::bit_cast<std::uint64_t> (x); }

// On a mismatch the message evaluates both arguments a second time, so they must have no side
// effects.
#define EXPECT_SAME_BITS(a, b) EXPECT_EQ (bits (a), bits (b)) << #a << " = " << (a) << ", was " << (b)

/** The settings of the grid: every lever step of each program, then values between, beside and
    beyond them, at the knots and steps and just off their tolerances, and values no lever sends. */
struct Setting
{
    // The grid fills this by position, so the order lf, rt, hf matters.
    double lf, rt, hf;
};

// The offsets of 5e-7 fall inside the relative tolerance of onStep and those of 2e-6 outside it;
// nextafter adds the closest neighbours on either side.
std::vector<double> around (std::initializer_list<double> values)
{
    std::vector<double> out;
    for (double v : values)
        for (double x : {v, v * (1.0 - 5e-7), v * (1.0 + 5e-7), v * (1.0 - 2e-6), v * (1.0 + 2e-6),
                         std::nextafter (v, 0.0), std::nextafter (v, 100.0)})
            out.push_back (x);
    return out;
}

// Geometric spacing from one end to the other, so both ends must be positive and count at least 2.
// Sixty values from 0.01 to 60 grow by about 16 percent each.
std::vector<double> sweep (double from, double to, int count)
{
    std::vector<double> out;
    for (int i = 0; i < count; ++i)
        out.push_back (from * std::pow (to / from, i / (count - 1.0)));
    return out;
}

std::vector<Setting> grid (const std::array<double, 16>& rtSteps)
{
    std::vector<Setting> out;
    // The products (h + 1) * 0.1 keep their rounding: the third is 0.30000000000000004, which the
    // S law puts in hf group 2, while the literal 0.3 among the later values falls in group 1.
    for (double lf : sv::params::lfStepsX)
        for (double rt : rtSteps)
            for (int h = 0; h < 10; ++h)
                out.push_back ({lf, rt, (h + 1) * 0.1});

    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    auto lfs = around ({0.1, 0.2, 0.4, 0.6324555320336759, 1.0, 1.4142135623730951, 2.0});
    auto rts = around ({0.3, 0.6, 0.8, 1.0, 1.4, 1.8, 2.2, 2.5, 2.6, 0.4242640687119285, 1.98997487421324, 5.0, 20.0});
    auto hfs = around ({0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0});
    for (double v : sweep (0.003, 7.0, 40))
        lfs.push_back (v);
    for (double v : sweep (0.01, 60.0, 60))
        rts.push_back (v);
    for (double v : sweep (0.0005, 3.0, 40))
        hfs.push_back (v);
    // Zeros of both signs, a negative, huge and tiny values, infinities and NaN go into all three
    // lists, so they also meet ordinary values of the other levers.
    for (auto* list : {&lfs, &rts, &hfs})
        for (double v : {0.0, -0.0, -1.0, 1e-300, 1e300, inf, -inf, nan})
            list->push_back (v);

    // The fixed seed repeats the same settings on every run. Braces evaluate their elements from
    // left to right, so the three draws always go to lf, rt and hf in that order.
    std::mt19937 pick (20261226u);
    for (int i = 0; i < 12000; ++i)
        out.push_back ({lfs[pick() % lfs.size()], rts[pick() % rts.size()], hfs[pick() % hfs.size()]});
    return out;
}

// A macro rather than a function, because the trace lasts only as long as the scope in which it is
// declared.
#define TRACE_SETTING(s) SCOPED_TRACE (testing::Message() << "lf " << s.lf << " rt " << s.rt << " hf " << s.hf)
} // namespace

TEST (DecayLaw, SCoefficientsKeepTheirBits)
{
    // The second core only stores reference node gains. Passing them through setNodeGain compares
    // both sides in the form in which a core keeps them.
    SCore core, storage;
    for (const auto& s : grid (sv::params::rtStepsS))
    {
        TRACE_SETTING (s);
        const auto now = SCore::law (s.lf, s.rt, s.hf);
        const auto was = previous::sLaw (s.lf, s.rt, s.hf);
        for (size_t i = 0; i < 4; ++i)
        {
            EXPECT_SAME_BITS (now.cells[i].gain, was.cells[i].gain);
            ASSERT_EQ (now.cells[i].count, was.cells[i].count);
            // All three sections are compared, even those beyond count, so unused ones must hold
            // the same values too.
            for (size_t k = 0; k < 3; ++k)
            {
                EXPECT_SAME_BITS (now.cells[i].sections[k].b0, was.cells[i].sections[k].b0);
                EXPECT_SAME_BITS (now.cells[i].sections[k].b1, was.cells[i].sections[k].b1);
                EXPECT_SAME_BITS (now.cells[i].sections[k].a1, was.cells[i].sections[k].a1);
            }
        }
        EXPECT_SAME_BITS (now.ap3Frac, was.ap3Frac);

        Settings settings;
        settings.lf = s.lf;
        settings.rt = s.rt;
        settings.hf = s.hf;
        core.setSettings (settings);
        const auto q = previous::sSixteenBit (was);
        for (size_t i = 0; i < 4; ++i)
            for (size_t k = 0; k < 3; ++k)
            {
                EXPECT_SAME_BITS (core.coefs16.cells[i].sections[k].b0, q.coefs16.cells[i].sections[k].b0);
                EXPECT_SAME_BITS (core.coefs16.cells[i].sections[k].b1, q.coefs16.cells[i].sections[k].b1);
                EXPECT_SAME_BITS (core.coefs16.cells[i].sections[k].a1, q.coefs16.cells[i].sections[k].a1);
            }
        EXPECT_SAME_BITS (core.ap3Frac16, q.ap3Frac16);
        EXPECT_SAME_BITS (core.ap3Rest16, q.ap3Rest16);
        EXPECT_SAME_BITS (core.apGain16, q.apGain16);
        storage.setNodeGain (1, q.node1Gain);
        EXPECT_SAME_BITS (core.nodeGain[1], storage.nodeGain[1]);
        // Stops after the first failing setting, once its differences have been reported, instead
        // of repeating them for thousands more.
        if (HasFailure())
            return;
    }
}

TEST (DecayLaw, MLCoefficientsKeepTheirBits)
{
    for (const auto program : {Program::M, Program::L})
    {
        MLCore core (program == Program::L ? 2 : 1), storage (1);
        for (const auto& s : grid (program == Program::L ? sv::params::rtStepsL : sv::params::rtStepsM))
        {
            TRACE_SETTING (s);
            const auto now = MLCore::law (program, s.lf, s.rt, s.hf);
            const auto was = previous::mlLaw (program, s.lf, s.rt, s.hf);
            for (size_t i = 0; i < 4; ++i)
            {
                EXPECT_SAME_BITS (now.loops[i].gain, was.loops[i].gain);
                EXPECT_SAME_BITS (now.loops[i].shelf, was.loops[i].shelf);
                EXPECT_SAME_BITS (now.loops[i].pole, was.loops[i].pole);
            }
            EXPECT_SAME_BITS (now.damping, was.damping);

            // The core receives the coefficients just compared, so a mismatch below that point
            // comes from the filter step and not from the law.
            core.applyCoefs (now);
            const auto f = previous::mlFilters (was);
            for (size_t i = 0; i < 4; ++i)
            {
                EXPECT_SAME_BITS (core.biquad[i].n0, f.biquad[i].n0);
                EXPECT_SAME_BITS (core.biquad[i].n1, f.biquad[i].n1);
                EXPECT_SAME_BITS (core.biquad[i].a1, f.biquad[i].a1);
                EXPECT_SAME_BITS (core.biquad[i].a2, f.biquad[i].a2);
                EXPECT_SAME_BITS (core.cascade[i].c0, f.cascade[i].c0);
                EXPECT_SAME_BITS (core.cascade[i].c1, f.cascade[i].c1);
                EXPECT_SAME_BITS (core.cascade[i].p, f.cascade[i].p);
                EXPECT_SAME_BITS (core.cascade[i].u, f.cascade[i].u);
            }
            storage.setNodeGain (1, f.node1Gain);
            EXPECT_SAME_BITS (core.nodeGain[1], storage.nodeGain[1]);
            if (HasFailure())
                return;
        }
    }
}

TEST (DecayLaw, ECoefficientsKeepTheirBits)
{
    ECore core, storage;
    for (const auto& s : grid (sv::params::rtStepsE))
    {
        TRACE_SETTING (s);
        Settings settings;
        settings.program = 3;
        settings.lf = s.lf;
        settings.rt = s.rt;
        settings.hf = s.hf;
        // The E coefficients are read from the core after setSettings. Its three loops map to
        // nodes 3 to 5.
        core.setSettings (settings);
        const auto was = previous::eLaw (settings);
        for (size_t i = 0; i < 3; ++i)
        {
            EXPECT_SAME_BITS (core.loopFilter[i].n0, was.loopFilter[i].n0);
            EXPECT_SAME_BITS (core.loopFilter[i].n1, was.loopFilter[i].n1);
            EXPECT_SAME_BITS (core.loopFilter[i].a, was.loopFilter[i].a);
            EXPECT_SAME_BITS (core.loopFilter[i].b, was.loopFilter[i].b);
            EXPECT_SAME_BITS (core.loopCascade[i].c0, was.loopCascade[i].c0);
            EXPECT_SAME_BITS (core.loopCascade[i].c1, was.loopCascade[i].c1);
            EXPECT_SAME_BITS (core.loopCascade[i].p, was.loopCascade[i].p);
            EXPECT_SAME_BITS (core.loopCascade[i].u, was.loopCascade[i].u);
            storage.setNodeGain (3 + (int)i, was.nodeGain[i]);
            EXPECT_SAME_BITS (core.nodeGain[3 + i], storage.nodeGain[3 + i]);
        }
        if (HasFailure())
            return;
    }
}

// The shared pieces against the searches they replace, on and beside every knot and densely
// between: the pole curve over z (which the laws reach only in (0, 1]) and the LF law over lf.
TEST (DecayLaw, PoleCurveMatchesEachCoresSearch)
{
    std::vector<double> zs;
    for (double knot : e::poleKnots)
        for (double z : {knot, std::nextafter (knot, -1.0), std::nextafter (knot, 2.0)})
            zs.push_back (z);
    for (double z : {0.856, std::nextafter (0.856, 0.0), -0.0, -0.5, 1.0, 5.0})
        zs.push_back (z);
    // Steps of 2.75e-5 from -0.05 to 1.05, past both ends of the range that the laws reach.
    for (int i = 0; i <= 40000; ++i)
        zs.push_back (-0.05 + 1.1 * i / 40000.0);
    for (double z : zs)
    {
        SCOPED_TRACE (testing::Message() << "z " << z);
        EXPECT_SAME_BITS (decay::curvePole (z, decay::Segment::upper), previous::poleOf (z));
        EXPECT_SAME_BITS (decay::curvePole (z, decay::Segment::upper), previous::poleFromCurve (z));
        EXPECT_SAME_BITS (decay::curvePole (z, decay::Segment::lower), previous::poleFromZ (z));
    }
    // The two segment rules are different roundings of one curve.
    int differ = 0;
    for (double z : zs)
    {
        const double a = decay::curvePole (z, decay::Segment::upper);
        const double b = decay::curvePole (z, decay::Segment::lower);
        EXPECT_NEAR (a, b, 1e-15);
        // At least one z has to differ, otherwise the segment argument would have no effect and
        // the comparisons above could not tell the two rules apart.
        differ += a != b;
    }
    EXPECT_GT (differ, 0);
}

TEST (DecayLaw, LfLawMatchesEachCoresSearch)
{
    std::vector<double> lfs = around ({0.1, 0.4, 1.0, 2.0});
    // Runs from 0.05 to 3, so the clamped ends below 0.1 and above 2 are covered as well.
    for (int i = 0; i <= 20000; ++i)
        lfs.push_back (0.05 * std::pow (60.0, i / 20000.0));
    for (double lf : lfs)
    {
        SCOPED_TRACE (testing::Message() << "lf " << lf);
        const auto ends = decay::lfLaw (lf, decay::Knots::ends);
        const auto wasE = previous::eLfLaw (lf);
        EXPECT_SAME_BITS (ends.hi, wasE.hi);
        EXPECT_SAME_BITS (ends.dc, wasE.dc);
        EXPECT_SAME_BITS (ends.k, wasE.k);

        const auto exact = decay::lfLaw (lf, decay::Knots::exact);
        EXPECT_SAME_BITS (exact.hi, previous::mlLfLaw (lf, e::lawLf_hi));
        EXPECT_SAME_BITS (exact.dc, previous::mlLfLaw (lf, e::lawLf_dc));
        EXPECT_SAME_BITS (exact.k, previous::mlLfLaw (lf, e::lawLf_k));

        // The S reference expects an lf already clamped to this range, so values outside it are
        // left out here.
        if (lf >= 0.1 && lf <= 2.0)
        {
            auto dcKnots = e::lawLf_dc;
            // Changes one knot so that the search is tested with a dc table handed in by the
            // caller, as the S law does.
            dcKnots[1] = 0.41375;
            const auto near = decay::lfLaw (lf, decay::Knots::near, dcKnots);
            const auto wasS = previous::sLfLaw (lf, dcKnots);
            EXPECT_SAME_BITS (near.hi, wasS.hi);
            EXPECT_SAME_BITS (near.dc, wasS.dc);
            EXPECT_SAME_BITS (near.k, wasS.k);
        }
        if (HasFailure())
            return;
    }
}
