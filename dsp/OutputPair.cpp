/*
 * Supplies the lane types for the baseline build of the output kernel and picks the kernel for an
 * instruction set. P holds one left/right pair of doubles, Q two such pairs and F two interleaved
 * float samples; runWith does its lane arithmetic through them, so their lane order and rounding
 * shape the result. The unnamed namespace keeps these types, and the template instance built on
 * them, apart from those of other units.
 */
#include "dsp/OutputPair.h"

#include "dsp/OutputPairBody.h"

#include <algorithm>
#include <cmath>

namespace sv::dsp
{
namespace
{
// Declared early because P's members take an F and F::narrow takes a Q; the functions that need
// the full types are defined after Q.
struct F;
struct Q;

#if defined(SV_SSE2)
#include "dsp/OutputPairLanes.inc"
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
    // At the limit f * |f| is 64 and f cubed is 512, which bounds the saturator's correction.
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
    // The amount is per sample, not per channel: a0, a1 becomes a0, a0, a1, a1 to match the
    // interleaved left and right.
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

#endif

/** Four doubles in two pairs. */
struct Q
{
    // lo_ comes first in memory, so loading from row k of a [sections][2] array fetches sections k
    // and k + 1, both channels.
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
    static Q widen (F f) noexcept;
};

#if defined(SV_SSE2)
// Each conversion leaves its two floats in the low half of a register; movelh puts the second pair
// above the first.
F F::narrow (const Q& q) noexcept { return {_mm_movelh_ps (_mm_cvtpd_ps (q.lo_.v), _mm_cvtpd_ps (q.hi_.v))}; }

Q Q::widen (F f) noexcept { return {{_mm_cvtps_pd (f.v)}, {_mm_cvtps_pd (_mm_movehl_ps (f.v, f.v))}}; }
#else
F F::narrow (const Q& q) noexcept { return {{(float)q.lo_.l, (float)q.lo_.h, (float)q.hi_.l, (float)q.hi_.h}}; }

Q Q::widen (F f) noexcept { return {{f.v[0], f.v[1]}, {f.v[2], f.v[3]}}; }

// y is narrowed before the multiplication, which is itself rounded to float; a product taken in
// double could give other bits.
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
    // avx512 gets the AVX2 kernel as well. Nothing here tests the processor, so the path passed in
    // must be one it can run.
    if (path != SimdPath::baseline)
        return wide::outputPairAvx2;
#endif
    (void)path;
    return outputPairBaseline;
}
} // namespace sv::dsp
