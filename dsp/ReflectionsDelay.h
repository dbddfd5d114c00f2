#pragma once

#include <cstdint>
#include <vector>

namespace sv::dsp
{
/** The stereo reflections delay at the device rate; a change of delay crossfades over 264
    device samples (10 ms), and a change during a crossfade waits for its end. */
class ReflectionsDelay
{
public:
    static constexpr std::int32_t memoryLength = 32768;
    static constexpr std::int32_t fadeLength = 264;

    /** Milliseconds to device samples; negative or non-finite is 0 ms, above 999 ms is 999 ms,
        and never more than the memory holds. */
    void setTarget (double delayMs);
    /** Allocates both memories and puts the delay at its target. */
    void prepare();
    /** Zeroes the memories; the delay in force becomes the target, with no crossfade. */
    void reset();
    /** In place on count device samples of each channel. */
    void process (float* left, float* right, int count) noexcept;

    std::vector<float> memoryLeft;
    std::vector<float> memoryRight;
    std::int32_t length = 1;
    std::int32_t writePos = 0;
    std::int32_t current = 0;
    std::int32_t old = 0;
    std::int32_t target = 0;
    std::int32_t countdown = 0;
};
} // namespace sv::dsp
