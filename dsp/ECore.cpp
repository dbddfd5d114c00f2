#include "dsp/ECore.h"

#include <algorithm>
#include <cmath>

namespace sv::dsp
{
namespace
{
constexpr double diffCoeff1 = 0.7076395805945448;
constexpr double diffCoeff2 = 0.7103564464196855;
constexpr double diffCoeff3 = 0.7097593705153248;
constexpr double leftScale = 1.1140091476171738;
constexpr double shelfPole = 0.9168830593334408;

struct LfLaw
{
    double hi, dc, k;
};

double logLog (double x, double x0, double x1, double v0, double v1)
{
    const double t = (std::log (x) - std::log (x0)) / (std::log (x1) - std::log (x0));
    const double l0 = std::log (v0);
    return std::exp (l0 + t * (std::log (v1) - l0));
}

LfLaw lfLaw (double lf)
{
    using namespace gen::e;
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
    using namespace gen::e;
    if (z >= 0.856)
        return 0.8465;
    if (z >= 0.837)
        return 0.8518362812701996;
    if (z <= poleKnots.front())
        return std::max (0.0, poleCurve.front());
    size_t j = 1;
    while (poleKnots[j] < z)
        ++j;
    const double t = (z - poleKnots[j - 1]) / (poleKnots[j] - poleKnots[j - 1]);
    return std::max (0.0, poleCurve[j - 1] + t * (poleCurve[j] - poleCurve[j - 1]));
}

constexpr double nodeGainDiffuser[3]{0.2923604194054552, 0.28964355358031446, 0.2902406294846752};
} // namespace

void ECore::prepare()
{
    simd = chosenSimdPath();
    inputLine.assign (2048, 0.0f);
    diffuser1.assign (64, 0.0f);
    diffuser2.assign (256, 0.0f);
    diffuser3.assign (512, 0.0f);
    for (auto& line : loopLine)
        line.assign (4096, 0.0f);
    outDelay.assign (512, 0.0);

    Settings defaults;
    defaults.ampl = 80.0;
    defaults.lf = 1.0;
    defaults.rt = 1.0;
    defaults.hf = 0.9;
    defaults.sixteenBit = false;
    setSettings (defaults);
    reset();
}

void ECore::reset()
{
    std::fill (inputLine.begin(), inputLine.end(), 0.0f);
    std::fill (diffuser1.begin(), diffuser1.end(), 0.0f);
    std::fill (diffuser2.begin(), diffuser2.end(), 0.0f);
    std::fill (diffuser3.begin(), diffuser3.end(), 0.0f);
    for (auto& line : loopLine)
        std::fill (line.begin(), line.end(), 0.0f);
    std::fill (outDelay.begin(), outDelay.end(), 0.0);
    for (auto& c : loopCascade)
        c.y1state = 0.0;
    loopState = {};
    staticState = {};
    writePos = 0;
    tapsRunning = modulate;
    for (size_t t = 0; t < gen::e::movingTaps.size(); ++t)
    {
        const auto& tap = gen::e::movingTaps[t];
        tapPhase[t] = tap.initialPhase;
        tapStep[t] = tap.increment;
        tapPos[t] = tapDelay (tap.centre, tap.initialPhase);
    }
    modOut = {};
    prevSum = 0.0;
    prevOut = {};
}

void ECore::setAdvance (int a) { advance = std::clamp (a, 0, maxLookAhead); }

void ECore::setSettings (const Settings& settings)
{
    const bool wasSixteenBit = sixteenBit;
    sixteenBit = settings.sixteenBit;

    const double rt = std::clamp (settings.rt, 0.4, 5.0);
    const double hf = std::clamp (settings.hf, 0.01, 100.0);
    const double lf = std::clamp (settings.lf, 0.01, 100.0);
    const double o = std::max (0.24 / rt, hf);
    const LfLaw law = lfLaw (lf);

    for (size_t i = 0; i < 3; ++i)
    {
        const double q = -3.0 * gen::e::loopLength[i] / deviceRate;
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
        loopFilter[i] = {gain * (1.0 - u) * b0s, gain * (1.0 - u) * b1s, u + shelfPole, -u * shelfPole};
        auto& cascade = loopCascade[i];
        cascade.c0 = gain * b0s;
        cascade.c1 = gain * b1s;
        cascade.p = shelfPole;
        cascade.u = u;

        double peak = 0.0;
        for (int j = 0; j <= 32; ++j)
        {
            const double cw = std::cos (3.141592653589793 * j / 32.0);
            const double m = (cascade.c0 * cascade.c0 + cascade.c1 * cascade.c1 + 2.0 * cascade.c0 * cascade.c1 * cw) /
                             (1.84067454449265 - 1.8337661186668817 * cw) * (1.0 - u) * (1.0 - u) /
                             (1.0 + u * u - 2.0 * u * cw);
            peak = std::max (peak, m);
        }
        setNodeGain (3 + (int)i, std::max (1e-6, 1.0 - std::sqrt (peak)));

        // The cascade's inner state that makes the 16-bit form continue the same output.
        if (sixteenBit && !wasSixteenBit)
            cascade.y1state = u < 1.0 ? (loopState[i].y1 - u * loopState[i].y2) / (1.0 - u) : 0.0;
    }

    for (int i = 0; i < 3; ++i)
        setNodeGain (i, nodeGainDiffuser[i]);

    const double k = std::max (0.0, settings.ampl) / 80.0;
    earlyGain = {k,
                 -0.7091043911652353 * k,
                 0.5884986303763999 * k,
                 -leftScale * k,
                 0.7091043911652353 * leftScale * k,
                 -0.5884986303763999 * leftScale * k};
}

void ECore::process (const float* in, float* outL, float* outR, int n)
{
    if (inputLine.empty())
    {
        for (int i = 0; i < n; ++i)
            outL[i] = outR[i] = 0.0f;
        return;
    }
    withPass (
        [&]<Storage storage, bool wide>()
        {
            if constexpr (wide)
            {
                if (simd == SimdPath::avx512)
                    runAvx512<storage> (in, outL, outR, n);
                else
                    runAvx2<storage> (in, outL, outR, n);
            }
            else
                run<storage> (in, outL, outR, n);
        });
}

} // namespace sv::dsp

// The block pass, once per instruction set.
#define SV_CORE_PASS "dsp/ECoreRun.inl"
#define SV_CORE_LANES
#define SV_CORE_LANES_AVX512
#include "dsp/CorePasses.inc"
