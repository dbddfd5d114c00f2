#pragma once

#include <cstdint>

namespace sv::presets
{
/** One factory preset: a program and its six lever steps, with a description and a tag. */
struct FactoryPreset
{
    const char* name;     ///< unique among the factory names
    std::int32_t program; ///< 0..4 = S, M, L, E, N
    std::int32_t lowpass;
    std::int32_t delay;
    std::int32_t ampl;
    std::int32_t lf;
    std::int32_t rt;
    std::int32_t hf;
    const char* description; ///< the lever settings in words
    const char* tag;         ///< a short tag text
};
} // namespace sv::presets
