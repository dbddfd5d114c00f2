/*
 * Exercises the fader, the pan knob and the width knob against real parameters, with simulated
 * mouse input. A control turns presses, drags, wheel steps and double clicks into parameter writes
 * wrapped in gestures, and shows the value in a shared bubble. GestureRecorder writes these down
 * as a trace: "(" for a gesture's start, "v" for a value and ")" for its end, so "(v)" is one
 * complete edit. Most tests set a start value, build the control, attach the recorder and then
 * compare value and trace.
 */
#include "ui/ParameterControls.h"

#include "params/ValueText.h"
#include "support/GestureRecorder.h"
#include "support/ParameterHost.h"
#include "support/SyntheticMouse.h"

#include <gtest/gtest.h>

namespace
{
using sv::layout::Image;
using sv::test::GestureRecorder;
using sv::test::SyntheticMouse;
using sv::ui::DragKnob;
using sv::ui::Fader;
using sv::ui::PanKnob;
using sv::ui::WidthKnob;

constexpr float editorScale = 1398.0f / 3495.0f; // 0.4

juce::String mixText (float v) { return sv::params::mixText (v); }

// Holds what the controls refer to: parameters, images and bubble. Controls are made inside each
// test and must be gone before the fixture is, because their callbacks capture it.
class ControlsTest : public ::testing::Test
{
protected:
    ControlsTest()
    {
        editor.setSize (1398, 612);
        // Added without being shown, so a test can tell that a control made it visible.
        editor.addChildComponent (bubble);
    }

    // getParameter returns null for an unknown id and the result is dereferenced, so the id must
    // exist in the tree.
    juce::RangedAudioParameter& parameter (const char* id) { return *host.tree.getParameter (id); }

    // Writes past the control and opens no gesture, as when the value changes from elsewhere.
    // Tests call it before attaching the recorder, or clear the trace afterwards, to keep it out
    // of the comparison.
    void setNormalised (const char* id, float v) { parameter (id).setValueNotifyingHost (v); }

    // Works on any control with applyScale and hands back the same object. The scale gives the
    // control its bounds, which localY needs.
    template <typename Control> Control& place (Control& control, float s = editorScale)
    {
        editor.addAndMakeVisible (control);
        control.applyScale (s);
        return control;
    }

    // The cap centre travels from top at value 1 to bottom at value 0. With the default 640 units,
    // value = (1185 - y) / 640, so a centre at y = 865 means 0.5. The fader's callbacks fill moves
    // and endCalls.
    std::unique_ptr<Fader> mixFader (float top = 545.0f, float bottom = 1185.0f)
    {
        auto fader =
            std::make_unique<Fader> (images, Image::redFader, 2684.0f, top, bottom, parameter ("mix"), bubble, mixText);
        place (*fader);
        fader->onMove = [this] (float from, float to) { moves.push_back ({from, to}); };
        fader->onEnd = [this] { ++endCalls; };
        return fader;
    }

    std::unique_ptr<PanKnob> panKnob (float s = editorScale)
    {
        auto knob = std::make_unique<PanKnob> (images, parameter ("pan"), bubble, sv::params::panText);
        place (*knob, s);
        return knob;
    }

    // Unlike the other two, this knob asks for a typed value through onPrompt on a double click;
    // here the request is only counted.
    std::unique_ptr<WidthKnob> widthKnob()
    {
        auto knob = std::make_unique<WidthKnob> (juce::Rectangle<float> (2200.0f, 1390.0f, 140.0f, 130.0f),
                                                 parameter ("stereoWidth"), bubble, sv::params::widthText, "WIDTH");
        place (*knob);
        knob->onPrompt = [this] { ++prompts; };
        return knob;
    }

    /** Component y of a design y on a control at its scale. */
    static float localY (const juce::Component& c, float designY, float s = editorScale)
    {
        return designY * s - (float)c.getY();
    }

    // Declared first so that JUCE is running before the members below are built and until they are
    // destroyed.
    juce::ScopedJuceInitialiser_GUI gui;
    sv::test::ParameterHost host;
    sv::ui::ScaledImages images;
    juce::Component editor;
    sv::ui::ValueBubble bubble;

