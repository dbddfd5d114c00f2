#include "dsp/DeviceBridge.h"

#include "dsp/DeviceBridgeTables.h"

#include <algorithm>
#include <cmath>

namespace sv::dsp
{
namespace
{
constexpr double pi = 3.141592653589793;
constexpr double kaiserBeta = 12.26526;
constexpr double devicePeriod = 3.791666666666666e-05;
constexpr int outputPhases = 759;
constexpr double dcTan = 0.00021441369860750336;
constexpr double smoothFeedback = 0.301;
constexpr double smoothCoeff = 1.0 - smoothFeedback;

std::int32_t powerOfTwoAbove (double v)
{
    std::int32_t n = 1;
    while ((double)n <= v)
        n *= 2;
    return n;
}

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

BridgeFilter::Weights times (const BridgeFilter::Weights& a, const BridgeFilter::Weights& b, int count) noexcept
{
    BridgeFilter::Weights w;
    for (int k = 0; k < count; ++k)
    {
        w.re[(size_t)k] = a.re[(size_t)k] * b.re[(size_t)k] - a.im[(size_t)k] * b.im[(size_t)k];
        w.im[(size_t)k] = a.re[(size_t)k] * b.im[(size_t)k] + a.im[(size_t)k] * b.re[(size_t)k];
    }
    return w;
}

double finiteOrZero (float x) noexcept { return std::isfinite (x) ? (double)x : 0.0; }
} // namespace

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
    prepared = false;
}

bool DeviceBridge::prepare (double newSampleRate, int maximumBlock)
{
    if (!(newSampleRate >= minSampleRate && newSampleRate <= maxSampleRate) || maximumBlock < 1)
    {
        makeNeutral();
        return false;
    }

    namespace tables = gen::bridge;

    sampleRate = newSampleRate;
    maxHostBlock = maximumBlock;
    deviceStep = 728 * std::llround (1000.0 * sampleRate);
    hostStep = hostUnits;
    const double ratio = (double)deviceStep / 1.92e10;
    channelOffset = std::llround (0.5037 * (double)deviceStep);

    const double edge = std::min (0.4 * sampleRate, 12800.0);
    const double kernelLength = 112.0 / ((1.0 - 2.0 * edge / sampleRate) * 2.0 * pi * 2.285);
    const double halfWindow = std::max (0.5 * kernelLength, 6.0) / sampleRate;

    const auto inModes =
        makeModes (tables::inPoleRe, tables::inPoleIm, tables::inResRe, tables::inResIm, tables::inWeight);
    const auto outModes =
        makeModes (tables::outPoleRe, tables::outPoleIm, tables::outResRe, tables::outResIm, tables::outWeight);

    const double u = std::tan (dcTan);
    dcC0 = 1.0 / (1.0 + u);
    dcC1 = (1.0 - u) / (1.0 + u);

    const double hostPeriod = 1.0 / sampleRate;
    const int inputPhases = (int)std::max (64.0, std::ceil (hostPeriod / 5e-8));
    input.build (inModes, hostPeriod, hostPeriod, halfWindow, kaiserBeta, inputPhases, 1.0);
    output.build (outModes, devicePeriod, hostPeriod, halfWindow, kaiserBeta, outputPhases,
                  std::hypot (0.7075016154781611, 0.0710330560521965) / 0.699);

    inHalfTaps = input.halfTaps;
    outHalfTaps = output.halfTaps;

    const double offset = (double)channelOffset / (double)deviceStep;
    shiftBack = output.weightsAt (-offset);
    shiftWrap = output.weightsAt (1.0 - offset);

    latency = inHalfTaps + (std::int32_t)std::ceil (outHalfTaps * ratio - 1e-9);

    inRingSize = powerOfTwoAbove (std::ceil (ratio) + 2.0 * inHalfTaps + 7.0);
    inRing.assign ((size_t)inRingSize * 2, 0.0);

    maxDeviceBlock = (std::int32_t)std::ceil (maxHostBlock / ratio) + 2;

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
    inFed = -inHalfTaps;
    deviceWritten = 0;

    if (deviceStep > 0)
    {
        // Floor quotient and non-negative remainder of a negative dividend.
        const std::int64_t start = -(std::int64_t)latency * hostStep;
        std::int64_t q = start / deviceStep;
        std::int64_t r = start - q * deviceStep;
        if (r < 0)
        {
            r += deviceStep;
            q -= 1;
        }
        outBase = q;
        outPhase = r;
    }
    else
    {
        outBase = 0;
        outPhase = 0;
    }
    outFed = {outBase - outHalfTaps - 2, outBase - outHalfTaps - 2};
    clipped = false;
}

