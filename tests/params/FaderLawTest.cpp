/*
 * Pins the fader curve, which is checked at its marks, halfway between two pairs of them and
 * outside the 0 to 1 range. The position to decibel function comes first, then the linear gain
 * derived from it, then gainMark, which must lead decibels back to a position. Comparisons are
 * exact where the law has to hit a value precisely, such as unity gain at the default position,
 * and carry a tolerance where float rounding may enter. The last test counts allocations while
 * gains are computed.
 */
#include "params/FaderLaw.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
constexpr float nanF = std::numeric_limits<float>::quiet_NaN();
constexpr float infF = std::numeric_limits<float>::infinity();

// The scale runs downwards: y 1238 gives position 0, y 218 gives 1, and y 480 gives 758 / 1020 =
// 0.743137, the default position.
float positionOfMark (float y) { return (1238.0f - y) / 1020.0f; }
} // namespace

TEST (FaderLaw, DefaultPositionIsExactlyZeroDb)
{
    EXPECT_EQ (sv::params::gainDefaultPosition, 0.74313724f);
    EXPECT_EQ (sv::params::faderDb (sv::params::gainDefaultPosition), 0.0f);
    EXPECT_EQ (sv::params::faderGain (sv::params::gainDefaultPosition), 1.0f);
    EXPECT_EQ (sv::params::gainMark (0.0f), sv::params::gainDefaultPosition);
}

TEST (FaderLaw, DbAtTheMarksAndOutOfRange)
{
    EXPECT_EQ (sv::params::faderDb (1.0f), 12.0f);
    EXPECT_EQ (sv::params::faderDb (0.0f), -100.0f);

    const float dbs[]{12, 6, 0, -5, -10, -15, -20, -30, -40, -50, -100};
    const float ys[]{218, 350, 480, 593, 688, 782, 872, 982, 1076, 1160, 1238};
    for (int k = 0; k < 11; ++k)
        EXPECT_NEAR (sv::params::faderDb (positionOfMark (ys[k])), dbs[k], 1e-4f) << k;

    // Halfway between +6 (y 350) and 0 (y 480), and between -50 (1160) and -100 (1238).
    EXPECT_NEAR (sv::params::faderDb (positionOfMark (415.0f)), 3.0f, 1e-4f);
    EXPECT_NEAR (sv::params::faderDb (positionOfMark (1199.0f)), -75.0f, 1e-4f);

    struct Case
    {
        float position;
        float db;
    };
    // Not a number must land on the silent end, the same as a position below 0.
    const Case outside[]{{2.0f, 12.0f}, {infF, 12.0f}, {-0.5f, -100.0f}, {-infF, -100.0f}, {nanF, -100.0f}};
    for (const auto& c : outside)
        EXPECT_EQ (sv::params::faderDb (c.position), c.db) << c.position;
}

TEST (FaderLaw, GainIsSilentAtAndBelowMinus99Db)
{
    EXPECT_EQ (sv::params::faderGain (0.0f), 0.0f);
    EXPECT_EQ (sv::params::faderGain (-1.0f), 0.0f);
    EXPECT_EQ (sv::params::faderGain (nanF), 0.0f);
    EXPECT_NEAR (sv::params::faderGain (1.0f), std::pow (10.0, 0.6), 4e-6);
    EXPECT_NEAR (sv::params::faderGain (positionOfMark (688.0f)), std::pow (10.0, -0.5), 1e-6);

    // -99 dB lies at y = 1160 + 49 * 78 / 50 = 1236.44, about position 0.00153.
    EXPECT_EQ (sv::params::faderGain (0.0015f), 0.0f);
    // Position 0.0016 is y 1236.368, so -50 - 50 * 76.368 / 78 = -98.95 dB, a gain of about
    // 1.13e-5: just audible to the law, and under the bound below.
    EXPECT_GT (sv::params::faderGain (0.0016f), 0.0f);
    EXPECT_LT (sv::params::faderGain (0.0016f), 1.2e-5f);
}

TEST (FaderLaw, MarkInvertsDb)
{
    // The sweep begins at 0.002, about -98.7 dB, which is above the -99 dB point where the gain
    // becomes zero.
    for (int i = 2; i <= 1000; ++i)
    {
        const float p = (float)i / 1000.0f;
        EXPECT_NEAR (sv::params::gainMark (sv::params::faderDb (p)), p, 2e-6f) << p;
    }
    EXPECT_EQ (sv::params::gainMark (12.0f), 1.0f);
    EXPECT_EQ (sv::params::gainMark (20.0f), 1.0f);
    EXPECT_EQ (sv::params::gainMark (infF), 1.0f);
    EXPECT_EQ (sv::params::gainMark (-100.0f), 0.0f);
    EXPECT_EQ (sv::params::gainMark (-200.0f), 0.0f);
    EXPECT_EQ (sv::params::gainMark (-infF), 0.0f);
    EXPECT_EQ (sv::params::gainMark (nanF), 0.0f);
    EXPECT_NEAR (sv::params::gainMark (-10.0f), positionOfMark (688.0f), 1e-7f);
    EXPECT_NEAR (sv::params::gainMark (-75.0f), positionOfMark (1199.0f), 1e-7f);
}

TEST (FaderLaw, GainDoesNotAllocate)
{
    float sum = 0.0f;
    sv::test::AllocationScope scope;
    for (int i = 0; i <= 100; ++i)
        sum += sv::params::faderGain ((float)i / 100.0f);
    EXPECT_EQ (scope.count(), 0u);
    EXPECT_GT (sum, 0.0f);
}