    // Collects over every fader a test makes, so a test with several has to clear or reset what it
    // counts.
    std::vector<std::pair<float, float>> moves;
    int endCalls = 0;
    int prompts = 0;
};

//==============================================================================
TEST_F (ControlsTest, ControlsAreBuiltAsThePanelExpects)
{
    auto fader = mixFader();
    // The cap is 211 high. Half of it plus 10 units is added at both ends of the travel: 545 -
    // 115.5 = 429.5, and 640 + 231 + 20 = 891 in height. The width of 140 is centred on x = 2684.
    EXPECT_EQ (fader->design, juce::Rectangle<float> (2614.0f, 429.5f, 140.0f, 891.0f));
    // Scaling by 0.4 gives 1045.6 and 171.8, which are rounded to whole pixels.
    EXPECT_EQ (fader->getBounds(), juce::Rectangle<int> (1046, 172, 56, 356));
    EXPECT_EQ (fader->getTitle(), "Mix");
    EXPECT_EQ (fader->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::UpDownResizeCursor));
    EXPECT_FALSE (fader->isOpaque());
    EXPECT_EQ (fader->capRect (0.5f), juce::Rectangle<float> (2634.0f, 759.5f, 100.0f, 211.0f));

    auto pan = panKnob();
    EXPECT_EQ (pan->design, juce::Rectangle<float> (2590.5f, 166.5f, 193.0f, 193.0f));
    EXPECT_EQ (pan->getTitle(), "Pan");
}

// The value part is read when the tooltip is asked for, so it follows a parameter changed from
// outside.
TEST_F (ControlsTest, TooltipIsTheHelpTextALineFeedAndTheValueText)
{
    auto fader = mixFader();
    fader->tip = "Mix help";
    EXPECT_EQ (fader->getTooltip(), "Mix help\n" + sv::params::mixText (1.0f));
    setNormalised ("mix", 0.25f);
    EXPECT_EQ (fader->getTooltip(), "Mix help\n" + sv::params::mixText (0.25f));

    auto pan = panKnob();
    EXPECT_EQ (pan->getTooltip(), "\nC"); // empty help text, the knob's text of the real value
    setNormalised ("pan", 0.7f);
    // The pan text takes the real value from -1 to 1, not the normalised one, hence the
    // conversion.
    EXPECT_EQ (pan->getTooltip(), "\n" + sv::params::panText (parameter ("pan").convertFrom0to1 (0.7f)));
}

// An empty text function must not be called. The bubble then has no text and the tooltip keeps
// only its help text and line feed.
TEST_F (ControlsTest, AnEmptyTextFunctionGivesEmptyTexts)
{
    Fader fader (images, Image::whiteFader, 2996.0f, 218.0f, 1238.0f, parameter ("inputGain"), bubble, {});
    place (fader);
    fader.tip = "Input";
    EXPECT_EQ (fader.getTooltip(), "Input\n");
    fader.setNormalised (0.3f);
    EXPECT_EQ (bubble.getText(), "");
    // The width that is left when the text takes up none.
    EXPECT_EQ (bubble.getWidth(), 22);

    DragKnob knob ({2590.5f, 166.5f, 193.0f, 193.0f}, parameter ("pan"), bubble, {}, 0.1f, 0.02f);
    place (knob);
    knob.setNormalised (0.2f);
    EXPECT_EQ (bubble.getText(), "");
    EXPECT_EQ (knob.getTooltip(), "\n");
}

// A write outside a drag opens and closes its own gesture. Values beyond 0 to 1 are limited first:
// 1.5 becomes 1 and -0.5 becomes 0.
TEST_F (ControlsTest, WritesAreClampedAndEachIsOneGestureOutsideADrag)
{
    auto fader = mixFader();
    GestureRecorder gestures (parameter ("mix"));
    fader->setNormalised (1.5f);
    EXPECT_FLOAT_EQ (fader->value(), 1.0f);
    fader->setNormalised (-0.5f);
    EXPECT_FLOAT_EQ (fader->value(), 0.0f);
    EXPECT_EQ (bubble.getText(), sv::params::mixText (0.0f));
    EXPECT_TRUE (bubble.isVisible());
    EXPECT_EQ (gestures.trace(), "(v)(v)");
}

