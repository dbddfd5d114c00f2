#include "dsp/WideKernels.h"

#if defined(SV_X86_KERNELS) && defined(__AVX2__)
#include <immintrin.h>

namespace sv::dsp::wide
{
void firChunkAvx2 (const double* taps, int length, const double* newest, int count, double* f) noexcept
{
    // g[o]: the value whose window starts at newest + o; lane i of a register holds o + i.
    // Windows past count read held history and are dropped.
    double g[64];
    const int rounded = (count + 3) & ~3;
    int o = 0;
    for (; o + 16 <= rounded; o += 16)
    {
        const double* p = newest + o;
        __m256d a0 = _mm256_setzero_pd(), a1 = a0, a2 = a0, a3 = a0;
        for (int k = 0; k < length; ++k)
        {
            const __m256d t = _mm256_broadcast_sd (taps + k);
            a0 = _mm256_add_pd (a0, _mm256_mul_pd (t, _mm256_loadu_pd (p + k)));
            a1 = _mm256_add_pd (a1, _mm256_mul_pd (t, _mm256_loadu_pd (p + 4 + k)));
            a2 = _mm256_add_pd (a2, _mm256_mul_pd (t, _mm256_loadu_pd (p + 8 + k)));
            a3 = _mm256_add_pd (a3, _mm256_mul_pd (t, _mm256_loadu_pd (p + 12 + k)));
        }
        _mm256_storeu_pd (g + o, a0);
        _mm256_storeu_pd (g + o + 4, a1);
        _mm256_storeu_pd (g + o + 8, a2);
        _mm256_storeu_pd (g + o + 12, a3);
    }
    for (; o < rounded; o += 4)
    {
        const double* p = newest + o;
        __m256d a = _mm256_setzero_pd();
        for (int k = 0; k < length; ++k)
            a = _mm256_add_pd (a, _mm256_mul_pd (_mm256_broadcast_sd (taps + k), _mm256_loadu_pd (p + k)));
        _mm256_storeu_pd (g + o, a);
    }
    for (int j = 0; j < count; ++j)
        f[j] = g[count - 1 - j];
}

namespace
{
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
            const __m256d xa = _mm256_blend_pd (_mm256_broadcast_sd (xa0 + q), _mm256_broadcast_sd (xa1 + q), 0xc);
            const __m256d xb = _mm256_blend_pd (_mm256_broadcast_sd (xb0 + q), _mm256_broadcast_sd (xb1 + q), 0xc);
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
void applyKernelAvx2 (const double* kernel, int length, const double* x, double* y, int count) noexcept
{
    int i = 0;
    for (; i + 8 <= count; i += 8)
    {
        __m256d a0 = _mm256_setzero_pd(), a1 = a0;
        const double* h = x + i;
        for (int k = 0; k < length; ++k, --h)
        {
            const __m256d c = _mm256_set1_pd (kernel[k]);
            a0 = _mm256_add_pd (a0, _mm256_mul_pd (c, _mm256_loadu_pd (h)));
            a1 = _mm256_add_pd (a1, _mm256_mul_pd (c, _mm256_loadu_pd (h + 4)));
        }
        _mm256_storeu_pd (y + i, a0);
        _mm256_storeu_pd (y + i + 4, a1);
    }
    for (; i + 4 <= count; i += 4)
    {
        __m256d a = _mm256_setzero_pd();
        const double* h = x + i;
        for (int k = 0; k < length; ++k, --h)
            a = _mm256_add_pd (a, _mm256_mul_pd (_mm256_set1_pd (kernel[k]), _mm256_loadu_pd (h)));
        _mm256_storeu_pd (y + i, a);
    }
    for (; i < count; ++i)
    {
        double a = 0.0;
        for (int k = 0; k < length; ++k)
            a += kernel[k] * x[i - k];
        y[i] = a;
    }
}
} // namespace sv::dsp::wide
#endif
