// The plug-in's editor opened by a host in a window of its own, on a real X display.

#include "EditorWindow.h"
#include "HostSupport.h"
#include "tests/support/GestureRecorder.h"

#include <gtest/gtest.h>

#if JUCE_LINUX

#include "editor/EditorLayout.h"
#include "params/Levers.h"
#include "ui/FunnelShape.h"

#include <atomic>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

namespace
{
using sv::host::EditorWindow;
using sv::host::loadPrepared;
using sv::host::pump;
constexpr auto plain = sv::host::plainValue;

int heightFor (int width) { return juce::roundToInt ((float)width / sv::layout::editorAspectRatio); }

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

/** Resizes the editor as a user dragging the window's corner would; true once it has settled. */
bool resizeTo (EditorWindow& window, int width, int height)
{
    window.resizeEditor (width, height);
    pump (100);
    const bool settled = sv::host::pumpUntil ([&] { return window.getWidth() == window.editor()->getWidth(); });
    // JUCE's embedding component answers the view's resize with a message that holds a plain
    // pointer to it; that message must have run before the window may close.
    pump (300);
    return settled;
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
        const int height = heightFor (width);
        EXPECT_TRUE (resizeTo (window, width, height));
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

TEST (HostedEditor, KeepsItsSizeLimitsAndAspectRatio)
{
    auto plugin = loadPrepared();
    ASSERT_NE (plugin, nullptr);
    sv::host::ignoreXErrors();

    EditorWindow window (*plugin);
    ASSERT_NE (window.editor(), nullptr);
    ASSERT_TRUE (panelShown (1398, 612));

    // What the host asks for, and what the plug-in's view settles at; the host's window follows.
    struct Case
    {
        int width, height, expectedWidth, expectedHeight;
    };
    for (const auto& c : {Case{500, 219, 874, 383}, Case{3000, 1313, 2097, 918}, Case{1398, 900, 1398, 612},
                          Case{1700, 744, 1700, 744}, Case{874, 383, 874, 383}})
    {
        EXPECT_TRUE (resizeTo (window, c.width, c.height));
        EXPECT_EQ (window.editor()->getWidth(), c.expectedWidth) << c.width << " x " << c.height;
        EXPECT_EQ (window.editor()->getHeight(), c.expectedHeight) << c.width << " x " << c.height;
        EXPECT_EQ (window.getWidth(), c.expectedWidth);
        EXPECT_EQ (window.getHeight(), c.expectedHeight);
    }
}

// The width travels with the instance and with its saved state.
TEST (HostedEditor, ReopensAtItsLastWidth)
{
    auto plugin = loadPrepared();
    ASSERT_NE (plugin, nullptr);
    sv::host::ignoreXErrors();

    juce::MemoryBlock state;
    {
        EditorWindow window (*plugin);
        ASSERT_TRUE (panelShown (1398, 612));
        EXPECT_TRUE (resizeTo (window, 1700, 744));
        window.closeEditor();
        pump (50);
        plugin->getStateInformation (state);
    }

    // The same instance opens its next editor at the width the last one ended with.
    {
        EditorWindow window (*plugin);
        pump (300);
        EXPECT_EQ (window.editor()->getWidth(), 1700);
        EXPECT_EQ (window.editor()->getHeight(), 744);
    }

    // So does a new instance given the saved state.
    auto restored = loadPrepared();
    ASSERT_NE (restored, nullptr);
    restored->setStateInformation (state.getData(), (int)state.getSize());
    pump (200);
    EditorWindow window (*restored);
    pump (300);
    EXPECT_EQ (window.editor()->getWidth(), 1700);
    EXPECT_EQ (window.editor()->getHeight(), 744);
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

/** Real X input on the editor's window, which stands at the screen's origin. */
class Mouse
{
public:
    explicit Mouse (const EditorWindow& window) : scale ((float)window.editor()->getWidth() / 3495.0f) {}

    /** Moves the pointer to a point of the panel in design units. */
    void moveTo (float designX, float designY) const
    {
        EXPECT_EQ (sv::host::xdotool ({"mousemove", juce::String (juce::roundToInt (designX * scale)),
                                       juce::String (juce::roundToInt (designY * scale))}),
                   0);
        pump (60);
    }

    /** A button action ("click", "mousedown", "mouseup") with an X button (4 and 5 are the wheel). */
    void button (const char* action, const char* which) const
    {
        EXPECT_EQ (sv::host::xdotool ({action, which}), 0);
        pump (120);
    }

    const float scale;
};

/** The program light that shines on the screen, clearly brighter than the other four; -1 if none
    stands out. */
int shiningLight (float scale)
{
    std::array<float, 5> brightness{};
    for (size_t k = 0; k < brightness.size(); ++k)
    {
        const auto& art = sv::layout::programArt[k];
        brightness[k] =
            sv::host::screenPixel (juce::roundToInt (art.lightX * scale), juce::roundToInt (art.lightY * scale))
                .getBrightness();
    }
    const auto brightest = std::max_element (brightness.begin(), brightness.end());
    for (auto b = brightness.begin(); b != brightness.end(); ++b)
        if (b != brightest && *b > *brightest - 0.15f)
            return -1;
    return (int)(brightest - brightness.begin());
}

/** The design y of a fader's cap centre at a value. */
float faderY (const sv::layout::FaderPlace& place, float value)
{
    return place.bottom - value * (place.bottom - place.top);
}

/** The centre of a lever's funnel. */
juce::Point<float> funnelCentre (sv::params::Joy joy)
{
    return {sv::layout::joySlots[(size_t)joy].centreX, (sv::design::funnelTop + sv::design::funnelBottom) * 0.5f};
}

TEST (HostedEditor, RealMouseSelectsAProgramDragsTheMixAndWheelsAFunnel)
{
    auto plugin = loadPrepared();
    ASSERT_NE (plugin, nullptr);
    sv::host::ignoreXErrors();

    EditorWindow window (*plugin);
    ASSERT_NE (window.editor(), nullptr);
    ASSERT_TRUE (panelShown (1398, 612));

    // At each width the positions come from the design rectangles times the scale.
    for (const int width : {1398, 874, 2097})
    {
        SCOPED_TRACE (width);
        ASSERT_TRUE (resizeTo (window, width, heightFor (width)));
        ASSERT_TRUE (panelShown (juce::jmin (width, 1920), heightFor (width)));
        pump (200);
        ASSERT_TRUE (sv::host::setPlainValue (*plugin, "program", 0.0f));
        ASSERT_TRUE (sv::host::setPlainValue (*plugin, "mix", 1.0f));
        ASSERT_TRUE (sv::host::setPlainValue (*plugin, "rt", 8.0f));
        pump (200);
        const Mouse mouse (window);

        // The M program button.
        const auto& m = sv::layout::programArt[1];
        mouse.moveTo (m.buttonX, m.buttonY);
        mouse.button ("click", "1");
        EXPECT_TRUE (sv::host::pumpUntil ([&] { return plain (*plugin, "program") == 1.0f; }));
        EXPECT_TRUE (sv::host::pumpUntil ([&] { return shiningLight (mouse.scale) == 1; }, 3000));

        // The MIX fader's cap at 100 %, dragged down to 75 % in steps: one gesture at the host.
        {
            auto* mix = sv::host::findParameter (*plugin, "mix");
            sv::test::GestureRecorder gestures (*mix);
            const auto& place = sv::layout::mixFaderPlace;
            mouse.moveTo (place.x, faderY (place, 1.0f));
            mouse.button ("mousedown", "1");
            for (float value = 0.97f; value > 0.76f; value -= 0.045f)
                mouse.moveTo (place.x, faderY (place, value));
            mouse.moveTo (place.x, faderY (place, 0.75f));
            mouse.button ("mouseup", "1");
            EXPECT_TRUE (
                sv::host::pumpUntil ([&] { return !gestures.trace().empty() && gestures.trace().back() == ')'; }));
            const auto trace = gestures.trace();
            ASSERT_FALSE (trace.empty());
            EXPECT_EQ (trace.front(), '(') << trace;
            EXPECT_EQ (trace.back(), ')') << trace;
            EXPECT_EQ (std::count (trace.begin(), trace.end(), '('), 1) << trace;
            EXPECT_EQ (std::count (trace.begin(), trace.end(), ')'), 1) << trace;
            EXPECT_GT (std::count (trace.begin(), trace.end(), 'v'), 0) << trace;
            // One pixel of pointer is 640 * scale pixels of travel: at 874 px that is 0.6 %.
            EXPECT_NEAR (plain (*plugin, "mix"), 0.75f, 1.5f / (640.0f * mouse.scale));
        }

        // One wheel notch up on the RT funnel steps RT from 8 to 9, one down back to 8.
        const auto rt = funnelCentre (sv::params::Joy::RT);
        mouse.moveTo (rt.x, rt.y);
        mouse.button ("click", "4");
        EXPECT_TRUE (sv::host::pumpUntil ([&] { return plain (*plugin, "rt") != 8.0f; }));
        pump (200);
        EXPECT_EQ (plain (*plugin, "rt"), 9.0f);
        mouse.button ("click", "5");
        EXPECT_TRUE (sv::host::pumpUntil ([&] { return plain (*plugin, "rt") != 9.0f; }));
        pump (200);
        EXPECT_EQ (plain (*plugin, "rt"), 8.0f);
        mouse.moveTo (10.0f, 1500.0f);
    }
}

TEST (HostedEditor, ShowsTheProgramTheHostSets)
{
    auto plugin = loadPrepared();
    ASSERT_NE (plugin, nullptr);
    sv::host::ignoreXErrors();

    AudioThread audio (*plugin, "rt");
    EditorWindow window (*plugin);
    ASSERT_NE (window.editor(), nullptr);
    ASSERT_TRUE (panelShown (1398, 612));
    EXPECT_TRUE (sv::host::pumpUntil ([&] { return shiningLight (0.4f) == 0; }, 3000));
    for (const int program : {4, 2, 3, 1, 0})
    {
        ASSERT_TRUE (sv::host::setPlainValue (*plugin, "program", (float)program));
        EXPECT_TRUE (sv::host::pumpUntil ([&] { return shiningLight (0.4f) == program; }, 3000)) << program;
    }
}

/** Opens the editor and waits until the panel shows; null if it never does. */
std::unique_ptr<EditorWindow> openPanel (juce::AudioPluginInstance& plugin)
{
    auto window = std::make_unique<EditorWindow> (plugin);
    if (window->editor() == nullptr || !panelShown (1398, 612))
        return nullptr;
    return window;
}

/** Presses on the MIX fader's cap and drags it a little, holding the button. */
void holdTheMixFader (const Mouse& mouse)
{
    const auto& place = sv::layout::mixFaderPlace;
    mouse.moveTo (place.x, faderY (place, 1.0f));
    mouse.button ("mousedown", "1");
    mouse.moveTo (place.x, faderY (place, 0.9f));
    mouse.moveTo (place.x, faderY (place, 0.8f));
}

TEST (HostedEditor, ClosesMidDragWithTheGestureEnded)
{
    auto plugin = loadPrepared();
    ASSERT_NE (plugin, nullptr);
    sv::host::ignoreXErrors();

    auto* mix = sv::host::findParameter (*plugin, "mix");
    sv::test::GestureRecorder gestures (*mix);
    auto window = openPanel (*plugin);
    ASSERT_NE (window, nullptr);
    holdTheMixFader (Mouse (*window));
    EXPECT_TRUE (gestures.isOpen (*mix)) << gestures.trace();
    EXPECT_LT (plain (*plugin, "mix"), 0.95f);

    window.reset();
    EXPECT_TRUE (sv::host::pumpUntil ([&] { return !gestures.isOpen (*mix); })) << gestures.trace();
    EXPECT_EQ (sv::host::xdotool ({"mouseup", "1"}), 0);
    pump (200);
    const auto trace = gestures.trace();
    EXPECT_EQ (std::count (trace.begin(), trace.end(), '('), 1) << trace;
    EXPECT_EQ (std::count (trace.begin(), trace.end(), ')'), 1) << trace;
    EXPECT_EQ (trace.back(), ')') << trace;
    // The processor goes at once after the recorder, with no message handled in between.
}

TEST (HostedEditor, ClosesWhileALeverRepeats)
{
    auto plugin = loadPrepared();
    ASSERT_NE (plugin, nullptr);
    sv::host::ignoreXErrors();

    auto* rt = sv::host::findParameter (*plugin, "rt");
    sv::test::GestureRecorder gestures (*rt);
    auto window = openPanel (*plugin);
    ASSERT_NE (window, nullptr);

    // The RT lever held up steps at once, after 500 ms and after 1 s.
    const Mouse mouse (*window);
    const auto& slot = sv::layout::joySlots[(size_t)sv::params::Joy::RT];
    mouse.moveTo (slot.centreX, slot.centreY - slot.height * 0.3f);
    mouse.button ("mousedown", "1");
    EXPECT_TRUE (sv::host::pumpUntil ([&] { return plain (*plugin, "rt") >= 10.0f; }, 5000)) << gestures.trace();

    window.reset();
    pump (100);
    const float atClose = plain (*plugin, "rt");
    const auto traceAtClose = gestures.trace();
    pump (600);
    EXPECT_EQ (sv::host::xdotool ({"mouseup", "1"}), 0);
    pump (100);
    EXPECT_EQ (plain (*plugin, "rt"), atClose);
    EXPECT_EQ (gestures.trace(), traceAtClose);
    EXPECT_FALSE (gestures.isOpen (*rt)) << traceAtClose;
}

// An editor closed while a mouse button is held never sees the release; unless it ends the drag
// itself, the plug-in's JUCE takes the next press for the rest of it and the first click is lost.
TEST (HostedEditor, TakesTheFirstClickAfterAnEditorClosedMidDrag)
{
    auto plugin = loadPrepared();
    ASSERT_NE (plugin, nullptr);
    sv::host::ignoreXErrors();
    {
        auto window = openPanel (*plugin);
        ASSERT_NE (window, nullptr);
        holdTheMixFader (Mouse (*window));
    }
    EXPECT_EQ (sv::host::xdotool ({"mouseup", "1"}), 0);
    pump (200);

    auto window = openPanel (*plugin);
    ASSERT_NE (window, nullptr);
    const auto& m = sv::layout::programArt[1];
    const Mouse mouse (*window);
    mouse.moveTo (m.buttonX, m.buttonY);
    mouse.button ("click", "1");
    EXPECT_TRUE (sv::host::pumpUntil ([&] { return plain (*plugin, "program") == 1.0f; }, 2000));
}
/** Gives the process a fresh home folder while alive, so the plug-in's user presets (in
    ~/.config/Hollenby/SOLVANE) go there and the user's own stay untouched. */
class ScopedHome
{
public:
    ScopedHome()
    {
        if (const char* old = std::getenv ("HOME"))
            previous = old;
        home.createDirectory();
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedHome()
    {
        if (previous.has_value())
            setenv ("HOME", previous->c_str(), 1);
        else
            unsetenv ("HOME");
        home.deleteRecursively();
    }

    juce::File presetFile (const juce::String& name) const
    {
        return home.getChildFile (".config/Hollenby/SOLVANE").getChildFile (name + ".slvpreset");
    }

private:
    juce::File home =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("sv-host-home", "", false);
    std::optional<std::string> previous;
};

/** Whether a window with this title is on the screen (xdotool lists the matching windows). */
bool windowShown (const char* title)
{
    juce::ChildProcess process;
    if (!process.start (juce::StringArray{"xdotool", "search", "--onlyvisible", "--name", title}))
        return false;
    for (int waited = 0; process.isRunning() && waited < 5000; waited += 10)
        pump (10);
    return process.readAllProcessOutput().trim().isNotEmpty();
}

/** An attribute of the "UI" child of the plug-in's own state, as the host stores it. */
juce::String savedUiSetting (juce::AudioPluginInstance& plugin, const char* name)
{
    juce::MemoryBlock hostState;
    plugin.getStateInformation (hostState);
    const auto host = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int)hostState.getSize());
    const auto* component = host != nullptr ? host->getChildByName ("IComponent") : nullptr;
    juce::MemoryBlock blob;
    if (component == nullptr || !blob.fromBase64Encoding (component->getAllSubText()))
        return {};
    const auto state = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int)blob.getSize());
    const auto* ui = state != nullptr ? state->getChildByName ("UI") : nullptr;
    return ui != nullptr ? ui->getStringAttribute (name) : juce::String();
}

