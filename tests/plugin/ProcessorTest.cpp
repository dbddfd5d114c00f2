/*
 * Drives a SolvaneProcessor the way a host does and compares what comes out with worked values or
 * with a second instance. A test sets parameters and, if needed, a bus layout, calls prepareToPlay
 * and then passes signals through run, which cuts them into processBlock calls. Besides the audio,
 * tests look at latency, meter, clip flag and internal state reached through
 * SolvaneProcessorTestAccess. Seeded noise makes every signal repeatable, so many comparisons can
 * ask for exact equality. The last test hashes the output of four configurations and checks the
 * hashes against a stored table.
 */
#include "plugin/SolvaneProcessor.h"

#include "params/FaderLaw.h"
#include "params/Levers.h"
#include "support/AllocationCounter.h"
#include "support/Fingerprint.h"
#include "support/SimdPaths.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

// Apart from trueStereo, the functions return references into the processor, so a test can bind
// one once and watch it move from chunk to chunk. trueStereo returns a copy and has to be asked
// again after each block.
struct SolvaneProcessorTestAccess
{
    static auto& sent (SolvaneProcessor& p) { return p.settingsSent; }
    static auto& lastKey (SolvaneProcessor& p) { return p.lastKey; }
    static bool trueStereo (SolvaneProcessor& p) { return p.trueStereoActive; }
    static auto& engineFade (SolvaneProcessor& p) { return p.engineFade; }
    static auto& ducker (SolvaneProcessor& p) { return p.ducker; }
    static auto& transformers (SolvaneProcessor& p) { return p.transformers; }
    static auto& engines (SolvaneProcessor& p) { return p.engines; }
};

namespace
{
using Access = SolvaneProcessorTestAccess;
using juce::AudioChannelSet;
using Signal = std::vector<std::vector<float>>;

// Takes the value in the parameter's own units, such as 150 for a width, and converts it to the 0
// to 1 scale that setValueNotifyingHost expects. An unknown id fails the test, but ASSERT_NE
// leaves only this helper, so the calling test carries on.
void setParam (SolvaneProcessor& p, const char* id, float plain)
{
    auto* parameter = p.parameters.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
}

// Stores straight into the atomic behind the parameter, without range limits, snapping or listener
// calls. That lets tests plant fractional, out-of-range and non-finite values, and change values
// while allocations are counted. The id must exist, since the pointer is not checked.
void setRaw (SolvaneProcessor& p, const char* id, float raw) { p.parameters.getRawParameterValue (id)->store (raw); }

// The tests call this before prepareToPlay, so preparation already sees the final layout. As in
// setParam, a refused layout fails the test but returns only from here.
void setLayout (SolvaneProcessor& p, const AudioChannelSet& in, const AudioChannelSet& out)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (in);
    layout.outputBuses.add (out);
    ASSERT_TRUE (p.setBusesLayout (layout));
}

// Values lie between -level and level. One generator fills the whole left channel and then the
// right, so the sides differ. Equal length and seed give equal signals, while another length also
// changes the right channel, because its draws start later.
Signal noise (int length, float level, int seed = 3)
{
    juce::Random random (seed);
    Signal x (2, std::vector<float> ((size_t)length));
    for (auto& channel : x)
        for (auto& v : channel)
            v = (random.nextFloat() * 2.0f - 1.0f) * level;
    return x;
}

Signal constant (int length, float left, float right)
{
    return {std::vector<float> ((size_t)length, left), std::vector<float> ((size_t)length, right)};
}

/** Processes a signal in calls of the given sizes (cycled); returns the output. */
Signal run (SolvaneProcessor& p, const Signal& in, std::vector<int> sizes, int channels = 2)
{
    // The left channel sets the length for both. Channels must be 1 or 2, as the input holds two;
    // with 1, the right output keeps the zeros it is filled with here.
    const int length = (int)in[0].size();
    Signal out (2, std::vector<float> ((size_t)length, 0.0f));
    juce::AudioBuffer<float> buffer (channels, length);
    juce::MidiBuffer midi;
    // Local to the call, so the cycle of sizes starts afresh each time run is called. The
    // processor's state does carry over, which is how tests split one signal over several calls.
    size_t next = 0;
    for (int pos = 0; pos < length;)
    {
        // The last call is cut to what is left: 1000 samples in blocks of 512 go in as 512 and
        // 488. The list must not be empty, and its sizes must be positive for the loop to advance.
        const int n = std::min (sizes[next++ % sizes.size()], length - pos);
        // Changes only the visible size: the last argument keeps the memory allocated at full
        // length. Contents need not survive, as every sample is written again below.
        buffer.setSize (channels, n, false, false, true);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < n; ++i)
                buffer.setSample (c, i, in[(size_t)c][(size_t)(pos + i)]);
        p.processBlock (buffer, midi);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < n; ++i)
                out[(size_t)c][(size_t)(pos + i)] = buffer.getSample (c, i);
        pos += n;
    }
    return out;
}

Signal run (SolvaneProcessor& p, const Signal& in, int block) { return run (p, in, std::vector<int>{block}); }

// Counts only notifications that carry the latency flag, so parameter changes and other processor
// changes leave the count alone.
struct LatencyCounter : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.latencyChanged)
            ++count;
    }
    int count = 0;
};

// Each layout is only asked about, not applied, so one processor serves all the cases and none
// depends on the one before it.
TEST (Processor, AcceptsExactlyMonoToMonoMonoToStereoAndStereoToStereo)
{
    SolvaneProcessor p;
    const auto mono = AudioChannelSet::mono();
    const auto stereo = AudioChannelSet::stereo();
    const auto none = AudioChannelSet::disabled();
    const struct
    {
        AudioChannelSet in, out;
        bool accepted;
    } cases[]{{mono, mono, true},
              {mono, stereo, true},
              {stereo, stereo, true},
              {stereo, mono, false},
              {none, stereo, false},
              {stereo, none, false},
              {AudioChannelSet::quadraphonic(), AudioChannelSet::quadraphonic(), false},
              {mono, AudioChannelSet::createLCR(), false}};

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (p.checkBusesLayoutSupported (layout), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

TEST (Processor, FixedAnswersToTheHost)
{
    SolvaneProcessor p;
    EXPECT_EQ (p.getName(), "SOLVANE");
    EXPECT_DOUBLE_EQ (p.getTailLengthSeconds(), 21.0);
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getProgramName (0), "Default");
    EXPECT_EQ (p.getTotalNumInputChannels(), 2);
    EXPECT_EQ (p.getTotalNumOutputChannels(), 2);
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getParameters().size(), 22);
    // Read before any prepareToPlay, so these are the values set at construction. Later tests
    // build on this full scale, for instance as the burst level that huge samples are compared
    // with.
    EXPECT_EQ (p.meterCalIndex.load(), 2);
    EXPECT_FLOAT_EQ (p.fullScaleGain.load(), 0.35523435f);
}

