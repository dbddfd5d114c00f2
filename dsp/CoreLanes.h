#pragma once

// Four doubles worked on lane by lane: the lane type the cores' block passes are written over
// (see dsp/CorePasses.inc). The baseline form here holds them in two SSE2 registers, or as plain
// doubles where the build has no SSE2; dsp/CoreLanesAvx2.h has the same operations in one AVX2
// register. Every operation is the IEEE operation per lane (or an exact move), so a pass gives
// the same bits over any of them and over its one-lane form. A pass uses:
//   width; zero, fill, set, setFloats, load, loadFloats, loadRing;
//   store, storeFloats, storeRing, scatterFloats, lane; + - * /; floats;
//   pick<i0, i1, i2, i3> (a, b): lane k is lane ik of a (ik < 4) or of b (ik - 4);
//   blend<mask> (a, b): lane k of b where bit k of mask is set, else of a;
//   truncateToStep, per lane or of one double (the truncating quantiser, same bits as
//   ProgramCore::truncateToStep).

#include "dsp/ProgramCore.h"

#include <cstdint>

namespace sv::dsp
{
struct CoreLanes
{
    static constexpr int width = 4;

#if defined(SV_SSE2)
    __m128d lo, hi; ///< lanes 0, 1 and 2, 3

    static CoreLanes zero() noexcept { return {_mm_setzero_pd(), _mm_setzero_pd()}; }
    static CoreLanes fill (double x) noexcept { return {_mm_set1_pd (x), _mm_set1_pd (x)}; }
    static CoreLanes set (double a, double b, double c, double d) noexcept
    {
        return {_mm_setr_pd (a, b), _mm_setr_pd (c, d)};
    }
    static CoreLanes setFloats (float a, float b, float c, float d) noexcept
    {
        return {_mm_setr_pd (a, b), _mm_setr_pd (c, d)};
    }
    static CoreLanes load (const double* p) noexcept { return {_mm_loadu_pd (p), _mm_loadu_pd (p + 2)}; }
    static CoreLanes loadFloats (const float* p) noexcept
    {
        const __m128 v = _mm_loadu_ps (p);
        return {_mm_cvtps_pd (v), _mm_cvtps_pd (_mm_movehl_ps (v, v))};
    }
    void store (double* p) const noexcept
    {
        _mm_storeu_pd (p, lo);
        _mm_storeu_pd (p + 2, hi);
    }
    void storeFloats (float* p) const noexcept { _mm_storeu_ps (p, narrowed()); }
    /** Lane k to dst[k][index], as a float. */
    void scatterFloats (float* const* dst, std::size_t index) const noexcept
    {
        const __m128 v = narrowed();
        _mm_store_ss (dst[0] + index, v);
        _mm_store_ss (dst[1] + index, _mm_shuffle_ps (v, v, 1));
        _mm_store_ss (dst[2] + index, _mm_movehl_ps (v, v));
        _mm_store_ss (dst[3] + index, _mm_shuffle_ps (v, v, 3));
    }
    /** Each lane rounded to a float and back. */
    CoreLanes floats() const noexcept { return {_mm_cvtps_pd (_mm_cvtpd_ps (lo)), _mm_cvtps_pd (_mm_cvtpd_ps (hi))}; }
    double lane (int k) const noexcept
    {
        double s[4];
        store (s);
        return s[k];
    }

    template <int i0, int i1, int i2, int i3> static CoreLanes pick (CoreLanes a, CoreLanes b) noexcept
    {
        return {pickHalf<i0, i1> (a, b), pickHalf<i2, i3> (a, b)};
    }

    CoreLanes operator+ (CoreLanes b) const noexcept { return {_mm_add_pd (lo, b.lo), _mm_add_pd (hi, b.hi)}; }
    CoreLanes operator- (CoreLanes b) const noexcept { return {_mm_sub_pd (lo, b.lo), _mm_sub_pd (hi, b.hi)}; }
    CoreLanes operator* (CoreLanes b) const noexcept { return {_mm_mul_pd (lo, b.lo), _mm_mul_pd (hi, b.hi)}; }
    CoreLanes operator/ (CoreLanes b) const noexcept { return {_mm_div_pd (lo, b.lo), _mm_div_pd (hi, b.hi)}; }

    static CoreLanes truncateToStep (CoreLanes x, CoreLanes reciprocal, CoreLanes step) noexcept
    {
        return {ProgramCore::truncateToStep2 (x.lo, reciprocal.lo, step.lo),
                ProgramCore::truncateToStep2 (x.hi, reciprocal.hi, step.hi)};
    }

private:
    __m128 narrowed() const noexcept { return _mm_movelh_ps (_mm_cvtpd_ps (lo), _mm_cvtpd_ps (hi)); }

    template <int i> static __m128d halfOf (CoreLanes a, CoreLanes b) noexcept
    {
        return i < 2 ? a.lo : i < 4 ? a.hi : i < 6 ? b.lo : b.hi;
    }
    template <int i, int j> static __m128d pickHalf (CoreLanes a, CoreLanes b) noexcept
    {
        return _mm_shuffle_pd (halfOf<i> (a, b), halfOf<j> (a, b), (i & 1) | ((j & 1) << 1));
    }
#else
    double v[4];