// JUCE's alert window gives the focus to its first button; unless the save dialog moves it into
// the name field, the typed name goes nowhere until the field is clicked.
TEST (HostedEditor, TypedPresetNameReachesTheSaveDialog)
{
    const ScopedHome home;
    auto plugin = loadPrepared();
    ASSERT_NE (plugin, nullptr);
    sv::host::ignoreXErrors();
    auto window = openPanel (*plugin);
    ASSERT_NE (window, nullptr);
    const Mouse mouse (*window);

    // SAVE opens the name dialog; the name is typed on the keyboard and Return saves it.
    const juce::Rectangle<float> saveButton{964.0f, 1415.0f, 200.0f, 80.0f};
    mouse.moveTo (saveButton.getCentreX(), saveButton.getCentreY());
    mouse.button ("click", "1");
    ASSERT_TRUE (sv::host::pumpUntil ([] { return windowShown ("Save preset"); }, 5000));
    pump (300);
    EXPECT_EQ (sv::host::xdotool ({"type", "--delay", "40", "Hall A"}), 0);
    pump (200);
    EXPECT_EQ (sv::host::xdotool ({"key", "Return"}), 0);

    EXPECT_TRUE (sv::host::pumpUntil ([&] { return home.presetFile ("Hall A").existsAsFile(); }, 5000));
    EXPECT_TRUE (sv::host::pumpUntil ([&] { return savedUiSetting (*plugin, "preset") == "Hall A"; }, 2000))
        << savedUiSetting (*plugin, "preset");
    EXPECT_FALSE (windowShown ("Save preset"));
}
TEST (HostedEditor, CalibrationMenuTakesTheKeyboardAndSetsTheMeter)
{
    auto plugin = loadPrepared();
    ASSERT_NE (plugin, nullptr);
    sv::host::ignoreXErrors();
    auto window = openPanel (*plugin);
    ASSERT_NE (window, nullptr);
    const Mouse mouse (*window);
    ASSERT_NE (savedUiSetting (*plugin, "meterCal"), "5");

    const auto& cal = sv::layout::calButtonRect;
    mouse.moveTo (cal.getCentreX(), cal.getCentreY());
    // The menu opens below the button, outside the editor's window: a few points of the screen
    // there change when it shows.
    std::vector<juce::Point<int>> below;
    for (int dy = 20; dy <= 100; dy += 20)
        below.push_back (
            {juce::roundToInt (cal.getCentreX() * mouse.scale), juce::roundToInt (cal.getBottom() * mouse.scale) + dy});
    std::vector<juce::Colour> before;
    for (const auto& p : below)
        before.push_back (sv::host::screenPixel (p.x, p.y));
    const auto menuShown = [&]
    {
        int changed = 0;
        for (size_t i = 0; i < below.size(); ++i)
            if (colourDistance (sv::host::screenPixel (below[i].x, below[i].y), before[i]) > 16)
                ++changed;
        return changed >= 4;
    };
    mouse.button ("click", "1");
    ASSERT_TRUE (sv::host::pumpUntil (menuShown, 5000));
    pump (100);

    // Six Downs pass the header to the last calibration (-12 dBFS), Return picks it.
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ (sv::host::xdotool ({"key", "Down"}), 0);
        pump (60);
    }
    EXPECT_EQ (sv::host::xdotool ({"key", "Return"}), 0);
    EXPECT_TRUE (sv::host::pumpUntil ([&] { return savedUiSetting (*plugin, "meterCal") == "5"; }, 3000))
        << savedUiSetting (*plugin, "meterCal");
}
} // namespace

#endif
