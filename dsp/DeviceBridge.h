#pragma once

#include "dsp/BridgeFilter.h"
#include "dsp/Simd.h"

#include <array>
#include <cstdint>
#include <vector>

namespace sv::dsp
{
/** The unit's input and output converters between the host rate and deviceRate, clocked by
    an exact integer phase: one host sample is hostStep units, one device sample deviceStep. */
class DeviceBridge
{
public:
    /** Host rates prepare accepts. Below the lower bound the output filter's design overflows
        double and its tables grow without bound; the upper bound keeps the output kernel's
        50 ns grid fine against the host period. */
    static constexpr double minSampleRate = 8000.0;
    static constexpr double maxSampleRate = 768000.0;
    /** The largest maximum block prepare accepts: at 8 kHz an engine then holds some 15 MB, and
        blocks much larger would overflow their 32-bit power-of-two sizes. */
    static constexpr int maxBlock = 1 << 16;
    static constexpr std::int64_t hostUnits = 19200000000;

    struct Conditioner
    {
        double xPrev = 0.0;
        double yPrev = 0.0;
        std::array<double, 256> history{}; ///< the last 128 DC-blocked values, each stored twice
        std::int32_t index = 0;
    };

    DeviceBridge() = default;

    /** Designs both filters, sizes rings and blocks, then resets. Refuses (returns false and
        stays unprepared: silence, latency 0) a rate outside [minSampleRate, maxSampleRate],
        a non-finite rate or a maximum block below 1 or above maxBlock. */
    bool prepare (double newSampleRate, int maximumBlock);
    /** Clears rings, states and counters; the clip report too. */
    void reset();
    /** Consumes m host samples (m <= maxHostBlock), writes c device samples to deviceIn. */
    int toDevice (const float* in, int m);
    /** Consumes c device samples of deviceLeft and deviceRight, writes m host samples. */
    void fromDevice (int c, float* outL, float* outR, int m);
    /** The output filter's value for a channel (0 left, 1 right) at device time index + frac. */
    double readOut (int channel, long long index, double frac, const BridgeFilter::Weights& weights);

    bool isPrepared() const noexcept { return prepared; }

    /** Longest cycle of phases, in samples, whose weights and table rows prepare tabulates
        (the instants repeat exactly when the sample rate is a simple multiple of the device
        clock); longer cycles are computed per sample, with the same results. */
    std::int32_t phaseCacheLimit = 16384;

    BridgeFilter input;
    BridgeFilter output;
    BridgeFilter::Weights weightsRight;
    BridgeFilter::Weights weightsLeft;
    BridgeFilter::Weights shiftBack;
    BridgeFilter::Weights shiftWrap;
    std::array<Conditioner, 2> conditioner{};
    double dcC0 = 1.0;
    double dcC1 = 0.0;
    BridgeFilter::Weights inState;
    std::array<BridgeFilter::Weights, 2> outState{};
    std::vector<double> inRing;
    std::int32_t inRingSize = 1;
    std::array<std::vector<double>, 2> outRing;
    std::array<std::int32_t, 2> outRingSize{1, 1};
    std::vector<float> deviceIn;
    std::vector<float> deviceLeft;
    std::vector<float> deviceRight;
    double sampleRate = 48000.0;
    std::array<double, 2> smooth{};
    double rangeLow = -1.0;
    double rangeHigh = 1.0;
    std::int64_t deviceStep = 0;
    std::int64_t hostStep = hostUnits;
    std::int64_t channelOffset = 0;
    std::int64_t hostWritten = 0;
    std::int64_t inBase = 0;
    std::int64_t inPhase = 0;
    std::int64_t inFed = 0;
    std::int64_t deviceWritten = 0;
    std::int64_t outBase = 0;
    std::int64_t outPhase = 0;
    std::array<std::int64_t, 2> outFed{};
    std::int32_t maxHostBlock = 512;
    std::int32_t maxDeviceBlock = 1;
    std::int32_t inHalfTaps = 1;
    std::int32_t outHalfTaps = 1;
    std::int32_t latency = 0;
    bool clampEnabled = false;
    bool clipped = false;
    /** The kernels' instruction set, chosen by prepare. */
    SimdPath simd = SimdPath::baseline;

private:
    struct OutputStart
    {
        std::int64_t base;
        std::int64_t phase;
    };

    void makeNeutral();
    /** outBase and outPhase after a reset. */
    OutputStart outputStart() const noexcept;
    void makeInPoint (std::int64_t phase, double* point, std::int32_t& row) const noexcept;
    void makeOutPoint (std::int64_t phase, double* point, std::int32_t* rows) const noexcept;
    void buildPointCycles();
    /** Conditions c device samples of deviceLeft and deviceRight into the outRings. */
    void condition (int c) noexcept;
    /** The conditioning FIR of count new values (at most 64), newest first in the history. */
    static void firChunk (const double* fir, const double* newest, int count, double* f) noexcept;
    /** toDevice's device-rate loop on the AVX-512 path, the block already in the ring. */
    int runInputWide (int m, std::int64_t newest) noexcept;
    /** fromDevice's host-rate loop on the AVX-512 path, both channels at once. */
    void runOutputWide (float* outL, float* outR, int m) noexcept;

    bool prepared = false;
    // deviceStep = inStepWhole * hostStep + inStepRest, hostStep = outStepWhole * deviceStep + outStepRest.
    std::int64_t inStepWhole = 0;
    std::int64_t inStepRest = 0;
    std::int64_t outStepWhole = 0;
    std::int64_t outStepRest = 0;
    // The points of one cycle of input and output phases from a reset on, or none (cycle 0).
    std::int32_t inCycle = 0;
    std::int32_t outCycle = 0;
    std::int32_t inCursor = 0;
    std::int32_t outCursor = 0;
    std::vector<double> inPoints;
    std::vector<std::int32_t> inRows;
    std::vector<double> outPoints;
    std::vector<std::int32_t> outRows;
    /** For the wide kernels, when the output cycle is small: per cycle point both channels'
        near rows interleaved, four values per tap. */
    std::vector<double> outQuads;
    /** For the AVX-512 output loop: per cycle point both channels' weights, lanes R, L per mode. */
    std::vector<double> outRunPoints;
    /** Its near rows by lanes of eight cycle points (see wide::OutputRun), when they fit. */
    std::vector<double> outColumns;
    /** The input near rows the same way, for toDevice's AVX-512 loop. */
    std::vector<double> inColumns;
    /** That loop's modal states, both channels absorbed together up to outFed[1], and the
        same one device sample earlier: re (R, L per mode), then im. */
    alignas (64) std::array<double, 24> lockState{};
    alignas (64) std::array<double, 24> lockBefore{};
    bool prefetchIn = false;
    bool prefetchOut = false;
};
} // namespace sv::dsp
