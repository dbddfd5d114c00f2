#pragma once

// Kept free of JUCE: the engine library uses it too.

namespace sv::params
{
/** The unit's five reverb programs, in the order of the "program" parameter. */
enum class Program : int
{
    S = 0, ///< short reverb
    M = 1, ///< medium reverb
    L = 2, ///< long reverb
    E = 3, ///< the 250 mode
    N = 4  ///< non-linear
};

inline constexpr int programCount = 5;
} // namespace sv::params
