/*
 * Computes the loop coefficients of the medium and long reverbs, keeps them in two equivalent
 * filter forms, and sends each block to the pass built for the program, storage mode and
 * instruction set. law is a pure calculation from LF, RT and HF; applyCoefs installs its result as
 * biquad, cascade and storage gains. The input and output history of each loop links the two
 * forms, so setSettings can rebuild their state when the 16-bit switch changes. The constructor
 * loads default coefficients, but process writes silence until prepare has allocated the memories.
 */
#include "dsp/MLCore.h"

#include "dsp/DecayLaw.h"
#include "dsp/MLTables.h"

#include <algorithm>
#include <cmath>

namespace sv::dsp
{
namespace
{
namespace ml = gen::ml;

// The initialisers are matched to TableSet's fields by position, and many neighbours share a type,
// so a swapped pair would still compile. Tap signs and loop numbers are common to both programs.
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
// law finds a damping entry at RT step * 5 + HF step, so each RT step needs exactly five entries.
static_assert (ml::m::dampingStep.size() == ml::m::rtSteps.size() * 5);
static_assert (ml::l::dampingStep.size() == ml::l::rtSteps.size() * 5);

constexpr double loopOutGainM = 0.29649947753396033;
constexpr double loopOutGainL = 0.2981350144470712;
constexpr double rotationDepth = 0.18384776310850237; // 0.13 sqrt 2 rad

// The sizes are powers of two, so an AND with size - 1 wraps an index; any other size would break
// this.
constexpr int lineMask = MLCore::lineSize - 1;
constexpr int diffuserMask = MLCore::diffuserSize - 1;
constexpr int ringMask = MLCore::inputRingSize - 1;
constexpr int historyMask = MLCore::outHistorySize - 1;

// Returns the floor for NaN too, because the comparison is then false.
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
    // The floors keep the logarithm of rt and the divisions by rt and o finite for zero or
    // negative settings.
    lf = atLeast (lf, 0.001);
    rt = atLeast (rt, 0.001);
    hf = atLeast (hf, 0.001);

    Coefs c;

    // Picks the nearest RT step by ratio, not by difference: between steps of 1 and 4, an rt of
    // 2.1 would take 4. A tie keeps the earlier step.
    size_t r = 0;
    for (size_t i = 1; i < t.rtSteps.size(); ++i)
        if (std::abs (std::log (rt / t.rtSteps[i])) < std::abs (std::log (rt / t.rtSteps[r])))
            r = i;
    size_t h = 0;
    for (size_t i = 1; i < t.hfSteps.size(); ++i)
        if (std::abs (hf - t.hfSteps[i]) < std::abs (hf - t.hfSteps[h]))
            h = i;
    c.damping = ml::dampingTable[(size_t)t.dampingStep[r * 5 + h]];

    const auto lfValues = decay::lfLaw (lf, decay::Knots::exact);

    double o = std::max (t.hfFactor * 0.12 / rt, hf);
    if (program == sv::params::Program::L && rt < 2.6)
    {
        // Between 2.2 and 2.6 s the floor of o glides geometrically from 0.4 to 0.48 / 2.6 =
        // 0.185. At rt 2.4, f is 0.521 and the floor about 0.267; below 2.2 it stays at 0.4.
        const double f = std::clamp (std::log (rt / 2.2) / std::log (2.6 / 2.2), 0.0, 1.0);
        o = std::max (o, std::pow (0.4, 1.0 - f) * std::pow (0.48 / 2.6, f));
    }

    const auto rates = decay::rates (lfValues, rt);

    for (size_t i = 0; i < 4; ++i)
    {
        const double q = decay::loopExponent (t.lineDelay[i]);
        auto loop = decay::loopGain (q, rates);
        decay::applyFloor (loop);
        double pole = 0.0;
        if (o < 1.0)
        {
            // The HF gain ratio, its factors in this law's own order.
            const double e = std::pow (10.0, (1.0 / o - 1.0) * q / rt * lfValues.k);
            if (e < 1.0)
                pole = decay::lowpassPole (e, decay::Segment::lower);
        }
        c.loops[i] = {loop.gain, loop.shelf, pole};
    }
    return c;
}

void MLCore::applyCoefs (const Coefs& c)
{
    damping = c.damping;
    coefs = c.loops;

    // The four lines share one storage gain, so the loop with the highest peak decides it.
    double peak = 0.0;
    for (size_t i = 0; i < 4; ++i)
    {
        const auto f = decay::loopFilter (c.loops[i].gain, c.loops[i].shelf, c.loops[i].pole);

        auto& b = biquad[i];
        b.n0 = f.n0;
        b.n1 = f.n1;
        // This form subtracts its feedback terms, so the signs are the reverse of those in ECore's
        // LoopFilter.
        b.a1 = -f.poleSum;
        b.a2 = f.poleProduct;

        auto& cs = cascade[i];
        cs.c0 = f.c0;
        cs.c1 = f.c1;
        cs.p = shelfPole;
        cs.u = f.u;

        peak = std::max (
            peak, decay::peakOfScan ([&f] (double cw)
                                     { return decay::loopSquaredMagnitude (f, cw, decay::LowpassGain::squared); }));
    }
    setNodeGain (1, 0.5 * decay::headroom (peak));
    setNodeGain (0, diffuserNodeGain);
}

// Leaves the coefficients and settings as they are, so settings sent before prepare stay in force.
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
    // Must be cleared along with the filter states; otherwise a later change of the 16-bit switch
    // would rebuild them from outputs of before the reset.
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
    // Comes before the rebuild below, which needs the new coefficients.
    applyCoefs (law (isLong ? sv::params::Program::L : sv::params::Program::M, settings.lf, settings.rt, settings.hf));

    if (wasSixteenBit != sixteenBit)
    {
        for (size_t i = 0; i < 4; ++i)
        {
            const auto& h = history[i];
            auto& b = biquad[i];
            // Gives the state the biquad would hold after its last sample, where the older output
            // has already passed through s2. With n1 = 0.5, x1 = 1, a1 = -0.9, y1 = 2, a2 = 0.2
            // and y2 = 1, s1 is 0.5 + 1.8 - 0.2 = 2.1 and s2 is -0.4.
            b.s1 = b.n1 * h.x1 - b.a1 * h.y1 - b.a2 * h.y2;
            b.s2 = -b.a2 * h.y1;
            auto& c = cascade[i];
            c.y1 = decay::shelfOutputFor (h.y1, h.y2, c.u);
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
    // Makes the program a compile-time choice, so the pass need not test isLong for each sample.
    const auto runFor = [&]<bool longSet>()
    {
        withPass (
            [&]<Storage storage, bool wide>()
            {
                if constexpr (wide)
                {
                    if (simd == SimdPath::avx512)
                        runAvx512<storage, longSet> (in, outL, outR, n);
                    else
                        runAvx2<storage, longSet> (in, outL, outR, n);
                }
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
#define SV_CORE_LANES_AVX512
#include "dsp/CorePasses.inc"
