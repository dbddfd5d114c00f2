// The built plug-in loaded through JUCE's VST3 hosting, as a DAW would load it.

#include "HostSupport.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using juce::AudioChannelSet;
using Layout = juce::AudioProcessor::BusesLayout;

// EXPECT_NE does not end a test, so a failed load still returns null here with the loader's
// message in the log. Each caller therefore needs its own ASSERT_NE before it touches the plug-in.
std::unique_ptr<juce::AudioPluginInstance> load (double rate = 48000.0, int block = 512)
{
    juce::String error;
    auto plugin = sv::host::loadPlugin (rate, block, error);
    EXPECT_NE (plugin, nullptr) << error;
    return plugin;
}

// Gives one bus in each direction, input first. The order matters: (mono, stereo) is a layout the
// plug-in accepts, (stereo, mono) one it must refuse.
Layout makeLayout (const AudioChannelSet& in, const AudioChannelSet& out)
{
    Layout layout;
    layout.inputBuses.add (in);
    layout.outputBuses.add (out);
    return layout;
}

/** Runs a stereo signal through in blocks; returns the output, channel by channel. */
std::vector<std::vector<float>> run (juce::AudioProcessor& plugin, const std::vector<std::vector<float>>& input,
                                     int block)
{
    // Channel 0 sets the length for both, so the second channel must be at least as long. Both
    // must exist even for a mono layout, as the loops below copy two channels.
    const int length = (int)input[0].size();
    std::vector<std::vector<float>> output (2, std::vector<float> ((size_t)length));
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    for (int pos = 0; pos < length; pos += block)
    {
        // The last block may be short: 9600 samples in blocks of 256 give 37 full blocks and one
        // of 128.
        const int n = std::min (block, length - pos);
        // The final true keeps the allocation made for a full block, which n never exceeds. Old
        // contents need not survive, since the next loops overwrite both channels.
        buffer.setSize (2, n, false, false, true);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                buffer.setSample (c, i, input[(size_t)c][(size_t)(pos + i)]);
        // Processing is in place: the buffer holds the input before this call and the output after
        // it, so the results must be copied out before the next block is filled.
        plugin.processBlock (buffer, midi);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                output[(size_t)c][(size_t)(pos + i)] = buffer.getSample (c, i);
    }
    return output;
}

// Values lie between -level and level. The same seed gives the same signal again, which lets a
// test compare output with input or one instance with another.
std::vector<std::vector<float>> noise (int length, float level, int seed = 1)
{
    juce::Random random (seed);
    std::vector<std::vector<float>> x (2, std::vector<float> ((size_t)length));
    // One generator runs through channel 0 and then on through channel 1, so the two channels
    // differ and a swap or a mono sum would show.
    for (auto& channel : x)
        for (auto& v : channel)
            v = (random.nextFloat() * 2.0f - 1.0f) * level;
    return x;
}

std::vector<std::vector<float>> silence (int length)
{
    return std::vector<std::vector<float>> (2, std::vector<float> ((size_t)length, 0.0f));
}

TEST (Host, ModuleDescribesOnePlugin)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, sv::host::pluginFile().getFullPathName());
    // Fatal, because types[0] is dereferenced next and an empty array would give null there.
    ASSERT_EQ (types.size(), 1);
    const auto& d = *types[0];
    EXPECT_EQ (d.name, "SOLVANE");
    EXPECT_EQ (d.manufacturerName, "Hollenby");
    EXPECT_EQ (d.version, "1.0.0");
    EXPECT_EQ (d.category, "Fx|Reverb");
    EXPECT_FALSE (d.isInstrument);
    EXPECT_EQ (d.numInputChannels, 2);
    EXPECT_EQ (d.numOutputChannels, 2);
}

TEST (Host, ListsTheParametersInOrderThenTheBypass)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    const auto& params = plugin->getParameters();
    // The 22 entries of parameterTable plus the bypass, which comes last at index 22.
    ASSERT_EQ (params.size(), 23);

    for (size_t i = 0; i < sv::host::parameterTable.size(); ++i)
    {
        const auto& info = sv::host::parameterTable[i];
        auto* p = plugin->getHostedParameter ((int)i);
        ASSERT_NE (p, nullptr);
        // The host sees the hashed ID, not the string, so the table's string goes through the same
        // hash before the comparison. Changing a string ID or the order of the table fails here.
        EXPECT_EQ (p->getParameterID(), sv::host::vst3ParameterId (info.id)) << info.id;
        EXPECT_EQ (p->getName (100), info.name) << info.id;
    }

    auto* bypass = plugin->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    // Compares pointers: the bypass must be the very object at the last index, not another
    // parameter of the same name.
    EXPECT_EQ (bypass, params[22]);
    EXPECT_EQ (bypass->getName (100), "Bypass");
}

