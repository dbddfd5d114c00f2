#pragma once

// Kept free of JUCE: the audio road reads the full scale it gives.

#include <algorithm>

namespace sv::design
{
inline constexpr int meterCalCount = 6;
inline constexpr int defaultMeterCal = 2;

/** What 0 VU reads in dBFS, by calibration index. */
inline constexpr float meterCalDbFs[meterCalCount]{-24.0f, -20.0f, -18.0f, -16.0f, -14.0f, -12.0f};

/** A calibration index clamped to 0..5. */
inline constexpr int clampMeterCal (int index) noexcept { return std::clamp (index, 0, meterCalCount - 1); }

/** Converter full scale of each calibration: 10^((c + 6) / 20) × 1.4142135, so that a sine
    whose RMS lies 6 dB above 0 VU just reaches it. Kept as a table because single-precision
    pow gives index 0 two ulps off its value. */
inline constexpr float meterCalFullScale[meterCalCount]{0.17803892f, 0.28217271f, 0.35523435f,
                                                        0.44721359f, 0.56300855f, 0.70878571f};

/** Converter full scale of a calibration index (clamped to 0..5). */
inline constexpr float fullScaleGainFor (int index) noexcept { return meterCalFullScale[clampMeterCal (index)]; }
} // namespace sv::design
