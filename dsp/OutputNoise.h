#pragma once

#include <array>
#include <cstdint>

namespace sv::dsp
{
/** The 16-bit mode's output noise: xorshift32 white noise per channel through a Butterworth
    lowpass, about 100 dB below the converter full scale between 20 Hz and 20 kHz. */
class OutputNoise
{
public:
    static constexpr std::uint32_t seedLeft = 0x9e3779b9u;
    static constexpr std::uint32_t seedRight = 0x85ebca6bu;
    /** RMS of the noise in the band, per unit of full scale. */
    static constexpr double bandRms = 9.988148764833458e-06;

    /** Designs the filter and the level for the host rate; restarts the sequences. */
    void prepare (double sampleRate);
    /** A full scale that is not greater than 0 (or not finite) is taken as 1. */
    void setFullScale (float newFullScale);
    /** Reseeds the generators and zeroes the filter states. */
    void reset();
    /** Adds n noise samples to each channel; a null pointer skips that channel. */
    void process (float* left, float* right, int n) noexcept;

    double rate = 48000.0;
    double fullScale = 1.0;
    double level = 0.0;
    double gain = 0.0;
    double b0 = 0.0;
    double b1 = 0.0;
    double b2 = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;
    std::array<std::uint32_t, 2> seed{seedLeft, seedRight};
    std::array<double, 2> stateLeft{};  ///< z1, z2
    std::array<double, 2> stateRight{}; ///< z1, z2
};
} // namespace sv::dsp
