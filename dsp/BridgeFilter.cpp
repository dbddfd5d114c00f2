#include "dsp/BridgeFilter.h"

#include <algorithm>
#include <cmath>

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
                a = a + (prev + 4.0 * mid + end) * dt / 3.0;
                prev = end;
            }
            const double tau = j * inputPeriod / phases - h * inputPeriod;
            kernel[(size_t)j] += mode.weight * (mode.residue * std::exp (mode.pole * tau) * a).real();
        }
        area[(size_t)k] = a;
    }

    taps.assign ((std::size_t) (phases + 1) * (std::size_t)width, 0.0);
    for (int r = 0; r <= phases; ++r)
        for (int q = 0; q < width; ++q)
            taps[(size_t)r * (size_t)width + (size_t)q] =
                inputPeriod * gain * kernel[(size_t)((width - 1 - q) * phases + r)];

    rotation.assign ((std::size_t)modeCount * (rotationSteps + 1) * 2, 0.0);
    decay = {};
    slope = {};
    for (int k = 0; k < modeCount; ++k)
    {
        const auto& mode = modes[(size_t)k];
        const C x = ((double)mode.weight * gain * inputPeriod * mode.residue) * area[(size_t)k] *
                    std::exp (mode.pole * (h * inputPeriod));
        for (int l = 0; l <= rotationSteps; ++l)
        {
            const C v = x * std::exp (mode.pole * (l * inputPeriod / rotationSteps));
            const auto at = ((size_t)k * (rotationSteps + 1) + (size_t)l) * 2;
            rotation[at] = v.real();
            rotation[at + 1] = v.imag();
        }
        const C d = std::exp (mode.pole * inputPeriod);
        decay.re[(size_t)k] = d.real();
        decay.im[(size_t)k] = d.imag();
        const C s = mode.pole * inputPeriod / (double)rotationSteps;
        slope.re[(size_t)k] = s.real();
        slope.im[(size_t)k] = s.imag();
    }
}

double BridgeFilter::firAt (const double* x, double frac) const noexcept
{
    const double scaled = frac * phases;
    const int r = std::min ((int)std::floor (scaled), phases - 1);
    const int width = 2 * halfTaps;
    const double* row = taps.data() + (size_t)r * (size_t)width;
    const double* next = row + width;
    double a = 0.0;
    double b = 0.0;
    for (int q = 0; q < width; ++q)
    {
        a += row[q] * x[q];
        b += next[q] * x[q];
    }
    return a + (b - a) * (scaled - r);
}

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

BridgeFilter::Weights BridgeFilter::fastWeights (double frac) const noexcept
{
    const double scaled = frac * rotationSteps;
    const int l = std::min ((int)std::floor (scaled), rotationSteps - 1);
    const double delta = scaled - l;
    Weights w;
    for (int k = 0; k < modeCount; ++k)
    {
        const double dr = slope.re[(size_t)k] * delta;
        const double di = slope.im[(size_t)k] * delta;
        // 1 + d * (1 + d/2 * (1 + d/3)), in complex arithmetic written out.
        const double c3r = 1.0 + dr / 3.0;
        const double c3i = di / 3.0;
        const double hr = dr / 2.0;
        const double hi = di / 2.0;
        const double c2r = 1.0 + (hr * c3r - hi * c3i);
        const double c2i = hr * c3i + hi * c3r;
        const double c1r = 1.0 + (dr * c2r - di * c2i);
        const double c1i = dr * c2i + di * c2r;
        const auto at = ((size_t)k * (rotationSteps + 1) + (size_t)l) * 2;
        const double tr = rotation[at];
        const double ti = rotation[at + 1];
        w.re[(size_t)k] = tr * c1r - ti * c1i;
        w.im[(size_t)k] = tr * c1i + ti * c1r;
    }
    return w;
}

double BridgeFilter::tailAt (const Weights& weights, const Weights& state) const noexcept
{
    double sum = 0.0;
    for (int k = 0; k < modeCount; ++k)
        sum += weights.re[(size_t)k] * state.re[(size_t)k] - weights.im[(size_t)k] * state.im[(size_t)k];
    return sum;
}

void BridgeFilter::absorb (Weights& state, double x) const noexcept
{
    for (int k = 0; k < modeCount; ++k)
    {
        const double sr = state.re[(size_t)k];
        const double si = state.im[(size_t)k];
        state.re[(size_t)k] = sr * decay.re[(size_t)k] - si * decay.im[(size_t)k] + x;
        state.im[(size_t)k] = sr * decay.im[(size_t)k] + si * decay.re[(size_t)k];
    }
}
} // namespace sv::dsp
