/*
 * Checks a converter that resamples a host signal to a fixed device rate and back to two host
 * outputs, against analytic filter responses, an integer clock and second runs that must match bit
 * for bit. Where whole signals are compared, runBridge alternates toDevice, a stage that fills
 * deviceLeft and deviceRight from deviceIn, and fromDevice. The count returned by toDevice has to
 * go into the fromDevice that follows it. Without a successful prepare the outputs are zero; reset
 * clears the signal history but keeps the rate, the range limits and the clamp switch.
 */
#include "dsp/DeviceBridge.h"
#include "dsp/DeviceBridgeTables.h"
#include "dsp/ProgramCore.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace
{
using sv::dsp::DeviceBridge;
namespace tables = sv::dsp::gen::bridge;
using Complex = std::complex<double>;

constexpr double pi = 3.141592653589793;

/** H(j w) of a filter given as modes: a weight-2 mode stands for the pole and its conjugate. */
template <std::size_t N>
Complex analogResponse (double w, const std::array<double, N>& pr, const std::array<double, N>& pi_,
                        const std::array<double, N>& rr, const std::array<double, N>& ri,
                        const std::array<std::int32_t, N>& weight)
{
    const Complex s{0.0, w};
    Complex sum = 0.0;
    for (std::size_t k = 0; k < N; ++k)
    {
        const Complex p{pr[k], pi_[k]};
        const Complex r{rr[k], ri[k]};
        sum += r / (s - p);
        // The conjugate term makes the pair's impulse response real. A mode with another weight
        // adds just its own term, so a pair stored with the wrong weight would lose half its
        // contribution.
        if (weight[k] == 2)
            sum += std::conj (r) / (s - std::conj (p));
    }
    return sum;
}

Complex inputFilterAt (double hz)
{
    // The table poles are in radians per second, so hertz has to be scaled by 2 pi before it is
    // used as w.
    return analogResponse (2.0 * pi * hz, tables::inPoleRe, tables::inPoleIm, tables::inResRe, tables::inResIm,
                           tables::inWeight);
}

Complex outputFilterAt (double hz)
{
    return analogResponse (2.0 * pi * hz, tables::outPoleRe, tables::outPoleIm, tables::outResRe, tables::outResIm,
                           tables::outWeight);
}

/** Amplitude and phase of y against sin(w t + phase), by least squares over the given instants. */
struct SineFit
{
    double gain = 0.0;
    double phase = 0.0;
};

// Models y as a sin(w t) + b cos(w t) and solves the 2x2 normal equations. The instants need not
// be evenly spaced, so it serves device and host samples alike; t and y must have equal length.
// With a = 0.3, b = 0.4 and amplitude 0.5 it gives gain 1 and phase atan2(0.4, 0.3) = 0.927 rad.
SineFit fitSine (const std::vector<double>& t, const std::vector<float>& y, double w, double amplitude)
{
    double ss = 0, sc = 0, cc = 0, ys = 0, yc = 0;
    for (std::size_t i = 0; i < t.size(); ++i)
    {
        const double s = std::sin (w * t[i]), c = std::cos (w * t[i]);
        ss += s * s;
        sc += s * c;
        cc += c * c;
        ys += y[i] * s;
        yc += y[i] * c;
    }
    // Zero when the instants see just one phase of the sine, for example a single sample, so
    // callers pass many periods.
    const double det = ss * cc - sc * sc;
    const double a = (ys * cc - yc * sc) / det; // coefficient of sin
    const double b = (yc * ss - ys * sc) / det; // coefficient of cos
    return {std::hypot (a, b) / amplitude, std::atan2 (b, a)};
}

// Brings a phase difference into [-pi, pi], so that two phases on either side of the seam compare
// as close: 6.2 becomes -0.083.
double wrap (double phase) { return std::remainder (phase, 2.0 * pi); }

/** Runs the bridge over the input in the given block sizes; the device stage maps deviceIn to
    the two outputs. Collects device samples and host outputs. */
struct Run
{
    std::vector<float> device;
    std::vector<float> left;
    std::vector<float> right;
};

// The stage is called once per device sample, in time order, so it may keep state such as a
// counter. No block size may exceed the prepared maxHostBlock, since l and r are that long.
template <typename Stage>
Run runBridge (DeviceBridge& bridge, const std::vector<float>& in, const std::vector<int>& blocks, Stage stage)
{
    Run run;
    std::vector<float> l ((size_t)bridge.maxHostBlock), r ((size_t)bridge.maxHostBlock);
    std::size_t pos = 0;
    std::size_t b = 0;
    while (pos < in.size())
    {
        // The size list is repeated until the input is used up, and the last block is cut to what
        // remains. Sizes of 0 are allowed, but at least one must be positive or pos would never
        // advance.
        const int m = (int)std::min<std::size_t> ((size_t)blocks[b++ % blocks.size()], in.size() - pos);
        const int c = bridge.toDevice (in.data() + pos, m);
        // Just the first c entries belong to this block, and c may be 0 at high host rates. They
        // are taken after any clamping, so run.device shows what the stage receives.
        run.device.insert (run.device.end(), bridge.deviceIn.begin(), bridge.deviceIn.begin() + c);
        for (int j = 0; j < c; ++j)
            stage (bridge.deviceIn[(size_t)j], bridge.deviceLeft[(size_t)j], bridge.deviceRight[(size_t)j]);
        bridge.fromDevice (c, l.data(), r.data(), m);
        run.left.insert (run.left.end(), l.begin(), l.begin() + m);
        run.right.insert (run.right.end(), r.begin(), r.begin() + m);
        pos += (size_t)m;
    }
    return run;
}

void loopback (float in, float& l, float& r)
{
    l = in;
    r = in;
}

std::vector<float> sine (double rate, double hz, double amplitude, int n)
{
    std::vector<float> x ((size_t)n);
    for (int i = 0; i < n; ++i)
        x[(size_t)i] = (float)(amplitude * std::sin (2.0 * pi * hz * i / rate));
    return x;
}

std::vector<float> noise (int n, unsigned seed, float amplitude)
{
    std::mt19937 gen (seed);
    std::uniform_real_distribution<float> dist (-amplitude, amplitude);
    std::vector<float> x ((size_t)n);
    for (auto& v : x)
        v = dist (gen);
    return x;
}

/** Device samples made after `host` host samples: device d is made once host sample
    floor(d * deviceStep / hostStep) + inHalfTaps has arrived. */
std::int64_t expectedDeviceCount (std::int64_t host, std::int64_t halfTaps, std::int64_t deviceStep)
{
    if (host <= halfTaps)
        return 0;
    // At 48000 Hz deviceStep is 34944000000 and halfTaps is 9. Ten host samples give a span of
    // 19200000000 and so one device sample; eleven give 38400000000 / 34944000000 = 1.10, hence
    // two.
    const std::int64_t span = (host - halfTaps) * 19200000000LL;
    // Rounds up, because device sample 0 falls at time 0 and is counted as soon as the span is
    // positive.
    return (span + deviceStep - 1) / deviceStep;
}
} // namespace

