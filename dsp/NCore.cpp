#include "dsp/NCore.h"

#include <algorithm>
#include <cmath>

namespace sv::dsp
{
namespace
{
constexpr double apCoeff = 0.7071067811865475;
constexpr double diffuserNodeGain = 0.29289321881345254;
/** Copies of the main line's first samples after its end, so that four neighbouring taps read as one run. */
constexpr std::size_t mainPadding = 3;
constexpr std::uint32_t apInDelay = 124, apTailDelay = 314, apLeftDelay = 180, apRightDelay = 188;
constexpr std::array<std::uint32_t, 3> combDelay{1108, 1254, 1386};
constexpr std::array<double, 14> gateThreshold{685,  1767, 2817, 3835,  4902,  5988,  7005,
                                               7953, 8832, 9642, 10383, 11055, 11658, 12255};
constexpr std::array<std::int32_t, 15> tailFeedByStages{685,  685,  1767, 2817,  3835,  4902,  5988, 6697,
                                                        7953, 8832, 9271, 10383, 11055, 11658, 12255};

double fromDb (double db) { return std::pow (10.0, db / 20.0); }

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
        const double pulse = k == 40 ? 0.3 : 0.0;
        kernelL[k] = 0.7 * gen::n::bkTapsL[k] + pulse;
        kernelR[k] = 0.7 * gen::n::bkTapsR[k] + pulse;
    }
    prepared = true;
    reset();
}

void NCore::reset()
{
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
    int h = 0;
    for (double threshold : gateThreshold)
        if (gate >= threshold)
            ++h;
    const int l = std::min (h, 13);
    tapCount = h == 0 ? 0 : 2 * h - 1;

    const double f = std::clamp (settings.lf, -3.0, 10.0);
    const double w = std::max (0.001, std::abs (f));
    std::array<double, 14> stageDb{};
    double a41 = 0.0, a410 = 0.0, a278 = 0.0, a463 = 0.0, tailDb = 0.0;
    // f = 10 is the flat envelope: every value stays 0 dB.
    if (f >= 0.0 && f < 10.0)
    {
        for (int k = 0; k < 14; ++k)
            stageDb[(size_t)k] = -60.0 * (0.016 + 0.036 * k) / w;
        a410 = -0.24 / w;
        a278 = -0.48 / w;
        a463 = -0.72 / w;
        tailDb = -60.0 * (0.036 * l + 0.016) / w;
    }
    else if (f < 0.0)
    {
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
        const double g = fromDb (stageDb[(size_t)((j + 1) / 2)]);
        tapDelayL[i] = gen::n::mainDelayL[i] + 1;
        tapDelayR[i] = gen::n::mainDelayR[i] + 1;
        tapGainL[i] = gen::n::mainSignL[i] * g;
        tapGainR[i] = gen::n::mainSignR[i] * g;
    }
    setNodeGain (1, sumNodeGain (tapGainL, tapCount));
    setNodeGain (2, sumNodeGain (tapGainR, tapCount));

    const double t = std::clamp (settings.hf, 0.0, 2.0);
    if (tailWasOn && !(t > 0.0))
        clearTail();
    tailOn = tailWasOn = t > 0.0;
    if (!tailOn)
        return;

    tailFeed = tailFeedByStages[(size_t)h];
    tailGain = fromDb (tailDb);

    if (std::abs (t - 0.2) < 1e-9)
        combFeedback = {0.23901, 0.20384, 0.182};
    else
        combFeedback = {std::pow (10.0, -3324.0 / (t * deviceRate)), std::pow (10.0, -3762.0 / (t * deviceRate)),
                        std::pow (10.0, -4158.0 / (t * deviceRate))};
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
    withStorage ([&]<Storage storage>() { run<storage> (in, outL, outR, n); });
}

