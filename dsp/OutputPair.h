#pragma once

#include "dsp/Simd.h"

// The output transformer of a wet pair as one block kernel: per channel a cascade of five
// biquad sections (transposed direct form II) into a flux saturator, blended with the wet
// sample by a per-sample amount. Lane 0 of every pair is the left channel, lane 1 the right.

namespace sv::dsp
{
struct OutputPairState
{
    static constexpr int sections = 5;

    double b0[sections][2], b1[sections][2], b2[sections][2], a1[sections][2], a2[sections][2];
    double z1[sections][2], z2[sections][2];
    double fluxGain[2], pole[2], hpGain[2], squareCoef[2], cubeCoef[2];
    double lastIn[2], hp[2], flux[2];
    float fullScale[2], invFullScale[2];
};

/** Runs the pair on n samples in place: per channel c and sample i, y = the cascade of
    (wet[i] when finite, else 0); then s = the saturator step on (double)((float)y *
    invFullScale[c]); wet[i] += amount[i] * (fullScale[c] * (float)s - wet[i]). */
using OutputPairKernel = void (*) (OutputPairState& state, float* wetLeft, float* wetRight, const float* amount,
                                   int n) noexcept;

/** The kernel for an instruction-set path; paths without a kernel of their own get the widest
    one below them. Every kernel gives the same bits. */
OutputPairKernel outputPairKernel (SimdPath path) noexcept;

namespace wide
{
void outputPairAvx2 (OutputPairState& state, float* wetLeft, float* wetRight, const float* amount, int n) noexcept;
} // namespace wide
} // namespace sv::dsp
