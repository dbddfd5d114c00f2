#include "dsp/WideKernels.h"

#if defined(SV_X86_KERNELS) && defined(__AVX512F__)
#include "dsp/WideKernelBodies.h"

#include <immintrin.h>

namespace sv::dsp::wide
{
namespace
{
struct Wide
{
    static constexpr int width = 8;
    __m512d v;
    static Wide zero() noexcept { return {_mm512_setzero_pd()}; }
    static Wide fill (double x) noexcept { return {_mm512_set1_pd (x)}; }
    static Wide load (const double* p) noexcept { return {_mm512_loadu_pd (p)}; }
    void store (double* p) const noexcept { _mm512_storeu_pd (p, v); }
    friend Wide operator+ (Wide a, Wide b) noexcept { return {_mm512_add_pd (a.v, b.v)}; }
    friend Wide operator* (Wide a, Wide b) noexcept { return {_mm512_mul_pd (a.v, b.v)}; }
};
} // namespace

void firChunkAvx512 (const double* taps, int length, const double* newest, int count, double* f) noexcept
{
    firChunkWith<Wide> (taps, length, newest, count, f);
}

void applyKernelAvx512 (const double* kernel, int length, const double* x, double* y, int count) noexcept
{
    applyKernelWith<Wide> (kernel, length, x, y, count);
}
} // namespace sv::dsp::wide
#endif
