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

struct P
{
    __m128d v;
    static P load (const double* p) noexcept { return {_mm_loadu_pd (p)}; }
    void store (double* p) const noexcept { _mm_storeu_pd (p, v); }
    double low() const noexcept { return _mm_cvtsd_f64 (v); }
    double high() const noexcept { return _mm_cvtsd_f64 (_mm_unpackhi_pd (v, v)); }
    friend P operator+ (P a, P b) noexcept { return {_mm_add_pd (a.v, b.v)}; }
    friend P operator- (P a, P b) noexcept { return {_mm_sub_pd (a.v, b.v)}; }
    friend P operator* (P a, P b) noexcept { return {_mm_mul_pd (a.v, b.v)}; }
    static P magnitude (P x) noexcept { return {_mm_andnot_pd (_mm_set1_pd (-0.0), x.v)}; }
    static P clampFlux (P f) noexcept { return {_mm_min_pd (_mm_set1_pd (8.0), _mm_max_pd (_mm_set1_pd (-8.0), f.v))}; }
    static P throughFloat (P y, F inv) noexcept;
    /** The pair (l, r) in double, a non-finite sample as 0. */
    static P finiteOrZero (float l, float r) noexcept;
};

struct F
{
    __m128 v;
    static F fill (float a, float b) noexcept { return {_mm_setr_ps (a, b, a, b)}; }
    static __m128 two (const float* p) noexcept { return _mm_castsi128_ps (_mm_loadl_epi64 ((const __m128i*)p)); }
    static F interleave (const float* l, const float* r) noexcept { return {_mm_unpacklo_ps (two (l), two (r))}; }
    static F duplicate (const float* a) noexcept
    {
        const __m128 x = two (a);
        return {_mm_unpacklo_ps (x, x)};
    }
    void deinterleave (float* l, float* r) const noexcept
    {
        const __m128 t = _mm_shuffle_ps (v, v, _MM_SHUFFLE (3, 1, 2, 0));
        _mm_storel_epi64 ((__m128i*)l, _mm_castps_si128 (t));
        _mm_storel_epi64 ((__m128i*)r, _mm_castps_si128 (_mm_movehl_ps (t, t)));
    }
    F finiteOrZero() const noexcept
    {
        const __m128 magnitude = _mm_andnot_ps (_mm_set1_ps (-0.0f), v);
        return {_mm_and_ps (v, _mm_cmple_ps (magnitude, _mm_set1_ps (3.40282347e+38f)))};
    }
    friend F operator+ (F a, F b) noexcept { return {_mm_add_ps (a.v, b.v)}; }
    friend F operator- (F a, F b) noexcept { return {_mm_sub_ps (a.v, b.v)}; }
    friend F operator* (F a, F b) noexcept { return {_mm_mul_ps (a.v, b.v)}; }
    static F narrow (const Q& q) noexcept;
};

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
    static Q magnitude (Q x) noexcept { return {_mm256_andnot_pd (_mm256_set1_pd (-0.0), x.v)}; }
    static Q clampFlux (Q f) noexcept
    {
        return {_mm256_min_pd (_mm256_set1_pd (8.0), _mm256_max_pd (_mm256_set1_pd (-8.0), f.v))};
    }
    static Q widen (F f) noexcept { return {_mm256_cvtps_pd (f.v)}; }
};

F F::narrow (const Q& q) noexcept { return {_mm256_cvtpd_ps (q.v)}; }

P P::throughFloat (P y, F inv) noexcept { return {_mm_cvtps_pd (_mm_mul_ps (_mm_cvtpd_ps (y.v), inv.v))}; }

P P::finiteOrZero (float l, float r) noexcept
{
    return {_mm_cvtps_pd (F{_mm_setr_ps (l, r, 0.0f, 0.0f)}.finiteOrZero().v)};
}
} // namespace

void outputPairAvx2 (OutputPairState& state, float* wetLeft, float* wetRight, const float* amount, int n) noexcept
{
    outputpair::runWith<P, Q, F> (state, wetLeft, wetRight, amount, n);
}
} // namespace sv::dsp::wide
#endif
