#include "dsp/MLCore.h"

#include "dsp/MLTables.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sv::dsp
{
namespace
{
namespace ml = gen::ml;

constexpr MLCore::TableSet tm{
    ml::m::lineDelay,     ml::m::hfFactor,     ml::m::diffuserDelay, ml::m::clusterLDelay, ml::m::clusterLSign,
    ml::m::clusterRDelay, ml::m::clusterRSign, ml::m::tapLDelay,     ml::m::tapRDelay,     ml::tapLSign,
    ml::tapRSign,         ml::tapLLoop,        ml::tapRLoop,         ml::m::kernel,        ml::m::rtSteps,
    ml::m::hfSteps,       ml::m::dampingStep,
};

constexpr MLCore::TableSet tl{
    ml::l::lineDelay,     ml::l::hfFactor,     ml::l::diffuserDelay, ml::l::clusterLDelay, ml::l::clusterLSign,
    ml::l::clusterRDelay, ml::l::clusterRSign, ml::l::tapLDelay,     ml::l::tapRDelay,     ml::tapLSign,
    ml::tapRSign,         ml::tapLLoop,        ml::tapRLoop,         ml::l::kernel,        ml::l::rtSteps,
    ml::l::hfSteps,       ml::l::dampingStep,
};

static_assert (ml::m::kernel.size() <= MLCore::outHistorySize && ml::l::kernel.size() <= MLCore::outHistorySize);
static_assert (ml::m::dampingStep.size() == ml::m::rtSteps.size() * 5);
static_assert (ml::l::dampingStep.size() == ml::l::rtSteps.size() * 5);

constexpr double loopOutGainM = 0.29649947753396033;
constexpr double loopOutGainL = 0.2981350144470712;
constexpr double rotationDepth = 0.18384776310850237; // 0.13 sqrt 2 rad
constexpr double cos6400 = 0.046060390040852286;      // cos (2 pi 6400 Hz / deviceRate)

constexpr int lineMask = MLCore::lineSize - 1;
constexpr int diffuserMask = MLCore::diffuserSize - 1;
constexpr int ringMask = MLCore::inputRingSize - 1;
constexpr int historyMask = MLCore::outHistorySize - 1;

/** An LF law value: the knot's value on a knot, the end values outside, log-log in between. */
double lfLaw (double lf, const std::array<double, 4>& values)
{
    const auto& knots = ml::lawLf;
    for (size_t i = 0; i < knots.size(); ++i)
        if (lf == knots[i])
            return values[i];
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
    const auto& knots = ml::poleKnots;
    const auto& curve = ml::poleCurve;
    size_t i = 0;
    while (i + 2 < knots.size() && knots[i + 1] <= z)
        ++i;
    const double pole = curve[i] + (curve[i + 1] - curve[i]) * (z - knots[i]) / (knots[i + 1] - knots[i]);
    return std::max (pole, 0.0);
}

double atLeast (double v, double floor) { return v > floor ? v : floor; }
} // namespace

MLCore::MLCore (int program) : isLong (program == (int)sv::params::Program::L)
{
    applyCoefs (law (isLong ? sv::params::Program::L : sv::params::Program::M, 1.0, 1.0, 0.9));
}

const MLCore::TableSet& MLCore::tables (bool longSet) { return longSet ? tl : tm; }

MLCore::Coefs MLCore::law (sv::params::Program program, double lf, double rt, double hf)
{
    const auto& t = tables (program == sv::params::Program::L);
    lf = atLeast (lf, 0.001);
    rt = atLeast (rt, 0.001);
    hf = atLeast (hf, 0.001);

    Coefs c;

    size_t r = 0;
    for (size_t i = 1; i < t.rtSteps.size(); ++i)
        if (std::abs (std::log (rt / t.rtSteps[i])) < std::abs (std::log (rt / t.rtSteps[r])))
            r = i;
    size_t h = 0;
    for (size_t i = 1; i < t.hfSteps.size(); ++i)
        if (std::abs (hf - t.hfSteps[i]) < std::abs (hf - t.hfSteps[h]))
            h = i;
    c.damping = ml::dampingTable[(size_t)t.dampingStep[r * 5 + h]];

    const double hi = lfLaw (lf, ml::lawLf_hi);
    const double dc = lfLaw (lf, ml::lawLf_dc);
    const double k = lfLaw (lf, ml::lawLf_k);

    double o = std::max (t.hfFactor * 0.12 / rt, hf);
    if (program == sv::params::Program::L && rt < 2.6)
    {
        const double f = std::clamp (std::log (rt / 2.2) / std::log (2.6 / 2.2), 0.0, 1.0);
        o = std::max (o, std::pow (0.4, 1.0 - f) * std::pow (0.48 / 2.6, f));
    }

    const double rLf = hi * rt;
    const double a = 1.0 / (dc * rt) - 1.0 / rLf;

    for (size_t i = 0; i < 4; ++i)
    {
        auto& loop = c.loops[i];
        const double q = -3.0 * t.lineDelay[i] / deviceRate;
        loop.gain = std::pow (10.0, q / rLf);
        loop.shelf = std::pow (10.0, a * q);
        if (loop.gain * loop.shelf < 0.18)
        {
            loop.gain = loop.gain * std::pow (0.18 / (loop.gain * loop.shelf), -0.019);
            loop.shelf = 0.18 / loop.gain;
        }
        loop.pole = 0.0;
        if (o < 1.0)
        {
            const double e = std::pow (10.0, (1.0 / o - 1.0) * q / rt * k);
            if (e < 1.0)
            {
                const double d = std::min (0.999999, e * e);
                const double c0 = 1.0 - cos6400 * d;
                const double z = (c0 - std::sqrt (c0 * c0 - (1.0 - d) * (1.0 - d))) / (1.0 - d);
                loop.pole = poleFromZ (z);
            }
        }
    }
    return c;
}

void MLCore::applyCoefs (const Coefs& c)
{
    damping = c.damping;
    coefs = c.loops;

    double peak = 0.0;
    for (size_t i = 0; i < 4; ++i)
    {
        const double gain = c.loops[i].gain;
        const double s = c.loops[i].shelf;
        const double u = c.loops[i].pole;
        const double b0s = (s * 0.08311694066655917 + 1.9168830593334407) / 2.0;
        const double b1s = (s * 0.08311694066655917 - 1.9168830593334407) / 2.0;

        auto& b = biquad[i];
        b.n0 = gain * (1.0 - u) * b0s;
        b.n1 = gain * (1.0 - u) * b1s;
        b.a1 = -(u + shelfPole);
        b.a2 = u * shelfPole;

        auto& cs = cascade[i];
        cs.c0 = gain * b0s;
        cs.c1 = gain * b1s;
        cs.p = shelfPole;
        cs.u = u;

        for (int j = 0; j <= 32; ++j)
        {
            const double cw = std::cos (std::numbers::pi * j / 32.0);
            const double m = (cs.c0 * cs.c0 + cs.c1 * cs.c1 + 2.0 * cs.c0 * cs.c1 * cw) /
                             (1.84067454449265 - 1.8337661186668817 * cw) * ((1.0 - u) * (1.0 - u)) /
                             (1.0 + u * u - 2.0 * u * cw);
            peak = std::max (peak, m);
        }
    }
    setNodeGain (1, 0.5 * std::max (1e-6, 1.0 - std::sqrt (peak)));
    setNodeGain (0, diffuserNodeGain);
}

void MLCore::prepare()
{
    simd = chosenSimdPath();
    lines.assign ((size_t)lineStride * 4, 0.0f);
    diffuser1.assign (diffuserSize, 0.0f);
    diffuser2.assign (diffuserSize, 0.0f);
    diffuser3.assign (diffuserSize, 0.0f);
    inputRing.assign (inputRingSize, 0.0f);
    outHistoryL.assign (outHistorySize * 2, 0.0);
    outHistoryR.assign (outHistorySize * 2, 0.0);
    reset();
}

void MLCore::reset()
{
    for (auto* v : {&lines, &diffuser1, &diffuser2, &diffuser3, &inputRing})
        std::fill (v->begin(), v->end(), 0.0f);
    std::fill (outHistoryL.begin(), outHistoryL.end(), 0.0);
    std::fill (outHistoryR.begin(), outHistoryR.end(), 0.0);
    for (auto& b : biquad)
        b.s1 = b.s2 = 0.0;
    for (auto& c : cascade)
        c.y1 = 0.0;
    history.fill ({});
    writePos = 0;
    oscRunning = modulate;
    oscSin = 0.0;
    oscCos = 1.0;
    oscAngle = 0.0;
}

void MLCore::setSettings (const Settings& settings)
{
    lf = settings.lf;
    rt = settings.rt;
    hf = settings.hf;
    amplGain = 1.135 * settings.ampl / 90.0;
    loopOutGain = isLong ? loopOutGainL : loopOutGainM;

    const bool wasSixteenBit = sixteenBit;
    sixteenBit = settings.sixteenBit;
    applyCoefs (law (isLong ? sv::params::Program::L : sv::params::Program::M, settings.lf, settings.rt, settings.hf));

    if (wasSixteenBit != sixteenBit)
    {
        for (size_t i = 0; i < 4; ++i)
        {
            const auto& h = history[i];
            auto& b = biquad[i];
            b.s1 = b.n1 * h.x1 - b.a1 * h.y1 - b.a2 * h.y2;
            b.s2 = -b.a2 * h.y1;
            auto& c = cascade[i];
            c.y1 = c.u < 1.0 ? (h.y1 - c.u * h.y2) / (1.0 - c.u) : 0.0;
        }
    }
}

void MLCore::process (const float* in, float* outL, float* outR, int n)
{
    if (n <= 0)
        return;
    if (lines.empty())
    {
        std::fill (outL, outL + n, 0.0f);
        std::fill (outR, outR + n, 0.0f);
        return;
    }
    const auto runFor = [&]<bool longSet>()
    {
        withPass (
            [&]<Storage storage, bool wide>()
            {
                if constexpr (wide)
                    runAvx2<storage, longSet> (in, outL, outR, n);
                else
                    run<storage, longSet> (in, outL, outR, n);
            });
    };
    if (isLong)
        runFor.template operator()<true>();
    else
        runFor.template operator()<false>();
}

} // namespace sv::dsp

// The block pass, once per instruction set.
#define SV_CORE_PASS "dsp/MLCoreRun.inl"
#define SV_CORE_LANES
#include "dsp/CorePasses.inc"