//==============================================================================
TEST_F (ControlsTest, FaderPressOnTheCapGrabsItAndTheDragKeepsTheOffset)
{
    auto fader = mixFader(); // value 1: cap centre at 545, cap from 439.5 to 650.5
    GestureRecorder gestures (parameter ("mix"));
    SyntheticMouse mouse (*fader);

    // 55 units below the cap centre. This offset is kept, so a mouse at 700 puts the centre at 645
    // and the value at (1185 - 645) / 640.
    mouse.press (28.0f, localY (*fader, 600.0f));
    // A grab opens the gesture but writes nothing, and onMove stays silent until the value
    // changes.
    EXPECT_EQ (gestures.trace(), "(");
    EXPECT_FLOAT_EQ (fader->value(), 1.0f);
    EXPECT_TRUE (moves.empty());

    mouse.drag (28.0f, localY (*fader, 700.0f)); // cap centre follows to 645
    EXPECT_NEAR (fader->value(), 540.0f / 640.0f, 1.0e-6f);
    ASSERT_EQ (moves.size(), 1u);
    EXPECT_FLOAT_EQ (moves[0].first, 1.0f);
    EXPECT_NEAR (moves[0].second, 540.0f / 640.0f, 1.0e-6f);

    mouse.release (28.0f, localY (*fader, 700.0f));
    EXPECT_EQ (gestures.trace(), "(v)");
    EXPECT_EQ (endCalls, 1);
    EXPECT_EQ (bubble.getText(), sv::params::mixText (fader->value()));
}

// A press within the cap's height grabs it, whatever the x. A press above or below jumps: at y =
// 755 the value becomes (1185 - 755) / 640 = 430 / 640.
TEST_F (ControlsTest, FaderJumpsOrGrabsByThePressHeightAlone)
{
    struct Case
    {
        float designY;
        float x;
        bool grabs;
        float expected;
    };
    // Value 0.5: cap centre at 865, cap from 759.5 to 970.5.
    const Case cases[] = {
        {760.0f, 28.0f, true, 0.5f},
        {970.0f, 28.0f, true, 0.5f},
        {865.0f, 2.0f, true, 0.5f}, // beside the cap, at its height
        {755.0f, 28.0f, false, 430.0f / 640.0f},
        {975.0f, 28.0f, false, 210.0f / 640.0f},
        {430.0f, 28.0f, false, 1.0f}, // above the travel: clamped
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "press at design y " << c.designY);
        // Set before the fader and recorder exist, so each case starts at 0.5 with an empty trace.
        setNormalised ("mix", 0.5f);
        auto fader = mixFader();
        GestureRecorder gestures (parameter ("mix"));
        SyntheticMouse mouse (*fader);
        mouse.press (c.x, localY (*fader, c.designY));
        EXPECT_NEAR (fader->value(), c.expected, 1.0e-6f);
        EXPECT_EQ (gestures.trace(), c.grabs ? "(" : "(v");

        // After a jump the cap centre sits under the mouse: a drag of 100 units moves it by 100.
        mouse.drag (c.x, localY (*fader, c.designY + 100.0f));
        // The clamped case is left out: its cap centre stopped at the end of the travel, away from
        // the mouse, so the simple sum does not hold.
        if (c.grabs || c.expected < 1.0f)
            EXPECT_NEAR (fader->value(), c.expected - 100.0f / 640.0f, 1.0e-6f);
        mouse.release (c.x, 0.0f);
        moves.clear();
    }
}

