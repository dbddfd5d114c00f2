/*
 * Runs the wide FIR and kernel sums and both converters' sample loops with eight doubles to a
 * register. Each converter loop copies its run struct into locals, works through groups of up to
 * eight cycle points, and writes states and position back at the end, so that the next call goes
 * on from there. Within a group the near parts of all instants come first; the far parts then
 * follow one instant at a time, because the modal states must absorb the samples in order. Without
 * AVX-512F enabled for the unit it compiles to nothing.
 */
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
    // A count of 20 becomes 24 windows, too few for a pass of four registers (32 windows), so
    // three single-register passes make them and the last four results are dropped.
    firChunkWith<Wide> (taps, length, newest, count, f);
}

void applyKernelAvx512 (const double* kernel, int length, const double* x, double* y, int count) noexcept
{
    // A count of 30 is done as one pass of 16, one of 8 and six single outputs. y must not overlap
    // x, since later outputs still read earlier inputs.
    applyKernelWith<Wide> (kernel, length, x, y, count);
}
} // namespace sv::dsp::wide
namespace sv::dsp::wide
{
namespace
{
/** Long cycles do not stay cached: the points are fetched this many instants ahead. */
constexpr int fetchAhead = 16;

void fetchPoint (const double* points, int size, int cursor, int cycle) noexcept
{
    // Wraps within the cycle: at cursor 10 of a 12-point cycle, 26 % 12 fetches point 2. The
    // modulo also covers cycles shorter than the fetch distance.
    const int ahead = cursor + fetchAhead < cycle ? cursor + fetchAhead : (cursor + fetchAhead) % cycle;
    const char* p = reinterpret_cast<const char*> (points + (long long)size * ahead);
    for (int b = 0; b < size * 8; b += 64)
        _mm_prefetch (p + b, _MM_HINT_T0);
    // A point need not start on a cache line, so its last byte can lie one line beyond the last
    // stride of 64.
    _mm_prefetch (p + size * 8 - 1, _MM_HINT_T0);
}

/** On to the next instant: the phase by a step's rest, the base by its whole, carrying a period. */
void stepOn (long long& base, long long& phase, long long whole, long long rest, long long period) noexcept
{
    // One carry is enough only while phase and rest are both below period. With period 1000, phase
    // 700 and rest 500 give phase 200 and one extra step of base.
    phase += rest;
    base += whole;
    if (phase >= period)
    {
        phase -= period;
        ++base;
    }
}

/** The group of near rows two groups ahead. */
void fetchGroup (const double* columns, long long size, int group, int groups) noexcept
{
    // With a single group the modulo gives group 0 again, so the address stays inside the table.
    const int ahead = group + 2 < groups ? group + 2 : (group + 2) % groups;
    const char* p = reinterpret_cast<const char*> (columns + size * ahead);
    for (long long b = 0; b < size * 8; b += 64)
        _mm_prefetch (p + b, _MM_HINT_T0);
}
} // namespace

// Makes count samples per channel, each the near part plus the far part. On entry fed must not be
// past base - halfTaps, because the states can absorb samples but not give them back. A count of
// zero writes the states back unchanged.
void outputRunAvx512 (OutputRun& run) noexcept
{
    const long long mask = run.mask;
    const long long h = run.halfTaps;
    const int width = (int)(2 * h);
    const double* ringL = run.ringL;
    const double* ringR = run.ringR;
    // Modes 0..3 in A, modes 4 and 5 in B (its upper half zero throughout); per mode the right
    // channel's lane, then the left one's.
    alignas (64) double padded[4][8] = {};
    // Slots 8 to 11 go through a zeroed buffer because a full load from slot 8 would also take the
    // first four imaginary values, and one from slot 20 would run past the 24 values.
    for (int k = 0; k < 4; ++k)
    {
        padded[0][k] = run.decay[8 + k];
        padded[1][k] = run.decay[20 + k];
        padded[2][k] = run.state[8 + k];
        padded[3][k] = run.state[20 + k];
    }
    const __m512d dReA = _mm512_loadu_pd (run.decay);
    const __m512d dReB = _mm512_load_pd (padded[0]);
    const __m512d dImA = _mm512_loadu_pd (run.decay + 12);
    const __m512d dImB = _mm512_load_pd (padded[1]);
    __m512d sReA = _mm512_loadu_pd (run.state);
    __m512d sReB = _mm512_load_pd (padded[2]);
    __m512d sImA = _mm512_loadu_pd (run.state + 12);
    __m512d sImB = _mm512_load_pd (padded[3]);
    // Rows 2 and 3 can be used again since their first contents are already in registers; their
    // upper halves are still zero.
    for (int k = 0; k < 4; ++k)
    {
        padded[2][k] = run.before[8 + k];
        padded[3][k] = run.before[20 + k];
    }
    __m512d pReA = _mm512_loadu_pd (run.before);
    __m512d pReB = _mm512_load_pd (padded[2]);
    __m512d pImA = _mm512_loadu_pd (run.before + 12);
    __m512d pImB = _mm512_load_pd (padded[3]);
    const __m512i pairIndex = _mm512_set_epi64 (1, 0, 1, 0, 1, 0, 1, 0);
    // These two interleave the right and left near parts: lane j of each ends up at nears[2 * j]
    // and nears[2 * j + 1], the R, L order that the far parts use.
    const __m512i lowPairs = _mm512_set_epi64 (11, 3, 10, 2, 9, 1, 8, 0);
    const __m512i highPairs = _mm512_set_epi64 (15, 7, 14, 6, 13, 5, 12, 4);
    const __mmask8 lowHalf = 0x0f;
    long long fed = run.fed;
    long long base = run.base;
    long long phase = run.phase;
    int cursor = run.cursor;
    alignas (64) double terms[16];
    alignas (64) double nears[16];
    alignas (64) long long offsetsR[8];
    alignas (64) long long offsetsL[8];
    long long bases[8];
    int cursors[8];

    const long long group = (4LL * width + 2) * 8;
    for (int start = 0; start < run.count;)
    {
        // A group is the eight cycle points from a multiple of eight; this run's instants take
        // the lanes from the cursor on, up to the group's end, the cycle's end or count.
        const int lead = cursor & 7;
        // With a cycle of 20 and plenty of samples left, cursor 13 gives lead 5 and count 3; the
        // next pass starts at 16 and stops after 4 at the cycle's end.
        int count = 8 - lead;
        count = count < run.count - start ? count : run.count - start;
        count = count < run.cycle - cursor ? count : run.cycle - cursor;
        // b and p end at the instant after the group's last one.
        long long b = base;
        long long p = phase;
        {
            int c = cursor;
            // Lanes outside this run's instants are still computed, so they need a valid index;
            // their results are never read.
            for (int j = 0; j < 8; ++j)
                offsetsR[j] = offsetsL[j] = 0;
            for (int i = 0; i < count; ++i)
            {
                bases[i] = b;
                cursors[i] = c;
                offsetsR[lead + i] = b - base;
                // Left offsets count from base - 1, the earliest left window possible: the first
                // instant gets 0 when it wraps and 1 when it does not. With steps of at most one
                // device sample, seven steps add at most 7, which gives the limit of 8.
                offsetsL[lead + i] = b - run.rows[3 * c + 2] - (base - 1);
                if (run.fetch)
                    fetchPoint (run.points, outputRunPointSize, c, run.cycle);
                stepOn (b, p, run.stepWhole, run.stepRest, run.deviceStep);
                ++c;
            }
        }

        if (run.columns != nullptr)
        {
            // Lanes are instants: per tap both rows of both channels, each sum in tap order.
            const __m512i indexR = _mm512_load_si512 (offsetsR);
            const __m512i indexL = _mm512_load_si512 (offsetsL);
            // Only the window's start is masked. The loads then run straight on, up to 15 doubles
            // past the last q0, so the ring must continue beyond index mask with its first samples
            // repeated.
            const double* xR = ringR + ((base - h + 1) & mask);
            const double* xL = ringL + ((base - 1 - h + 1) & mask);
            const double* t = run.columns + (cursor >> 3) * group;
            if (run.fetch)
                fetchGroup (run.columns, group, cursor >> 3, (run.cycle + 7) >> 3);
            __m512d aR = _mm512_setzero_pd(), bR = aR, aL = aR, bL = aR;
            // Offsets are at most 8, so eight taps from q0 on read one pair of windows.
            const __m512i one = _mm512_set1_epi64 (1);
            for (int q0 = 0; q0 < width; q0 += 8)
            {
                const __m512d r0 = _mm512_loadu_pd (xR + q0), r1 = _mm512_loadu_pd (xR + q0 + 8);
                const __m512d l0 = _mm512_loadu_pd (xL + q0), l1 = _mm512_loadu_pd (xL + q0 + 8);
                __m512i atR = indexR, atL = indexL;
                // The index grows by one per tap instead of the windows being reloaded. Its
                // largest value is 8 + 7 = 15, the last lane of the two registers; one more would
                // wrap to lane 0.
                for (int q = q0; q < width && q < q0 + 8; ++q, t += 32)
                {
                    const __m512d vR = _mm512_permutex2var_pd (r0, atR, r1);
                    const __m512d vL = _mm512_permutex2var_pd (l0, atL, l1);
                    aR = _mm512_add_pd (aR, _mm512_mul_pd (_mm512_loadu_pd (t), vR));
                    bR = _mm512_add_pd (bR, _mm512_mul_pd (_mm512_loadu_pd (t + 8), vR));
                    aL = _mm512_add_pd (aL, _mm512_mul_pd (_mm512_loadu_pd (t + 16), vL));
                    bL = _mm512_add_pd (bL, _mm512_mul_pd (_mm512_loadu_pd (t + 24), vL));
                    atR = _mm512_add_epi64 (atR, one);
                    atL = _mm512_add_epi64 (atL, one);
                }
            }
            // After width taps of 32 values t has reached the group's deltas, the right channel's
            // eight first and then the left's.
            const __m512d nR = _mm512_add_pd (aR, _mm512_mul_pd (_mm512_sub_pd (bR, aR), _mm512_loadu_pd (t)));
            const __m512d nL = _mm512_add_pd (aL, _mm512_mul_pd (_mm512_sub_pd (bL, aL), _mm512_loadu_pd (t + 8)));
            _mm512_store_pd (nears, _mm512_permutex2var_pd (nR, lowPairs, nL));
            _mm512_store_pd (nears + 8, _mm512_permutex2var_pd (nR, highPairs, nL));
        }
        else
        {
            // Here every instant takes its window from its own base, so this path does not depend
            // on the offset limit that the lanes need.
            for (int j = 0; j < count; ++j)
            {
                const int* rows = run.rows + 3 * cursors[j];
                const double* xR = ringR + ((bases[j] - h + 1) & mask);
                const double* xL = ringL + ((bases[j] - rows[2] - h + 1) & mask);
                const double* pairR = run.pairs + (long long)rows[0] * 2 * width;
                const double* pairL = run.pairs + (long long)rows[1] * 2 * width;
                // Rows r, r + 1 of the right channel, then of the left one, in one register.
                __m256d near = _mm256_setzero_pd();
                for (int q = 0; q < width; ++q)
                {
                    // The first argument fills the upper half, so the left pair goes in lanes 2
                    // and 3, where the blend below puts the left sample.
                    const __m256d t = _mm256_loadu2_m128d (pairL + 2 * q, pairR + 2 * q);
                    const __m256d x = _mm256_blend_pd (_mm256_broadcast_sd (xR + q), _mm256_broadcast_sd (xL + q), 0xc);
                    near = _mm256_add_pd (near, _mm256_mul_pd (t, x));
                }
                // [a_R, a_L] and [b_R, b_L].
                const __m256d ab = _mm256_permute4x64_pd (near, 0xd8);
                const __m128d rowA = _mm256_castpd256_pd128 (ab);
                const __m128d rowB = _mm256_extractf128_pd (ab, 1);
                const double* point = run.points + (long long)outputRunPointSize * cursors[j];
                _mm_store_pd (nears + 2 * (lead + j),
                              _mm_add_pd (rowA, _mm_mul_pd (_mm_sub_pd (rowB, rowA), _mm_loadu_pd (point + 24))));
            }
        }

        for (int j = 0; j < count; ++j)
        {
            const double* point = run.points + (long long)outputRunPointSize * cursors[j];
            const int wrap = run.rows[3 * cursors[j] + 2];
            // Far parts: both states up to the right channel's last sample outside its window.
            for (const long long end = bases[j] - h; fed < end;)
            {
                ++fed;
                const long long n = fed & mask;
                const __m128d x2 = _mm_unpacklo_pd (_mm_load_sd (ringR + n), _mm_load_sd (ringL + n));
                const __m512d z = _mm512_castpd128_pd512 (x2);
                // The cast leaves the lanes above the first two undefined; the index reads only
                // lanes 0 and 1 and repeats them as R, L for each mode.
                const __m512d xA = _mm512_permutex2var_pd (z, pairIndex, z);
                // Clearing the upper half keeps the unused lanes of the B states at zero.
                const __m512d xB = _mm512_maskz_mov_pd (lowHalf, xA);
                // The old state is kept for two reasons: both halves of the complex product need
                // it, and a wrapped left instant reads it below.
                pReA = sReA;
                pImA = sImA;
                pReB = sReB;
                pImB = sImB;
                sReA = _mm512_add_pd (_mm512_sub_pd (_mm512_mul_pd (pReA, dReA), _mm512_mul_pd (pImA, dImA)), xA);
                sImA = _mm512_add_pd (_mm512_mul_pd (pReA, dImA), _mm512_mul_pd (pImA, dReA));
                sReB = _mm512_add_pd (_mm512_sub_pd (_mm512_mul_pd (pReB, dReB), _mm512_mul_pd (pImB, dImB)), xB);
                sImB = _mm512_add_pd (_mm512_mul_pd (pReB, dImB), _mm512_mul_pd (pImB, dReB));
            }
            // The left lanes one device sample back when the left instant wraps.
            const __mmask8 back = wrap != 0 ? (__mmask8)0xaa : (__mmask8)0;
            const __m512d uReA = _mm512_mask_blend_pd (back, sReA, pReA);
            const __m512d uImA = _mm512_mask_blend_pd (back, sImA, pImA);
            const __m512d uReB = _mm512_mask_blend_pd (back, sReB, pReB);
            const __m512d uImB = _mm512_mask_blend_pd (back, sImB, pImB);
            _mm512_store_pd (terms, _mm512_sub_pd (_mm512_mul_pd (_mm512_loadu_pd (point), uReA),
                                                   _mm512_mul_pd (_mm512_loadu_pd (point + 12), uImA)));
            _mm512_store_pd (terms + 8,
                             _mm512_sub_pd (_mm512_mul_pd (_mm512_maskz_loadu_pd (lowHalf, point + 8), uReB),
                                            _mm512_mul_pd (_mm512_maskz_loadu_pd (lowHalf, point + 20), uImB)));
            __m128d sum = _mm_setzero_pd();
            // The modes are added one after another from zero. A horizontal add across the
            // register would change the order and so the rounding.
            for (int k = 0; k < 6; ++k)
                sum = _mm_add_pd (sum, _mm_load_pd (terms + 2 * k));

            const __m128 y = _mm_cvtpd_ps (_mm_add_pd (_mm_load_pd (nears + 2 * (lead + j)), sum));
            _mm_store_ss (run.outR + start + j, y);
            // Lane 0 holds the right sample and lane 1 the left; the shuffle brings lane 1 down
            // for the scalar store.
            _mm_store_ss (run.outL + start + j, _mm_movehdup_ps (y));
        }

        base = b;
        phase = p;
        cursor += count;
        // Equality is enough, since count was cut at the cycle's end and cursor cannot pass it.
        if (cursor == run.cycle)
            cursor = 0;
        start += count;
    }

    alignas (64) double lanes[8];
    // Only four of wideB's lanes are copied out; storing all eight at slot 8 would overwrite the
    // imaginary half that follows the real one.
    const auto save = [&lanes] (__m512d wideA, __m512d wideB, double* to)
    {
        _mm512_storeu_pd (to, wideA);
        _mm512_store_pd (lanes, wideB);
        for (int k = 0; k < 4; ++k)
            to[8 + k] = lanes[k];
    };
    save (sReA, sReB, run.state);
    save (sImA, sImB, run.state + 12);
    save (pReA, pReB, run.before);
    save (pImA, pImB, run.before + 12);
    run.fed = fed;
    run.base = base;
    run.phase = phase;
    run.cursor = cursor;
}
} // namespace sv::dsp::wide
namespace sv::dsp::wide
{
// Makes one sample for each instant whose whole near window has arrived, so newest decides how
// many and out needs room for them all. With base 100, halfTaps 16, newest 118 and a step of
// exactly one host sample, it makes three and leaves base at 103. As in the output loop, fed must
// not start past base - halfTaps.
void inputRunAvx512 (InputRun& run) noexcept
{
    const long long mask = run.mask;
    const long long h = run.halfTaps;
    const int width = (int)(2 * h);
    const double* ring = run.ring;
    // Modes 0..7 in one register each for re and im, mode 8 apart.
    const __m512d dRe = _mm512_loadu_pd (run.decayRe);
    const __m512d dIm = _mm512_loadu_pd (run.decayIm);
    const double dRe8 = run.decayRe[8];
    const double dIm8 = run.decayIm[8];
    __m512d sRe = _mm512_loadu_pd (run.stateRe);
    __m512d sIm = _mm512_loadu_pd (run.stateIm);
    double sRe8 = run.stateRe[8];
    double sIm8 = run.stateIm[8];
    long long fed = run.fed;
    long long base = run.base;
    long long phase = run.phase;
    int cursor = run.cursor;
    bool clipped = run.clipped;
    int made = 0;
    alignas (64) double terms[8];
    alignas (64) double nears[8];
    alignas (64) long long offsets[8];
    long long bases[8];
    int cursors[8];

    const long long group = (2LL * width + 1) * 8;
    while (base + h <= run.newest)
    {
        // A group is the eight cycle points from a multiple of eight; the instants take the
        // lanes from the cursor on, up to the group's end, the cycle's end or the block's end.
        const int lead = cursor & 7;
        const int room = 8 - lead < run.cycle - cursor ? 8 - lead : run.cycle - cursor;
        int count = 0;
        // b and p end at the instant after the group's last one.
        long long b = base;
        long long p = phase;
        {
            int c = cursor;
            for (int j = 0; j < 8; ++j)
                offsets[j] = 0;
            // The outer condition already holds for the first instant, so count is at least 1 and
            // every group moves on.
            for (int i = 0; i < room && b + h <= run.newest; ++i)
            {
                count = i + 1;
                bases[i] = b;
                cursors[i] = c;
                offsets[lead + i] = b - base;
                if (run.fetch)
                    fetchPoint (run.points, inputRunPointSize, c, run.cycle);
                stepOn (b, p, run.stepWhole, run.stepRest, run.hostStep);
                ++c;
            }
        }

        if (run.columns != nullptr)
        {
            const __m512i index = _mm512_load_si512 (offsets);
            const double* x = ring + ((base - h + 1) & mask);
            const double* t = run.columns + (cursor >> 3) * group;
            if (run.fetch)
                fetchGroup (run.columns, group, cursor >> 3, (run.cycle + 7) >> 3);
            __m512d rowA = _mm512_setzero_pd(), rowB = rowA;
            for (int q = 0; q < width; ++q, t += 16)
            {
                // The index stays fixed and the windows slide by one per tap. Steps of at most two
                // host samples allow offsets up to 14, still within the 16 lanes, but leave no
                // room to advance the index over several taps as the output loop does.
                const __m512d v = _mm512_permutex2var_pd (_mm512_loadu_pd (x + q), index, _mm512_loadu_pd (x + q + 8));
                rowA = _mm512_add_pd (rowA, _mm512_mul_pd (_mm512_loadu_pd (t), v));
                rowB = _mm512_add_pd (rowB, _mm512_mul_pd (_mm512_loadu_pd (t + 8), v));
            }
            // t now points at the group's eight deltas, just after the last tap's two rows.
            _mm512_store_pd (nears,
                             _mm512_add_pd (rowA, _mm512_mul_pd (_mm512_sub_pd (rowB, rowA), _mm512_loadu_pd (t))));
        }
        else
        {
            for (int j = 0; j < count; ++j)
            {
                const double* x = ring + ((bases[j] - h + 1) & mask);
                const double* pair = run.pairs + (long long)run.rows[cursors[j]] * 2 * width;
                __m128d sum = _mm_setzero_pd();
                for (int q = 0; q < width; ++q)
                    sum = _mm_add_pd (sum, _mm_mul_pd (_mm_loadu_pd (pair + 2 * q), _mm_set1_pd (x[q])));
                // The low lane has summed row r and the high lane row r + 1, as the pairs
                // interleave them.
                const double ra = _mm_cvtsd_f64 (sum);
                const double rb = _mm_cvtsd_f64 (_mm_unpackhi_pd (sum, sum));
                nears[lead + j] = ra + (rb - ra) * run.points[(long long)inputRunPointSize * cursors[j] + 20];
            }
        }

        for (int j = 0; j < count; ++j)
        {
            for (const long long end = bases[j] - h; fed < end;)
            {
                ++fed;
                const double v = ring[fed & mask];
                const __m512d x = _mm512_set1_pd (v);
                // sRe is overwritten before sIm is updated, so the old real part is kept for the
                // second half of the complex product; r8 does the same for mode 8.
                const __m512d r = sRe;
                sRe = _mm512_add_pd (_mm512_sub_pd (_mm512_mul_pd (r, dRe), _mm512_mul_pd (sIm, dIm)), x);
                sIm = _mm512_add_pd (_mm512_mul_pd (r, dIm), _mm512_mul_pd (sIm, dRe));
                const double r8 = sRe8;
                sRe8 = r8 * dRe8 - sIm8 * dIm8 + v;
                sIm8 = r8 * dIm8 + sIm8 * dRe8;
            }
            const double* point = run.points + (long long)inputRunPointSize * cursors[j];
            _mm512_store_pd (terms, _mm512_sub_pd (_mm512_mul_pd (_mm512_loadu_pd (point), sRe),
                                                   _mm512_mul_pd (_mm512_loadu_pd (point + 10), sIm)));
            double sum = 0.0;
            for (int k = 0; k < 8; ++k)
                sum += terms[k];
            // Mode 8 comes last to keep the order of the sum; its weights are at 8 and 18 because
            // each half of a point is padded to ten.
            sum += point[8] * sRe8 - point[18] * sIm8;
            double y = nears[lead + j] + sum;
            // A value equal to a limit passes, and a NaN fails both comparisons and goes through
            // unchanged. With limits of -1 and 1, 1.25 sets clipped and is stored as 1 if clamp is
            // set, otherwise as 1.25.
            if (y < run.rangeLow || y > run.rangeHigh)
            {
                clipped = true;
                if (run.clamp)
                    y = y < run.rangeLow ? run.rangeLow : run.rangeHigh;
            }
            run.out[made++] = (float)y;
        }

        base = b;
        phase = p;
        cursor += count;
        if (cursor == run.cycle)
            cursor = 0;
    }

    _mm512_storeu_pd (run.stateRe, sRe);
    _mm512_storeu_pd (run.stateIm, sIm);
    run.stateRe[8] = sRe8;
    run.stateIm[8] = sIm8;
    run.fed = fed;
    run.base = base;
    run.phase = phase;
    run.cursor = cursor;
    // The flag started from run.clipped and is only ever set here, so it stays true over calls
    // until the caller clears it.
    run.clipped = clipped;
    // count is a result here: the number of samples written to out by this call, zero when the
    // first window was not complete.
    run.count = made;
}
} // namespace sv::dsp::wide
#endif
