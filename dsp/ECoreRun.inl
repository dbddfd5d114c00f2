// The body of ECore's block pass, written once over the cores' lane types and compiled once per
// instruction set through dsp/CorePasses.inc.

template <ECore::Storage storage> void ECore::SV_RUN (const float* in, float* outL, float* outR, int n)
{
    using gen::e::loopLength;
    using gen::e::movingTaps;
    using gen::e::staticReadDelay;
    using gen::e::staticReadGain;
    using V = SV_LANES;
    using V4 = SV_LANES4;
    // The rounding rules other than truncation quantise one node at a time: the whole pass then
    // runs one lane wide.
    constexpr bool inLanes = storage != Storage::rounded;

    const std::array<NodeScale, nodeCount> scales = nodeScale;
    // A value stored at a node, each lane with its own node's reciprocal step and step.
    const auto put = [&]<class L> (L v, L reciprocal, L step, int node) -> L
    {
        if constexpr (storage == Storage::truncated)
            return L::truncateToStep (v, reciprocal, step);
        else if constexpr (storage == Storage::rounded)
        {
            static_assert (L::width == 1);
            return L::fill (quantise (v.lane (0), node));
        }
        else
            return v;
    };
    // The lanes of the type of like from f (0), f (1), ...
    const auto across = [] (auto like, auto f)
    {
        using L = decltype (like);
        if constexpr (L::width == 1)
            return L::set (f (0));
        else if constexpr (L::width == 4)
            return L::set (f (0), f (1), f (2), f (3));
        else
            return L::set (f (0), f (1), f (2), f (3), f (4), f (5), f (6), f (7));
    };
    // body (like, s) for s from begin to end, like a V for a group of V::width samples from s on and a
    // OneLane for each of the last ones. The loops and the taps' phases run four to a register (V4).
    const auto forRange = [] (int begin, int end, auto&& body)
    {
        int s = begin;
        if constexpr (inLanes)
            for (; s + V::width <= end; s += V::width)
                body (V::zero(), s);
        for (; s < end; ++s)
            body (OneLane::zero(), s);
    };
    // Lanes ring[(pos + k) & mask] of a ring of doubles, and the same for a store.
    const auto loadDoubles = [across] (auto like, const double* ring, std::uint32_t mask, std::uint32_t pos)
    {
        using L = decltype (like);
        const std::uint32_t i = pos & mask;
        if (i + (std::uint32_t)L::width - 1u <= mask)
            return L::load (ring + i);
        return across (like, [&] (int k) { return ring[(pos + (std::uint32_t)k) & mask]; });
    };
    const auto storeDoubles = [] (auto value, double* ring, std::uint32_t mask, std::uint32_t pos)
    {
        constexpr int width = decltype (value)::width;
        const std::uint32_t i = pos & mask;
        if (i + (std::uint32_t)width - 1u <= mask)
            return value.store (ring + i);
        double lanes[width];
        value.store (lanes);
        for (int k = 0; k < width; ++k)
            ring[(pos + (std::uint32_t)k) & mask] = lanes[k];
    };

    const auto a = (std::uint32_t)advance;
    float* const inputs = inputLine.data();
    float* const lines[3] = {loopLine[0].data(), loopLine[1].data(), loopLine[2].data()};
    const auto input = [inputs, a] (auto like, std::uint32_t h, std::uint32_t delay)
    { return decltype (like)::loadRing (inputs, 2047u, h - (delay - a)); };

    // Each chunk runs in passes over its samples: input and diffusers, the loops' feed-forward
    // parts, the loops, the moving taps and the outputs. Every pass but the loops' and the
    // smoothers' recurrences has independent neighbouring samples (each later read reaches further
    // back than a group of lanes), so it runs a group of samples to a register; the loops run one
    // loop to a lane.
    constexpr int chunk = 128;
    constexpr int tapStride = 12; // the nine taps' phases of one sample, in whole groups of four
    double diffused[chunk];
    double loopFeed[3][chunk];
    double staticFeed[3][chunk];
    double staticSums[chunk];
    double prevSums[chunk + 1];
    double tapSumR[chunk];
    double tapSumL[chunk];
    double modR[chunk];
    double modL[chunk];
    double rights[chunk + 1];
    double lefts[chunk + 1];
    double phases[(chunk + 1) * tapStride];

    for (int start = 0; start < n; start += chunk)
    {
        const int count = std::min (chunk, n - start);
        const auto first = (std::uint32_t)writePos;

        // The chunk's input first: with the largest advance the main read is the current sample.
        forRange (0, count,
                  [&] (auto like, int s)
                  { decltype (like)::loadFloats (in + start + s).storeRing (inputs, 2047u, first + (std::uint32_t)s); });

        // Each diffuser reads its own memory further back (46, 146, 392) than a group of lanes.
        const auto diffuse = [&] (float* memory, std::uint32_t mask, std::uint32_t delay, double coeff, int node,
                                  auto source)
        {
            const NodeScale scale = scales[(size_t)node];
            forRange (0, count,
                      [&] (auto like, int s)
                      {
                          using L = decltype (like);
                          const auto h = first + (std::uint32_t)s;
                          const L r = L::loadRing (memory, mask, h - delay);
                          const L v = source (like, s, h) + L::fill (coeff) * r;
                          put (v, L::fill (scale.reciprocal), L::fill (scale.step), node).storeRing (memory, mask, h);
                          (r - L::fill (coeff) * v).store (diffused + s);
                      });
        };
        const auto fromDiffused = [&] (auto like, int s, std::uint32_t) { return decltype (like)::load (diffused + s); };
        diffuse (diffuser1.data(), 63u, 46u, diffCoeff1, 0,
                 [&] (auto like, int, std::uint32_t h) { return input (like, h, 64u); });
        diffuse (diffuser2.data(), 255u, 146u, diffCoeff2, 1, fromDiffused);
        diffuse (diffuser3.data(), 511u, 392u, diffCoeff3, 2, fromDiffused);

        // The loops' filters on their line reads, and the static reads' filters, up to their
        // recursive terms: the loops read further back than a chunk.
        for (size_t i = 0; i < 3; ++i)
        {
            const float* const line = lines[i];
            const LoopFilter& f = loopFilter[i];
            const double k0 = storage == Storage::exact ? f.n0 : loopCascade[i].c0;
            const double k1 = storage == Storage::exact ? f.n1 : loopCascade[i].c1;
            const auto length = (std::uint32_t)loopLength[i];
            const auto read = (std::uint32_t)staticReadDelay[i];
            forRange (0, count,
                      [&] (auto like, int s)
                      {
                          using L = decltype (like);
                          const auto h = first + (std::uint32_t)s;
                          (L::fill (k0) * L::loadRing (line, 4095u, h - length) +
                           L::fill (k1) * L::loadRing (line, 4095u, h - length - 1u))
                              .store (loopFeed[i] + s);
                          (L::fill (f.n0) * L::loadRing (line, 4095u, h - read) +
                           L::fill (f.n1) * L::loadRing (line, 4095u, h - read - 1u))
                              .store (staticFeed[i] + s);
                      });
        }

        // The loops' recurrences, loop i in lane i - firstLoop (the last loop fills any lanes left).
        std::fill (staticSums, staticSums + count, 0.0);
        const auto recur = [&] (auto like, int firstLoop)
        {
            using L = decltype (like);
            const auto loopOf = [firstLoop] (int k) { return (size_t)std::min (firstLoop + k, 2); };
            const auto each = [&] (auto value) { return across (like, [&] (int k) { return value (loopOf (k)); }); };
            const L fa = each ([this] (size_t i) { return loopFilter[i].a; });
            const L fb = each ([this] (size_t i) { return loopFilter[i].b; });
            const L cp = each ([this] (size_t i) { return loopCascade[i].p; });
            const L cu = each ([this] (size_t i) { return loopCascade[i].u; });
            const L rest = each ([this] (size_t i) { return 1.0 - loopCascade[i].u; });
            const L reciprocal = each ([&] (size_t i) { return scales[3 + i].reciprocal; });
            const L step = each ([&] (size_t i) { return scales[3 + i].step; });
            const L readGain = each ([] (size_t i) { return staticReadGain[i]; });
            L w = each ([this] (size_t i) { return loopCascade[i].y1state; });
            L y1 = each ([this] (size_t i) { return loopState[i].y1; });
            L y2 = each ([this] (size_t i) { return loopState[i].y2; });
            L z1 = each ([this] (size_t i) { return staticState[i].y1; });
            L z2 = each ([this] (size_t i) { return staticState[i].y2; });
            float* const dst[4] = {lines[loopOf (0)], lines[loopOf (1)], lines[loopOf (2)], lines[loopOf (3)]};
            const int node = 3 + firstLoop;
            const int inUse = std::min (L::width, 3 - firstLoop);

            for (int s = 0; s < count; ++s)
            {
                const L x = each ([&] (size_t i) { return loopFeed[i][s]; });
                L l;
                if constexpr (storage == Storage::exact)
                {
                    l = x + fa * y1 + fb * y2;
                }
                else
                {
                    w = put (x + cp * w, reciprocal, step, node);
                    l = put (rest * w + cu * y1, reciprocal, step, node);
                }
                y2 = y1;
                y1 = l;

                const L sr = each ([&] (size_t i) { return staticFeed[i][s]; }) + fa * z1 + fb * z2;
                z2 = z1;
                z1 = sr;
                double weighted[L::width];
                (sr * readGain).store (weighted);
                for (int k = 0; k < inUse; ++k)
                    staticSums[s] += weighted[k];

                put (L::fill (diffused[s]) - l, reciprocal, step, node)
                    .scatterFloats (dst, (first + (std::uint32_t)s) & 4095u);
            }
            for (int k = 0; k < inUse; ++k)
            {
                const size_t i = loopOf (k);
                loopCascade[i].y1state = w.lane (k);
                loopState[i] = {y1.lane (k), y2.lane (k)};
                staticState[i] = {z1.lane (k), z2.lane (k)};
            }
        };
        if constexpr (inLanes)
            recur (V4::zero(), 0);
        else
            for (int i = 0; i < 3; ++i)
                recur (OneLane::zero(), i);

        if (tapsRunning)
        {
            // The taps' phases at the start of each sample and after the chunk, without the wrap
            // at 1: it comes once a cycle, and a tap whose phase reached 1 takes it from the start.
            // All taps in one loop, four to a register, so that their chains of additions overlap.
            constexpr int groups = tapStride / V4::width;
            const auto tapOf = [] (int k) { return (size_t)std::min (k, (int)movingTaps.size() - 1); };
            V4 p[groups], step[groups];
            for (int g = 0; g < groups; ++g)
            {
                p[g] = across (V4::zero(), [&] (int k) { return tapPhase[tapOf (g * V4::width + k)]; });
                step[g] = across (V4::zero(), [&] (int k) { return tapStep[tapOf (g * V4::width + k)]; });
            }
            for (int s = 0; s <= count; ++s)
                for (int g = 0; g < groups; ++g)
                {
                    p[g].store (phases + s * tapStride + g * V4::width);
                    p[g] = p[g] + step[g];
                }

            std::fill (tapSumR, tapSumR + count, 0.0);
            std::fill (tapSumL, tapSumL + count, 0.0);
            for (size_t t = 0; t < movingTaps.size(); ++t)
            {
                const auto& tap = movingTaps[t];
                const auto phase = [&] (int s) -> double& { return phases[(size_t)s * tapStride + t]; };
                const bool wrapped = phase (count) >= 1.0;
                if (wrapped)
                {
                    double p = tapPhase[t];
                    for (int s = 0; s <= count; ++s)
                    {
                        phase (s) = p;
                        p = p + tapStep[t];
                        if (p >= 1.0)
                            p -= 1.0;
                    }
                }
                const auto delayAt = [&] (int s) { return tapDelay (tap.centre, phase (s)); };

                // One delay over samples begin to end: the tap reads a run of its line.
                const float* const line = lines[tap.line];
                const auto addTap = [&] (std::int32_t delay, int begin, int end)
                {
                    forRange (begin, end,
                              [&] (auto like, int s)
                              {
                                  using L = decltype (like);
                                  const auto at = first + (std::uint32_t)s - (std::uint32_t)delay;
                                  const L right = L::loadRing (line, 4095u, at);
                                  const L left = tap.pair ? L::loadRing (line, 4095u, at - 1u) : right;
                                  (L::load (tapSumR + s) + right * L::fill (tap.gainRight)).store (tapSumR + s);
                                  (L::load (tapSumL + s) + left * L::fill (tap.gainLeft)).store (tapSumL + s);
                              });
                };
                // Between a wrap and a crossing of 0.5 the phase rises and the delay moves one way
                // (every operation of tapDelay is monotonic), so a run ends at the first sample
                // with another delay, found by bisection.
                const auto addRuns = [&] (int begin, int end)
                {
                    while (begin < end)
                    {
                        const std::int32_t delay = delayAt (begin);
                        int next = end;
                        if (delayAt (end - 1) != delay)
                        {
                            int lo = begin + 1, hi = end - 1;
                            while (lo < hi)
                            {
                                const int mid = (lo + hi) / 2;
                                if (delayAt (mid) != delay)
                                    hi = mid;
                                else
                                    lo = mid + 1;
                            }
                            next = lo;
                        }
                        addTap (delay, begin, next);
                        begin = next;
                    }
                };
                if (!wrapped && (phase (0) < 0.5) == (phase (count - 1) < 0.5))
                {
                    addRuns (0, count);
                }
                else
                {
                    int begin = 0;
                    for (int s = 1; s < count; ++s)
                        if (phase (s) < phase (s - 1) || (phase (s) < 0.5) != (phase (s - 1) < 0.5))
                        {
                            addRuns (begin, s);
                            begin = s;
                        }
                    addRuns (begin, count);
                }
                tapPhase[t] = phase (count);
                tapPos[t] = delayAt (count);
            }

            for (int s = 0; s < count; ++s)
            {
                modOut[0] = 0.9299999999999999 * tapSumR[s] + 0.07 * modOut[0];
                modOut[1] = 0.9299999999999999 * tapSumL[s] + 0.07 * modOut[1];
                modR[s] = modOut[0];
                modL[s] = modOut[1];
            }
        }
        else
        {
            std::fill (modR, modR + count, modOut[0]);
            std::fill (modL, modL + count, modOut[1]);
        }

        // The outputs before smoothing, then smoothed; the left side's delay reads 314 samples back.
        prevSums[0] = prevSum;
        std::copy (staticSums, staticSums + count, prevSums + 1);
        prevSum = staticSums[count - 1];
        rights[0] = prevOut[0];
        lefts[0] = prevOut[1];
        forRange (0, count,
                  [&] (auto like, int s)
                  {
                      using L = decltype (like);
                      const auto h = first + (std::uint32_t)s;
                      storeDoubles (L::fill (leftScale) * L::load (prevSums + s) + L::load (modL + s), outDelay.data(),
                                    511u, h);
                      (L::load (staticSums + s) + L::load (modR + s) + L::fill (earlyGain[0]) * input (like, h, 64u) +
                       L::fill (earlyGain[1]) * input (like, h, 493u) + L::fill (earlyGain[2]) * input (like, h, 782u))
                          .store (rights + 1 + s);
                      (loadDoubles (like, outDelay.data(), 511u, h - 314u) +
                       L::fill (earlyGain[3]) * input (like, h, 378u) + L::fill (earlyGain[4]) * input (like, h, 807u) +
                       L::fill (earlyGain[5]) * input (like, h, 1096u))
                          .store (lefts + 1 + s);
                  });
        forRange (0, count,
                  [&] (auto like, int s)
                  {
                      using L = decltype (like);
                      (L::fill (0.77) * L::load (rights + 1 + s) + L::fill (0.23) * L::load (rights + s))
                          .storeFloats (outR + start + s);
                      (L::fill (0.77) * L::load (lefts + 1 + s) + L::fill (0.23) * L::load (lefts + s))
                          .storeFloats (outL + start + s);
                  });
        prevOut = {rights[count], lefts[count]};
        writePos = (std::int32_t) ((first + (std::uint32_t)count) & 4095u);
    }
}
