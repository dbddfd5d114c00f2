// Saving and restoring through the host: a state saved by one instance restores into a
// fresh instance loaded through JUCE's VST3 hosting.

#include "HostSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Returns null after a failed, non-fatal expectation, so each test asserts on the result before
// using it.
std::unique_ptr<juce::AudioPluginInstance> load()
{
    juce::String error;
    auto plugin = sv::host::loadPlugin (48000.0, 256, error);
    EXPECT_NE (plugin, nullptr) << error;
    return plugin;
}

// The generator is seeded anew on each call, so two instances receive identical input. The result
// interleaves left and right.
std::vector<float> render (juce::AudioPluginInstance& plugin, int length)
{
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    juce::Random random (5);
    std::vector<float> out;
    // Works in whole blocks, so the length is rounded up: 48000 gives 188 blocks, or 48128 samples
    // per channel.
    for (int pos = 0; pos < length; pos += 256)
    {
        // Noise between -0.25 and 0.25 for the first 16 blocks, then silence, so the comparison
        // covers the reverb tail as well.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                buffer.setSample (c, i, pos < 4096 ? (random.nextFloat() - 0.5f) * 0.5f : 0.0f);
        plugin.processBlock (buffer, midi);
        for (int i = 0; i < 256; ++i)
        {
            out.push_back (buffer.getSample (0, i));
            out.push_back (buffer.getSample (1, i));
        }
    }
    return out;
}

struct Setting
{
    const char* id;
    float value;
};

// Plain values, not normalised ones. A parameter is covered by the round trip only if it has a row
// here; "power" has none and keeps its loaded value.
const Setting settings[] = {
    {"program", 2.0f},
    {"lowpass", 4.0f},
    {"delay", 123.0f},
    {"ampl", 3.0f},
    {"lf", 12.0f},
    {"rt", 5.0f},
    {"hf", 2.0f},
    {"mix", 0.35f},
    {"pan", -0.4f},
    {"stereoWidth", 160.0f},
    {"inputGain", 0.6f},
    {"outputGain", 0.8f},
    {"transformer", 0.0f},
    {"trueStereo", 1.0f},
    {"sixteenBit", 0.0f},
    {"duckEnabled", 1.0f},
    {"duckRangeDb", -30.0f},
    {"duckThresholdDb", -35.0f},
    {"duckAttackMs", 55.0f},
    {"duckReleaseMs", 420.0f},
    {"link", 0.0f},
};
} // namespace

TEST (HostState, SavedStateRestoresIntoAFreshInstance)
{
    auto first = load();
    ASSERT_NE (first, nullptr);
    for (const auto& s : settings)
        ASSERT_TRUE (sv::host::setPlainValue (*first, s.id, s.value)) << s.id;
    sv::host::prepare (*first, 48000.0, 256);

    juce::MemoryBlock state;
    first->getStateInformation (state);
    ASSERT_GT (state.getSize(), 8u);

    auto second = load();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (state.getData(), (int)state.getSize());

    for (const auto& s : settings)
    {
        auto* a = sv::host::findParameter (*first, s.id);
        auto* b = sv::host::findParameter (*second, s.id);
        ASSERT_TRUE (a != nullptr && b != nullptr) << s.id;
        // Compares the normalised values of the two instances rather than the table's numbers, so
        // rounding to a step cannot cause a mismatch and exact equality is fair.
        EXPECT_EQ (b->getValue(), a->getValue()) << s.id;
    }

    // Both instances must start from cleared processing, or the exact comparison of their audio
    // would fail for reasons other than the state.
    first->reset();
    sv::host::prepare (*first, 48000.0, 256);
    sv::host::prepare (*second, 48000.0, 256);
    // Equal parameters are not enough: this shows that the restored values also reach the audio
    // processing.
    EXPECT_EQ (render (*first, 48000), render (*second, 48000));
}

TEST (HostState, GarbageStateChangesNothing)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (sv::host::setPlainValue (*plugin, "rt", 3.0f));
    auto* rt = sv::host::findParameter (*plugin, "rt");
    ASSERT_NE (rt, nullptr);
    // Read back after setting, so the final check compares against what the host reported before
    // the garbage arrived.
    const float before = rt->getValue();

    const char garbage[] = "VC2!\x40\x00\x00\x00<NOTSTATE/>";
    // sizeof passes all 20 bytes, including the embedded zeros and the terminator; a string length
    // would stop at the first zero.
    plugin->setStateInformation (garbage, (int)sizeof (garbage));
    std::vector<char> noise (300);
    // The fixed seed makes the 300 random bytes the same on each run, so a failure can be
    // repeated.
    juce::Random random (9);
    for (auto& c : noise)
        c = (char)random.nextInt (256);
    plugin->setStateInformation (noise.data(), (int)noise.size());

    EXPECT_EQ (rt->getValue(), before);
}
