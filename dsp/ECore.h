#pragma once

#include "dsp/ETables.h"
#include "dsp/ProgramCore.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace sv::dsp
{
/** Program E: three diffusers into three independent loops, read by three static taps
    through copies of the loop filters and by nine slowly moving taps, with six direct
    early taps of the input and a look-ahead of up to 64 samples. */
class ECore final : public ProgramCore
{
public:
    static constexpr int maxLookAhead = 64;

    /** A loop filter in direct form I: y = n0 x0 + n1 x1 + a y1 + b y2. */
    struct LoopFilter
    {
        double n0 = 0.0, n1 = 0.0, a = 0.0, b = 0.0;
    };

    /** The same filter as a low shelf (c0, c1, pole p) into a one-pole lowpass u (16-bit mode). */
    struct LoopCascade
    {
        double c0 = 0.0, c1 = 0.0, p = 0.0, u = 0.0, y1state = 0.0;
    };

    struct FilterState
    {
        double y1 = 0.0, y2 = 0.0;
    };

    void prepare() override;
    void reset() override;
    void setSettings (const Settings& settings) override;
    void process (const float* in, float* outL, float* outR, int n) override;
    int maxAdvance() const override { return maxLookAhead; }
    void setAdvance (int a) override;

    std::vector<float> inputLine;
    std::vector<float> diffuser1, diffuser2, diffuser3;
    std::array<std::vector<float>, 3> loopLine;
    std::vector<double> outDelay;
    std::array<LoopFilter, 3> loopFilter{};
    std::array<LoopCascade, 3> loopCascade{};
    std::array<FilterState, 3> loopState{}, staticState{};
    std::array<double, 6> earlyGain{}; ///< right 0..2, left 3..5
    std::array<double, 9> tapPhase{}, tapStep{};
    std::array<std::int32_t, 9> tapPos{};
    std::int32_t writePos = 0; ///< kept modulo 4096, the longest line
    std::int32_t advance = 0;
    std::array<double, 2> modOut{}; ///< right lane, left lane
    double prevSum = 0.0;
    std::array<double, 2> prevOut{}; ///< right, left
    bool tapsRunning = true;

    /** The delay of a moving tap at a phase: the triangle of +-32 samples, rounded half to even. */
    static std::int32_t tapDelay (std::int32_t centre, double phase) noexcept
    {
        // Adding and removing 2^52 rounds a non-negative value to the nearest integer, halves to even.
        constexpr double roundBias = 4503599627370496.0;
        const double d = (double)centre + 32.0 * (4.0 * std::abs (phase - 0.5) - 1.0);
        return (std::int32_t) ((d + roundBias) - roundBias);
    }

private:
    /** How run stores: unquantised, with the truncating quantiser, or with another rounding rule. */
    template <Storage storage> void run (const float* in, float* outL, float* outR, int n);
    /** run in AVX2's lanes, for the wide paths. */
    template <Storage storage> void runAvx2 (const float* in, float* outL, float* outR, int n);
    /** run in AVX-512's eight lanes, for the avx512 path. */
    template <Storage storage> void runAvx512 (const float* in, float* outL, float* outR, int n);
};
} // namespace sv::dsp
