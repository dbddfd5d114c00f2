/*
 * Builds the output kernel with 256-bit lanes: Q becomes a single register of four doubles, while
 * P and F come from the shared lane definitions. The whole body drops out unless the unit is
 * compiled for AVX2.
 */
#include "dsp/OutputPair.h"

#if defined(SV_X86_KERNELS) && defined(__AVX2__)
#include "dsp/OutputPairBody.h"

#include <immintrin.h>

namespace sv::dsp::wide
{
namespace
{
struct F;
struct Q;

#include "dsp/OutputPairLanes.inc"

struct Q
{
    __m256d v;
    static Q load (const double* p) noexcept { return {_mm256_loadu_pd (p)}; }
    void store (double* p) const noexcept { _mm256_storeu_pd (p, v); }
    static Q join (P a, P b) noexcept { return {_mm256_insertf128_pd (_mm256_castpd128_pd256 (a.v), b.v, 1)}; }
    P lo() const noexcept { return {_mm256_castpd256_pd128 (v)}; }
    P hi() const noexcept { return {_mm256_extractf128_pd (v, 1)}; }
    friend Q operator+ (Q a, Q b) noexcept { return {_mm256_add_pd (a.v, b.v)}; }
    friend Q operator- (Q a, Q b) noexcept { return {_mm256_sub_pd (a.v, b.v)}; }
    friend Q operator* (Q a, Q b) noexcept { return {_mm256_mul_pd (a.v, b.v)}; }
    // -0.0 has just the sign bit set, so andnot clears the sign and leaves the rest.
    static Q magnitude (Q x) noexcept { return {_mm256_andnot_pd (_mm256_set1_pd (-0.0), x.v)}; }
    static Q clampFlux (Q f) noexcept
    {
        // max and min return their second operand when either is NaN, so this operand order lets a
        // NaN flux through unchanged.
        return {_mm256_min_pd (_mm256_set1_pd (8.0), _mm256_max_pd (_mm256_set1_pd (-8.0), f.v))};
    }
    static Q widen (F f) noexcept { return {_mm256_cvtps_pd (f.v)}; }
};

F F::narrow (const Q& q) noexcept { return {_mm256_cvtpd_ps (q.v)}; }

} // namespace

void outputPairAvx2 (OutputPairState& state, float* wetLeft, float* wetRight, const float* amount, int n) noexcept
{
    outputpair::runWith<P, Q, F> (state, wetLeft, wetRight, amount, n);
}
} // namespace sv::dsp::wide
#endif
