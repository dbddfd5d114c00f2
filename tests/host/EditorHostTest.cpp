// The plug-in's editor opened by a host in a window of its own, on a real X display.

#include "EditorWindow.h"
#include "HostSupport.h"
#include "tests/support/GestureRecorder.h"

#include <gtest/gtest.h>

#if JUCE_LINUX

#include <atomic>
#include <thread>

namespace
{
using sv::host::EditorWindow;
using sv::host::pump;

std::unique_ptr<juce::AudioPluginInstance> loadPrepared()
{
    juce::String error;
    auto plugin = sv::host::loadPlugin (48000.0, 256, error);
    EXPECT_NE (plugin, nullptr) << error;
    if (plugin != nullptr)
        sv::host::prepare (*plugin, 48000.0, 256);
    return plugin;
}

int heightFor (int width) { return juce::roundToInt ((float)width / (3495.0f / 1530.0f)); }

/** Distance between two colours, the largest of the three channel differences. */
int colourDistance (juce::Colour a, juce::Colour b)
{
    return juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()));
}

/** Waits until the plug-in has drawn its bottom bar into the window at the given size. */
bool panelShown (int width, int height)
{
    const juce::Colour bar (0xff1a272du);
    return sv::host::pumpUntil (
        [&]
        {
            return colourDistance (sv::host::screenPixel (juce::roundToInt (1300.0f * width / 3495.0f), height - 2),
                                   bar) <= 8;
        });
}

/** The audio thread of a host: blocks with one parameter automated on every block. */
class AudioThread
{
public:
    AudioThread (juce::AudioPluginInstance& plugin, const char* automatedId)
        : parameter (sv::host::findParameter (plugin, automatedId)), thread ([this, &plugin] { run (plugin); })
    {
    }

    ~AudioThread()
    {
        running = false;
        thread.join();
    }

    int blocks() const { return count.load(); }

private:
    void run (juce::AudioPluginInstance& plugin)
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        for (int i = 0; running; ++i)
        {
            if (parameter != nullptr)
                parameter->setValue ((float)(i % 16) / 15.0f);
            buffer.clear();
            plugin.processBlock (buffer, midi);
            ++count;
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    }

    juce::AudioProcessorParameter* parameter;
    std::atomic<bool> running{true};
    std::atomic<int> count{0};
    std::thread thread;
};

TEST (HostedEditor, OpensAtEachWidthAndDrawsThePanel)
{
    auto plugin = loadPrepared();
    ASSERT_NE (plugin, nullptr);
    sv::host::ignoreXErrors();

    EditorWindow window (*plugin);
    ASSERT_NE (window.editor(), nullptr);
    pump (500);
    EXPECT_EQ (window.editor()->getWidth(), 1398);
    EXPECT_EQ (window.editor()->getHeight(), 612);

    const juce::Colour bar (0xff1a272du);
    for (const int width : {874, 1398, 2097})
    {
        window.resizeEditor (width, heightFor (width));
        const int height = heightFor (width);
        EXPECT_TRUE (sv::host::pumpUntil ([&] { return window.editor()->getWidth() == width; }));
        EXPECT_TRUE (panelShown (juce::jmin (width, 1920), height));
        pump (300);
        EXPECT_EQ (window.editor()->getWidth(), width);
        EXPECT_EQ (window.editor()->getHeight(), height);

        const auto shot = window.screenshot();
        const auto file = sv::host::screenshotFolder().getChildFile ("editor-" + juce::String (width) + ".png");
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        juce::PNGImageFormat().writeImageToStream (shot, out);
        std::cout << "screenshot " << file.getFullPathName() << "\n";

        // The plug-in drew into the host's window: the bottom bar, the gold line above it, the panel.
        const float s = (float)width / 3495.0f;
        EXPECT_LE (colourDistance (shot.getPixelAt (juce::roundToInt (1300 * s), height - 2), bar), 8) << width;
        const int goldY = juce::roundToInt (1380.0f * s) + juce::jmax (1, juce::roundToInt (4.0f * s)) / 2;
        EXPECT_GT (shot.getPixelAt (width / 2, goldY).getRed(), 0x60) << width;
        EXPECT_GT (shot.getPixelAt (width / 2, height / 3).getBrightness(), 0.02f) << width;
    }
}

