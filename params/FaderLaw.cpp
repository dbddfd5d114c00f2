/*
 * Converts fader positions to dB and linear gain, and dB back to a position, by straight lines
 * between neighbouring gainTicks. Both directions rely on the table running downwards: y rises
 * while dB falls.
 */
#include "params/FaderLaw.h"

#include <cmath>

namespace sv::params
{
float faderDb (float position) noexcept
{
    if (std::isnan (position))
        return gainTicks.back().db;

    const float p = position < 0.0f ? 0.0f : (position > 1.0f ? 1.0f : position);
    const float y = faderBottomY - faderTravel * p;

    // Position 0.5 gives y = 728, between the marks at 688 and 782, so the result is -10 - 5 * 40
    // / 94, about -12.1 dB.
    for (size_t k = 1; k < gainTicks.size(); ++k)
    {
        const auto& a = gainTicks[k - 1];
        const auto& b = gainTicks[k];
        if (y <= b.y)
            return a.db + (b.db - a.db) * (y - a.y) / (b.y - a.y);
    }
    return gainTicks.back().db;
}

float faderGain (float position) noexcept
{
    const float d = faderDb (position);
    if (!(d > gainSilentDb))
        return 0.0f;
    return std::pow (10.0f, 0.05f * d);
}

float gainMark (float db) noexcept
{
    if (std::isnan (db))
        return 0.0f;

    const float d =
        db < gainTicks.back().db ? gainTicks.back().db : (db > gainTicks.front().db ? gainTicks.front().db : db);
    float y = gainTicks.back().y;

    for (size_t k = 1; k < gainTicks.size(); ++k)
    {
        const auto& a = gainTicks[k - 1];
        const auto& b = gainTicks[k];
        // The first mark at or below d closes the segment that holds it.
        if (d >= b.db)
        {
            y = a.y + (d - a.db) * (b.y - a.y) / (b.db - a.db);
            break;
        }
    }
    return (faderBottomY - y) / faderTravel;
}
} // namespace sv::params
