#pragma once

#include "dsp/ProgramCore.h"

#include <algorithm>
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

/** The input through a core in blocks of the given sizes, taken in turn. */
inline StereoBuffers runCoreInBlocks (sv::dsp::ProgramCore& core, const std::vector<float>& in,
                                      const std::vector<int>& sizes)
{
    StereoBuffers out{std::vector<float> (in.size()), std::vector<float> (in.size())};
    for (size_t pos = 0, k = 0; pos < in.size(); ++k)
    {
        const auto m = std::min ((size_t)sizes[k % sizes.size()], in.size() - pos);
        core.process (in.data() + pos, out.left.data() + pos, out.right.data() + pos, (int)m);
        pos += m;
    }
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
