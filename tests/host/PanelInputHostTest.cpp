// Typing into the plug-in's ducker panel and value dialogs, and its tooltips, in a host's window
// on a real X display with real X input.

#include "EditorWindow.h"
#include "HostSupport.h"

#include <gtest/gtest.h>

#if JUCE_LINUX

#include "editor/EditorLayout.h"

#include <X11/Xlib.h>

namespace
{
using sv::host::EditorWindow;
using sv::host::pump;
using sv::host::pumpUntil;
using sv::host::xdotool;

constexpr auto plain = sv::host::plainValue;

int colourDistance (juce::Colour a, juce::Colour b)
{
    return juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()));
}

/** The plug-in's panel in a host window at the screen's origin, 1398 pixels wide, with the places
    of its widgets in screen pixels. */
struct Panel
{
    explicit Panel (juce::AudioPluginInstance& plugin)
        : window (plugin), scale ((float)window.editor()->getWidth() / sv::layout::editorDesignWidth),
          bar (sv::layout::bottomBarPlaces (sv::layout::versionTextWidth ("v" + plugin.getPluginDescription().version)))
    {
    }

    /** Waits until the plug-in has drawn its bottom bar. */
    bool shown()
    {
        const juce::Colour barColour (0xff1a272du);
        return pumpUntil (
            [&] {
                return colourDistance (sv::host::screenPixel (window.getWidth() / 2, window.getHeight() - 2),
                                       barColour) <= 8;
            });
    }

    /** A design rectangle in pixels, rounded as the panel lays its widgets out. */
    juce::Rectangle<int> pixels (juce::Rectangle<float> design) const
    {
        const int left = juce::roundToInt (design.getX() * scale);
        const int top = juce::roundToInt (design.getY() * scale);
        return {left, top, juce::roundToInt (design.getX() * scale + design.getWidth() * scale) - left,
                juce::roundToInt (design.getY() * scale + design.getHeight() * scale) - top};
    }

    juce::Rectangle<int> barButton (float x, float width) const
    {
        return pixels ({x, sv::layout::barY, width, sv::layout::barHeight});
    }

    /** Where the ducker panel (370 x 304) stands once open: placed by the framework's own call-out
        rules next to the DUCKER button, inside the editor. */
    juce::Rectangle<int> duckPanel() const
    {
        juce::Component editorArea, content;
        editorArea.setSize (window.editor()->getWidth(), window.editor()->getHeight());
        content.setSize (370, 304);
        juce::CallOutBox box (content, barButton (bar.ducker, sv::layout::duckerWidth), &editorArea);
        return content.getBounds() + box.getPosition();
    }

    EditorWindow window;
    const float scale;
    const sv::layout::BottomBarPlaces bar;
};

void moveTo (juce::Point<int> p)
{
    EXPECT_EQ (xdotool ({"mousemove", juce::String (p.x), juce::String (p.y)}), 0);
    pump (80);
}

void clickAt (juce::Point<int> p, int clicks = 1)
{
    moveTo (p);
    EXPECT_EQ (xdotool ({"click", "--repeat", juce::String (clicks), "--delay", "60", "1"}), 0);
    pump (150);
}

void type (const juce::String& text)
{
    EXPECT_EQ (xdotool ({"type", "--delay", "30", text}), 0);
    pump (100);
}

void key (const char* name)
{
    EXPECT_EQ (xdotool ({"key", name}), 0);
    pump (150);
}

/** The plug-in loaded and its panel shown in a host window. */
struct HostedEditorInput : ::testing::Test
{
    void SetUp() override
    {
        plugin = sv::host::loadPrepared();
        ASSERT_NE (plugin, nullptr);
        sv::host::ignoreXErrors();
        panelOwner = std::make_unique<Panel> (*plugin);
        ASSERT_NE (panelOwner->window.editor(), nullptr);
        ASSERT_TRUE (panelOwner->shown());
    }

    void TearDown() override { moveTo ({10, 10}); }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::unique_ptr<Panel> panelOwner;
    Panel& panel() { return *panelOwner; }
};

