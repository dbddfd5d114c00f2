// The body of ECore's block pass, compiled once per quantiser through dsp/CorePasses.inc.

template <ECore::Storage storage> void ECore::SV_RUN (const float* in, float* outL, float* outR, int n)
{
    using gen::e::loopLength;
    using gen::e::movingTaps;
    using gen::e::staticReadDelay;
    using gen::e::staticReadGain;

    const std::array<NodeScale, nodeCount> scales = nodeScale;
    const auto put = [this, &scales] (double v, int node) -> double
    {
        if constexpr (storage == Storage::truncated)
            return SV_TRUNCATE (v, scales[(size_t)node]);
        else if constexpr (storage == Storage::rounded)
            return quantise (v, node);
        else
            return v;
    };

    const auto a = (std::uint32_t)advance;
    float* const inputs = inputLine.data();
    float* const d1 = diffuser1.data();
    float* const d2 = diffuser2.data();
    float* const d3 = diffuser3.data();
    float* const lines[3] = {loopLine[0].data(), loopLine[1].data(), loopLine[2].data()};
    const auto input = [inputs, a] (std::uint32_t h, std::uint32_t delay) -> double
    { return inputs[(h - (delay - a)) & 2047u]; };

    // Each chunk runs in passes over its samples (input and diffusers, loops, moving taps and
    // outputs), so that the independent work of neighbouring samples overlaps; every later
    // read reaches further back than a chunk.
    constexpr int chunk = 128;
    double diffused[chunk];
    double staticSums[chunk];
    double tapSumR[chunk];
    double tapSumL[chunk];

    for (int start = 0; start < n; start += chunk)
    {
        const int count = std::min (chunk, n - start);
        const auto first = (std::uint32_t)writePos;

        for (int s = 0; s < count; ++s)
        {
            const auto h = (first + (std::uint32_t)s) & 4095u;
            inputs[h & 2047u] = in[start + s];
            const double s0 = input (h, 64);

            const double r1 = d1[(h - 46u) & 63u];
            const double v1 = s0 + diffCoeff1 * r1;
            d1[h & 63u] = (float)put (v1, 0);
            diffused[s] = r1 - diffCoeff1 * v1;
        }
        // Each diffuser reads its own memory further back than it writes, so it runs as a pass of its own.
        for (int s = 0; s < count; ++s)
        {
            const auto h = (first + (std::uint32_t)s) & 4095u;
            const double r2 = d2[(h - 146u) & 255u];
            const double v2 = diffused[s] + diffCoeff2 * r2;
            d2[h & 255u] = (float)put (v2, 1);
            diffused[s] = r2 - diffCoeff2 * v2;
        }
        for (int s = 0; s < count; ++s)
        {
            const auto h = (first + (std::uint32_t)s) & 4095u;
            const double r3 = d3[(h - 392u) & 511u];
            const double v3 = diffused[s] + diffCoeff3 * r3;
            d3[h & 511u] = (float)put (v3, 2);
            diffused[s] = r3 - diffCoeff3 * v3;
        }

        // The loops are independent of each other: one pass each, with its states held locally.
        std::fill (staticSums, staticSums + count, 0.0);
        const auto runLoop = [&] (size_t i)
        {
            float* const line = lines[i];
            const LoopFilter f = loopFilter[i];
            LoopCascade c = loopCascade[i];
            FilterState state = loopState[i];
            FilterState st = staticState[i];
            const int node = 3 + (int)i;
            const auto length = (std::uint32_t)loopLength[i];
            const auto readDelay = (std::uint32_t)staticReadDelay[i];
            const double readGain = staticReadGain[i];

            for (int s = 0; s < count; ++s)
            {
                const auto h = (first + (std::uint32_t)s) & 4095u;
                const auto back = h - length;
                const double x0 = line[back & 4095u];
                const double x1 = line[(back - 1u) & 4095u];
                double l;
                if constexpr (storage == Storage::exact)
                {
                    l = f.n0 * x0 + f.n1 * x1 + f.a * state.y1 + f.b * state.y2;
                }
                else
                {
                    const double w = put (c.c0 * x0 + c.c1 * x1 + c.p * c.y1state, node);
                    c.y1state = w;
                    l = put ((1.0 - c.u) * w + c.u * state.y1, node);
                }
                state.y2 = state.y1;
                state.y1 = l;

                const auto at = h - readDelay;
                const double z0 = line[at & 4095u];
                const double z1 = line[(at - 1u) & 4095u];
                const double sr = f.n0 * z0 + f.n1 * z1 + f.a * st.y1 + f.b * st.y2;
                st.y2 = st.y1;
                st.y1 = sr;
                staticSums[s] += sr * readGain;

                line[h & 4095u] = (float)put (diffused[s] - l, node);
            }
            loopCascade[i].y1state = c.y1state;
            loopState[i] = state;
            staticState[i] = st;
        };
#if defined(SV_SSE2)
        // Loops 0 and 1 as the two lanes of one pass.
        if constexpr (storage != Storage::rounded)
        {
            const auto lanes = [] (double a, double b) { return _mm_setr_pd (a, b); };
            const auto split = [] (__m128d v, double& a, double& b)
            {
                _mm_storel_pd (&a, v);
                _mm_storeh_pd (&b, v);
            };
            const LoopFilter& f0 = loopFilter[0];
            const LoopFilter& f1 = loopFilter[1];
            const LoopCascade& k0 = loopCascade[0];
            const LoopCascade& k1 = loopCascade[1];
            const __m128d n0 = lanes (f0.n0, f1.n0), n1 = lanes (f0.n1, f1.n1);
            const __m128d fa = lanes (f0.a, f1.a), fb = lanes (f0.b, f1.b);
            const __m128d c0 = lanes (k0.c0, k1.c0), c1 = lanes (k0.c1, k1.c1), cp = lanes (k0.p, k1.p);
            const __m128d cu = lanes (k0.u, k1.u), rest = lanes (1.0 - k0.u, 1.0 - k1.u);
            const __m128d reciprocal = lanes (scales[3].reciprocal, scales[4].reciprocal);
            const __m128d step = lanes (scales[3].step, scales[4].step);
            const __m128d readGain = lanes (staticReadGain[0], staticReadGain[1]);
            __m128d w1 = lanes (k0.y1state, k1.y1state);
            __m128d y1 = lanes (loopState[0].y1, loopState[1].y1), y2 = lanes (loopState[0].y2, loopState[1].y2);
            __m128d z1 = lanes (staticState[0].y1, staticState[1].y1);
            __m128d z2 = lanes (staticState[0].y2, staticState[1].y2);
            float* const line0 = lines[0];
            float* const line1 = lines[1];
            const auto length0 = (std::uint32_t)loopLength[0], length1 = (std::uint32_t)loopLength[1];
            const auto read0 = (std::uint32_t)staticReadDelay[0], read1 = (std::uint32_t)staticReadDelay[1];

            // Loop 2 in the same pass, so that its chain overlaps the pair's.
            float* const line2 = lines[2];
            const LoopFilter g = loopFilter[2];
            LoopCascade k2 = loopCascade[2];
            FilterState state2 = loopState[2];
            FilterState static2 = staticState[2];
            const auto length2 = (std::uint32_t)loopLength[2];
            const auto read2 = (std::uint32_t)staticReadDelay[2];
            const double readGain2 = staticReadGain[2];

            if constexpr (storage == Storage::truncated)
            {
                // Skewed by one sample: step s runs the shelves of sample s and the rest of sample
                // s - 1, which are independent of each other.
                for (int s = 0; s <= count; ++s)
                {
                    if (s > 0)
                    {
                        const int j = s - 1;
                        const auto h = (first + (std::uint32_t)j) & 4095u;
                        const double l2 = put ((1.0 - k2.u) * k2.y1state + k2.u * state2.y1, 5);
                        state2.y2 = state2.y1;
                        state2.y1 = l2;
                        const auto at = h - read2;
                        const double zs0 = line2[at & 4095u];
                        const double zs1 = line2[(at - 1u) & 4095u];
                        const double sr2 = g.n0 * zs0 + g.n1 * zs1 + g.a * static2.y1 + g.b * static2.y2;
                        static2.y2 = static2.y1;
                        static2.y1 = sr2;
                        line2[h & 4095u] = (float)put (diffused[j] - l2, 5);

                        const __m128d l =
                            SV_TRUNCATE2 (_mm_add_pd (_mm_mul_pd (rest, w1), _mm_mul_pd (cu, y1)), reciprocal, step);
                        y2 = y1;
                        y1 = l;
                        const __m128d q0 = lanes (line0[(h - read0) & 4095u], line1[(h - read1) & 4095u]);
                        const __m128d q1 = lanes (line0[(h - read0 - 1u) & 4095u], line1[(h - read1 - 1u) & 4095u]);
                        const __m128d sr = _mm_add_pd (
                            _mm_add_pd (_mm_add_pd (_mm_mul_pd (n0, q0), _mm_mul_pd (n1, q1)), _mm_mul_pd (fa, z1)),
                            _mm_mul_pd (fb, z2));
                        z2 = z1;
                        z1 = sr;
                        const __m128d weighted = _mm_mul_pd (sr, readGain);
                        staticSums[j] =
                            ((0.0 + _mm_cvtsd_f64 (weighted)) + _mm_cvtsd_f64 (_mm_unpackhi_pd (weighted, weighted))) +
                            sr2 * readGain2;
                        const __m128d v = SV_TRUNCATE2 (_mm_sub_pd (_mm_set1_pd (diffused[j]), l), reciprocal, step);
                        line0[h & 4095u] = (float)_mm_cvtsd_f64 (v);
                        line1[h & 4095u] = (float)_mm_cvtsd_f64 (_mm_unpackhi_pd (v, v));
                    }
                    if (s < count)
                    {
                        const auto h = (first + (std::uint32_t)s) & 4095u;
                        const auto back = h - length2;
                        const double xs0 = line2[back & 4095u];
                        const double xs1 = line2[(back - 1u) & 4095u];
                        k2.y1state = put (k2.c0 * xs0 + k2.c1 * xs1 + k2.p * k2.y1state, 5);
                        const __m128d x0 = lanes (line0[(h - length0) & 4095u], line1[(h - length1) & 4095u]);
                        const __m128d x1 = lanes (line0[(h - length0 - 1u) & 4095u], line1[(h - length1 - 1u) & 4095u]);
                        w1 = SV_TRUNCATE2 (
                            _mm_add_pd (_mm_add_pd (_mm_mul_pd (c0, x0), _mm_mul_pd (c1, x1)), _mm_mul_pd (cp, w1)),
                            reciprocal, step);
                    }
                }
            }
            else
            {
                for (int s = 0; s < count; ++s)
                {
                    const auto h = (first + (std::uint32_t)s) & 4095u;
                    const auto back = h - length2;
                    const double xs0 = line2[back & 4095u];
                    const double xs1 = line2[(back - 1u) & 4095u];
                    double l2;
                    if constexpr (storage == Storage::exact)
                    {
                        l2 = g.n0 * xs0 + g.n1 * xs1 + g.a * state2.y1 + g.b * state2.y2;
                    }
                    else
                    {
                        const double w = put (k2.c0 * xs0 + k2.c1 * xs1 + k2.p * k2.y1state, 5);
                        k2.y1state = w;
                        l2 = put ((1.0 - k2.u) * w + k2.u * state2.y1, 5);
                    }
                    state2.y2 = state2.y1;
                    state2.y1 = l2;
                    const auto at = h - read2;
                    const double zs0 = line2[at & 4095u];
                    const double zs1 = line2[(at - 1u) & 4095u];
                    const double sr2 = g.n0 * zs0 + g.n1 * zs1 + g.a * static2.y1 + g.b * static2.y2;
                    static2.y2 = static2.y1;
                    static2.y1 = sr2;
                    line2[h & 4095u] = (float)put (diffused[s] - l2, 5);

                    const __m128d x0 = lanes (line0[(h - length0) & 4095u], line1[(h - length1) & 4095u]);
                    const __m128d x1 = lanes (line0[(h - length0 - 1u) & 4095u], line1[(h - length1 - 1u) & 4095u]);
                    __m128d l;
                    if constexpr (storage == Storage::exact)
                    {
                        l = _mm_add_pd (
                            _mm_add_pd (_mm_add_pd (_mm_mul_pd (n0, x0), _mm_mul_pd (n1, x1)), _mm_mul_pd (fa, y1)),
                            _mm_mul_pd (fb, y2));
                    }
                    else
                    {
                        w1 = SV_TRUNCATE2 (
                            _mm_add_pd (_mm_add_pd (_mm_mul_pd (c0, x0), _mm_mul_pd (c1, x1)), _mm_mul_pd (cp, w1)),
                            reciprocal, step);
                        l = SV_TRUNCATE2 (_mm_add_pd (_mm_mul_pd (rest, w1), _mm_mul_pd (cu, y1)), reciprocal, step);
                    }
                    y2 = y1;
                    y1 = l;

                    const __m128d q0 = lanes (line0[(h - read0) & 4095u], line1[(h - read1) & 4095u]);
                    const __m128d q1 = lanes (line0[(h - read0 - 1u) & 4095u], line1[(h - read1 - 1u) & 4095u]);
                    const __m128d sr = _mm_add_pd (
                        _mm_add_pd (_mm_add_pd (_mm_mul_pd (n0, q0), _mm_mul_pd (n1, q1)), _mm_mul_pd (fa, z1)),
                        _mm_mul_pd (fb, z2));
                    z2 = z1;
                    z1 = sr;
                    const __m128d weighted = _mm_mul_pd (sr, readGain);
                    staticSums[s] =
                        ((0.0 + _mm_cvtsd_f64 (weighted)) + _mm_cvtsd_f64 (_mm_unpackhi_pd (weighted, weighted))) +
                        sr2 * readGain2;

                    __m128d v = _mm_sub_pd (_mm_set1_pd (diffused[s]), l);
                    if constexpr (storage == Storage::truncated)
                        v = SV_TRUNCATE2 (v, reciprocal, step);
                    line0[h & 4095u] = (float)_mm_cvtsd_f64 (v);
                    line1[h & 4095u] = (float)_mm_cvtsd_f64 (_mm_unpackhi_pd (v, v));
                }
            }
            if constexpr (storage != Storage::exact)
                split (w1, loopCascade[0].y1state, loopCascade[1].y1state);
            split (y1, loopState[0].y1, loopState[1].y1);
            split (y2, loopState[0].y2, loopState[1].y2);
            split (z1, staticState[0].y1, staticState[1].y1);
            split (z2, staticState[0].y2, staticState[1].y2);
            loopCascade[2].y1state = k2.y1state;
            loopState[2] = state2;
            staticState[2] = static2;
        }
        else
#endif
        {
            for (size_t i = 0; i < 3; ++i)
                runLoop (i);
        }

        // The moving taps, one pass each, summed per sample in the taps' order.
#if defined(SV_SSE2)
        // All nine taps in one pass, their phases and delays two at a time.
        if (tapsRunning && storage != Storage::rounded)
        {
            constexpr size_t pairs = (movingTaps.size() + 1) / 2;
            __m128d phase[pairs], step[pairs], centre[pairs];
            std::int32_t pos[pairs * 2] = {};
            for (size_t k = 0; k < pairs; ++k)
            {
                const size_t t0 = 2 * k, t1 = 2 * k + 1;
                const bool second = t1 < movingTaps.size();
                phase[k] = _mm_setr_pd (tapPhase[t0], second ? tapPhase[t1] : 0.0);
                step[k] = _mm_setr_pd (tapStep[t0], second ? tapStep[t1] : 0.0);
                centre[k] = _mm_setr_pd ((double)movingTaps[t0].centre, second ? (double)movingTaps[t1].centre : 0.0);
                pos[t0] = tapPos[t0];
                if (second)
                    pos[t1] = tapPos[t1];
            }
            const __m128d one = _mm_set1_pd (1.0);
            const __m128d half = _mm_set1_pd (0.5);
            const __m128d absMask = _mm_castsi128_pd (_mm_set1_epi64x (0x7fffffffffffffff));
            const __m128d bias = _mm_set1_pd (4503599627370496.0);
            for (int s = 0; s < count; ++s)
            {
                const auto h = (first + (std::uint32_t)s) & 4095u;
                double sumR = 0.0, sumL = 0.0;
#pragma GCC unroll 9
                for (size_t t = 0; t < movingTaps.size(); ++t)
                {
                    const auto& tap = movingTaps[t];
                    const float* const line = lines[tap.line];
                    const auto at = h - (std::uint32_t)pos[t];
                    const double right = line[at & 4095u];
                    const double left = tap.pair ? (double)line[(at - 1u) & 4095u] : right;
                    sumR += right * tap.gainRight;
                    sumL += left * tap.gainLeft;
                }
                tapSumR[s] = sumR;
                tapSumL[s] = sumL;
#pragma GCC unroll 5
                for (size_t k = 0; k < pairs; ++k)
                {
                    __m128d p = _mm_add_pd (phase[k], step[k]);
                    p = _mm_sub_pd (p, _mm_and_pd (_mm_cmpge_pd (p, one), one));
                    phase[k] = p;
                    const __m128d tri =
                        _mm_sub_pd (_mm_mul_pd (_mm_set1_pd (4.0), _mm_and_pd (_mm_sub_pd (p, half), absMask)), one);
                    const __m128d d = _mm_add_pd (centre[k], _mm_mul_pd (_mm_set1_pd (32.0), tri));
                    const __m128i q = _mm_cvttpd_epi32 (_mm_sub_pd (_mm_add_pd (d, bias), bias));
                    pos[2 * k] = _mm_cvtsi128_si32 (q);
                    pos[2 * k + 1] = _mm_cvtsi128_si32 (_mm_shuffle_epi32 (q, 1));
                }
            }
            for (size_t t = 0; t < movingTaps.size(); ++t)
            {
                const __m128d p = phase[t / 2];
                tapPhase[t] = t % 2 == 0 ? _mm_cvtsd_f64 (p) : _mm_cvtsd_f64 (_mm_unpackhi_pd (p, p));
                tapPos[t] = pos[t];
            }
        }
        else
#endif
            if (tapsRunning)
        {
            std::fill (tapSumR, tapSumR + count, 0.0);
            std::fill (tapSumL, tapSumL + count, 0.0);
            for (size_t t = 0; t < movingTaps.size(); ++t)
            {
                const auto& tap = movingTaps[t];
                const float* const line = lines[tap.line];
                double phase = tapPhase[t];
                const double step = tapStep[t];
                std::int32_t pos = tapPos[t];
                for (int s = 0; s < count; ++s)
                {
                    const auto h = (first + (std::uint32_t)s) & 4095u;
                    const auto at = h - (std::uint32_t)pos;
                    const double right = line[at & 4095u];
                    const double left = tap.pair ? (double)line[(at - 1u) & 4095u] : right;
                    tapSumR[s] += right * tap.gainRight;
                    tapSumL[s] += left * tap.gainLeft;

                    phase = phase + step;
                    if (phase >= 1.0)
                        phase -= 1.0;
                    pos = tapDelay (tap.centre, phase);
                }
                tapPhase[t] = phase;
                tapPos[t] = pos;
            }
        }

        for (int s = 0; s < count; ++s)
        {
            const auto h = (first + (std::uint32_t)s) & 4095u;
            if (tapsRunning)
            {
                modOut[0] = 0.9299999999999999 * tapSumR[s] + 0.07 * modOut[0];
                modOut[1] = 0.9299999999999999 * tapSumL[s] + 0.07 * modOut[1];
            }

            const double staticSum = staticSums[s];
            outDelay[h & 511u] = leftScale * prevSum + modOut[1];
            prevSum = staticSum;

            const double right = staticSum + modOut[0] + earlyGain[0] * input (h, 64) + earlyGain[1] * input (h, 493) +
                                 earlyGain[2] * input (h, 782);
            const double left = outDelay[(h - 314u) & 511u] + earlyGain[3] * input (h, 378) +
                                earlyGain[4] * input (h, 807) + earlyGain[5] * input (h, 1096);

            outR[start + s] = (float)(0.77 * right + 0.23 * prevOut[0]);
            outL[start + s] = (float)(0.77 * left + 0.23 * prevOut[1]);
            prevOut = {right, left};
        }
        writePos = (std::int32_t) ((first + (std::uint32_t)count) & 4095u);
    }
}
