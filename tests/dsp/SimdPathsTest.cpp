// The engine's kernels exist for more than one instruction set. The dispatcher must pick one
// the CPU has, and every available path must give the baseline's output bit for bit.

#include "dsp/ReverbEngine.h"
#include "dsp/Simd.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

namespace
{
using sv::dsp::SimdPath;

constexpr SimdPath allPaths[] = {SimdPath::baseline, SimdPath::avx2, SimdPath::avx512};

const char* nameOf (SimdPath path)
{
    switch (path)
    {
    case SimdPath::avx2:
        return "avx2";
    case SimdPath::avx512:
        return "avx512";
    default:
        return "baseline";
    }
}

/** Clears the forced path however the test ends. */
struct ForcedPath
{
    explicit ForcedPath (SimdPath path) { sv::dsp::forceSimdPath (path); }
    ~ForcedPath() { sv::dsp::clearForcedSimdPath(); }
    ForcedPath (const ForcedPath&) = delete;
    ForcedPath& operator= (const ForcedPath&) = delete;
};

sv::dsp::Settings settingsFor (int program, bool sixteenBit)
{
    sv::dsp::Settings s;
    s.program = program;
    s.sixteenBit = sixteenBit;
    s.lowpassKHz = 9.0;
    s.delayMs = 20.0;
    if (program == 4)
    {
        s.ampl = 0.4;
        s.lf = 0.2;
        s.rt = 0.0;
        s.hf = 1.0;
    }
    return s;
}

/** Noise, then silence, through an engine prepared on the given path, in blocks of every size
    from 1 to 140 and then 512 (so the converters see every chunk length), switching to the
    next program and back while the blocks run. */
sv::test::StereoBuffers render (SimdPath path, int program, double rate, bool sixteenBit)
{
    const ForcedPath forced (path);
    sv::dsp::ReverbEngine engine;
    engine.prepare (rate, 512);
    engine.setSettings (settingsFor (program, sixteenBit));
    engine.setFullScale (0.35523435f);
    engine.reset();

    const auto n = (size_t)(rate * 0.3);
    auto in = sv::test::noise (n, 0.3f, 40u + (unsigned)program);
    for (size_t i = n / 2; i < n; ++i)
        in[i] = 0.0f;
    sv::test::StereoBuffers out{std::vector<float> (n), std::vector<float> (n)};
    int block = 1;
    for (size_t pos = 0, calls = 0; pos < n; ++calls)
    {
        if (calls == 50)
            engine.setSettings (settingsFor ((program + 1) % 5, sixteenBit));
        if (calls == 90)
            engine.setSettings (settingsFor (program, sixteenBit));
        const auto m = std::min ((size_t)block, n - pos);
        engine.process (in.data() + pos, out.left.data() + pos, out.right.data() + pos, (int)m);
        pos += m;
        block = block >= 140 ? 512 : block + 1;
    }
    return out;
}
} // namespace

TEST (SimdPaths, DispatcherPicksAPathTheCpuHas)
{
    const auto detected = sv::dsp::detectedSimdPath();
    EXPECT_TRUE (sv::dsp::simdPathAvailable (detected));
    EXPECT_TRUE (sv::dsp::simdPathAvailable (SimdPath::baseline));
    EXPECT_EQ (sv::dsp::chosenSimdPath(), detected);
    for (const auto path : allPaths)
    {
        // Paths are ordered: each one includes the ones below it.
        EXPECT_EQ (sv::dsp::simdPathAvailable (path), (int)path <= (int)detected) << nameOf (path);
        const ForcedPath forced (path);
        EXPECT_EQ (sv::dsp::chosenSimdPath(), sv::dsp::simdPathAvailable (path) ? path : detected) << nameOf (path);
    }
    EXPECT_EQ (sv::dsp::chosenSimdPath(), detected);
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    // Checked against the compiler's own CPU query.
    if (detected == SimdPath::avx512)
        EXPECT_TRUE (__builtin_cpu_supports ("avx512f"));
    if (detected != SimdPath::baseline)
        EXPECT_TRUE (__builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("sse4.1"));
#endif
}

TEST (SimdPaths, EveryAvailablePathMatchesTheBaseline)
{
    for (int program = 0; program < 5; ++program)
        for (const double rate : {44100.0, 48000.0, 96000.0})
            for (const bool sixteenBit : {false, true})
            {
                const auto reference = render (SimdPath::baseline, program, rate, sixteenBit);
                for (const auto path : allPaths)
                {
                    if (path == SimdPath::baseline || !sv::dsp::simdPathAvailable (path))
                        continue;
                    const auto out = render (path, program, rate, sixteenBit);
                    for (size_t i = 0; i < out.left.size(); ++i)
                    {
                        ASSERT_EQ (std::bit_cast<std::uint32_t> (out.left[i]),
                                   std::bit_cast<std::uint32_t> (reference.left[i]))
                            << nameOf (path) << " program " << program << " rate " << rate << " 16-bit " << sixteenBit
                            << " left sample " << i;
                        ASSERT_EQ (std::bit_cast<std::uint32_t> (out.right[i]),
                                   std::bit_cast<std::uint32_t> (reference.right[i]))
                            << nameOf (path) << " program " << program << " rate " << rate << " 16-bit " << sixteenBit
                            << " right sample " << i;
                    }
                }
            }
}
