// The editor's drawing and idle cost: one full paint of the whole window into a software image
// (with everything cached, and right after a resize, which rebuilds every cache), and one tick
// of the 33 ms timer: with nothing changed, with a parameter change pending (the whole refresh)
// and with the input level moving, including the repaint of the area the meter marks dirty.

#include "editor/SolvaneEditor.h"

#include <benchmark/benchmark.h>

struct SolvaneEditorTestAccess
{
    static void tick (SolvaneEditor& e) { e.timerCallback(); }
    static void raiseRefresh (SolvaneEditor& e) { e.refreshPending.store (true); }
    static sv::ui::LevelMeter& meter (SolvaneEditor& e) { return e.levelMeter; }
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

/** A resize by one pixel and back, then a paint: every scaled image and every cached picture
    (funnel lights, displays, meter, sprites) is built anew. */
void editorPaintAfterResizeBench (benchmark::State& state)
{
    const int width = (int)state.range (0);
    OpenEditor open (width);
    auto& editor = open.editor;
    juce::Image target (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true, juce::SoftwareImageType());
    bool other = false;
    for (auto _ : state)
    {
        other = !other;
        const int w = other ? width - 1 : width;
        editor.setSize (w, juce::roundToInt ((float)w / (3495.0f / 1530.0f)));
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

void editorRefreshTickBench (benchmark::State& state)
{
    OpenEditor open (1398);
    for (auto _ : state)
    {
        SolvaneEditorTestAccess::raiseRefresh (open.editor);
        SolvaneEditorTestAccess::tick (open.editor);
    }
}

void editorMeterTickBench (benchmark::State& state)
{
    OpenEditor open ((int)state.range (0));
    auto& editor = open.editor;
    juce::Image target (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true, juce::SoftwareImageType());
    paint (editor, target);
    // Each tick lights every light or darkens them all: the hold and the fall have passed.
    auto& meter = SolvaneEditorTestAccess::meter (editor);
    double now = 0.0;
    meter.clock = [&now] { return now; };
    const auto area = meter.getBoundsInParent();
    int i = 0;
    for (auto _ : state)
    {
        now += 10000.0;
        open.processor.meterLevel.store (i++ % 2 == 0 ? 1.0f : 0.0f);
        SolvaneEditorTestAccess::tick (editor);
        juce::Graphics g (target);
        g.reduceClipRegion (area);
        editor.paintEntireComponent (g, true);
        benchmark::ClobberMemory();
    }
}
} // namespace

BENCHMARK (editorPaintBench)->ArgNames ({"width"})->Arg (1398)->Arg (2097)->Unit (benchmark::kMillisecond);
BENCHMARK (editorPaintAfterResizeBench)->ArgNames ({"width"})->Arg (1398)->Arg (2097)->Unit (benchmark::kMillisecond);
BENCHMARK (editorIdleTickBench)->Unit (benchmark::kMicrosecond);
BENCHMARK (editorRefreshTickBench)->Unit (benchmark::kMicrosecond);
BENCHMARK (editorMeterTickBench)->ArgNames ({"width"})->Arg (1398)->Arg (2097)->Unit (benchmark::kMicrosecond);