// Each change of Shift takes the current mouse and value as a new starting point. Only movement
// after it counts at the new speed, so pressing or releasing the key does not move the cap.
TEST_F (ControlsTest, FaderShiftDragIsTenTimesFinerFromWhereShiftWentDown)
{
    setNormalised ("mix", 0.5f);
    auto fader = mixFader();
    GestureRecorder gestures (parameter ("mix"));
    SyntheticMouse mouse (*fader);
    const auto shift = SyntheticMouse::shift();

    mouse.press (28.0f, localY (*fader, 865.0f)); // on the cap centre
    mouse.drag (28.0f, localY (*fader, 765.0f));
    // The cap was taken at its centre, so mouse and centre agree: (1185 - 765) / 640.
    EXPECT_NEAR (fader->value(), 420.0f / 640.0f, 1.0e-6f);

    mouse.drag (28.0f, localY (*fader, 765.0f), shift); // Shift goes down: no jump
    EXPECT_NEAR (fader->value(), 420.0f / 640.0f, 1.0e-6f);
    mouse.drag (28.0f, localY (*fader, 665.0f), shift); // 100 units up count as 10
    EXPECT_NEAR (fader->value(), 430.0f / 640.0f, 1.0e-6f);
    mouse.drag (28.0f, localY (*fader, 565.0f), shift);
    EXPECT_NEAR (fader->value(), 440.0f / 640.0f, 1.0e-6f);

    mouse.drag (28.0f, localY (*fader, 565.0f)); // Shift released: no jump
    EXPECT_NEAR (fader->value(), 440.0f / 640.0f, 1.0e-5f);
    mouse.drag (28.0f, localY (*fader, 465.0f)); // full speed again
    EXPECT_NEAR (fader->value(), 540.0f / 640.0f, 1.0e-5f);

    mouse.drag (28.0f, localY (*fader, 465.0f), shift); // a second fine stretch starts here
    mouse.drag (28.0f, localY (*fader, 565.0f), shift);
    EXPECT_NEAR (fader->value(), 530.0f / 640.0f, 1.0e-5f);

    mouse.release (28.0f, 0.0f);
    // One "v" for each of the eight drags, including those that only changed the key and left the
    // value where it was.
    EXPECT_EQ (gestures.trace(), "(vvvvvvvv)");
    EXPECT_EQ (endCalls, 1);
}

// The whole edit happens on the press: gesture, default value and onEnd. The drag and release that
// follow belong to no gesture and must not add to the trace or call onEnd again.
TEST_F (ControlsTest, FaderAltClickSetsTheDefaultInOneGesture)
{
    setNormalised ("mix", 0.3f);
    auto fader = mixFader();
    GestureRecorder gestures (parameter ("mix"));
    SyntheticMouse mouse (*fader);

    mouse.press (28.0f, 100.0f, SyntheticMouse::alt());
    EXPECT_FLOAT_EQ (fader->value(), 1.0f);
    EXPECT_EQ (gestures.trace(), "(v)");
    ASSERT_EQ (moves.size(), 1u);
    EXPECT_NEAR (moves[0].first, 0.3f, 1.0e-6f);
    EXPECT_FLOAT_EQ (moves[0].second, 1.0f);
    EXPECT_EQ (endCalls, 1);

    mouse.drag (28.0f, 200.0f, SyntheticMouse::alt());
    mouse.release (28.0f, 200.0f, SyntheticMouse::alt());
    EXPECT_EQ (gestures.trace(), "(v)");
    EXPECT_EQ (endCalls, 1);
}

// At 0.3 the cap centre is at 1185 - 192 = 993, so both clicks grab without moving it. Each leaves
// an empty gesture, and the reset adds a third, which makes three onEnd calls.
TEST_F (ControlsTest, FaderDoubleClickResetsAfterTheClicksHaveClosedTheirGestures)
{
    setNormalised ("mix", 0.3f);
    auto fader = mixFader();
    GestureRecorder gestures (parameter ("mix"));
    SyntheticMouse mouse (*fader);

    mouse.doubleClick (28.0f, localY (*fader, 993.0f)); // on the cap
    EXPECT_FLOAT_EQ (fader->value(), 1.0f);
    EXPECT_EQ (gestures.trace(), "()()(v)");
    EXPECT_EQ (endCalls, 3);
}