/** Whether a top-level window of that exact title is on the screen. */
bool windowTitled (const juce::String& title)
{
    return xdotool ({"search", "--onlyvisible", "--name", "^" + title + "$"}) == 0;
}

TEST_F (HostedEditorInput, TypedThresholdInTheDuckerPanelReachesTheHost)
{
    // DUCKER opens the panel; its margin then shows the panel's own colour over the printed panel.
    const auto area = panel().duckPanel();
    const auto margin = area.getPosition() + juce::Point<int> (6, 150);
    const juce::Colour barColour (0xff1a272du);
    ASSERT_GT (colourDistance (sv::host::screenPixel (margin.x, margin.y), barColour), 8);
    clickAt (panel().barButton (panel().bar.ducker, sv::layout::duckerWidth).getCentre());
    ASSERT_TRUE (
        pumpUntil ([&] { return colourDistance (sv::host::screenPixel (margin.x, margin.y), barColour) <= 8; }))
        << "no ducker panel at " << area.toString();

    // A double-click on the THRESHOLD field opens its text; the typed value reaches the host, with
    // the sign the field adds and the unit it strips.
    const auto threshold = area.getPosition() + juce::Point<int> (124 + 115, 129 + 15);
    clickAt (threshold, 2);
    type ("35 dB");
    key ("Return");
    EXPECT_TRUE (pumpUntil ([&] { return std::abs (plain (*plugin, "duckThresholdDb") + 35.0f) < 0.01f; }, 3000))
        << plain (*plugin, "duckThresholdDb");

    // The panel stays open (typing did not dismiss it) and takes a second entry in ATTACK.
    EXPECT_LE (colourDistance (sv::host::screenPixel (margin.x, margin.y), barColour), 8);
    clickAt (area.getPosition() + juce::Point<int> (124 + 115, 166 + 15), 2);
    type ("5ms");
    key ("Return");
    EXPECT_TRUE (pumpUntil ([&] { return std::abs (plain (*plugin, "duckAttackMs") - 5.0f) < 0.01f; }, 3000))
        << plain (*plugin, "duckAttackMs");

    // A click outside closes the panel.
    clickAt ({10, 10});
    EXPECT_TRUE (
        pumpUntil ([&] { return colourDistance (sv::host::screenPixel (margin.x, margin.y), barColour) > 8; }));
}

/** Waits for the box of that title, then types the text (if any) and presses the key. */
bool answerBox (const juce::String& title, const juce::String& text, const char* keyName)
{
    if (!pumpUntil ([&] { return windowTitled (title); }, 3000))
        return false;
    pump (200);
    if (text.isNotEmpty())
        type (text);
    key (keyName);
    return true;
}

TEST_F (HostedEditorInput, TypedValuesInTheDialogsReachTheHost)
{
    // WIDTH: a refused entry, the warning, the dialog again with the refused text selected, 150.
    clickAt (panel()
                 .pixels ({panel().bar.widthKnob, sv::layout::widthKnobY, sv::layout::widthKnobWidth,
                           sv::layout::widthKnobHeight})
                 .getCentre(),
             2);
    ASSERT_TRUE (answerBox ("Enter width", "abc", "Return"));
    ASSERT_TRUE (answerBox ("Invalid value", {}, "Return"));
    ASSERT_TRUE (answerBox ("Enter width", "150", "Return"));
    EXPECT_TRUE (pumpUntil ([&] { return plain (*plugin, "stereoWidth") == 150.0f; }, 3000))
        << plain (*plugin, "stereoWidth");
    EXPECT_TRUE (pumpUntil ([] { return !windowTitled ("Enter width") && !windowTitled ("Invalid value"); }));

    // The DELAY field of the reflections display: 250 ms is step 250; Escape then cancels 300.
    const auto delayField = panel().pixels (sv::layout::reflectionsDisplayRect).getRelativePoint (0.25f, 0.5f);
    clickAt (delayField, 2);
    ASSERT_TRUE (answerBox ("Enter value", "250", "Return"));
    EXPECT_TRUE (pumpUntil ([&] { return plain (*plugin, "delay") == 250.0f; }, 3000)) << plain (*plugin, "delay");
    clickAt (delayField, 2);
    ASSERT_TRUE (answerBox ("Enter value", "300", "Escape"));
    EXPECT_TRUE (pumpUntil ([] { return !windowTitled ("Enter value"); }));
    pump (200);
    EXPECT_EQ (plain (*plugin, "delay"), 250.0f);
}

