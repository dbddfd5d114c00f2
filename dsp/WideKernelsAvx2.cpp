/*
 * Runs the FIR, kernel and two-channel near-part sums with four doubles to a register. The first
 * two only bind the shared bodies to this unit's Wide; nearQuadsAvx2 has its own loop and ends
 * each instant in finish. Without AVX2 enabled for the unit it compiles to nothing.
 */
#include "dsp/WideKernels.h"

#if defined(SV_X86_KERNELS) && defined(__AVX2__)
#include "dsp/WideKernelBodies.h"

#include <immintrin.h>

namespace sv::dsp::wide
{
namespace
{
struct Wide
{
    static constexpr int width = 4;
    __m256d v;
    static Wide zero() noexcept { return {_mm256_setzero_pd()}; }
    static Wide fill (double x) noexcept { return {_mm256_set1_pd (x)}; }
    static Wide load (const double* p) noexcept { return {_mm256_loadu_pd (p)}; }
    void store (double* p) const noexcept { _mm256_storeu_pd (p, v); }
    friend Wide operator+ (Wide a, Wide b) noexcept { return {_mm256_add_pd (a.v, b.v)}; }
    friend Wide operator* (Wide a, Wide b) noexcept { return {_mm256_mul_pd (a.v, b.v)}; }
};
} // namespace

void firChunkAvx2 (const double* taps, int length, const double* newest, int count, double* f) noexcept
{
    // With four lanes a count of 61 is rounded up to 64 windows, which still fits the body's
    // 64-slot buffer.
    firChunkWith<Wide> (taps, length, newest, count, f);
}

void applyKernelAvx2 (const double* kernel, int length, const double* x, double* y, int count) noexcept
{
    applyKernelWith<Wide> (kernel, length, x, y, count);
}

namespace
{
// Splits the four row sums by channel and interpolates each pair: sums {1, 3, 2, 6} with deltas
// 0.5 and 0.25 give y0 = 2 and y1 = 3.
void finish (__m256d sum, double delta0, double delta1, double& y0, double& y1) noexcept
{
    double s[4];
    _mm256_storeu_pd (s, sum);
    y0 = s[0] + (s[1] - s[0]) * delta0;
    y1 = s[2] + (s[3] - s[2]) * delta1;
}
} // namespace

void nearQuadsAvx2 (const NearQuads& in, int width, int count, double* y0, double* y1) noexcept
{
    int i = 0;
    for (; i + 2 <= count; i += 2)
    {
        __m256d a = _mm256_setzero_pd(), b = a;
        const double* ta = in.quads[i];
        const double* xa0 = in.x0[i];
        const double* xa1 = in.x1[i];
        const double* tb = in.quads[i + 1];
        const double* xb0 = in.x0[i + 1];
        const double* xb1 = in.x1[i + 1];
        for (int q = 0; q < width; ++q)
        {
            // Mask 0xc takes the upper two lanes from channel 1, matching the order of the
            // interleaved rows in quads.
            const __m256d xa = _mm256_blend_pd (_mm256_broadcast_sd (xa0 + q), _mm256_broadcast_sd (xa1 + q), 0xc);
            const __m256d xb = _mm256_blend_pd (_mm256_broadcast_sd (xb0 + q), _mm256_broadcast_sd (xb1 + q), 0xc);
            // Multiply and add stay separate: a fused operation would round once instead of twice
            // and change the bits.
            a = _mm256_add_pd (a, _mm256_mul_pd (_mm256_loadu_pd (ta + 4 * q), xa));
            b = _mm256_add_pd (b, _mm256_mul_pd (_mm256_loadu_pd (tb + 4 * q), xb));
        }
        finish (a, in.delta0[i], in.delta1[i], y0[i], y1[i]);
        finish (b, in.delta0[i + 1], in.delta1[i + 1], y0[i + 1], y1[i + 1]);
    }
    for (; i < count; ++i)
    {
        __m256d a = _mm256_setzero_pd();
        for (int q = 0; q < width; ++q)
        {
            const __m256d x =
                _mm256_blend_pd (_mm256_broadcast_sd (in.x0[i] + q), _mm256_broadcast_sd (in.x1[i] + q), 0xc);
            a = _mm256_add_pd (a, _mm256_mul_pd (_mm256_loadu_pd (in.quads[i] + 4 * q), x));
        }
        finish (a, in.delta0[i], in.delta1[i], y0[i], y1[i]);
    }
}
} // namespace sv::dsp::wide
#endif
