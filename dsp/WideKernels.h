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

namespace sv::dsp::wide
{
/** The output converter's host-rate loop for count host samples, both channels at once, on a
    tabulated phase cycle. Per host sample: the point's cycle position gives the rows, the
    left channel's wrap and the weights; both channels' modal states absorb each device sample
    together (lanes R, L per mode), the left one read from its state one device sample back
    when the left instant lies in the previous device period. Each value is the one channel's
    arithmetic: near part a + (b - a) * delta, far part the sum over modes in their order,
    starting from 0, of Re(w * s). */
struct OutputRun
{
    const double* ringL;
    const double* ringR;
    long long mask;
    long long halfTaps;
    /** Near rows by groups of eight cycle points from a multiple of eight, one lane each: for
        tap q and set s (right row r, right row r + 1, left row r, left row r + 1) the value of
        point p at columns[p / 8 * (4 * width + 2) * 8 + (q * 4 + s) * 8 + p % 8], then the right
        and the left deltas the same way (s = 4 * width, 4 * width + 1). Or null: then rows r and
        r + 1 come from pairs (per row, per column the pair of rows r and r + 1). The lanes need
        one host period to be at most one device period. */
    const double* columns;
    const double* pairs;
    /** Per cycle point: right row, left row, 1 when the left instant wraps. */
    const int* rows;
    /** Per cycle point: weights re (R, L per mode, 12), im (12), then delta right, delta left. */
    const double* points;
    int cycle;
    int cursor;
    /** Fetch the points ahead (a long cycle). */
    bool fetch;
    /** Decay per mode, R and L lanes alike: re (12), im (12). */
    const double* decay;
    /** Lockstep states at device index fed and at fed - 1 (re 12, im 12 each). */
    double* state;
    double* before;
    long long fed;
    long long base;
    long long phase;
    long long stepWhole;
    long long stepRest;
    long long deviceStep;
    float* outL;
    float* outR;
    int count;
};
inline constexpr int outputRunPointSize = 26;
void outputRunAvx512 (OutputRun& run) noexcept;
} // namespace sv::dsp::wide

namespace sv::dsp::wide
{
/** The input converter's device-rate loop on a tabulated phase cycle, from the instant at
    (base, phase) while base + halfTaps <= newest: per device sample the near part
    a + (b - a) * delta over the window from base - halfTaps + 1, the modal states absorbing each
    host sample up to base - halfTaps in order, the far part the sum over modes in their order,
    starting from 0, of Re(w * s), then the range check; each value the one-lane arithmetic. */
struct InputRun
{
    const double* ring;
    long long mask;
    long long halfTaps;
    /** Rows r and r + 1 by groups of eight cycle points from a multiple of eight: for tap q the
        value of point p at columns[p / 8 * (2 * width + 1) * 8 + (q * 2 + s) * 8 + p % 8] (s = 0
        row r, 1 row r + 1), then the deltas (s = 2 * width); or null: then rows come from pairs
        per point. The lanes need one device period to be at most two host periods. */
    const double* columns;
    const double* pairs;
    const int* rows;
    /** Per cycle point: weights re (modes padded to 10), im (10), delta, one unused value. */
    const double* points;
    int cycle;
    int cursor;
    /** Fetch the points ahead (a long cycle). */
    bool fetch;
    /** Nine modes: decay and state, re and im, twelve slots each. */
    const double* decayRe;
    const double* decayIm;
    double* stateRe;
    double* stateIm;
    long long fed;
    long long base;
    long long phase;
    long long stepWhole;
    long long stepRest;
    long long hostStep;
    long long newest;
    double rangeLow;
    double rangeHigh;
    bool clamp;
    bool clipped;
    float* out;
    int count;
};
inline constexpr int inputRunPointSize = 22;
void inputRunAvx512 (InputRun& run) noexcept;
} // namespace sv::dsp::wide
