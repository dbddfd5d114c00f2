#pragma once

// Kept free of JUCE: the processor reads the gains on the audio thread.

#include <array>

namespace sv::params
{
/** One mark of the fader scale: gain in dB at panel coordinate y (design units, downwards). */
struct GainTick
{
    float db;
    float y;
};

/** The fader scale from +12 dB at the top of the travel to -100 dB at the bottom. */
inline constexpr std::array<GainTick, 11> gainTicks{{{12.0f, 218.0f},
                                                     {6.0f, 350.0f},
                                                     {0.0f, 480.0f},
                                                     {-5.0f, 593.0f},
                                                     {-10.0f, 688.0f},
                                                     {-15.0f, 782.0f},
                                                     {-20.0f, 872.0f},
                                                     {-30.0f, 982.0f},
                                                     {-40.0f, 1076.0f},
                                                     {-50.0f, 1160.0f},
                                                     {-100.0f, 1238.0f}}};

/** Panel y of the bottom of the fader travel and the travel's length, in design units. */
inline constexpr float faderBottomY = 1238.0f;
inline constexpr float faderTravel = 1020.0f;

/** The fader position of 0 dB, the default of both gains. */
inline constexpr float gainDefaultPosition = 758.0f / 1020.0f;

/** At or below this many dB the gain is 0. */
inline constexpr float gainSilentDb = -99.0f;

/** dB at a fader position (clamped to 0..1); -100 for NaN. */
float faderDb (float position) noexcept;
/** Linear gain at a fader position: 0 at or below -99 dB. */
float faderGain (float position) noexcept;
/** Fader position of a gain in dB (clamped to -100..+12), the inverse of faderDb; 0 for NaN. */
float gainMark (float db) noexcept;
} // namespace sv::params
