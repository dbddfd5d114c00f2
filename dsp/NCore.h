#pragma once

#include "dsp/NTables.h"
#include "dsp/ProgramCore.h"

#include <array>
#include <cstdint>
#include <vector>

namespace sv::dsp
{
/** Program N: a gated, tapped delay. The diffused input runs down a long line read by up to
    27 signed taps per side whose stage gains follow a decay or build-up envelope; an optional
    tail of three combs, an 81-tap output kernel per side in look-ahead mode, and three direct
    taps of the raw input per side. */
class NCore final : public ProgramCore
{
public:
    static constexpr int maxLookAhead = 40;
    static constexpr int kernelSize = 81;

    void prepare() override;
    void reset() override;
    void setSettings (const Settings& settings) override;
    void process (const float* in, float* outL, float* outR, int n) override;
    int latency() const override { return lookAhead ? maxLookAhead - advance : 0; }
    int maxAdvance() const override { return lookAhead ? maxLookAhead : 0; }
    void setAdvance (int a) override;

    bool prepared = false;
    bool lookAhead = true;
    bool tailOn = false, tailWasOn = false;
    std::vector<float> inputRing, mainLine;
    std::vector<float> apIn, apTail, apLeft, apRight;
    std::array<std::vector<float>, 3> comb;
    std::vector<double> kernelHistoryL, kernelHistoryR; ///< 128 inputs, stored twice
    std::array<double, kernelSize> kernelL{}, kernelR{};
    std::int32_t tapCount = 0;
    std::int32_t tailFeed = 685;
    std::int32_t advance = 0;
    double tailGain = 1.0;
    std::array<std::int32_t, 6> directDelay{41, 410, 463, 41, 278, 463}; ///< left 0..2, right 3..5
    std::array<double, 6> directGain{};
    std::array<std::int32_t, 27> tapDelayL{}, tapDelayR{};
    std::array<double, 27> tapGainL{}, tapGainR{};
    std::array<double, 3> combFeedback{};
    std::array<std::int32_t, 24> combTapDelay{}; ///< combs 1..3 left, then combs 1..3 right
    std::array<double, 24> combTapGain{};
    std::int32_t writePos = 0;   ///< input ring, main line, input and output all-passes (modulo 16384)
    std::int32_t tailPos = 0;    ///< tail all-pass and combs (modulo 2048); runs only with the tail
    std::int32_t historyPos = 0; ///< kernel histories (modulo 128)

private:
    /** How run stores: unquantised, with the truncating quantiser, or with another rounding rule. */
    template <Storage storage> void run (const float* in, float* outL, float* outR, int n);
    /** run in AVX2's lanes, for the wide paths. */
    template <Storage storage> void runAvx2 (const float* in, float* outL, float* outR, int n);
    /** run in AVX-512's eight lanes, for the avx512 path. */
    template <Storage storage> void runAvx512 (const float* in, float* outL, float* outR, int n);
    void clearTail();
};
} // namespace sv::dsp
