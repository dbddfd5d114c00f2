/*
 * Drives the program buttons, the power button and the lights with simulated presses and releases,
 * and reads back their image, state and callbacks. Each widget is built from a centre and size in
 * design units and gets its pixel bounds from applyScale, which has to come before a press, since
 * the press points are taken from those bounds. The last test paints them together into one
 * picture.
 */
#include "support/Clicks.h"
#include "ui/Palette.h"
#include "ui/PanelButtons.h"

#include <gtest/gtest.h>

namespace
{
using sv::layout::Image;
using sv::test::centreOf;
using sv::test::outsideOf;
using sv::test::pressAt;
using sv::test::releaseAt;

// Comes to 0.4, the scale at which the 3495 unit design is 1398 pixels wide.
constexpr float editorScale = 1398.0f / 3495.0f;

// The callback runs on the press, while the image depends only on whether the button is held. A
// release therefore changes the picture but does not select again, even outside the button.
TEST (ProgramButton, SelectsOnEveryPressAndShowsInWhileHeld)
{
    juce::ScopedJuceInitialiser_GUI gui;
    sv::ui::ScaledImages images;
    sv::ui::ProgramButton s (images, {445.0f, 586.0f, 125.0f, 125.0f}, Image::sOut, Image::sIn);
    // The constructor takes a centre, design holds the top left corner: 445 - 62.5 = 382.5 and 586
    // - 62.5 = 523.5.
    EXPECT_EQ (s.design, juce::Rectangle<float> (382.5f, 523.5f, 125.0f, 125.0f));
    s.applyScale (editorScale);

    int selects = 0;
    s.onSelect = [&] { ++selects; };
    EXPECT_EQ (s.currentImage(), Image::sOut);

    pressAt (s, centreOf (s));
    EXPECT_EQ (selects, 1); // on the press, not the release
    EXPECT_EQ (s.currentImage(), Image::sIn);
    releaseAt (s, outsideOf (s)); // wherever it is released
    EXPECT_EQ (s.currentImage(), Image::sOut);
    EXPECT_EQ (selects, 1);

    // The current program again: every press selects.
    pressAt (s, centreOf (s));
    releaseAt (s, centreOf (s));
    EXPECT_EQ (selects, 2);

    // Calling an empty std::function throws, so the button has to check for one and still go
    // through its pressed state.
    s.onSelect = nullptr;
    pressAt (s, centreOf (s));
    EXPECT_TRUE (s.isPressed());
    releaseAt (s, centreOf (s));
}

// A light only displays: setOn picks one of its two images, and hit testing passes through it to
// the component behind.
TEST (Led, ShowsTheStateItIsGivenAndLetsClicksThrough)
{
    juce::ScopedJuceInitialiser_GUI gui;
    sv::ui::ScaledImages images;
    juce::Component panel;
    panel.setBounds (0, 0, 1398, 612);
    // A plain Component starts invisible, and getComponentAt finds nothing in an invisible one, so
    // the last check needs this.
    panel.setVisible (true);
    sv::ui::Led n (images, {563.0f, 1193.0f, 50.0f, 50.0f}, Image::yellowLedOn, Image::yellowLedOff);
    panel.addAndMakeVisible (n);
    n.applyScale (editorScale);
    EXPECT_EQ (n.design, juce::Rectangle<float> (538.0f, 1168.0f, 50.0f, 50.0f));

    EXPECT_EQ (n.currentImage(), Image::yellowLedOff);
    n.setOn (true);
    EXPECT_EQ (n.currentImage(), Image::yellowLedOn);
    EXPECT_EQ (panel.getComponentAt (n.getBounds().getCentre()), &panel);
}

// Walks through the four combinations of state and press, each with an image of its own.
TEST (PowerButton, ImageFollowsStateAndPress)
{
    juce::ScopedJuceInitialiser_GUI gui;
    sv::ui::ScaledImages images;
    sv::ui::PowerButton power (images);
    EXPECT_EQ (power.design, juce::Rectangle<float> (54.5f, 143.5f, 188.0f, 188.0f));
    EXPECT_EQ (power.getTitle(), "Power");
    power.applyScale (editorScale);
    ASSERT_TRUE (power.isOn());

    struct Case
    {
        bool on;
        bool pressed;
        Image image;
    };
    for (const auto& c : {Case{false, false, Image::powerOutOff}, Case{true, false, Image::powerOutIn},
                          Case{false, true, Image::powerInOff}, Case{true, true, Image::powerInOn}})
    {
        // Sets the state afresh for each case, so the order of the cases does not matter.
        power.setOn (c.on);
        if (c.pressed)
            pressAt (power, centreOf (power));
        EXPECT_EQ (power.currentImage(), c.image) << c.on << c.pressed;
        // Released outside because a release inside would toggle the state.
        if (c.pressed)
            releaseAt (power, outsideOf (power));
    }
}

// The button starts on, so three clicks give off, on, off. The rest of the test starts from that
// off state.
TEST (PowerButton, ReleaseInsideTogglesAndOutsideChangesNothing)
{
    juce::ScopedJuceInitialiser_GUI gui;
    sv::ui::ScaledImages images;
    sv::ui::PowerButton power (images);
    power.applyScale (editorScale);

    // Without a callback each click flips it.
    for (const bool expected : {false, true, false})
    {
        pressAt (power, centreOf (power));
        releaseAt (power, centreOf (power));
        EXPECT_EQ (power.isOn(), expected);
        EXPECT_EQ (power.currentImage(), expected ? Image::powerOutIn : Image::powerOutOff);
    }

    // A press dragged off the button is cancelled: it springs back and keeps its state.
    pressAt (power, centreOf (power));
    releaseAt (power, outsideOf (power));
    EXPECT_FALSE (power.isOn());
    EXPECT_FALSE (power.isPressed());
    EXPECT_EQ (power.currentImage(), Image::powerOutOff);

    // With one the state is left to the owner.
    int calls = 0;
    bool requested = false;
    // The callback receives the wanted state, here true because the button is off. The button
    // itself stays off until its owner calls setOn.
    power.onToggle = [&] (bool state)
    {
        ++calls;
        requested = state;
    };
    pressAt (power, centreOf (power));
    releaseAt (power, outsideOf (power));
    EXPECT_EQ (calls, 0);
    pressAt (power, centreOf (power));
    releaseAt (power, centreOf (power));
    EXPECT_EQ (calls, 1);
    EXPECT_TRUE (requested);
    EXPECT_FALSE (power.isOn());
}

// The text is chosen by the current state and names what a press would do next.
TEST (PowerButton, TooltipFollowsTheState)
{
    juce::ScopedJuceInitialiser_GUI gui;
    sv::ui::ScaledImages images;
    sv::ui::PowerButton power (images);
    EXPECT_EQ (power.getTooltip(), "Power: on. Press to bypass: the input passes through unchanged (delayed by the "
                                   "plugin's latency, so bypassing does not shift the timing).");
    power.setOn (false);
    EXPECT_EQ (power.getTooltip(), "Power: bypassed. Press to switch the reverb on.");
}

TEST (PanelButtons, Snapshot)
{
    juce::ScopedJuceInitialiser_GUI gui;
    sv::ui::ScaledImages images;
    juce::Component panel;
    panel.setBounds (0, 0, 1398, 612);
    sv::ui::PowerButton power (images);
    sv::ui::ProgramButton s (images, {445.0f, 586.0f, 125.0f, 125.0f}, Image::sOut, Image::sIn);
    sv::ui::ProgramButton m (images, {445.0f, 738.0f, 125.0f, 125.0f}, Image::mOut, Image::mIn);
    sv::ui::Led sLight (images, {563.0f, 586.0f, 50.0f, 50.0f}, Image::redLedOn, Image::redLedOff);
    sv::ui::Led mLight (images, {563.0f, 738.0f, 50.0f, 50.0f}, Image::redLedOn, Image::redLedOff);
    // The shared base class lets one loop place buttons and lights alike.
    for (sv::ui::DesignComponent* c : std::initializer_list<sv::ui::DesignComponent*>{&power, &s, &m, &sLight, &mLight})
    {
        panel.addAndMakeVisible (*c);
        c->applyScale (editorScale);
    }
    sLight.setOn (true);
    // Left unreleased, so the picture shows this button held in beside one that is out.
    pressAt (m, centreOf (m));

    // Large enough for the widgets at 0.4: the lights end at x = 235.2 and the lower button at y =
    // 320.2.
    juce::Image image (juce::Image::ARGB, 260, 340, true);
    {
        // The inner scope ends the drawing context before the image is saved and its pixels are
        // read.
        juce::Graphics g (image);
        g.fillAll (sv::design::barColour);
        panel.paintEntireComponent (g, false);
    }
    sv::test::keepSnapshot (image, "panel-buttons");

#if SV_HAS_ASSETS
    // Every widget drew its image where it stands.
    for (const juce::Component* c : std::initializer_list<const juce::Component*>{&power, &s, &m, &sLight, &mLight})
        EXPECT_NE (image.getPixelAt (c->getBounds().getCentreX(), c->getBounds().getCentreY()), sv::design::barColour)
            << c->getBounds().toString();
#endif
}
} // namespace
