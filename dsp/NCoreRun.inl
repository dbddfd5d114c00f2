// The body of NCore's block pass, compiled once per quantiser through dsp/CorePasses.inc.

template <NCore::Storage storage> void NCore::SV_RUN (const float* in, float* outL, float* outR, int n)
{
    const auto a = (std::uint32_t) (lookAhead ? advance : 0);
    const auto b = (std::uint32_t) (lookAhead ? maxLookAhead - advance : 0);
    constexpr double g = apCoeff;
    const auto taps = (size_t)tapCount;
    const std::array<NodeScale, nodeCount> scales = nodeScale;
    const auto put = [this, &scales] (double v, int node) -> float
    {
        if constexpr (storage == Storage::truncated)
            return (float)SV_TRUNCATE (v, scales[(size_t)node]);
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
                    v = SV_TRUNCATE2 (v, sideReciprocal, sideStep);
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

            SV_APPLY_KERNEL (kernelL.data(), kernelSize, historyL + 128, sideL, count);
            SV_APPLY_KERNEL (kernelR.data(), kernelSize, historyR + 128, sideR, count);
        }

        for (int s = 0; s < count; ++s)
        {
            outL[start + s] = (float)(sideL[s] + direct[0][s] + direct[1][s] + direct[2][s]);
            outR[start + s] = (float)(sideR[s] + direct[3][s] + direct[4][s] + direct[5][s]);
        }
        writePos = (std::int32_t) ((first + (std::uint32_t)count) & 16383u);
    }
}
