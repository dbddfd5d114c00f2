#pragma once

// The cores' four-lane type (see dsp/CoreLanes.h for its operations) in one AVX2 register. Its
// truncating quantiser rounds toward zero as SSE4.1 does, in place of the conversion to integers
// and back: the same bits, since the value is clamped to the 16-bit range first and the rounding
// keeps the sign of a zero. Include only between SV_BEGIN_AVX2 and SV_END_AVX2, after
// <immintrin.h>: the type lives in an unnamed namespace, so its functions stay in the code built
// for AVX2 and never merge with a baseline copy.

#include "dsp/ProgramCore.h"

#include <cstdint>

#if defined(SV_X86_KERNELS)
namespace sv::dsp::avx2
{
namespace
{
struct CoreLanes
{
    static constexpr int width = 4;

    __m256d v;

    static CoreLanes zero() noexcept { return {_mm256_setzero_pd()}; }
    static CoreLanes fill (double x) noexcept { return {_mm256_set1_pd (x)}; }
    static CoreLanes set (double a, double b, double c, double d) noexcept { return {_mm256_setr_pd (a, b, c, d)}; }
    static CoreLanes setFloats (float a, float b, float c, float d) noexcept
    {
        return {_mm256_cvtps_pd (_mm_setr_ps (a, b, c, d))};
    }
    static CoreLanes load (const double* p) noexcept { return {_mm256_loadu_pd (p)}; }
    static CoreLanes loadFloats (const float* p) noexcept { return {_mm256_cvtps_pd (_mm_loadu_ps (p))}; }
    void store (double* p) const noexcept { _mm256_storeu_pd (p, v); }
    void storeFloats (float* p) const noexcept { _mm_storeu_ps (p, _mm256_cvtpd_ps (v)); }
    void scatterFloats (float* const* dst, std::size_t index) const noexcept
    {
        const __m128 f = _mm256_cvtpd_ps (v);
        _mm_store_ss (dst[0] + index, f);
        _mm_store_ss (dst[1] + index, _mm_movehdup_ps (f));
        _mm_store_ss (dst[2] + index, _mm_movehl_ps (f, f));
        _mm_store_ss (dst[3] + index, _mm_shuffle_ps (f, f, 3));
    }
    CoreLanes floats() const noexcept { return {_mm256_cvtps_pd (_mm256_cvtpd_ps (v))}; }
    double lane (int k) const noexcept
    {
        double s[4];
        store (s);
        return s[k];
    }

    template <int i0, int i1, int i2, int i3> static CoreLanes pick (CoreLanes a, CoreLanes b) noexcept
    {
        constexpr int order = (i0 & 3) | ((i1 & 3) << 2) | ((i2 & 3) << 4) | ((i3 & 3) << 6);
        constexpr int fromB = (i0 >= 4 ? 1 : 0) | (i1 >= 4 ? 2 : 0) | (i2 >= 4 ? 4 : 0) | (i3 >= 4 ? 8 : 0);
        return {_mm256_blend_pd (_mm256_permute4x64_pd (a.v, order), _mm256_permute4x64_pd (b.v, order), fromB)};
    }

    template <int mask> static CoreLanes blend (CoreLanes a, CoreLanes b) noexcept
    {
        return {_mm256_blend_pd (a.v, b.v, mask)};
    }

    CoreLanes operator+ (CoreLanes b) const noexcept { return {_mm256_add_pd (v, b.v)}; }
    CoreLanes operator- (CoreLanes b) const noexcept { return {_mm256_sub_pd (v, b.v)}; }
    CoreLanes operator* (CoreLanes b) const noexcept { return {_mm256_mul_pd (v, b.v)}; }
    CoreLanes operator/ (CoreLanes b) const noexcept { return {_mm256_div_pd (v, b.v)}; }

    static CoreLanes truncateToStep (CoreLanes x, CoreLanes reciprocal, CoreLanes step) noexcept
    {
        // Both nudged values at once, then the one for u's side: u + 1e-9 for u >= 0 (-0 included),
        // else u - 1e-9. A NaN u clamps to 32767 and is multiplied by a step of 0, so it gives +0
        // as the masked form does; the mask stays off the chain.
        const __m256d u = _mm256_mul_pd (x.v, reciprocal.v);
        const __m256d nonNegative = _mm256_cmp_pd (u, _mm256_setzero_pd(), _CMP_GE_OS);
        const __m256d nudged = _mm256_blendv_pd (_mm256_sub_pd (u, _mm256_set1_pd (1e-9)),
                                                 _mm256_add_pd (u, _mm256_set1_pd (1e-9)), nonNegative);
        const __m256d c = _mm256_max_pd (_mm256_min_pd (nudged, _mm256_set1_pd (32767.0)), _mm256_set1_pd (-32768.0));
        const __m256d q = _mm256_round_pd (c, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
        return {_mm256_mul_pd (q, _mm256_and_pd (step.v, _mm256_cmp_pd (u, u, _CMP_ORD_Q)))};
    }

    static CoreLanes loadRing (const float* ring, std::uint32_t mask, std::uint32_t pos) noexcept
    {
        const std::uint32_t i = pos & mask;
        if (i + 3 <= mask)
            return loadFloats (ring + i);
        return setFloats (ring[i], ring[(pos + 1) & mask], ring[(pos + 2) & mask], ring[(pos + 3) & mask]);
    }
    void storeRing (float* ring, std::uint32_t mask, std::uint32_t pos) const noexcept
    {
        const std::uint32_t i = pos & mask;
        if (i + 3 <= mask)
            return storeFloats (ring + i);
        float s[4];
        storeFloats (s);
        for (std::uint32_t k = 0; k < 4; ++k)
            ring[(pos + k) & mask] = s[k];
    }

    static double truncateToStep (double x, const ProgramCore::NodeScale& scale) noexcept
    {
        const __m128d sign = _mm_set_sd (-0.0);
        const __m128d u = _mm_mul_sd (_mm_set_sd (x), _mm_set_sd (scale.reciprocal));
        const __m128d nonNegative = _mm_cmpge_sd (u, _mm_setzero_pd());
        const __m128d nudged = _mm_add_sd (u, _mm_or_pd (_mm_set_sd (1e-9), _mm_andnot_pd (nonNegative, sign)));
        const __m128d c = _mm_max_sd (_mm_min_sd (nudged, _mm_set_sd (32767.0)), _mm_set_sd (-32768.0));
        const __m128d q = _mm_round_sd (c, c, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
        return _mm_cvtsd_f64 (_mm_and_pd (_mm_mul_sd (q, _mm_set_sd (scale.step)), _mm_cmpord_sd (u, u)));
    }
};
} // namespace
} // namespace sv::dsp::avx2
#endif
