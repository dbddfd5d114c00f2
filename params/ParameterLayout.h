#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

namespace sv::params
{
inline constexpr int parameterCount = 22;

/** The parameter IDs in host order. */
inline constexpr std::array<const char*, parameterCount> parameterIds{
    "program",      "lowpass",      "delay",       "ampl",        "lf",
    "rt",           "hf",           "mix",         "pan",         "stereoWidth",
    "inputGain",    "outputGain",   "power",       "link",        "transformer",
    "trueStereo",   "sixteenBit",   "duckEnabled", "duckRangeDb", "duckThresholdDb",
    "duckAttackMs", "duckReleaseMs"};

/** The 22 automatable parameters in host order, each at its default. */
juce::AudioProcessorValueTreeState::ParameterLayout createLayout();
} // namespace sv::params
