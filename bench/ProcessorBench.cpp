// Real-time factors (seconds of audio per CPU second, the "rtf" counter) of one reverb
// engine per program and rate, of the whole processor at 48 kHz and of the output stage and
// the input transformer alone, in blocks of 512. SV_SIMD_PATH=baseline, avx2 or avx512 forces the engine's kernels
// onto that path (when the CPU has it), to compare them in one build.

#include "dsp/ReverbEngine.h"
#include "dsp/Simd.h"
#include "plugin/SolvaneProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace
{
constexpr int blockSize = 512;

// Restarts the generator at seed 5 on each call, so a benchmark gets the same input on every run
// and results can be compared. Within outputStageBench, wetLeft and detector therefore come from
// the same draws at two levels.
std::vector<float> noise (int n, float level)
{
    std::mt19937 generator (5);
    std::uniform_real_distribution<float> d (-level, level);
    std::vector<float> x ((size_t)n);
    for (auto& v : x)
        v = d (generator);
    return x;
}

// Builds and resets the engine outside the loop, since the benchmark times just the loop body. The
// same noise block is fed in each time while the engine keeps its state, so the figure is for
// continuous running, with the tail of earlier blocks still sounding.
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
        // Marks the output as used, so the compiler cannot drop the work that produced it.
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
    }
    // Seconds of audio made, which kIsRate divides by the elapsed CPU time. At 48000 Hz, 1000
    // iterations are 1000 * 512 / 48000 = 10.67 s of audio; done in 0.1 s they give an rtf of
    // about 107.
    state.counters["rtf"] =
        benchmark::Counter ((double)state.iterations() * blockSize / rate, benchmark::Counter::kIsRate);
}

void processorBench (benchmark::State& state)
{
    const bool trueStereo = state.range (0) != 0;
    const bool shaped = state.range (1) != 0;
    constexpr double rate = 48000.0;

    SolvaneProcessor processor;
    // Takes a value in the parameter's own units and converts it, because setValueNotifyingHost
    // expects 0 to 1. The id must be one the processor has, as the pointer is used at once.
    const auto set = [&processor] (const char* id, float plain)
    {
        auto* parameter = processor.parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
    };
    set ("trueStereo", trueStereo ? 1.0f : 0.0f);
    // Without this branch these four parameters keep the values the processor starts with, so the
    // two variants show what the extra shaping costs.
    if (shaped)
    {
        set ("stereoWidth", 150.0f);
        set ("mix", 0.6f);
        set ("pan", 0.3f);
        set ("duckEnabled", 1.0f);
    }
    // Runs after the parameters are set, so the processor is prepared with the values to be
    // measured.
    processor.prepareToPlay (rate, blockSize);

    const auto in = noise (blockSize, 0.1f);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        // processBlock writes its result over its input, so both channels are refilled on each
        // pass; otherwise the reverb would be fed its own output. The two copies are part of the
        // measured time.
        buffer.copyFrom (0, 0, in.data(), blockSize);
        buffer.copyFrom (1, 0, in.data(), blockSize);
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    state.counters["rtf"] =
        benchmark::Counter ((double)state.iterations() * blockSize / rate, benchmark::Counter::kIsRate);
}
// The output transformers, the ducker and the widener on a wet pair, without the engines.
void outputStageBench (benchmark::State& state)
{
    const float width = (float)state.range (0);
    constexpr double rate = 48000.0;

    std::array<sv::dsp::TransformerModel, 2> transformers;
    for (auto& t : transformers)
    {
        t.prepare (rate);
        t.setFullScale (0.35523435f);
    }
    sv::dsp::StereoWidener widener;
    widener.prepare (rate, width);
    sv::dsp::Ducker ducker;
    ducker.prepare (rate);
    ducker.setParameters (true, -10.0f, -20.0f, 10.0f, 200.0f);

    const auto wetLeft = noise (blockSize, 0.1f);
    const auto detector = noise (blockSize, 0.2f);
    // One amount per sample, held at 1 for the whole block.
    const std::vector<float> amount ((size_t)blockSize, 1.0f);
    std::vector<float> left ((size_t)blockSize), right ((size_t)blockSize);
    for (auto _ : state)
    {
        // The stages below work in place, so the pair is restored first. The right channel is the
        // left one reversed in time, which makes the channels differ without a second noise block.
        std::copy (wetLeft.begin(), wetLeft.end(), left.begin());
        std::copy (wetLeft.rbegin(), wetLeft.rend(), right.begin());
        sv::dsp::processOutputPair (transformers[0], transformers[1], left.data(), right.data(), amount.data(),
                                    blockSize);
        // Follows the transformers and precedes the widener, so each stage works on what the one
        // before left in the same two buffers.
        ducker.process (detector.data(), left.data(), right.data(), blockSize);
        widener.process (left.data(), right.data(), blockSize);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
    }
    state.counters["rtf"] =
        benchmark::Counter ((double)state.iterations() * blockSize / rate, benchmark::Counter::kIsRate);
}

