#pragma once

#include "dsp/Simd.h"

#include <array>
#include <cmath>
#include <cstdint>

namespace sv::dsp
{
/** The unit's own sample rate: 19 200 000 000 / 728 / 1000 Hz. */
inline constexpr double deviceRate = 19200000000.0 / 728.0 / 1000.0;

/** The settings record the processor hands to the engine and its cores. */
struct Settings
{
    std::int32_t program = 0;            ///< 0..4 = S, M, L, E, N
    double lowpassKHz = 12.0;            ///< output lowpass cutoff; at or above 11.999999999 the lowpass is off
    double delayMs = 10.0;               ///< reflections delay
    double ampl = 80.0;                  ///< reflections amplitude in the program's unit
    double lf = 1.0;                     ///< LF value in the program's unit
    double rt = 1.0;                     ///< decay time in seconds (0 in N)
    double hf = 0.9;                     ///< HF value in the program's unit
    bool sixteenBit = false;             ///< converter clamping, output noise and storage quantisation
    std::array<std::int32_t, 6> steps{}; ///< lever steps: lowpass, delay, ampl, lf, rt, hf
};

/** Rounds a positive number to 8 significant bits (mantissa halves away from zero). */
double round8 (double v);

/** Base of the five programs' networks, running at the device rate, with the unit's
    16-bit storage model: each storage node has a gain and a step derived from the
    converter full scale. */
class ProgramCore
{
public:
    static constexpr int nodeCount = 8;

    /** How the network stores its node values: exactly, by the truncating quantiser, or by the
        quantiser's other rules. */
    enum class Storage
    {
        exact,
        truncated,
        rounded
    };

    ProgramCore() = default;
    virtual ~ProgramCore() = default;
    ProgramCore (const ProgramCore&) = delete;
    ProgramCore& operator= (const ProgramCore&) = delete;

    /** Sizes and clears the core's memories; the only place a core allocates. */
    virtual void prepare() = 0;
    /** Clears the memories and running state. */
    virtual void reset() = 0;
    /** Copies the 16-bit switch and recomputes the coefficients. */
    virtual void setSettings (const Settings& settings) = 0;
    /** n device samples in; overwrites n samples of each output. */
    virtual void process (const float* in, float* outL, float* outR, int n) = 0;
    /** Extra input delay the core needs, in device samples. */
    virtual int latency() const { return 0; }
    /** Largest look-ahead the core supports, in device samples. */
    virtual int maxAdvance() const { return 0; }
    /** Sets the look-ahead; cores without one ignore it. */
    virtual void setAdvance (int) {}

    /** A full scale that is not greater than 0 (or not finite) is taken as 1. */
    void setStorageFullScale (double newFullScale);
    /** A gain that is not greater than 0 (or not finite) is taken as 1. */
    void setNodeGain (int node, double gain);

    struct NodeScale
    {
        double step = 0.000030517578125; ///< one 16-bit step at the node
        double reciprocal = 32768.0;     ///< 1 / step
    };

    /** The storage quantiser: x to a whole number of the node's steps, clamped to 16 bits. */
    double quantise (double x, int node) const noexcept
    {
        const auto& scale = nodeScale[(unsigned)node & (nodeCount - 1)];
        if (rounding != 0 && rounding != 2) [[likely]]
            return truncateToStep (x, scale);
        const double u = x * scale.reciprocal;
        double q = rounding == 0 ? std::floor (u + 1e-9) : std::floor (u + 0.5);
        // Clamped in double (NaN to 0) so the integer is always in range.
        if (!(q >= -32768.0))
            q = (q != q) ? 0.0 : -32768.0;
        else if (q > 32767.0)
            q = 32767.0;
        return q * scale.step;
    }

    /** The quantiser's truncating rule (rounding 1) for one node's scale. */
    static double truncateToStep (double x, const NodeScale& scale) noexcept
    {
#if defined(SV_SSE2)
        // Branch-free: truncation commutes with clamping to integer bounds, and the sign of
        // the clamped value restores the -0 that truncating a value in (-1, 0) gives.
        const __m128d sign = _mm_set_sd (-0.0);
        const __m128d u = _mm_mul_sd (_mm_set_sd (x), _mm_set_sd (scale.reciprocal));
        const __m128d nonNegative = _mm_cmpge_sd (u, _mm_setzero_pd());
        const __m128d v = _mm_add_sd (u, _mm_or_pd (_mm_set_sd (1e-9), _mm_andnot_pd (nonNegative, sign)));
        const __m128d c = _mm_max_sd (_mm_min_sd (v, _mm_set_sd (32767.0)), _mm_set_sd (-32768.0));
        const __m128d q = _mm_or_pd (_mm_cvtepi32_pd (_mm_cvttpd_epi32 (c)), _mm_and_pd (c, sign));
        const __m128d y = _mm_mul_sd (q, _mm_set_sd (scale.step));
        return _mm_cvtsd_f64 (_mm_and_pd (y, _mm_cmpord_sd (u, u)));
#else
        const double u = x * scale.reciprocal;
        double q = std::trunc (u >= 0.0 ? u + 1e-9 : u - 1e-9);
        if (!(q >= -32768.0))
            q = (q != q) ? 0.0 : -32768.0;
        else if (q > 32767.0)
            q = 32767.0;
        return q * scale.step;
#endif
    }

#if defined(SV_SSE2)
    /** The truncating rule on two lanes at once, each with its own reciprocal step and step. */
    static __m128d truncateToStep2 (__m128d x, __m128d reciprocal, __m128d step) noexcept
    {
        const __m128d sign = _mm_set1_pd (-0.0);
        const __m128d u = _mm_mul_pd (x, reciprocal);
        const __m128d nonNegative = _mm_cmpge_pd (u, _mm_setzero_pd());
        const __m128d v = _mm_add_pd (u, _mm_or_pd (_mm_set1_pd (1e-9), _mm_andnot_pd (nonNegative, sign)));
        const __m128d c = _mm_max_pd (_mm_min_pd (v, _mm_set1_pd (32767.0)), _mm_set1_pd (-32768.0));
        const __m128d q = _mm_or_pd (_mm_cvtepi32_pd (_mm_cvttpd_epi32 (c)), _mm_and_pd (c, sign));
        return _mm_and_pd (_mm_mul_pd (q, step), _mm_cmpord_pd (u, u));
    }
#endif