// Pins the kernel sizes and the reported latency for rates from the lowest accepted one, 8000 Hz,
// to the highest, 768000 Hz.
TEST (DeviceBridge, DesignAndLatencyPerRate)
{
    struct Case
    {
        double rate;
        // inHalf counts host samples and outHalf counts device samples, which is why the latency
        // scales just the second one. At 48000 Hz one device period is 1.82 host periods, so 9 +
        // ceil(5 * 1.82) = 9 + 10 = 19.
        int inHalf, outHalf, inPhases, latency;
    };
    // From the kernel window law: N = 112 / ((1 - 2 edge / rate) 2 pi 2.285), half window
    // max(N / 2, 6) host periods, latency inHalf + ceil(outHalf * rate / deviceRate - 1e-9).
    const Case cases[] = {
        {8000.0, 20, 65, 2500, 40}, {22050.0, 20, 24, 908, 41}, {44100.0, 10, 6, 454, 21}, {48000.0, 9, 5, 417, 19},
        {88200.0, 6, 2, 227, 13},   {96000.0, 6, 2, 209, 14},   {176400.0, 6, 1, 114, 13}, {192000.0, 6, 1, 105, 14},
        {384000.0, 6, 1, 64, 21},   {768000.0, 6, 1, 64, 36},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        DeviceBridge bridge;
        ASSERT_TRUE (bridge.prepare (c.rate, 512));
        EXPECT_TRUE (bridge.isPrepared());
        EXPECT_EQ (bridge.inHalfTaps, c.inHalf);
        EXPECT_EQ (bridge.outHalfTaps, c.outHalf);
        EXPECT_EQ (bridge.input.phases, c.inPhases);
        EXPECT_EQ (bridge.output.phases, 759);
        EXPECT_EQ (bridge.latency, c.latency);
        // The clock is kept in integers: deviceStep / hostStep is the device period in host
        // samples. At 48000 Hz it is 34944000000 / 19200000000 = 1.82, with no rounding that could
        // build up over a long run.
        EXPECT_EQ (bridge.deviceStep, 728 * std::llround (1000.0 * c.rate));
        EXPECT_EQ (bridge.hostStep, 19200000000LL);
        // The offset between the two channels is stored in the same clock units, as 0.5037 of a
        // device period.
        EXPECT_EQ (bridge.channelOffset, std::llround (0.5037 * (double)bridge.deviceStep));
        for (double v : bridge.input.taps)
            ASSERT_TRUE (std::isfinite (v));
        for (double v : bridge.output.taps)
            ASSERT_TRUE (std::isfinite (v));
        for (double v : bridge.output.rotation)
            ASSERT_TRUE (std::isfinite (v));
    }

    // With the program path's 17 device samples the engine reports 49 and 50.
    DeviceBridge bridge;
    ASSERT_TRUE (bridge.prepare (44100.0, 512));
    // 17 device samples last 17 * 1.672 = 28.4 host samples at 44100 Hz, rounded to 28; the bridge
    // adds 21.
    EXPECT_EQ (bridge.latency + std::lround (17.0 * 44100.0 / sv::dsp::deviceRate), 49);
    ASSERT_TRUE (bridge.prepare (48000.0, 512));
    // Here 17 * 1.82 = 30.94 rounds to 31, and the bridge adds 19.
    EXPECT_EQ (bridge.latency + std::lround (17.0 * 48000.0 / sv::dsp::deviceRate), 50);
    EXPECT_EQ (bridge.deviceStep, 728LL * 48000000LL);
}

