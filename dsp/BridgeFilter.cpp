/*
 * Turns a set of analog filter modes into tables, then evaluates the filter's output between input
 * samples. build integrates a windowed sinc against each mode; the running integral gives the FIR
 * taps of the near part, and the full integral scales the weights of the far part. At run time
 * absorb feeds older samples into the modal state, and tailAt combines that state with weights for
 * the wanted instant. build must come first, since the other methods read its tables and mode
 * count.
 */
#include "dsp/BridgeFilter.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace sv::dsp
{
namespace
{
constexpr double pi = 3.141592653589793;

double sinc (double x)
{
    if (x == 0.0)
        return 1.0;
    const double px = pi * x;
    return std::sin (px) / px;
}
} // namespace

// Each term is the last one times (x / 2k)^2, which avoids computing factorials. For x = 2 the
// terms are 1, 1, 0.25, 0.0278, and so on towards 2.2796. It stops once a term is too small to
// change a double sum.
double besselI0 (double x)
{
    double sum = 1.0;
    double term = 1.0;
    for (int k = 1; k <= 59; ++k)
    {
        const double r = x / (2.0 * k);
        term = term * (r * r);
        sum = sum + term;
        if (term < 1e-18 * sum)
            break;
    }
    return sum;
}

void BridgeFilter::build (std::span<const Mode> modes, double inputPeriod, double cutoffPeriod, double halfWindow,
                          double beta, int phaseCount, double gain)
{
    using C = std::complex<double>;

    modeCount = (std::int32_t)std::min<std::size_t> (modes.size(), (std::size_t)maxModes);
    phases = std::max (phaseCount, 8);
    // The 1e-9 keeps a ratio that is whole but for rounding from gaining a tap: 8.0000000000001
    // gives 8, not 9.
    halfTaps = std::max (1, (std::int32_t)std::ceil (halfWindow / inputPeriod - 1e-9));
    const int h = halfTaps;
    const int width = 2 * h;

    const double i0 = besselI0 (beta);

    // Prototype pulse on a grid twice as fine as the kernel, for Simpson's rule.
    const double dt = inputPeriod / (2.0 * phases);
    const int fineCount = 4 * h * phases + 1;
    std::vector<double> t ((std::size_t)fineCount);
    std::vector<double> p ((std::size_t)fineCount);
    for (int i = 0; i < fineCount; ++i)
    {
        t[(size_t)i] = i * dt - h * inputPeriod;
        const double u = t[(size_t)i] / halfWindow;
        // The window ends here, and the test also keeps the square root's argument positive.
        if (std::abs (u) >= 1.0)
            p[(size_t)i] = 0.0;
        else
            p[(size_t)i] =
                sinc (t[(size_t)i] / cutoffPeriod) * besselI0 (beta * std::sqrt (1.0 - u * u)) / i0 / cutoffPeriod;
    }

    const int kernelCount = 2 * h * phases + 1;
    std::vector<double> kernel ((std::size_t)kernelCount, 0.0);
    std::vector<C> area ((std::size_t)modeCount);
    for (int k = 0; k < modeCount; ++k)
    {
        const auto& mode = modes[(size_t)k];
        C a{0.0, 0.0};
        C prev = p[0] * std::exp (-mode.pole * t[0]);
        for (int j = 0; j < kernelCount; ++j)
        {
            if (j > 0)
            {
                const C mid = p[(size_t)(2 * j - 1)] * std::exp (-mode.pole * t[(size_t)(2 * j - 1)]);
                const C end = p[(size_t)(2 * j)] * std::exp (-mode.pole * t[(size_t)(2 * j)]);
                // One Simpson step over two fine intervals extends the integral from the window's
                // start to kernel point j.
                a = a + (prev + 4.0 * mid + end) * dt / 3.0;
                prev = end;
            }
            const double tau = j * inputPeriod / phases - h * inputPeriod;
            // The real part times weight 2 stands for a conjugate pair, whose imaginary parts
            // cancel.
            kernel[(size_t)j] += mode.weight * (mode.residue * std::exp (mode.pole * tau) * a).real();
        }
        // Past the window the integral no longer grows, so the response is this constant times a
        // plain exponential.
        area[(size_t)k] = a;
    }

    taps.assign ((std::size_t) (phases + 1) * (std::size_t)width, 0.0);
    // Column h - 1 is the base sample: it reads kernel point h * phases + r, which is r / phases
    // of a period after the pulse centre. The extra row r = phases gives the last real row a
    // neighbour to interpolate towards.
    for (int r = 0; r <= phases; ++r)
        for (int q = 0; q < width; ++q)
            taps[(size_t)r * (size_t)width + (size_t)q] =
                inputPeriod * gain * kernel[(size_t)((width - 1 - q) * phases + r)];

    tapPairs.assign ((std::size_t)phases * (std::size_t)width * 2, 0.0);
    for (int r = 0; r < phases; ++r)
        for (int q = 0; q < width; ++q)
        {
            const auto at = ((size_t)r * (size_t)width + (size_t)q) * 2;
            tapPairs[at] = taps[(size_t)r * (size_t)width + (size_t)q];
            tapPairs[at + 1] = taps[(size_t)(r + 1) * (size_t)width + (size_t)q];
        }

    rotation.assign ((std::size_t)modeCount * (rotationSteps + 1) * 2, 0.0);
    // Rounds up to whole pairs: 5 modes take 3 pairs, and the sixth slot stays zero.
    lanePairs = (modeCount + 1) / 2;
    const auto laneModes = (size_t)(2 * lanePairs);
    rotationLanes.assign ((std::size_t) (rotationSteps + 1) * laneModes * 2, 0.0);
    // Clears entries left by an earlier build with more modes.
    decay = {};
    slope = {};
    for (int k = 0; k < modeCount; ++k)
    {
        const auto& mode = modes[(size_t)k];
        // The exponential moves the weight h periods on, so the state's newest sample must be the
        // one just before the FIR window, h periods before the base sample.
        const C x = ((double)mode.weight * gain * inputPeriod * mode.residue) * area[(size_t)k] *
                    std::exp (mode.pole * (h * inputPeriod));
        for (int l = 0; l <= rotationSteps; ++l)
        {
            const C v = x * std::exp (mode.pole * (l * inputPeriod / rotationSteps));
            const auto at = ((size_t)k * (rotationSteps + 1) + (size_t)l) * 2;
            rotation[at] = v.real();
            rotation[at + 1] = v.imag();
            rotationLanes[(size_t)l * laneModes * 2 + (size_t)k] = v.real();
            rotationLanes[(size_t)l * laneModes * 2 + laneModes + (size_t)k] = v.imag();
        }
        const C d = std::exp (mode.pole * inputPeriod);
        decay.re[(size_t)k] = d.real();
        decay.im[(size_t)k] = d.imag();
        const C s = mode.pole * inputPeriod / (double)rotationSteps;
        slope.re[(size_t)k] = s.real();
        slope.im[(size_t)k] = s.imag();
    }
}

// These weights start at 1 for frac = 0, while the table behind fastWeights also carries the
// factor x from build.
BridgeFilter::Weights BridgeFilter::weightsAt (double frac) const noexcept
{
    Weights w;
    for (int k = 0; k < modeCount; ++k)
    {
        const auto e =
            std::exp (std::complex<double> (slope.re[(size_t)k], slope.im[(size_t)k]) * (rotationSteps * frac));
        w.re[(size_t)k] = e.real();
        w.im[(size_t)k] = e.imag();
    }
    return w;
}

namespace
{
/** Calls f with std::integral_constant<int, n> for n = the mode count. */
template <class F> void withModeCount (int count, F&& f)
{
    // Turns the run-time count into a compile-time one, so the kernels' loops have fixed lengths.
    // The cases must reach maxModes; with a count of 0, f is not called.
    switch (count)
    {
    case 1:
        return f (std::integral_constant<int, 1>{});
    case 2:
        return f (std::integral_constant<int, 2>{});
    case 3:
        return f (std::integral_constant<int, 3>{});
    case 4:
        return f (std::integral_constant<int, 4>{});
    case 5:
        return f (std::integral_constant<int, 5>{});
    case 6:
        return f (std::integral_constant<int, 6>{});
    case 7:
        return f (std::integral_constant<int, 7>{});
    case 8:
        return f (std::integral_constant<int, 8>{});
    case 9:
        return f (std::integral_constant<int, 9>{});
    case 10:
        return f (std::integral_constant<int, 10>{});
    case 11:
        return f (std::integral_constant<int, 11>{});
    case 12:
        return f (std::integral_constant<int, 12>{});
    default:
        return;
    }
}
} // namespace

BridgeFilter::Weights BridgeFilter::fastWeights (double frac) const noexcept
{
    Weights w;
    // With 1024 steps, frac = 0.3 scales to 307.2: row 307 is read and corrected for the remaining
    // 0.2 of a step.
    withModeCount (modeCount, [&] (auto n) { fastWeightsInto<decltype (n)::value> (frac, w); });
    return w;
}

// Gives 0 when there are no modes.
double BridgeFilter::tailAt (const Weights& weights, const Weights& state) const noexcept
{
    double sum = 0.0;
    withModeCount (modeCount, [&] (auto n) { sum = tailOf<decltype (n)::value> (weights, state); });
    return sum;
}

void BridgeFilter::absorb (Weights& state, double x) const noexcept
{
    withModeCount (modeCount, [&] (auto n) { absorbInto<decltype (n)::value> (state, x); });
}
} // namespace sv::dsp
