#pragma once

#include <array>
#include <cstdint>

namespace sv::dsp
{
/** Second-order Butterworth lowpass at the device rate, faded in and out over 264 samples. */
class OutputLowpass
{
public:
    static constexpr std::int32_t fadeLength = 264;
    static constexpr double offThresholdKHz = 11.999999999;

    /** At or above offThresholdKHz (or non-finite) the lowpass is off; otherwise on, and
        redesigned when the cutoff changed. */
    void configure (double newCutoffKHz);
    /** Puts the fade at its end (fully on or fully off) and zeroes the states. */
    void snap();
    /** In place on count device samples of each channel. */
    void process (float* left, float* right, int count) noexcept;

    std::array<double, 2> stateLeft{};  ///< z1, z2
    std::array<double, 2> stateRight{}; ///< z1, z2
    double cutoffKHz = -1.0;
    double b0 = 1.0; ///< b1 = 2 * b0, b2 = b0
    double a1 = 0.0;
    double a2 = 0.0;
    std::int32_t on = 0;
    std::int32_t position = 0; ///< 0 = dry .. fadeLength = fully filtered
};
} // namespace sv::dsp
