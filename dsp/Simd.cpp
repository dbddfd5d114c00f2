/*
 * Finds the widest instruction set that both the CPU and the operating system support, and lets a
 * caller force a narrower one. detectedSimdPath() runs detect() once and keeps the result;
 * chosenSimdPath() looks at the atomic forced value first and falls back to the detected path.
 */
#include "dsp/Simd.h"

#include <atomic>

#if defined(SV_X86_KERNELS) && defined(_MSC_VER) && !defined(__clang__)
#include <immintrin.h>
#include <intrin.h>
#endif

namespace sv::dsp
{
namespace
{
// -1: nothing forced.
std::atomic<int> forced{-1};

#if defined(SV_X86_KERNELS)
#if defined(_MSC_VER) && !defined(__clang__)
SimdPath detect() noexcept
{
    int regs[4] = {};
    __cpuidex (regs, 0, 0);
    if (regs[0] < 7)
        return SimdPath::baseline;
    __cpuidex (regs, 1, 0);
    const bool osSaves = (regs[2] & (1 << 27)) != 0;
    const bool avx = (regs[2] & (1 << 28)) != 0;
    // _xgetbv faults when the system has not enabled XSAVE, so this return has to come before it.
    if (!osSaves || !avx)
        return SimdPath::baseline;
    const unsigned long long xcr0 = _xgetbv (0);
    __cpuidex (regs, 7, 0);
    const bool avx2 = (regs[1] & (1 << 5)) != 0 && (xcr0 & 0x6) == 0x6;
    // 0x6 covers the XMM and YMM state in XCR0; 0xe6 adds the opmask and ZMM state. An AVX-512F
    // CPU whose system saves only 0x6 therefore gets avx2.
    const bool avx512f = (regs[1] & (1 << 16)) != 0 && (xcr0 & 0xe6) == 0xe6;
    return avx512f && avx2 ? SimdPath::avx512 : avx2 ? SimdPath::avx2 : SimdPath::baseline;
}
#else
SimdPath detect() noexcept
{
    // These also check that the operating system saves the wide registers.
    __builtin_cpu_init();
    if (__builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx2"))
        return SimdPath::avx512;
    if (__builtin_cpu_supports ("avx2"))
        return SimdPath::avx2;
    return SimdPath::baseline;
}
#endif
#else
SimdPath detect() noexcept { return SimdPath::baseline; }
#endif
} // namespace

SimdPath detectedSimdPath() noexcept
{
    static const SimdPath path = detect();
    return path;
}

bool simdPathAvailable (SimdPath path) noexcept { return (int)path >= 0 && (int)path <= (int)detectedSimdPath(); }

SimdPath chosenSimdPath() noexcept
{
    const int f = forced.load (std::memory_order_relaxed);
    // Forcing avx512 on an avx2 machine fails this check, and the call returns avx2.
    if (f >= 0 && simdPathAvailable ((SimdPath)f))
        return (SimdPath)f;
    return detectedSimdPath();
}

void forceSimdPath (SimdPath path) noexcept { forced.store ((int)path, std::memory_order_relaxed); }

void clearForcedSimdPath() noexcept { forced.store (-1, std::memory_order_relaxed); }
} // namespace sv::dsp
