#pragma once

#include <functional>

namespace sv::test
{
/** A clock for the timed widgets that only the test moves: now is in milliseconds. */
struct ManualClock
{
    double now = 1000.0;

    std::function<double()> function()
    {
        return [this] { return now; };
    }
};
} // namespace sv::test
