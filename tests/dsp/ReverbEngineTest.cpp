/*
 * Drives the engine through its public calls and checks state, timing and sound. The rendering
 * tests build an engine with makeEngine, feed it seeded noise or a simple signal in blocks, and
 * compare the output with a second engine or with a bound. The sequencing tests read the program
 * indices and the crossfade counter between calls instead. Comparisons between two renders are
 * exact, so the engine has to be deterministic, its 16-bit noise included. The last part turns an
 * impulse response into a decay time and holds it against the requested rt.
 */
#include "dsp/ReverbEngine.h"
#include "params/Levers.h"
#include "support/AllocationCounter.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <vector>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

using sv::dsp::ReverbEngine;
using sv::dsp::Settings;

namespace
{
Settings settingsFor (int program)
{
    Settings s;
    s.program = program;
    if (program == 4)
    {
        s.ampl = 0.4;
        s.lf = 0.0;
        s.rt = 0.0;
        s.hf = 1.6;
    }
    return s;
}

// The reset has to come last: a prepared engine answers a change of program with a crossfade, and
// reset ends it, so the caller gets an engine already settled on the requested program.
std::unique_ptr<ReverbEngine> makeEngine (double rate, int block, const Settings& s = {})
{
    auto e = std::make_unique<ReverbEngine>();
    e->prepare (rate, block);
    e->setSettings (s);
    e->setFullScale (1.0f);
    e->reset();
    return e;
}

struct Stereo
{
    std::vector<float> left, right;
};

// Block sizes are taken from splits in a cycle and the last one is cut to fit: 3000 samples with
// {64} give 46 blocks of 64 and one of 56. splits must not be empty, and an entry must be nonzero
// or the loop never advances.
Stereo run (ReverbEngine& e, const std::vector<float>& in, const std::vector<int>& splits)
{
    Stereo out{std::vector<float> (in.size()), std::vector<float> (in.size())};
    size_t pos = 0, k = 0;
    while (pos < in.size())
    {
        const auto n = std::min ((size_t)splits[k++ % splits.size()], in.size() - pos);
        e.process (in.data() + pos, out.left.data() + pos, out.right.data() + pos, (int)n);
        pos += n;
    }
    return out;
}

/** Noise of amplitude 0.25, the same for the same seed. */
std::vector<float> noiseSignal (size_t n, unsigned seed) { return sv::test::noise (n, 0.25f, seed); }
} // namespace

TEST (ReverbEngine, UnpreparedIsSilentAndInert)
{
    ReverbEngine e;
    EXPECT_FALSE (e.isPrepared());
    EXPECT_EQ (e.latencySamples(), 0);
    e.reset();
    // The outputs start at 1.0, so a process call that returned without writing would fail:
    // silence has to be written.
    std::vector<float> in (64, 0.5f), l (64, 1.0f), r (64, 1.0f);
    e.process (in.data(), l.data(), r.data(), 64);
    for (int i = 0; i < 64; ++i)
        EXPECT_TRUE (l[(size_t)i] == 0.0f && r[(size_t)i] == 0.0f);
    EXPECT_FALSE (e.clipReport());
}

TEST (ReverbEngine, RefusesUnusableRates)
{
    // 100 Hz and 1 GHz are finite and positive yet must be refused too, so testing for rate > 0
    // alone would not be enough.
    for (double rate : {0.0, -48000.0, std::numeric_limits<double>::quiet_NaN(),
                        std::numeric_limits<double>::infinity(), 100.0, 1.0e9})
    {
        ReverbEngine e;
        e.prepare (rate, 512);
        EXPECT_FALSE (e.isPrepared()) << rate;
        EXPECT_EQ (e.latencySamples(), 0) << rate;
        std::vector<float> in (32, 0.5f), l (32, 1.0f), r (32, 1.0f);
        e.process (in.data(), l.data(), r.data(), 32);
        EXPECT_EQ (l[5], 0.0f);
        EXPECT_EQ (r[5], 0.0f);
    }
}