TEST (Processor, ReportsTheLatencyOfEachRateOnlyWhenItChanges)
{
    SolvaneProcessor p;
    LatencyCounter counter;
    p.addListener (&counter);

    p.prepareToPlay (48000.0, 512);
    EXPECT_EQ (p.getLatencySamples(), 50);
    EXPECT_EQ (counter.count, 1);

    // Neither repeating the preparation nor changing only the block size may notify again: the
    // latency follows the rate, not the block.
    p.prepareToPlay (48000.0, 512);
    p.prepareToPlay (48000.0, 64);
    EXPECT_EQ (counter.count, 1);

    const struct
    {
        // Neighbouring rows differ in latency, and the first differs from the 50 samples in force,
        // so every row must notify exactly once. The final return to 48000 shows that a value
        // reported earlier is reported again once it differs from the current one.
        double rate;
        int latency;
    } cases[]{{44100.0, 49}, {88200.0, 70}, {96000.0, 76}, {192000.0, 138}, {48000.0, 50}};
    int expectedCount = 1;
    for (const auto& c : cases)
    {
        p.prepareToPlay (c.rate, 256);
        EXPECT_EQ (p.getLatencySamples(), c.latency) << c.rate;
        EXPECT_EQ (counter.count, ++expectedCount) << c.rate;
    }
    // The counter is declared after the processor and so is destroyed first. Removing it here
    // keeps the processor from holding a pointer to a dead listener.
    p.removeListener (&counter);
}

TEST (Processor, UnpreparedOrWithAnUnusableRateOutputsSilence)
{
    for (double rate :
         {0.0, -48000.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
    {
        SolvaneProcessor fresh;
        fresh.prepareToPlay (rate, 512);
        const auto out = run (fresh, noise (1000, 0.5f), 512);
        for (const auto& channel : out)
            for (float v : channel)
                ASSERT_EQ (v, 0.0f) << rate;

        // A good preparation followed by an unusable rate must not leave the old one in force:
        // latency falls back to 0 and the output is silent, just as for the fresh processor.
        SolvaneProcessor wasPrepared;
        wasPrepared.prepareToPlay (48000.0, 512);
        ASSERT_GT (wasPrepared.getLatencySamples(), 0);
        wasPrepared.prepareToPlay (rate, 512);
        EXPECT_EQ (wasPrepared.getLatencySamples(), 0) << rate;
        const auto out2 = run (wasPrepared, noise (1000, 0.5f), 512);
        for (const auto& channel : out2)
            for (float v : channel)
                ASSERT_EQ (v, 0.0f) << rate;
    }
}

TEST (Processor, PowerOffAndHostBypassGiveTheInputDelayedByTheLatency)
{
    const int length = 4000;
    const auto in = noise (length, 0.8f);

    for (bool hostBypass : {false, true})
        for (bool monoIn : {false, true})
        {
            SolvaneProcessor p;
            if (monoIn)
                setLayout (p, AudioChannelSet::mono(), AudioChannelSet::stereo());
            // Gains and pan are moved off their defaults so that the exact comparison below would
            // fail if any of them touched the passed-through signal.
            setParam (p, "inputGain", 0.3f);
            setParam (p, "outputGain", 0.9f);
            setParam (p, "pan", -0.7f);
            if (!hostBypass)
                setParam (p, "power", 0.0f);
            p.prepareToPlay (48000.0, 300);
            const int latency = p.getLatencySamples();
            ASSERT_EQ (latency, 50);

            Signal out (2, std::vector<float> ((size_t)length));
            // Blocks of 1000 are larger than the 300 prepared for, so the delay also has to hold
            // across the chunks within one call.
            juce::AudioBuffer<float> buffer (2, 1000);
            juce::MidiBuffer midi;
            for (int pos = 0; pos < length; pos += 1000)
            {
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < 1000; ++i)
                        buffer.setSample (c, i, in[(size_t)c][(size_t)(pos + i)]);
                if (hostBypass)
                    p.processBlockBypassed (buffer, midi);
                else
                    p.processBlock (buffer, midi);
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < 1000; ++i)
                        out[(size_t)c][(size_t)(pos + i)] = buffer.getSample (c, i);
            }

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < length; ++i)
                {
                    // With a mono input the second buffer channel still carries different noise on
                    // the way in. Both outputs must nevertheless equal the first channel, so
                    // leftover data in an output-only channel may not leak through.
                    const auto& source = in[monoIn ? 0u : (size_t)c];
                    const float expected = i < latency ? 0.0f : source[(size_t)(i - latency)];
                    ASSERT_EQ (out[(size_t)c][(size_t)i], expected)
                        << (hostBypass ? "bypass" : "power off") << (monoIn ? " mono in" : "") << " ch " << c << " i "
                        << i;
                }
        }
}

