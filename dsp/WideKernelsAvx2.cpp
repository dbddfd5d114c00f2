#include "dsp/WideKernels.h"

#if defined(SV_X86_KERNELS) && defined(__AVX2__)
#include <immintrin.h>

namespace sv::dsp::wide
{
void firChunkAvx2 (const double* taps, int length, const double* newest, int count, double* f) noexcept
{
    // g[o]: the value whose window starts at newest + o; lane i of a register holds o + i.
    // Windows past count read held history and are dropped.
    alignas (32) double g[64];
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
        _mm256_store_pd (g + o, a0);
        _mm256_store_pd (g + o + 4, a1);
        _mm256_store_pd (g + o + 8, a2);
        _mm256_store_pd (g + o + 12, a3);
    }
    for (; o < rounded; o += 4)
    {
        const double* p = newest + o;
        __m256d a = _mm256_setzero_pd();
        for (int k = 0; k < length; ++k)
            a = _mm256_add_pd (a, _mm256_mul_pd (_mm256_broadcast_sd (taps + k), _mm256_loadu_pd (p + k)));
        _mm256_store_pd (g + o, a);
    }
    for (int j = 0; j < count; ++j)
        f[j] = g[count - 1 - j];
}
} // namespace sv::dsp::wide
#endif
