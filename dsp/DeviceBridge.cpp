/*
 * Resamples host audio to the device's fixed rate and the device's stereo output back, through
 * filters split into a windowed near part read from tables and a far part kept as complex modal
 * states. For each block toDevice stores the host samples and makes the device samples whose
 * windows are complete; deviceLeft and deviceRight must then be filled with as many values, which
 * fromDevice conditions, writes to the output rings and reads back at the host's instants. prepare
 * must succeed first: it sizes the memory, builds the tables and calls reset. Positions are
 * integer pairs of base and phase, so they gather no rounding error, and the table cursors advance
 * in step with them.
 */
#include "dsp/DeviceBridge.h"

#include "dsp/DeviceBridgeTables.h"
#include "dsp/WideKernels.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace sv::dsp
{
namespace
{
constexpr double pi = 3.141592653589793;
// Kaiser's rule for 120 dB of attenuation: 0.1102 × (120 − 8.7) = 12.26526. The 112 in prepare is
// 120 − 8 from the matching length rule, so the two change together.
constexpr double kaiserBeta = 12.26526;
// Seconds per device sample, 728 / 19200000. prepare builds deviceStep from the same 728, so the
// two must agree.
constexpr double devicePeriod = 3.791666666666666e-05;
// One table row per at most 50 ns of a device period: 3.79167e-5 / 5e-8 = 758.3, rounded up to
// 759.
constexpr int outputPhases = 759;
// An angle, not yet a tangent: pi × 1.8 Hz × devicePeriod = 0.000214414. prepare takes its tangent
// for the DC blocker.
constexpr double dcTan = 0.00021441369860750336;
// The smoother runs s += 0.699 × (x − s), which is 0.301 × s + 0.699 × x; the two weights sum to
// 1, so a constant passes unchanged.
constexpr double smoothFeedback = 0.301;
constexpr double smoothCoeff = 1.0 - smoothFeedback;

// The smallest power of two strictly above v, and at least 1: 7.5 gives 8, 8 gives 16. The ring
// sizes need a power of two so that size − 1 works as an index mask. v must stay below 2^30, or
// the doubling would overflow.
std::int32_t powerOfTwoAbove (double v)
{
    std::int32_t n = 1;
    while ((double)n <= v)
        n *= 2;
    return n;
}

// Gathers the parallel tables into one record per mode. The arrays share N, so a table of another
// length does not compile.
template <std::size_t N>
std::vector<BridgeFilter::Mode> makeModes (const std::array<double, N>& poleRe, const std::array<double, N>& poleIm,
                                           const std::array<double, N>& resRe, const std::array<double, N>& resIm,
                                           const std::array<std::int32_t, N>& weight)
{
    std::vector<BridgeFilter::Mode> modes (N);
    for (std::size_t k = 0; k < N; ++k)
        modes[k] = {{poleRe[k], poleIm[k]}, {resRe[k], resIm[k]}, weight[k]};
    return modes;
}

// NaN and infinity become 0, since a single one would stay in the recursive filter states for
// good.
double finiteOrZero (float x) noexcept { return std::isfinite (x) ? (double)x : 0.0; }

constexpr int inputModes = (int)gen::bridge::inPoleRe.size();
constexpr int outputModes = (int)gen::bridge::outPoleRe.size();
constexpr int firLength = (int)gen::bridge::outputFirLeft.size();

/** Each tap twice, for two lanes at once. */
constexpr std::array<double, 2 * firLength> duplicated (const std::array<double, firLength>& taps)
{
    std::array<double, 2 * firLength> pairs{};
    for (std::size_t k = 0; k < taps.size(); ++k)
        pairs[2 * k] = pairs[2 * k + 1] = taps[k];
    return pairs;
}

alignas (16) constexpr std::array<std::array<double, 2 * firLength>, 2> firPairs{
    duplicated (gen::bridge::outputFirLeft), duplicated (gen::bridge::outputFirRight)};

// Modes padded to whole lane pairs.
constexpr int inputLanes = (inputModes + 1) / 2 * 2;
constexpr int outputLanes = (outputModes + 1) / 2 * 2;
// An input point: weights (re, then im), then the near part's delta.
constexpr int inPointSize = 2 * inputLanes + 2;
// Nine input modes take ten lanes, so a point is 22 doubles: re at 0 to 9, im at 10 to 19, the
// delta at 20 and one spare, which keeps the size even so that successive points stay aligned to
// lane pairs.
constexpr int inDelta = 2 * inputLanes;
// An output point: right weights, left weights (re, then im each), the near parts' deltas.
constexpr int outPointSize = 4 * outputLanes + 2;
// For six modes the right weights are at 0 to 11, the left ones at 12 to 23 and the deltas at 24
// and 25. The left block repeats the right one's layout, so tailFrom can start at either.
constexpr int outLeft = 2 * outputLanes;
constexpr int outDeltaR = 4 * outputLanes;
constexpr int outDeltaL = 4 * outputLanes + 1;
// A point of the AVX-512 output loop: weights re, then im (per mode right, left), the deltas.
constexpr int runPointSize = 26;
// Output rows: right row, left row, 1 when the left instant lies in the previous device period.
constexpr int outRowsSize = 3;

/** Sum over lanes k < N of Re(w_k * s_k), in order of k; w re at w, im at w + lanes. */
template <int N, int lanes> double tailFrom (const double* w, const BridgeFilter::Weights& s) noexcept
{
    using L = Lanes;
    // The products are formed in pairs but added one lane after the other, which fixes the order
    // of rounding. With an odd N the last high lane is padding and is left out.
    double sum = 0.0;
    for (int k = 0; k < N; k += 2)
    {
        const L t = L::load (w + k) * L::load (s.re.data() + k) - L::load (w + lanes + k) * L::load (s.im.data() + k);
        sum += t.low();
        if (k + 1 < N)
            sum += t.high();
    }
    return sum;
}

/** Points are read one cycle position after another; large cycles are fetched a few ahead. */
constexpr int prefetchDistance = 6;

inline std::int32_t ahead (std::int32_t cursor, std::int32_t cycle) noexcept
{
    // The remainder, rather than one subtraction, covers cycles shorter than the distance: cursor
    // 3 in a cycle of 4 gives 9 % 4 = 1.
    const std::int32_t a = cursor + prefetchDistance;
    return a >= cycle ? a % cycle : a;
}

/** Smaller cycles stay cached between blocks. */
constexpr std::size_t prefetchAbove = 32768;

/** Largest table of interleaved near rows kept; beyond it the rows are gathered per instant. */
constexpr std::size_t quadsLimit = 262144;

/** Largest table of near rows by lanes of instants kept for the AVX-512 loops (a long cycle is
    read in order, once per cycle). */
constexpr std::size_t columnsLimit = 8 << 20;

inline void prefetchLines (const void* p, int bytes) noexcept
{
#if defined(SV_SSE2)
    const char* c = static_cast<const char*> (p);
    for (int b = 0; b < bytes; b += 64)
        _mm_prefetch (c + b, _MM_HINT_T0);
    // p need not start a cache line, so the last byte can lie one line beyond the loop's steps:
    // 176 bytes fetch offsets 0, 64 and 128, then 175.
    _mm_prefetch (c + bytes - 1, _MM_HINT_T0);
#else
    (void)p;
    (void)bytes;
#endif
}
} // namespace

// The state after a refused prepare: no tables, cycles of 0 and ring sizes of 1, whose index mask
// is 0. With prepared false, toDevice makes no samples and fromDevice writes silence.
void DeviceBridge::makeNeutral()
{
    input = {};
    output = {};
    inRing.clear();
    inRingSize = 1;
    for (auto& ring : outRing)
        ring.clear();
    outRingSize = {1, 1};
    deviceIn.clear();
    deviceLeft.clear();
    deviceRight.clear();
    maxDeviceBlock = 1;
    inHalfTaps = 1;
    outHalfTaps = 1;
    latency = 0;
    inCycle = 0;
    outCycle = 0;
    inPoints.clear();
    inRows.clear();
    outPoints.clear();
    outRows.clear();
    outQuads.clear();
    outRunPoints.clear();
    outColumns.clear();
    inColumns.clear();
    prefetchIn = false;
    prefetchOut = false;
    prepared = false;
}

// Sets up one sample rate and largest host block, then resets; on false the neutral state is left.
// The order matters: the latency needs the built filters' half widths, and the point tables need
// the filters, the latency, the channel shifts and the SIMD choice.
bool DeviceBridge::prepare (double newSampleRate, int maximumBlock)
{
    // The range test is negated as a whole so that a NaN rate fails it too.
    if (!(newSampleRate >= minSampleRate && newSampleRate <= maxSampleRate) || maximumBlock < 1 ||
        maximumBlock > maxBlock)
    {
        makeNeutral();
        return false;
    }

    namespace tables = gen::bridge;

    sampleRate = newSampleRate;
    maxHostBlock = maximumBlock;
    simd = chosenSimdPath();
    // One device period in integer time units. At 48000 Hz it is 728 × 48000000 = 34944000000, and
    // ratio below becomes 34944000000 / 1.92e10 = 1.82 host samples per device sample.
    deviceStep = 728 * std::llround (1000.0 * sampleRate);
    hostStep = hostUnits;
    // Each step is split into whole samples and a rest below the modulus, so that advancing a
    // phase needs at most one carry and stays exact however long the stream runs.
    inStepWhole = deviceStep / hostStep;
    inStepRest = deviceStep % hostStep;
    outStepWhole = hostStep / deviceStep;
    outStepRest = hostStep % deviceStep;
    const double ratio = (double)deviceStep / 1.92e10;
    // The left output is read 0.5037 of a device period before the right one; makeOutPoint applies
    // the offset.
    channelOffset = std::llround (0.5037 * (double)deviceStep);

    const double edge = std::min (0.4 * sampleRate, 12800.0);
    // Kaiser's length for a transition from edge to sampleRate − edge. At 48000 Hz the edge is
    // 12800 and 112 / (0.4667 × 2 pi × 2.285) = 16.7 samples, so 8.36 on each side. Above about 73
    // kHz half the length would fall below 6, and the minimum applies.
    const double kernelLength = 112.0 / ((1.0 - 2.0 * edge / sampleRate) * 2.0 * pi * 2.285);
    const double halfWindow = std::max (0.5 * kernelLength, 6.0) / sampleRate;

    const auto inModes =
        makeModes (tables::inPoleRe, tables::inPoleIm, tables::inResRe, tables::inResIm, tables::inWeight);
    const auto outModes =
        makeModes (tables::outPoleRe, tables::outPoleIm, tables::outResRe, tables::outResIm, tables::outWeight);

    // Bilinear one-pole highpass, y = dcC0 × (x − xPrev) + dcC1 × yPrev. For a constant input the
    // difference is 0, so y decays to 0.
    const double u = std::tan (dcTan);
    dcC0 = 1.0 / (1.0 + u);
    dcC1 = (1.0 - u) / (1.0 + u);

    const double hostPeriod = 1.0 / sampleRate;
    // Rows at most 50 ns apart, and at least 64 of them: at 48000 Hz a host period of 20.83 us
    // gives 416.7, so 417.
    const int inputPhases = (int)std::max (64.0, std::ceil (hostPeriod / 5e-8));
    input.build (inModes, hostPeriod, hostPeriod, halfWindow, kaiserBeta, inputPhases, 1.0);
    output.build (outModes, devicePeriod, hostPeriod, halfWindow, kaiserBeta, outputPhases,
                  std::hypot (0.7075016154781611, 0.0710330560521965) / 0.699);

    inHalfTaps = input.halfTaps;
    outHalfTaps = output.halfTaps;

    // Multiplied by one of these, the right channel's modal weights become the left one's.
    // shiftBack serves a left instant in the same device period; shiftWrap serves one in the
    // previous period, where the left fraction is the right one plus 1 − offset.
    const double offset = (double)channelOffset / (double)deviceStep;
    shiftBack = output.weightsAt (-offset);
    shiftWrap = output.weightsAt (1.0 - offset);

    // Delay in host samples: the half of the input window that lies ahead of an instant, plus that
    // of the output window converted from device samples. The 1e-9 keeps a product that is whole
    // but for rounding from being raised by one more.
    latency = inHalfTaps + (std::int32_t)std::ceil (outHalfTaps * ratio - 1e-9);
    buildPointCycles();

    // 16 more, so that the wide loops' windows of 16 values past each near window stay inside.
    inRingSize = powerOfTwoAbove ((double)maxHostBlock + std::ceil (ratio) + 2.0 * inHalfTaps + 7.0 + 16.0);
    // The content is held twice, so a window that starts anywhere in the first copy reads on into
    // the second without wrapping.
    inRing.assign ((size_t)inRingSize * 2, 0.0);

    // Room for the device samples one full block can complete: 512 host samples at a ratio of 1.82
    // give ceil (281.3) + 2 = 284.
    maxDeviceBlock = (std::int32_t)std::ceil (maxHostBlock / ratio) + 2;

    // The output is read latency host samples behind, so the ring must span a block plus the
    // latency, in device samples, besides a full window.
    const std::int32_t outSize =
        powerOfTwoAbove (std::ceil ((double)(maxHostBlock + latency) / ratio) + 2.0 * outHalfTaps + 15.0);
    outRingSize = {outSize, outSize};
    for (auto& ring : outRing)
        ring.assign ((size_t)outSize * 2, 0.0);

    deviceIn.assign ((size_t)maxDeviceBlock, 0.0f);
    deviceLeft.assign ((size_t)maxDeviceBlock, 0.0f);
    deviceRight.assign ((size_t)maxDeviceBlock, 0.0f);

    prepared = true;
    reset();
    return true;
}

// Clears the signal and returns to the starting instants while keeping the tables. Both cursors go
// to 0 because the point tables begin with these same starting phases.
void DeviceBridge::reset()
{
    std::fill (inRing.begin(), inRing.end(), 0.0);
    for (auto& ring : outRing)
        std::fill (ring.begin(), ring.end(), 0.0);
    inState = {};
    outState = {};
    conditioner = {};
    smooth = {};
    hostWritten = 0;
    inBase = 0;
    inPhase = 0;
    // The first instant has base 0 and absorbs samples up to −inHalfTaps, so nothing is due for
    // the far part yet.
    inFed = -inHalfTaps;
    deviceWritten = 0;

    const auto start = outputStart();
    // The base is negative here, since output begins latency host samples before device sample 0.
    // Masking a negative index with size − 1 still gives its ring slot in two's complement.
    outBase = start.base;
    outPhase = start.phase;
    inCursor = 0;
    outCursor = 0;
    // Two samples behind the right channel's first limit, base − outHalfTaps, so that the left
    // channel is not ahead of its own limit when its instant lies one device period earlier. What
    // gets absorbed first is the ring's silence.
    outFed = {outBase - outHalfTaps - 2, outBase - outHalfTaps - 2};
    lockState = {};
    lockBefore = {};
    clipped = false;
}

// Collects what depends only on the phase of an input instant: the near row with its delta, and
// the modal weights rotated to that instant. phase must lie in 0 to hostStep − 1, which keeps frac
// below 1.
void DeviceBridge::makeInPoint (std::int64_t phase, double* point, std::int32_t& row) const noexcept
{
    using L = Lanes;
    const double frac = (double)phase / (double)hostStep;
    const auto near = BridgeFilter::tablePoint (frac, input.phases);
    row = near.row;
    point[inDelta] = near.delta;
    // A second lookup, because the near rows and the rotation table each have their own number of
    // steps per period.
    const auto at = BridgeFilter::tablePoint (frac, BridgeFilter::rotationSteps);
    const L delta = L::fill (at.delta);
    for (int k = 0; k < inputModes; k += 2)
    {
        L wr, wi;
        input.weightPair (k, at.row, delta, wr, wi);
        wr.store (point + k);
        wi.store (point + inputLanes + k);
    }
}

// Makes both channels' points for one host instant. With a deviceStep of 100 and an offset of 50,
// phase 20 puts the left instant at −30, which wraps to 70 in the previous device period; rows[2]
// = 1 then tells the caller to step the left base back by one.
void DeviceBridge::makeOutPoint (std::int64_t phase, double* point, std::int32_t* rows) const noexcept
{
    using L = Lanes;
    std::int64_t p = phase - channelOffset;
    const bool wrapped = p < 0;
    if (wrapped)
        p += deviceStep;
    const L fracs = L::pair ((double)phase, (double)p) / L::fill ((double)deviceStep);
    const auto nearR = BridgeFilter::tablePoint (fracs.low(), output.phases);
    const auto nearL = BridgeFilter::tablePoint (fracs.high(), output.phases);
    rows[0] = nearR.row;
    rows[1] = nearL.row;
    rows[2] = wrapped ? 1 : 0;
    point[outDeltaR] = nearR.delta;
    point[outDeltaL] = nearL.delta;

    const auto at = BridgeFilter::tablePoint (fracs.low(), BridgeFilter::rotationSteps);
    const L delta = L::fill (at.delta);
    // The left weights are the complex product of the right ones and this shift, so the left
    // channel needs no rotation lookup of its own. The shift must match the wrap, as the fraction
    // restarts with each device period.
    const auto& shift = wrapped ? shiftWrap : shiftBack;
    for (int k = 0; k < outputModes; k += 2)
    {
        L wr, wi;
        output.weightPair (k, at.row, delta, wr, wi);
        const L sr = L::load (shift.re.data() + k);
        const L si = L::load (shift.im.data() + k);
        wr.store (point + k);
        wi.store (point + outputLanes + k);
        (wr * sr - wi * si).store (point + outLeft + k);
        (wr * si + wi * sr).store (point + outLeft + outputLanes + k);
    }
}

// Precomputes the points of each phase if the phases repeat soon enough, and for the wide paths
// also copies of the near rows in the kernels' layouts. A table left empty, or a cycle of 0, tells
// the run loops to compute or gather per instant instead.
void DeviceBridge::buildPointCycles()
{
    // Stepping by one period modulo the other visits modulus / gcd phases before it repeats. Steps
    // in the proportion 50 to 91 (a ratio of 1.82) give 50 input phases and 91 output phases.
    const std::int64_t unit = std::gcd (hostStep, deviceStep);
    // The count is capped at one past the limit before it narrows to 32 bits, so a huge cycle
    // still fails the test below instead of wrapping to a small one.
    inCycle = (std::int32_t)std::min<std::int64_t> (hostStep / unit, (std::int64_t)phaseCacheLimit + 1);
    outCycle = (std::int32_t)std::min<std::int64_t> (deviceStep / unit, (std::int64_t)phaseCacheLimit + 1);
    if (inCycle > phaseCacheLimit || outCycle > phaseCacheLimit)
    {
        // One cycle that is too long drops both, and points are then made per instant.
        inCycle = 0;
        outCycle = 0;
    }
    inPoints.assign ((size_t)inCycle * inPointSize, 0.0);
    inRows.assign ((size_t)inCycle, 0);
#if defined(SV_X86_KERNELS)
    // The AVX-512 output loop keeps its points only in its own layout.
    const bool wideOut = simd == SimdPath::avx512 && outCycle > 0;
#else
    constexpr bool wideOut = false;
#endif
    // At most one of the two output layouts is filled. fromDevice enters the AVX-512 loop when
    // outRunPoints is not empty.
    outPoints.assign (wideOut ? 0 : (size_t)outCycle * outPointSize, 0.0);
    outRunPoints.assign (wideOut ? (size_t)outCycle * runPointSize : 0, 0.0);
    outRows.assign ((size_t)outCycle * outRowsSize, 0);
    prefetchIn = inPoints.size() * sizeof (double) > prefetchAbove;
    prefetchOut = outPoints.size() * sizeof (double) > prefetchAbove;

    // The phases of the first cycle after a reset, in the order they are visited.
    std::int64_t phase = 0;
    for (std::int32_t n = 0; n < inCycle; ++n)
    {
        makeInPoint (phase, inPoints.data() + (size_t)n * inPointSize, inRows[(size_t)n]);
        // The rest is smaller than hostStep, so one subtraction brings the phase back into range.
        phase += inStepRest;
        if (phase >= hostStep)
            phase -= hostStep;
    }
    // Entry 0 must belong to the phase that reset starts from, because reset sets the cursor to 0.
    // This needs the latency to be set already.
    phase = outputStart().phase;
    for (std::int32_t n = 0; n < outCycle; ++n)
    {
        std::array<double, outPointSize> point;
        makeOutPoint (phase, wideOut ? point.data() : outPoints.data() + (size_t)n * outPointSize,
                      outRows.data() + (size_t)n * outRowsSize);
        if (wideOut)
        {
            // Per mode the right channel's weight, then the left one's.
            double* run = outRunPoints.data() + (size_t)n * runPointSize;
            for (int k = 0; k < outputModes; ++k)
            {
                // The fixed offsets hold for six modes in two channels: re at 0 to 11, im at 12 to
                // 23, then the two deltas at 24 and 25.
                run[2 * k] = point[(size_t)k];
                run[2 * k + 1] = point[(size_t)(outLeft + k)];
                run[12 + 2 * k] = point[(size_t)(outputLanes + k)];
                run[12 + 2 * k + 1] = point[(size_t)(outLeft + outputLanes + k)];
            }
            run[24] = point[outDeltaR];
            run[25] = point[outDeltaL];
        }
        phase += outStepRest;
        if (phase >= deviceStep)
            phase -= deviceStep;
    }

    const auto width = (size_t)(2 * outHalfTaps);
    // Four doubles per tap and phase. With no cycle the size is 0, so the table stays empty and
    // the near parts are summed per instant.
    const auto quadsSize = (size_t)outCycle * width * 4;
    outQuads.clear();
    if (simd == SimdPath::avx2 && quadsSize * sizeof (double) <= quadsLimit)
    {
        outQuads.assign (quadsSize, 0.0);
        for (size_t n = 0; n < (size_t)outCycle; ++n)
        {
            const double* rowR = output.tapPairs.data() + (size_t)outRows[n * outRowsSize] * width * 2;
            const double* rowL = output.tapPairs.data() + (size_t)outRows[n * outRowsSize + 1] * width * 2;
            double* quad = outQuads.data() + n * width * 4;
            for (size_t q = 0; q < width; ++q)
            {
                // The right pair, then the left pair: one 256-bit load takes a tap of both
                // channels.
                quad[4 * q] = rowR[2 * q];
                quad[4 * q + 1] = rowR[2 * q + 1];
                quad[4 * q + 2] = rowL[2 * q];
                quad[4 * q + 3] = rowL[2 * q + 1];
            }
        }
    }

    outColumns.clear();
    inColumns.clear();
#if defined(SV_X86_KERNELS)
    // The wide loops and the offsets above are written for these mode counts, so tables with
    // another number of modes must stop the build here.
    static_assert (outputModes == 6 && outputLanes == 6 && runPointSize == wide::outputRunPointSize,
                   "the AVX-512 output loop holds six modes");
    static_assert (inputModes == 9 && inPointSize == wide::inputRunPointSize && inDelta == 20,
                   "the AVX-512 input loop holds nine modes");
    if (simd == SimdPath::avx512 && inCycle > 0)
    {
        const auto inWidth = (size_t)(2 * inHalfTaps);
        // Rounded up to whole groups of eight; unused lanes of the last group stay 0.
        const auto groups = ((size_t)inCycle + 7) / 8;
        const auto group = (inWidth * 2 + 1) * 8;
        // Lanes of eight instants reach at most fifteen host samples past the first one.
        if (deviceStep <= 2 * hostStep && groups * group * sizeof (double) <= columnsLimit)
        {
            inColumns.assign (groups * group, 0.0);
            for (size_t n = 0; n < (size_t)inCycle; ++n)
            {
                // Value x of instant n sits in group n / 8 at x × 8 + n % 8, so one 512-bit load
                // takes the same value for eight instants. Instant 10, for example, is lane 2 of
                // group 1.
                double* at = inColumns.data() + n / 8 * group + n % 8;
                const double* row = input.tapPairs.data() + (size_t)inRows[n] * inWidth * 2;
                for (size_t q = 0; q < inWidth; ++q)
                {
                    at[(q * 2) * 8] = row[2 * q];
                    at[(q * 2 + 1) * 8] = row[2 * q + 1];
                }
                // The delta follows the last tap pair, in the slot that the + 1 in the group size
                // reserves.
                at[inWidth * 2 * 8] = inPoints[n * inPointSize + inDelta];
            }
        }
    }
    if (!outRunPoints.empty())
    {
        const auto width = (size_t)(2 * outHalfTaps);
        // Lanes of eight instants reach at most eight device samples past the first one.
        const auto groups = ((size_t)outCycle + 7) / 8;
        const auto group = (width * 4 + 2) * 8;
        // If this fails the table stays empty, and runOutputWide passes a null columns pointer
        // beside the plain pairs and rows.
        if (hostStep <= deviceStep && groups * group * sizeof (double) <= columnsLimit)
        {
            outColumns.assign (groups * group, 0.0);
            for (size_t n = 0; n < (size_t)outCycle; ++n)
            {
                double* at = outColumns.data() + n / 8 * group + n % 8;
                const double* rowR = output.tapPairs.data() + (size_t)outRows[n * outRowsSize] * width * 2;
                const double* rowL = output.tapPairs.data() + (size_t)outRows[n * outRowsSize + 1] * width * 2;
                for (size_t q = 0; q < width; ++q)
                {
                    at[(q * 4) * 8] = rowR[2 * q];
                    at[(q * 4 + 1) * 8] = rowR[2 * q + 1];
                    at[(q * 4 + 2) * 8] = rowL[2 * q];
                    at[(q * 4 + 3) * 8] = rowL[2 * q + 1];
                }
                const double* point = outRunPoints.data() + n * runPointSize;
                at[width * 4 * 8] = point[24];
                at[(width * 4 + 1) * 8] = point[25];
            }
        }
    }
#endif
}

DeviceBridge::OutputStart DeviceBridge::outputStart() const noexcept
{
    // Guards the division below while no step has been set.
    if (deviceStep <= 0)
        return {0, 0};
    // Floor quotient and non-negative remainder of a negative dividend.
    const std::int64_t start = -(std::int64_t)latency * hostStep;
    // Integer division truncates toward zero: −5 / 3 gives q = −1 and r = −2, which the correction
    // turns into q = −2 and r = 1, and −2 × 3 + 1 is −5 again.
    std::int64_t q = start / deviceStep;
    std::int64_t r = start - q * deviceStep;
    if (r < 0)
    {
        r += deviceStep;
        q -= 1;
    }
    return {q, r};
}

// Takes m host samples and returns how many device samples it wrote to deviceIn, using at most
// maxHostBlock of the input. The count varies from block to block as instants fall due, and it can
// be 0.
int DeviceBridge::toDevice (const float* in, int m)
{
    if (!prepared || m <= 0)
        return 0;
    m = std::min (m, maxHostBlock);

    const std::int64_t mask = inRingSize - 1;
    const std::int64_t h = inHalfTaps;
    double* ring = inRing.data();
    const auto size = (size_t)inRingSize;
    // The whole block goes into the ring first (it holds a block beside the oldest window
    // still needed); then come the device samples whose windows it completes.
    for (int i = 0; i < m; ++i)
    {
        const double v = finiteOrZero (in[i]);
        const auto pos = (size_t)((hostWritten + i) & mask);
        ring[pos] = v;
        ring[pos + size] = v;
    }
    // An instant's window spans base − h + 1 to base + h, so the instant can be computed once base
    // + h is no longer above this index.
    const std::int64_t newest = hostWritten + m - 1;
#if defined(SV_X86_KERNELS)
    if (simd == SimdPath::avx512 && inCycle > 0)
        return runInputWide (m, newest);
#endif

    auto state = inState;
    std::int64_t base = inBase;
    std::int64_t phase = inPhase;
    std::int64_t fed = inFed;
    std::int32_t cursor = inCursor;

    // Per chunk, first the near parts, two instants at a time (they need no modal state), then
    // the far parts in order.
    constexpr int chunk = 32;
    alignas (16) std::array<double, chunk * inPointSize> local;
    std::array<std::int32_t, chunk> localRows;
    std::array<const double*, chunk> points;
    std::array<std::int32_t, chunk> rows;
    std::array<std::int64_t, chunk> bases;
    std::array<double, chunk> nears;
    int c = 0;
    while (base + h <= newest)
    {
        int count = 0;
        for (; count < chunk && base + h <= newest; ++count)
        {
            const auto k = (size_t)count;
            if (inCycle > 0)
            {
                if (prefetchIn)
                    prefetchLines (inPoints.data() + (size_t)ahead (cursor, inCycle) * inPointSize,
                                   inPointSize * (int)sizeof (double));
                points[k] = inPoints.data() + (size_t)cursor * inPointSize;
                rows[k] = inRows[(size_t)cursor];
                if (++cursor == inCycle)
                    cursor = 0;
            }
            else
            {
                makeInPoint (phase, local.data() + k * inPointSize, localRows[k]);
                points[k] = local.data() + k * inPointSize;
                rows[k] = localRows[k];
            }
            bases[k] = base;

            phase += inStepRest;
            base += inStepWhole;
            // A phase that passes a whole host sample carries into base, so the pair remains the
            // exact instant.
            if (phase >= hostStep)
            {
                phase -= hostStep;
                ++base;
            }
        }

        const auto window = [&] (int k) { return ring + (size_t)((bases[(size_t)k] - h + 1) & mask); };
        int k = 0;
        for (; k + 2 <= count; k += 2)
            input.nearAtRows (window (k), rows[(size_t)k], points[(size_t)k][inDelta], window (k + 1),
                              rows[(size_t)k + 1], points[(size_t)k + 1][inDelta], nears[(size_t)k],
                              nears[(size_t)k + 1]);
        if (k < count)
            nears[(size_t)k] = input.nearAtRow (window (k), rows[(size_t)k], points[(size_t)k][inDelta]);

        for (k = 0; k < count; ++k)
        {
            // Samples up to base − h have left the near window and enter the modal state once
            // each, in order; fed remembers the last. The tail read next needs the state exactly
            // at this instant, so the far parts run one instant at a time.
            const std::int64_t end = bases[(size_t)k] - h;
            for (std::int64_t n = fed + 1; n <= end; ++n)
                input.absorbInto<inputModes> (state, ring[(size_t)(n & mask)]);
            fed = std::max (fed, end);

            double y = nears[(size_t)k] + tailFrom<inputModes, inputLanes> (points[(size_t)k], state);
            // The flag is raised even when clamping is off, and it stays up over later blocks
            // until it is cleared, as reset does.
            if (y < rangeLow || y > rangeHigh)
            {
                clipped = true;
                if (clampEnabled)
                    y = y < rangeLow ? rangeLow : rangeHigh;
            }
            deviceIn[(size_t)c] = (float)y;
            ++c;
        }
    }

    inState = state;
    // Advances the numbering for the next block. inBase now names the first instant whose window
    // is still incomplete.
    hostWritten += m;
    inBase = base;
    inPhase = phase;
    inFed = fed;
    inCursor = cursor;
    return c;
}

// Runs each device sample through the DC blocker, the channel's own FIR and the smoother, then
// into the output rings. Ring positions count from deviceWritten, which fromDevice must not
// advance until this returns.
void DeviceBridge::condition (int c) noexcept
{
    using L = Lanes;
    namespace tables = gen::bridge;
    // Left in the low lane, right in the high lane wherever both channels go together.
    const float* left = deviceLeft.data();
    const float* right = deviceRight.data();
    auto& condL = conditioner[0];
    auto& condR = conditioner[1];
    double* histL = condL.history.data();
    double* histR = condR.history.data();
    L xPrev = L::pair (condL.xPrev, condR.xPrev);
    L yPrev = L::pair (condL.yPrev, condR.yPrev);
    const L c0 = L::fill (dcC0);
    const L c1 = L::fill (dcC1);
    const L coeff = L::fill (smoothCoeff);
    L s = L::pair (smooth[0], smooth[1]);
    int indexL = condL.index;
    int indexR = condR.index;
    double* ringL = outRing[0].data();
    double* ringR = outRing[1].data();
    const std::int64_t sizeL = outRingSize[0];
    const std::int64_t sizeR = outRingSize[1];

    // At most 64 new values at a time, so that the 128 held cover every window of the chunk.
    constexpr int chunk = 64;
    // In a full chunk the oldest value's window starts 63 places after the newest one, so 128 held
    // values suffice for at most 65 taps.
    alignas (16) std::array<double, chunk> fL;
    alignas (16) std::array<double, chunk> fR;
    const auto block = [&] (int j)
    {
        const L v = L::pair (finiteOrZero (left[j]), finiteOrZero (right[j]));
        const L y = c0 * (v - xPrev) + c1 * yPrev;
        xPrev = v;
        yPrev = y;
        // The history runs backwards: adding 127 modulo 128 moves the index down by one, so the
        // newest value is at index and older ones follow. The copy 128 places higher lets a window
        // read past the end.
        indexL = (indexL + 127) & 127;
        indexR = (indexR + 127) & 127;
        histL[indexL] = histL[indexL + 128] = y.low();
        histR[indexR] = histR[indexR + 128] = y.high();
    };
    const auto smoothen = [&] (int start, int i)
    {
        s = s + coeff * (L::pair (fL[(size_t)i], fR[(size_t)i]) - s);
        const auto posL = (size_t)((deviceWritten + start + i) & (sizeL - 1));
        const auto posR = (size_t)((deviceWritten + start + i) & (sizeR - 1));
        ringL[posL] = ringL[posL + (size_t)sizeL] = s.low();
        ringR[posR] = ringR[posR + (size_t)sizeR] = s.high();
    };

    // The DC blocker of the next chunk runs beside the smoother of this one: two independent
    // recurrences. The chunk's FIR has read the history before the next chunk enters it.
    for (int j = 0; j < std::min (chunk, c); ++j)
        block (j);
    for (int start = 0; start < c; start += chunk)
    {
        // Here the newest value in the history is the last one of this chunk, and the FIR calls
        // count their windows back from it.
        const int count = std::min (chunk, c - start);
        switch (simd)
        {
#if defined(SV_X86_KERNELS)
        case SimdPath::avx512:
            wide::firChunkAvx512 (tables::outputFirLeft.data(), firLength, histL + indexL, count, fL.data());
            wide::firChunkAvx512 (tables::outputFirRight.data(), firLength, histR + indexR, count, fR.data());
            break;
        case SimdPath::avx2:
            wide::firChunkAvx2 (tables::outputFirLeft.data(), firLength, histL + indexL, count, fL.data());
            wide::firChunkAvx2 (tables::outputFirRight.data(), firLength, histR + indexR, count, fR.data());
            break;
#endif
        default:
            // This version takes the taps stored twice, while the wide kernels take them plain.
            firChunk (firPairs[0].data(), histL + indexL, count, fL.data());
            firChunk (firPairs[1].data(), histR + indexR, count, fR.data());
            break;
        }

        const int next = start + chunk;
        const int nextCount = std::max (0, std::min (chunk, c - next));
        const int both = std::min (count, nextCount);
        int i = 0;
        for (; i < both; ++i)
        {
            block (next + i);
            smoothen (start, i);
        }
        for (int j = i; j < nextCount; ++j)
            block (next + j);
        // Finishes the smoother where the next chunk is shorter than this one or absent.
        for (; i < count; ++i)
            smoothen (start, i);
    }

    condL.xPrev = xPrev.low();
    condR.xPrev = xPrev.high();
    condL.yPrev = yPrev.low();
    condR.yPrev = yPrev.high();
    condL.index = indexL;
    condR.index = indexR;
    smooth = {s.low(), s.high()};
}

// Convolves count values: f[j] is the sum over k of tap k × newest[count − 1 − j + k]. Each tap is
// stored twice, so one load multiplies both lanes by the same tap.
void DeviceBridge::firChunk (const double* fir, const double* newest, int count, double* f) noexcept
{
    using L = Lanes;
    // Value j of the chunk starts at newest + count - 1 - j, so one load gives tap k of
    // values j (low lane) and j - 1 (high lane); the high lane of j = 0 is unused.
    int j = count - 1;
    // Four sums carry eight values through one pass over the taps. With count = 64 and j = 63,
    // newest gives f[63] and f[62], newest + 2 gives f[61] and f[60], and so on down to f[56].
    for (; j >= 7; j -= 8)
    {
        const double* p = newest + (count - 1 - j);
        L a0 = L::fill (0.0), a1 = a0, a2 = a0, a3 = a0;
        for (int k = 0; k < firLength; ++k)
        {
            const L t = L::load (fir + 2 * k);
            a0 = a0 + t * L::load (p + k);
            a1 = a1 + t * L::load (p + 2 + k);
            a2 = a2 + t * L::load (p + 4 + k);
            a3 = a3 + t * L::load (p + 6 + k);
        }
        f[j] = a0.low();
        f[j - 1] = a0.high();
        f[j - 2] = a1.low();
        f[j - 3] = a1.high();
        f[j - 4] = a2.low();
        f[j - 5] = a2.high();
        f[j - 6] = a3.low();
        f[j - 7] = a3.high();
    }
    // The remaining values go in twos: a count of 5 gives f[4] and f[3], then f[2] and f[1], then
    // f[0] alone.
    for (; j >= 0; j -= 2)
    {
        const double* p = newest + (count - 1 - j);
        L a = L::fill (0.0);
        for (int k = 0; k < firLength; ++k)
            a = a + L::load (fir + 2 * k) * L::load (p + k);
        f[j] = a.low();
        if (j >= 1)
            f[j - 1] = a.high();
    }
}

// Takes c device samples from deviceLeft and deviceRight and writes m host samples per channel. c
// should be what toDevice returned for the same block; otherwise the device positions counted by
// deviceWritten no longer match the output instants.
void DeviceBridge::fromDevice (int c, float* outL, float* outR, int m)
{
    if (!prepared)
    {
        std::fill (outL, outL + std::max (m, 0), 0.0f);
        std::fill (outR, outR + std::max (m, 0), 0.0f);
        return;
    }
    // The device buffers hold maxDeviceBlock values, so c is kept within them.
    c = std::clamp (c, 0, maxDeviceBlock);

    // Conditioning comes first, because the output windows reach into the samples it writes to the
    // rings.
    condition (c);
    deviceWritten += c;
#if defined(SV_X86_KERNELS)
    if (!outRunPoints.empty())
    {
        runOutputWide (outL, outR, m);
        return;
    }
#endif

    const std::int64_t h = outHalfTaps;
    const std::int64_t maskL = outRingSize[0] - 1;
    const std::int64_t maskR = outRingSize[1] - 1;
    const double* ringL = outRing[0].data();
    const double* ringR = outRing[1].data();
    auto stateL = outState[0];
    auto stateR = outState[1];
    std::int64_t fedL = outFed[0];
    std::int64_t fedR = outFed[1];
    std::int64_t base = outBase;
    std::int64_t phase = outPhase;
    std::int32_t cursor = outCursor;

    // Per chunk, first the near parts (they need no modal state), then the far parts.
    constexpr int chunk = 32;
    alignas (16) std::array<double, chunk * outPointSize> local;
    std::array<const double*, chunk> points;
    std::array<std::int64_t, chunk> bases;
    std::array<std::int64_t, chunk> basesL;
    std::array<double, chunk> nearR;
    std::array<double, chunk> nearL;
    // With the interleaved table, each chunk's windows are gathered, then summed in one call.
#if defined(SV_X86_KERNELS)
    const bool wideNear = !outQuads.empty();
#else
    constexpr bool wideNear = false;
#endif
    // Four doubles for each of the 2h taps, the stride with which outQuads was built.
    const auto quadSize = (size_t)(4 * 2 * h);
    std::array<const double*, chunk> quads, xsR, xsL;
    std::array<double, chunk> deltaR, deltaL;
    // Declared outside the loops because the last instant's point is read again after them.
    const double* point = local.data();
    for (int start = 0; start < m; start += chunk)
    {
        const int count = std::min (chunk, m - start);
        for (int i = 0; i < count; ++i)
        {
            std::array<std::int32_t, outRowsSize> localRows;
            const std::int32_t* rows = localRows.data();
            std::int32_t quadAt = -1;
            if (outCycle > 0)
            {
                if (prefetchOut)
                    prefetchLines (outPoints.data() + (size_t)ahead (cursor, outCycle) * outPointSize,
                                   outPointSize * (int)sizeof (double));
                point = outPoints.data() + (size_t)cursor * outPointSize;
                rows = outRows.data() + (size_t)cursor * outRowsSize;
                quadAt = cursor;
                if (++cursor == outCycle)
                    cursor = 0;
            }
            else
            {
                point = local.data() + (size_t)i * outPointSize;
                makeOutPoint (phase, local.data() + (size_t)i * outPointSize, localRows.data());
            }
            // rows[2] is 1 when the left instant falls in the previous device period, so the left
            // window then starts one sample earlier.
            const std::int64_t b = base - rows[2];
            points[(size_t)i] = point;
            bases[(size_t)i] = base;
            basesL[(size_t)i] = b;
            const double* xR = ringR + (size_t)((base - h + 1) & maskR);
            const double* xL = ringL + (size_t)((b - h + 1) & maskL);
            if (wideNear)
            {
                quads[(size_t)i] = outQuads.data() + (size_t)quadAt * quadSize;
                xsR[(size_t)i] = xR;
                xsL[(size_t)i] = xL;
                deltaR[(size_t)i] = point[outDeltaR];
                deltaL[(size_t)i] = point[outDeltaL];
            }
            else
            {
                output.nearAtRows (xR, rows[0], point[outDeltaR], xL, rows[1], point[outDeltaL], nearR[(size_t)i],
                                   nearL[(size_t)i]);
            }

            phase += outStepRest;
            base += outStepWhole;
            if (phase >= deviceStep)
            {
                phase -= deviceStep;
                ++base;
            }
        }

#if defined(SV_X86_KERNELS)
        // Fills nearR and nearL for the whole chunk before the far loop below adds to them.
        if (wideNear)
            wide::nearQuadsAvx2 ({quads.data(), xsR.data(), deltaR.data(), xsL.data(), deltaL.data()}, (int)(2 * h),
                                 count, nearR.data(), nearL.data());
#endif

        for (int i = 0; i < count; ++i)
        {
            // Each channel has its own limit and its own fed, because the left base can be one
            // behind the right. The max keeps fed from moving back when an instant brings no new
            // sample.
            const std::int64_t bR = bases[(size_t)i] - h;
            const std::int64_t bL = basesL[(size_t)i] - h;
            for (std::int64_t n = fedR + 1; n <= bR; ++n)
                output.absorbInto<outputModes> (stateR, ringR[(size_t)(n & maskR)]);
            fedR = std::max (fedR, bR);
            for (std::int64_t n = fedL + 1; n <= bL; ++n)
                output.absorbInto<outputModes> (stateL, ringL[(size_t)(n & maskL)]);
            fedL = std::max (fedL, bL);

            const double* p = points[(size_t)i];
            outR[start + i] = (float)(nearR[(size_t)i] + tailFrom<outputModes, outputLanes> (p, stateR));
            outL[start + i] = (float)(nearL[(size_t)i] + tailFrom<outputModes, outputLanes> (p + outLeft, stateL));
        }
    }

    // Keeps the modal weights of the last instant in the members. Without any output no point was
    // set, so the earlier weights stay.
    if (m > 0)
        for (int k = 0; k < outputModes; ++k)
        {
            weightsRight.re[(size_t)k] = point[k];
            weightsRight.im[(size_t)k] = point[outputLanes + k];
            weightsLeft.re[(size_t)k] = point[outLeft + k];
            weightsLeft.im[(size_t)k] = point[outLeft + outputLanes + k];
        }
    outState[0] = stateL;
    outState[1] = stateR;
    outFed = {fedL, fedR};
    outBase = base;
    outPhase = phase;
    outCursor = cursor;
}

#if defined(SV_X86_KERNELS)
// Lends the members to the AVX-512 loop. The modal state is reached through pointers, while the
// positions, the cursor and the clip flag go by value and must be copied back. It needs a point
// cycle, as it passes no way to make points per instant.
int DeviceBridge::runInputWide (int m, std::int64_t newest) noexcept
{
    wide::InputRun run{};
    run.ring = inRing.data();
    run.mask = inRingSize - 1;
    run.halfTaps = inHalfTaps;
    // Null when buildPointCycles kept no column table, as when deviceStep exceeds 2 × hostStep.
    run.columns = inColumns.empty() ? nullptr : inColumns.data();
    run.pairs = input.tapPairs.data();
    run.rows = inRows.data();
    run.points = inPoints.data();
    run.cycle = inCycle;
    run.cursor = inCursor;
    run.fetch = prefetchIn;
    run.decayRe = input.decay.re.data();
    run.decayIm = input.decay.im.data();
    run.stateRe = inState.re.data();
    run.stateIm = inState.im.data();
    run.fed = inFed;
    run.base = inBase;
    run.phase = inPhase;
    run.stepWhole = inStepWhole;
    run.stepRest = inStepRest;
    run.hostStep = hostStep;
    run.newest = newest;
    run.rangeLow = rangeLow;
    run.rangeHigh = rangeHigh;
    run.clamp = clampEnabled;
    // Seeded with the current flag, because the member is overwritten from the run afterwards.
    run.clipped = clipped;
    run.out = deviceIn.data();
    wide::inputRunAvx512 (run);
    clipped = run.clipped;
    hostWritten += m;
    inBase = run.base;
    inPhase = run.phase;
    inFed = run.fed;
    inCursor = run.cursor;
    return run.count;
}

// The output counterpart of runInputWide, with both channels in one state: right and left
// alternate, re at 0 to 11 and im at 12 to 23. A single fed, base and cursor serve both channels,
// and the separate members are rebuilt after the run.
void DeviceBridge::runOutputWide (float* outL, float* outR, int m) noexcept
{
    alignas (64) std::array<double, 24> decay{};
    for (int k = 0; k < outputModes; ++k)
    {
        // Each mode's decay appears twice in a row, to match the alternating right and left
        // states.
        decay[(size_t)(2 * k)] = decay[(size_t)(2 * k + 1)] = output.decay.re[(size_t)k];
        decay[(size_t)(12 + 2 * k)] = decay[(size_t)(12 + 2 * k + 1)] = output.decay.im[(size_t)k];
    }
    wide::OutputRun run{};
    run.ringL = outRing[0].data();
    run.ringR = outRing[1].data();
    // prepare gives both rings the same size, so the right one's mask fits the left one too.
    run.mask = outRingSize[1] - 1;
    run.halfTaps = outHalfTaps;
    run.columns = outColumns.empty() ? nullptr : outColumns.data();
    run.pairs = output.tapPairs.data();
    run.rows = outRows.data();
    run.points = outRunPoints.data();
    run.cycle = outCycle;
    run.cursor = outCursor;
    run.fetch = outRunPoints.size() * sizeof (double) > prefetchAbove;
    run.decay = decay.data();
    run.state = lockState.data();
    run.before = lockBefore.data();
    run.fed = outFed[1];
    run.base = outBase;
    run.phase = outPhase;
    run.stepWhole = outStepWhole;
    run.stepRest = outStepRest;
    run.deviceStep = deviceStep;
    run.outL = outL;
    run.outR = outR;
    run.count = m;
    wide::outputRunAvx512 (run);

    // The members as the one-channel loop leaves them.
    if (m > 0)
    {
        // The cursor already points at the next instant, so the last one used is the entry before
        // it; for cursor 0 that is the end of the cycle.
        const auto last = (size_t)(run.cursor == 0 ? outCycle - 1 : run.cursor - 1);
        const double* point = outRunPoints.data() + last * runPointSize;
        for (int k = 0; k < outputModes; ++k)
        {
            weightsRight.re[(size_t)k] = point[2 * k];
            weightsRight.im[(size_t)k] = point[12 + 2 * k];
            weightsLeft.re[(size_t)k] = point[2 * k + 1];
            weightsLeft.im[(size_t)k] = point[12 + 2 * k + 1];
        }
        const bool wrapped = outRows[last * outRowsSize + 2] != 0;
        // A left instant in the previous device period belongs with the state of one sample
        // earlier, which is taken from lockBefore.
        const auto& left = wrapped ? lockBefore : lockState;
        for (int k = 0; k < outputModes; ++k)
        {
            outState[1].re[(size_t)k] = lockState[(size_t)(2 * k)];
            outState[1].im[(size_t)k] = lockState[(size_t)(12 + 2 * k)];
            outState[0].re[(size_t)k] = left[(size_t)(2 * k + 1)];
            outState[0].im[(size_t)k] = left[(size_t)(12 + 2 * k + 1)];
        }
        // The left channel's fed drops by one in the same case, so that it agrees with the older
        // state stored for it.
        outFed = {run.fed - (wrapped ? 1 : 0), run.fed};
    }
    outBase = run.base;
    outPhase = run.phase;
    outCursor = run.cursor;
}
#endif

// Computes one channel at device position index + frac, with weights that must belong to the same
// frac. It moves this channel's modal state and outFed forward, so index must not fall from call
// to call: the state cannot give back samples it has absorbed. Only the lowest bit of channel
// counts.
double DeviceBridge::readOut (int channel, long long index, double frac, const BridgeFilter::Weights& weights)
{
    const auto ch = (size_t)(channel & 1);
    const std::int64_t h = outHalfTaps;
    const std::int64_t mask = outRingSize[ch] - 1;
    const double* ring = outRing[ch].data();
    auto& state = outState[ch];

    for (std::int64_t n = outFed[ch] + 1; n <= index - h; ++n)
        output.absorbInto<outputModes> (state, ring[(size_t)(n & mask)]);
    outFed[ch] = std::max (outFed[ch], (std::int64_t)index - h);

    // The near window covers index − h + 1 to index + h, directly after the last sample the far
    // state has absorbed, so no sample is missed or counted twice.
    const double near = output.nearAt (ring + (size_t)((index - h + 1) & mask), frac);
    return near + BridgeFilter::tailOf<outputModes> (weights, state);
}
} // namespace sv::dsp
