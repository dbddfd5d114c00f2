// The engine's kernels exist for more than one instruction set. The dispatcher must pick one
// the CPU has, and every available path must give the baseline's output bit for bit.

#include "dsp/DeviceBridge.h"
#include "dsp/ECore.h"
#include "dsp/MLCore.h"
#include "dsp/NCore.h"
#include "dsp/ReverbEngine.h"
#include "dsp/SCore.h"
#include "dsp/Simd.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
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
void expectSameBits (const sv::test::StereoBuffers& out, const sv::test::StereoBuffers& reference, const char* what)
{
    for (size_t i = 0; i < out.left.size(); ++i)
    {
        ASSERT_EQ (std::bit_cast<std::uint32_t> (out.left[i]), std::bit_cast<std::uint32_t> (reference.left[i]))
            << what << " left sample " << i;
        ASSERT_EQ (std::bit_cast<std::uint32_t> (out.right[i]), std::bit_cast<std::uint32_t> (reference.right[i]))
            << what << " right sample " << i;
    }
}

std::unique_ptr<sv::dsp::ProgramCore> makeCore (int program)
{
    switch (program)
    {
    case 0:
        return std::make_unique<sv::dsp::SCore>();
    case 1:
    case 2:
        return std::make_unique<sv::dsp::MLCore> (program);
    case 3:
        return std::make_unique<sv::dsp::ECore>();
    default:
        return std::make_unique<sv::dsp::NCore>();
    }
}

struct CoreCase
{
    int program;
    double lf, rt, hf;
    int rounding; ///< 1 takes the lanes; 3 truncates too, one lane at a time
};

/** Loud noise (the quantiser clamps), quiet noise, then silence through one core prepared on the
    given path, in blocks that end at every position of a four-lane group and of a chunk. */
sv::test::StereoBuffers renderCore (SimdPath path, const CoreCase& c, bool sixteenBit)
{
    const ForcedPath forced (path);
    auto core = makeCore (c.program);
    core->rounding = c.rounding;
    core->setStorageFullScale ((double)0.35523435f);
    core->prepare();
    sv::dsp::Settings s = settingsFor (c.program, sixteenBit);
    s.lf = c.lf;
    s.rt = c.rt;
    s.hf = c.hf;
    core->setSettings (s);
    auto in = sv::test::noise (9000, 3.0f, 7u + (unsigned)c.program);
    for (size_t i = 3000; i < 6000; ++i)
        in[i] *= 0.01f;
    for (size_t i = 6000; i < in.size(); ++i)
        in[i] = i % 2 == 0 ? 0.0f : -0.0f;
    if (sixteenBit)
    {
        // The quantiser turns a NaN into 0 on every path; what reaches the outputs directly stays NaN.
        in[8000] = std::numeric_limits<float>::quiet_NaN();
        in[8100] = -std::numeric_limits<float>::infinity();
    }
    return sv::test::runCoreInBlocks (*core, in, {1, 2, 3, 4, 5, 127, 128, 129, 7, 300, 6});
}

/** The converters alone on the given path: noise in blocks of every size from 1 to 140 and then
    512, the device-rate stage a plain gain per channel; the device samples, then both outputs. */
std::vector<float> renderBridge (SimdPath path, double rate)
{
    const ForcedPath forced (path);
    sv::dsp::DeviceBridge bridge;
    bridge.prepare (rate, 512);
    bridge.rangeLow = -0.7;
    bridge.rangeHigh = 0.7;
    bridge.clampEnabled = true;
    const auto n = (size_t)(rate * 0.25);
    const auto in = sv::test::noise (n, 0.5f, 7u);
    std::vector<float> device, left (n), right (n);
    int block = 1;
    for (size_t pos = 0; pos < n;)
    {
        const auto m = (int)std::min ((size_t)block, n - pos);
        const int c = bridge.toDevice (in.data() + pos, m);
        for (int j = 0; j < c; ++j)
        {
            const float x = bridge.deviceIn[(size_t)j];
            device.push_back (x);
            bridge.deviceLeft[(size_t)j] = x;
            bridge.deviceRight[(size_t)j] = -0.5f * x;
        }
        bridge.fromDevice (c, left.data() + pos, right.data() + pos, m);
        pos += (size_t)m;
        block = block >= 140 ? 512 : block + 1;
    }
    device.insert (device.end(), left.begin(), left.end());
    device.insert (device.end(), right.begin(), right.end());
    return device;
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

TEST (SimdPaths, EveryCoreMatchesTheBaselineOnEveryPath)
{
    // S: three sections per cell, then two (no lowpass at hf 1), then the shelves of the folded
    // classes; M and L with and without the extra HF floor; E and N at their defaults.
    const CoreCase cases[] = {
        {0, 1.0, 1.0, 0.9, 1},  {0, 1.0, 2.5, 1.0, 1}, {0, 0.15, 0.3, 0.4, 1}, {0, 1.8, 2.0, 0.2, 1},
        {0, 0.5, 1.3, 0.7, 3},  {1, 1.0, 1.0, 0.9, 1}, {1, 0.3, 5.0, 0.5, 1},  {1, 1.0, 1.0, 0.9, 3},
        {2, 1.0, 2.2, 0.9, 1},  {2, 0.3, 8.0, 0.2, 1}, {2, 1.0, 2.2, 0.9, 3},  {3, 1.0, 1.0, 0.9, 1},
        {4, 0.2, 0.0, 1.0, 1},  {3, 0.2, 4.0, 0.3, 1}, {3, 1.0, 1.0, 0.9, 3},  {4, -2.0, 0.0, 0.6, 1},
        {4, 10.0, 0.0, 0.0, 1}, {4, 0.2, 0.0, 1.0, 3},
    };
    for (const auto& c : cases)
        for (const bool sixteenBit : {false, true})
        {
            const auto reference = renderCore (SimdPath::baseline, c, sixteenBit);
            for (const auto path : allPaths)
            {
                if (path == SimdPath::baseline || !sv::dsp::simdPathAvailable (path))
                    continue;
                const std::string what = std::string (nameOf (path)) + " program " + std::to_string (c.program) +
                                         " lf " + std::to_string (c.lf) + " rt " + std::to_string (c.rt) + " hf " +
                                         std::to_string (c.hf) + " rounding " + std::to_string (c.rounding) +
                                         " 16-bit " + std::to_string (sixteenBit);
                expectSameBits (renderCore (path, c, sixteenBit), reference, what.c_str());
            }
        }
}

TEST (SimdPaths, ConvertersMatchTheBaselineAtEveryRate)
{
    // Rates below and above the device rate, with short and long phase cycles.
    for (const double rate : {22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0})
    {
        const auto reference = renderBridge (SimdPath::baseline, rate);
        for (const auto path : allPaths)
        {
            if (path == SimdPath::baseline || !sv::dsp::simdPathAvailable (path))
                continue;
            const auto out = renderBridge (path, rate);
            ASSERT_EQ (out.size(), reference.size());
            for (size_t i = 0; i < out.size(); ++i)
                ASSERT_EQ (std::bit_cast<std::uint32_t> (out[i]), std::bit_cast<std::uint32_t> (reference[i]))
                    << nameOf (path) << " rate " << rate << " value " << i;
        }
    }
}
