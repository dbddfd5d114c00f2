#pragma once

#include "dsp/Simd.h"

#include <algorithm>
#include <array>
#include <complex>
#include <cstddef>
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
    carried by one recursive complex state per mode (the far part).

    The templates on N (the mode count) and L (the lane type) are the evaluation kernels;
    modes are worked on two at a time, one per lane. */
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
    struct alignas (16) Weights
    {
        std::array<double, maxModes> re{};
        std::array<double, maxModes> im{};
    };

    /** Designs every table; allocates. At most maxModes modes are taken. */
    void build (std::span<const Mode> modes, double inputPeriod, double cutoffPeriod, double halfWindow, double beta,
                int phaseCount, double gain);

    /** Near part at frac (0 <= frac < 1) input periods past a base sample; x holds the 2h
        samples from the base sample - h + 1 on, in time order. */
    double firAt (const double* x, double frac) const noexcept { return nearAt<Lanes> (x, frac); }
    /** Exact far-part weights e^(pole * inputPeriod * frac). */
    Weights weightsAt (double frac) const noexcept;
    /** Far-part weights from the rotation table with a third-order correction. */
    Weights fastWeights (double frac) const noexcept;
    /** Sum over modes of Re(weights * state). */
    double tailAt (const Weights& weights, const Weights& state) const noexcept;
    /** state = state * decay + x for every mode. */
    void absorb (Weights& state, double x) const noexcept;

    /** Row r and interpolation position of an instant frac (0 <= frac < 1) in a table of
        `steps` rows past row 0, as min(floor(frac * steps), steps - 1) and frac * steps - r. */
    struct TablePoint
    {
        int row;
        double delta;
    };
    static TablePoint tablePoint (double frac, int steps) noexcept
    {
        const double scaled = frac * steps;
        int r = (int)scaled;
        if ((double)r > scaled)
            --r;
        r = std::min (r, steps - 1);
        return {r, scaled - r};
    }

    template <class L = Lanes> double nearAt (const double* x, double frac) const noexcept
    {
        const auto at = tablePoint (frac, phases);
        return nearAtRow<L> (x, at.row, at.delta);
    }

    /** The near part at row r (0 <= r < phases) and position delta past it. */
    template <class L = Lanes> double nearAtRow (const double* x, int row, double delta) const noexcept
    {
        const int width = 2 * halfTaps;
        // Rows r and r + 1 side by side, one per lane.
        const double* pair = tapPairs.data() + (size_t)row * (size_t)width * 2;
        L sum = L::fill (0.0);
        // width is even: two taps per step.
        for (int q = 0; q < width; q += 2)
        {
            const L xs = L::load (x + q);
            sum = sum + L::load (pair + 2 * q) * xs.lows();
            sum = sum + L::load (pair + 2 * q + 2) * xs.highs();
        }
        const double a = sum.low();
        const double b = sum.high();
        return a + (b - a) * delta;
    }

    /** Two near parts at independent instants, each as nearAtRow, in one pass. */
    template <class L = Lanes>
    void nearAtRows (const double* x0, int row0, double delta0, const double* x1, int row1, double delta1, double& y0,
                     double& y1) const noexcept
    {
        const int width = 2 * halfTaps;
        const double* pair0 = tapPairs.data() + (size_t)row0 * (size_t)width * 2;
        const double* pair1 = tapPairs.data() + (size_t)row1 * (size_t)width * 2;
        L sum0 = L::fill (0.0);
        L sum1 = sum0;
        for (int q = 0; q < width; q += 2)
        {
            const L xs0 = L::load (x0 + q);
            const L xs1 = L::load (x1 + q);
            sum0 = sum0 + L::load (pair0 + 2 * q) * xs0.lows();
            sum1 = sum1 + L::load (pair1 + 2 * q) * xs1.lows();
            sum0 = sum0 + L::load (pair0 + 2 * q + 2) * xs0.highs();
            sum1 = sum1 + L::load (pair1 + 2 * q + 2) * xs1.highs();
        }
        const double a0 = sum0.low();
        const double b0 = sum0.high();
        const double a1 = sum1.low();
        const double b1 = sum1.high();
        y0 = a0 + (b0 - a0) * delta0;
        y1 = a1 + (b1 - a1) * delta1;
    }

    /** The weight of mode pair k, k + 1 at a table point (L lanes: the two modes). */
    template <class L = Lanes> void weightPair (int k, int l, L delta, L& wr, L& wi) const noexcept
    {
        const L one = L::fill (1.0);
        const L three = L::fill (3.0);
        const L half = L::fill (0.5);
        const L dr = L::load (slope.re.data() + k) * delta;
        const L di = L::load (slope.im.data() + k) * delta;
        // 1 + d * (1 + d/2 * (1 + d/3)), in complex arithmetic written out; x/2 is exactly x * 0.5.
        const L c3r = one + dr / three;
        const L c3i = di / three;
        const L hr = dr * half;
        const L hi = di * half;
        const L c2r = one + (hr * c3r - hi * c3i);
        const L c2i = hr * c3i + hi * c3r;
        const L c1r = one + (dr * c2r - di * c2i);
        const L c1i = dr * c2i + di * c2r;
        const double* row = rotationLanes.data() + (size_t)l * (size_t)(2 * lanePairs * 2);
        const L tr = L::load (row + k);
        const L ti = L::load (row + 2 * lanePairs + k);
        wr = tr * c1r - ti * c1i;
        wi = tr * c1i + ti * c1r;
    }

    template <int N, class L = Lanes> void fastWeightsInto (double frac, Weights& w) const noexcept
    {
        const auto at = tablePoint (frac, rotationSteps);
        const L delta = L::fill (at.delta);
        for (int k = 0; k < N; k += 2)
        {
            L wr, wi;
            weightPair<L> (k, at.row, delta, wr, wi);
            wr.store (w.re.data() + k);
            wi.store (w.im.data() + k);
        }
    }

    template <int N, class L = Lanes> static double tailOf (const Weights& weights, const Weights& state) noexcept
    {
        double sum = 0.0;
        for (int k = 0; k < N; k += 2)
        {
            const L t = L::load (weights.re.data() + k) * L::load (state.re.data() + k) -
                        L::load (weights.im.data() + k) * L::load (state.im.data() + k);
            sum += t.low();
            if (k + 1 < N)
                sum += t.high();
        }
        return sum;
    }

    /** Lanes past the last mode stay zero. */
    template <int N, class L = Lanes> void absorbInto (Weights& state, double x) const noexcept
    {
        for (int k = 0; k < N; k += 2)
        {
            const L add = k + 1 < N ? L::fill (x) : L::pair (x, 0.0);
            const L sr = L::load (state.re.data() + k);
            const L si = L::load (state.im.data() + k);
            const L dr = L::load (decay.re.data() + k);
            const L di = L::load (decay.im.data() + k);
            (sr * dr - si * di + add).store (state.re.data() + k);
            (sr * di + si * dr).store (state.im.data() + k);
        }
    }

    std::int32_t modeCount = 0;
    std::int32_t phases = 8;
    std::int32_t halfTaps = 1;
    std::vector<double> taps;     ///< (phases + 1) rows of 2 * halfTaps
    std::vector<double> rotation; ///< per mode 1025 complex values, interleaved re, im
    Weights decay;
    Weights slope;
    /** taps again, row r beside row r + 1: per row r < phases, per column the pair of both. */
    std::vector<double> tapPairs;
    /** rotation again, per step: the real parts of all modes, then the imaginary parts, each
        padded with zeros to lanePairs * 2 modes. */
    std::vector<double> rotationLanes;
    std::int32_t lanePairs = 0;
};
} // namespace sv::dsp
