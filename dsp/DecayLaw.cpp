/*
 * Evaluates two tabulated laws, the LF factors by log-log and the HF pole by linear interpolation
 * between knots, keeping table values and rounding as the caller's Knots or Segment asks.
 */
#include "dsp/DecayLaw.h"

namespace sv::dsp::decay
{
LfValues lfLaw (double lf, Knots knots, const std::array<double, 4>& dcKnots)
{
    using gen::e::lawLf, gen::e::lawLf_hi, gen::e::lawLf_k;
    if (knots != Knots::ends)
        for (std::size_t i = 0; i < lawLf.size(); ++i)
            if (knots == Knots::exact ? lf == lawLf[i] : nearStep (lf, lawLf[i]))
                return {lawLf_hi[i], dcKnots[i], lawLf_k[i]};
    if (lf <= lawLf.front())
        return {lawLf_hi.front(), dcKnots.front(), lawLf_k.front()};
    if (lf >= lawLf.back())
        return {lawLf_hi.back(), dcKnots.back(), lawLf_k.back()};
    // lf now lies strictly between the end knots, so the search stops at the last knot at the
    // latest.
    std::size_t j = 1;
    while (lawLf[j] < lf)
        ++j;
    const double t = (std::log (lf) - std::log (lawLf[j - 1])) / (std::log (lawLf[j]) - std::log (lawLf[j - 1]));
    const auto logLog = [j, t] (const std::array<double, 4>& y)
    {
        const double y0 = std::log (y[j - 1]);
        return std::exp (y0 + t * (std::log (y[j]) - y0));
    };
    return {logLog (lawLf_hi), logLog (dcKnots), logLog (lawLf_k)};
}

double curvePole (double z, Segment segment)
{
    using gen::e::poleCurve, gen::e::poleKnots;
    if (z >= 0.856)
        return 0.8465;
    if (z >= 0.837)
        return poleCurve.back();
    double u;
    if (segment == Segment::upper)
    {
        std::size_t j = 1;
        while (j < poleKnots.size() - 1 && poleKnots[j] < z)
            ++j;
        u = poleCurve[j - 1] +
            (z - poleKnots[j - 1]) / (poleKnots[j] - poleKnots[j - 1]) * (poleCurve[j] - poleCurve[j - 1]);
    }
    else
    {
        std::size_t i = 0;
        while (i + 2 < poleKnots.size() && poleKnots[i + 1] <= z)
            ++i;
        // On knot i the distance is 0, so the result is poleCurve[i] exactly; the upper form adds
        // a rise to the knot before and can round differently.
        u = poleCurve[i] + (poleCurve[i + 1] - poleCurve[i]) * (z - poleKnots[i]) / (poleKnots[i + 1] - poleKnots[i]);
    }
    // Below the first knot the segment is extended downwards, and this stops it at 0.
    return std::max (u, 0.0);
}
} // namespace sv::dsp::decay