// Gestures on a parameter must not nest, so the open one is closed before the reset starts its
// own.
TEST_F (ControlsTest, DoubleClickDuringADragEndsTheDragsGestureFirst)
{
    setNormalised ("mix", 0.3f);
    auto fader = mixFader();
    GestureRecorder gestures (parameter ("mix"));
    SyntheticMouse mouse (*fader);

    mouse.press (28.0f, localY (*fader, 993.0f));
    mouse.drag (28.0f, localY (*fader, 900.0f));
    // Called directly, since the point is a double click arriving while the button is still down.
    fader->mouseDoubleClick (mouse.at (28.0f, localY (*fader, 900.0f)));
    EXPECT_EQ (gestures.trace(), "(v)(v)");
    EXPECT_FLOAT_EQ (fader->value(), 1.0f);
    EXPECT_EQ (endCalls, 2);

    // The drag is already over, so the release must not end a gesture a second time.
    mouse.release (28.0f, 0.0f);
    EXPECT_EQ (gestures.trace(), "(v)(v)");
}

// A step is a tenth of the delta, limited to 0.02 either way: 0.5 gives 0.02 and -0.05 gives
// -0.005. Shift divides it by five and a reversed wheel flips its sign, so -0.05 with both gives
// +0.001.
TEST_F (ControlsTest, FaderWheelStepsAreLimitedAndClamped)
{
    struct Case
    {
        float start;
        float delta;
        bool shift;
        bool reversed;
        float expected;
    };
    const Case cases[] = {
        {0.5f, 0.5f, false, false, 0.52f},    {0.5f, 0.5f, true, false, 0.504f},  {0.5f, 0.5f, false, true, 0.48f},
        {0.5f, -0.05f, false, false, 0.495f}, {0.5f, -0.05f, true, true, 0.501f}, {0.99f, 0.2f, false, false, 1.0f},
        {0.01f, -1.0f, false, false, 0.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "start " << c.start << " delta " << c.delta << " shift " << c.shift
                                         << " reversed " << c.reversed);
        setNormalised ("mix", c.start);
        auto fader = mixFader();
        GestureRecorder gestures (parameter ("mix"));
        SyntheticMouse mouse (*fader);
        endCalls = 0;
        mouse.wheel (c.delta, c.shift ? SyntheticMouse::shift() : juce::ModifierKeys(), c.reversed);
        EXPECT_NEAR (fader->value(), c.expected, 1.0e-6f);
        EXPECT_EQ (gestures.trace(), "(v)");
        EXPECT_EQ (endCalls, 1);
    }

    auto fader = mixFader();
    GestureRecorder gestures (parameter ("mix"));
    // No movement means no write, and not even an empty gesture.
    SyntheticMouse (*fader).wheel (0.0f);
    EXPECT_EQ (gestures.trace(), "");
}

// The destructor has to close an open gesture, or the host would be left waiting for its end.
// Nothing goes through the mouse after the reset, as its control no longer exists.
TEST_F (ControlsTest, DestroyingAControlMidDragEndsItsGesture)
{
    {
        auto fader = mixFader();
        GestureRecorder gestures (parameter ("mix"));
        SyntheticMouse mouse (*fader);
        mouse.press (28.0f, localY (*fader, 600.0f));
        mouse.drag (28.0f, localY (*fader, 700.0f));
        fader.reset();
        EXPECT_EQ (gestures.trace(), "(v)");
    }
    {
        auto knob = panKnob();
        GestureRecorder gestures (parameter ("pan"));
        SyntheticMouse mouse (*knob);
        mouse.press (40.0f, 40.0f);
        mouse.drag (40.0f, 20.0f);
        knob.reset();
        EXPECT_EQ (gestures.trace(), "(v)");
    }
}

// With top equal to bottom, a position has no value: the mapping would divide by zero. Press and
// drag therefore do nothing and open no gesture. The wheel still works because it adds to the
// value without using a position.
TEST_F (ControlsTest, AFaderWithoutTravelIgnoresPositionWrites)
{
    setNormalised ("mix", 0.5f);
    auto fader = mixFader (700.0f, 700.0f);
    GestureRecorder gestures (parameter ("mix"));
    SyntheticMouse mouse (*fader);
    mouse.press (28.0f, 10.0f);
    mouse.drag (28.0f, 50.0f);
    mouse.drag (28.0f, 80.0f, SyntheticMouse::shift());
    mouse.release (28.0f, 80.0f);
    EXPECT_EQ (gestures.trace(), "");
    EXPECT_FLOAT_EQ (fader->value(), 0.5f);

    mouse.wheel (0.2f);
    EXPECT_NEAR (fader->value(), 0.52f, 1.0e-6f);
    EXPECT_EQ (gestures.trace(), "(v)");
}