TEST (Processor, DryPathWithMixZeroIsTheGainedMonoMeanAlignedWithItsGain)
{
    const int length = 6000;
    const auto in = noise (length, 0.5f);
    SolvaneProcessor p;
    setParam (p, "mix", 0.0f);
    setParam (p, "inputGain", 0.6f);
    setParam (p, "outputGain", 0.7f);
    p.prepareToPlay (48000.0, 512);
    const int latency = p.getLatencySamples();
    // g1 and g2 are the input gains before and after the change, while out stays fixed for the
    // whole test. Expected samples are the mean of left and right times the input gain times out.
    const float g1 = sv::params::faderGain (0.6f);
    const float g2 = sv::params::faderGain (0.5f);
    const float out = sv::params::faderGain (0.7f);

    auto first = run (p, Signal{{in[0].begin(), in[0].begin() + 3000}, {in[1].begin(), in[1].begin() + 3000}}, 512);
    setParam (p, "inputGain", 0.5f);
    auto second = run (p, Signal{{in[0].begin() + 3000, in[0].end()}, {in[1].begin() + 3000, in[1].end()}}, 512);

    // Joins the two runs into one time line, so that index 3000 is the first sample processed
    // after the gain change.
    const auto outputAt = [&] (int c, int i)
    { return i < 3000 ? first[(size_t)c][(size_t)i] : second[(size_t)c][(size_t)(i - 3000)]; };
    const auto meanAt = [&] (int i) { return (in[0][(size_t)i] + in[1][(size_t)i]) * 0.5f; };

    for (int i = 0; i < latency; ++i)
        ASSERT_EQ (outputAt (0, i), 0.0f);
    // The old gain holds until the first sample written after the change leaves the line.
    for (int i = latency; i < 3000 + latency; ++i)
        for (int c = 0; c < 2; ++c)
            ASSERT_NEAR (outputAt (c, i), meanAt (i - latency) * g1 * out, 2e-6f) << i;
    // Checking resumes at 3000 + 50 + 960 = 4010. The 50 samples are the latency and the 960 are
    // 20 ms at 48 kHz, left for the gain to glide; values within the glide are not checked.
    for (int i = 3000 + latency + 960; i < length; ++i)
        for (int c = 0; c < 2; ++c)
            ASSERT_NEAR (outputAt (c, i), meanAt (i - latency) * g2 * out, 2e-6f) << i;
}

TEST (Processor, MonoToStereoDryIsTheSingleInputOnBothSides)
{
    SolvaneProcessor p;
    setLayout (p, AudioChannelSet::mono(), AudioChannelSet::stereo());
    setParam (p, "mix", 0.0f);
    // True stereo is requested but cannot take effect with a single input, neither at
    // prepareToPlay nor after 2000 samples of audio.
    setParam (p, "trueStereo", 1.0f);
    p.prepareToPlay (44100.0, 128);
    EXPECT_FALSE (Access::trueStereo (p));
    const int latency = p.getLatencySamples();
    const auto in = noise (2000, 0.5f);
    const auto out = run (p, in, 128);
    for (int i = latency; i < 2000; ++i)
    {
        ASSERT_NEAR (out[0][(size_t)i], in[0][(size_t)(i - latency)], 1e-6f);
        // Exact equality between the sides, although run puts different noise into the second
        // channel: only the first may be heard.
        ASSERT_EQ (out[0][(size_t)i], out[1][(size_t)i]);
    }
    EXPECT_FALSE (Access::trueStereo (p));
}

TEST (Processor, VuMeterUpdatesOncePerChunkWithTheChunkLength)
{
    const double rate = 48000.0;
    const double tau = 0.045180726796388626 * rate;
    const double v = 0.5 * sv::params::faderGain (sv::params::gainDefaultPosition);

    // Models the meter as two one-pole smoothers in series, stepped once per chunk with a
    // coefficient that depends on the chunk length. The second stage takes the first stage's new
    // value, so the order of the two updates matters. At 48 kHz tau is about 2168.7 samples, and a
    // chunk of 256 gives a of about 0.111.
    const auto expectedAfter = [&] (std::vector<int> chunks)
    {
        double s1 = 0.0, s2 = 0.0;
        for (int n : chunks)
        {
            const double a = 1.0 - std::exp (-n / tau);
            s1 = v * a + s1 * (1.0 - a);
            s2 = s2 * (1.0 - a) + s1 * a;
        }
        return s2;
    };

    {
        SolvaneProcessor p;
        p.prepareToPlay (rate, 256);
        // One call of 600 with a prepared block of 256 is split into 256, 256 and 88, and the
        // meter steps three times. A single step of 600 would give another value.
        run (p, constant (600, 0.5f, 0.5f), 600);
        EXPECT_NEAR (p.meterLevel.load(), expectedAfter ({256, 256, 88}), 1e-6);
    }
    {
        // From rest, k equal chunks give v (1 - b^k (1 + k a)).
        SolvaneProcessor p;
        p.prepareToPlay (rate, 256);
        run (p, constant (256, 0.5f, 0.5f), 256);
        // In the formula above, b is 1 - a. For one chunk it reduces to v (1 - (1 - a)(1 + a)) = v
        // a a, the first expectation; the four further chunks make k = 5 in the second.
        const double a = 1.0 - std::exp (-256.0 / tau);
        EXPECT_NEAR (p.meterLevel.load(), v * a * a, 1e-7);
        run (p, constant (256 * 4, 0.5f, 0.5f), 256);
        EXPECT_NEAR (p.meterLevel.load(), v * (1.0 - std::pow (1.0 - a, 5) * (1.0 + 5 * a)), 1e-6);
    }
}

TEST (Processor, ClipFlagAtTheThresholdOrOnAnEngineReport)
{
    const struct
    {
        float level;
        float fullScale;
        bool clipped;
    } cases[]{{0.999f, 8.0f, true}, {0.9989f, 8.0f, false}, {0.5f, 0.35523435f, true}, {0.2f, 0.35523435f, false}};

    for (const auto& c : cases)
    {
        SolvaneProcessor p;
        p.fullScaleGain.store (c.fullScale);
        p.prepareToPlay (48000.0, 512);
        run (p, constant (2048, c.level, c.level), 512);
        EXPECT_EQ (p.clipFlag.load(), c.clipped) << c.level << " at full scale " << c.fullScale;
    }
}