    static CoreLanes zero() noexcept { return {{0.0, 0.0, 0.0, 0.0}}; }
    static CoreLanes fill (double x) noexcept { return {{x, x, x, x}}; }
    static CoreLanes set (double a, double b, double c, double d) noexcept { return {{a, b, c, d}}; }
    static CoreLanes setFloats (float a, float b, float c, float d) noexcept { return {{a, b, c, d}}; }
    static CoreLanes load (const double* p) noexcept { return {{p[0], p[1], p[2], p[3]}}; }
    static CoreLanes loadFloats (const float* p) noexcept { return {{p[0], p[1], p[2], p[3]}}; }
    void store (double* p) const noexcept
    {
        for (int k = 0; k < 4; ++k)
            p[k] = v[k];
    }
    void storeFloats (float* p) const noexcept
    {
        for (int k = 0; k < 4; ++k)
            p[k] = (float)v[k];
    }
    void scatterFloats (float* const* dst, std::size_t index) const noexcept
    {
        for (int k = 0; k < 4; ++k)
            dst[k][index] = (float)v[k];
    }
    CoreLanes floats() const noexcept { return {{(float)v[0], (float)v[1], (float)v[2], (float)v[3]}}; }
    double lane (int k) const noexcept { return v[k]; }

    template <int i0, int i1, int i2, int i3> static CoreLanes pick (CoreLanes a, CoreLanes b) noexcept
    {
        const auto at = [&] (int i) { return i < 4 ? a.v[i] : b.v[i - 4]; };
        return {{at (i0), at (i1), at (i2), at (i3)}};
    }

    CoreLanes operator+ (CoreLanes b) const noexcept
    {
        return {{v[0] + b.v[0], v[1] + b.v[1], v[2] + b.v[2], v[3] + b.v[3]}};
    }
    CoreLanes operator- (CoreLanes b) const noexcept
    {
        return {{v[0] - b.v[0], v[1] - b.v[1], v[2] - b.v[2], v[3] - b.v[3]}};
    }
    CoreLanes operator* (CoreLanes b) const noexcept
    {
        return {{v[0] * b.v[0], v[1] * b.v[1], v[2] * b.v[2], v[3] * b.v[3]}};
    }
    CoreLanes operator/ (CoreLanes b) const noexcept
    {
        return {{v[0] / b.v[0], v[1] / b.v[1], v[2] / b.v[2], v[3] / b.v[3]}};
    }

    static CoreLanes truncateToStep (CoreLanes x, CoreLanes reciprocal, CoreLanes step) noexcept
    {
        CoreLanes y;
        for (int k = 0; k < 4; ++k)
            y.v[k] = ProgramCore::truncateToStep (x.v[k], {step.v[k], reciprocal.v[k]});
        return y;
    }
#endif

public:
    template <int mask> static CoreLanes blend (CoreLanes a, CoreLanes b) noexcept
    {
        return pick < (mask & 1) ? 4 : 0, (mask & 2) ? 5 : 1, (mask & 4) ? 6 : 2, (mask & 8) ? 7 : 3 > (a, b);
    }

    /** Lanes ring[(pos + k) & mask] of a ring of 2^m floats (at least four). */
    static CoreLanes loadRing (const float* ring, std::uint32_t mask, std::uint32_t pos) noexcept
    {
        const std::uint32_t i = pos & mask;
        if (i + 3 <= mask)
            return loadFloats (ring + i);
        return setFloats (ring[i], ring[(pos + 1) & mask], ring[(pos + 2) & mask], ring[(pos + 3) & mask]);
    }
    /** Lane k to ring[(pos + k) & mask], as a float. */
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
        return ProgramCore::truncateToStep (x, scale);
    }
};
/** One double with the operations of CoreLanes (width 1; set takes one value): the lane type of a
    pass's last samples, of a pass that cannot run in lanes, and of the rounding rules that quantise
    one node at a time. Plain scalar code, so passes built for any instruction set may use it. */
struct OneLane
{
    static constexpr int width = 1;

    double v;

    static OneLane zero() noexcept { return {0.0}; }
    static OneLane fill (double x) noexcept { return {x}; }
    static OneLane set (double a) noexcept { return {a}; }
    static OneLane load (const double* p) noexcept { return {*p}; }
    static OneLane loadFloats (const float* p) noexcept { return {*p}; }
    static OneLane loadRing (const float* ring, std::uint32_t mask, std::uint32_t pos) noexcept
    {
        return {ring[pos & mask]};
    }
    void store (double* p) const noexcept { *p = v; }
    void storeFloats (float* p) const noexcept { *p = (float)v; }
    void storeRing (float* ring, std::uint32_t mask, std::uint32_t pos) const noexcept { ring[pos & mask] = (float)v; }
    void scatterFloats (float* const* dst, std::size_t index) const noexcept { dst[0][index] = (float)v; }
    OneLane floats() const noexcept { return {(double)(float)v}; }
    double lane (int) const noexcept { return v; }

    friend OneLane operator+ (OneLane a, OneLane b) noexcept { return {a.v + b.v}; }
    friend OneLane operator- (OneLane a, OneLane b) noexcept { return {a.v - b.v}; }
    friend OneLane operator* (OneLane a, OneLane b) noexcept { return {a.v * b.v}; }

    static OneLane truncateToStep (OneLane x, OneLane reciprocal, OneLane step) noexcept
    {
        return {ProgramCore::truncateToStep (x.v, {step.v, reciprocal.v})};
    }
    static double truncateToStep (double x, const ProgramCore::NodeScale& scale) noexcept
    {
        return ProgramCore::truncateToStep (x, scale);
    }
};
} // namespace sv::dsp
