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

/** Near parts of two channels for count instants: for each i and channel c, with t_c rows r_c
    and r_c + 1 of a polyphase table and x = x_c[i], a = the sum over q < width of t_c[r_c][q] * x[q],
    b = the same over row r_c + 1, each in the order of q, then y_c[i] = a + (b - a) * delta_c[i].
    quads[i] holds both channels' rows interleaved: per q, t_0[r_0][q], t_0[r_0 + 1][q],
    t_1[r_1][q], t_1[r_1 + 1][q]. */
struct NearQuads
{
    const double* const* quads;
    const double* const* x0;
    const double* delta0;
    const double* const* x1;
    const double* delta1;
};
void nearQuadsAvx2 (const NearQuads& in, int width, int count, double* y0, double* y1) noexcept;

/** y[i] = the sum over k < length of kernel[k] * x[i - k] for i < count, each sum starting
    from 0 and taken in the order of k (x[-length + 1] must be readable). */
void applyKernelAvx2 (const double* kernel, int length, const double* x, double* y, int count) noexcept;
void applyKernelAvx512 (const double* kernel, int length, const double* x, double* y, int count) noexcept;
} // namespace sv::dsp::wide