TEST (Processor, OnlyProgramLeverAndSixteenBitChangesReachTheEngines)
{
    SolvaneProcessor p;
    p.prepareToPlay (48000.0, 64);
    auto& sent = Access::sent (p);
    // prepareToPlay itself sends the settings once to engine 0. Engine 1 gets nothing while true
    // stereo is off, and the count is still 0 at the end of the test.
    EXPECT_EQ (sent[0], 1u);
    EXPECT_EQ (sent[1], 0u);

    const auto chunk = [&] { run (p, constant (64, 0.0f, 0.0f), 64); };
    chunk();
    EXPECT_EQ (sent[0], 1u);

    const struct
    {
        const char* id;
        float value;
    } quiet[]{{"mix", 0.3f},           {"inputGain", 0.2f},
              {"outputGain", 0.9f},    {"pan", 0.5f},
              {"stereoWidth", 170.0f}, {"power", 0.0f},
              {"transformer", 0.0f},   {"duckEnabled", 1.0f},
              {"duckRangeDb", -30.0f}, {"duckThresholdDb", -5.0f},
              {"duckAttackMs", 1.0f},  {"duckReleaseMs", 900.0f},
              {"link", 0.0f}};
    for (const auto& q : quiet)
    {
        setParam (p, q.id, q.value);
        chunk();
        EXPECT_EQ (sent[0], 1u) << q.id;
    }

    const struct
    {
        const char* id;
        float value;
    } loud[]{{"rt", 9.0f}, {"lowpass", 3.0f}, {"delay", 500.0f},    {"ampl", 2.0f},
             {"lf", 1.0f}, {"hf", 2.0f},      {"sixteenBit", 0.0f}, {"program", 2.0f}};
    // Each of the eight changes adds exactly one, ending at 9. The second chunk after each change
    // shows that an unchanged key is not sent again.
    std::uint64_t expected = 1;
    for (const auto& l : loud)
    {
        setParam (p, l.id, l.value);
        chunk();
        EXPECT_EQ (sent[0], ++expected) << l.id;
        chunk();
        EXPECT_EQ (sent[0], expected) << l.id << " repeated";
    }
    EXPECT_EQ (sent[1], 0u);

    // A fractional raw value that rounds to the same step sends nothing.
    setRaw (p, "rt", 9.3f);
    chunk();
    EXPECT_EQ (sent[0], expected);
}

TEST (Processor, KeyAndSettingsFollowTheTables)
{
    using K = SolvaneProcessor::SettingsKey;
    SolvaneProcessor p;
    p.prepareToPlay (48000.0, 64);
    auto& lastKey = Access::lastKey (p);
    const auto chunk = [&] { run (p, constant (64, 0.0f, 0.0f), 64); };

    // The key holds the program, the 16-bit flag and six steps. As the checks below show, the
    // steps run in the order lowpass, delay, ampl, lf, rt, hf.
    EXPECT_EQ (lastKey, (K{0, true, {7, 10, 8, 9, 8, 8}}));

    setParam (p, "rt", 9.0f);
    chunk();
    EXPECT_EQ (lastKey.steps[4], 9);
    EXPECT_DOUBLE_EQ (SolvaneProcessor::settingsFor (lastKey).rt, 1.2);

    setParam (p, "hf", 10.0f);
    chunk();
    // Program 0 has no hf step 10, so the key is limited to 9 while the parameter itself keeps 10.
    EXPECT_EQ (lastKey.steps[5], 9);
    EXPECT_DOUBLE_EQ (SolvaneProcessor::settingsFor (lastKey).hf, 1.0);

    setParam (p, "program", 4.0f);
    chunk();
    EXPECT_EQ (lastKey.program, 4);
    // The limit depends on the program, and the key is derived from the parameters afresh: with
    // program 4 the stored 10 comes through without hf being set again.
    EXPECT_EQ (lastKey.steps[5], 10);
    const auto n = SolvaneProcessor::settingsFor (lastKey);
    EXPECT_DOUBLE_EQ (n.hf, 2.0);
    // Program 4 reads the same steps differently. rt is 0 although its step is 9, ampl step 8
    // means 0.4 instead of 80, and lf looks up nEarlySteps instead of lfStepsX.
    EXPECT_DOUBLE_EQ (n.rt, 0.0);
    EXPECT_DOUBLE_EQ (n.ampl, 8 * 0.05);
    EXPECT_DOUBLE_EQ (n.lf, sv::params::nEarlySteps[9]);
    EXPECT_EQ (n.steps, lastKey.steps);

    // Programs 0 to 3 give the same values for lowpass, delay, ampl and lf from equal steps; the
    // rt table is chosen by program.
    for (int program = 0; program < 4; ++program)
    {
        const auto s = SolvaneProcessor::settingsFor (K{program, false, {7, 10, 8, 9, 8, 8}});
        EXPECT_DOUBLE_EQ (s.ampl, 80.0);
        EXPECT_DOUBLE_EQ (s.lf, sv::params::lfStepsX[9]);
        EXPECT_DOUBLE_EQ (s.lowpassKHz, 12.0);
        EXPECT_DOUBLE_EQ (s.delayMs, 10.0);
        EXPECT_DOUBLE_EQ (s.rt, sv::params::rtStepsFor (static_cast<sv::params::Program> (program))[8]);
    }

    // No block is run here, as currentKey reads the raw values directly. Results are held to the
    // valid range: 2000 becomes delay step 999, -3 becomes lowpass step 0 and 4.6 stays at program
    // 4. The halfway value 2.5 gives 2, not 3.
    setRaw (p, "program", 4.6f);
    setRaw (p, "delay", 2000.0f);
    setRaw (p, "lowpass", -3.0f);
    EXPECT_EQ (p.currentKey().program, 4);
    EXPECT_EQ (p.currentKey().steps[1], 999);
    EXPECT_EQ (p.currentKey().steps[0], 0);
    setRaw (p, "program", 2.5f);
    EXPECT_EQ (p.currentKey().program, 2);

    // A non-finite value counts as the parameter's default.
    setRaw (p, "rt", std::numeric_limits<float>::quiet_NaN());
    setRaw (p, "sixteenBit", std::numeric_limits<float>::infinity());
    // The last finite rt was 9, so an 8 proves that the default is used and not the previous
    // value.
    EXPECT_EQ (p.currentKey().steps[4], 8);
    EXPECT_TRUE (p.currentKey().sixteenBit);
}

TEST (Processor, DuckerAndCalibrationReachTheAudioRoadAtTheNextChunk)
{
    SolvaneProcessor p;
    p.prepareToPlay (48000.0, 64);
    const auto chunk = [&] { run (p, constant (64, 0.0f, 0.0f), 64); };
    // This is 10 to the power -10/20, a range of -10 dB. Setting the range to 0 dB must give a
    // gain of exactly 1.
    EXPECT_FLOAT_EQ (Access::ducker (p).rangeGain, 0.31622776f);
    setParam (p, "duckRangeDb", 0.0f);
    chunk();
    EXPECT_EQ (Access::ducker (p).rangeGain, 1.0f);

    p.fullScaleGain.store (0.5f);
    // Storing the calibration alone changes nothing in the transformers. They take it over when
    // the next chunk is processed, and both of them do.
    EXPECT_FLOAT_EQ (Access::transformers (p)[1].fullScale, 0.35523435f);
    chunk();
    EXPECT_EQ (Access::transformers (p)[0].fullScale, 0.5f);
    EXPECT_EQ (Access::transformers (p)[1].fullScale, 0.5f);
}

