#pragma once

#include <array>
#include <complex>
#include <cstdint>
#include <span>
#include <vector>

namespace sv::dsp
{
/** Modified Bessel function of the first kind, order 0, by its power series. */
double besselI0 (double x);

/** The response of an analog filter (a sum of complex one-pole modes) to a sampled signal
    made continuous by a Kaiser-windowed sinc, at any fractional instant. The samples still
    inside the kernel window form the near part (a polyphase FIR table); older samples are
    carried by one recursive complex state per mode (the far part). */
class BridgeFilter
{
public:
    static constexpr int maxModes = 12;
    static constexpr int rotationSteps = 1024;

    struct Mode
    {
        std::complex<double> pole; ///< rad/s
        std::complex<double> residue;
        std::int32_t weight = 1; ///< 1 for a real pole, 2 for a conjugate pair
    };

    /** One complex value per mode: weights, or the modal states of the far part. */
    struct Weights
    {
        std::array<double, maxModes> re{};
        std::array<double, maxModes> im{};
    };

    /** Designs every table; allocates. At most maxModes modes are taken. */
    void build (std::span<const Mode> modes, double inputPeriod, double cutoffPeriod, double halfWindow, double beta,
                int phaseCount, double gain);

    /** Near part at frac (0 <= frac < 1) input periods past a base sample; x holds the 2h
        samples from the base sample - h + 1 on, in time order. */
    double firAt (const double* x, double frac) const noexcept;
    /** Exact far-part weights e^(pole * inputPeriod * frac). */
    Weights weightsAt (double frac) const noexcept;
    /** Far-part weights from the rotation table with a third-order correction. */
    Weights fastWeights (double frac) const noexcept;
    /** Sum over modes of Re(weights * state). */
    double tailAt (const Weights& weights, const Weights& state) const noexcept;
    /** state = state * decay + x for every mode. */
    void absorb (Weights& state, double x) const noexcept;

    std::int32_t modeCount = 0;
    std::int32_t phases = 8;
    std::int32_t halfTaps = 1;
    std::vector<double> taps;     ///< (phases + 1) rows of 2 * halfTaps
    std::vector<double> rotation; ///< per mode 1025 complex values, interleaved re, im
    Weights decay;
    Weights slope;
};
} // namespace sv::dsp