TEST (ReverbEngine, RefusesABlockItsBuffersCannotHold)
{
    // The largest block is accepted at the lowest rate, where the buffers are longest.
    ReverbEngine e;
    e.prepare (8000.0, sv::dsp::DeviceBridge::maxBlock);
    EXPECT_TRUE (e.isPrepared());

    // The engine is already prepared at this point. A refused prepare must undo that state, so
    // isPrepared turns false and the latency drops to 0 instead of keeping the old values.
    for (int block : {sv::dsp::DeviceBridge::maxBlock + 1, std::numeric_limits<int>::max()})
    {
        e.prepare (48000.0, block);
        EXPECT_FALSE (e.isPrepared()) << block;
        EXPECT_EQ (e.latencySamples(), 0) << block;
    }
}

TEST (ReverbEngine, LatencyByRateAndBlock)
{
    // Converter latency (input half length + output half length in host periods)
    // plus the 17-sample program path at the host rate.
    struct Case
    {
        double rate;
        int latency;
    };
    const Case cases[] = {{44100.0, 49},   {48000.0, 50},   {88200.0, 70}, {96000.0, 76},
                          {176400.0, 127}, {192000.0, 138}, {22050.0, 55}};
    for (const auto& c : cases)
        for (int block : {1, 4096})
        {
            auto e = makeEngine (c.rate, block);
            EXPECT_EQ (e->latencySamples(), c.latency) << c.rate << " block " << block;
        }
}

TEST (ReverbEngine, BlockSplitsAreBitExact)
{
    for (int program = 0; program < 5; ++program)
    {
        const auto in = noiseSignal (6000, 7u + (unsigned)program);
        auto s = settingsFor (program);
        // 16-bit mode adds noise, so equality here also demands a noise sequence that does not
        // depend on how the calls are cut.
        s.sixteenBit = true;
        auto a = makeEngine (48000.0, 512, s);
        auto b = makeEngine (48000.0, 512, s);
        const auto whole = run (*a, in, {512});
        const auto split = run (*b, in, {1, 7, 64, 3, 500, 2});
        EXPECT_EQ (whole.left, split.left) << program;
        EXPECT_EQ (whole.right, split.right) << program;
    }
}

TEST (ReverbEngine, LargeBlocksEqualPreparedSubBlocks)
{
    const auto in = noiseSignal (3000, 11u);
    auto a = makeEngine (44100.0, 64);
    auto b = makeEngine (44100.0, 64);
    const auto big = run (*a, in, {3000});
    const auto small = run (*b, in, {64});
    EXPECT_EQ (big.left, small.left);
    EXPECT_EQ (big.right, small.right);
}

TEST (ReverbEngine, ResetEqualsFreshEngine)
{
    const auto in = noiseSignal (4000, 3u);
    for (int program = 0; program < 5; ++program)
    {
        auto a = makeEngine (48000.0, 256, settingsFor (program));
        run (*a, noiseSignal (5000, 99u), {256});
        a->reset();
        auto b = makeEngine (48000.0, 256, settingsFor (program));
        const auto x = run (*a, in, {256});
        const auto y = run (*b, in, {256});
        EXPECT_EQ (x.left, y.left) << program;
        EXPECT_EQ (x.right, y.right) << program;
    }
}

