#include "dsp/SCore.h"

#include "dsp/ETables.h"
#include "dsp/SCoreTables.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace sv::dsp
{
namespace
{
constexpr std::uint32_t cellMask = 2047;
/** Copies of a cell line's first samples after its end, so that four neighbouring taps read as one run. */
constexpr std::size_t cellPadding = 3;
constexpr std::uint32_t allpass1Mask = 31;
constexpr std::uint32_t allpass2Mask = 127;
constexpr std::uint32_t allpass3Mask = 255;
constexpr std::uint32_t inputMask = 511;

constexpr double shelfPole = 0.9168830593334408;

/** Low shelf with DC gain k and Nyquist gain 1. */
SCore::Section lowShelf (double k)
{
    return {(k * 0.08311694066655917 + 1.9168830593334407) / 2.0, (k * 0.08311694066655917 - 1.9168830593334407) / 2.0,
            -shelfPole};
}

SCore::Section onePole (double u) { return {1.0 - u, 0.0, -u}; }

double q15 (double x) { return std::round (x * 32768.0) / 32768.0; }

double pow10 (double x) { return std::pow (10.0, x); }

double squared (double x) { return x * x; }

/** The HF pole curve: z to the one-pole lowpass pole. */
double poleOf (double z)
{
    using namespace gen::e;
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

bool onStep (double x, double step) { return std::abs (x - step) <= 1e-6 * step; }
} // namespace

SCore::SCore() { coefs = law (1.0, 1.0, 1.0); }

void SCore::prepare()
{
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
    while (f < 7 && !(rt < rtBounds[(std::size_t)f]))
        ++f;
    const int h = hf < 0.30000000000000004 ? 0 : hf < 0.5 ? 1 : hf < 0.8 ? 2 : 3;

    const bool rtOn = onStep (rt, rtSteps[(std::size_t)f]);
    if (rtOn)
        rt = rtSteps[(std::size_t)f];
    const bool hfOn = onStep (hf, hfSteps[(std::size_t)h]);
    const double v = hfOn ? hfSteps[(std::size_t)h] : hf;
    const bool lfOn = onStep (lf, lawLf[(std::size_t)g]);
    const bool allOn = rtOn && hfOn && lfOn;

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

    double hi, dc, k;
    if (lfOn)
    {
        hi = lawLf_hi[(std::size_t)g];
        dc = dcKnots[(std::size_t)g];
        k = lawLf_k[(std::size_t)g];
    }
    else
    {
        const std::size_t s = lf <= 0.4 ? 0 : lf > 1.0 ? 2 : 1;
        const double t = (std::log (lf) - std::log (lawLf[s])) / (std::log (lawLf[s + 1]) - std::log (lawLf[s]));
        const auto interp = [s, t] (const std::array<double, 4>& y)
        { return std::exp (std::log (y[s]) + t * (std::log (y[s + 1]) - std::log (y[s]))); };
        hi = interp (lawLf_hi);
        dc = interp (dcKnots);
        k = interp (lawLf_k);
    }

    const double rLf = rt * hi;
    const double a = -1.0 / rLf + 1.0 / (rt * dc);
    const double e = 1.0 / std::max (0.12 / rt, v) - 1.0;

    Coefs result;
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
            if (allOn && cellPolesOn[J] != 0)
            {
                u = cellPoles[J][i];
            }
            else
            {
                const double d = std::min (0.999999, squared (pow10 (Q / rt * k * e)));
                const double c0 = 1.0 - 0.046060390040852286 * d;
                const double z = (c0 - std::sqrt (c0 * c0 - (1.0 - d) * (1.0 - d))) / (1.0 - d);
                u = poleOf (z);
            }
            cell.sections[(std::size_t)n++] = onePole (u);
        }

        if (foldLfRtOn[F] != 0)
        {
            double V = foldLfRtB[F] * rt + foldLfRtA[F];
            if (foldLfRtA[F] * V <= 0.0 && foldLfRtClip[F] != 0)
                V = 0.0;
            R = R * pow10 (V * (60.0 / rLf) * L / (20.0 * deviceRate));
        }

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
        cell.sections[0].b0 *= cell.gain;
        cell.sections[0].b1 *= cell.gain;
        cell.gain = 1.0;

        double peak = 0.0;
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
        sum += 1.0 / std::max (1e-6, 1.0 - std::sqrt (peak));
    }

    ap3Frac16 = q15 (coefs.ap3Frac);
    ap3Rest16 = q15 (1.0 - coefs.ap3Frac);
    apGain16 = q15 (allpassGain);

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
    withStorage ([&]<Storage storage>() { run<storage> (in, outL, outR, n); });
}

