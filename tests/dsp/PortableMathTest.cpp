#include "dsp/PortableMath.h"
#include "support/Fingerprint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
namespace portable = sv::dsp::portable;

constexpr double rates[]{44100.0, 48000.0, 88200.0, 96000.0, 192000.0};

/** Every one-pole exponent of the ducker: its times 0.01 .. 1000 ms in 0.01 ms steps, at each rate. */
template <typename Visit> void forEachDuckerExponent (Visit&& visit)
{
    for (double rate : rates)
        for (int step = 1; step <= 100000; ++step)
            visit (-1.0f / ((float)step * 0.01f * (float)rate * 0.001f));
}

/** Every exponent of 10 the decibel laws use: -100 .. +24 dB in 0.01 dB steps, as dB / 20 and 0.05 dB. */
template <typename Visit> void forEachDecibelExponent (Visit&& visit)
{
    for (int step = -10000; step <= 2400; ++step)
    {
        const float db = (float)step * 0.01f;
        visit (db / 20.0f);
        visit (0.05f * db);
    }
}

// Made on Linux, where every value also equals the correctly rounded one (next test).
TEST (PortableMath, SameBitsOnEveryPlatform)
{
    sv::test::Fingerprint e, p;
    forEachDuckerExponent ([&] (float x) { e.add (portable::expm1 (x)); });
    forEachDecibelExponent ([&] (float x) { p.add (portable::pow10 (x)); });
    EXPECT_EQ (e.value(), 0xc29bb982069a9234ull);
    EXPECT_EQ (p.value(), 0x99e83e7099ac1650ull);
}

#if defined(__GLIBC__)
// glibc's long double functions, rounded to float, are the reference; glibc's own float
// functions miss it by an ulp in a few cases.
TEST (PortableMath, EqualsTheCorrectlyRoundedValue)
{
    int misses = 0;
    forEachDuckerExponent (
        [&] (float x)
        {
            const float expected = (float)std::expm1 ((long double)x);
            if (portable::expm1 (x) != expected && ++misses < 10)
                ADD_FAILURE() << "expm1 (" << x << ")";
            EXPECT_LE (std::abs (std::expm1 (x) - expected), std::abs (std::nextafter (expected, 0.0f) - expected));
        });
    forEachDecibelExponent (
        [&] (float x)
        {
            if (portable::pow10 (x) != (float)std::pow (10.0L, (long double)x) && ++misses < 10)
                ADD_FAILURE() << "pow10 (" << x << ")";
        });
    EXPECT_EQ (misses, 0);
}
#endif

TEST (PortableMath, EdgeValues)
{
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ (portable::expm1 (0.0f), 0.0f);
    EXPECT_EQ (portable::expm1 (-inf), -1.0f);
    EXPECT_EQ (portable::expm1 (-100.0f), -1.0f);
    EXPECT_EQ (portable::expm1 (1000.0f), inf);
    EXPECT_TRUE (std::isnan (portable::expm1 (std::numeric_limits<float>::quiet_NaN())));
    EXPECT_EQ (portable::expm1 (1.0f), 1.71828183f);

    EXPECT_EQ (portable::pow10 (0.0f), 1.0f);
    EXPECT_EQ (portable::pow10 (1.0f), 10.0f);
    EXPECT_EQ (portable::pow10 (-1.0f), 0.1f);
    EXPECT_EQ (portable::pow10 (-inf), 0.0f);
    EXPECT_EQ (portable::pow10 (inf), inf);
    EXPECT_TRUE (std::isnan (portable::pow10 (std::numeric_limits<float>::quiet_NaN())));
}
} // namespace
