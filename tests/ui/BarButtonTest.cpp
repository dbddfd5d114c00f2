/*
 * Checks the buttons and labels of the bar by calling their mouse callbacks and accessibility
 * actions directly, without a window. Most tests build a component from its rectangle in design
 * units, call applyScale() to give it pixel bounds, then press and release at points taken from
 * those bounds. The central rule is who owns a toggle's state: with a callback set, a click only
 * requests a state and the owner must set it; without one, the button flips itself. The last tests
 * paint into images and compare pixel brightness.
 */
#include "support/Clicks.h"
#include "ui/BarButtons.h"
#include "ui/LabelFont.h"
#include "ui/Palette.h"

#include <gtest/gtest.h>

namespace
{
using sv::test::centreOf;
using sv::test::outsideOf;
using sv::test::pressAt;
using sv::test::releaseAt;
using sv::ui::BarButton;
using Kind = BarButton::Kind;

// The ratio is 0.4: a design box of 200 by 80 becomes 80 by 32 pixels, and design y 1415 becomes
// 566, within the 612 pixel height of the panels below.
constexpr float barScale = 1398.0f / 3495.0f;

// One press and release, with the moment at which the button gets disabled, if it does, and the
// outcome expected.
struct ClickCase
{
    const char* what;
    Kind kind;
    bool callback;
    bool releaseInside;
    // With parentMidPress the button's own flag stays enabled; JUCE reports it as disabled because
    // its parent is.
    enum class Disable
    {
        never,
        before,
        midPress,
        parentMidPress
    } disable;
    int calls;    // callbacks expected
    // Stays false for a toggle with a callback, since the callback in this test never sets the
    // button. Only a toggle without one turns itself on.
    bool onAfter; // toggle state after the release
};

TEST (BarButton, ClickTable)
{
    juce::ScopedJuceInitialiser_GUI gui;
    using D = ClickCase::Disable;
    const ClickCase cases[] = {
        {"push, inside", Kind::push, true, true, D::never, 1, false},
        {"push, outside", Kind::push, true, false, D::never, 0, false},
        {"push, disabled before", Kind::push, true, true, D::before, 0, false},
        {"push, disabled mid-press", Kind::push, true, true, D::midPress, 0, false},
        {"push, parent disabled mid-press", Kind::push, true, true, D::parentMidPress, 0, false},
        {"push, no callback", Kind::push, false, true, D::never, 0, false},
        {"toggle, inside", Kind::toggle, true, true, D::never, 1, false},
        {"toggle, outside", Kind::toggle, true, false, D::never, 0, false},
        {"toggle, disabled before", Kind::toggle, true, true, D::before, 0, false},
        {"toggle, disabled mid-press", Kind::toggle, true, true, D::midPress, 0, false},
        {"toggle, no callback, inside", Kind::toggle, false, true, D::never, 0, true},
        {"toggle, no callback, outside", Kind::toggle, false, false, D::never, 0, false},
        {"toggle, no callback, disabled mid-press", Kind::toggle, false, true, D::midPress, 0, false},
    };

    for (const auto& c : cases)
    {
        // Parent and button are new for every row, so no pressed or toggle state carries over to
        // the next.
        juce::Component parent;
        parent.setBounds (0, 0, 1398, 612);
        BarButton button ({964.0f, 1415.0f, 200.0f, 80.0f}, "SAVE", c.kind, 34.0f);
        parent.addAndMakeVisible (button);
        button.applyScale (barScale);

        int calls = 0;
        bool requested = false;
        if (c.callback && c.kind == Kind::push)
            button.onClick = [&] { ++calls; };
        if (c.callback && c.kind == Kind::toggle)
            button.onToggle = [&] (bool state)
            {
                ++calls;
                requested = state;
            };

        if (c.disable == D::before)
            button.setEnabled (false);
        pressAt (button, centreOf (button));
        // Only a button disabled beforehand ignores the press. In the mid-press rows it is still
        // enabled here and must show as pressed.
        EXPECT_EQ (button.isPressed(), c.disable != D::before) << c.what;
        if (c.disable == D::midPress)
            button.setEnabled (false);
        if (c.disable == D::parentMidPress)
            parent.setEnabled (false);
        releaseAt (button, c.releaseInside ? centreOf (button) : outsideOf (button));

        // The pressed look must end in every row, also when the release is outside or the button
        // was disabled meanwhile.
        EXPECT_FALSE (button.isPressed()) << c.what;
        EXPECT_EQ (calls, c.calls) << c.what;
        EXPECT_EQ (button.isOn(), c.onAfter) << c.what;
        // The button starts off, so the first click has to ask for on, although isOn() stays
        // false.
        if (c.calls > 0 && c.kind == Kind::toggle)
            EXPECT_TRUE (requested) << c.what;
    }
}

// Shows both directions: the callback receives the opposite of the shown state, and the button
// keeps its look until setOn() is called.
TEST (BarButton, ToggleWithCallbackShowsOnlyItsOwnersState)
{
    juce::ScopedJuceInitialiser_GUI gui;
    BarButton button ({0.0f, 0.0f, 200.0f, 80.0f}, "XFMR", Kind::toggle, 34.0f);
    button.applyScale (barScale);
    bool state = false;
    button.onToggle = [&] (bool requested) { state = requested; };

    pressAt (button, centreOf (button));
    releaseAt (button, centreOf (button));
    EXPECT_TRUE (state);
    EXPECT_FALSE (button.isOn());

    // The owner accepts the request. The next click therefore asks for off, while the button still
    // shows on.
    button.setOn (state);
    pressAt (button, centreOf (button));
    releaseAt (button, centreOf (button));
    EXPECT_FALSE (state);
    EXPECT_TRUE (button.isOn());
}

TEST (BarButton, AccessibilityPressActsLikeAClick)
{
    juce::ScopedJuceInitialiser_GUI gui;
    BarButton push ({0.0f, 0.0f, 200.0f, 80.0f}, "CAL -18", Kind::push, 34.0f);
    BarButton toggle ({0.0f, 0.0f, 200.0f, 80.0f}, "DUCKER", Kind::toggle, 28.0f);
    int clicks = 0;
    push.onClick = [&] { ++clicks; };

    // Without a window JUCE hands out no handler; the buttons' own ones are asked directly.
    const auto pushOwned = push.createAccessibilityHandler();
    const auto toggleOwned = toggle.createAccessibilityHandler();
    // The handlers belong to the unique pointers above, which must live as long as these raw
    // pointers are used.
    auto* pushHandler = pushOwned.get();
    auto* toggleHandler = toggleOwned.get();
    ASSERT_NE (pushHandler, nullptr);
    ASSERT_NE (toggleHandler, nullptr);
    EXPECT_EQ (pushHandler->getRole(), juce::AccessibilityRole::button);
    EXPECT_EQ (toggleHandler->getRole(), juce::AccessibilityRole::toggleButton);
    EXPECT_EQ (pushHandler->getTitle(), "CAL -18");

    EXPECT_TRUE (pushHandler->getActions().invoke (juce::AccessibilityActionType::press));
    EXPECT_EQ (clicks, 1);
    // No onToggle is set here, so the press flips the toggle itself, as a click would.
    EXPECT_TRUE (toggleHandler->getActions().invoke (juce::AccessibilityActionType::press));
    EXPECT_TRUE (toggle.isOn());

    push.setEnabled (false);
    // act() has to check for itself that the button is enabled, as no mouse event comes before it;
    // the count stays at 1.
    push.act();
    EXPECT_EQ (clicks, 1);
}

TEST (BarButton, SettersAndLabelTitle)
{
    juce::ScopedJuceInitialiser_GUI gui;
    BarButton button ({0.0f, 0.0f, 200.0f, 80.0f}, "FLOAT", Kind::toggle, 34.0f);
    EXPECT_EQ (button.getTitle(), "FLOAT");
    EXPECT_EQ (button.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    // A new label must also replace the title, which is the text a screen reader announces.
    button.setLabel ("16-BIT");
    EXPECT_EQ (button.getLabel(), "16-BIT");
    EXPECT_EQ (button.getTitle(), "16-BIT");
    button.setAlwaysLit();
    // The second call must leave the button lit: the method sets the state and does not flip it.
    button.setAlwaysLit();
    EXPECT_TRUE (button.isAlwaysLit());
    button.setItalic (true);
    EXPECT_TRUE (button.isItalic());
    EXPECT_TRUE (button.fontFor (10.0f).isItalic());
}

TEST (HelpButton, TooltipSaysWhatAPressWillDo)
{
    juce::ScopedJuceInitialiser_GUI gui;
    sv::ui::HelpButton help ({3300.0f, 1415.0f, 90.0f, 80.0f});
    EXPECT_EQ (help.getLabel(), "?");
    EXPECT_EQ (help.getKind(), Kind::toggle);
    EXPECT_EQ (help.getTooltip(), "Enable tooltips");
    help.setOn (true);
    EXPECT_EQ (help.getTooltip(), "Disable tooltips");
    // The tooltip follows the toggle state alone, so a text set from outside has no effect.
    help.setTooltip ("ignored");
    EXPECT_EQ (help.getTooltip(), "Disable tooltips");
}

TEST (LinkButton, HitAreaIsTheImageGrownAndAReleaseInsideToggles)
{
    juce::ScopedJuceInitialiser_GUI gui;
    sv::ui::ScaledImages images;
    sv::ui::LinkButton link (images, {3109.0f, 64.5f, 71.5f, 31.8f});
    // The image rectangle grows by 24 design units on each side: 3109 - 24 = 3085 for x, and 71.5
    // + 48 = 119.5 for the width.
    EXPECT_EQ (link.design, juce::Rectangle<float> (3085.0f, 40.5f, 119.5f, 79.8f));
    EXPECT_EQ (link.getTitle(), "Link input/output");
    EXPECT_TRUE (link.isLinked());
    link.applyScale (barScale);

    // Without a callback the button keeps its own state.
    pressAt (link, centreOf (link));
    EXPECT_TRUE (link.isPressed());
    releaseAt (link, outsideOf (link));
    EXPECT_FALSE (link.isPressed());
    EXPECT_TRUE (link.isLinked());
    // The margin of 24 units is 9.6 pixels at this scale, so (1, 1) lies outside the image but
    // inside the hit area.
    pressAt (link, {1.0f, 1.0f}); // inside the grown margin
    releaseAt (link, {1.0f, 1.0f});
    EXPECT_FALSE (link.isLinked());

    int calls = 0;
    bool requested = false;
    link.onToggle = [&] (bool state)
    {
        ++calls;
        requested = state;
    };
    // The link is off at this point, so the click requests on, and the button stays off until
    // setLinked().
    pressAt (link, centreOf (link));
    releaseAt (link, centreOf (link));
    EXPECT_EQ (calls, 1);
    EXPECT_TRUE (requested);
    EXPECT_FALSE (link.isLinked());
    link.setLinked (true);
    EXPECT_TRUE (link.isLinked());

    const auto owned = link.createAccessibilityHandler();
    auto* handler = owned.get();
    ASSERT_NE (handler, nullptr);
    EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::toggleButton);
    // The link is on again, so the accessibility press goes through the same callback and requests
    // off.
    handler->getActions().invoke (juce::AccessibilityActionType::press);
    EXPECT_EQ (calls, 2);
    EXPECT_FALSE (requested);
}

TEST (BarLabel, ClicksFallThroughToTheParent)
{
    juce::ScopedJuceInitialiser_GUI gui;
    juce::Component parent;
    parent.setBounds (0, 0, 1398, 612);
    // getComponentAt() finds nothing in an invisible component, so the parent has to be made
    // visible even without a window.
    parent.setVisible (true);
    sv::ui::BarLabel title ({1700.0f, 1415.0f, 400.0f, 80.0f}, "SOLVANE", 42.0f, sv::design::gold,
                            juce::Justification::centred);
    parent.addAndMakeVisible (title);
    title.applyScale (barScale);
    // The point is in the middle of the label. Getting the parent back means the label refuses the
    // hit.
    EXPECT_EQ (parent.getComponentAt (title.getBounds().getCentre()), &parent);
}

/** Ink of a colour close to the label colour, left and right of the centre of an area. */
std::pair<int, int> inkHalves (const juce::Image& image, juce::Rectangle<int> area)
{
    int left = 0;
    int right = 0;
    // The middle column counts as right. Only brightness is tested, not hue, so the background
    // must stay at or below 0.8.
    const int mid = area.getCentreX();
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y).getBrightness() > 0.8f)
                (x < mid ? left : right)++;
    return {left, right};
}

