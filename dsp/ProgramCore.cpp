/*
 * Keeps each storage node's quantiser step in line with the converter full scale and the node's
 * gain, and routes FIR runs to the kernel of the chosen instruction set. Both setters replace
 * unusable values with 1 and end in updateNode, so step and reciprocal change together.
 */
#include "dsp/ProgramCore.h"

#include "dsp/WideKernels.h"

#include <cmath>

namespace sv::dsp
{
double round8 (double v)
{
    int e = 0;
    const double m = std::frexp (v, &e);
    // 0.3 is 0.6 * 2^-1: 0.6 * 256 = 153.6 rounds to 154, giving 0.30078125.
    return std::ldexp (std::round (m * 256.0) / 256.0, e);
}

void ProgramCore::applyKernelOnPath (const double* kernel, int length, const double* x, double* y,
                                     int count) const noexcept
{
#if defined(SV_X86_KERNELS)
    if (simd == SimdPath::avx512)
        return wide::applyKernelAvx512 (kernel, length, x, y, count);
    if (simd == SimdPath::avx2)
        return wide::applyKernelAvx2 (kernel, length, x, y, count);
#endif
    applyKernel (kernel, length, x, y, count);
}

void ProgramCore::setStorageFullScale (double newFullScale)
{
    fullScale = (newFullScale > 0.0 && std::isfinite (newFullScale)) ? newFullScale : 1.0;
    for (int i = 0; i < nodeCount; ++i)
        updateNode (i);
}

void ProgramCore::setNodeGain (int node, double gain)
{
    if (node < 0 || node >= nodeCount)
        return;
    nodeGain[(size_t)node] = (gain > 0.0 && std::isfinite (gain)) ? gain : 1.0;
    updateNode (node);
}

void ProgramCore::updateNode (int node)
{
    auto& scale = nodeScale[(size_t)node];
    scale.step = round8 (fullScale / (nodeGain[(size_t)node] * 32768.0));
    // Taken from the rounded step, so scaling up and back down in quantise uses one step size.
    scale.reciprocal = 1.0 / scale.step;
}
} // namespace sv::dsp