TEST (Host, AcceptsExactlyTheThreeLayouts)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    const auto mono = AudioChannelSet::mono();
    const auto stereo = AudioChannelSet::stereo();

    // These calls only ask whether a layout would be accepted; the instance keeps the layout it
    // has.
    EXPECT_TRUE (plugin->checkBusesLayoutSupported (makeLayout (mono, mono)));
    EXPECT_TRUE (plugin->checkBusesLayoutSupported (makeLayout (mono, stereo)));
    EXPECT_TRUE (plugin->checkBusesLayoutSupported (makeLayout (stereo, stereo)));

    // The refusals cover fewer outputs than inputs, too wide an input, too wide an output, and a
    // matching pair that is too wide on both sides.
    EXPECT_FALSE (plugin->checkBusesLayoutSupported (makeLayout (stereo, mono)));
    EXPECT_FALSE (plugin->checkBusesLayoutSupported (makeLayout (AudioChannelSet::quadraphonic(), stereo)));
    EXPECT_FALSE (plugin->checkBusesLayoutSupported (makeLayout (stereo, AudioChannelSet::createLCR())));
    EXPECT_FALSE (plugin->checkBusesLayoutSupported (
        makeLayout (AudioChannelSet::create5point1(), AudioChannelSet::create5point1())));
}

TEST (Host, ReportsTheLatencyOfEachRateAndBlockSize)
{
    const struct
    {
        double rate;
        int latency;
    } cases[]{{44100.0, 49}, {48000.0, 50}, {88200.0, 70}, {96000.0, 76}, {192000.0, 138}};

    // One instance goes through all 20 combinations of rate and block size, so values left over
    // from the previous rate would show up too.
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    for (const auto& c : cases)
    {
        // The expected latency depends on the rate alone; a block of 1 and one of 4096 must report
        // the same number.
        for (int block : {1, 64, 512, 4096})
        {
            plugin->releaseResources();
            // The latency report is asynchronous, so it is read only after this helper has run the
            // message loop. Read straight after a bare prepareToPlay, it could still be the
            // previous rate's.
            sv::host::prepare (*plugin, c.rate, block);
            EXPECT_EQ (plugin->getLatencySamples(), c.latency) << c.rate << " Hz, block " << block;
            EXPECT_DOUBLE_EQ (plugin->getTailLengthSeconds(), 21.0);

            // 50 ms of noise: 2400 samples at 48 kHz, which is less than one block of 4096, and
            // 9600 at 192 kHz.
            const auto out = run (*plugin, noise ((int)(c.rate * 0.05), 0.1f), block);
            double energy = 0.0;
            for (const auto& channel : out)
                for (float v : channel)
                {
                    // Needed besides the energy check, because an infinite sum would also count as
                    // greater than zero.
                    ASSERT_TRUE (std::isfinite (v));
                    energy += (double)v * v;
                }
            EXPECT_GT (energy, 0.0) << c.rate << " Hz, block " << block;
        }
    }
}

/** Settles a switch, then checks the output is the input delayed by the latency, bit for bit. */
void expectDelayedInput (juce::AudioPluginInstance& plugin, int block)
{
    // 0.2 s of silence at 48 kHz. It also leaves the delay holding zeros, which the comparison
    // below relies on for its first samples.
    run (plugin, silence (9600), block);
    const int latency = plugin.getLatencySamples();
    // 50 is the latency at 48 kHz, so callers must prepare the plug-in at that rate.
    ASSERT_EQ (latency, 50);

    const auto in = noise (9600, 0.5f, 7);
    const auto out = run (plugin, in, block);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 9600; ++i)
        {
            // With a latency of 50, outputs 0 to 49 are the silence fed before, output 50 is input
            // 0 and output 9599 is input 9549.
            const float expected = i < latency ? 0.0f : in[(size_t)c][(size_t)(i - latency)];
            ASSERT_EQ (out[(size_t)c][(size_t)i], expected) << "channel " << c << " sample " << i;
        }
}

TEST (Host, PowerOffPassesTheInputDelayedByTheLatency)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    sv::host::prepare (*plugin, 48000.0, 256);
    ASSERT_TRUE (sv::host::setPlainValue (*plugin, "power", 0.0f));
    expectDelayedInput (*plugin, 256);
}

TEST (Host, HostBypassPassesTheInputDelayedByTheLatency)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    sv::host::prepare (*plugin, 48000.0, 256);
    // The bypass has no entry in parameterTable, so it is set on the parameter object itself, with
    // the normalised value 1 for on.
    plugin->getBypassParameter()->setValue (1.0f);
    expectDelayedInput (*plugin, 256);
}

