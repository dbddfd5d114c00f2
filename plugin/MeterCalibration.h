#pragma once

// Kept free of JUCE: the audio road reads the full scale it gives.

#include <algorithm>
#include <cmath>

namespace sv::design
{
inline constexpr int meterCalCount = 6;
inline constexpr int defaultMeterCal = 2;

/** What 0 VU reads in dBFS, by calibration index. */
inline constexpr float meterCalDbFs[meterCalCount]{-24.0f, -20.0f, -18.0f, -16.0f, -14.0f, -12.0f};

/** A calibration index clamped to 0..5. */
inline constexpr int clampMeterCal (int index) noexcept { return std::clamp (index, 0, meterCalCount - 1); }

/** Converter full scale of a calibration, in single precision: a sine whose RMS lies 6 dB
    above 0 VU just reaches it. */
inline float fullScaleGainFor (int index) noexcept
{
    const float c = meterCalDbFs[clampMeterCal (index)];
    return std::pow (10.0f, (c + 6.0f) / 20.0f) * 1.4142135f;
}
} // namespace sv::design