// The step is built from the rate rounded to whole millihertz. 44100.0004 Hz falls back to
// 44100000 mHz, while 44100.0006 Hz goes up to 44100001 mHz and gives a different step.
TEST (DeviceBridge, RatesRoundToMillihertz)
{
    DeviceBridge a, b;
    ASSERT_TRUE (a.prepare (44100.0, 64));
    ASSERT_TRUE (b.prepare (44100.0004, 64));
    EXPECT_EQ (a.deviceStep, b.deviceStep);
    ASSERT_TRUE (b.prepare (44100.0006, 64));
    EXPECT_EQ (b.deviceStep, 728LL * 44100001LL);
}

TEST (DeviceBridge, RefusesUnsupportedRatesAndStaysSilent)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const double bad[] = {0.0, -48000.0, nan, inf, -inf, 7999.0, 768001.0, 1e300, 1e-300};
    for (double rate : bad)
    {
        SCOPED_TRACE (rate);
        DeviceBridge bridge;
        // Starts from a working state, so the refused call has to undo the earlier success and not
        // merely leave a new object unprepared.
        ASSERT_TRUE (bridge.prepare (48000.0, 256));
        EXPECT_FALSE (bridge.prepare (rate, 256));
        EXPECT_FALSE (bridge.isPrepared());
        EXPECT_EQ (bridge.latency, 0);
        EXPECT_EQ (bridge.maxDeviceBlock, 1);
        // The outputs start at 1 so that zeros prove fromDevice wrote them, even with no device
        // samples to read.
        std::vector<float> in (256, 0.5f), l (256, 1.0f), r (256, 1.0f);
        EXPECT_EQ (bridge.toDevice (in.data(), 256), 0);
        bridge.fromDevice (0, l.data(), r.data(), 256);
        for (int i = 0; i < 256; ++i)
        {
            ASSERT_EQ (l[(size_t)i], 0.0f);
            ASSERT_EQ (r[(size_t)i], 0.0f);
        }
        // A reset must not bring back the configuration that the failed prepare dropped.
        bridge.reset();
        EXPECT_FALSE (bridge.isPrepared());
    }

    DeviceBridge bridge;
    EXPECT_FALSE (bridge.prepare (48000.0, 0));
    EXPECT_FALSE (bridge.prepare (48000.0, -5));
    EXPECT_FALSE (bridge.isPrepared());
    EXPECT_TRUE (bridge.prepare (48000.0, 1));
    // Callers size device buffers by maxDeviceBlock, which stays above zero even for one-sample
    // host blocks.
    EXPECT_EQ (bridge.maxDeviceBlock, 3);
}