TEST (ReverbEngine, ProgramSwitchSequencing)
{
    // One engine carries its fade and its waiting record through all the stages below, so moving
    // or removing a setSettings call changes what the later checks see.
    auto e = makeEngine (48000.0, 64);
    std::vector<float> in (64, 0.0f), l (64), r (64);

    // Same program: no crossfade.
    e->setSettings (settingsFor (0));
    EXPECT_EQ (e->crossfadeRemaining(), 0);

    // A switch starts a 791-sample crossfade at once.
    e->setSettings (settingsFor (1));
    EXPECT_EQ (e->currentProgramIndex(), 1);
    EXPECT_EQ (e->previousProgramIndex(), 0);
    EXPECT_EQ (e->crossfadeRemaining(), 791);

    // During it, another program waits; a later one replaces the waiting one.
    e->setSettings (settingsFor (2));
    EXPECT_TRUE (e->switchWaiting());
    e->setSettings (settingsFor (3));
    EXPECT_TRUE (e->switchWaiting());
    EXPECT_EQ (e->currentProgramIndex(), 1);

    // A record for the current program cancels the waiting switch.
    e->setSettings (settingsFor (1));
    EXPECT_FALSE (e->switchWaiting());
    EXPECT_EQ (e->currentProgramIndex(), 1);

    // A waiting switch takes effect at the first device-rate block after the crossfade.
    e->setSettings (settingsFor (4));
    int blocks = 0;
    while (e->crossfadeRemaining() > 0)
    {
        e->process (in.data(), l.data(), r.data(), 64);
        ++blocks;
        ASSERT_LT (blocks, 100);
    }
    // The block that ends the fade does not start the next one: program 4 still waits here and
    // takes over in the following process call.
    EXPECT_TRUE (e->switchWaiting());
    EXPECT_EQ (e->currentProgramIndex(), 1);
    e->process (in.data(), l.data(), r.data(), 64);
    EXPECT_FALSE (e->switchWaiting());
    EXPECT_EQ (e->currentProgramIndex(), 4);
    EXPECT_EQ (e->previousProgramIndex(), 1);
    EXPECT_GT (e->crossfadeRemaining(), 0);
    // Below 791 because the call that started this fade has also rendered part of it.
    EXPECT_LT (e->crossfadeRemaining(), 791);

    // A reset applies the waiting record and ends the crossfade.
    e->setSettings (settingsFor (2));
    EXPECT_TRUE (e->switchWaiting());
    e->reset();
    EXPECT_FALSE (e->switchWaiting());
    EXPECT_EQ (e->currentProgramIndex(), 2);
    EXPECT_EQ (e->crossfadeRemaining(), 0);
}

TEST (ReverbEngine, UnpreparedSettingsOnlyStore)
{
    ReverbEngine e;
    // Before prepare there is no sound to fade from, so both indices become 3 at once, and the
    // later prepare keeps the record without starting a fade.
    e.setSettings (settingsFor (3));
    EXPECT_EQ (e.currentProgramIndex(), 3);
    EXPECT_EQ (e.previousProgramIndex(), 3);
    EXPECT_EQ (e.crossfadeRemaining(), 0);
    e.prepare (48000.0, 128);
    EXPECT_EQ (e.currentProgramIndex(), 3);
    EXPECT_EQ (e.crossfadeRemaining(), 0);
}

TEST (ReverbEngine, NoAllocationAfterPrepare)
{
    auto e = makeEngine (48000.0, 512);
    const auto in = noiseSignal (512, 5u);
    std::vector<float> l (512), r (512);
    sv::test::AllocationScope scope;
    for (int program = 0; program < 5; ++program)
    {
        auto s = settingsFor (program);
        s.sixteenBit = (program % 2) == 0;
        s.delayMs = 100.0 * program;
        s.lowpassKHz = program == 2 ? 4.0 : 12.0;
        e->setSettings (s);
        e->setFullScale (0.5f + 0.1f * (float)program);
        // 20 blocks of 512 are 10240 samples. The sequencing test bounds a fade at this rate to
        // under 6400, so each program takes over within its own round and none is left waiting.
        for (int k = 0; k < 20; ++k)
            e->process (in.data(), l.data(), r.data(), 512);
        (void)e->clipReport();
    }
    e->reset();
    EXPECT_EQ (scope.count(), 0u);
}

