#pragma once

// SV_SSE2: the build's baseline has SSE2 (every x86-64 target; GCC and Clang say __SSE2__,
// MSVC says _M_X64 or _M_IX86_FP).
#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define SV_SSE2 1
#include <emmintrin.h>
#endif

namespace sv::dsp
{
/** Two doubles worked on lane by lane with plain scalar arithmetic. */
struct PlainLanes
{
    double lo = 0.0;
    double hi = 0.0;

    static PlainLanes load (const double* p) noexcept { return {p[0], p[1]}; }
    static PlainLanes fill (double x) noexcept { return {x, x}; }
    static PlainLanes pair (double l, double h) noexcept { return {l, h}; }
    void store (double* p) const noexcept
    {
        p[0] = lo;
        p[1] = hi;
    }
    double low() const noexcept { return lo; }
    double high() const noexcept { return hi; }
    PlainLanes lows() const noexcept { return {lo, lo}; }
    PlainLanes highs() const noexcept { return {hi, hi}; }

    friend PlainLanes operator+ (PlainLanes a, PlainLanes b) noexcept { return {a.lo + b.lo, a.hi + b.hi}; }
    friend PlainLanes operator- (PlainLanes a, PlainLanes b) noexcept { return {a.lo - b.lo, a.hi - b.hi}; }
    friend PlainLanes operator* (PlainLanes a, PlainLanes b) noexcept { return {a.lo * b.lo, a.hi * b.hi}; }
    friend PlainLanes operator/ (PlainLanes a, PlainLanes b) noexcept { return {a.lo / b.lo, a.hi / b.hi}; }
};

#if defined(SV_SSE2)
/** The same two lanes in one SSE2 register: each operation is the IEEE operation per lane,
    so results equal PlainLanes bit for bit. */
struct Sse2Lanes
{
    __m128d v;

    static Sse2Lanes load (const double* p) noexcept { return {_mm_loadu_pd (p)}; }
    static Sse2Lanes fill (double x) noexcept { return {_mm_set1_pd (x)}; }
    static Sse2Lanes pair (double l, double h) noexcept { return {_mm_set_pd (h, l)}; }
    void store (double* p) const noexcept { _mm_storeu_pd (p, v); }
    double low() const noexcept { return _mm_cvtsd_f64 (v); }
    double high() const noexcept { return _mm_cvtsd_f64 (_mm_unpackhi_pd (v, v)); }
    Sse2Lanes lows() const noexcept { return {_mm_unpacklo_pd (v, v)}; }
    Sse2Lanes highs() const noexcept { return {_mm_unpackhi_pd (v, v)}; }

    friend Sse2Lanes operator+ (Sse2Lanes a, Sse2Lanes b) noexcept { return {_mm_add_pd (a.v, b.v)}; }
    friend Sse2Lanes operator- (Sse2Lanes a, Sse2Lanes b) noexcept { return {_mm_sub_pd (a.v, b.v)}; }
    friend Sse2Lanes operator* (Sse2Lanes a, Sse2Lanes b) noexcept { return {_mm_mul_pd (a.v, b.v)}; }
    friend Sse2Lanes operator/ (Sse2Lanes a, Sse2Lanes b) noexcept { return {_mm_div_pd (a.v, b.v)}; }
};
using Lanes = Sse2Lanes;
#else
using Lanes = PlainLanes;
#endif

// SV_BEGIN_AVX2 ... SV_END_AVX2: the functions defined between them may use AVX2 (which includes
// SSE4.1; the compiler's own target for them; MSVC needs none for the intrinsics). Code there runs
// only on the wide paths.
#if defined(SV_X86_KERNELS) && defined(__clang__)
#define SV_BEGIN_AVX2 _Pragma ("clang attribute push (__attribute__ ((target (\"avx2\"))), apply_to = function)")
#define SV_END_AVX2 _Pragma ("clang attribute pop")
#elif defined(SV_X86_KERNELS) && defined(__GNUC__)
#define SV_BEGIN_AVX2 _Pragma ("GCC push_options") _Pragma ("GCC target (\"avx2\")")
#define SV_END_AVX2 _Pragma ("GCC pop_options")
#else
#define SV_BEGIN_AVX2
#define SV_END_AVX2
#endif

// SV_BEGIN_AVX512 ... SV_END_AVX512: the same for AVX-512F (with AVX2).
#if defined(SV_X86_KERNELS) && defined(__clang__)
#define SV_BEGIN_AVX512                                                                                                \
    _Pragma ("clang attribute push (__attribute__ ((target (\"avx2,avx512f\"))), apply_to = function)")
#define SV_END_AVX512 _Pragma ("clang attribute pop")
#elif defined(SV_X86_KERNELS) && defined(__GNUC__)
#define SV_BEGIN_AVX512 _Pragma ("GCC push_options") _Pragma ("GCC target (\"avx2,avx512f\")")
#define SV_END_AVX512 _Pragma ("GCC pop_options")
#else
#define SV_BEGIN_AVX512
#define SV_END_AVX512
#endif

/** The instruction sets the engine's wide kernels are built for. The baseline is what the
    whole build targets (SSE2 on x86-64, plain code elsewhere); wider paths exist only where
    the engine library was built with its x86 kernels, and run only where the CPU has them.
    The wide paths also run the cores' passes in wider lanes. Every path gives the
    same bits: lanes never mix and every sum keeps its order. */
enum class SimdPath
{
    baseline = 0,
    avx2 = 1,
    avx512 = 2,
};

/** The widest path this CPU and this build support. */
SimdPath detectedSimdPath() noexcept;
/** True when the path can run here. */
bool simdPathAvailable (SimdPath path) noexcept;
/** The path a prepare chooses: the forced one when it is available, else detectedSimdPath(). */
SimdPath chosenSimdPath() noexcept;
/** For tests and measurements: makes chosenSimdPath() return path (when available) until
    cleared; takes effect at the next prepare. */
void forceSimdPath (SimdPath path) noexcept;
void clearForcedSimdPath() noexcept;
} // namespace sv::dsp
