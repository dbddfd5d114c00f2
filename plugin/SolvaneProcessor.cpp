#include "plugin/SolvaneProcessor.h"

SolvaneProcessor::SolvaneProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
}

SolvaneProcessor::~SolvaneProcessor() = default;

void SolvaneProcessor::prepareToPlay (double, int) {}

void SolvaneProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    buffer.clear();
}

juce::AudioProcessorEditor* SolvaneProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

void SolvaneProcessor::getStateInformation (juce::MemoryBlock&) {}
void SolvaneProcessor::setStateInformation (const void*, int) {}

bool SolvaneProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();
    return (in == mono && out == mono) || (in == mono && out == stereo) || (in == stereo && out == stereo);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new SolvaneProcessor();
}
