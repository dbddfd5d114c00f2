#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

// Elementary functions made of IEEE additions, multiplications and divisions only, so that
// every platform computes the same bits. C libraries disagree in the last bit of expm1f and
// powf (MinGW's and glibc's do in about a quarter of the ducker's time constants); these round
// a double-precision result once, to the nearest float.
namespace sv::dsp::portable
{
namespace detail
{
/** e^x - 1 for |x| < 0.5 by its Taylor series (terms past x^20 / 20! are below 2^-80). */
constexpr double expm1Series (double x) noexcept
{
    double t = 1.0;
    for (int n = 20; n >= 2; --n)
        t = 1.0 + x * t / n;
    return x * t;
}

/** e^x for -745 < x < 709.7: x = k ln 2 + r with |r| <= ln 2 / 2, then e^r by the series. */
inline double expNormal (double x) noexcept
{
    constexpr double ln2Hi = 6.93147180369123816490e-01; // 32 significant bits: k * ln2Hi is exact
    constexpr double ln2Lo = 1.90821492927058770002e-10;
    constexpr double invLn2 = 1.44269504088896338700e+00;
    const double k = std::floor (x * invLn2 + 0.5);
    const double r = (x - k * ln2Hi) - k * ln2Lo;
    const double er = 1.0 + expm1Series (r);
    // Scale by 2^k in two exact steps, so that no step leaves the normal range.
    const auto half = static_cast<std::int64_t> (k) / 2;
    const auto rest = static_cast<std::int64_t> (k) - half;
    const double a = std::bit_cast<double> (static_cast<std::uint64_t> (1023 + half) << 52);
    const double b = std::bit_cast<double> (static_cast<std::uint64_t> (1023 + rest) << 52);
    return er * a * b;
}
} // namespace detail

/** e^x - 1 in double precision. */
inline double expm1 (double x) noexcept
{
    if (std::isnan (x))
        return x;
    if (x > 709.0)
        return std::numeric_limits<double>::infinity();
    if (x < -40.0)
        return -1.0; // e^x is below half an ulp of 1
    if (x > -0.5 && x < 0.5)
        return detail::expm1Series (x);
    return detail::expNormal (x) - 1.0;
}

/** e^x - 1, rounded once to float. */
inline float expm1 (float x) noexcept { return static_cast<float> (expm1 (static_cast<double> (x))); }

/** 10^x, rounded once to float. */
inline float pow10 (float x) noexcept
{
    if (std::isnan (x))
        return x;
    const double y = static_cast<double> (x) * 2.30258509299404568402;
    if (y > 709.0)
        return std::numeric_limits<float>::infinity();
    if (y < -745.0)
        return 0.0f;
    return static_cast<float> (detail::expNormal (y));
}
} // namespace sv::dsp::portable