TEST (ReverbEngine, SixteenBitAddsNoiseOnSilence)
{
    std::vector<float> silence (4800, 0.0f);
    auto s = settingsFor (0);
    auto quiet = makeEngine (48000.0, 480, s);
    const auto a = run (*quiet, silence, {480});
    for (size_t i = 0; i < silence.size(); ++i)
        ASSERT_TRUE (a.left[i] == 0.0f && a.right[i] == 0.0f) << i;

    s.sixteenBit = true;
    auto noisy = makeEngine (48000.0, 480, s);
    const auto b = run (*noisy, silence, {480});
    double sum = 0.0;
    for (size_t i = 0; i < silence.size(); ++i)
        sum += (double)b.left[i] * b.left[i];
    const double rms = std::sqrt (sum / (double)silence.size());
    // About 100 dB below full scale (1.0 here); the band limit makes it a little higher or lower.
    EXPECT_GT (rms, 3e-6);
    // The bounds 3e-6 and 3e-5 are about -110 and -90 dB, which leaves 10 dB on each side of 1e-5.
    EXPECT_LT (rms, 3e-5);
    EXPECT_NE (b.left, b.right);
}

TEST (ReverbEngine, ClipReportReadsAndClears)
{
    auto s = settingsFor (0);
    auto e = makeEngine (48000.0, 256, s);
    e->setFullScale (0.25f);
    std::vector<float> loud (256, 0.9f), l (256), r (256);
    for (int k = 0; k < 4; ++k)
        e->process (loud.data(), l.data(), r.data(), 256);
    EXPECT_TRUE (e->clipReport());
    EXPECT_FALSE (e->clipReport());
}

TEST (ReverbEngine, FloatControlStateRestoredAndDenormalsFlushed)
{
#if defined(__SSE__)
    auto e = makeEngine (48000.0, 256);
    // process may change the control register while it runs but must hand it back as found. The
    // zero test below relies on that too: with denormals still treated as zero, a denormal output
    // would compare equal to 0.0f.
    const unsigned before = _mm_getcsr();
    std::vector<float> tiny (256, std::numeric_limits<float>::denorm_min()), l (256), r (256);
    for (int k = 0; k < 20; ++k)
    {
        e->process (tiny.data(), l.data(), r.data(), 256);
        for (int i = 0; i < 256; ++i)
            ASSERT_TRUE (l[(size_t)i] == 0.0f && r[(size_t)i] == 0.0f);
    }
    EXPECT_EQ (_mm_getcsr(), before);
#else
    GTEST_SKIP() << "no MXCSR on this processor";
#endif
}

TEST (ReverbEngine, NonFiniteInputIsTakenAsZero)
{
    auto a = makeEngine (48000.0, 128);
    auto b = makeEngine (48000.0, 128);
    auto in = noiseSignal (2048, 21u);
    auto poisoned = in;
    // A NaN that entered a feedback path would circulate for good, so it has to be replaced at the
    // input. The reference holds 0.0 at the same two places, which lie in the first and the sixth
    // block.
    poisoned[100] = std::numeric_limits<float>::quiet_NaN();
    poisoned[700] = std::numeric_limits<float>::infinity();
    in[100] = 0.0f;
    in[700] = 0.0f;
    const auto x = run (*a, in, {128});
    const auto y = run (*b, poisoned, {128});
    EXPECT_EQ (x.left, y.left);
    EXPECT_EQ (x.right, y.right);
}