TEST (Processor, TrueStereoSwitchFadesTheWetOutAndInAndCrossfadesTheDry)
{
    SolvaneProcessor p;
    setParam (p, "mix", 0.0f);
    p.prepareToPlay (48000.0, 48);
    const int latency = p.getLatencySamples();
    auto& sent = Access::sent (p);
    // Twenty chunks of a left-only signal fill the delay line, so from here on the input is
    // constant and any movement in the output comes from the switch itself.
    run (p, constant (48 * 20, 1.0f, 0.0f), 48);
    ASSERT_EQ (sent[0], 1u);

    setParam (p, "trueStereo", 1.0f);
    Signal out (2);
    int switchChunk = -1;
    for (int k = 0; k < 30; ++k)
    {
        const auto o = run (p, constant (48, 1.0f, 0.0f), 48);
        for (int c = 0; c < 2; ++c)
            out[(size_t)c].insert (out[(size_t)c].end(), o[(size_t)c].begin(), o[(size_t)c].end());
        if (switchChunk < 0 && Access::trueStereo (p))
        {
            // Engine 1 gets the settings once before its reset, once with the engine set.
            switchChunk = k;
            EXPECT_EQ (sent[0], 2u);
            EXPECT_EQ (sent[1], 2u);
        }
        // Five chunks of 48 are 240 samples, half of the 480-sample fade-out, hence 0.5.
        if (k == 4)
            EXPECT_NEAR (Access::engineFade (p).getCurrentValue(), 0.5f, 1e-5f);
    }
    // 480 samples of fade-out end with chunk 9; chunk 10 switches and fades back in over 480.
    EXPECT_EQ (switchChunk, 10);
    EXPECT_FLOAT_EQ (Access::engineFade (p).getCurrentValue(), 1.0f);
    EXPECT_FALSE (Access::engineFade (p).isSmoothing());
    EXPECT_EQ (sent[0], 2u);
    EXPECT_EQ (sent[1], 2u);

    // The dry pair moves from the mono mean (0.5, 0.5) to (1, 0) over 960 samples.
    const auto pan = sv::dsp::panLaw (0.0f);
    for (int i : {0, 239, 479, 719, 958})
    {
        // The dry ramp starts with the first sample after the change and does not wait for the
        // engine switch in chunk 10. At i = 479, t is 0.5, which gives 0.75 on the left and 0.25
        // on the right before the pan gains.
        const float t = (float)(i + 1) / 960.0f;
        EXPECT_NEAR (out[0][(size_t)i], (0.5f + 0.5f * t) * pan.left, 1e-5f) << i;
        EXPECT_NEAR (out[1][(size_t)i], (0.5f - 0.5f * t) * pan.right, 1e-5f) << i;
    }
    for (size_t i = 960; i < out[0].size(); ++i)
    {
        ASSERT_NEAR (out[0][i], pan.left, 1e-6f);
        ASSERT_NEAR (out[1][i], 0.0f, 1e-6f);
    }
    (void)latency;

    // Switching off and back before the fade-out ends turns the fade round without a switch.
    setParam (p, "trueStereo", 0.0f);
    // Three chunks are 144 of the 480 fade-out samples, so the switch point is not reached. The
    // unchanged count for engine 1 afterwards shows that it was not started a second time.
    run (p, constant (48 * 3, 1.0f, 0.0f), 48);
    setParam (p, "trueStereo", 1.0f);
    run (p, constant (48 * 30, 1.0f, 0.0f), 48);
    EXPECT_TRUE (Access::trueStereo (p));
    EXPECT_EQ (sent[1], 2u);
    EXPECT_FLOAT_EQ (Access::engineFade (p).getCurrentValue(), 1.0f);
}

TEST (Processor, EngineOneStartsInTheCurrentProgramWithoutACrossfade)
{
    SolvaneProcessor p;
    setParam (p, "program", 2.0f);
    p.prepareToPlay (48000.0, 48);
    run (p, noise (48 * 20, 0.3f), 48);
    auto& engine1 = Access::engines (p)[1];
    ASSERT_EQ (engine1.currentProgramIndex(), 0); // idle since construction

    setParam (p, "trueStereo", 1.0f);
    // Stops at the chunk in which the switch happens, so the checks below see engine 1 straight
    // after its start, before a crossfade would have had time to run out. The limit of 30 chunks
    // ends the loop if the switch never comes.
    for (int k = 0; k < 30 && !Access::trueStereo (p); ++k)
        run (p, noise (48, 0.3f), 48);
    ASSERT_TRUE (Access::trueStereo (p));
    EXPECT_EQ (engine1.currentProgramIndex(), 2);
    EXPECT_EQ (engine1.crossfadeRemaining(), 0);
    EXPECT_FALSE (engine1.switchWaiting());
}