TEST (BarButton, ArrowsAreDrawnAsArrowsNotAsMissingGlyphBoxes)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto previousText = juce::String::fromUTF8 ("\xe2\x97\x80");
    const auto nextText = juce::String::fromUTF8 ("\xe2\x96\xb6");

    for (const auto& text : {previousText, nextText})
    {
        BarButton arrow ({0.0f, 0.0f, 90.0f, 80.0f}, text, Kind::push, 34.0f);
        arrow.applyScale (1.0f);
        EXPECT_EQ (arrow.fontFor (34.0f).getTypefaceName(), "DejaVu Sans");

        juce::Image image (juce::Image::ARGB, arrow.getWidth(), arrow.getHeight(), true);
        {
            juce::Graphics g (image);
            g.fillAll (sv::design::barColour);
            arrow.paintEntireComponent (g, false);
        }
        // Saved before the checks, so that a failing run still leaves its picture when snapshots
        // are enabled.
        sv::test::keepSnapshot (image, text == previousText ? "arrow-previous" : "arrow-next");
        // Trimming 12 pixels keeps the edge of the box out of the count. At scale 1 the 90 by 80
        // button leaves 66 by 56, with 33 columns in each half.
        const auto [left, right] = inkHalves (image, image.getBounds().reduced (12));
        // Requires enough ink for the ratio to mean something. With 100 pixels on the lighter
        // side, the other must have more than 150.
        ASSERT_GT (left + right, 200);
        // A triangle puts most of its ink on the side of its base; a box would be even.
        if (text == previousText)
            EXPECT_GT (right, left * 3 / 2);
        else
            EXPECT_GT (left, right * 3 / 2);
    }

    // Plain labels keep the label font.
    BarButton save ({0.0f, 0.0f, 200.0f, 80.0f}, "SAVE", Kind::push, 34.0f);
    EXPECT_EQ (save.fontFor (34.0f).getTypefaceName(), sv::ui::labelFontFamily());
}