// The number of device samples may depend on the total host count but not on how it was split. The
// input is silent because the count follows from timing alone.
TEST (DeviceBridge, DeviceCountIsExactUnderRandomSplits)
{
    const double rates[] = {22050.0, 44100.0, 48000.0, 96000.0, 192000.0, 384000.0, 44100.37};
    std::mt19937 gen (7);
    for (double rate : rates)
    {
        SCOPED_TRACE (rate);
        DeviceBridge bridge;
        ASSERT_TRUE (bridge.prepare (rate, 700));
        std::uniform_int_distribution<int> size (0, 700);
        std::vector<float> in (700, 0.0f);
        std::int64_t host = 0, device = 0;
        std::vector<float> l (700), r (700);
        while (host < 400000)
        {
            // Zero is a possible size, so an empty block must leave the clock where it was.
            const int m = size (gen);
            const int c = bridge.toDevice (in.data(), m);
            ASSERT_LE (c, bridge.maxDeviceBlock);
            bridge.fromDevice (c, l.data(), r.data(), m);
            host += m;
            device += c;
            // Checked after each block, so a sample that is made one block late fails at once,
            // even if the final totals would agree.
            ASSERT_EQ (device, expectedDeviceCount (host, bridge.inHalfTaps, bridge.deviceStep));
        }
        EXPECT_EQ (bridge.hostWritten, host);
        EXPECT_EQ (bridge.deviceWritten, device);
        // The next device instant sits exactly where the integer clock puts it.
        EXPECT_EQ (bridge.inBase * 19200000000LL + bridge.inPhase, device * bridge.deviceStep);
    }
}

TEST (DeviceBridge, FirstDeviceSampleWaitsForTheKernelWindow)
{
    DeviceBridge bridge;
    ASSERT_TRUE (bridge.prepare (48000.0, 64));
    const float x[16]{};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ (bridge.toDevice (x, 1), 0) << i;
    // At 48000 Hz the input kernel reaches 9 samples past its centre. Device sample 0 is centred
    // on host sample 0, so it needs host samples 0 to 9.
    EXPECT_EQ (bridge.toDevice (x, 1), 1); // the tenth host sample
}