TEST (Processor, ResetSilencesWhatSoundsAsAFreshPrepareWould)
{
    const auto configure = [] (SolvaneProcessor& p)
    {
        setParam (p, "program", 2.0f);
        setParam (p, "rt", 12.0f);
        setParam (p, "mix", 0.7f);
        setParam (p, "stereoWidth", 150.0f);
        setParam (p, "duckEnabled", 1.0f);
        setParam (p, "trueStereo", 1.0f);
    };

    SolvaneProcessor used;
    configure (used);
    // Playing starts without true stereo, so that turning it on later leaves a switch pending.
    // Both processors still end up with the same parameter values, which the comparison needs.
    setParam (used, "trueStereo", 0.0f);
    used.prepareToPlay (48000.0, 256);
    run (used, noise (24000, 0.5f), 256);
    // Ramps mid-way and a true-stereo switch waiting when the host stops.
    setParam (used, "outputGain", 0.4f);
    setParam (used, "trueStereo", 1.0f);
    // 300 samples are fewer than the 480 of the fade-out, so the switch is still waiting when
    // reset is called, as the next line checks.
    run (used, noise (300, 0.5f), 300);
    ASSERT_FALSE (Access::trueStereo (used));
    {
        // The inner block limits the count to reset, which must not allocate.
        sv::test::AllocationScope scope;
        used.reset();
        EXPECT_EQ (scope.count(), 0u);
    }
    EXPECT_EQ (used.meterLevel.load(), 0.0f);
    EXPECT_FALSE (used.clipFlag.load());
    EXPECT_EQ (used.parameters.getRawParameterValue ("rt")->load(), 12.0f);

    SolvaneProcessor fresh;
    configure (fresh);
    setParam (fresh, "outputGain", 0.4f);
    fresh.prepareToPlay (48000.0, 256);

    const auto quiet = constant (24000, 0.0f, 0.0f);
    // Silent input lets anything left over show: a tail, a ramp still under way or a different
    // noise sequence would break the exact match with the fresh processor.
    const auto a = run (used, quiet, 256);
    const auto b = run (fresh, quiet, 256);
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < a[c].size(); ++i)
            ASSERT_EQ (a[c][i], b[c][i]) << "channel " << c << ", sample " << i;
    EXPECT_NE (std::abs (a[0][1000]) + std::abs (a[0][20000]), 0.0f); // the 16-bit noise

    SolvaneProcessor unprepared;
    // A reset before any preparation must be harmless and leave the output silent.
    unprepared.reset();
    EXPECT_EQ (run (unprepared, noise (100, 0.5f), 100), constant (100, 0.0f, 0.0f));
}

TEST (Processor, AStateRestoredBeforeTheFirstBlockRendersAsOneRestoredBeforePreparing)
{
    SolvaneProcessor source;
    setParam (source, "program", 2.0f);
    setParam (source, "rt", 12.0f);
    setParam (source, "mix", 0.5f);
    setParam (source, "stereoWidth", 150.0f);
    setParam (source, "outputGain", 0.6f);
    setParam (source, "trueStereo", 1.0f);
    juce::MemoryBlock state;
    // The source is never prepared; it only supplies a state that differs from the defaults. All
    // the processors below restore this same block.
    source.getStateInformation (state);
    const auto restore = [&state] (SolvaneProcessor& p)
    { p.setStateInformation (state.getData(), (int)state.getSize()); };
    const auto in = noise (24000, 0.3f);

    SolvaneProcessor before;
    restore (before);
    before.prepareToPlay (48000.0, 512);
    const auto expected = run (before, in, 512);

    SolvaneProcessor after;
    after.prepareToPlay (48000.0, 512);
    restore (after);
    EXPECT_EQ (run (after, in, 512), expected);

    // After reset, the earlier audio no longer counts as having sounded: a state restored now
    // takes effect at once, just as on a processor that has not played yet.
    SolvaneProcessor afterReset;
    afterReset.prepareToPlay (48000.0, 512);
    run (afterReset, noise (2048, 0.3f), 512);
    afterReset.reset();
    restore (afterReset);
    EXPECT_EQ (run (afterReset, in, 512), expected);

    // Once a block has sounded, a restored state is a change while playing: it crossfades.
    SolvaneProcessor playing;
    playing.prepareToPlay (48000.0, 512);
    run (playing, constant (512, 0.0f, 0.0f), 512);
    restore (playing);
    EXPECT_NE (run (playing, in, 512), expected);
}

TEST (Processor, AMaximumBlockBeyondTheLargestIsProcessedInChunksOfIt)
{
    const auto in = noise (3000, 0.3f);
    SolvaneProcessor reference;
    reference.prepareToPlay (48000.0, 512);
    const auto expected = run (reference, in, 3000);

    // One above the limit and the largest int must both prepare normally and keep the latency. The
    // reference uses blocks of 512, so equality also relies on the output not depending on how
    // calls are chunked.
    for (int block : {SolvaneProcessor::maxPreparedBlock + 1, std::numeric_limits<int>::max()})
    {
        SolvaneProcessor p;
        p.prepareToPlay (48000.0, block);
        EXPECT_EQ (p.getLatencySamples(), reference.getLatencySamples()) << block;
        EXPECT_EQ (run (p, in, 3000), expected) << block;
    }
}

TEST (Processor, EveryChunkingGivesTheSameAudioBitForBit)
{
    const auto in = noise (4096, 0.3f, 11);
    const auto configure = [] (SolvaneProcessor& p, bool trueStereo)
    {
        setParam (p, "trueStereo", trueStereo ? 1.0f : 0.0f);
        setParam (p, "stereoWidth", 150.0f);
        setParam (p, "duckEnabled", 1.0f);
        setParam (p, "duckThresholdDb", -30.0f);
        setParam (p, "mix", 0.6f);
        setParam (p, "program", 1.0f);
        p.prepareToPlay (48000.0, 512);
    };

    for (bool trueStereo : {false, true})
    {
        SolvaneProcessor one, many;
        configure (one, trueStereo);
        configure (many, trueStereo);
        const auto a = run (one, in, 4096);
        // The cycle 1, 7, 64, 512 repeats until the signal ends, against one call that is split
        // into chunks of 512. Only the audio is compared, as the meter steps once per chunk and
        // does depend on the split.
        const auto b = run (many, in, std::vector<int>{1, 7, 64, 512});
        double energy = 0.0;
        for (int c = 0; c < 2; ++c)
            for (size_t i = 0; i < 4096; ++i)
            {
                ASSERT_EQ (a[(size_t)c][i], b[(size_t)c][i]) << "true stereo " << trueStereo << " ch " << c << " " << i;
                energy += a[(size_t)c][i] * a[(size_t)c][i];
            }
        // Guards against two silent outputs passing as equal.
        EXPECT_GT (energy, 0.0);
    }
}

