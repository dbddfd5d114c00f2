#pragma once

// The truncating quantiser with SSE4.1's rounding toward zero in place of the conversion to
// integers and back: the same bits (the value is clamped to the 16-bit range first, and the
// rounding keeps the sign of a zero), a shorter chain. Include only inside a region built for
// SSE4.1 or wider (SV_BEGIN_AVX512 ... SV_END_AVX512), in code that runs on the wide paths. The
// functions have internal linkage, so no other unit's copy, built for another instruction set,
// can stand in for them.

#include "dsp/ProgramCore.h"

#if defined(SV_X86_KERNELS)
#include <smmintrin.h>

namespace sv::dsp::sse41
{
namespace
{
inline double truncateToStep (double x, const ProgramCore::NodeScale& scale) noexcept
{
    const __m128d sign = _mm_set_sd (-0.0);
    const __m128d u = _mm_mul_sd (_mm_set_sd (x), _mm_set_sd (scale.reciprocal));
    const __m128d nonNegative = _mm_cmpge_sd (u, _mm_setzero_pd());
    const __m128d v = _mm_add_sd (u, _mm_or_pd (_mm_set_sd (1e-9), _mm_andnot_pd (nonNegative, sign)));
    const __m128d c = _mm_max_sd (_mm_min_sd (v, _mm_set_sd (32767.0)), _mm_set_sd (-32768.0));
    const __m128d q = _mm_round_sd (c, c, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    const __m128d y = _mm_mul_sd (q, _mm_set_sd (scale.step));
    return _mm_cvtsd_f64 (_mm_and_pd (y, _mm_cmpord_sd (u, u)));
}
} // namespace
} // namespace sv::dsp::sse41
#endif
