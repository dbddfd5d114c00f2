// The body of SCore's block pass, compiled once per quantiser through dsp/CorePasses.inc.

template <SCore::Storage storage> void SCore::SV_RUN (const float* in, float* outL, float* outR, int n)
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
            return SV_TRUNCATE (value, scale);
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
                            v = SV_TRUNCATE2 (v, reciprocal, step);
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
                            y = SV_TRUNCATE2 (y, reciprocal, step);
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
