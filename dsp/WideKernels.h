#pragma once

// Kernels built for wider instruction sets, each in a translation unit of its own compiled for
// that set; callers pick one at prepare by chosenSimdPath(). Those units hold only these
// functions and intrinsics (no inline function shared with other units), so no wide
// instruction can reach the baseline code through a merged inline copy.

namespace sv::dsp::wide
{
/** f[j] = the sum over k < length of taps[k] * newest[count - 1 - j + k] for j < count
    (count <= 64), each sum starting from 0 and taken in the order of k.
    newest[0 .. 63 + length - 1] must be readable. */
void firChunkAvx2 (const double* taps, int length, const double* newest, int count, double* f) noexcept;
void firChunkAvx512 (const double* taps, int length, const double* newest, int count, double* f) noexcept;
} // namespace sv::dsp::wide
