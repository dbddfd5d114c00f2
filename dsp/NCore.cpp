/*
 * Shapes a gated reverb from a set of main-line taps, with an optional tail from three combs.
 * setSettings reads ampl as the gate time, lf as the slope of the envelope and hf as the decay
 * time of the tail, and turns them into tap gains, comb feedback and storage gains. prepare
 * allocates the memories and builds the output kernels; before it, process writes silence. The
 * tail's memories have their own position and clearing routine, because the tail can be switched
 * off while the rest plays on.
 */
#include "dsp/NCore.h"

#include <algorithm>
#include <cmath>

namespace sv::dsp
{
namespace
{
constexpr double apCoeff = 0.7071067811865475;
constexpr double diffuserNodeGain = 0.29289321881345254;
/** Copies of the main line's first samples after its end, so that a group of lanes of a tap reads as one run. */
constexpr std::size_t mainPadding = 7;
constexpr std::uint32_t apInDelay = 124, apTailDelay = 314, apLeftDelay = 180, apRightDelay = 188;
constexpr std::array<std::uint32_t, 3> combDelay{1108, 1254, 1386};
constexpr std::array<double, 14> gateThreshold{685,  1767, 2817, 3835,  4902,  5988,  7005,
                                               7953, 8832, 9642, 10383, 11055, 11658, 12255};
// Indexed by the number of open stages, 0 to 14. Entry h equals threshold h - 1 except at 7 and
// 10, and entry 0 repeats entry 1, so it cannot be derived from the table above.
constexpr std::array<std::int32_t, 15> tailFeedByStages{685,  685,  1767, 2817,  3835,  4902,  5988, 6697,
                                                        7953, 8832, 9271, 10383, 11055, 11658, 12255};

double fromDb (double db) { return std::pow (10.0, db / 20.0); }

// Scales by the sum of absolute gains, the worst case when all taps add up: five taps of gain 1
// give 0.29289 / 5 = 0.0586. With no taps the result is 1.
double sumNodeGain (const std::array<double, 27>& gains, int count)
{
    double sum = 0.0;
    for (int j = 0; j < count; ++j)
        sum += std::abs (gains[(size_t)j]);
    const double g = diffuserNodeGain / std::max (1e-12, sum);
    return g > 0.0 ? std::min (g, 1.0) : 1.0;
}
} // namespace

void NCore::prepare()
{
    simd = chosenSimdPath();
    inputRing.assign (512, 0.0f);
    mainLine.assign (16384 + mainPadding, 0.0f);
    apIn.assign (128, 0.0f);
    apTail.assign (512, 0.0f);
    apLeft.assign (256, 0.0f);
    apRight.assign (256, 0.0f);
    for (auto& c : comb)
        c.assign (2048, 0.0f);
    kernelHistoryL.assign (256, 0.0);
    kernelHistoryR.assign (256, 0.0);
    for (size_t k = 0; k < (size_t)kernelSize; ++k)
    {
        // Blends 0.7 of the table with 0.3 of a single pulse at tap 40, which lets part of the
        // signal through unshaped.
        const double pulse = k == 40 ? 0.3 : 0.0;
        kernelL[k] = 0.7 * gen::n::bkTapsL[k] + pulse;
        kernelR[k] = 0.7 * gen::n::bkTapsR[k] + pulse;
    }
    prepared = true;
    reset();
}

void NCore::reset()
{
    // apTail and the combs are absent here because clearTail empties them.
    for (auto* v : {&inputRing, &mainLine, &apIn, &apLeft, &apRight})
        std::fill (v->begin(), v->end(), 0.0f);
    std::fill (kernelHistoryL.begin(), kernelHistoryL.end(), 0.0);
    std::fill (kernelHistoryR.begin(), kernelHistoryR.end(), 0.0);
    writePos = 0;
    historyPos = 0;
    clearTail();
}

void NCore::clearTail()
{
    std::fill (apTail.begin(), apTail.end(), 0.0f);
    for (auto& c : comb)
        std::fill (c.begin(), c.end(), 0.0f);
    tailPos = 0;
}

void NCore::setAdvance (int a) { advance = std::clamp (a, 0, maxLookAhead); }

void NCore::setSettings (const Settings& settings)
{
    sixteenBit = settings.sixteenBit;
    setNodeGain (0, diffuserNodeGain);

    const double d = std::clamp (settings.ampl, 0.0, 0.5);
    const double gate = (d - 0.024) * deviceRate;
    // Counts the thresholds reached, in samples: a gate of 3000 passes 685, 1767 and 2817, so h is
    // 3.
    int h = 0;
    for (double threshold : gateThreshold)
        if (gate >= threshold)
            ++h;
    const int l = std::min (h, 13);
    // The first stage has one tap and each later one two, so 14 stages give 27 taps, the full size
    // of the gain arrays.
    tapCount = h == 0 ? 0 : 2 * h - 1;

    const double f = std::clamp (settings.lf, -3.0, 10.0);
    const double w = std::max (0.001, std::abs (f));
    std::array<double, 14> stageDb{};
    double a41 = 0.0, a410 = 0.0, a278 = 0.0, a463 = 0.0, tailDb = 0.0;
    // f = 10 is the flat envelope: every value stays 0 dB.
    if (f >= 0.0 && f < 10.0)
    {
        // Falling envelope, 60 dB per w seconds: with w = 1 the first stages lie at -0.96, -3.12
        // and -5.28 dB.
        for (int k = 0; k < 14; ++k)
            stageDb[(size_t)k] = -60.0 * (0.016 + 0.036 * k) / w;
        a410 = -0.24 / w;
        a278 = -0.48 / w;
        a463 = -0.72 / w;
        tailDb = -60.0 * (0.036 * l + 0.016) / w;
    }
    else if (f < 0.0)
    {
        // Rising envelope: the last open stage is at 0 dB and earlier ones lie below it. With w =
        // 1 and h = 3 they are -4.32, -2.16 and 0 dB.
        const double dd = d + 0.012;
        for (int k = 0; k < h; ++k)
            stageDb[(size_t)k] = -60.0 * 0.036 * (h - 1 - k) / w;
        a41 = -60.0 * dd / w;
        a410 = 60.0 * (0.004 - dd) / w;
        a278 = 60.0 * (0.008 - dd) / w;
        a463 = 60.0 * (0.012 - dd) / w;
    }

    directGain = {fromDb (a41), 2.0 * fromDb (a410), fromDb (a463), fromDb (a41), 2.0 * fromDb (a278), -fromDb (a463)};

    for (int j = 0; j < tapCount; ++j)
    {
        const auto i = (size_t)j;
        // (j + 1) / 2 maps tap 0 to stage 0, taps 1 and 2 to stage 1, and so on up to taps 25 and
        // 26 in stage 13.
        const double g = fromDb (stageDb[(size_t)((j + 1) / 2)]);
        tapDelayL[i] = gen::n::mainDelayL[i] + 1;
        tapDelayR[i] = gen::n::mainDelayR[i] + 1;
        tapGainL[i] = gen::n::mainSignL[i] * g;
        tapGainR[i] = gen::n::mainSignR[i] * g;
    }
    setNodeGain (1, sumNodeGain (tapGainL, tapCount));
    setNodeGain (2, sumNodeGain (tapGainR, tapCount));

    const double t = std::clamp (settings.hf, 0.0, 2.0);
    // Clears once, when the tail goes from on to off, so that old comb contents do not sound when
    // it returns.
    if (tailWasOn && !(t > 0.0))
        clearTail();
    tailOn = tailWasOn = t > 0.0;
    if (!tailOn)
        return;

    tailFeed = tailFeedByStages[(size_t)h];
    tailGain = fromDb (tailDb);

    // A time of 0.2 has its own fixed feedback values. For other times the exponent is -3 * delay
    // / (t * deviceRate), with 3324 = 3 * 1108, so each comb falls 60 dB in t seconds.
    if (std::abs (t - 0.2) < 1e-9)
        combFeedback = {0.23901, 0.20384, 0.182};
    else
        combFeedback = {std::pow (10.0, -3324.0 / (t * deviceRate)), std::pow (10.0, -3762.0 / (t * deviceRate)),
                        std::pow (10.0, -4158.0 / (t * deviceRate))};
    // A comb with feedback g can build up to 1 / (1 - g), so its storage gain is 1 - g, such as
    // 0.76099 for 0.23901.
    for (int i = 0; i < 3; ++i)
        setNodeGain (3 + i, std::max (1e-6, 1.0 - combFeedback[(size_t)i]));

    for (size_t i = 0; i < combTapDelay.size(); ++i)
    {
        combTapDelay[i] = gen::n::combTapDelay[i];
        combTapGain[i] = 0.5 * gen::n::combTapSign[i];
    }
}

void NCore::process (const float* in, float* outL, float* outR, int n)
{
    if (!prepared)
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
#define SV_CORE_PASS "dsp/NCoreRun.inl"
#define SV_CORE_LANES
#define SV_CORE_LANES_AVX512
#include "dsp/CorePasses.inc"
