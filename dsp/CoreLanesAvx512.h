#pragma once

// The cores' lane type in one AVX-512 register: eight lanes (see dsp/CoreLanes.h for the
// operations; set takes eight values). A pass over it runs eight neighbouring samples to a
// register. Its truncating quantiser rounds toward zero as SSE4.1 does, and picks the nudge and
// the NaN lanes by masks, so its bits are those of the baseline's. Include only between
// SV_BEGIN_AVX512 and SV_END_AVX512, after <immintrin.h>: the type lives in an unnamed namespace,
// so its functions stay in the code built for AVX-512.

#include "dsp/ProgramCore.h"
#include "dsp/TruncateSse41.h"

#include <cstddef>
#include <cstdint>

#if defined(SV_X86_KERNELS)
#if defined(__GNUC__) && !defined(__clang__)
// GCC's own conversions between eight floats and eight doubles start from an undefined register,
// which its flow analysis reports where they are inlined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
namespace sv::dsp::avx512
{
namespace
{
struct CoreLanes
{
    static constexpr int width = 8;

    __m512d v;

    static CoreLanes zero() noexcept { return {_mm512_setzero_pd()}; }
    static CoreLanes fill (double x) noexcept { return {_mm512_set1_pd (x)}; }
    static CoreLanes set (double a, double b, double c, double d, double e, double f, double g, double h) noexcept
    {
        return {_mm512_setr_pd (a, b, c, d, e, f, g, h)};
    }
    static CoreLanes load (const double* p) noexcept { return {_mm512_loadu_pd (p)}; }
    static CoreLanes loadFloats (const float* p) noexcept { return {_mm512_cvtps_pd (_mm256_loadu_ps (p))}; }
    void store (double* p) const noexcept { _mm512_storeu_pd (p, v); }
    void storeFloats (float* p) const noexcept { _mm256_storeu_ps (p, _mm512_cvtpd_ps (v)); }
    /** Each lane rounded to a float and back. */
    CoreLanes floats() const noexcept { return {_mm512_cvtps_pd (_mm512_cvtpd_ps (v))}; }
    double lane (int k) const noexcept
    {
        double s[8];
        store (s);
        return s[k];
    }

    CoreLanes operator+ (CoreLanes b) const noexcept { return {_mm512_add_pd (v, b.v)}; }
    CoreLanes operator- (CoreLanes b) const noexcept { return {_mm512_sub_pd (v, b.v)}; }
    CoreLanes operator* (CoreLanes b) const noexcept { return {_mm512_mul_pd (v, b.v)}; }

    static CoreLanes truncateToStep (CoreLanes x, CoreLanes reciprocal, CoreLanes step) noexcept
    {
        const __m512d u = _mm512_mul_pd (x.v, reciprocal.v);
        const __mmask8 nonNegative = _mm512_cmp_pd_mask (u, _mm512_setzero_pd(), _CMP_GE_OS);
        const __m512d nudge = _mm512_mask_blend_pd (nonNegative, _mm512_set1_pd (-1e-9), _mm512_set1_pd (1e-9));
        const __m512d c =
            _mm512_max_pd (_mm512_min_pd (_mm512_add_pd (u, nudge), _mm512_set1_pd (32767.0)), _mm512_set1_pd (-32768.0));
        const __m512d q = _mm512_roundscale_pd (c, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
        return {_mm512_maskz_mov_pd (_mm512_cmp_pd_mask (u, u, _CMP_ORD_Q), _mm512_mul_pd (q, step.v))};
    }
    static double truncateToStep (double x, const ProgramCore::NodeScale& scale) noexcept
    {
        return sse41::truncateToStep (x, scale);
    }

    /** Lanes ring[(pos + k) & mask] of a ring of 2^m floats (at least eight). */
    static CoreLanes loadRing (const float* ring, std::uint32_t mask, std::uint32_t pos) noexcept
    {
        const std::uint32_t i = pos & mask;
        if (i + 7 <= mask)
            return loadFloats (ring + i);
        float s[8];
        for (std::uint32_t k = 0; k < 8; ++k)
            s[k] = ring[(pos + k) & mask];
        return loadFloats (s);
    }
    /** Lane k to ring[(pos + k) & mask], as a float. */
    void storeRing (float* ring, std::uint32_t mask, std::uint32_t pos) const noexcept
    {
        const std::uint32_t i = pos & mask;
        if (i + 7 <= mask)
            return storeFloats (ring + i);
        float s[8];
        storeFloats (s);
        for (std::uint32_t k = 0; k < 8; ++k)
            ring[(pos + k) & mask] = s[k];
    }
};
} // namespace
} // namespace sv::dsp::avx512
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif
