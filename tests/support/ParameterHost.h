#pragma once

#include "params/ParameterLayout.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace sv::test
{
/** Just enough of a processor to own a parameter tree built from the layout. */
class ParameterHost : public juce::AudioProcessor
{
public:
    ParameterHost() : tree (*this, nullptr, "STATE", sv::params::createLayout()) {}

    const juce::String getName() const override { return "ParameterHost"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    /** A parameter's value in its own units. */
    float value (const char* id) const
    {
        auto* p = tree.getParameter (id);
        return p->convertFrom0to1 (p->getValue());
    }

    void set (const char* id, float v)
    {
        auto* p = tree.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (v));
    }

    juce::AudioProcessorValueTreeState tree;
};

/** A fresh folder under the temporary folder, removed with everything in it. Named by a
    random UUID: test processes run in parallel, and two that probe the same free name would
    share, and delete, one folder. */
struct TemporaryFolder
{
    TemporaryFolder()
        : root (juce::File::getSpecialLocation (juce::File::tempDirectory)
                    .getChildFile ("sv_presets_" + juce::Uuid().toDashedString()))
    {
        root.createDirectory();
    }

    ~TemporaryFolder() { root.deleteRecursively(); }

    juce::File root;
};
} // namespace sv::test
