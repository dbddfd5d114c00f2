#include "dsp/OutputPair.h"

#include "dsp/OutputPairBody.h"

#include <algorithm>
#include <cmath>

namespace sv::dsp
{
namespace
{
struct F;
struct Q;

#if defined(SV_SSE2)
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
    // std::clamp's comparisons per lane, NaN passing through.
    static P clampFlux (P f) noexcept { return {_mm_min_pd (_mm_set1_pd (8.0), _mm_max_pd (_mm_set1_pd (-8.0), f.v))}; }
    /** (double)((float)y * inv) per lane, with inv's first two lanes. */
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
    P lo_, hi_;
    static Q load (const double* p) noexcept { return {P::load (p), P::load (p + 2)}; }
    void store (double* p) const noexcept
    {
        lo_.store (p);
        hi_.store (p + 2);
    }
    static Q join (P a, P b) noexcept { return {a, b}; }
    P lo() const noexcept { return lo_; }
    P hi() const noexcept { return hi_; }
    friend Q operator+ (Q a, Q b) noexcept { return {a.lo_ + b.lo_, a.hi_ + b.hi_}; }
    friend Q operator- (Q a, Q b) noexcept { return {a.lo_ - b.lo_, a.hi_ - b.hi_}; }
    friend Q operator* (Q a, Q b) noexcept { return {a.lo_ * b.lo_, a.hi_ * b.hi_}; }
    static Q magnitude (Q x) noexcept { return {P::magnitude (x.lo_), P::magnitude (x.hi_)}; }
    static Q clampFlux (Q f) noexcept { return {P::clampFlux (f.lo_), P::clampFlux (f.hi_)}; }
    static Q widen (F f) noexcept { return {{_mm_cvtps_pd (f.v)}, {_mm_cvtps_pd (_mm_movehl_ps (f.v, f.v))}}; }
};

F F::narrow (const Q& q) noexcept { return {_mm_movelh_ps (_mm_cvtpd_ps (q.lo_.v), _mm_cvtpd_ps (q.hi_.v))}; }

P P::throughFloat (P y, F inv) noexcept { return {_mm_cvtps_pd (_mm_mul_ps (_mm_cvtpd_ps (y.v), inv.v))}; }

P P::finiteOrZero (float l, float r) noexcept
{
    return {_mm_cvtps_pd (F{_mm_setr_ps (l, r, 0.0f, 0.0f)}.finiteOrZero().v)};
}
#else
struct P
{
    double l, h;
    static P load (const double* p) noexcept { return {p[0], p[1]}; }
    void store (double* p) const noexcept
    {
        p[0] = l;
        p[1] = h;
    }
    double low() const noexcept { return l; }
    double high() const noexcept { return h; }
    friend P operator+ (P a, P b) noexcept { return {a.l + b.l, a.h + b.h}; }
    friend P operator- (P a, P b) noexcept { return {a.l - b.l, a.h - b.h}; }
    friend P operator* (P a, P b) noexcept { return {a.l * b.l, a.h * b.h}; }
    static P magnitude (P x) noexcept { return {std::abs (x.l), std::abs (x.h)}; }
    static P clampFlux (P f) noexcept { return {std::clamp (f.l, -8.0, 8.0), std::clamp (f.h, -8.0, 8.0)}; }
    /** (double)((float)y * inv) per lane, with inv's first two lanes. */
    static P throughFloat (P y, F inv) noexcept;
    /** The pair (l, r) in double, a non-finite sample as 0. */
    static P finiteOrZero (float l, float r) noexcept;
};

struct F
{
    float v[4];
    static F fill (float a, float b) noexcept { return {{a, b, a, b}}; }
    static F interleave (const float* l, const float* r) noexcept { return {{l[0], r[0], l[1], r[1]}}; }
    static F duplicate (const float* a) noexcept { return {{a[0], a[0], a[1], a[1]}}; }
    void deinterleave (float* l, float* r) const noexcept
    {
        l[0] = v[0];
        r[0] = v[1];
        l[1] = v[2];
        r[1] = v[3];
    }
    F finiteOrZero() const noexcept
    {
        F f;
        for (int i = 0; i < 4; ++i)
            f.v[i] = std::isfinite (v[i]) ? v[i] : 0.0f;
        return f;
    }
    template <class Op> static F each (F a, F b, Op op) noexcept
    {
        return {{op (a.v[0], b.v[0]), op (a.v[1], b.v[1]), op (a.v[2], b.v[2]), op (a.v[3], b.v[3])}};
    }
    friend F operator+ (F a, F b) noexcept
    {
        return each (a, b, [] (float x, float y) { return x + y; });
    }
    friend F operator- (F a, F b) noexcept
    {
        return each (a, b, [] (float x, float y) { return x - y; });
    }
    friend F operator* (F a, F b) noexcept
    {
        return each (a, b, [] (float x, float y) { return x * y; });
    }
    static F narrow (const Q& q) noexcept;
};

struct Q
{
    P lo_, hi_;
    static Q load (const double* p) noexcept { return {P::load (p), P::load (p + 2)}; }
    void store (double* p) const noexcept
    {
        lo_.store (p);
        hi_.store (p + 2);
    }
    static Q join (P a, P b) noexcept { return {a, b}; }
    P lo() const noexcept { return lo_; }
    P hi() const noexcept { return hi_; }
    friend Q operator+ (Q a, Q b) noexcept { return {a.lo_ + b.lo_, a.hi_ + b.hi_}; }
    friend Q operator- (Q a, Q b) noexcept { return {a.lo_ - b.lo_, a.hi_ - b.hi_}; }
    friend Q operator* (Q a, Q b) noexcept { return {a.lo_ * b.lo_, a.hi_ * b.hi_}; }
    static Q magnitude (Q x) noexcept { return {P::magnitude (x.lo_), P::magnitude (x.hi_)}; }
    static Q clampFlux (Q f) noexcept { return {P::clampFlux (f.lo_), P::clampFlux (f.hi_)}; }
    static Q widen (F f) noexcept { return {{f.v[0], f.v[1]}, {f.v[2], f.v[3]}}; }
};

F F::narrow (const Q& q) noexcept { return {{(float)q.lo_.l, (float)q.lo_.h, (float)q.hi_.l, (float)q.hi_.h}}; }

P P::throughFloat (P y, F inv) noexcept { return {(double)((float)y.l * inv.v[0]), (double)((float)y.h * inv.v[1])}; }

P P::finiteOrZero (float l, float r) noexcept
{
    return {std::isfinite (l) ? (double)l : 0.0, std::isfinite (r) ? (double)r : 0.0};
}
#endif

void outputPairBaseline (OutputPairState& state, float* wetLeft, float* wetRight, const float* amount, int n) noexcept
{
    outputpair::runWith<P, Q, F> (state, wetLeft, wetRight, amount, n);
}
} // namespace

OutputPairKernel outputPairKernel (SimdPath path) noexcept
{
#if defined(SV_X86_KERNELS)
    if (path != SimdPath::baseline)
        return wide::outputPairAvx2;
#endif
    (void)path;
    return outputPairBaseline;
}
} // namespace sv::dsp
