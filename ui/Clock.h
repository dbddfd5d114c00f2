#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace sv::ui
{
/** Where a timed widget reads the time, in milliseconds. Tests put in a clock they move by hand. */
using Clock = std::function<double()>;

/** JUCE's high-resolution millisecond counter, the clock of every timed widget by default. */
inline double systemMillis() { return juce::Time::getMillisecondCounterHiRes(); }
} // namespace sv::ui
