#pragma once

#include "dsp/Simd.h"

#include <vector>

namespace sv::test
{
/** Makes prepares choose a path until it goes out of scope, however the test ends. */
struct ForcedSimdPath
{
    explicit ForcedSimdPath (sv::dsp::SimdPath path) { sv::dsp::forceSimdPath (path); }
    ~ForcedSimdPath() { sv::dsp::clearForcedSimdPath(); }
    ForcedSimdPath (const ForcedSimdPath&) = delete;
    ForcedSimdPath& operator= (const ForcedSimdPath&) = delete;
};

/** Every path this CPU and build can run, the baseline first. */
inline std::vector<sv::dsp::SimdPath> availableSimdPaths()
{
    std::vector<sv::dsp::SimdPath> paths;
    for (auto path : {sv::dsp::SimdPath::baseline, sv::dsp::SimdPath::avx2, sv::dsp::SimdPath::avx512})
        if (sv::dsp::simdPathAvailable (path))
            paths.push_back (path);
    return paths;
}
} // namespace sv::test
