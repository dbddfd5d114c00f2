// The body of NCore's block pass, written once over the cores' lane types and compiled once per
// instruction set through dsp/CorePasses.inc.

template <NCore::Storage storage> void NCore::SV_RUN (const float* in, float* outL, float* outR, int n)
{
    using V = SV_LANES;
    // The rounding rules other than truncation quantise one node at a time: the whole pass then
    // runs one lane wide.
    constexpr bool inLanes = storage != Storage::rounded;

    const auto a = (std::uint32_t) (lookAhead ? advance : 0);
    const auto b = (std::uint32_t) (lookAhead ? maxLookAhead - advance : 0);
    const auto taps = (size_t)tapCount;
    const std::array<NodeScale, nodeCount> scales = nodeScale;
    // A value stored at a node, as the float its memory holds.
    const auto put = [&]<class L> (L v, int node) -> L
    {
        if constexpr (storage == Storage::truncated)
        {
            const NodeScale& scale = scales[(size_t)node];
            return L::truncateToStep (v, L::fill (scale.reciprocal), L::fill (scale.step)).floats();
        }
        else if constexpr (storage == Storage::rounded)
        {
            static_assert (L::width == 1);
            return L::fill (quantise (v.lane (0), node)).floats();
        }
        else
            return v.floats();
    };
    // body (like, s) for s from 0 to count, like a V for a group of V::width samples from s on and a
    // OneLane for each of the last ones.
    const auto forRange = [] (int count, auto&& body)
    {
        int s = 0;
        if constexpr (inLanes)
            for (; s + V::width <= count; s += V::width)
                body (V::zero(), s);
        for (; s < count; ++s)
            body (OneLane::zero(), s);
    };

    float* const ring = inputRing.data();
    float* const main = mainLine.data();

    std::array<std::uint32_t, 27> readL{}, readR{};
    for (size_t j = 0; j < taps; ++j)
    {
        readL[j] = (std::uint32_t)tapDelayL[j] - a;
        readR[j] = (std::uint32_t)tapDelayR[j] - a;
    }
    std::array<std::uint32_t, 6> directRead{};
    for (size_t k = 0; k < 6; ++k)
        directRead[k] = (std::uint32_t)directDelay[k] + b;

    // Each chunk runs in passes over its samples: input side, tap sums, all-passes, tail, kernel and
    // outputs. In each, neighbouring samples are independent (every memory is read further back than a
    // group of lanes), so it runs a group of samples to a register. The direct taps are read in the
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

        forRange (count,
                  [&] (auto like, int s)
                  {
                      using L = decltype (like);
                      const auto p = first + (std::uint32_t)s;
                      const L x = L::loadFloats (in + start + s);
                      x.storeRing (ring, 511u, p);
                      for (size_t k = 0; k < 6; ++k)
                          (L::fill (directGain[k]) * L::loadRing (ring, 511u, p - directRead[k])).store (direct[k] + s);

                      const L r = L::loadRing (apIn.data(), 127u, p - apInDelay);
                      const L v = put (x - L::fill (apCoeff) * r, 0);
                      v.storeRing (apIn.data(), 127u, p);
                      (v * L::fill (apCoeff) + r).storeRing (main, 16383u, p);
                  });

        // The tap sums only read the main line, which the first pass has written.
        static_assert (mainPadding + 1 >= (std::size_t)V::width);
        std::copy (main, main + mainPadding, main + 16384);
        forRange (count,
                  [&] (auto like, int s)
                  {
                      using L = decltype (like);
                      const auto p = first + (std::uint32_t)s;
                      L sumL = L::zero(), sumR = L::zero();
                      for (size_t j = 0; j < taps; ++j)
                      {
                          sumL = sumL + L::fill (tapGainL[j]) * L::loadFloats (main + ((p - readL[j]) & 16383u));
                          sumR = sumR + L::fill (tapGainR[j]) * L::loadFloats (main + ((p - readR[j]) & 16383u));
                      }
                      sumL.store (sumsL + s);
                      sumR.store (sumsR + s);
                  });

        // Each side's all-pass, which reads its memory 180 and 188 samples back.
        const auto allpass = [&] (float* memory, std::uint32_t delay, int node, const double* sums, double* side)
        {
            forRange (count,
                      [&] (auto like, int s)
                      {
                          using L = decltype (like);
                          const auto p = first + (std::uint32_t)s;
                          const L r = L::loadRing (memory, 255u, p - delay);
                          const L v = put (L::load (sums + s) - L::fill (apCoeff) * r, node);
                          v.storeRing (memory, 255u, p);
                          (v * L::fill (apCoeff) + r).store (side + s);
                      });
        };
        allpass (apLeft.data(), apLeftDelay, 1, sumsL, sideL);
        allpass (apRight.data(), apRightDelay, 2, sumsR, sideR);

        // The tail: its all-pass reads 314 samples back, its combs 1108 and more, and the comb taps
        // read, 81 samples back or more, what earlier groups wrote.
        if (tailOn)
        {
            const auto tailFirst = (std::uint32_t)tailPos;
            const auto feed = (std::uint32_t)tailFeed - a;
            float* const combs[3] = {comb[0].data(), comb[1].data(), comb[2].data()};
            forRange (count,
                      [&] (auto like, int s)
                      {
                          using L = decltype (like);
                          const auto p = first + (std::uint32_t)s;
                          const auto q = tailFirst + (std::uint32_t)s;
                          const L r = L::loadRing (apTail.data(), 511u, q - apTailDelay);
                          const L v = put (L::loadRing (main, 16383u, p - feed) - L::fill (apCoeff) * r, 0);
                          v.storeRing (apTail.data(), 511u, q);
                          const L u = (v * L::fill (apCoeff) + r) * L::fill (tailGain);
                          for (size_t i = 0; i < 3; ++i)
                              put (L::loadRing (combs[i], 2047u, q - combDelay[i]) * L::fill (combFeedback[i]) + u,
                                   3 + (int)i)
                                  .storeRing (combs[i], 2047u, q);
                          L tailL = L::zero(), tailR = L::zero();
                          for (size_t k = 0; k < 12; ++k)
                          {
                              const float* const c = combs[k / 4];
                              tailL = tailL + L::fill (combTapGain[k]) *
                                                  L::loadRing (c, 2047u, q - (std::uint32_t)combTapDelay[k]);
                              tailR = tailR + L::fill (combTapGain[k + 12]) *
                                                  L::loadRing (c, 2047u, q - (std::uint32_t)combTapDelay[k + 12]);
                          }
                          (L::load (sideL + s) + tailL).store (sideL + s);
                          (L::load (sideR + s) + tailR).store (sideR + s);
                      });
            tailPos = (std::int32_t) ((tailFirst + (std::uint32_t)count) & 2047u);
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

            applyKernelOnPath (kernelL.data(), kernelSize, historyL + 128, sideL, count);
            applyKernelOnPath (kernelR.data(), kernelSize, historyR + 128, sideR, count);
        }

        forRange (count,
                  [&] (auto like, int s)
                  {
                      using L = decltype (like);
                      const auto side = [&] (const double* y, const double* const* d)
                      { return L::load (y + s) + L::load (d[0] + s) + L::load (d[1] + s) + L::load (d[2] + s); };
                      const double* const left[3] = {direct[0], direct[1], direct[2]};
                      const double* const right[3] = {direct[3], direct[4], direct[5]};
                      side (sideL, left).storeFloats (outL + start + s);
                      side (sideR, right).storeFloats (outR + start + s);
                  });
        writePos = (std::int32_t) ((first + (std::uint32_t)count) & 16383u);
    }
}
