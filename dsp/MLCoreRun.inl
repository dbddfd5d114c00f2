// The body of MLCore's block pass, written once over the cores' four-lane type and compiled once
// per instruction set through dsp/CorePasses.inc.

template <MLCore::Storage storage, bool longSet> void MLCore::SV_RUN (const float* in, float* outL, float* outR, int n)
{
    // Groups of neighbouring samples in V, the four loops (and the rotations) in V4.
    using V = SV_LANES;
    using V4 = SV_LANES4;
    constexpr int lanes = V::width;
    // The rounding rules other than truncation run one lane at a time.
    constexpr bool inLanes = storage != Storage::rounded;
    constexpr const TableSet& t = longSet ? tl : tm;
    const NodeScale diffuserScale = nodeScale[0];
    const NodeScale loopScale = nodeScale[1];
    const auto store = [&] (double v, int node, const NodeScale& scale) -> double
    {
        if constexpr (storage == Storage::truncated)
            return V::truncateToStep (v, scale);
        else if constexpr (storage == Storage::rounded)
            return quantise (v, node);
        else
            return v;
    };
    const auto storeLanes = []<class L> (L v, const NodeScale& scale) -> L
    {
        if constexpr (storage != Storage::exact)
            return L::truncateToStep (v, L::fill (scale.reciprocal), L::fill (scale.step));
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

    // Each chunk runs in passes over its samples (diffusers and clusters, rotations, loops, output
    // taps and kernel), so that the independent work of neighbouring samples overlaps, four samples
    // to a register where a pass allows it; the shortest output tap (480) is longer than a chunk.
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

    // The rotations: the oscillator steps only while it runs. Its phase is a chain that does not
    // depend on the signal, so it steps in the loops' pass, beside their longer chains; the
    // polynomials of cos phi and sin phi then run in lanes. Every form takes the same operations.
    double phis[chunk];
    double phaseSin = oscSin, phaseCos = oscCos;
    const bool running = oscRunning;
    const double stepSin = oscStepSin, stepCos = oscStepCos;
    // One step of the phasor (held in locals by each loop, so it stays in registers); returns phi.
    const auto oscillate = [stepSin, stepCos] (double& oscS, double& oscC)
    {
        const double s = oscS * stepCos + oscC * stepSin;
        const double c = oscC * stepCos - oscS * stepSin;
        const double norm = 1.5 - 0.5 * (s * s + c * c);
        oscS = s * norm;
        oscC = c * norm;
        return rotationDepth * oscS;
    };
    const auto cosOf = [] (auto p2, auto fill)
    {
        return fill (1.0) +
               p2 * (fill (-1.0 / 2.0) +
                     p2 * (fill (1.0 / 24.0) +
                           p2 * (fill (-1.0 / 720.0) + p2 * (fill (1.0 / 40320.0) + p2 * (fill (-1.0 / 3628800.0) +
                                                                                          p2 / fill (479001600.0))))));
    };
    const auto sinOf = [] (auto phi, auto p2, auto fill)
    {
        return phi * (fill (1.0) +
                      p2 * (fill (-1.0 / 6.0) +
                            p2 * (fill (1.0 / 120.0) + p2 * (fill (-1.0 / 5040.0) +
                                                             p2 * (fill (1.0 / 362880.0) - p2 / fill (39916800.0))))));
    };
    // The loops' outputs of a chunk, fed back once its rotations are known.
    V4 loopOut[chunk];

    for (int start = 0; start < n; start += chunk)
    {
        const int count = std::min (chunk, n - start);
        const int inGroups = inLanes ? count / lanes * lanes : 0;
        const int first = writePos;

        // Each diffuser reads its own memory further back than it writes (by more than a group of
        // lanes), so it runs as a pass of its own.
        int i = 0;
        for (; i < inGroups; i += lanes)
        {
            const int m = (first + i) & lineMask;
            const V x = V::loadFloats (in + start + i);
            x.storeRing (ring, ringMask, (std::uint32_t)m);

            const V r1 = V::loadRing (dif1, diffuserMask, (std::uint32_t) (m - d1));
            const V v1 = x - V::fill (g) * r1;
            storeLanes (v1, diffuserScale).storeRing (dif1, diffuserMask, (std::uint32_t)m);
            (r1 + V::fill (g) * v1).store (diffused + i);

            V cL = V::zero();
            V cR = V::zero();
            for (size_t j = 0; j < 4; ++j)
            {
                cL = cL +
                     V::fill (clusterLSign[j]) * V::loadRing (ring, ringMask, (std::uint32_t) (m - t.clusterLDelay[j]));
                cR = cR +
                     V::fill (clusterRSign[j]) * V::loadRing (ring, ringMask, (std::uint32_t) (m - t.clusterRDelay[j]));
            }
            cL.store (clusterL + i);
            cR.store (clusterR + i);
        }
        for (; i < count; ++i)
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
        }
        for (i = 0; i < inGroups; i += lanes)
        {
            const int m = (first + i) & lineMask;
            const V r2 = V::loadRing (dif2, diffuserMask, (std::uint32_t) (m - d2));
            const V v2 = V::load (diffused + i) - V::fill (g) * r2;
            storeLanes (v2, diffuserScale).storeRing (dif2, diffuserMask, (std::uint32_t)m);
            (r2 + V::fill (g) * v2).store (diffused + i);
        }
        for (; i < count; ++i)
        {
            const int m = (first + i) & lineMask;
            const double r2 = dif2[(size_t)((m - d2) & diffuserMask)];
            const double v2 = diffused[i] - g * r2;
            dif2[(size_t)(m & diffuserMask)] = (float)store (v2, 0, diffuserScale);
            diffused[i] = r2 + g * v2;
        }
        for (i = 0; i < inGroups; i += lanes)
        {
            const int m = (first + i) & lineMask;
            const V r3 = V::fill (f) * V::loadRing (dif3, diffuserMask, (std::uint32_t) (m - d3 - 1)) +
                         V::fill (fRest) * V::loadRing (dif3, diffuserMask, (std::uint32_t) (m - d3));
            const V v3 = V::load (diffused + i) - V::fill (g) * r3;
            storeLanes (v3, diffuserScale).storeRing (dif3, diffuserMask, (std::uint32_t)m);
            (r3 + V::fill (g) * v3).store (diffused + i);
        }
        for (; i < count; ++i)
        {
            const int m = (first + i) & lineMask;
            const double r3 =
                f * dif3[(size_t)((m - d3 - 1) & diffuserMask)] + fRest * dif3[(size_t)((m - d3) & diffuserMask)];
            const double v3 = diffused[i] - g * r3;
            dif3[(size_t)(m & diffuserMask)] = (float)store (v3, 0, diffuserScale);
            diffused[i] = r3 + g * v3;
        }

        // cos phi and sin phi of the chunk's samples from their phases.
        const auto rotations = [&]
        {
            if (!running)
            {
                std::fill (cosPhis, cosPhis + count, 1.0);
                std::fill (sinPhis, sinPhis + count, 0.0);
                return;
            }
            const auto fillLanes = [] (double x) { return V4::fill (x); };
            const auto same = [] (double x) { return x; };
            int j = 0;
            for (; j + V4::width <= count; j += V4::width)
            {
                const V4 phi = V4::load (phis + j);
                const V4 p2 = phi * phi;
                cosOf (p2, fillLanes).store (cosPhis + j);
                sinOf (phi, p2, fillLanes).store (sinPhis + j);
            }
            for (; j < count; ++j)
            {
                const double p2 = phis[j] * phis[j];
                cosPhis[j] = cosOf (p2, same);
                sinPhis[j] = sinOf (phis[j], p2, same);
            }
        };

        if constexpr (inLanes)
        {
            // The four loops as the four lanes of one register.
            const auto across = [] (auto value) { return V4::set (value (0), value (1), value (2), value (3)); };
            const V4 reciprocal = V4::fill (loopScale.reciprocal);
            const V4 step = V4::fill (loopScale.step);
            V4 x1 = across ([&] (size_t k) { return history[k].x1; });
            V4 hy1 = across ([&] (size_t k) { return history[k].y1; });
            V4 hy2 = across ([&] (size_t k) { return history[k].y2; });
            const auto lineOut = [&] (int m)
            {
                return V4::setFloats (
                    line[0][(m - t.lineDelay[0]) & lineMask], line[1][(m - t.lineDelay[1]) & lineMask],
                    line[2][(m - t.lineDelay[2]) & lineMask], line[3][(m - t.lineDelay[3]) & lineMask]);
            };
            // The feedback of one sample. With the butterfly's p, s, qd and r, line k takes
            // y3 + a_k cos phi + b_k sin phi for a = (r, p, s, qd) and b = (s, qd, -r, -p). The lanes
            // hold lines 1, 0, 3 and 2, so that a and b are each one blend of the sums and the
            // differences; every product and its negation is exact.
            float* const feedLine[4] = {line[1], line[0], line[3], line[2]};
            const V4 gSums = V4::set (g, -g, -g, -g);
            const V4 gDiffs = V4::set (g, g, -g, g);
            const auto feedBack = [&] (V4 l, int j)
            {
                const V4 swapped = V4::template pick<2, 3, 0, 1> (l, l);
                const V4 sums = gSums * (l + swapped);   // p, s, -p, s
                const V4 diffs = gDiffs * (l - swapped); // qd, r, qd, -r
                const V4 a = V4::template blend<6> (sums, diffs);
                const V4 b = V4::template blend<9> (sums, diffs);
                const V4 v = V4::fill (diffused[j]) + a * V4::fill (cosPhis[j]) + b * V4::fill (sinPhis[j]);
                storeLanes (v, loopScale).scatterFloats (feedLine, (size_t)((first + j) & lineMask));
            };
            if constexpr (storage == Storage::truncated)
            {
                const V4 c0 = across ([&] (size_t k) { return cascade[k].c0; });
                const V4 c1 = across ([&] (size_t k) { return cascade[k].c1; });
                const V4 pole = across ([&] (size_t k) { return cascade[k].p; });
                const V4 u = across ([&] (size_t k) { return cascade[k].u; });
                const V4 rest = across ([&] (size_t k) { return 1.0 - cascade[k].u; });
                V4 y = across ([&] (size_t k) { return cascade[k].y1; });
                // Skewed by one sample: step i runs the shelves of sample i and the rest of sample
                // i - 1, which are independent of each other.
                double oscS = phaseSin, oscC = phaseCos;
                for (i = 0; i <= count; ++i)
                {
                    if (i > 0)
                    {
                        const V4 l = V4::truncateToStep (rest * y + u * hy1, reciprocal, step);
                        hy2 = hy1;
                        hy1 = l;
                        loopOut[i - 1] = l;
                    }
                    if (i < count)
                    {
                        if (running)
                            phis[i] = oscillate (oscS, oscC);
                        const V4 w = lineOut ((first + i) & lineMask);
                        y = V4::truncateToStep (c0 * w + c1 * x1 + pole * y, reciprocal, step);
                        x1 = w;
                    }
                }
                phaseSin = oscS;
                phaseCos = oscC;
                for (size_t k = 0; k < 4; ++k)
                    cascade[k].y1 = y.lane ((int)k);
            }
            else
            {
                const V4 n0 = across ([&] (size_t k) { return biquad[k].n0; });
                const V4 n1 = across ([&] (size_t k) { return biquad[k].n1; });
                const V4 a1 = across ([&] (size_t k) { return biquad[k].a1; });
                const V4 negA2 = across ([&] (size_t k) { return -biquad[k].a2; });
                V4 s1 = across ([&] (size_t k) { return biquad[k].s1; });
                V4 s2 = across ([&] (size_t k) { return biquad[k].s2; });
                double oscS = phaseSin, oscC = phaseCos;
                for (i = 0; i < count; ++i)
                {
                    if (running)
                        phis[i] = oscillate (oscS, oscC);
                    const V4 w = lineOut ((first + i) & lineMask);
                    const V4 l = n0 * w + s1;
                    s1 = n1 * w - a1 * l + s2;
                    s2 = negA2 * l;
                    hy2 = hy1;
                    hy1 = l;
                    x1 = w;
                    loopOut[i] = l;
                }
                phaseSin = oscS;
                phaseCos = oscC;
                for (size_t k = 0; k < 4; ++k)
                {
                    biquad[k].s1 = s1.lane ((int)k);
                    biquad[k].s2 = s2.lane ((int)k);
                }
            }
            for (size_t k = 0; k < 4; ++k)
            {
                history[k].x1 = x1.lane ((int)k);
                history[k].y1 = hy1.lane ((int)k);
                history[k].y2 = hy2.lane ((int)k);
            }
            rotations();
            for (i = 0; i < count; ++i)
                feedBack (loopOut[i], i);
        }
        else
        {
            if (running)
                for (i = 0; i < count; ++i)
                    phis[i] = oscillate (phaseSin, phaseCos);
            rotations();
            for (i = 0; i < count; ++i)
            {
                const int m = (first + i) & lineMask;
                double l[4];
                for (size_t k = 0; k < 4; ++k)
                {
                    const double w = line[k][(m - t.lineDelay[k]) & lineMask];
                    auto& h = history[k];
                    auto& c = cascade[k];
                    const double shelved = store (c.c0 * w + c.c1 * h.x1 + c.p * c.y1, 1, loopScale);
                    c.y1 = shelved;
                    l[k] = store ((1.0 - c.u) * shelved + c.u * h.y1, 1, loopScale);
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
        for (float* const l : line)
            std::copy (l, l + linePadding, l + lineSize);
        for (i = 0; i + lanes <= count; i += lanes)
        {
            const int m = (first + i) & lineMask;
            V tapsL = V::zero();
            V tapsR = V::zero();
            // Adding a tap times its sign of 1 or -1 is adding or subtracting it, bit for bit.
            const auto addTap = [m] (V& sum, int sign, const float* tapLine, int delay)
            {
                const V v = V::loadFloats (tapLine + ((m - delay) & lineMask));
                sum = sign < 0 ? sum - v : sum + v;
            };
#pragma GCC unroll 20
            for (size_t j = 0; j < 20; ++j)
            {
                addTap (tapsL, t.tapLSign[j], line[t.tapLLoop[j]], t.tapLDelay[j]);
                addTap (tapsR, t.tapRSign[j], line[t.tapRLoop[j]], t.tapRDelay[j]);
            }
            (V::load (clusterL + i) * V::fill (ampl) + V::fill (outGain) * tapsL).store (historyL + outHistorySize + i);
            (V::load (clusterR + i) * V::fill (ampl) + V::fill (outGain) * tapsR).store (historyR + outHistorySize + i);
        }
        for (int k = 0; k < i; ++k)
        {
            const int hp = (first + k) & historyMask;
            outHistoryL[(size_t)hp] = outHistoryL[(size_t)(hp + outHistorySize)] = historyL[outHistorySize + k];
            outHistoryR[(size_t)hp] = outHistoryR[(size_t)(hp + outHistorySize)] = historyR[outHistorySize + k];
        }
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

        applyKernelOnPath (kernel, kernelLength, historyL + outHistorySize, outputL, count);
        applyKernelOnPath (kernel, kernelLength, historyR + outHistorySize, outputR, count);
        for (i = 0; i < count; ++i)
        {
            outL[start + i] = (float)outputL[i];
            outR[start + i] = (float)outputR[i];
        }

        writePos = (first + count) & lineMask;
    }
    oscSin = phaseSin;
    oscCos = phaseCos;
    if (running && n > 0)
        oscAngle = phis[(n - 1) % chunk];
}
