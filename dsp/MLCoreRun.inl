// The body of MLCore's block pass, compiled once per quantiser through dsp/CorePasses.inc.

template <MLCore::Storage storage, bool longSet> void MLCore::SV_RUN (const float* in, float* outL, float* outR, int n)
{
    constexpr const TableSet& t = longSet ? tl : tm;
    const NodeScale diffuserScale = nodeScale[0];
    const NodeScale loopScale = nodeScale[1];
    const auto store = [this] (double v, int node, const NodeScale& scale) -> double
    {
        if constexpr (storage == Storage::truncated)
            return SV_TRUNCATE (v, scale);
        else if constexpr (storage == Storage::rounded)
            return quantise (v, node);
        else
            return v;
    };

    const int d1 = t.diffuserDelay[0];
    const int d2 = t.diffuserDelay[1];
    const int d3 = t.diffuserDelay[2];
    const double f = damping;
    const double fRest = 1.0 - f;
    const double ampl = amplGain;
    const double outGain = loopOutGain;
    const auto kernelLength = (int)t.kernel.size();
    const double* const kernel = t.kernel.data();
    float* const line[4] = {lines.data(), lines.data() + lineStride, lines.data() + 2 * lineStride,
                            lines.data() + 3 * lineStride};
    float* const ring = inputRing.data();
    float* const dif1 = diffuser1.data();
    float* const dif2 = diffuser2.data();
    float* const dif3 = diffuser3.data();

    // The signs as doubles, as the products with the taps' values use them.
    double clusterLSign[4], clusterRSign[4], tapLSign[20], tapRSign[20];
    for (size_t j = 0; j < 4; ++j)
    {
        clusterLSign[j] = t.clusterLSign[j];
        clusterRSign[j] = t.clusterRSign[j];
    }
    for (size_t j = 0; j < 20; ++j)
    {
        tapLSign[j] = t.tapLSign[j];
        tapRSign[j] = t.tapRSign[j];
    }

    // Each chunk runs in three passes over its samples (diffusers and clusters, loops, output
    // taps and kernel), so that the independent work of neighbouring samples overlaps; the
    // shortest output tap (480) is longer than a chunk.
    constexpr int chunk = 128;
    double diffused[chunk];
    double clusterL[chunk];
    double clusterR[chunk];
    // The kernel inputs: the outputs before the chunk, then the chunk's own.
    double historyL[outHistorySize + chunk];
    double historyR[outHistorySize + chunk];
    double outputL[chunk];
    double outputR[chunk];
    double cosPhis[chunk];
    double sinPhis[chunk];

    for (int start = 0; start < n; start += chunk)
    {
        const int count = std::min (chunk, n - start);
        const int first = writePos;

        // The rotation of this sample: the oscillator steps only while it runs.
        const auto rotation = [this] (double& cosPhi, double& sinPhi)
        {
            if (oscRunning)
            {
                const double s = oscSin * oscStepCos + oscCos * oscStepSin;
                const double c = oscCos * oscStepCos - oscSin * oscStepSin;
                const double norm = 1.5 - 0.5 * (s * s + c * c);
                oscSin = s * norm;
                oscCos = c * norm;
                const double phi = rotationDepth * oscSin;
                oscAngle = phi;
                const double p2 = phi * phi;
                cosPhi =
                    1.0 +
                    p2 * (-1.0 / 2.0 +
                          p2 * (1.0 / 24.0 + p2 * (-1.0 / 720.0 +
                                                   p2 * (1.0 / 40320.0 + p2 * (-1.0 / 3628800.0 + p2 / 479001600.0)))));
                sinPhi =
                    phi *
                    (1.0 + p2 * (-1.0 / 6.0 +
                                 p2 * (1.0 / 120.0 + p2 * (-1.0 / 5040.0 + p2 * (1.0 / 362880.0 - p2 / 39916800.0)))));
            }
        };
        // Each diffuser reads its own memory further back than it writes, so it runs as a pass of its own.
        for (int i = 0; i < count; ++i)
        {
            const int m = (first + i) & lineMask;
            const float xs = in[start + i];
            const double x = xs;
            ring[(size_t)(m & ringMask)] = xs;

            const double r1 = dif1[(size_t)((m - d1) & diffuserMask)];
            const double v1 = x - g * r1;
            dif1[(size_t)(m & diffuserMask)] = (float)store (v1, 0, diffuserScale);
            diffused[i] = r1 + g * v1;

            double cL = 0.0;
            double cR = 0.0;
            for (size_t j = 0; j < 4; ++j)
            {
                cL += clusterLSign[j] * (double)ring[(size_t)((m - t.clusterLDelay[j]) & ringMask)];
                cR += clusterRSign[j] * (double)ring[(size_t)((m - t.clusterRDelay[j]) & ringMask)];
            }
            clusterL[i] = cL;
            clusterR[i] = cR;

            // The rotations do not depend on the signal.
            cosPhis[i] = 1.0;
            sinPhis[i] = 0.0;
            rotation (cosPhis[i], sinPhis[i]);
        }
        for (int i = 0; i < count; ++i)
        {
            const int m = (first + i) & lineMask;
            const double r2 = dif2[(size_t)((m - d2) & diffuserMask)];
            const double v2 = diffused[i] - g * r2;
            dif2[(size_t)(m & diffuserMask)] = (float)store (v2, 0, diffuserScale);
            diffused[i] = r2 + g * v2;
        }
        for (int i = 0; i < count; ++i)
        {
            const int m = (first + i) & lineMask;
            const double r3 =
                f * dif3[(size_t)((m - d3 - 1) & diffuserMask)] + fRest * dif3[(size_t)((m - d3) & diffuserMask)];
            const double v3 = diffused[i] - g * r3;
            dif3[(size_t)(m & diffuserMask)] = (float)store (v3, 0, diffuserScale);
            diffused[i] = r3 + g * v3;
        }

#if defined(SV_SSE2)
        // Loops 0 and 1, and 2 and 3, as the two lanes of one pair each.
        if constexpr (storage != Storage::rounded)
        {
            const auto lanes = [] (double a, double b) { return _mm_setr_pd (a, b); };
            const __m128d reciprocal = _mm_set1_pd (loopScale.reciprocal);
            const __m128d step = _mm_set1_pd (loopScale.step);
            const __m128d gPair = _mm_set1_pd (g);
            const __m128d gSigned = lanes (g, -g);
            const Biquad& bq0 = biquad[0];
            const Biquad& bq1 = biquad[1];
            const Biquad& bq2 = biquad[2];
            const Biquad& bq3 = biquad[3];
            const Cascade& cs0 = cascade[0];
            const Cascade& cs1 = cascade[1];
            const Cascade& cs2 = cascade[2];
            const Cascade& cs3 = cascade[3];
            const __m128d n0A = lanes (bq0.n0, bq1.n0), n0B = lanes (bq2.n0, bq3.n0);
            const __m128d n1A = lanes (bq0.n1, bq1.n1), n1B = lanes (bq2.n1, bq3.n1);
            const __m128d a1A = lanes (bq0.a1, bq1.a1), a1B = lanes (bq2.a1, bq3.a1);
            const __m128d negA2A = lanes (-bq0.a2, -bq1.a2), negA2B = lanes (-bq2.a2, -bq3.a2);
            const __m128d c0A = lanes (cs0.c0, cs1.c0), c0B = lanes (cs2.c0, cs3.c0);
            const __m128d c1A = lanes (cs0.c1, cs1.c1), c1B = lanes (cs2.c1, cs3.c1);
            const __m128d pA = lanes (cs0.p, cs1.p), pB = lanes (cs2.p, cs3.p);
            const __m128d uA = lanes (cs0.u, cs1.u), uB = lanes (cs2.u, cs3.u);
            const __m128d restA = lanes (1.0 - cs0.u, 1.0 - cs1.u), restB = lanes (1.0 - cs2.u, 1.0 - cs3.u);
            __m128d s1A = lanes (bq0.s1, bq1.s1), s1B = lanes (bq2.s1, bq3.s1);
            __m128d s2A = lanes (bq0.s2, bq1.s2), s2B = lanes (bq2.s2, bq3.s2);
            __m128d yA = lanes (cs0.y1, cs1.y1), yB = lanes (cs2.y1, cs3.y1);
            __m128d x1A = lanes (history[0].x1, history[1].x1), x1B = lanes (history[2].x1, history[3].x1);
            __m128d hy1A = lanes (history[0].y1, history[1].y1), hy1B = lanes (history[2].y1, history[3].y1);
            __m128d hy2A = lanes (history[0].y2, history[1].y2), hy2B = lanes (history[2].y2, history[3].y2);

            if constexpr (storage == Storage::truncated)
            {
                // Skewed by one sample: step i runs the shelves of sample i and the rest of sample
                // i - 1, which are independent of each other.
                for (int i = 0; i <= count; ++i)
                {
                    if (i > 0)
                    {
                        const int j = i - 1;
                        const int m = (first + j) & lineMask;
                        const __m128d lA = SV_TRUNCATE2 (_mm_add_pd (_mm_mul_pd (restA, yA), _mm_mul_pd (uA, hy1A)),
                                                            reciprocal, step);
                        const __m128d lB = SV_TRUNCATE2 (_mm_add_pd (_mm_mul_pd (restB, yB), _mm_mul_pd (uB, hy1B)),
                                                            reciprocal, step);
                        hy2A = hy1A;
                        hy2B = hy1B;
                        hy1A = lA;
                        hy1B = lB;
                        const __m128d ps = _mm_mul_pd (gSigned, _mm_add_pd (lA, lB));
                        const __m128d qr = _mm_mul_pd (gPair, _mm_sub_pd (lA, lB));
                        const __m128d rp = _mm_shuffle_pd (qr, ps, 1);
                        const __m128d sq = _mm_shuffle_pd (ps, qr, 1);
                        const __m128d y3 = _mm_set1_pd (diffused[j]);
                        const __m128d c = _mm_set1_pd (cosPhis[j]);
                        const __m128d sn = _mm_set1_pd (sinPhis[j]);
                        const __m128d v01 = SV_TRUNCATE2 (
                            _mm_add_pd (_mm_add_pd (y3, _mm_mul_pd (rp, c)), _mm_mul_pd (sq, sn)), reciprocal, step);
                        const __m128d v23 = SV_TRUNCATE2 (
                            _mm_sub_pd (_mm_add_pd (y3, _mm_mul_pd (sq, c)), _mm_mul_pd (rp, sn)), reciprocal, step);
                        line[0][m] = (float)_mm_cvtsd_f64 (v01);
                        line[1][m] = (float)_mm_cvtsd_f64 (_mm_unpackhi_pd (v01, v01));
                        line[2][m] = (float)_mm_cvtsd_f64 (v23);
                        line[3][m] = (float)_mm_cvtsd_f64 (_mm_unpackhi_pd (v23, v23));
                    }
                    if (i < count)
                    {
                        const int m = (first + i) & lineMask;
                        const __m128d wA =
                            lanes (line[0][(m - t.lineDelay[0]) & lineMask], line[1][(m - t.lineDelay[1]) & lineMask]);
                        const __m128d wB =
                            lanes (line[2][(m - t.lineDelay[2]) & lineMask], line[3][(m - t.lineDelay[3]) & lineMask]);
                        yA = SV_TRUNCATE2 (
                            _mm_add_pd (_mm_add_pd (_mm_mul_pd (c0A, wA), _mm_mul_pd (c1A, x1A)), _mm_mul_pd (pA, yA)),
                            reciprocal, step);
                        yB = SV_TRUNCATE2 (
                            _mm_add_pd (_mm_add_pd (_mm_mul_pd (c0B, wB), _mm_mul_pd (c1B, x1B)), _mm_mul_pd (pB, yB)),
                            reciprocal, step);
                        x1A = wA;
                        x1B = wB;
                    }
                }
            }
            else
            {
                for (int i = 0; i < count; ++i)
                {
                    const int m = (first + i) & lineMask;
                    const __m128d wA =
                        lanes (line[0][(m - t.lineDelay[0]) & lineMask], line[1][(m - t.lineDelay[1]) & lineMask]);
                    const __m128d wB =
                        lanes (line[2][(m - t.lineDelay[2]) & lineMask], line[3][(m - t.lineDelay[3]) & lineMask]);
                    __m128d lA, lB;
                    if constexpr (storage == Storage::exact)
                    {
                        lA = _mm_add_pd (_mm_mul_pd (n0A, wA), s1A);
                        lB = _mm_add_pd (_mm_mul_pd (n0B, wB), s1B);
                        s1A = _mm_add_pd (_mm_sub_pd (_mm_mul_pd (n1A, wA), _mm_mul_pd (a1A, lA)), s2A);
                        s1B = _mm_add_pd (_mm_sub_pd (_mm_mul_pd (n1B, wB), _mm_mul_pd (a1B, lB)), s2B);
                        s2A = _mm_mul_pd (negA2A, lA);
                        s2B = _mm_mul_pd (negA2B, lB);
                    }
                    else
                    {
                        yA = SV_TRUNCATE2 (
                            _mm_add_pd (_mm_add_pd (_mm_mul_pd (c0A, wA), _mm_mul_pd (c1A, x1A)), _mm_mul_pd (pA, yA)),
                            reciprocal, step);
                        yB = SV_TRUNCATE2 (
                            _mm_add_pd (_mm_add_pd (_mm_mul_pd (c0B, wB), _mm_mul_pd (c1B, x1B)), _mm_mul_pd (pB, yB)),
                            reciprocal, step);
                        lA = SV_TRUNCATE2 (_mm_add_pd (_mm_mul_pd (restA, yA), _mm_mul_pd (uA, hy1A)), reciprocal,
                                              step);
                        lB = SV_TRUNCATE2 (_mm_add_pd (_mm_mul_pd (restB, yB), _mm_mul_pd (uB, hy1B)), reciprocal,
                                              step);
                    }
                    hy2A = hy1A;
                    hy2B = hy1B;
                    hy1A = lA;
                    hy1B = lB;
                    x1A = wA;
                    x1B = wB;

                    const double cosPhi = cosPhis[i];
                    const double sinPhi = sinPhis[i];

                    // (p, s) and (qd, r) of the butterfly, then the lines' pairs (0, 1) and (2, 3).
                    const __m128d ps = _mm_mul_pd (gSigned, _mm_add_pd (lA, lB));
                    const __m128d qr = _mm_mul_pd (gPair, _mm_sub_pd (lA, lB));
                    const __m128d rp = _mm_shuffle_pd (qr, ps, 1);
                    const __m128d sq = _mm_shuffle_pd (ps, qr, 1);
                    const __m128d y3 = _mm_set1_pd (diffused[i]);
                    const __m128d c = _mm_set1_pd (cosPhi);
                    const __m128d sn = _mm_set1_pd (sinPhi);
                    __m128d v01 = _mm_add_pd (_mm_add_pd (y3, _mm_mul_pd (rp, c)), _mm_mul_pd (sq, sn));
                    __m128d v23 = _mm_sub_pd (_mm_add_pd (y3, _mm_mul_pd (sq, c)), _mm_mul_pd (rp, sn));
                    if constexpr (storage == Storage::truncated)
                    {
                        v01 = SV_TRUNCATE2 (v01, reciprocal, step);
                        v23 = SV_TRUNCATE2 (v23, reciprocal, step);
                    }
                    line[0][m] = (float)_mm_cvtsd_f64 (v01);
                    line[1][m] = (float)_mm_cvtsd_f64 (_mm_unpackhi_pd (v01, v01));
                    line[2][m] = (float)_mm_cvtsd_f64 (v23);
                    line[3][m] = (float)_mm_cvtsd_f64 (_mm_unpackhi_pd (v23, v23));
                }
            }

            const auto split = [] (__m128d v, double& a, double& b)
            {
                _mm_storel_pd (&a, v);
                _mm_storeh_pd (&b, v);
            };
            if constexpr (storage == Storage::exact)
            {
                split (s1A, biquad[0].s1, biquad[1].s1);
                split (s1B, biquad[2].s1, biquad[3].s1);
                split (s2A, biquad[0].s2, biquad[1].s2);
                split (s2B, biquad[2].s2, biquad[3].s2);
            }
            else
            {
                split (yA, cascade[0].y1, cascade[1].y1);
                split (yB, cascade[2].y1, cascade[3].y1);
            }
            split (x1A, history[0].x1, history[1].x1);
            split (x1B, history[2].x1, history[3].x1);
            split (hy1A, history[0].y1, history[1].y1);
            split (hy1B, history[2].y1, history[3].y1);
            split (hy2A, history[0].y2, history[1].y2);
            split (hy2B, history[2].y2, history[3].y2);
        }
        else
#endif
        {
            for (int i = 0; i < count; ++i)
            {
                const int m = (first + i) & lineMask;
                double l[4];
                for (size_t k = 0; k < 4; ++k)
                {
                    const double w = line[k][(m - t.lineDelay[k]) & lineMask];
                    auto& h = history[k];
                    if constexpr (storage == Storage::exact)
                    {
                        auto& b = biquad[k];
                        l[k] = b.n0 * w + b.s1;
                        b.s1 = b.n1 * w - b.a1 * l[k] + b.s2;
                        b.s2 = -b.a2 * l[k];
                    }
                    else
                    {
                        auto& c = cascade[k];
                        const double shelved = store (c.c0 * w + c.c1 * h.x1 + c.p * c.y1, 1, loopScale);
                        c.y1 = shelved;
                        l[k] = store ((1.0 - c.u) * shelved + c.u * h.y1, 1, loopScale);
                    }
                    h.y2 = h.y1;
                    h.y1 = l[k];
                    h.x1 = w;
                }

                const double cosPhi = cosPhis[i];
                const double sinPhi = sinPhis[i];

                const double y3 = diffused[i];
                const double p = g * (l[0] + l[2]);
                const double qd = g * (l[0] - l[2]);
                const double r = g * (l[1] - l[3]);
                const double s = -g * (l[1] + l[3]);
                line[0][m] = (float)store (y3 + r * cosPhi + s * sinPhi, 1, loopScale);
                line[1][m] = (float)store (y3 + p * cosPhi + qd * sinPhi, 1, loopScale);
                line[2][m] = (float)store (y3 + s * cosPhi - r * sinPhi, 1, loopScale);
                line[3][m] = (float)store (y3 + qd * cosPhi - p * sinPhi, 1, loopScale);
            }
        }

        // The kernel's inputs before the chunk, oldest first, ending with the newest.
        const int hpFirst = first & historyMask;
        for (int k = 0; k < outHistorySize; ++k)
        {
            historyL[k] = outHistoryL[(size_t)(hpFirst + k)];
            historyR[k] = outHistoryR[(size_t)(hpFirst + k)];
        }
        int i = 0;
#if defined(SV_SSE2)
        for (float* const l : line)
            std::copy (l, l + linePadding, l + lineSize);
        for (; i + 4 <= count; i += 4)
        {
            const int m = (first + i) & lineMask;
            __m128d l01 = _mm_setzero_pd(), l23 = _mm_setzero_pd(), r01 = _mm_setzero_pd(), r23 = _mm_setzero_pd();
#pragma GCC unroll 20
            for (size_t j = 0; j < 20; ++j)
            {
                const __m128 vl = _mm_loadu_ps (line[t.tapLLoop[j]] + ((m - t.tapLDelay[j]) & lineMask));
                const __m128 vr = _mm_loadu_ps (line[t.tapRLoop[j]] + ((m - t.tapRDelay[j]) & lineMask));
                const __m128d sl = _mm_set1_pd (tapLSign[j]);
                const __m128d sr = _mm_set1_pd (tapRSign[j]);
                l01 = _mm_add_pd (l01, _mm_mul_pd (sl, _mm_cvtps_pd (vl)));
                l23 = _mm_add_pd (l23, _mm_mul_pd (sl, _mm_cvtps_pd (_mm_movehl_ps (vl, vl))));
                r01 = _mm_add_pd (r01, _mm_mul_pd (sr, _mm_cvtps_pd (vr)));
                r23 = _mm_add_pd (r23, _mm_mul_pd (sr, _mm_cvtps_pd (_mm_movehl_ps (vr, vr))));
            }
            const __m128d a = _mm_set1_pd (ampl);
            const __m128d o = _mm_set1_pd (outGain);
            const __m128d vL01 = _mm_add_pd (_mm_mul_pd (_mm_loadu_pd (clusterL + i), a), _mm_mul_pd (o, l01));
            const __m128d vL23 = _mm_add_pd (_mm_mul_pd (_mm_loadu_pd (clusterL + i + 2), a), _mm_mul_pd (o, l23));
            const __m128d vR01 = _mm_add_pd (_mm_mul_pd (_mm_loadu_pd (clusterR + i), a), _mm_mul_pd (o, r01));
            const __m128d vR23 = _mm_add_pd (_mm_mul_pd (_mm_loadu_pd (clusterR + i + 2), a), _mm_mul_pd (o, r23));
            _mm_storeu_pd (historyL + outHistorySize + i, vL01);
            _mm_storeu_pd (historyL + outHistorySize + i + 2, vL23);
            _mm_storeu_pd (historyR + outHistorySize + i, vR01);
            _mm_storeu_pd (historyR + outHistorySize + i + 2, vR23);
        }
        for (int k = 0; k < i; ++k)
        {
            const int hp = (first + k) & historyMask;
            outHistoryL[(size_t)hp] = outHistoryL[(size_t)(hp + outHistorySize)] = historyL[outHistorySize + k];
            outHistoryR[(size_t)hp] = outHistoryR[(size_t)(hp + outHistorySize)] = historyR[outHistorySize + k];
        }
#endif
        for (; i < count; ++i)
        {
            const int m = (first + i) & lineMask;
            double tapsL = 0.0;
            double tapsR = 0.0;
#pragma GCC unroll 20
            for (size_t j = 0; j < 20; ++j)
            {
                tapsL += tapLSign[j] * (double)line[t.tapLLoop[j]][(m - t.tapLDelay[j]) & lineMask];
                tapsR += tapRSign[j] * (double)line[t.tapRLoop[j]][(m - t.tapRDelay[j]) & lineMask];
            }
            const double vL = clusterL[i] * ampl + outGain * tapsL;
            const double vR = clusterR[i] * ampl + outGain * tapsR;
            const int hp = m & historyMask;
            outHistoryL[(size_t)hp] = outHistoryL[(size_t)(hp + outHistorySize)] = vL;
            outHistoryR[(size_t)hp] = outHistoryR[(size_t)(hp + outHistorySize)] = vR;
            historyL[outHistorySize + i] = vL;
            historyR[outHistorySize + i] = vR;
        }

        SV_APPLY_KERNEL (kernel, kernelLength, historyL + outHistorySize, outputL, count);
        SV_APPLY_KERNEL (kernel, kernelLength, historyR + outHistorySize, outputR, count);
        for (int i = 0; i < count; ++i)
        {
            outL[start + i] = (float)outputL[i];
            outR[start + i] = (float)outputR[i];
        }

        writePos = (first + count) & lineMask;
    }
}