// Compares the device signal with the analog input filter at 1 kHz, in gain and phase, at several
// host rates.
TEST (DeviceBridge, InputConverterPassesOneKilohertz)
{
    const Complex h = inputFilterAt (1000.0);
    EXPECT_NEAR (std::abs (h), 1.0, 2e-3);
    // -0.461 rad at 1 kHz is a delay of about 73 microseconds. It belongs to the filter itself and
    // is not part of the bridge's latency.
    EXPECT_NEAR (std::arg (h), -0.461, 2e-3);

    for (double rate : {22050.0, 44100.0, 48000.0, 96000.0, 192000.0})
    {
        SCOPED_TRACE (rate);
        DeviceBridge bridge;
        ASSERT_TRUE (bridge.prepare (rate, 512));
        const int n = (int)rate; // one second
        const auto x = sine (rate, 1000.0, 0.5, n);
        const auto run = runBridge (bridge, x, {512}, loopback);

        // Device sample d lies d * deviceStep / hostStep host periods after the first input.
        std::vector<double> t;
        std::vector<float> y;
        // The first half is skipped so that the filter's start-up transient does not disturb the
        // fit.
        for (std::size_t d = run.device.size() / 2; d < run.device.size(); ++d)
        {
            t.push_back ((double)d * (double)bridge.deviceStep / 1.92e10 / rate);
            y.push_back (run.device[d]);
        }
        const auto fit = fitSine (t, y, 2.0 * pi * 1000.0, 0.5);
        EXPECT_NEAR (fit.gain, std::abs (h), 1.5e-3);
        EXPECT_NEAR (wrap (fit.phase - std::arg (h)), 0.0, 2e-3);
    }
}

// Multiplies the response of each stage between host input and host output at 1 kHz and checks
// that the bridge matches the product in gain and phase for each channel.
TEST (DeviceBridge, DeviceLoopbackHasUnityGainAtOneKilohertz)
{
    const double theta = 2.0 * pi * 1000.0 / sv::dsp::deviceRate;
    const Complex z = std::polar (1.0, -theta); // one device period of delay
    const double u = std::tan (0.00021441369860750336);
    // A first-order high-pass: the factor 1 - z makes it zero at 0 Hz, and at 1 kHz it is close to
    // 1.
    const Complex dc = (1.0 / (1.0 + u)) * (1.0 - z) / (1.0 - ((1.0 - u) / (1.0 + u)) * z);
    const Complex smoother = (1.0 - 0.301) / (1.0 - 0.301 * z);
    // The two arguments are 1 - 0.301 cos(theta) and 0.301 sin(theta), so this is the inverse of
    // the smoother's gain at 1 kHz: 1.0173 * 0.9830 = 1. If 0.301 or the device rate changes,
    // these numbers must change too.
    const double outputGain = std::hypot (0.7075016154781611, 0.0710330560521965) / 0.699;
    Complex firL = 0.0, firR = 0.0;
    for (int k = 0; k < 65; ++k)
    {
        // z is already one period of delay, so tap k is weighted by z to the power k.
        firL += tables::outputFirLeft[(size_t)k] * std::pow (z, k);
        firR += tables::outputFirRight[(size_t)k] * std::pow (z, k);
    }
    EXPECT_NEAR (std::abs (firR), 1.0, 1e-3);
    EXPECT_NEAR (std::abs (firL), 1.0117, 1e-3);
    EXPECT_NEAR (std::abs (smoother), 0.9830, 1e-4);
    EXPECT_NEAR (std::abs (outputFilterAt (1000.0)), 1.0, 2e-3);

    const Complex common = inputFilterAt (1000.0) * dc * smoother * outputGain * outputFilterAt (1000.0);
    const Complex wantR = common * firR;
    EXPECT_NEAR (std::abs (wantR), 1.0, 3e-3);

    for (double rate : {44100.0, 48000.0, 96000.0})
    {
        SCOPED_TRACE (rate);
        DeviceBridge bridge;
        ASSERT_TRUE (bridge.prepare (rate, 512));
        // 0.5037 device periods at 1 kHz come to 0.5037 * 0.2382 = 0.120 rad.
        const double lagLeft =
            2.0 * pi * 1000.0 * ((double)bridge.channelOffset / (double)bridge.deviceStep) / sv::dsp::deviceRate;
        const Complex wantL = common * firL * std::polar (1.0, -lagLeft);

        const int n = (int)rate;
        const auto x = sine (rate, 1000.0, 0.5, n);
        const auto run = runBridge (bridge, x, {512}, loopback);
        // Host output i is read at latency host periods before input sample i.
        std::vector<double> t;
        std::vector<float> yl, yr;
        for (int i = n / 2; i < n; ++i)
        {
            // Taking off the latency here leaves just the phase of the filters in the fit. An
            // error of one sample at 48000 Hz would show as 0.13 rad, far above the tolerance.
            t.push_back ((double)(i - bridge.latency) / rate);
            yl.push_back (run.left[(size_t)i]);
            yr.push_back (run.right[(size_t)i]);
        }
        const auto fitR = fitSine (t, yr, 2.0 * pi * 1000.0, 0.5);
        const auto fitL = fitSine (t, yl, 2.0 * pi * 1000.0, 0.5);
        EXPECT_NEAR (fitR.gain, std::abs (wantR), 2e-3);
        EXPECT_NEAR (wrap (fitR.phase - std::arg (wantR)), 0.0, 3e-3);
        EXPECT_NEAR (fitL.gain, std::abs (wantL), 2e-3);
        EXPECT_NEAR (wrap (fitL.phase - std::arg (wantL)), 0.0, 3e-3);
        // The left is read 0.5037 device periods earlier: it lags the right by that much.
        EXPECT_NEAR (wrap (fitR.phase - fitL.phase - (std::arg (firR) - std::arg (firL))), lagLeft, 1e-3);
    }
}