//==============================================================================
TEST_F (ControlsTest, KnobSweepIsFiveHundredDesignUnitsAtEveryScale)
{
    // 100 of 500 units is a fifth of the range, so 0.5 becomes 0.7; with Shift it is a tenth of
    // that, 0.52.
    struct Case
    {
        float scale;
        bool shift;
        float expected;
    };
    const Case cases[] = {
        {0.4f, false, 0.7f}, {0.4f, true, 0.52f}, {0.6f, false, 0.7f},
        {0.6f, true, 0.52f}, {0.5f, false, 0.7f}, {0.5f, true, 0.52f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "scale " << c.scale << " shift " << c.shift);
        setNormalised ("pan", 0.5f);
        auto knob = panKnob (c.scale);
        GestureRecorder gestures (parameter ("pan"));
        SyntheticMouse mouse (*knob);
        const auto mods = c.shift ? SyntheticMouse::shift() : juce::ModifierKeys();
        mouse.press (40.0f, 80.0f, mods);
        // Multiplied by the scale to get pixels: 40 at 0.4 and 60 at 0.6, for the same change in
        // value.
        mouse.drag (40.0f, 80.0f - 100.0f * c.scale, mods); // 100 design units up
        EXPECT_NEAR (knob->value(), c.expected, 1.0e-6f);
        mouse.release (40.0f, 0.0f, mods);
        EXPECT_EQ (gestures.trace(), "(v)");
    }
}

// The knob works out its value from the whole distance since the press, unlike the fader. Pressing
// Shift without moving therefore takes 0.7 back to 0.52, because all 100 units now count as 10.
TEST_F (ControlsTest, KnobShiftRescalesTheWholeDragAndEndsAreClamped)
{
    setNormalised ("pan", 0.5f);
    auto knob = panKnob();
    GestureRecorder gestures (parameter ("pan"));
    SyntheticMouse mouse (*knob);

    mouse.press (40.0f, 80.0f);
    mouse.drag (40.0f, 40.0f); // 100 units
    EXPECT_NEAR (knob->value(), 0.7f, 1.0e-6f);
    mouse.drag (40.0f, 40.0f, SyntheticMouse::shift());
    EXPECT_NEAR (knob->value(), 0.52f, 1.0e-6f);

    mouse.drag (40.0f, -5000.0f);
    EXPECT_FLOAT_EQ (knob->value(), 1.0f);
    EXPECT_EQ (bubble.getText(), sv::params::panText (1.0f));
    // Goes straight from one end to the other, since the overshoot of the previous drag is not
    // carried along.
    mouse.drag (40.0f, 5000.0f);
    EXPECT_FLOAT_EQ (knob->value(), 0.0f);
    EXPECT_EQ (bubble.getText(), sv::params::panText (-1.0f));
    mouse.release (40.0f, 5000.0f);
    EXPECT_EQ (gestures.trace(), "(vvvv)");
}