TEST (Processor, EverySimdPathGivesTheBaselinesAudio)
{
    // Calls of odd lengths, with parameters moving between them so that ramps run across and
    // within the chunks; every instruction-set path against the baseline, bit for bit.
    const auto in = noise (6000, 0.4f, 17);
    const auto render = [&in] (sv::dsp::SimdPath path, int config)
    {
        // Declared before the processor and so destroyed after it: construction, preparation and
        // processing all run while the path is forced.
        const sv::test::ForcedSimdPath forced (path);
        SolvaneProcessor p;
        setLayout (p, AudioChannelSet::stereo(), AudioChannelSet::stereo());
        setParam (p, "trueStereo", config == 1 ? 1.0f : 0.0f);
        // Configuration 0 keeps the defaults, 1 has true stereo with width, ducker, mix and pan
        // changed, and 2 has the same changes without true stereo.
        if (config >= 1)
        {
            setParam (p, "stereoWidth", 150.0f);
            setParam (p, "duckEnabled", 1.0f);
            setParam (p, "duckThresholdDb", -30.0f);
            setParam (p, "mix", 0.6f);
            setParam (p, "pan", -0.4f);
        }
        p.prepareToPlay (48000.0, 256);
        Signal out (2);
        // The 300 exceeds the prepared 256 and is split again into 256 and 44. The cycle restarts
        // with each part of 1500 samples, whose last call is cut to 112.
        const std::vector<int> sizes = {1, 3, 200, 17, 256, 300, 5, 129};
        for (int part = 0; part < 4; ++part)
        {
            const Signal slice = {std::vector<float> (in[0].begin() + part * 1500, in[0].begin() + (part + 1) * 1500),
                                  std::vector<float> (in[1].begin() + part * 1500, in[1].begin() + (part + 1) * 1500)};
            const auto rendered = run (p, slice, sizes);
            for (size_t c = 0; c < 2; ++c)
                out[c].insert (out[c].end(), rendered[c].begin(), rendered[c].end());
            // Set after a part has been rendered, so the changes are heard in the next one. Three
            // of the four sets reach the audio, with mix at 0.3, 0.5 and 0.7.
            setParam (p, "mix", 0.3f + 0.2f * (float)part);
            setParam (p, "outputGain", 0.6f + 0.05f * (float)part);
            setParam (p, "transformer", part % 2 == 0 ? 0.0f : 1.0f);
            setParam (p, "stereoWidth", part == 1 ? 100.0f : 180.0f);
        }
        return out;
    };

    for (int config = 0; config < 3; ++config)
    {
        SCOPED_TRACE (config);
        const auto expected = render (sv::dsp::SimdPath::baseline, config);
        for (const auto path : sv::test::availableSimdPaths())
        {
            SCOPED_TRACE ((int)path);
            const auto actual = render (path, config);
            for (size_t c = 0; c < 2; ++c)
                for (size_t i = 0; i < expected[c].size(); ++i)
                    ASSERT_EQ (std::bit_cast<std::uint32_t> (actual[c][i]),
                               std::bit_cast<std::uint32_t> (expected[c][i]))
                        << "channel " << c << " sample " << i;
        }
    }
}

TEST (Processor, EmptyBlocksChangeNothing)
{
    const auto in = noise (2048, 0.3f);
    SolvaneProcessor a, b;
    a.prepareToPlay (48000.0, 256);
    b.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> empty (2, 0);
    juce::AudioBuffer<float> noChannels (0, 64);
    juce::MidiBuffer midi;
    // One buffer has channels but no samples, the other samples but no channels. Neither may
    // advance any state that the following audio depends on, so both processors must render the
    // same.
    b.processBlock (empty, midi);
    b.processBlock (noChannels, midi);
    EXPECT_EQ (run (a, in, 256), run (b, in, 256));
}

TEST (Processor, NeverAllocatesOnTheAudioThread)
{
    SolvaneProcessor p;
    p.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 1000);
    juce::MidiBuffer midi;
    const auto in = noise (1000, 0.5f);
    const auto block = [&]
    {
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, in[(size_t)c].data(), 1000);
        p.processBlock (buffer, midi);
    };
    // Runs before the scope opens, so only allocations from the second block on are counted.
    block();

    sv::test::AllocationScope scope;
    for (int k = 0; k < 40; ++k)
    {
        // Raw stores are used because a notifying change could allocate in the listeners and be
        // counted with the processor's own work.
        if (k == 2)
            setRaw (p, "rt", 12.0f);
        if (k == 4)
            setRaw (p, "program", 3.0f);
        if (k == 6)
            setRaw (p, "trueStereo", 1.0f);
        if (k == 20)
            setRaw (p, "stereoWidth", 40.0f);
        if (k == 30)
            setRaw (p, "power", 0.0f);
        block();
        // Alternating with the bypass in every round covers the moves between the two paths too.
        // The buffer is refilled by block before each processBlock call, so its contents here do
        // not matter later.
        p.processBlockBypassed (buffer, midi);
    }
    EXPECT_EQ (scope.count(), 0u);
    // Confirms that the switch to true stereo did complete, and so was part of the counted work.
    EXPECT_TRUE (Access::trueStereo (p));
}

TEST (Processor, NonFiniteInputPoisonsNeitherTheMeterNorTheOutput)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Wet only, an even blend and dry only, so that neither path can hide a non-finite value
    // behind the other.
    for (float mix : {1.0f, 0.5f, 0.0f})
    {
        SolvaneProcessor p;
        setParam (p, "mix", mix);
        p.prepareToPlay (48000.0, 256);
        auto in = noise (9600, 0.2f);
        in[0][100] = nan;
        in[1][101] = inf;
        in[0][3000] = -inf;
        const auto out = run (p, in, 256);
        for (const auto& channel : out)
            for (float v : channel)
                ASSERT_TRUE (std::isfinite (v)) << "mix " << mix;
        EXPECT_TRUE (std::isfinite (p.meterLevel.load()));
        // A meter stuck at 0 would be finite as well, so it must also still respond to the noise.
        EXPECT_GT (p.meterLevel.load(), 0.0f);
    }

    SolvaneProcessor p;
    p.prepareToPlay (48000.0, 256);
    // The same must hold for non-finite parameter values, stored raw because the normal route
    // would convert them.
    setRaw (p, "mix", nan);
    setRaw (p, "outputGain", inf);
    const auto out = run (p, noise (4800, 0.2f), 256);
    for (const auto& channel : out)
        for (float v : channel)
            ASSERT_TRUE (std::isfinite (v));
}

