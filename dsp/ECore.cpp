/*
 * Turns the reverb settings into loop filters, early gains and storage gains, and hands each block
 * to a scalar, AVX2 or AVX-512 pass. prepare sizes the memories, installs default settings and
 * clears the state; until it has run, process writes silence. setSettings leaves the audio
 * memories alone, while reset clears them and keeps the coefficients.
 */
#include "dsp/ECore.h"

#include "dsp/DecayLaw.h"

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

// Each entry is one minus the diffuser coefficient of the same number, such as 1 - 0.70764 =
// 0.29236, so the two sets must change together.
constexpr double nodeGainDiffuser[3]{0.2923604194054552, 0.28964355358031446, 0.2902406294846752};
} // namespace

void ECore::prepare()
{
    simd = chosenSimdPath();
    inputLine.assign (2048, 0.0f);
    diffuser1.assign (64, 0.0f);
    diffuser2.assign (256, 0.0f);
    diffuser3.assign (512, 0.0f);
    // The farthest moving tap is centred at 2814 and swings 32 samples, so its delay reaches 2846
    // and fits in 4096. The shorter memories have sizes that divide 4096, so one write position
    // can serve them all.
    for (auto& line : loopLine)
        line.assign (4096, 0.0f);
    outDelay.assign (512, 0.0);

    // Overwrites any settings sent earlier, so a caller must send its own again after prepare.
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
        // Puts the tap where its starting phase lies on the triangle: centre 641 and phase 0.04097
        // give an offset of 26.76, hence a delay of 668.
        tapPos[t] = tapDelay (tap.centre, tap.initialPhase);
    }
    modOut = {};
    prevSum = 0.0;
    prevOut = {};
}

void ECore::setAdvance (int a) { advance = std::clamp (a, 0, maxLookAhead); }

void ECore::setSettings (const Settings& settings)
{
    // Read before the new value replaces it, because the cascade is seeded only when the switch
    // goes from off to on.
    const bool wasSixteenBit = sixteenBit;
    sixteenBit = settings.sixteenBit;

    const double rt = std::clamp (settings.rt, 0.4, 5.0);
    const double hf = std::clamp (settings.hf, 0.01, 100.0);
    const double lf = std::clamp (settings.lf, 0.01, 100.0);
    // A short decay raises the lowest HF ratio: at rt 0.4 the floor is 0.6, so an hf of 0.1 acts
    // as 0.6. From 1 upwards u stays 0.
    const double o = std::max (0.24 / rt, hf);
    const auto lfValues = decay::lfLaw (lf, decay::Knots::ends);
    const auto rates = decay::rates (lfValues, rt);

    for (size_t i = 0; i < 3; ++i)
    {
        const double q = decay::loopExponent (gen::e::loopLength[i]);
        auto loop = decay::loopGain (q, rates);
        decay::applyFloor (loop);

        double u = 0.0;
        if (o < 1.0)
        {
            const double e = std::pow (10.0, q / rt * lfValues.k * (1.0 / o - 1.0));
            if (e < 1.0)
                u = decay::lowpassPole (e, decay::Segment::upper);
        }

        const auto f = decay::loopFilter (loop.gain, loop.shelf, u);
        loopFilter[i] = {f.n0, f.n1, f.poleSum, -f.poleProduct};
        auto& cascade = loopCascade[i];
        cascade.c0 = f.c0;
        cascade.c1 = f.c1;
        cascade.p = decay::shelfPole;
        cascade.u = u;

        const double peak = decay::peakOfScan (
            [&f] (double cw) { return decay::loopSquaredMagnitude (f, cw, decay::LowpassGain::twice); });
        setNodeGain (3 + (int)i, decay::headroom (peak));

        // The cascade's inner state that makes the 16-bit form continue the same output.
        if (sixteenBit && !wasSixteenBit)
            cascade.y1state = decay::shelfOutputFor (loopState[i].y1, loopState[i].y2, u);
    }

    for (int i = 0; i < 3; ++i)
        setNodeGain (i, nodeGainDiffuser[i]);

    // An ampl of 80 is unity and a negative one mutes the early taps; 40 gives k = 0.5, so the
    // first right gain is 0.5 and the first left -0.557.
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
