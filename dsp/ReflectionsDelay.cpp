/*
 * Delays a stereo block in place through two ring memories that share one write position, and
 * crossfades between an old and a new read distance when the delay changes. setTarget only stores
 * the wanted distance; process takes it up once no fade is running. prepare has to run before a
 * setTarget that is meant to count, because the target is limited by the current memory length.
 */
#include "dsp/ReflectionsDelay.h"

#include "dsp/ProgramCore.h"

#include <algorithm>
#include <cmath>

namespace sv::dsp
{
void ReflectionsDelay::setTarget (double delayMs)
{
    const double x = (std::isfinite (delayMs) && delayMs >= 0.0) ? std::min (delayMs, 999.0) : 0.0;
    const auto samples = (std::int32_t)std::lround (x / 1000.0 * deviceRate);
    // Before prepare the length is 1, so max (1, 2) - 2 gives 0 and every request becomes no
    // delay.
    target = std::min (samples, std::max (length, (std::int32_t)2) - 2);
}

void ReflectionsDelay::prepare()
{
    length = memoryLength;
    memoryLeft.assign ((size_t)length, 0.0f);
    memoryRight.assign ((size_t)length, 0.0f);
    writePos = 0;
    current = old = target;
    countdown = 0;
}

void ReflectionsDelay::reset()
{
    std::fill (memoryLeft.begin(), memoryLeft.end(), 0.0f);
    std::fill (memoryRight.begin(), memoryRight.end(), 0.0f);
    writePos = 0;
    countdown = 0;
    current = old = target;
}

void ReflectionsDelay::process (float* left, float* right, int count) noexcept
{
    // Unprepared, the delay is 0: the block passes unchanged.
    if ((std::int32_t)memoryLeft.size() != length)
        return;

    constexpr double pi = 3.141592653589793;
    const std::int32_t mask = length - 1;
    float* memL = memoryLeft.data();
    float* memR = memoryRight.data();

    // A steady delay whose block cannot wrap onto the samples it still reads: the whole block
    // goes in, then the whole block comes out, as sample by sample.
    if (countdown == 0 && current == target && count > 0 && (std::int64_t)current + count <= length)
    {
        const auto copyIn = [&] (const float* from, float* memory)
        {
            // Splits the run at the ring's end: with writePos 32700 and count 100, 68 samples go
            // there and 32 to the start.
            const int first = std::min (count, length - writePos);
            std::copy (from, from + first, memory + writePos);
            std::copy (from + first, from + count, memory);
        };
        copyIn (left, memL);
        copyIn (right, memR);
        const std::int32_t start = (writePos - current) & mask;
        const int first = std::min (count, length - start);
        for (float* out : {left, right})
        {
            const float* memory = out == left ? memL : memR;
            std::copy (memory + start, memory + start + first, out);
            std::copy (memory, memory + (count - first), out + first);
        }
        writePos = (writePos + count) & mask;
        return;
    }

    for (int j = 0; j < count; ++j)
    {
        // Tested only at countdown 0, so the sample after one fade ends can already start the
        // next.
        if (countdown == 0 && current != target)
        {
            old = current;
            current = target;
            countdown = fadeLength;
        }
        memL[writePos] = left[j];
        memR[writePos] = right[j];
        const std::int32_t n = (writePos - current) & mask;
        if (countdown == 0)
        {
            left[j] = memL[n];
            right[j] = memR[n];
        }
        else
        {
            // The countdown runs from 264 to 1 and the angle from pi/528 to pi/2, so g reaches 1
            // on the last fade sample and reading n alone then continues without a step.
            const double s = std::sin ((double)(fadeLength + 1 - countdown) * pi / 528.0);
            const auto g = (float)(s * s);
            const std::int32_t o = (writePos - old) & mask;
            left[j] = (memL[n] - memL[o]) * g + memL[o];
            right[j] = (memR[n] - memR[o]) * g + memR[o];
            --countdown;
        }
        writePos = (writePos + 1) & mask;
    }
}
} // namespace sv::dsp