TEST_F (ControlsTest, KnobWheelStepsAndDefaults)
{
    struct Case
    {
        const char* id;
        float delta;
        bool shift;
        bool reversed;
        float expected;
    };
    const Case cases[] = {
        {"pan", 0.5f, false, false, 0.52f},          {"pan", 0.5f, true, false, 0.504f},
        {"pan", 0.5f, false, true, 0.48f},           {"stereoWidth", 0.5f, false, false, 0.504f},
        {"stereoWidth", 0.5f, true, false, 0.5004f}, {"stereoWidth", -0.1f, false, false, 0.498f},
        {"stereoWidth", -0.1f, false, true, 0.502f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.id << " delta " << c.delta << " shift " << c.shift);
        setNormalised (c.id, 0.5f);
        // The base class pointer lets one loop drive either knob.
        std::unique_ptr<DragKnob> knob;
        if (juce::String (c.id) == "pan")
            knob = panKnob();
        else
            knob = widthKnob();
        GestureRecorder gestures (parameter (c.id));
        SyntheticMouse (*knob).wheel (c.delta, c.shift ? SyntheticMouse::shift() : juce::ModifierKeys(), c.reversed);
        EXPECT_NEAR (knob->value(), c.expected, 1.0e-6f);
        EXPECT_EQ (gestures.trace(), "(v)");
    }

    setNormalised ("pan", 0.99f);
    auto pan = panKnob();
    SyntheticMouse (*pan).wheel (1.0f);
    EXPECT_FLOAT_EQ (pan->value(), 1.0f);
}

// The default here is 0.5, the centre. Alt-click, double click and double click during a drag
// leave the same traces as on the fader.
TEST_F (ControlsTest, PanKnobAltClickAndDoubleClickSetTheDefault)
{
    setNormalised ("pan", 0.9f);
    auto knob = panKnob();
    GestureRecorder gestures (parameter ("pan"));
    SyntheticMouse mouse (*knob);

    mouse.press (40.0f, 40.0f, SyntheticMouse::alt());
    mouse.drag (40.0f, 10.0f, SyntheticMouse::alt());
    mouse.release (40.0f, 10.0f, SyntheticMouse::alt());
    EXPECT_FLOAT_EQ (knob->value(), 0.5f);
    EXPECT_EQ (gestures.trace(), "(v)");

    setNormalised ("pan", 0.9f);
    // Drops what the direct write above left in the trace.
    gestures.clear();
    mouse.doubleClick (40.0f, 40.0f);
    EXPECT_FLOAT_EQ (knob->value(), 0.5f);
    EXPECT_EQ (gestures.trace(), "()()(v)");

    gestures.clear();
    mouse.press (40.0f, 40.0f);
    mouse.drag (40.0f, 20.0f);
    knob->mouseDoubleClick (mouse.at (40.0f, 20.0f));
    EXPECT_EQ (gestures.trace(), "(v)(v)");
    mouse.release (40.0f, 20.0f);
    EXPECT_EQ (gestures.trace(), "(v)(v)");
}

// The angle runs evenly from -150 to 150 degrees, so the middle value is upright at 0.
TEST_F (ControlsTest, PanKnobTurnsThroughThreeHundredDegreesAboutItsCentre)
{
    EXPECT_FLOAT_EQ (PanKnob::angle (0.0f), juce::degreesToRadians (-150.0f));
    EXPECT_FLOAT_EQ (PanKnob::angle (0.5f), 0.0f);
    EXPECT_FLOAT_EQ (PanKnob::angle (1.0f), juce::degreesToRadians (150.0f));

    auto knob = panKnob(); // bounds from (1036, 67); the knob centre, design (2687, 263), is at (38.8, 38.2)
    ASSERT_EQ (knob->getPosition(), juce::Point<int> (1036, 67));
    for (const float c : {1.0f, 2.0f})
        for (const float v : {0.0f, 0.5f, 1.0f})
        {
            SCOPED_TRACE (testing::Message() << "pixel scale " << c << " value " << v);
            setNormalised ("pan", v);
            // The picture is 71 units wide and has twice the pixels at pixel scale 2. The
            // transform must undo that, so the results are the same at both scales.
            const juce::Point<float> size (71.0f * c, 71.0f * c);
            const auto t = knob->spriteTransform (c, size);
            const auto centre = (size / 2.0f).transformedBy (t);
            EXPECT_NEAR (centre.x, 38.8f, 1.0e-3f); // not rounded to a pixel
            EXPECT_NEAR (centre.y, 38.2f, 1.0e-3f);
            // A point 10 units right of the centre, with the centre subtracted, leaves only
            // rotation and size. It must land 10 units away at the knob's angle, which rules out a
            // wrong turn as well as a wrong scale.
            const auto right = (size / 2.0f + juce::Point<float> (10.0f * c, 0.0f)).transformedBy (t) - centre;
            const float a = PanKnob::angle (v);
            EXPECT_NEAR (right.x, 10.0f * std::cos (a), 1.0e-3f);
            EXPECT_NEAR (right.y, 10.0f * std::sin (a), 1.0e-3f);
        }
}