TEST (HostedEditor, ClosesWhileTheAudioThreadMovesAParameter)
{
    auto plugin = loadPrepared();
    ASSERT_NE (plugin, nullptr);
    sv::host::ignoreXErrors();

    AudioThread audio (*plugin, "rt");
    for (int round = 0; round < 3; ++round)
    {
        EditorWindow window (*plugin);
        ASSERT_NE (window.editor(), nullptr);
        pump (150 + 100 * round);
        window.closeEditor();
        pump (50);
    }
    EXPECT_GT (audio.blocks(), 10);
}
/** The host's view of a parameter in its own range. */
float plain (juce::AudioPluginInstance& plugin, const char* id)
{
    for (const auto& info : sv::host::parameterTable)
        if (juce::String (id) == info.id)
            return info.minimum + sv::host::findParameter (plugin, id)->getValue() * (info.maximum - info.minimum);
    return -1.0f;
}

/** A point on the panel in screen pixels: the window stands at the origin. */
juce::StringArray at (float designX, float designY, float scale)
{
    return {juce::String (juce::roundToInt (designX * scale)), juce::String (juce::roundToInt (designY * scale))};
}

TEST (HostedEditor, RealMouseSelectsAProgramDragsTheMixAndWheelsAFunnel)
{
    auto plugin = loadPrepared();
    ASSERT_NE (plugin, nullptr);
    sv::host::ignoreXErrors();

    EditorWindow window (*plugin);
    ASSERT_NE (window.editor(), nullptr);
    ASSERT_TRUE (panelShown (1398, 612));
    pump (200);
    const float s = (float)window.editor()->getWidth() / 3495.0f;
    const auto move = [&] (float x, float y)
    {
        auto args = juce::StringArray{"mousemove"};
        args.addArray (at (x, y, s));
        EXPECT_EQ (sv::host::xdotool (args), 0);
        pump (60);
    };
    const auto button = [&] (const char* action, const char* which)
    {
        EXPECT_EQ (sv::host::xdotool ({action, which}), 0);
        pump (120);
    };

    // The M program button (centre 445, 738).
    ASSERT_EQ (plain (*plugin, "program"), 0.0f);
    move (445.0f, 738.0f);
    button ("click", "1");
    EXPECT_TRUE (sv::host::pumpUntil ([&] { return plain (*plugin, "program") == 1.0f; }));

    // The MIX fader's cap at 100 % (centre line 2684, design y 545), dragged down to 75 % in steps.
    {
        auto* mix = sv::host::findParameter (*plugin, "mix");
        sv::test::GestureRecorder gestures (*mix);
        move (2684.0f, 545.0f);
        button ("mousedown", "1");
        for (float y = 560.0f; y <= 705.0f; y += 29.0f)
            move (2684.0f, y);
        move (2684.0f, 705.0f);
        button ("mouseup", "1");
        EXPECT_TRUE (sv::host::pumpUntil ([&] { return !gestures.trace().empty() && gestures.trace().back() == ')'; }));
        const auto trace = gestures.trace();
        EXPECT_EQ (trace.front(), '(') << trace;
        EXPECT_EQ (trace.back(), ')') << trace;
        EXPECT_EQ (std::count (trace.begin(), trace.end(), '('), 1) << trace;
        EXPECT_EQ (std::count (trace.begin(), trace.end(), ')'), 1) << trace;
        EXPECT_NEAR (plain (*plugin, "mix"), 0.75f, 0.01f);
    }

    // One wheel notch up on the RT funnel (lever 4) steps RT from 8 to 9.
    ASSERT_EQ (plain (*plugin, "rt"), 8.0f);
    move (2002.0f, 700.0f);
    button ("click", "4");
    EXPECT_TRUE (sv::host::pumpUntil ([&] { return plain (*plugin, "rt") != 8.0f; }));
    pump (200);
    EXPECT_EQ (plain (*plugin, "rt"), 9.0f);
}
} // namespace

#endif