// Clipping is reported whether or not clamping is on; the clamp switch decides just whether the
// samples change.
TEST (DeviceBridge, ClipReportAndClamp)
{
    DeviceBridge bridge;
    ASSERT_TRUE (bridge.prepare (48000.0, 512));
    const double fs = 0.5;
    bridge.rangeLow = -fs;
    // The limits follow a signed 16-bit range, which has one step less on the positive side: here
    // -0.5 and 0.5 * 32767 / 32768 = 0.499985.
    bridge.rangeHigh = fs * 32767.0 * std::ldexp (1.0, -15);

    const auto quiet = sine (48000.0, 1000.0, 0.4, 4800);
    runBridge (bridge, quiet, {512}, loopback);
    EXPECT_FALSE (bridge.clipped);

    const auto loud = sine (48000.0, 1000.0, 0.8, 4800);
    bridge.reset();
    const auto open = runBridge (bridge, loud, {512}, loopback).device;
    EXPECT_TRUE (bridge.clipped);

    bridge.clampEnabled = true;
    // Clears the clip flag from the run before but must leave the range limits and clampEnabled as
    // set.
    bridge.reset();
    EXPECT_FALSE (bridge.clipped);
    const auto clamped = runBridge (bridge, loud, {512}, loopback).device;
    EXPECT_TRUE (bridge.clipped);
    ASSERT_EQ (open.size(), clamped.size());
    int low = 0, high = 0;
    for (std::size_t d = 0; d < open.size(); ++d)
    {
        // The unclamped run serves as the reference. Samples inside the range have to match it
        // exactly, so clamping must not feed back into the input filter.
        if (open[d] < bridge.rangeLow)
        {
            ASSERT_EQ (clamped[d], (float)bridge.rangeLow);
            ++low;
        }
        else if (open[d] > bridge.rangeHigh)
        {
            ASSERT_EQ (clamped[d], (float)bridge.rangeHigh);
            ++high;
        }
        else
        {
            ASSERT_EQ (clamped[d], open[d]);
        }
    }
    // Makes sure that both limits were really reached; without these counts the loop could pass on
    // a signal that never left the range.
    EXPECT_GT (low, 100);
    EXPECT_GT (high, 100);

    // A range that excludes 0: silence is out of range at every device sample.
    bridge.rangeLow = 0.25;
    bridge.rangeHigh = 0.5;
    // Zero lies below 0.25, so clamping lifts silence to the lower limit, while without it the
    // samples stay 0 and are merely reported.
    for (bool clamp : {false, true})
    {
        bridge.clampEnabled = clamp;
        bridge.reset();
        const auto out = runBridge (bridge, std::vector<float> (2000, 0.0f), {100}, loopback).device;
        EXPECT_TRUE (bridge.clipped);
        ASSERT_FALSE (out.empty());
        for (float v : out)
            ASSERT_EQ (v, clamp ? 0.25f : 0.0f);
    }
}

