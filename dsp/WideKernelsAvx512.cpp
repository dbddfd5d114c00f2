#include "dsp/WideKernels.h"

#if defined(SV_X86_KERNELS) && defined(__AVX512F__)
#include <immintrin.h>

namespace sv::dsp::wide
{
void firChunkAvx512 (const double* taps, int length, const double* newest, int count, double* f) noexcept
{
    // As firChunkAvx2, eight windows per register.
    double g[64];
    const int rounded = (count + 7) & ~7;
    int o = 0;
    for (; o + 32 <= rounded; o += 32)
    {
        const double* p = newest + o;
        __m512d a0 = _mm512_setzero_pd(), a1 = a0, a2 = a0, a3 = a0;
        for (int k = 0; k < length; ++k)
        {
            const __m512d t = _mm512_set1_pd (taps[k]);
            a0 = _mm512_add_pd (a0, _mm512_mul_pd (t, _mm512_loadu_pd (p + k)));
            a1 = _mm512_add_pd (a1, _mm512_mul_pd (t, _mm512_loadu_pd (p + 8 + k)));
            a2 = _mm512_add_pd (a2, _mm512_mul_pd (t, _mm512_loadu_pd (p + 16 + k)));
            a3 = _mm512_add_pd (a3, _mm512_mul_pd (t, _mm512_loadu_pd (p + 24 + k)));
        }
        _mm512_storeu_pd (g + o, a0);
        _mm512_storeu_pd (g + o + 8, a1);
        _mm512_storeu_pd (g + o + 16, a2);
        _mm512_storeu_pd (g + o + 24, a3);
    }
    for (; o < rounded; o += 8)
    {
        const double* p = newest + o;
        __m512d a = _mm512_setzero_pd();
        for (int k = 0; k < length; ++k)
            a = _mm512_add_pd (a, _mm512_mul_pd (_mm512_set1_pd (taps[k]), _mm512_loadu_pd (p + k)));
        _mm512_storeu_pd (g + o, a);
    }
    for (int j = 0; j < count; ++j)
        f[j] = g[count - 1 - j];
}
void applyKernelAvx512 (const double* kernel, int length, const double* x, double* y, int count) noexcept
{
    int i = 0;
    for (; i + 16 <= count; i += 16)
    {
        __m512d a0 = _mm512_setzero_pd(), a1 = a0;
        const double* h = x + i;
        for (int k = 0; k < length; ++k, --h)
        {
            const __m512d c = _mm512_set1_pd (kernel[k]);
            a0 = _mm512_add_pd (a0, _mm512_mul_pd (c, _mm512_loadu_pd (h)));
            a1 = _mm512_add_pd (a1, _mm512_mul_pd (c, _mm512_loadu_pd (h + 8)));
        }
        _mm512_storeu_pd (y + i, a0);
        _mm512_storeu_pd (y + i + 8, a1);
    }
    for (; i + 8 <= count; i += 8)
    {
        __m512d a = _mm512_setzero_pd();
        const double* h = x + i;
        for (int k = 0; k < length; ++k, --h)
            a = _mm512_add_pd (a, _mm512_mul_pd (_mm512_set1_pd (kernel[k]), _mm512_loadu_pd (h)));
        _mm512_storeu_pd (y + i, a);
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