template <NCore::Storage storage> void NCore::run (const float* in, float* outL, float* outR, int n)
{
    const auto a = (std::uint32_t) (lookAhead ? advance : 0);
    const auto b = (std::uint32_t) (lookAhead ? maxLookAhead - advance : 0);
    constexpr double g = apCoeff;
    const auto taps = (size_t)tapCount;
    const std::array<NodeScale, nodeCount> scales = nodeScale;
    const auto put = [this, &scales] (double v, int node) -> float
    {
        if constexpr (storage == Storage::truncated)
            return (float)truncateToStep (v, scales[(size_t)node]);
        else if constexpr (storage == Storage::rounded)
            return (float)quantise (v, node);
        else
            return (float)v;
    };

    float* const ring = inputRing.data();
    float* const main = mainLine.data();
    const auto line = [main] (std::uint32_t p, std::uint32_t delay) -> double { return main[(p - delay) & 16383u]; };

    std::array<std::uint32_t, 27> readL{}, readR{};
    for (size_t j = 0; j < taps; ++j)
    {
        readL[j] = (std::uint32_t)tapDelayL[j] - a;
        readR[j] = (std::uint32_t)tapDelayR[j] - a;
    }
    std::array<std::uint32_t, 6> directRead{};
    for (size_t k = 0; k < 6; ++k)
        directRead[k] = (std::uint32_t)directDelay[k] + b;

#if defined(SV_SSE2)
    const __m128d gLanes = _mm_set1_pd (g);
    const __m128d sideReciprocal = _mm_setr_pd (scales[1].reciprocal, scales[2].reciprocal);
    const __m128d sideStep = _mm_setr_pd (scales[1].step, scales[2].step);
#endif

    // Each chunk runs in passes over its samples (input side, tap sums, all-passes and tail, kernel), so that
    // the independent work of neighbouring samples overlaps. The direct taps are read in the
    // first pass: the input ring is shorter than a chunk beyond its longest read.
    constexpr int chunk = 128;
    double direct[6][chunk];
    double sideL[chunk], sideR[chunk];
    double sumsL[chunk], sumsR[chunk];
    // The kernel inputs: the 128 before the chunk, then the chunk's own.
    double historyL[128 + chunk], historyR[128 + chunk];

    for (int start = 0; start < n; start += chunk)
    {
        const int count = std::min (chunk, n - start);
        const auto first = (std::uint32_t)writePos;

        for (int s = 0; s < count; ++s)
        {
            const auto p = (first + (std::uint32_t)s) & 16383u;
            const float x = in[start + s];
            ring[p & 511u] = x;
            for (size_t k = 0; k < 6; ++k)
                direct[k][s] = directGain[k] * ring[(p - directRead[k]) & 511u];

            const double r = apIn[(p - apInDelay) & 127u];
            const float v = put ((double)x - g * r, 0);
            apIn[p & 127u] = v;
            main[p & 16383u] = (float)(v * g + r);
        }

        // The tap sums only read the main line, which the first pass has written: a pass of their own.
        int i = 0;
#if defined(SV_SSE2)
        std::copy (main, main + mainPadding, main + 16384);
        for (; i + 4 <= count; i += 4)
        {
            const auto p = (first + (std::uint32_t)i) & 16383u;
            __m128d l01 = _mm_setzero_pd(), l23 = _mm_setzero_pd(), r01 = _mm_setzero_pd(), r23 = _mm_setzero_pd();
            for (size_t j = 0; j < taps; ++j)
            {
                const __m128 vl = _mm_loadu_ps (main + ((p - readL[j]) & 16383u));
                const __m128 vr = _mm_loadu_ps (main + ((p - readR[j]) & 16383u));
                const __m128d gl = _mm_set1_pd (tapGainL[j]);
                const __m128d gr = _mm_set1_pd (tapGainR[j]);
                l01 = _mm_add_pd (l01, _mm_mul_pd (gl, _mm_cvtps_pd (vl)));
                l23 = _mm_add_pd (l23, _mm_mul_pd (gl, _mm_cvtps_pd (_mm_movehl_ps (vl, vl))));
                r01 = _mm_add_pd (r01, _mm_mul_pd (gr, _mm_cvtps_pd (vr)));
                r23 = _mm_add_pd (r23, _mm_mul_pd (gr, _mm_cvtps_pd (_mm_movehl_ps (vr, vr))));
            }
            _mm_storeu_pd (sumsL + i, l01);
            _mm_storeu_pd (sumsL + i + 2, l23);
            _mm_storeu_pd (sumsR + i, r01);
            _mm_storeu_pd (sumsR + i + 2, r23);
        }
#endif
        for (; i < count; ++i)
        {
            const auto p = (first + (std::uint32_t)i) & 16383u;
            double sumL = 0.0, sumR = 0.0;
            for (size_t j = 0; j < taps; ++j)
            {
                sumL += tapGainL[j] * line (p, readL[j]);
                sumR += tapGainR[j] * line (p, readR[j]);
            }
            sumsL[i] = sumL;
            sumsR[i] = sumR;
        }

        for (int s = 0; s < count; ++s)
        {
            const auto p = (first + (std::uint32_t)s) & 16383u;
            double yL, yR;
#if defined(SV_SSE2)
            // Left and right as the two lanes of one sum and one all-pass.
            if constexpr (storage != Storage::rounded)
            {
                const __m128d sum = _mm_setr_pd (sumsL[s], sumsR[s]);
                const __m128d r = _mm_setr_pd (apLeft[(p - apLeftDelay) & 255u], apRight[(p - apRightDelay) & 255u]);
                __m128d v = _mm_sub_pd (sum, _mm_mul_pd (gLanes, r));
                if constexpr (storage == Storage::truncated)
                    v = truncateToStep2 (v, sideReciprocal, sideStep);
                const __m128 stored = _mm_cvtpd_ps (v);
                apLeft[p & 255u] = _mm_cvtss_f32 (stored);
                apRight[p & 255u] = _mm_cvtss_f32 (_mm_shuffle_ps (stored, stored, 1));
                const __m128d y = _mm_add_pd (_mm_mul_pd (_mm_cvtps_pd (stored), gLanes), r);
                yL = _mm_cvtsd_f64 (y);
                yR = _mm_cvtsd_f64 (_mm_unpackhi_pd (y, y));
            }
            else
#endif
            {
                const double sumL = sumsL[s];
                const double sumR = sumsR[s];
                {
                    const double r = apLeft[(p - apLeftDelay) & 255u];
                    const float v = put (sumL - g * r, 1);
                    apLeft[p & 255u] = v;
                    yL = v * g + r;
                }
                {
                    const double r = apRight[(p - apRightDelay) & 255u];
                    const float v = put (sumR - g * r, 2);
                    apRight[p & 255u] = v;
                    yR = v * g + r;
                }
            }

            if (tailOn)
            {
                const auto q = (std::uint32_t)tailPos;
                const double r = apTail[(q - apTailDelay) & 511u];
                const float v = put (line (p, (std::uint32_t)tailFeed - a) - g * r, 0);
                apTail[q & 511u] = v;
                const double u = (v * g + r) * tailGain;
                for (size_t i = 0; i < 3; ++i)
                {
                    auto& c = comb[i];
                    c[q & 2047u] = put (c[(q - combDelay[i]) & 2047u] * combFeedback[i] + u, 3 + (int)i);
                }
                double tailL = 0.0, tailR = 0.0;
                for (size_t k = 0; k < 12; ++k)
                {
                    tailL += combTapGain[k] * comb[k / 4][(q - (std::uint32_t)combTapDelay[k]) & 2047u];
                    tailR += combTapGain[k + 12] * comb[k / 4][(q - (std::uint32_t)combTapDelay[k + 12]) & 2047u];
                }
                yL += tailL;
                yR += tailR;
                tailPos = (std::int32_t) ((q + 1u) & 2047u);
            }
            sideL[s] = yL;
            sideR[s] = yR;
        }

        if (lookAhead)
        {
            const auto hpFirst = (size_t)historyPos;
            for (size_t k = 0; k < 128; ++k)
            {
                historyL[k] = kernelHistoryL[hpFirst + k];
                historyR[k] = kernelHistoryR[hpFirst + k];
            }
            for (int s = 0; s < count; ++s)
            {
                const auto hp = (size_t)((hpFirst + (size_t)s) & 127u);
                kernelHistoryL[hp] = kernelHistoryL[hp + 128] = sideL[s];
                kernelHistoryR[hp] = kernelHistoryR[hp + 128] = sideR[s];
                historyL[128 + s] = sideL[s];
                historyR[128 + s] = sideR[s];
            }
            historyPos = (std::int32_t) ((hpFirst + (size_t)count) & 127u);

            applyKernel (kernelL.data(), kernelSize, historyL + 128, sideL, count);
            applyKernel (kernelR.data(), kernelSize, historyR + 128, sideR, count);
        }

        for (int s = 0; s < count; ++s)
        {
            outL[start + s] = (float)(sideL[s] + direct[0][s] + direct[1][s] + direct[2][s]);
            outR[start + s] = (float)(sideR[s] + direct[3][s] + direct[4][s] + direct[5][s]);
        }
        writePos = (std::int32_t) ((first + (std::uint32_t)count) & 16383u);
    }
}
} // namespace sv::dsp