TEST (Processor, HugeFiniteSamplesActLikeSamplesAtTheConvertersFullScale)
{
    // -12 dBFS of noise with eight samples of garbage in both channels after half a second.
    const int length = 96000;
    const int start = 24000;
    const auto render = [&] (float burst)
    {
        SolvaneProcessor p;
        p.prepareToPlay (48000.0, 512);
        // Uniform noise has an RMS of its peak over the square root of 3: 0.435 gives about 0.251,
        // which is -12 dB.
        auto in = noise (length, 0.435f);
        for (auto& channel : in)
            for (int i = 0; i < 8; ++i)
                channel[(size_t)(start + i)] = i % 2 == 0 ? burst : -burst;
        return run (p, in, 512);
    };
    // Mean power of n samples in dB. The small constant keeps the logarithm finite for silence,
    // which reads -300 dB.
    const auto levelDb = [] (const std::vector<float>& x, int from, int n)
    {
        double sum = 0.0;
        for (int i = from; i < from + n; ++i)
            sum += (double)x[(size_t)i] * x[(size_t)i];
        return 10.0 * std::log10 (sum / n + 1.0e-30);
    };

    // The reference burst sits at the default full scale. Both renders share the same noise
    // elsewhere, so a difference in level later on can only come from the burst.
    const auto reference = render (0.35523435f);
    // Even the smallest of these, 3e19, overflows a float when squared: 9e38 against a maximum of
    // about 3.4e38.
    for (float burst : {1.0e30f, std::numeric_limits<float>::max(), 3.0e19f})
    {
        const auto out = render (burst);
        for (size_t c = 0; c < 2; ++c)
        {
            for (float v : out[c])
                ASSERT_TRUE (std::isfinite (v)) << burst;
            // From 100 ms after the burst on, in windows of 50 ms.
            for (int from = start + 4800; from + 2400 <= length; from += 2400)
                ASSERT_NEAR (levelDb (out[c], from, 2400), levelDb (reference[c], from, 2400), 1.0)
                    << "burst " << burst << ", channel " << c << ", " << (from - start) / 48 << " ms after";
        }
    }
}

TEST (Processor, HugeFiniteSamplesReachTheMeterAndTheClipFlag)
{
    // EXPECT is needed here, as ASSERT cannot be used in a function that returns a value.
    const auto meterAfter = [] (float level)
    {
        SolvaneProcessor p;
        p.prepareToPlay (48000.0, 256);
        run (p, constant (2048, level, level), 256);
        EXPECT_TRUE (p.clipFlag.load()) << level;
        return p.meterLevel.load();
    };

    const float fullScale = meterAfter (1.0f);
    EXPECT_GT (fullScale, 0.0f);
    const float huge = meterAfter (3.0e19f);
    EXPECT_TRUE (std::isfinite (huge));
    EXPECT_GT (huge, fullScale);
    // Levels from 3e19 up must read exactly the same, so the meter has a ceiling for huge input.
    // It lies above the reading for 1.0, so a huge sample is not shown as an ordinary one.
    EXPECT_EQ (meterAfter (1.0e30f), huge);
    EXPECT_EQ (meterAfter (std::numeric_limits<float>::max()), huge);
}

TEST (Processor, ABufferNarrowerThanTheLayoutIsProcessedWithinItsChannels)
{
    SolvaneProcessor p;
    p.prepareToPlay (48000.0, 256);
    const auto in = noise (2000, 0.2f);
    // The layout stays stereo while the buffer has a single channel, so the processor has to go by
    // the buffer's channel count as well as the layout's.
    const auto out = run (p, in, std::vector<int>{256}, 1);
    for (float v : out[0])
        ASSERT_TRUE (std::isfinite (v));
    for (float v : out[1])
        ASSERT_EQ (v, 0.0f);
}
} // namespace

namespace
{
// One row of the stored table. Rows are found by configuration number, so their order does not
// matter.
struct ProcessorGolden
{
    int config;
    std::uint64_t value;
};

const ProcessorGolden processorGoldens[] = {
#include "ProcessorGoldenTable.inc"
};

std::uint64_t processorFingerprint (int config)
{
    SolvaneProcessor p;
    setLayout (p, AudioChannelSet::stereo(), AudioChannelSet::stereo());
    if (config >= 1)
    {
        // For the configurations in use this gives programs 1, 2 and 3; configuration 0 keeps all
        // defaults.
        setParam (p, "program", (float)(config % 5));
        setParam (p, "stereoWidth", 150.0f);
        setParam (p, "mix", 0.6f);
        setParam (p, "pan", 0.3f);
        setParam (p, "duckEnabled", 1.0f);
    }
    if (config == 2)
        setParam (p, "trueStereo", 1.0f);
    if (config == 3)
    {
        setParam (p, "transformer", 0.0f);
        setParam (p, "sixteenBit", 0.0f);
    }
    p.prepareToPlay (48000.0, 512);
    auto in = noise (36000, 0.4f, 11 + config);
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 12000; i < in[c].size(); ++i)
            in[c][i] = 0.0f;
    const auto out = run (p, in, 512);
    sv::test::Fingerprint f;
    for (size_t i = 0; i < out[0].size(); ++i)
    {
        f.add (out[0][i]);
        f.add (out[1][i]);
    }
    return f.value();
}
} // namespace

// Fingerprints of the whole processor's exact output. Only when a change of results is
// meant, regenerate: SV_PRINT_GOLDEN=1 sv_plugin_tests --gtest_filter=ProcessorGolden.*
TEST (ProcessorGolden, OutputIsUnchanged)
{
    // With the variable set, the test prints rows in the table's own format and compares nothing,
    // so a pass in this mode says nothing about the output.
    const bool print = std::getenv ("SV_PRINT_GOLDEN") != nullptr;
    for (int config = 0; config < 4; ++config)
    {
        const auto value = processorFingerprint (config);
        if (print)
        {
            std::printf ("    { %d, 0x%016llxull },\n", config, (unsigned long long)value);
            continue;
        }
        bool found = false;
        for (const auto& g : processorGoldens)
            if (g.config == config)
            {
                found = true;
                EXPECT_EQ (value, g.value) << "configuration " << config;
            }
        // A configuration without a row must fail; otherwise an incomplete table would pass
        // unnoticed.
        EXPECT_TRUE (found) << "configuration " << config;
    }
}
