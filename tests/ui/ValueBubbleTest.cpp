/*
 * Tests where the value bubble appears over a control, and when it shows and hides. The fixture
 * puts the bubble in an editor-sized parent, and showOver() places a short-lived control there,
 * calls show() and hands back the resulting bounds. Expected positions are derived from the
 * measured text width, so they hold whatever the font's metrics are. The timer is fired by calling
 * its callback directly, so no test has to wait.
 */
#include "ui/ValueBubble.h"

#include <gtest/gtest.h>

namespace
{
using sv::ui::ValueBubble;

class ValueBubbleTest : public ::testing::Test
{
protected:
    // The bubble is added without being made visible, which the first check of the visibility test
    // relies on.
    ValueBubbleTest()
    {
        editor.setSize (1398, 612);
        editor.addChildComponent (bubble);
    }

    // Returns the bubble's bounds in editor coordinates. The control is taken out again before it
    // goes out of scope, so successive calls do not pile up children.
    juce::Rectangle<int> showOver (juce::Rectangle<int> controlBounds, const juce::String& text)
    {
        juce::Component control;
        control.setBounds (controlBounds);
        editor.addAndMakeVisible (control);
        bubble.show (text, control);
        editor.removeChildComponent (&control);
        return bubble.getBounds();
    }

    int widthOf (const juce::String& text) const
    {
        // The text width plus 22 pixels of padding, rounded up so that a fractional width is never
        // cut off.
        return (int)std::ceil (ValueBubble::textWidth (bubble.font, text) + 22.0f);
    }

    // The order matters: JUCE starts first and ends last, and the bubble is destroyed before the
    // editor that holds it.
    juce::ScopedJuceInitialiser_GUI gui;
    juce::Component editor;
    ValueBubble bubble;
};

TEST_F (ValueBubbleTest, SitsCentredAboveTheControlAndStaysFourPixelsInside)
{
    const juce::String text = "-12.50 dB";
    const int w = widthOf (text);
    // A bubble this wide is certain to overrun the left and right edges in the cases below, so
    // they really exercise the clamping.
    ASSERT_GT (w, 40);

    struct Case
    {
        const char* what;
        juce::Rectangle<int> control;
        juce::Rectangle<int> expected;
    };
    // Unclamped, the top is the control's top less 5 and less the height of 26: 300 - 31 = 269. At
    // the top edge 10 - 31 = -21 becomes 4, and on the right the limit is 1398 - 4 = 1394.
    const Case cases[] = {
        {"middle", {600, 300, 41, 80}, {600 + 41 / 2 - w / 2, 269, w, 26}},
        {"top edge", {600, 10, 41, 80}, {600 + 41 / 2 - w / 2, 4, w, 26}},
        {"left edge", {0, 300, 20, 80}, {4, 269, w, 26}},
        {"right edge", {1380, 300, 18, 80}, {1394 - w, 269, w, 26}},
        {"bottom corner", {1390, 600, 8, 12}, {1394 - w, 569, w, 26}},
    };
    for (const auto& c : cases)
        EXPECT_EQ (showOver (c.control, text), c.expected) << c.what;

    // The bubble's bottom edge is five pixels above the control.
    EXPECT_EQ (showOver ({600, 300, 41, 80}, text).getBottom(), 295);
}

TEST_F (ValueBubbleTest, AWiderTextThanTheEditorFillsItLessEightPixels)
{
    const auto bounds = showOver ({600, 300, 40, 80}, juce::String::repeatedString ("-100.00 dB ", 40));
    EXPECT_EQ (bounds, juce::Rectangle<int> (4, 269, 1390, 26));
}

TEST_F (ValueBubbleTest, ALowEditorShrinksTheBubble)
{
    editor.setSize (1398, 30);
    // The height is limited to the editor's less 4 pixels at each end: 30 - 8 = 22, and 8 - 8 = 0
    // further down.
    EXPECT_EQ (showOver ({600, 10, 40, 10}, "0.00 dB").getHeight(), 22);
    EXPECT_EQ (bubble.getY(), 4);

    editor.setSize (1398, 8);
    EXPECT_EQ (showOver ({600, 2, 40, 4}, "0.00 dB").getHeight(), 0);

    editor.setSize (6, 8);
    // Here 6 - 8 would give a width of -2; it must stop at 0.
    const auto tiny = showOver ({1, 1, 2, 2}, "0.00 dB");
    EXPECT_EQ (tiny, juce::Rectangle<int> (4, 4, 0, 0));
}

TEST_F (ValueBubbleTest, AnEmptyTextGivesATwentyTwoPixelBox)
{
    // The padding alone remains, centred on the control: 600 + 20 - 11 = 609.
    EXPECT_EQ (showOver ({600, 300, 40, 80}, {}), juce::Rectangle<int> (609, 269, 22, 26));
    EXPECT_TRUE (bubble.isVisible());
}

TEST_F (ValueBubbleTest, ShowsOnWritesAndHidesWhenItsTimerFires)
{
    EXPECT_FALSE (bubble.isVisible());
    // Both start as true, so a false result can only have come from the bubble.
    bool self = true, children = true;
    bubble.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);
    EXPECT_TRUE (bubble.isAlwaysOnTop());

    showOver ({600, 300, 40, 80}, "C");
    EXPECT_TRUE (bubble.isVisible());
    EXPECT_EQ (bubble.getText(), "C");
    EXPECT_TRUE (bubble.isTimerRunning());
    EXPECT_EQ (bubble.getTimerInterval(), 900);

    bubble.timerCallback();
    EXPECT_FALSE (bubble.isVisible());
    EXPECT_FALSE (bubble.isTimerRunning());

    // A write after hiding must bring the bubble back and start the timer again.
    showOver ({600, 300, 40, 80}, "L 10.00 %");
    EXPECT_TRUE (bubble.isVisible());
    EXPECT_TRUE (bubble.isTimerRunning());
}

TEST_F (ValueBubbleTest, WithoutAParentNothingIsShownAndTheTextStays)
{
    showOver ({600, 300, 40, 80}, "first");
    // Hides the bubble and stops its timer first, so the checks at the end can only reflect the
    // second show().
    bubble.timerCallback();
    editor.removeChildComponent (&bubble);

    juce::Component control;
    control.setBounds (10, 10, 40, 40);
    bubble.show ("second", control);
    EXPECT_EQ (bubble.getText(), "first");
    EXPECT_FALSE (bubble.isVisible());
    EXPECT_FALSE (bubble.isTimerRunning());
}
} // namespace
