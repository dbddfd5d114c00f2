#pragma once

#include "dsp/ProgramCore.h"

#include <cstddef>
#include <random>
#include <vector>

namespace sv::test
{
struct StereoBuffers
{
    std::vector<float> left, right;
};

/** One block through a core: the whole input in one call. */
inline StereoBuffers runCore (sv::dsp::ProgramCore& core, const std::vector<float>& in)
{
    StereoBuffers out{std::vector<float> (in.size()), std::vector<float> (in.size())};
    core.process (in.data(), out.left.data(), out.right.data(), (int)in.size());
    return out;
}

/** A unit impulse followed by silence. */
inline std::vector<float> impulse (std::size_t length)
{
    std::vector<float> x (length, 0.0f);
    if (length > 0)
        x[0] = 1.0f;
    return x;
}

/** Uniform white noise in [-level, level), the same for the same seed. */
inline std::vector<float> noise (std::size_t length, float level, unsigned seed = 1)
{
    std::mt19937 gen (seed);
    std::uniform_real_distribution<float> dist (-level, level);
    std::vector<float> x (length);
    for (auto& v : x)
        v = dist (gen);
    return x;
}
} // namespace sv::test