/** A window of the host's own, which takes the X focus away from the plug-in's. */
struct OtherWindow : juce::Component
{
    OtherWindow()
    {
        setBounds (1600, 800, 200, 200);
        addToDesktop (juce::ComponentPeer::windowIsTemporary);
        setVisible (true);
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::darkgrey); }

    /** Gives this window the X focus; whether it holds it. */
    bool takeFocus()
    {
        auto* display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return false;
        const auto handle = (::Window) (juce::pointer_sized_uint)getWindowHandle();
        ::Window focused = 0;
        int revert = 0;
        for (int i = 0; i < 50; ++i)
        {
            XSetInputFocus (display, handle, RevertToParent, CurrentTime);
            XSync (display, False);
            pump (40);
            XGetInputFocus (display, &focused, &revert);
            if (focused == handle)
                break;
        }
        XCloseDisplay (display);
        return focused == handle;
    }
};

/** Pixels of the window that changed from the first shot to the second into the tooltip's colour. */
int tipPixels (const juce::Image& before, const juce::Image& after)
{
    const juce::Colour tip (0xff161615u);
    int n = 0;
    for (int y = 0; y < after.getHeight(); ++y)
        for (int x = 0; x < after.getWidth(); ++x)
        {
            const auto a = after.getPixelAt (x, y);
            if (colourDistance (a, tip) <= 14 && colourDistance (a, before.getPixelAt (x, y)) > 12)
                ++n;
        }
    return n;
}

TEST_F (HostedEditorInput, TooltipsShowWhileTheHostWindowHasNoFocus)
{
    OtherWindow other;

    const auto help = panel().barButton (panel().bar.help, sv::layout::helpWidth).getCentre();
    const auto link = panel().pixels ({3085.0f, 40.5f, 119.5f, 79.8f}).getCentre();
    const juce::Point<int> away (1000, 900); // below the window: no control, no tip

    /** Tooltip pixels with the pointer resting on a point, against a shot with it elsewhere: as
        soon as a tip shows, or after three seconds without one. */
    const auto tipAt = [&] (juce::Point<int> p)
    {
        moveTo (away);
        pump (700);
        const auto before = panel().window.screenshot();
        moveTo (p);
        moveTo (p + juce::Point<int> (1, 0));
        const auto start = juce::Time::getMillisecondCounter();
        int found = 0;
        do
        {
            pump (100);
            found = tipPixels (before, panel().window.screenshot());
        } while (found <= 400 && juce::Time::getMillisecondCounter() - start < 3000);
        return found;
    };

    // Help off: the "?" button answers ("Enable tooltips", a small box), LINK does not.
    ASSERT_TRUE (other.takeFocus());
    EXPECT_GT (tipAt (help), 400);
    EXPECT_LT (tipAt (link), 100);

    // "?" switches help on (the click may give the plug-in the focus: take it away again).
    clickAt (help);
    ASSERT_TRUE (other.takeFocus());
    EXPECT_GT (tipAt (link), 2000); // three lines of text

    const auto image = panel().window.screenshot();
    const auto file = sv::host::screenshotFolder().getChildFile ("editor-link-tooltip.png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (out.openedOk())
        juce::PNGImageFormat().writeImageToStream (image, out);
    std::cout << "screenshot " << file.getFullPathName() << "\n";

    // Help off again: LINK is silent.
    clickAt (help);
    ASSERT_TRUE (other.takeFocus());
    EXPECT_LT (tipAt (link), 100);
}
} // namespace

#endif
