/*
 * Computes the loop filters of a four-cell reverb core from the LF, RT and HF settings and runs
 * its block pass. law picks table bins and builds up to three filter sections and a gain per cell;
 * setSettings keeps that result and derives a second set rounded for 16-bit storage. process then
 * hands the block to the pass matching the storage kind and the instruction set chosen in prepare.
 * Until prepare has allocated the lines, process writes silence.
 */
#include "dsp/SCore.h"

#include "dsp/DecayLaw.h"
#include "dsp/SCoreTables.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace sv::dsp
{
namespace
{
// These masks are ring lengths minus one; prepare allocates mask + 1 samples, a power of two, so
// that masking a position wraps it.
constexpr std::uint32_t cellMask = 2047;
/** Copies of a cell line's first samples after its end, so that neighbouring taps read as one run. */
constexpr std::size_t cellPadding = 7;
constexpr std::uint32_t allpass1Mask = 31;
constexpr std::uint32_t allpass2Mask = 127;
constexpr std::uint32_t allpass3Mask = 255;
constexpr std::uint32_t inputMask = 511;

/** Low shelf with DC gain k and Nyquist gain 1. */
SCore::Section lowShelf (double k)
{
    const auto shelf = decay::lowShelf (k);
    return {shelf.b0, shelf.b1, -decay::shelfPole};
}

// u is the pole and the DC gain is 1: u = 0.3 gives 0.7, 0 and -0.3, and 0.7 / (1 - 0.3) = 1.
SCore::Section onePole (double u) { return {1.0 - u, 0.0, -u}; }

// Rounds to the nearest 1/32768 without limiting the range: 0.3 becomes 9830/32768, and values of
// 1 or more keep their size.
double q15 (double x) { return std::round (x * 32768.0) / 32768.0; }

double pow10 (double x) { return std::pow (10.0, x); }
} // namespace

SCore::SCore() { coefs = law (1.0, 1.0, 1.0); }

void SCore::prepare()
{
    simd = chosenSimdPath();
    for (auto& line : cellLine)
        line.assign (cellMask + 1 + cellPadding, 0.0f);
    allpass1.assign (allpass1Mask + 1, 0.0f);
    allpass2.assign (allpass2Mask + 1, 0.0f);
    allpass3.assign (allpass3Mask + 1, 0.0f);
    inputLine.assign (inputMask + 1, 0.0f);
    sectionState = {};
    writePos = 0;
}

void SCore::clearMemories()
{
    // Covers the padding too, so the copies after the end still match the line's first samples.
    for (auto& line : cellLine)
        std::fill (line.begin(), line.end(), 0.0f);
    std::fill (allpass1.begin(), allpass1.end(), 0.0f);
    std::fill (allpass2.begin(), allpass2.end(), 0.0f);
    std::fill (allpass3.begin(), allpass3.end(), 0.0f);
    std::fill (inputLine.begin(), inputLine.end(), 0.0f);
    sectionState = {};
    writePos = 0;
}

void SCore::reset() { clearMemories(); }

SCore::Coefs SCore::law (double lf, double rt, double hf)
{
    using namespace gen::s;
    using namespace gen::e;

    lf = std::clamp (lf, 0.1, 2.0);
    rt = std::clamp (rt, 0.05, 20.0);
    hf = std::clamp (hf, 0.01, 1.0);

    const int g = lf < 0.2 ? 0 : lf < 0.6324555320336759 ? 1 : lf < 1.4142135623730951 ? 2 : 3;
    static constexpr std::array<double, 7> rtBounds{0.4242640687119285, 0.6928203230275509, 0.8944271909999159,
                                                    1.1832159566199232, 1.5874507866387544, 1.98997487421324,
                                                    2.345207879911715};
    int f = 0;
    // A value equal to a bound goes to the bin above it, and everything from the last bound up
    // lands in bin 7.
    while (f < 7 && !(rt < rtBounds[(std::size_t)f]))
        ++f;
    const int h = hf < 0.30000000000000004 ? 0 : hf < 0.5 ? 1 : hf < 0.8 ? 2 : 3;

    const bool rtOn = decay::nearStep (rt, rtSteps[(std::size_t)f]);
    if (rtOn)
        rt = rtSteps[(std::size_t)f];
    const bool hfOn = decay::nearStep (hf, hfSteps[(std::size_t)h]);
    const double v = hfOn ? hfSteps[(std::size_t)h] : hf;
    const bool lfOn = decay::nearStep (lf, lawLf[(std::size_t)g]);
    const bool allOn = rtOn && hfOn && lfOn;

    // J numbers the LF, RT and HF bins together, F only RT and LF. With all three settings at 1.0,
    // g = 2, f = 3 and h = 3, so J = 64 + 12 + 3 = 79 and F = 12 + 2 = 14.
    const auto J = (std::size_t) (g * 32 + f * 4 + h);
    const auto F = (std::size_t) (f * 4 + g);
    const int kind = cellKind[J];

    auto dcKnots = lawLf_dc;
    for (std::size_t k = 0; k < 4; ++k)
        if (foldLfRtClip[(std::size_t)f * 4 + k] != 0)
            dcKnots[k] = foldLfDc[(std::size_t)f][k];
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

    const auto lfValues = decay::lfLaw (lf, decay::Knots::near, dcKnots);
    const double hi = lfValues.hi, dc = lfValues.dc, k = lfValues.k;
    const auto rates = decay::rates (lfValues, rt);
    const double rLf = rates.rLf;
    // The RT term puts a lower bound on v for short decays: with v = 0.5, rt = 1 gives e = 1,
    // while rt = 0.2 raises v to 0.6 and gives e = 0.667.
    const double e = 1.0 / std::max (0.12 / rt, v) - 1.0;

    Coefs result;
    for (std::size_t i = 0; i < 4; ++i)
    {
        auto& cell = result.cells[i];
        const double L = loopDelay[i];
        const double T = L / deviceRate;
        // Divided by a reverb time this is the log10 of the loop gain for a 60 dB decay: T = 0.05
        // s at 1 s gives 10^-0.15, or -3 dB per pass.
        const double Q = -3.0 * T;
        int n = 0;

        auto [R, s] = decay::loopGain (Q, rates);
        if (hi > dc && kind == 2)
        {
            const double S = 20.0 * std::log10 (R * s);
            const double U = 20.0 * std::log10 (cellFloorF0[J]);
            const double C = cellFloorC[J];
            const double X = S - U + C;
            // A soft floor in dB for the low-frequency loop gain. With U = -20 and C = 2, S = -30
            // gives X = -8 and W = 1, so the level is 2 - 22 = -20, the floor itself; far above it
            // W fades to 0 and S stands. Dividing by R leaves only the shelf's share.
            const double W = std::exp (-std::max (X, 0.0) / cellFloorTau[J]);
            cell.sections[(std::size_t)n++] = lowShelf (pow10 ((W * C + std::max (U - C, S)) / 20.0) / R);
        }
        else if (hi != dc)
        {
            const double G = gamma * 60.0 * T / rLf;
            const bool belowFloor = decay::lowerToFloor (R, s, floorA, beta);
            // Applied before the shelf, the G correction cancels out of floorA / R, so a loop held
            // at the floor keeps its DC gain and only the highs move. Applied after it, as the
            // late case does, it shifts both.
            if (belowFloor && gamma != 0.0 && !late)
                R = R * pow10 (G / 20.0);
            cell.sections[(std::size_t)n++] = lowShelf (std::max (floorA / R, s));
            if (belowFloor && gamma != 0.0 && late)
                R = R * pow10 (G / 20.0);
        }

        if (v < 1.0)
        {
            const double u = allOn && cellPolesOn[J] != 0
                                 ? cellPoles[J][i]
                                 : decay::lowpassPole (pow10 (Q / rt * k * e), decay::Segment::upper);
            cell.sections[(std::size_t)n++] = onePole (u);
        }

        if (foldLfRtOn[F] != 0)
        {
            double V = foldLfRtB[F] * rt + foldLfRtA[F];
            // With the clip flag set, the RT trim stops at zero instead of changing sign: A = 0.6
            // and B = -0.4 give V = 0.2 at rt = 1, but 0 rather than -0.2 at rt = 2.
            if (foldLfRtA[F] * V <= 0.0 && foldLfRtClip[F] != 0)
                V = 0.0;
            R = R * pow10 (V * (60.0 / rLf) * L / (20.0 * deviceRate));
        }

        // Added in every case, so each cell has at least one section; setSettings relies on this
        // when it folds the gain into sections[0].
        cell.sections[(std::size_t)n++] = lowShelf (pow10 (cellLoopDcDb[J][i] / 20.0));
        cell.gain = R * pow10 (cellLoopGainDb[J][i] / 20.0);
        cell.count = n;
    }
    result.ap3Frac = ap230BSteps[(std::size_t)ap230Step[(std::size_t)f * 4 + (std::size_t)h]];
    return result;
}

void SCore::setSettings (const Settings& settings)
{
    sixteenBit = settings.sixteenBit;
    coefs = law (settings.lf, settings.rt, settings.hf);
    reflectionGain = settings.ampl / 90.0;

    coefs16 = coefs;
    double sum = 0.0;
    for (auto& cell : coefs16.cells)
    {
        // Scaling only the numerator moves the gain into the first section and leaves its pole
        // alone. This comes before the peak scan, so the peak includes the gain.
        cell.sections[0].b0 *= cell.gain;
        cell.sections[0].b1 *= cell.gain;
        cell.gain = 1.0;

        const double peak = decay::peakOfScan (
            [&cell] (double c)
            {
                // The sections run in series, so their squared magnitudes multiply; the scan works
                // on the unrounded coefficients.
                double m = 1.0;
                for (int s = 0; s < cell.count; ++s)
                {
                    const auto& sec = cell.sections[(std::size_t)s];
                    m *= decay::sectionSquaredMagnitude (sec.b0, sec.b1, sec.a1, c);
                }
                return m;
            });
        for (int s = 0; s < cell.count; ++s)
        {
            auto& sec = cell.sections[(std::size_t)s];
            sec.b0 = q15 (sec.b0);
            sec.b1 = q15 (sec.b1);
            sec.a1 = q15 (sec.a1);
        }
        sum += 1.0 / decay::headroom (peak);
    }

    ap3Frac16 = q15 (coefs.ap3Frac);
    ap3Rest16 = q15 (1.0 - coefs.ap3Frac);
    apGain16 = q15 (allpassGain);

    // The node gain is the reciprocal of the summed 1 / headroom terms: four cells with a headroom
    // of 2 would give a sum of 2 and a gain of 0.5.
    setNodeGain (1, sum > 0.0 ? 1.0 / sum : 1.0);
    setNodeGain (0, diffuserNodeGain);
}

void SCore::process (const float* in, float* outL, float* outR, int n)
{
    if (n <= 0)
        return;
    if (inputLine.empty())
    {
        std::fill (outL, outL + n, 0.0f);
        std::fill (outR, outR + n, 0.0f);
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

namespace
{
/** One output side's twenty signed taps, summed in table order. */
template <const std::array<SCore::Tap, 20>& taps, std::size_t... k>
double tapSum (const float* const* lines, std::uint32_t w, std::index_sequence<k...>)
{
    // The fold runs left to right, which fixes the order of rounding in the sum. Unsigned
    // wrap-around keeps the index valid when the delay exceeds w: w = 5 and a delay of 10 mask to
    // 2043.
    double sum = 0.0;
    ((sum = taps[k].negative ? sum - (double)lines[taps[k].cell][(w - (std::uint32_t)taps[k].delay) & cellMask]
                             : sum + (double)lines[taps[k].cell][(w - (std::uint32_t)taps[k].delay) & cellMask]),
     ...);
    return sum;
}

} // namespace

} // namespace sv::dsp

// The block pass, once per instruction set.
#define SV_CORE_PASS "dsp/SCoreRun.inl"
#define SV_CORE_LANES
#define SV_CORE_LANES_AVX512
#include "dsp/CorePasses.inc"