TEST (ReverbEngine, CrossfadeWeights)
{
    const double pi = 3.141592653589793;
    // 1582 is twice the fade length, so the weights are the sine and cosine of pi/2 times sin²(pi
    // k / 1582). At k = 791 the in weight reaches 1, while the out weight is only a rounding
    // remainder, hence a bound there and not an exact zero.
    const double s1 = std::sin (pi / 1582.0);
    const auto first = ReverbEngine::crossfadeWeights (1);
    EXPECT_EQ (first.in, (float)std::sin (pi / 2.0 * s1 * s1));
    EXPECT_EQ (first.out, (float)std::cos (pi / 2.0 * s1 * s1));

    const auto last = ReverbEngine::crossfadeWeights (791);
    EXPECT_EQ (last.in, 1.0f);
    EXPECT_LT (last.out, 1e-16f);
    EXPECT_EQ (ReverbEngine::crossfadeWeights (900).in, 1.0f);

    float previous = 0.0f;
    for (int k = 1; k <= 791; ++k)
    {
        const auto w = ReverbEngine::crossfadeWeights (k);
        EXPECT_NEAR ((double)w.in * w.in + (double)w.out * w.out, 1.0, 1e-6) << k;
        EXPECT_GE (w.in, previous) << k;
        previous = w.in;
    }
}

namespace
{
/** Decay time from the impulse response's energy decay curve (backward integration),
    fitted between -5 and -25 dB and extrapolated to 60 dB. */
double measureDecaySeconds (int program, double rt, double rate)
{
    auto s = settingsFor (program);
    s.rt = rt;
    s.hf = 1.0;
    s.lf = 1.0;
    s.ampl = 0.0;
    s.delayMs = 0.0;
    auto e = makeEngine (rate, 1024, s);
    // At 1.6 rt an ideal decay is 96 dB down, so cutting the response there hardly bends the curve
    // between -5 and -25 dB. With rt 0.4 s the length is 1.14 s.
    const auto n = (size_t)((1.6 * rt + 0.5) * rate);
    std::vector<float> in (n, 0.0f);
    in[0] = 0.5f;
    const auto out = run (*e, in, {1024});
    std::vector<double> edc (n + 1, 0.0);
    // edc[i] is the energy from sample i to the end, so it cannot rise with i, and crossing relies
    // on that. The condition i-- > 0 visits n - 1 down to 0 without stepping the unsigned index
    // below zero.
    for (size_t i = n; i-- > 0;)
        edc[i] = edc[i + 1] + (double)out.left[i] * out.left[i] + (double)out.right[i] * out.right[i];
    const double total = edc[0];
    auto crossing = [&] (double db)
    {
        // The divisor is 10 because these are energies: -5 dB is 0.316 of the total and -25 dB is
        // 0.00316.
        const double level = total * std::pow (10.0, db / 10.0);
        for (size_t i = 0; i < n; ++i)
            if (edc[i] < level)
                return (double)i / rate;
        return (double)n / rate;
    };
    // The 20 dB between the crossings, times three, makes 60 dB: crossings at 0.2 s and 0.6 s give
    // 1.2 s.
    return 3.0 * (crossing (-25.0) - crossing (-5.0));
}
} // namespace

TEST (ReverbEngine, DecayFollowsRtTable)
{
    struct Case
    {
        int program;
        double rt;
    };
    const Case cases[] = {
        {0, sv::params::rtStepsS[2]}, {0, sv::params::rtStepsS[8]},  {0, sv::params::rtStepsS[13]},
        {1, sv::params::rtStepsM[1]}, {1, sv::params::rtStepsM[8]},  {1, sv::params::rtStepsM[12]},
        {2, sv::params::rtStepsL[0]}, {2, sv::params::rtStepsL[5]},  {3, sv::params::rtStepsE[1]},
        {3, sv::params::rtStepsE[7]}, {3, sv::params::rtStepsE[12]},
    };
    for (const auto& c : cases)
    {
        const double measured = measureDecaySeconds (c.program, c.rt, 48000.0);
        std::printf ("program %d rt %.2f s: measured %.3f s\n", c.program, c.rt, measured);
        // Each loop's law puts -60 dB at rt at low frequencies and hf 1 leaves the highs
        // almost undamped, so what remains is the fit's ripple from diffusion and modulation
        // (about 1-2 %) and the loop-gain floors at short times (up to +5 % in E at 0.4 s).
        EXPECT_NEAR (measured / c.rt, 1.0, 0.05) << "program " << c.program << " rt " << c.rt;
    }
}