// The input transformer on a mono block (argument 0) or on both models of true stereo (1).
void inputTransformerBench (benchmark::State& state)
{
    const bool pair = state.range (0) != 0;
    constexpr double rate = 48000.0;
    std::array<sv::dsp::TransformerModel, 2> transformers;
    // Both models are prepared in either case, though the mono case runs just the first.
    for (auto& t : transformers)
    {
        t.prepare (rate);
        t.setFullScale (0.35523435f);
    }
    const auto input = noise (blockSize, 0.1f);
    const std::vector<float> amount ((size_t)blockSize, 1.0f);
    std::vector<float> left ((size_t)blockSize), right ((size_t)blockSize);
    for (auto _ : state)
    {
        std::copy (input.begin(), input.end(), left.begin());
        // In the mono case the right buffer is never written and stays at zero.
        if (pair)
        {
            std::copy (input.rbegin(), input.rend(), right.begin());
            sv::dsp::processInputPair (transformers[0], transformers[1], left.data(), right.data(), amount.data(),
                                       blockSize);
        }
        else
            transformers[0].processInputBlock (left.data(), amount.data(), blockSize);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
    }
    state.counters["rtf"] =
        benchmark::Counter ((double)state.iterations() * blockSize / rate, benchmark::Counter::kIsRate);
}
} // namespace

// Five programs at three rates give 15 runs.
BENCHMARK (engineBench)
    ->ArgNames ({"program", "rate"})
    ->ArgsProduct ({{0, 1, 2, 3, 4}, {44100, 48000, 96000}})
    ->Unit (benchmark::kMicrosecond);
BENCHMARK (processorBench)
    ->ArgNames ({"trueStereo", "shaped"})
    ->ArgsProduct ({{0, 1}, {0, 1}})
    ->Unit (benchmark::kMicrosecond);
BENCHMARK (outputStageBench)->ArgNames ({"width"})->Arg (100)->Arg (150)->Unit (benchmark::kMicrosecond);
BENCHMARK (inputTransformerBench)->ArgNames ({"pair"})->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);

// Replaces the library's stock main so that a kernel path can be forced before a benchmark builds
// an engine. If the variable is unset or holds another word, the path is left as it was.
int main (int argc, char** argv)
{
    if (const char* path = std::getenv ("SV_SIMD_PATH"))
    {
        if (std::strcmp (path, "baseline") == 0)
            sv::dsp::forceSimdPath (sv::dsp::SimdPath::baseline);
        else if (std::strcmp (path, "avx2") == 0)
            sv::dsp::forceSimdPath (sv::dsp::SimdPath::avx2);
        else if (std::strcmp (path, "avx512") == 0)
            sv::dsp::forceSimdPath (sv::dsp::SimdPath::avx512);
    }
    // Asks for the path after the forcing above, so the printed name is the one in use for the
    // figures that follow.
    std::printf ("kernels: %s\n", sv::dsp::chosenSimdPath() == sv::dsp::SimdPath::avx512 ? "avx512"
                                  : sv::dsp::chosenSimdPath() == sv::dsp::SimdPath::avx2 ? "avx2"
                                                                                         : "baseline");
    // Initialize takes the flags it knows out of argv; whatever is left counts as unrecognised and
    // ends the program with 1 before a benchmark runs.
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
