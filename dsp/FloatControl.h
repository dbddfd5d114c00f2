#pragma once

#if defined(__SSE__) || defined(_M_X64) || defined(_M_IX86)
#include <xmmintrin.h>
#define SV_HAS_MXCSR 1
#elif defined(__aarch64__)
#include <cstdint>
#define SV_HAS_FPCR 1
#endif

namespace sv::dsp
{
/** Sets flush-to-zero and denormals-are-zero for the calling thread while in scope,
    then restores the caller's floating-point control state. */
class ScopedFlushDenormals
{
public:
    ScopedFlushDenormals() noexcept
    {
#if defined(SV_HAS_MXCSR)
        saved = _mm_getcsr();
        _mm_setcsr (saved | 0x8040u); // FTZ (bit 15) and DAZ (bit 6)
#elif defined(SV_HAS_FPCR)
        asm volatile("mrs %0, fpcr" : "=r"(saved));
        asm volatile("msr fpcr, %0" : : "r"(saved | (1ull << 24)));
#endif
    }

    ~ScopedFlushDenormals() noexcept
    {
#if defined(SV_HAS_MXCSR)
        _mm_setcsr (saved);
#elif defined(SV_HAS_FPCR)
        asm volatile("msr fpcr, %0" : : "r"(saved));
#endif
    }

    ScopedFlushDenormals (const ScopedFlushDenormals&) = delete;
    ScopedFlushDenormals& operator= (const ScopedFlushDenormals&) = delete;

private:
#if defined(SV_HAS_MXCSR)
    unsigned int saved = 0;
#elif defined(SV_HAS_FPCR)
    std::uint64_t saved = 0;
#endif
};
} // namespace sv::dsp
