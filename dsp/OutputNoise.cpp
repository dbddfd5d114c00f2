/*
 * Adds low-level noise to the output: a 32-bit xorshift generator per channel feeds a second-order
 * lowpass, and the result is scaled and mixed into the buffers. prepare integrates the filter's
 * power response to find the level that gives the wanted RMS, and setFullScale only rescales it.
 * process carries seeds and filter states from block to block, in two SSE2 lanes when both
 * channels are present and one channel at a time otherwise.
 */
#include "dsp/OutputNoise.h"
#include "dsp/Simd.h"

#include <algorithm>
#include <cmath>

namespace sv::dsp
{
namespace
{
constexpr double pi = 3.141592653589793;
} // namespace

void OutputNoise::prepare (double sampleRate)
{
    rate = sampleRate;
    const double sqrt2 = std::sqrt (2.0);
    // At 48000 Hz the cutoff is 12000 Hz; at 22050 Hz it drops to 9922.5 Hz, staying below half
    // the rate, where the tangent diverges.
    const double fc = std::min (0.45 * rate, 12000.0);
    const double g = std::tan (fc * pi / rate);
    const double gg = g * g;
    const double n = 1.0 / (1.0 + sqrt2 * g + gg);
    b0 = b2 = n * gg;
    b1 = 2.0 * n * gg;
    a1 = 2.0 * n * (gg - 1.0);
    a2 = n * (1.0 - sqrt2 * g + gg);

    // Power of the filtered generator between 20 Hz and min(rate / 2, 20 kHz), trapezoid rule.
    const double bw = std::min (0.5 * rate, 20000.0) - 20.0;
    // Squared magnitude of the filter at point k of 2000, with z^-1 = e^-jw split into real and
    // imaginary parts.
    auto power = [&] (int k)
    {
        const double f = 20.0 + bw * k / 2000.0;
        const double w = 2.0 * pi * f / rate;
        const double c1 = std::cos (w), s1 = std::sin (w);
        const double c2 = std::cos (2.0 * w), s2 = std::sin (2.0 * w);
        const double numRe = b0 + b1 * c1 + b2 * c2;
        const double numIm = -(b1 * s1 + b2 * s2);
        const double denRe = 1.0 + a1 * c1 + a2 * c2;
        const double denIm = -(a1 * s1 + a2 * s2);
        return (numRe * numRe + numIm * numIm) / (denRe * denRe + denIm * denIm);
    };
    double sum = power (0) / 2.0;
    for (int k = 1; k < 2000; ++k)
        sum += power (k);
    sum += power (2000) / 2.0;
    // The raw samples are spread over [-1, 1), so their variance is 1/3, and its one-sided density
    // is 2 / rate times that; at 48000 Hz each trapezoid is 19980 / 2000 = 9.99 Hz wide.
    const double sigma = std::sqrt ((bw / 2000.0) * 2.0 / rate * sum / 3.0);

    level = bandRms / sigma;
    gain = fullScale * level;
    reset();
}

void OutputNoise::setFullScale (float newFullScale)
{
    fullScale = (newFullScale > 0.0f && std::isfinite (newFullScale)) ? (double)newFullScale : 1.0;
    // prepare forms the same product, so the two calls may come in either order.
    gain = fullScale * level;
}

void OutputNoise::reset()
{
    // The seeds must not be zero, because xorshift would then stay at zero; each restart repeats
    // the same sequence.
    seed = {seedLeft, seedRight};
    stateLeft = {};
    stateRight = {};
}

void OutputNoise::process (float* left, float* right, int n) noexcept
{
#if defined(SV_SSE2)
    if (left != nullptr && right != nullptr)
    {
        // Left in lane 0, right in lane 1: each lane is the one-channel arithmetic.
        __m128i x = _mm_set_epi32 (0, 0, (int)seed[1], (int)seed[0]);
        __m128d z1 = _mm_set_pd (stateRight[0], stateLeft[0]);
        __m128d z2 = _mm_set_pd (stateRight[1], stateLeft[1]);
        // 2^-31 takes the signed state into [-1, 1): 0x40000000 becomes 0.5.
        const __m128d scale = _mm_set1_pd (4.656612873077393e-10);
        const __m128d vb0 = _mm_set1_pd (b0);
        const __m128d vb1 = _mm_set1_pd (b1);
        const __m128d vb2 = _mm_set1_pd (b2);
        const __m128d va1 = _mm_set1_pd (a1);
        const __m128d va2 = _mm_set1_pd (a2);
        const __m128d vgain = _mm_set1_pd (gain);
        for (int i = 0; i < n; ++i)
        {
            x = _mm_xor_si128 (x, _mm_slli_epi32 (x, 13));
            x = _mm_xor_si128 (x, _mm_srli_epi32 (x, 17));
            x = _mm_xor_si128 (x, _mm_slli_epi32 (x, 5));
            const __m128d u = _mm_mul_pd (_mm_cvtepi32_pd (x), scale);
            const __m128d y = _mm_add_pd (_mm_mul_pd (vb0, u), z1);
            z1 = _mm_add_pd (_mm_sub_pd (_mm_mul_pd (vb1, u), _mm_mul_pd (va1, y)), z2);
            z2 = _mm_sub_pd (_mm_mul_pd (vb2, u), _mm_mul_pd (va2, y));
            const __m128 f = _mm_cvtpd_ps (_mm_mul_pd (y, vgain));
            left[i] += _mm_cvtss_f32 (f);
            right[i] += _mm_cvtss_f32 (_mm_shuffle_ps (f, f, 1));
        }
        seed[0] = (std::uint32_t)_mm_cvtsi128_si32 (x);
        seed[1] = (std::uint32_t)_mm_cvtsi128_si32 (_mm_shuffle_epi32 (x, 1));
        _mm_storel_pd (&stateLeft[0], z1);
        _mm_storeh_pd (&stateRight[0], z1);
        _mm_storel_pd (&stateLeft[1], z2);
        _mm_storeh_pd (&stateRight[1], z2);
        return;
    }
#endif
    float* channels[2] = {left, right};
    std::array<double, 2>* states[2] = {&stateLeft, &stateRight};
    for (int ch = 0; ch < 2; ++ch)
    {
        float* out = channels[ch];
        // A skipped channel keeps its seed and filter state, so its sequence resumes where it
        // stopped.
        if (out == nullptr)
            continue;
        std::uint32_t x = seed[(size_t)ch];
        double z1 = (*states[ch])[0];
        double z2 = (*states[ch])[1];
        for (int i = 0; i < n; ++i)
        {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            const double u = (double)(std::int32_t)x * 4.656612873077393e-10;
            const double y = b0 * u + z1;
            z1 = b1 * u - a1 * y + z2;
            z2 = b2 * u - a2 * y;
            out[i] += (float)(y * gain);
        }
        seed[(size_t)ch] = x;
        (*states[ch])[0] = z1;
        (*states[ch])[1] = z2;
    }
}
} // namespace sv::dsp
