// The editor's drawing and idle cost: one full paint of the whole window into a software image
// (with the scaled images cached, and right after a resize, which rebuilds them), and one tick
// of the 33 ms timer with no parameter change pending.

#include "editor/SolvaneEditor.h"

#include <benchmark/benchmark.h>

struct SolvaneEditorTestAccess
{
    static void tick (SolvaneEditor& e) { e.timerCallback(); }
    static void clearImages (SolvaneEditor& e) { e.images.clear(); }
};

namespace
{
struct OpenEditor
{
    explicit OpenEditor (int width) : editor (processor)
    {
        editor.setSize (width, juce::roundToInt ((float)width / (3495.0f / 1530.0f)));
        SolvaneEditorTestAccess::tick (editor);
    }

    juce::ScopedJuceInitialiser_GUI gui;
    SolvaneProcessor processor;
    SolvaneEditor editor;
};

void paint (SolvaneEditor& editor, juce::Image& target)
{
    juce::Graphics g (target);
    editor.paintEntireComponent (g, true);
}

void editorPaintBench (benchmark::State& state)
{
    OpenEditor open ((int)state.range (0));
    auto& editor = open.editor;
    juce::Image target (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true, juce::SoftwareImageType());
    paint (editor, target);
    for (auto _ : state)
    {
        paint (editor, target);
        benchmark::ClobberMemory();
    }
}

void editorPaintAfterResizeBench (benchmark::State& state)
{
    OpenEditor open ((int)state.range (0));
    auto& editor = open.editor;
    juce::Image target (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true, juce::SoftwareImageType());
    for (auto _ : state)
    {
        SolvaneEditorTestAccess::clearImages (editor);
        paint (editor, target);
        benchmark::ClobberMemory();
    }
}

void editorIdleTickBench (benchmark::State& state)
{
    OpenEditor open (1398);
    for (auto _ : state)
        SolvaneEditorTestAccess::tick (open.editor);
}
} // namespace

BENCHMARK (editorPaintBench)->ArgNames ({"width"})->Arg (1398)->Arg (2097)->Unit (benchmark::kMillisecond);
BENCHMARK (editorPaintAfterResizeBench)->ArgNames ({"width"})->Arg (1398)->Arg (2097)->Unit (benchmark::kMillisecond);
BENCHMARK (editorIdleTickBench)->Unit (benchmark::kMicrosecond);
