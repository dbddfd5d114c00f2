// Real-time factors (seconds of audio per CPU second, the "rtf" counter) of one reverb
// engine per program and rate, and of the whole processor at 48 kHz, in blocks of 512.

#include "dsp/ReverbEngine.h"
#include "plugin/SolvaneProcessor.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace
{
constexpr int blockSize = 512;

std::vector<float> noise (int n, float level)
{
    std::mt19937 generator (5);
    std::uniform_real_distribution<float> d (-level, level);
    std::vector<float> x ((size_t)n);
    for (auto& v : x)
        v = d (generator);
    return x;
}

void engineBench (benchmark::State& state)
{
    const int program = (int)state.range (0);
    const double rate = (double)state.range (1);

    sv::dsp::ReverbEngine engine;
    engine.prepare (rate, blockSize);
    engine.setSettings (SolvaneProcessor::settingsFor ({program, true, {7, 10, 8, 9, 8, 8}}));
    engine.setFullScale (0.35523435f);
    engine.reset();

    const auto in = noise (blockSize, 0.1f);
    std::vector<float> left ((size_t)blockSize), right ((size_t)blockSize);
    for (auto _ : state)
    {
        engine.process (in.data(), left.data(), right.data(), blockSize);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
    }
    state.counters["rtf"] =
        benchmark::Counter ((double)state.iterations() * blockSize / rate, benchmark::Counter::kIsRate);
}

void processorBench (benchmark::State& state)
{
    const bool trueStereo = state.range (0) != 0;
    constexpr double rate = 48000.0;

    SolvaneProcessor processor;
    auto* parameter = processor.parameters.getParameter ("trueStereo");
    parameter->setValueNotifyingHost (trueStereo ? 1.0f : 0.0f);
    processor.prepareToPlay (rate, blockSize);

    const auto in = noise (blockSize, 0.1f);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        buffer.copyFrom (0, 0, in.data(), blockSize);
        buffer.copyFrom (1, 0, in.data(), blockSize);
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    state.counters["rtf"] =
        benchmark::Counter ((double)state.iterations() * blockSize / rate, benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK (engineBench)
    ->ArgNames ({"program", "rate"})
    ->ArgsProduct ({{0, 1, 2, 3, 4}, {44100, 48000, 96000}})
    ->Unit (benchmark::kMicrosecond);
BENCHMARK (processorBench)->ArgNames ({"trueStereo"})->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);

BENCHMARK_MAIN();