TEST (BarButton, SnapshotOfEveryLook)
{
    juce::ScopedJuceInitialiser_GUI gui;
    juce::Component panel;
    panel.setBounds (0, 0, 1398, 612);
    BarButton pushButton ({58.0f, 1415.0f, 200.0f, 80.0f}, "SAVE", Kind::push, 34.0f);
    BarButton held ({268.0f, 1415.0f, 200.0f, 80.0f}, "CAL -18", Kind::push, 34.0f);
    BarButton off ({478.0f, 1415.0f, 200.0f, 80.0f}, "XFMR", Kind::toggle, 34.0f);
    BarButton onButton ({688.0f, 1415.0f, 200.0f, 80.0f}, "XFMR", Kind::toggle, 34.0f);
    BarButton always ({898.0f, 1415.0f, 200.0f, 80.0f}, "FLOAT", Kind::toggle, 34.0f);
    BarButton ducker ({1108.0f, 1415.0f, 200.0f, 80.0f}, "DUCKER", Kind::toggle, 28.0f);
    BarButton disabled ({1318.0f, 1415.0f, 200.0f, 80.0f}, "SAVE", Kind::push, 34.0f);
    BarButton italicName ({1528.0f, 1415.0f, 700.0f, 80.0f}, "My Pad *", Kind::push, 34.0f);
    sv::ui::HelpButton help ({2238.0f, 1415.0f, 90.0f, 80.0f});
    sv::ui::BarLabel version ({2338.0f, 1415.0f, 300.0f, 80.0f}, "v1.0.0", 30.0f, sv::design::labelDimmed,
                              juce::Justification::centredRight);

    onButton.setOn (true);
    always.setAlwaysLit();
    ducker.dimWhenOff = true;
    disabled.setEnabled (false);
    italicName.setItalic (true);
    // All of them must be in the panel and scaled before the press and the painting below, which
    // rely on their pixel bounds.
    for (sv::ui::DesignComponent* c : std::initializer_list<sv::ui::DesignComponent*>{
             &pushButton, &held, &off, &onButton, &always, &ducker, &disabled, &italicName, &help, &version})
    {
        panel.addAndMakeVisible (*c);
        c->applyScale (barScale);
    }
    // Never released, so this button is painted in its pressed look.
    pressAt (held, centreOf (held));

    // The image holds only the bottom strip of the panel: 612 - 552 = 60 rows.
    juce::Image image (juce::Image::ARGB, panel.getWidth(), 60, true);
    {
        juce::Graphics g (image);
        g.fillAll (sv::design::barColour);
        // Moves panel row 552 to the top of the image. The buttons, at panel y 566, start at row
        // 14.
        g.setOrigin (0, -552);
        panel.paintEntireComponent (g, false);
    }
    sv::test::keepSnapshot (image, "bar-buttons");

    // Lit boxes are brighter than unlit ones; the faint DUCKER is the darkest box.
    const auto boxAt = [&] (const juce::Component& c)
    { return image.getPixelAt (c.getBounds().getCentreX(), c.getY() + 6 - 552).getBrightness(); };
    // Each sample is taken 6 pixels below the top of a box, at image row 566 + 6 - 552 = 20, to
    // read the fill above the centred text.
    EXPECT_GT (boxAt (held), boxAt (pushButton));
    EXPECT_GT (boxAt (onButton), boxAt (off));
    EXPECT_GT (boxAt (always), boxAt (off));
    EXPECT_LT (boxAt (ducker), boxAt (off));
}
} // namespace
