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

Rates rates (const LfValues& lf, double rt)
{
    const double rLf = lf.hi * rt;
    return {rLf, 1.0 / (lf.dc * rt) - 1.0 / rLf};
}

LoopGain loopGain (double q, const Rates& r) { return {std::pow (10.0, q / r.rLf), std::pow (10.0, r.a * q)}; }

bool lowerToFloor (double& gain, double shelf, double floor, double exponent)
{
    if (!(floor > gain * shelf))
        return false;
    gain = gain * std::pow (floor / (gain * shelf), -exponent);
    return true;
}

void applyFloor (LoopGain& loop)
{
    if (lowerToFloor (loop.gain, loop.shelf, 0.18, 0.019))
        loop.shelf = 0.18 / loop.gain;
}

double dampingPole (double e)
{
    const double d = std::min (0.999999, e * e);
    const double c0 = 1.0 - cos6400 * d;
    return (c0 - std::sqrt (c0 * c0 - (1.0 - d) * (1.0 - d))) / (1.0 - d);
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
        u = poleCurve[i] + (poleCurve[i + 1] - poleCurve[i]) * (z - poleKnots[i]) / (poleKnots[i + 1] - poleKnots[i]);
    }
    return std::max (u, 0.0);
}

Shelf lowShelf (double k)
{
    return {(k * 0.08311694066655917 + 1.9168830593334407) / 2.0, (k * 0.08311694066655917 - 1.9168830593334407) / 2.0};
}

LoopFilter loopFilter (double gain, double shelf, double u)
{
    const auto s = lowShelf (shelf);
    return {gain * s.b0,   gain * s.b1,  u, gain * (1.0 - u) * s.b0, gain * (1.0 - u) * s.b1,
            u + shelfPole, u * shelfPole};
}

double loopSquaredMagnitude (const LoopFilter& f, double cw, LowpassGain form)
{
    const double shelf =
        (f.c0 * f.c0 + f.c1 * f.c1 + 2.0 * f.c0 * f.c1 * cw) / (1.84067454449265 - 1.8337661186668817 * cw);
    const double u = f.u;
    const double lowpass = 1.0 + u * u - 2.0 * u * cw;
    if (form == LowpassGain::squared)
        return shelf * ((1.0 - u) * (1.0 - u)) / lowpass;
    return shelf * (1.0 - u) * (1.0 - u) / lowpass;
}
} // namespace sv::dsp::decay
