#pragma once

// The wide kernels' bodies, written once over a lane type W (W::width doubles; zero, fill, load,
// store, + and *, each the IEEE operation per lane). Each wide unit instantiates them with a lane
// type of its own in an unnamed namespace, so every instance stays inside the unit built for its
// instruction set.

namespace sv::dsp::wide
{
/** See firChunkAvx2: windows W::width at a time into g (g[o] starts at newest + o), then reversed. */
template <class W>
void firChunkWith (const double* taps, int length, const double* newest, int count, double* f) noexcept
{
    constexpr int w = W::width;
    double g[64];
    // Windows past count read held history and are dropped.
    const int rounded = (count + w - 1) / w * w;
    int o = 0;
    for (; o + 4 * w <= rounded; o += 4 * w)
    {
        const double* p = newest + o;
        W a0 = W::zero(), a1 = a0, a2 = a0, a3 = a0;
        for (int k = 0; k < length; ++k)
        {
            const W t = W::fill (taps[k]);
            a0 = a0 + t * W::load (p + k);
            a1 = a1 + t * W::load (p + w + k);
            a2 = a2 + t * W::load (p + 2 * w + k);
            a3 = a3 + t * W::load (p + 3 * w + k);
        }
        a0.store (g + o);
        a1.store (g + o + w);
        a2.store (g + o + 2 * w);
        a3.store (g + o + 3 * w);
    }
    for (; o < rounded; o += w)
    {
        const double* p = newest + o;
        W a = W::zero();
        for (int k = 0; k < length; ++k)
            a = a + W::fill (taps[k]) * W::load (p + k);
        a.store (g + o);
    }
    for (int j = 0; j < count; ++j)
        f[j] = g[count - 1 - j];
}

/** See applyKernelAvx2: outputs W::width at a time, two registers in flight, the rest one by one. */
template <class W>
void applyKernelWith (const double* kernel, int length, const double* x, double* y, int count) noexcept
{
    constexpr int w = W::width;
    int i = 0;
    for (; i + 2 * w <= count; i += 2 * w)
    {
        W a0 = W::zero(), a1 = a0;
        const double* h = x + i;
        for (int k = 0; k < length; ++k, --h)
        {
            const W c = W::fill (kernel[k]);
            a0 = a0 + c * W::load (h);
            a1 = a1 + c * W::load (h + w);
        }
        a0.store (y + i);
        a1.store (y + i + w);
    }
    for (; i + w <= count; i += w)
    {
        W a = W::zero();
        const double* h = x + i;
        for (int k = 0; k < length; ++k, --h)
            a = a + W::fill (kernel[k]) * W::load (h);
        a.store (y + i);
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
