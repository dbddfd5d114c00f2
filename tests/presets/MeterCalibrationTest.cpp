/*
 * Pins the calibration table, both the dBFS levels and the full-scale gains derived from them, and
 * the clamping of indices outside it. A saved state stores the index, so moving an entry would
 * change the meaning of existing sessions.
 */
#include "plugin/MeterCalibration.h"

#include <gtest/gtest.h>

namespace
{
TEST (MeterCalibration, FullScaleOfEachCalibration)
{
    const float dbFs[]{-24.0f, -20.0f, -18.0f, -16.0f, -14.0f, -12.0f};
    const float fullScale[]{0.17803892f, 0.28217271f, 0.35523435f, 0.44721359f, 0.56300855f, 0.70878571f};

    // The two tables here hold six entries, so they must grow along with meterCalCount. The gains
    // are compared exactly: index 2, at -18 dBFS, must give 0.35523435 to the last bit of a float.
    for (int i = 0; i < sv::design::meterCalCount; ++i)
    {
        EXPECT_EQ (sv::design::meterCalDbFs[i], dbFs[i]) << i;
        EXPECT_EQ (sv::design::fullScaleGainFor (i), fullScale[i]) << i;
    }

    EXPECT_EQ (sv::design::defaultMeterCal, 2);
}

TEST (MeterCalibration, IndexOutsideTheTableClamps)
{
    EXPECT_EQ (sv::design::clampMeterCal (9), 5);
    EXPECT_EQ (sv::design::clampMeterCal (-3), 0);
    // The gain lookup clamps by itself, so a caller may pass a raw index: 7 gives the gain of 5
    // and -1 that of 0.
    EXPECT_EQ (sv::design::fullScaleGainFor (7), sv::design::fullScaleGainFor (5));
    EXPECT_EQ (sv::design::fullScaleGainFor (-1), sv::design::fullScaleGainFor (0));
}
} // namespace
