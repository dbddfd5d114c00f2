// The body of SCore's block pass, written once over the cores' four-lane type and compiled once
// per instruction set through dsp/CorePasses.inc.

template <SCore::Storage storage> void SCore::SV_RUN (const float* in, float* outL, float* outR, int n)
{
    // Groups of neighbouring samples in V, the four cells in V4.
    using V = SV_LANES;
    using V4 = SV_LANES4;
    constexpr bool quantised = storage != Storage::exact;
    // The rounding rules other than truncation run one lane at a time.
    constexpr bool inLanes = storage != Storage::rounded;
    const Coefs& set = quantised ? coefs16 : coefs;
    const double c = quantised ? apGain16 : allpassGain;
    const double b = quantised ? ap3Frac16 : coefs.ap3Frac;
    const double bRest = quantised ? ap3Rest16 : 1.0 - coefs.ap3Frac;
    const double reflection = reflectionGain;
    const auto& delays = gen::s::loopDelay;
    const NodeScale diffuserScale = nodeScale[0];
    const NodeScale cellScale = nodeScale[1];

    const auto store = [&] (double value, int node, const NodeScale& scale) -> double
    {
        if constexpr (storage == Storage::truncated)
            return V::truncateToStep (value, scale);
        else if constexpr (storage == Storage::rounded)
            return quantise (value, node);
        else
            return value;
    };
    const auto storeLanes = []<class L> (L value, const NodeScale& scale) -> L
    {
        if constexpr (quantised)
            return L::truncateToStep (value, L::fill (scale.reciprocal), L::fill (scale.step));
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
    // Four samples to a register where a pass allows it, the rest one by one.
    constexpr int lanes = V::width;

    auto w = (std::uint32_t)writePos;
    for (int start = 0; start < n; start += chunk)
    {
        const int count = std::min (chunk, n - start);
        const int inGroups = inLanes ? count / lanes * lanes : 0;
        const float* const x0 = in + start;

        // Each diffuser reads its own memory further back than it writes (20, 72 and 230 samples,
        // all more than a group of lanes), so it runs as a pass of its own in which neighbouring
        // samples are independent.
        auto p = w;
        int i = 0;
        for (; i < inGroups; i += lanes)
        {
            const V x = V::loadFloats (x0 + i);
            x.storeRing (input, inputMask, p);
            const auto tapIn = [input, p] (std::uint32_t delay) { return V::loadRing (input, inputMask, p - delay); };
            const V r = V::fill (reflection);
            (r * (V::fill (1.1354864367986472) * x + V::fill (1.135576579188382) * tapIn (54) +
                  V::fill (1.1359310233429878) * tapIn (194) - V::fill (1.1358567503254904) * tapIn (288)))
                .store (directL + i);
            (r * (V::fill (1.1351933353598644) * x + V::fill (1.1356925425670752) * tapIn (143) -
                  V::fill (1.1360599868393364) * tapIn (194) + V::fill (1.1358747731544803) * tapIn (353)))
                .store (directR + i);

            const V m1 = V::loadRing (ap1, allpass1Mask, p - 20);
            const V v1 = storeLanes (V::fill (c) * m1 + x, diffuserScale).floats();
            v1.storeRing (ap1, allpass1Mask, p);
            (m1 - V::fill (c) * v1).store (diffused + i);
            p = (p + lanes) & cellMask;
        }
        for (; i < count; ++i)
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
        for (i = 0; i < inGroups; i += lanes)
        {
            const V m2 = V::loadRing (ap2, allpass2Mask, p - 72);
            const V v2 = storeLanes (V::fill (c) * m2 + V::load (diffused + i), diffuserScale).floats();
            v2.storeRing (ap2, allpass2Mask, p);
            (m2 - V::fill (c) * v2).store (diffused + i);
            p = (p + lanes) & cellMask;
        }
        for (; i < count; ++i)
        {
            const double m2 = ap2[(p - 72) & allpass2Mask];
            const float v2 = (float)store (c * m2 + diffused[i], 0, diffuserScale);
            ap2[p & allpass2Mask] = v2;
            diffused[i] = m2 - c * v2;
            p = (p + 1) & cellMask;
        }
        p = w;
        for (i = 0; i < inGroups; i += lanes)
        {
            const V m3 = V::fill (b) * V::loadRing (ap3, allpass3Mask, p - 231) +
                         V::fill (bRest) * V::loadRing (ap3, allpass3Mask, p - 230);
            const V v3 = storeLanes (V::fill (c) * m3 + V::load (diffused + i), diffuserScale).floats();
            v3.storeRing (ap3, allpass3Mask, p);
            (m3 - V::fill (c) * v3).store (diffused + i);
            p = (p + lanes) & cellMask;
        }
        for (; i < count; ++i)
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
        // The four cells as the four lanes of one pass, when they have the same number of sections.
        const auto runCells = [&]<int inUse>()
        {
            const Cell* const cell = set.cells.data();
            const auto across = [&] (auto value) { return V4::set (value (0), value (1), value (2), value (3)); };
            const V4 gain = across ([&] (int j) { return cell[j].gain; });
            V4 b0[inUse], b1[inUse], a1[inUse], state[inUse];
            for (std::size_t k = 0; k < (std::size_t)inUse; ++k)
            {
                b0[k] = across ([&] (int j) { return cell[j].sections[k].b0; });
                b1[k] = across ([&] (int j) { return cell[j].sections[k].b1; });
                a1[k] = across ([&] (int j) { return cell[j].sections[k].a1; });
                state[k] = across ([&] (int j) { return sectionState[(std::size_t)j][k]; });
            }
            // Skewed: in step i, section k takes sample i - k and the store takes sample i - inUse, so
            // within a step every section's work is independent of the others'.
            V4 out[inUse];
            for (int k = 0; k < inUse; ++k)
                out[k] = V4::zero();
            const auto stepAt = [&]<bool edges> (int i)
            {
                if (const int j = i - inUse; !edges || (j >= 0 && j < count))
                    storeLanes (out[inUse - 1] + V4::fill (diffused[j]), cellScale)
                        .scatterFloats (lines, (w + (std::uint32_t)j) & cellMask);
                for (int k = inUse - 1; k >= 0; --k)
                {
                    const int j = i - k;
                    if (edges && !(j >= 0 && j < count))
                        continue;
                    V4 t;
                    if (k == 0)
                    {
                        const std::uint32_t q = w + (std::uint32_t)j;
                        t = V4::setFloats (lines[0][(q - (std::uint32_t)delays[0]) & cellMask],
                                           lines[1][(q - (std::uint32_t)delays[1]) & cellMask],
                                           lines[2][(q - (std::uint32_t)delays[2]) & cellMask],
                                           lines[3][(q - (std::uint32_t)delays[3]) & cellMask]);
                        if constexpr (!quantised)
                            t = t * gain;
                    }
                    else
                    {
                        t = out[k - 1];
                    }
                    const V4 y = storeLanes (b0[k] * t + state[k], cellScale);
                    state[k] = b1[k] * t - a1[k] * y;
                    out[k] = y;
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
            for (std::size_t k = 0; k < (std::size_t)inUse; ++k)
                for (std::size_t j = 0; j < 4; ++j)
                    sectionState[j][k] = state[k].lane ((int)j);
        };
        const int inUse = set.cells[0].count;
        if (inLanes && set.cells[1].count == inUse && set.cells[2].count == inUse && set.cells[3].count == inUse)
        {
            if (inUse == 1)
                runCells.template operator()<1>();
            else if (inUse == 2)
                runCells.template operator()<2>();
            else
                runCells.template operator()<3>();
        }
        else
        {
            for (std::size_t j = 0; j < 4; ++j)
            {
                const int cellInUse = set.cells[j].count;
                if (cellInUse == 1)
                    runCell.template operator()<1> (j);
                else if (cellInUse == 2)
                    runCell.template operator()<2> (j);
                else
                    runCell.template operator()<3> (j);
            }
        }

        // One side's twenty signed taps for the four samples from w on, summed in table order.
        // Reads up to cellPadding samples past the end of a line.
        const auto tapSums =
            [&lines, &w ]<const std::array<Tap, 20> & taps, std::size_t... k> (std::index_sequence<k...>)
        {
            V sum = V::zero();
            const auto add = [&]<std::size_t tap>()
            {
                constexpr Tap t = taps[tap];
                const V v = V::loadFloats (lines[t.cell] + ((w - (std::uint32_t)t.delay) & cellMask));
                if constexpr (t.negative)
                    sum = sum - v;
                else
                    sum = sum + v;
            };
            (add.template operator()<k>(), ...);
            return sum;
        };
        float* const l0 = outL + start;
        float* const r0 = outR + start;
        for (float* const line : lines)
            std::copy (line, line + cellPadding, line + cellMask + 1);
        const V gain = V::fill (tapGain);
        for (i = 0; i + lanes <= count; i += lanes)
        {
            (gain * tapSums.template operator()<leftTaps> (std::make_index_sequence<20>{}) + V::load (directL + i))
                .storeFloats (l0 + i);
            (gain * tapSums.template operator()<rightTaps> (std::make_index_sequence<20>{}) + V::load (directR + i))
                .storeFloats (r0 + i);
            w = (w + lanes) & cellMask;
        }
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