    /** An FIR over a run: y[i] = the sum over k < length of kernel[k] * x[i - k] for i < count,
        each sum starting from 0 and taken in the order of k. x[-length + 1] must be readable. */
    static void applyKernel (const double* kernel, int length, const double* x, double* y, int count) noexcept
    {
        int i = 0;
#if defined(SV_SSE2)
        // Eight outputs at a time, two per lane pair: the lanes never mix, so every sum keeps its order.
        for (; i + 8 <= count; i += 8)
        {
            __m128d a0 = _mm_setzero_pd(), a1 = _mm_setzero_pd(), a2 = _mm_setzero_pd(), a3 = _mm_setzero_pd();
            const double* h = x + i;
            for (int k = 0; k < length; ++k, --h)
            {
                const __m128d c = _mm_set1_pd (kernel[k]);
                a0 = _mm_add_pd (a0, _mm_mul_pd (c, _mm_loadu_pd (h)));
                a1 = _mm_add_pd (a1, _mm_mul_pd (c, _mm_loadu_pd (h + 2)));
                a2 = _mm_add_pd (a2, _mm_mul_pd (c, _mm_loadu_pd (h + 4)));
                a3 = _mm_add_pd (a3, _mm_mul_pd (c, _mm_loadu_pd (h + 6)));
            }
            _mm_storeu_pd (y + i, a0);
            _mm_storeu_pd (y + i + 2, a1);
            _mm_storeu_pd (y + i + 4, a2);
            _mm_storeu_pd (y + i + 6, a3);
        }
#endif
        for (; i + 4 <= count; i += 4)
        {
            double a[4] = {0.0, 0.0, 0.0, 0.0};
            for (int k = 0; k < length; ++k)
                for (int m = 0; m < 4; ++m)
                    a[m] += kernel[k] * x[i + m - k];
            for (int m = 0; m < 4; ++m)
                y[i + m] = a[m];
        }
        for (; i < count; ++i)
        {
            double a = 0.0;
            for (int k = 0; k < length; ++k)
                a += kernel[k] * x[i - k];
            y[i] = a;
        }
    }

    /** Exact with the 16-bit switch off, else the rounding rule's storage. */
    Storage storageRule() const noexcept
    {
        return !sixteenBit ? Storage::exact : rounding == 1 ? Storage::truncated : Storage::rounded;
    }

    /** Calls run.template operator()<s>() with s the storage in force: the cores' passes are
        compiled once per storage rule. */
    template <class Run> void withStorage (Run&& run) const
    {
        switch (storageRule())
        {
        case Storage::exact:
            run.template operator()<Storage::exact>();
            break;
        case Storage::truncated:
            run.template operator()<Storage::truncated>();
            break;
        case Storage::rounded:
            run.template operator()<Storage::rounded>();
            break;
        }
    }

    /** Calls run.template operator()<s, wide>() with s the storage in force and wide true on the
        wide paths, which run the cores' passes compiled for their instruction sets. */
    template <class Run> void withPass (Run&& run) const
    {
        withStorage (
            [&]<Storage storage>()
            {
#if defined(SV_X86_KERNELS)
                if (simd != SimdPath::baseline)
                {
                    run.template operator()<storage, true>();
                    return;
                }
#endif
                run.template operator()<storage, false>();
            });
    }

    /** The kernels' instruction set; each core's prepare sets it to chosenSimdPath(). */
    SimdPath simd = SimdPath::baseline;
    /** applyKernel in the widest lanes the chosen path has; the same bits. */
    void applyKernelOnPath (const double* kernel, int length, const double* x, double* y, int count) const noexcept;

    bool sixteenBit = false;   ///< the 16-bit switch as last given to setSettings
    bool modulate = true;      ///< enables the M/L modulation and the E core's moving taps
    double fullScale = 1.0;    ///< converter full scale, always greater than 0
    std::int32_t rounding = 1; ///< 0 floor, 1 truncate toward zero, 2 round half up
    std::array<double, nodeCount> nodeGain{1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0};
    std::array<NodeScale, nodeCount> nodeScale{};

private:
    void updateNode (int node);
};
} // namespace sv::dsp
