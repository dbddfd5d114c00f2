/*
 * Runs a two-channel biquad in place and crossfades it with its own input, so the filter can be
 * switched while audio runs. configure sets the goal and the coefficients, process moves the fade
 * one step per sample towards that goal, and snap jumps to it with cleared states.
 */
#include "dsp/OutputLowpass.h"

#include "dsp/ProgramCore.h"

#include <cmath>

namespace sv::dsp
{
void OutputLowpass::configure (double newCutoffKHz)
{
    if (!std::isfinite (newCutoffKHz) || newCutoffKHz >= offThresholdKHz)
    {
        // The old cutoff and coefficients stay, since process still filters with them until the
        // fade reaches 0.
        on = 0;
        return;
    }
    on = 1;
    if (newCutoffKHz != cutoffKHz || std::isnan (cutoffKHz))
    {
        constexpr double pi = 3.141592653589793;
        const double sqrt2 = std::sqrt (2.0);
        cutoffKHz = newCutoffKHz;
        const double g = std::tan (cutoffKHz * pi * 1000.0 / deviceRate);
        const double gg = g * g;
        const double n = 1.0 / (sqrt2 * g + 1.0 + gg);
        b0 = gg * n;
        a1 = 2.0 * (gg - 1.0) * n;
        a2 = (1.0 - sqrt2 * g + gg) * n;
    }
}

void OutputLowpass::snap()
{
    position = fadeLength * on;
    stateLeft = {};
    stateRight = {};
}

void OutputLowpass::process (float* left, float* right, int count) noexcept
{
    if (on == 0 && position == 0)
        return;

    const std::int32_t goal = fadeLength * on;
    for (int j = 0; j < count; ++j)
    {
        if (position != goal)
            position += on != 0 ? 1 : -1;
        const double mix = position / (double)fadeLength;

        const double xl = left[j];
        const double yl = b0 * xl + stateLeft[0];
        left[j] = (float)(xl + (yl - xl) * mix);
        const double xr = right[j];
        const double yr = b0 * xr + stateRight[0];
        right[j] = (float)(xr + (yr - xr) * mix);

        // mix is 0 here, so this sample went out dry; clearing the states lets the next fade-in
        // start from rest.
        if (position == 0 && on == 0)
        {
            stateLeft = {};
            stateRight = {};
            return;
        }
        stateLeft[0] = 2.0 * b0 * xl - a1 * yl + stateLeft[1];
        stateLeft[1] = b0 * xl - a2 * yl;
        stateRight[0] = 2.0 * b0 * xr - a1 * yr + stateRight[1];
        stateRight[1] = b0 * xr - a2 * yr;
    }
}
} // namespace sv::dsp