namespace
{
/** One output side's twenty signed taps, summed in table order. */
template <const std::array<SCore::Tap, 20>& taps, std::size_t... k>
double tapSum (const float* const* lines, std::uint32_t w, std::index_sequence<k...>)
{
    double sum = 0.0;
    ((sum = taps[k].negative ? sum - (double)lines[taps[k].cell][(w - (std::uint32_t)taps[k].delay) & cellMask]
                             : sum + (double)lines[taps[k].cell][(w - (std::uint32_t)taps[k].delay) & cellMask]),
     ...);
    return sum;
}

#if defined(SV_SSE2)
/** tapSum for the four samples from w on, two per lane pair; every sum keeps its order.
    Reads up to cellPadding samples past the end of a line. */
template <const std::array<SCore::Tap, 20>& taps, std::size_t k>
[[gnu::always_inline]] inline void addTap4 (const float* const* lines, std::uint32_t w, __m128d& a, __m128d& b)
{
    constexpr SCore::Tap tap = taps[k];
    const __m128 v = _mm_loadu_ps (lines[tap.cell] + ((w - (std::uint32_t)tap.delay) & cellMask));
    const __m128d lo = _mm_cvtps_pd (v);
    const __m128d hi = _mm_cvtps_pd (_mm_movehl_ps (v, v));
    if constexpr (tap.negative)
    {
        a = _mm_sub_pd (a, lo);
        b = _mm_sub_pd (b, hi);
    }
    else
    {
        a = _mm_add_pd (a, lo);
        b = _mm_add_pd (b, hi);
    }
}

template <const std::array<SCore::Tap, 20>& taps, std::size_t... k>
[[gnu::always_inline]] inline void tapSum4 (const float* const* lines, std::uint32_t w, __m128d& sum01, __m128d& sum23,
                                            std::index_sequence<k...>)
{
    __m128d a = _mm_setzero_pd();
    __m128d b = _mm_setzero_pd();
    (addTap4<taps, k> (lines, w, a, b), ...);
    sum01 = a;
    sum23 = b;
}
#endif
} // namespace

