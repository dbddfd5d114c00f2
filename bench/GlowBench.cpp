// The cost of one rebuild of a glowing widget's cached picture, at the largest editor width
// (2097 pixels) on a display with two device pixels per pixel: a funnel's light, the decay
// display and the level meter with every light on. Each iteration changes what the widget
// shows, so every snapshot rebuilds the picture.

#include "ui/Funnel.h"
#include "ui/LevelMeter.h"
#include "ui/SegmentDisplay.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr float largestScale = 2097.0f / 3495.0f;
constexpr float pixelScale = 2.0f;

void funnelRebuild (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    sv::ui::Funnel funnel (4);
    funnel.applyScale (largestScale);
    const auto area = funnel.getLocalBounds();
    int level = 0;
    for (auto _ : state)
    {
        funnel.setLevel ((float)level / 9.0f);
        level = (level + 1) % 10;
        benchmark::DoNotOptimize (funnel.createComponentSnapshot (area, true, pixelScale));
    }
}

void decayDisplayRebuild (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    std::vector<sv::ui::SegmentDisplay::Field> fields (3);
    for (int i = 0; i < 3; ++i)
    {
        fields[(size_t)i].first = 3 * i;
        fields[(size_t)i].count = 3;
    }
    sv::ui::SegmentDisplay display ({1588.0f, 160.0f, 828.0f, 151.0f}, 9, std::move (fields));
    display.applyScale (largestScale);
    display.setText (1, "1.0");
    display.setText (2, "0.9");
    const auto area = display.getLocalBounds();
    int step = 0;
    for (auto _ : state)
    {
        display.setText (0, step % 2 == 0 ? "1.8" : "2.0");
        ++step;
        benchmark::DoNotOptimize (display.createComponentSnapshot (area, true, pixelScale));
    }
}

void meterRebuild (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    sv::ui::LevelMeter meter;
    double now = 0.0;
    meter.clock = [&now] { return now; };
    meter.applyScale (largestScale);
    const auto area = meter.getLocalBounds();
    for (auto _ : state)
    {
        // All seven lights, then all dark once the hold and the OVL time have passed.
        now += 10000.0;
        meter.setLevel (1.0f, true, -18.0f);
        benchmark::DoNotOptimize (meter.createComponentSnapshot (area, true, pixelScale));
        now += 10000.0;
        meter.setLevel (0.0f, false, -18.0f);
    }
}
} // namespace

BENCHMARK (funnelRebuild)->Unit (benchmark::kMillisecond);
BENCHMARK (decayDisplayRebuild)->Unit (benchmark::kMillisecond);
BENCHMARK (meterRebuild)->Unit (benchmark::kMillisecond);