TEST (Host, ProcessesEveryLayout)
{
    const auto mono = AudioChannelSet::mono();
    const auto stereo = AudioChannelSet::stereo();
    for (const auto& layout : {makeLayout (mono, mono), makeLayout (mono, stereo), makeLayout (stereo, stereo)})
    {
        // A new instance for each layout, so nothing carries over from the one before.
        auto plugin = load();
        ASSERT_NE (plugin, nullptr);
        // The layout is set before prepare, so that processing is set up for these channel counts.
        ASSERT_TRUE (plugin->setBusesLayout (layout));
        ASSERT_TRUE (sv::host::setPlainValue (*plugin, "trueStereo", 1.0f));
        sv::host::prepare (*plugin, 48000.0, 512);
        const auto out = run (*plugin, noise (24000, 0.1f), 512);
        double energy = 0.0;
        // Only the layout's own outputs count. With a mono output, the second buffer channel could
        // still hold the noise that run() wrote there, and would pass for output.
        for (int c = 0; c < layout.getMainOutputChannels(); ++c)
            for (float v : out[(size_t)c])
            {
                ASSERT_TRUE (std::isfinite (v));
                energy += (double)v * v;
            }
        EXPECT_GT (energy, 0.0);
    }
}

TEST (Host, RendersAWavFile)
{
    // createTempFile only picks an unused name; the folder exists after createDirectory.
    const auto dir = juce::File::createTempFile ("sv_render");
    ASSERT_TRUE (dir.createDirectory());
    const auto inFile = dir.getChildFile ("in.wav");
    const auto outFile = dir.getChildFile ("out.wav");

    {
        // The writer lives in this inner scope, so the WAV file is complete and closed before
        // render opens it.
        juce::AudioBuffer<float> click (1, 4800);
        click.clear();
        click.setSample (0, 100, 0.5f);
        juce::WavAudioFormat wav;
        auto stream = std::make_unique<juce::FileOutputStream> (inFile);
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 48000.0, 1, 24, {}, 0));
        ASSERT_NE (writer, nullptr);
        // The writer owns the stream once it has been created. Releasing it only after the null
        // check lets the unique_ptr free the stream on failure and avoids a double delete on
        // success.
        stream.release();
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (click, 0, 4800));
    }

    ASSERT_EQ (sv::host::render (juce::StringArray{inFile.getFullPathName(), outFile.getFullPathName(),
                                                   juce::String ("rt=12"), juce::String ("program=2"),
                                                   juce::String ("mix=0.5"), juce::String ("tail=1")}),
               0);

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (outFile));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 2u);
    // The 4800 input samples plus the second of tail asked for with tail=1, so 52800 in all. The
    // mono input comes out as stereo.
    EXPECT_EQ (reader->lengthInSamples, 4800 + 48000);

    juce::AudioBuffer<float> out (2, (int)reader->lengthInSamples);
    reader->read (&out, 0, out.getNumSamples(), 0, true, true);
    // Latency-aligned: the dry half of the click lands where it went in.
    EXPECT_NEAR (out.getSample (0, 100), 0.25f, 0.02f);
    // The window starts 100 samples after the click, so what it measures is reverb and not the dry
    // signal.
    EXPECT_GT (out.getRMSLevel (0, 200, 48000), 0.0f);
    dir.deleteRecursively();
}

TEST (Host, StoppingAndRestartingProcessingClearsTheTail)
{
    // A host's transport stop, locate or export: IAudioProcessor::setProcessing (false), then
    // (true), without deactivating. The silence after it is a fresh instance's silence.
    auto used = load();
    // The reference: it is prepared in the same way but never hears the noise.
    auto fresh = load();
    ASSERT_NE (used, nullptr);
    ASSERT_NE (fresh, nullptr);
    sv::host::prepare (*used, 48000.0, 512);
    sv::host::prepare (*fresh, 48000.0, 512);
    run (*used, noise (48000, 0.5f), 512);

    // JUCE hands out the VST3 component only through a visitor. The pointer stays null if the
    // instance is not a VST3 client, which the assertion below catches.
    struct ComponentOf : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
        Steinberg::Vst::IComponent* component = nullptr;
    } visitor;
    used->getExtensions (visitor);
    auto* component = visitor.component;
    ASSERT_NE (component, nullptr);
    const Steinberg::TUID audioProcessorIid = INLINE_UID (0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D);
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
    // A successful query adds a reference, which the release() after the two setProcessing calls
    // gives back.
    ASSERT_EQ (component->queryInterface (audioProcessorIid, reinterpret_cast<void**> (&processor)),
               Steinberg::kResultOk);
    EXPECT_EQ (processor->setProcessing (false), Steinberg::kResultOk);
    EXPECT_EQ (processor->setProcessing (true), Steinberg::kResultOk);
    processor->release();

    // Both instances get the same second of silence and must agree exactly, so even a faint
    // remainder of the noise fails.
    const auto a = run (*used, silence (48000), 512);
    const auto b = run (*fresh, silence (48000), 512);
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = 0; i < a[c].size(); ++i)
            ASSERT_EQ (a[c][i], b[c][i]) << "channel " << c << ", sample " << i;
}
} // namespace