//==============================================================================
TEST_F (ControlsTest, DisabledWidthKnobIgnoresPressWheelAndDoubleClick)
{
    setNormalised ("stereoWidth", 0.5f);
    auto knob = widthKnob();
    GestureRecorder gestures (parameter ("stereoWidth"));
    SyntheticMouse mouse (*knob);
    // Each kind of input is tried after this, including an Alt press, which would otherwise write
    // the default at once.
    knob->setEnabled (false);

    mouse.press (20.0f, 40.0f);
    mouse.drag (20.0f, 10.0f);
    mouse.release (20.0f, 10.0f);
    mouse.press (20.0f, 40.0f, SyntheticMouse::alt());
    mouse.wheel (0.2f);
    mouse.doubleClick (20.0f, 40.0f);
    EXPECT_EQ (gestures.trace(), "");
    EXPECT_EQ (prompts, 0);
    EXPECT_FLOAT_EQ (knob->value(), 0.5f);

    // Disabled through its parent as well.
    knob->setEnabled (true);
    // isEnabled is false for a component whose parent is disabled, so the knob must refuse input
    // although its own flag is set.
    editor.setEnabled (false);
    mouse.press (20.0f, 40.0f);
    mouse.wheel (0.2f);
    EXPECT_EQ (gestures.trace(), "");
    editor.setEnabled (true);
}

// A plain double click leaves the value alone and only prompts, after two empty gestures. With Alt
// each of the two presses sets the default, giving "(v)(v)", and the prompt is held back.
TEST_F (ControlsTest, WidthKnobDoubleClickPromptsOnceAndAltOnlySetsTheDefault)
{
    setNormalised ("stereoWidth", 0.8f);
    auto knob = widthKnob();
    GestureRecorder gestures (parameter ("stereoWidth"));
    SyntheticMouse mouse (*knob);

    mouse.doubleClick (20.0f, 40.0f);
    EXPECT_EQ (prompts, 1);
    EXPECT_EQ (gestures.trace(), "()()");
    EXPECT_FLOAT_EQ (knob->value(), 0.8f);

    gestures.clear();
    mouse.doubleClick (20.0f, 40.0f, SyntheticMouse::alt());
    EXPECT_EQ (prompts, 1);
    EXPECT_EQ (gestures.trace(), "(v)(v)");
    EXPECT_FLOAT_EQ (knob->value(), 0.5f);

    gestures.clear();
    mouse.press (20.0f, 40.0f);
    mouse.drag (20.0f, 30.0f);
    // A double click during a drag closes the drag's gesture and then prompts. No reset follows,
    // so the trace stays at one "(v)".
    knob->mouseDoubleClick (mouse.at (20.0f, 30.0f));
    EXPECT_EQ (prompts, 2);
    EXPECT_EQ (gestures.trace(), "(v)");
}

// Disabling closes the gesture at once instead of waiting for a release, which a disabled knob
// ignores.
TEST_F (ControlsTest, DisablingTheWidthKnobMidDragEndsTheDrag)
{
    setNormalised ("stereoWidth", 0.5f);
    auto knob = widthKnob();
    GestureRecorder gestures (parameter ("stereoWidth"));
    SyntheticMouse mouse (*knob);

    mouse.press (20.0f, 40.0f);
    mouse.drag (20.0f, 30.0f);
    knob->setEnabled (false);
    EXPECT_EQ (gestures.trace(), "(v)");
    // Read after the knob is disabled, so it shows that the later drag and release change nothing.
    const float v = knob->value();
    mouse.drag (20.0f, 0.0f);
    mouse.release (20.0f, 0.0f);
    EXPECT_EQ (gestures.trace(), "(v)");
    EXPECT_FLOAT_EQ (knob->value(), v);
}
} // namespace
