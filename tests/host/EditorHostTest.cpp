// The plug-in's editor opened by a host in a window of its own, on a real X display.

#include "EditorWindow.h"
#include "HostSupport.h"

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
        pump (800);
        const int height = heightFor (width);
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
} // namespace

#endif