// A non-finite sample has to act exactly like 0 at the same place. If one entered the filter
// state, it would spoil all later output.
TEST (DeviceBridge, NonFiniteSamplesCountAsZero)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    DeviceBridge bridge;
    ASSERT_TRUE (bridge.prepare (44100.0, 256));

    auto x = noise (20000, 3, 0.5f);
    auto dirty = x;
    for (int i : {100, 101, 5000, 12345})
    {
        x[(size_t)i] = 0.0f;
        // Indices 101 and 12345 become NaN, 100 and 5000 become minus infinity. The adjacent pair
        // also covers two bad samples in a row.
        dirty[(size_t)i] = i % 2 ? nan : -inf;
    }
    const auto clean = runBridge (bridge, x, {256}, loopback);
    bridge.reset();
    const auto got = runBridge (bridge, dirty, {256}, loopback);
    ASSERT_EQ (clean.device, got.device);
    ASSERT_EQ (clean.left, got.left);
    ASSERT_EQ (clean.right, got.right);

    // Non-finite core outputs on the device side as well.
    int count = 0;
    auto poisonEvery = [&count] (float in, float& l, float& r)
    {
        // Hits device samples 97, 194 and so on. The other stage counts in the same way with its
        // own counter, so both alter the same samples.
        const bool bad = (++count % 97) == 0;
        l = bad ? std::numeric_limits<float>::infinity() : in;
        r = bad ? std::numeric_limits<float>::quiet_NaN() : in;
    };
    int count2 = 0;
    auto zeroEvery = [&count2] (float in, float& l, float& r)
    {
        const bool bad = (++count2 % 97) == 0;
        l = r = bad ? 0.0f : in;
    };
    bridge.reset();
    const auto a = runBridge (bridge, x, {256}, zeroEvery);
    bridge.reset();
    const auto b = runBridge (bridge, x, {256}, poisonEvery);
    ASSERT_EQ (a.left, b.left);
    ASSERT_EQ (a.right, b.right);
    for (float v : b.left)
        ASSERT_TRUE (std::isfinite (v));
}

// Block sizes must not affect a single bit of the device signal or the outputs, as the exact
// comparisons show.
TEST (DeviceBridge, AnySplitGivesTheSameOutput)
{
    auto stage = [] (float in, float& l, float& r)
    {
        l = 0.5f * in;
        r = -in;
    };
    for (double rate : {22050.0, 44100.0, 48000.0, 192000.0, 384000.0})
    {
        SCOPED_TRACE (rate);
        const auto x = noise (30000, 11, 0.7f);
        DeviceBridge whole, split;
        ASSERT_TRUE (whole.prepare (rate, 1024));
        ASSERT_TRUE (split.prepare (rate, 1024));
        const auto a = runBridge (whole, x, {1024}, stage);
        std::mt19937 gen (5);
        std::vector<int> sizes;
        // The shift cycles through 0, 3, 6 and 9 bits, which limits sizes to 1024, 128, 16 and 2.
        // Very small and empty blocks therefore occur often among large ones.
        for (int i = 0; i < 500; ++i)
            sizes.push_back (std::uniform_int_distribution<int> (0, 1024) (gen) >> (i % 4 * 3));
        const auto b = runBridge (split, x, sizes, stage);
        ASSERT_EQ (a.device, b.device);
        ASSERT_EQ (a.left, b.left);
        ASSERT_EQ (a.right, b.right);
    }
}