template <SCore::Storage storage> void SCore::run (const float* in, float* outL, float* outR, int n)
{
    constexpr bool quantised = storage != Storage::exact;
    const Coefs& set = quantised ? coefs16 : coefs;
    const double c = quantised ? apGain16 : allpassGain;
    const double b = quantised ? ap3Frac16 : coefs.ap3Frac;
    const double bRest = quantised ? ap3Rest16 : 1.0 - coefs.ap3Frac;
    const double reflection = reflectionGain;
    const auto& delays = gen::s::loopDelay;
    const NodeScale diffuserScale = nodeScale[0];
    const NodeScale cellScale = nodeScale[1];

    const auto store = [this] (double value, int node, const NodeScale& scale) -> double
    {
        if constexpr (storage == Storage::truncated)
            return truncateToStep (value, scale);
        else if constexpr (storage == Storage::rounded)
            return quantise (value, node);
        else
            return value;
    };

    float* const lines[4] = {cellLine[0].data(), cellLine[1].data(), cellLine[2].data(), cellLine[3].data()};
    float* const ap1 = allpass1.data();
    float* const ap2 = allpass2.data();
    float* const ap3 = allpass3.data();
    float* const input = inputLine.data();

    // Each chunk runs in passes over its samples (diffusers and direct taps, cells,
    // output taps), so that the independent work of neighbouring samples overlaps. A chunk
    // is shorter than any distance at which a later pass could read a value that a later
    // sample of the same chunk has already overwritten (2048 - 1853 for the output taps).
    constexpr int chunk = 128;
    double diffused[chunk];
    double directL[chunk];
    double directR[chunk];

    auto w = (std::uint32_t)writePos;
    for (int start = 0; start < n; start += chunk)
    {
        const int count = std::min (chunk, n - start);
        const float* const x0 = in + start;

        // Each diffuser reads its own memory further back than it writes (20, 72 and 230 samples),
        // so it runs as a pass of its own in which neighbouring samples are independent.
        auto p = w;
        for (int i = 0; i < count; ++i)
        {
            const double x = x0[i];
            input[p & inputMask] = x0[i];
            const auto tapIn = [input, p] (std::uint32_t delay) -> double { return input[(p - delay) & inputMask]; };
            directL[i] = reflection * (1.1354864367986472 * x + 1.135576579188382 * tapIn (54) +
                                       1.1359310233429878 * tapIn (194) - 1.1358567503254904 * tapIn (288));
            directR[i] = reflection * (1.1351933353598644 * x + 1.1356925425670752 * tapIn (143) -
                                       1.1360599868393364 * tapIn (194) + 1.1358747731544803 * tapIn (353));

            const double m1 = ap1[(p - 20) & allpass1Mask];
            const float v1 = (float)store (c * m1 + x, 0, diffuserScale);
            ap1[p & allpass1Mask] = v1;
            diffused[i] = m1 - c * v1;
            p = (p + 1) & cellMask;
        }
        p = w;
        for (int i = 0; i < count; ++i)
        {
            const double m2 = ap2[(p - 72) & allpass2Mask];
            const float v2 = (float)store (c * m2 + diffused[i], 0, diffuserScale);
            ap2[p & allpass2Mask] = v2;
            diffused[i] = m2 - c * v2;
            p = (p + 1) & cellMask;
        }
        p = w;
        for (int i = 0; i < count; ++i)
        {
            const double m3 = b * ap3[(p - 231) & allpass3Mask] + bRest * ap3[(p - 230) & allpass3Mask];
            const float v3 = (float)store (c * m3 + diffused[i], 0, diffuserScale);
            ap3[p & allpass3Mask] = v3;
            diffused[i] = m3 - c * v3;
            p = (p + 1) & cellMask;
        }

        // The cells are independent of each other: one pass each, with its states held locally.
        const auto runCell = [&]<int inUse> (std::size_t j)
        {
            const Cell& cell = set.cells[j];
            float* const line = lines[j];
            const auto delay = (std::uint32_t)delays[j];
            const double gain = cell.gain;
            Section sec[inUse];
            double state[inUse];
            for (int k = 0; k < inUse; ++k)
            {
                sec[k] = cell.sections[(std::size_t)k];
                state[k] = sectionState[j][(std::size_t)k];
            }
            auto q = w;
            for (int i = 0; i < count; ++i)
            {
                double t = line[(q - delay) & cellMask];
                // The 16-bit set's gain is 1 (folded into its first section).
                if constexpr (!quantised)
                    t *= gain;
                // Each section's output (quantised at node 1 in 16-bit mode) updates its state
                // and feeds the next.
                for (int k = 0; k < inUse; ++k)
                {
                    const double y = store (sec[k].b0 * t + state[k], 1, cellScale);
                    state[k] = sec[k].b1 * t - sec[k].a1 * y;
                    t = y;
                }
                line[q & cellMask] = (float)store (t + diffused[i], 1, cellScale);
                q = (q + 1) & cellMask;
            }
            for (int k = 0; k < inUse; ++k)
                sectionState[j][(std::size_t)k] = state[k];
        };
#if defined(SV_SSE2)
        // Two cells with the same number of sections run as the two lanes of one pass.
        const auto runPairs = [&]<int inUse, int pairs> (std::size_t j)
        {
            const __m128d reciprocal = _mm_set1_pd (cellScale.reciprocal);
            const __m128d step = _mm_set1_pd (cellScale.step);
            float* line0[pairs];
            float* line1[pairs];
            std::uint32_t delay0[pairs], delay1[pairs];
            __m128d gain[pairs], b0[pairs][inUse], b1[pairs][inUse], a1[pairs][inUse], state[pairs][inUse];
            for (int p = 0; p < pairs; ++p)
            {
                const std::size_t c0 = j + 2 * (std::size_t)p;
                const Cell& cell0 = set.cells[c0];
                const Cell& cell1 = set.cells[c0 + 1];
                line0[p] = lines[c0];
                line1[p] = lines[c0 + 1];
                delay0[p] = (std::uint32_t)delays[c0];
                delay1[p] = (std::uint32_t)delays[c0 + 1];
                gain[p] = _mm_setr_pd (cell0.gain, cell1.gain);
                for (int k = 0; k < inUse; ++k)
                {
                    const auto& s0 = cell0.sections[(std::size_t)k];
                    const auto& s1 = cell1.sections[(std::size_t)k];
                    b0[p][k] = _mm_setr_pd (s0.b0, s1.b0);
                    b1[p][k] = _mm_setr_pd (s0.b1, s1.b1);
                    a1[p][k] = _mm_setr_pd (s0.a1, s1.a1);
                    state[p][k] = _mm_setr_pd (sectionState[c0][(std::size_t)k], sectionState[c0 + 1][(std::size_t)k]);
                }
            }
            // Skewed: in step i, section k takes sample i - k and the store takes sample i - inUse, so
            // within a step every section's work is independent of the others'.
            __m128d out[pairs][inUse];
            for (int p = 0; p < pairs; ++p)
                for (int k = 0; k < inUse; ++k)
                    out[p][k] = _mm_setzero_pd();
            const auto stepAt = [&]<bool edges> (int i)
            {
                for (int p = 0; p < pairs; ++p)
                {
                    if (const int j = i - inUse; !edges || (j >= 0 && j < count))
                    {
                        __m128d v = _mm_add_pd (out[p][inUse - 1], _mm_set1_pd (diffused[j]));
                        if constexpr (quantised)
                            v = truncateToStep2 (v, reciprocal, step);
                        const std::uint32_t q = (w + (std::uint32_t)j) & cellMask;
                        line0[p][q] = (float)_mm_cvtsd_f64 (v);
                        line1[p][q] = (float)_mm_cvtsd_f64 (_mm_unpackhi_pd (v, v));
                    }
                    for (int k = inUse - 1; k >= 0; --k)
                    {
                        const int j = i - k;
                        if (edges && !(j >= 0 && j < count))
                            continue;
                        __m128d t;
                        if (k == 0)
                        {
                            const std::uint32_t q = w + (std::uint32_t)j;
                            t = _mm_setr_pd (line0[p][(q - delay0[p]) & cellMask],
                                             line1[p][(q - delay1[p]) & cellMask]);
                            if constexpr (!quantised)
                                t = _mm_mul_pd (t, gain[p]);
                        }
                        else
                        {
                            t = out[p][k - 1];
                        }
                        __m128d y = _mm_add_pd (_mm_mul_pd (b0[p][k], t), state[p][k]);
                        if constexpr (quantised)
                            y = truncateToStep2 (y, reciprocal, step);
                        state[p][k] = _mm_sub_pd (_mm_mul_pd (b1[p][k], t), _mm_mul_pd (a1[p][k], y));
                        out[p][k] = y;
                    }
                }
            };
            const int last = count + inUse;
            int i = 0;
            for (; i < std::min (inUse, last); ++i)
                stepAt.template operator()<true> (i);
            for (; i < count; ++i)
                stepAt.template operator()<false> (i);
            for (; i < last; ++i)
                stepAt.template operator()<true> (i);
            for (int p = 0; p < pairs; ++p)
                for (int k = 0; k < inUse; ++k)
                {
                    const std::size_t c0 = j + 2 * (std::size_t)p;
                    _mm_storel_pd (&sectionState[c0][(std::size_t)k], state[p][k]);
                    _mm_storeh_pd (&sectionState[c0 + 1][(std::size_t)k], state[p][k]);
                }
        };
#endif
        bool paired[4] = {false, false, false, false};
        std::size_t next = 0;
#if defined(SV_SSE2)
        if constexpr (storage != Storage::rounded)
        {
            // With the same number of sections in every cell, both pairs run in one pass.
            const int inUse = set.cells[0].count;
            const bool alike =
                set.cells[1].count == inUse && set.cells[2].count == inUse && set.cells[3].count == inUse;
            if (alike)
            {
                if (inUse == 1)
                    runPairs.template operator()<1, 2> (0);
                else if (inUse == 2)
                    runPairs.template operator()<2, 2> (0);
                else
                    runPairs.template operator()<3, 2> (0);
                next = 4;
            }
            else
            {
                for (std::size_t j = 0; j < 4; j += 2)
                    if (set.cells[j].count == set.cells[j + 1].count)
                    {
                        const int pairInUse = set.cells[j].count;
                        if (pairInUse == 1)
                            runPairs.template operator()<1, 1> (j);
                        else if (pairInUse == 2)
                            runPairs.template operator()<2, 1> (j);
                        else
                            runPairs.template operator()<3, 1> (j);
                        paired[j] = paired[j + 1] = true;
                    }
            }
        }
#endif
        for (std::size_t j = next; j < 4; ++j)
        {
            if (paired[j])
                continue;
            const int inUse = set.cells[j].count;
            if (inUse == 1)
                runCell.template operator()<1> (j);
            else if (inUse == 2)
                runCell.template operator()<2> (j);
            else
                runCell.template operator()<3> (j);
        }

        float* const l0 = outL + start;
        float* const r0 = outR + start;
        int i = 0;
#if defined(SV_SSE2)
        for (float* const line : lines)
            std::copy (line, line + cellPadding, line + cellMask + 1);
        const __m128d gain = _mm_set1_pd (tapGain);
        for (; i + 4 <= count; i += 4)
        {
            __m128d l01, l23, r01, r23;
            tapSum4<leftTaps> (lines, w, l01, l23, std::make_index_sequence<20>{});
            tapSum4<rightTaps> (lines, w, r01, r23, std::make_index_sequence<20>{});
            const __m128 l =
                _mm_movelh_ps (_mm_cvtpd_ps (_mm_add_pd (_mm_mul_pd (gain, l01), _mm_loadu_pd (directL + i))),
                               _mm_cvtpd_ps (_mm_add_pd (_mm_mul_pd (gain, l23), _mm_loadu_pd (directL + i + 2))));
            const __m128 r =
                _mm_movelh_ps (_mm_cvtpd_ps (_mm_add_pd (_mm_mul_pd (gain, r01), _mm_loadu_pd (directR + i))),
                               _mm_cvtpd_ps (_mm_add_pd (_mm_mul_pd (gain, r23), _mm_loadu_pd (directR + i + 2))));
            _mm_storeu_ps (l0 + i, l);
            _mm_storeu_ps (r0 + i, r);
            w = (w + 4) & cellMask;
        }
#endif
        for (; i < count; ++i)
        {
            const double sumL = tapSum<leftTaps> (lines, w, std::make_index_sequence<20>{});
            const double sumR = tapSum<rightTaps> (lines, w, std::make_index_sequence<20>{});
            l0[i] = (float)(tapGain * sumL + directL[i]);
            r0[i] = (float)(tapGain * sumR + directR[i]);
            w = (w + 1) & cellMask;
        }
    }
    writePos = (std::int32_t)w;
}
} // namespace sv::dsp