int DeviceBridge::toDevice (const float* in, int m)
{
    if (!prepared || m <= 0)
        return 0;
    m = std::min (m, maxHostBlock);

    const std::int64_t mask = inRingSize - 1;
    const std::int64_t h = inHalfTaps;
    const double* ring = inRing.data();
    int c = 0;

    for (int i = 0; i < m; ++i)
    {
        const double v = finiteOrZero (in[i]);
        const auto pos = (size_t)(hostWritten & mask);
        inRing[pos] = v;
        inRing[pos + (size_t)inRingSize] = v;

        while (inBase + h <= hostWritten)
        {
            for (std::int64_t n = inFed + 1; n <= inBase - h; ++n)
                input.absorb (inState, ring[(size_t)(n & mask)]);
            inFed = std::max (inFed, inBase - h);

            const double frac = (double)inPhase / (double)hostStep;
            const double near = input.firAt (ring + (size_t)((inBase - h + 1) & mask), frac);
            const double far = input.tailAt (input.fastWeights (frac), inState);
            double y = near + far;

            if (y < rangeLow || y > rangeHigh)
            {
                clipped = true;
                if (clampEnabled)
                    y = y < rangeLow ? rangeLow : rangeHigh;
            }
            deviceIn[(size_t)c] = (float)y;
            ++c;

            inPhase += deviceStep;
            inBase += inPhase / hostStep;
            inPhase %= hostStep;
        }
        ++hostWritten;
    }
    return c;
}

void DeviceBridge::fromDevice (int c, float* outL, float* outR, int m)
{
    if (!prepared)
    {
        std::fill (outL, outL + std::max (m, 0), 0.0f);
        std::fill (outR, outR + std::max (m, 0), 0.0f);
        return;
    }
    c = std::clamp (c, 0, maxDeviceBlock);

    const float* source[2] = {deviceLeft.data(), deviceRight.data()};
    const double* fir[2] = {gen::bridge::outputFirLeft.data(), gen::bridge::outputFirRight.data()};

    for (int j = 0; j < c; ++j)
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            auto& cond = conditioner[(size_t)ch];
            const double v = finiteOrZero (source[ch][j]);
            const double y = dcC0 * (v - cond.xPrev) + dcC1 * cond.yPrev;
            cond.xPrev = v;
            cond.yPrev = y;
            cond.index = (cond.index + 127) & 127;
            cond.history[(size_t)cond.index] = y;
            cond.history[(size_t)cond.index + 128] = y;

            double f = 0.0;
            const double* hist = cond.history.data() + cond.index;
            for (int k = 0; k < 65; ++k)
                f += fir[ch][k] * hist[k];

            auto& s = smooth[(size_t)ch];
            s = s + smoothCoeff * (f - s);

            const std::int64_t size = outRingSize[(size_t)ch];
            const auto pos = (size_t)((deviceWritten + j) & (size - 1));
            outRing[(size_t)ch][pos] = s;
            outRing[(size_t)ch][pos + (size_t)size] = s;
        }
    }
    deviceWritten += c;

    for (int i = 0; i < m; ++i)
    {
        const double frac = (double)outPhase / (double)deviceStep;
        weightsRight = output.fastWeights (frac);
        outR[i] = (float)readOut (1, outBase, frac, weightsRight);

        std::int64_t p = outPhase - channelOffset;
        std::int64_t b = outBase;
        if (p < 0)
        {
            p += deviceStep;
            b -= 1;
            weightsLeft = times (weightsRight, shiftWrap, output.modeCount);
        }
        else
        {
            weightsLeft = times (weightsRight, shiftBack, output.modeCount);
        }
        outL[i] = (float)readOut (0, b, (double)p / (double)deviceStep, weightsLeft);

        outPhase += hostStep;
        outBase += outPhase / deviceStep;
        outPhase %= deviceStep;
    }
}

double DeviceBridge::readOut (int channel, long long index, double frac, const BridgeFilter::Weights& weights)
{
    const auto ch = (size_t)(channel & 1);
    const std::int64_t h = outHalfTaps;
    const std::int64_t mask = outRingSize[ch] - 1;
    const double* ring = outRing[ch].data();
    auto& state = outState[ch];

    for (std::int64_t n = outFed[ch] + 1; n <= index - h; ++n)
        output.absorb (state, ring[(size_t)(n & mask)]);
    outFed[ch] = std::max (outFed[ch], (std::int64_t)index - h);

    const double near = output.firAt (ring + (size_t)((index - h + 1) & mask), frac);
    return near + output.tailAt (weights, state);
}
} // namespace sv::dsp