TEST (DeviceBridge, ResetRestartsFromScratch)
{
    DeviceBridge fresh, used;
    ASSERT_TRUE (fresh.prepare (96000.0, 300));
    ASSERT_TRUE (used.prepare (96000.0, 300));
    // Leaves filter state, clock position and buffers in use, with different noise, so that
    // anything reset fails to clear would show up against the fresh bridge.
    runBridge (used, noise (10000, 1, 0.9f), {300, 17}, loopback);
    used.reset();
    const auto x = noise (8000, 2, 0.5f);
    const auto a = runBridge (fresh, x, {300}, loopback);
    const auto b = runBridge (used, x, {300}, loopback);
    EXPECT_EQ (a.device, b.device);
    EXPECT_EQ (a.left, b.left);
    EXPECT_EQ (a.right, b.right);
}

// At 384000 Hz a device period is 14.56 host samples, so calls often bring no device sample, yet
// each must still write its host output.
TEST (DeviceBridge, TinyBlocksAtHighRatesStillWriteOutput)
{
    DeviceBridge bridge;
    ASSERT_TRUE (bridge.prepare (384000.0, 4));
    const auto x = sine (384000.0, 1000.0, 0.5, 4000);
    int empty = 0;
    float l = 2.0f, r = 2.0f;
    for (std::size_t i = 0; i < x.size(); ++i)
    {
        const int c = bridge.toDevice (&x[i], 1);
        empty += c == 0;
        // 2 is out of reach for a 0.5 sine, so a value that is still 2 means that fromDevice
        // skipped the write.
        l = r = 2.0f;
        bridge.fromDevice (c, &l, &r, 1);
        ASSERT_NE (l, 2.0f);
        ASSERT_NE (r, 2.0f);
    }
    // With a half window of 6, 4000 host samples make ceil(3994 / 14.56) = 275 device samples, so
    // 3725 calls return 0.
    EXPECT_GT (empty, 3000);
}

TEST (DeviceBridge, ProcessingAllocatesNothing)
{
    DeviceBridge bridge;
    ASSERT_TRUE (bridge.prepare (44100.0, 512));
    const auto x = noise (512, 4, 0.9f);
    std::vector<float> l (512), r (512);
    // Opened after prepare and the vectors, so that their allocations are not counted; from here
    // on toDevice, fromDevice and reset may make none.
    sv::test::AllocationScope scope;
    for (int i = 0; i < 50; ++i)
    {
        const int c = bridge.toDevice (x.data(), 512 - i);
        bridge.fromDevice (c, l.data(), r.data(), 512 - i);
    }
    bridge.reset();
    EXPECT_EQ (scope.count(), 0u);
}

// Runs two bridges that differ just in phaseCacheLimit and requires identical bits, so the limit
// may change speed but not sound.
TEST (DeviceBridge, TabulatedPhasesMatchThePerSampleOnes)
{
    auto stage = [] (float in, float& l, float& r)
    {
        l = in;
        r = -0.5f * in;
    };
    for (double rate : {32000.0, 44100.0, 48000.0, 96000.0})
    {
        SCOPED_TRACE (rate);
        DeviceBridge tabulated, computed;
        // Has to be set before prepare, which sets up the bridge for the rate.
        computed.phaseCacheLimit = 0;
        for (auto* bridge : {&tabulated, &computed})
        {
            ASSERT_TRUE (bridge->prepare (rate, 512));
            bridge->rangeLow = -0.6;
            bridge->rangeHigh = 0.6;
            bridge->clampEnabled = true;
        }
        const auto x = noise (40000, 21, 0.8f);
        // The second pass starts from reset and repeats the input, so both variants must also
        // restart alike.
        for (int pass = 0; pass < 2; ++pass)
        {
            const auto a = runBridge (tabulated, x, {512, 1, 77}, stage);
            const auto b = runBridge (computed, x, {512, 1, 77}, stage);
            ASSERT_EQ (a.device, b.device);
            ASSERT_EQ (a.left, b.left);
            ASSERT_EQ (a.right, b.right);
            EXPECT_EQ (tabulated.clipped, computed.clipped);
            tabulated.reset();
            computed.reset();
        }
    }
}
