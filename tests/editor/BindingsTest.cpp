/*
 * Drives a live editor through its controls and checks two things: the value that reaches the
 * processor's parameter and the host gesture wrapped around it. A test usually sets its starting
 * values first, then creates a GestureRecorder so that the set-up stays out of the trace, acts
 * through the test access or a simulated mouse, and compares value and trace. In a trace "(" opens
 * a gesture, "v" is a value write and ")" closes it, with the parameter's id in front when two are
 * watched. The fixture gives each test a fresh processor and editor, so no test depends on
 * another.
 */
#include "EditorSupport.h"

#include "params/FaderLaw.h"
#include "params/ValueText.h"
#include "support/GestureRecorder.h"
#include "support/SyntheticMouse.h"

#include <gtest/gtest.h>

namespace
{
using Access = SolvaneEditorTestAccess;
using sv::params::Joy;
using sv::test::GestureRecorder;
using sv::test::plainValue;
using sv::test::setPlain;
using sv::test::SyntheticMouse;

using sv::test::EditorFixture;
using sv::test::FaderMouse;

using LinkedFaders = EditorFixture;

// moveLinked writes just the gain it is given and leaves that gain's gesture open, which is why
// inputGain is missing from the trace and endLinkedGestures has to follow.
TEST_F (LinkedFaders, RaisingInputBySixDecibelsLowersOutputBySix)
{
    GestureRecorder gestures ({&param ("inputGain"), &param ("outputGain")});
    Access::moveLinked (*editor, "outputGain", sv::params::gainDefaultPosition, 888.0f / 1020.0f);
    Access::endLinkedGestures (*editor);
    Access::endLinkedGestures (*editor); // a second end does nothing

    // Gain parameters hold a fader position from 0 to 1, not decibels; faderDb converts. Position
    // 626/1020 is -6 dB.
    EXPECT_NEAR (param ("outputGain").getValue(), 626.0f / 1020.0f, 1.0e-6f);
    EXPECT_NEAR (sv::params::faderDb (param ("outputGain").getValue()), -6.0f, 1.0e-4f);
    EXPECT_EQ (gestures.trace(), "outputGain( outputGain v outputGain)");
}

// The two gestures overlap but each parameter has a single open and close, since a host expects no
// second begin on a parameter before its end.
TEST_F (LinkedFaders, ADragOnInputHoldsOneGestureOnEachGainAndNoneNested)
{
    GestureRecorder gestures ({&param ("inputGain"), &param ("outputGain")});
    FaderMouse mouse (Access::inputFader (*editor));

    // Grab the cap at 0 dB (design y 480), drag it up 130 design units to +6 dB in two moves.
    mouse.press (480.0f);
    mouse.drag (420.0f);
    mouse.drag (350.0f);
    mouse.release (350.0f);

    // The two drags give two pairs of writes, the linked gain before the dragged one. The press
    // itself writes no value, and the release closes the dragged gain first, then the linked one.
    EXPECT_EQ (gestures.trace(), "inputGain( outputGain( outputGain v inputGain v outputGain v inputGain v "
                                 "inputGain) outputGain)");
    EXPECT_NEAR (sv::params::faderDb (param ("inputGain").getValue()), 6.0f, 0.1f);
    EXPECT_NEAR (sv::params::faderDb (param ("outputGain").getValue()), -6.0f, 0.1f);
    EXPECT_FALSE (gestures.isOpen (param ("inputGain")));
    EXPECT_FALSE (gestures.isOpen (param ("outputGain")));
}

// These actions have no later release to rely on, or must not wait for it, so the linked gain's
// gesture has to open and close around the fader's own.
TEST_F (LinkedFaders, WheelAltClickAndDoubleClickEachCloseBothGesturesWithinTheStep)
{
    FaderMouse mouse (Access::outputFader (*editor));
    {
        GestureRecorder gestures ({&param ("inputGain"), &param ("outputGain")});
        // No press comes before the wheel here, so the mouse position is set by hand to the cap at
        // 0 dB.
        mouse.mouse.downPosition = {mouse.x(), mouse.y (480.0f)};
        mouse.mouse.wheel (0.1f);
        EXPECT_EQ (gestures.trace(), "inputGain( inputGain v outputGain( outputGain v outputGain) inputGain)");
        // The wheel raised the output, so the linked input must have gone down from its default.
        EXPECT_LT (param ("inputGain").getValue(), sv::params::gainDefaultPosition);
    }
    {
        // This step starts from the gains the wheel moved. Alt-click returns the output to its
        // default, and the link carries the input back by the same distance, so it ends at its
        // default too.
        GestureRecorder gestures ({&param ("inputGain"), &param ("outputGain")});
        mouse.press (480.0f, SyntheticMouse::alt());
        mouse.release (480.0f, SyntheticMouse::alt());
        EXPECT_EQ (gestures.trace(), "inputGain( inputGain v outputGain( outputGain v outputGain) inputGain)");
        EXPECT_NEAR (param ("inputGain").getValue(), sv::params::gainDefaultPosition, 1.0e-6f);
    }
}

TEST_F (LinkedFaders, TheOtherGainStopsAtBothEndsOfItsTravel)
{
    setPlain (processor, "outputGain", 1.0f); // +12 dB
    // The dragged fader falls by 0.2, which pushes the linked gain up although it is already at 1.
    // It has to stay at exactly 1.
    Access::moveLinked (*editor, "outputGain", 0.7f, 0.5f);
    Access::endLinkedGestures (*editor);
    EXPECT_EQ (param ("outputGain").getValue(), 1.0f);

    setPlain (processor, "outputGain", 0.0f); // -100 dB
    // The mirror case: a rise of 0.2 pushes the linked gain down from 0, and it must not go below.
    Access::moveLinked (*editor, "outputGain", 0.5f, 0.7f);
    Access::endLinkedGestures (*editor);
    EXPECT_EQ (param ("outputGain").getValue(), 0.0f);
}

TEST_F (LinkedFaders, WithLinkOffTheOtherGainIsLeftAlone)
{
    setPlain (processor, "link", 0.0f);
    // Only the linked gain is watched, so an empty trace means that it got neither a write nor an
    // empty gesture.
    GestureRecorder gestures (param ("outputGain"));
    FaderMouse mouse (Access::inputFader (*editor));
    mouse.press (480.0f);
    mouse.drag (350.0f);
    mouse.release (350.0f);
    EXPECT_EQ (gestures.trace(), "");
    EXPECT_EQ (param ("outputGain").getValue(), sv::params::gainDefaultPosition);
    EXPECT_GT (param ("inputGain").getValue(), sv::params::gainDefaultPosition);
}

// A gesture left open would outlive the editor in the host, so destroying the editor has to close
// both.
TEST_F (LinkedFaders, ClosingTheEditorMidDragEndsEveryGesture)
{
    GestureRecorder gestures ({&param ("inputGain"), &param ("outputGain")});
    FaderMouse mouse (Access::inputFader (*editor));
    mouse.press (480.0f);
    mouse.drag (400.0f);
    ASSERT_TRUE (gestures.isOpen (param ("inputGain")));
    ASSERT_TRUE (gestures.isOpen (param ("outputGain")));

    // The recorder watches parameters owned by the processor, which is still alive. The mouse
    // refers to a fader that is now gone, so it must not be used after this line.
    editor.reset();
    EXPECT_FALSE (gestures.isOpen (param ("inputGain")));
    EXPECT_FALSE (gestures.isOpen (param ("outputGain")));
}

using LeverBindings = EditorFixture;

// Lever, funnel, wheel and display field all drop a write that would not change the value. The
// program display differs: it writes again at its ends.
TEST_F (LeverBindings, AtTheEndOfTheRangeNothingIsWrittenAndNoGestureOpens)
{
    setPlain (processor, "rt", 15.0f);
    GestureRecorder gestures (param ("rt"));

    SyntheticMouse lever (Access::joystick (*editor, 4));
    lever.press (10.0f, 2.0f); // upper half: one step up
    lever.release (10.0f, 2.0f);
    Access::setJoyNormalised (*editor, Joy::RT, 1.0f); // the funnel at its top
    Access::stepJoy (*editor, Joy::RT, +1, 0);         // the funnel's wheel
    Access::decayDisplay (*editor).getField (1)->step (+1);

    EXPECT_EQ (gestures.trace(), "");
    EXPECT_EQ (plainValue (processor, "rt"), 15.0f);
}

// The table runs each kind of control against one parameter at a time. The highest step depends on
// the program: HF stops at 9 in programs 0 and 3 and at 10 in program 4.
TEST_F (LeverBindings, WritesAreCappedAtEachProgramsHighestStepInOneGesture)
{
    using Act = std::function<void (SolvaneEditor&)>;
    // Builds an action that steps a display field. Lever 5 is field 2 of the decay display; other
    // numbers are taken as fields of the reflections display, one lower than the lever, so lever 1
    // is field 0.
    const auto field = [] (int lever, int count) -> Act
    {
        // Captured by value, because the action runs long after this call has returned.
        return [lever, count] (SolvaneEditor& e)
        {
            const auto place = lever == 5 ? &Access::decayDisplay (e) : &Access::reflectionsDisplay (e);
            place->getField (lever == 5 ? 2 : lever - 1)->step (count);
        };
    };
    struct Case
    {
        const char* what;
        int program;
        Joy joy;
        int start;
        Act act;
        int expected;
    };
    // Lever and funnel indices run 0 lowpass, 1 delay, 2 ampl, 3 LF, 4 RT, 5 HF. Caps apply to the
    // result: delay 990 plus 20 is 1010 and becomes 999. From an HF of 10 in program 0, the lever
    // counts from the capped 9 and goes down to 8, while the field counts from 10 and goes down to
    // 9. Half-way funnel positions go to the even step: RT 0.5 x 15 = 7.5 gives 8, HF 0.5 x 9 =
    // 4.5 gives 4.
    const Case cases[] = {
        {"delay fast repeat", 0, Joy::Delay, 990, [] (auto& e) { Access::joystick (e, 1).onStep (+1, 20); }, 999},
        {"delay field drag", 0, Joy::Delay, 998, field (1, 3), 999},
        {"HF funnel top in S", 0, Joy::HF, 10, [] (auto& e) { Access::funnel (e, 5).onMove (1.0f); }, 9},
        {"HF lever up in S", 0, Joy::HF, 10, [] (auto& e) { Access::joystick (e, 5).onStep (+1, 1); }, 9},
        {"HF lever down in S", 0, Joy::HF, 10, [] (auto& e) { Access::joystick (e, 5).onStep (-1, 1); }, 8},
        {"HF field up in S", 0, Joy::HF, 10, field (5, 1), 9},
        {"HF field down in S", 0, Joy::HF, 10, field (5, -1), 9},
        {"HF reset", 0, Joy::HF, 10, [] (auto& e) { Access::funnel (e, 5).onReset(); }, 8},
        {"HF funnel top in E", 3, Joy::HF, 5, [] (auto& e) { Access::funnel (e, 5).onMove (1.0f); }, 9},
        {"HF funnel top in N", 4, Joy::HF, 5, [] (auto& e) { Access::funnel (e, 5).onMove (1.0f); }, 10},
        {"HF lever up in N", 4, Joy::HF, 9, [] (auto& e) { Access::joystick (e, 5).onStep (+1, 1); }, 10},
        {"RT funnel half", 0, Joy::RT, 0, [] (auto& e) { Access::funnel (e, 4).onMove (0.5f); }, 8},
        {"lowpass funnel half", 0, Joy::Lowpass, 0, [] (auto& e) { Access::funnel (e, 0).onMove (0.5f); }, 4},
        {"HF funnel half in S", 0, Joy::HF, 0, [] (auto& e) { Access::funnel (e, 5).onMove (0.5f); }, 4},
        {"ampl funnel half", 0, Joy::Ampl, 0, [] (auto& e) { Access::funnel (e, 2).onMove (0.5f); }, 5},
        {"funnel below", 0, Joy::LF, 9, [] (auto& e) { Access::funnel (e, 3).onMove (-0.3f); }, 0},
        {"funnel above", 0, Joy::LF, 9, [] (auto& e) { Access::funnel (e, 3).onMove (1.7f); }, 15},
        {"funnel wheel", 0, Joy::Ampl, 4, [] (auto& e) { Access::funnel (e, 2).onWheel (-1); }, 3},
        {"lever reset", 0, Joy::Delay, 400, [] (auto& e) { Access::joystick (e, 1).onReset(); }, 10},
        {"field reset", 0, Joy::Delay, 400, [] (auto& e) { Access::reflectionsDisplay (e).getField (0)->reset(); }, 10},
    };
    for (const auto& c : cases)
    {
        setPlain (processor, "program", (float)c.program);
        // The parameter accepts a start above the program's cap, such as HF 10 in program 0; the
        // cap is applied when a control writes.
        setPlain (processor, sv::params::joyId (c.joy), (float)c.start);
        GestureRecorder gestures (param (sv::params::joyId (c.joy)));

        c.act (*editor);

        EXPECT_EQ (plainValue (processor, sv::params::joyId (c.joy)), (float)c.expected) << c.what;
        // Each case ends on a value other than its start, so exactly one write is due. A case that
        // changed nothing would leave the trace empty.
        EXPECT_EQ (gestures.trace(), "(v)") << c.what;
    }
}

// The same lever object answers 9 and then 10 with no refresh in between, so the count has to be
// worked out on request and not stored when the editor opens.
TEST_F (LeverBindings, TheLeverAsksForItsProgramsHighestStep)
{
    auto& hf = Access::joystick (*editor, 5);
    setPlain (processor, "program", 0.0f);
    EXPECT_EQ (hf.stepCount(), 9);
    setPlain (processor, "program", 4.0f);
    EXPECT_EQ (hf.stepCount(), 10);
    EXPECT_EQ (Access::joystick (*editor, 1).stepCount(), 999);
}

using ProgramControls = EditorFixture;

// Only the sign of the count matters: from program 2, a count of -7 gives 1. At 0 and 4 the result
// is held in range and still written in a full gesture.
TEST_F (ProgramControls, DisplayStepsOneProgramWhateverTheCountAndWritesAgainAtTheEnds)
{
    auto& step = Access::programDisplay (*editor).getField (0)->step;
    struct Case
    {
        int start, count, expected;
    };
    for (const auto& c : {Case{0, 3, 1}, Case{2, -7, 1}, Case{4, 1, 4}, Case{0, -1, 0}, Case{3, 1, 4}})
    {
        setPlain (processor, "program", (float)c.start);
        GestureRecorder gestures (param ("program"));
        step (c.count);
        EXPECT_EQ (plainValue (processor, "program"), (float)c.expected) << c.start << " by " << c.count;
        EXPECT_EQ (gestures.trace(), "(v)");
    }
}

TEST_F (ProgramControls, ButtonsSelectOnPressAlsoTheCurrentProgram)
{
    for (int k : {1, 4, 4, 0})
    {
        GestureRecorder gestures (param ("program"));
        SyntheticMouse mouse (Access::programButton (*editor, k));
        mouse.press (10.0f, 10.0f);
        // Read before the release, to show that the press alone selects. The trace taken after the
        // release shows that letting go adds no second write.
        EXPECT_EQ (plainValue (processor, "program"), (float)k);
        mouse.release (10.0f, 10.0f);
        EXPECT_EQ (gestures.trace(), "(v)");
    }
}

TEST_F (ProgramControls, TogglesWriteTheOppositeOfTheShownStateInOneGesture)
{
    struct Case
    {
        const char* id;
        std::function<void (SolvaneEditor&)> click;
    };
    const Case cases[] = {
        {"link", [] (auto& e) { Access::linkButton (e).act(); }},
        {"transformer", [] (auto& e) { Access::transformerButton (e).act(); }},
        {"sixteenBit", [] (auto& e) { Access::sixteenBitButton (e).act(); }},
        {"trueStereo", [] (auto& e) { Access::trueStereoButton (e).act(); }},
        {"power",
         [] (auto& e)
         {
             SyntheticMouse mouse (Access::powerButton (e));
             mouse.press (20.0f, 20.0f);
             mouse.release (20.0f, 20.0f);
         }},
    };
    for (const auto& c : cases)
    {
        const float before = plainValue (processor, c.id);
        GestureRecorder gestures (param (c.id));
        c.click (*editor);
        // These parameters are switches holding 0 or 1, so the opposite of a value is 1 minus it.
        EXPECT_EQ (plainValue (processor, c.id), 1.0f - before) << c.id;
        EXPECT_EQ (gestures.trace(), "(v)") << c.id;

        // Until the refresh the button shows the old state; then it follows the parameter.
        Access::tick (*editor);
        // Without the refresh above, the second click would still act on the old state and write
        // the same value again instead of restoring the first.
        GestureRecorder again (param (c.id));
        c.click (*editor);
        EXPECT_EQ (plainValue (processor, c.id), before) << c.id;
    }
}

// Each tooltip is read straight after the parameter is set, with no tick, so its text must not
// depend on the refresh timer.
TEST_F (ProgramControls, KnobsAndFadersShowTheirValuesInThePanelsOwnWords)
{
    // The value line is the last line of each control's tooltip.
    const auto valueLine = [] (sv::ui::ParameterControl& control)
    { return control.getTooltip().fromLastOccurrenceOf ("\n", false, false); };
    struct Case
    {
        // Refers to a control inside the editor, so a case is valid only while the editor exists.
        sv::ui::ParameterControl& control;
        const char* id;
        float value;
        juce::String text;
    };
    // Ranges differ per parameter: mix is a fraction, so 0.5 reads 50.00 %, while width is already
    // in percent. Pan turns its sign into a letter and shows the magnitude. The gain rows take
    // their expected text from gainText, so they check that the tooltip agrees with it, not the
    // wording itself.
    const Case cases[] = {
        {Access::panKnob (*editor), "pan", 0.0f, "Centre"},
        {Access::panKnob (*editor), "pan", -0.5f, "L 50.00 %"},
        {Access::panKnob (*editor), "pan", 1.0f, "R 100.00 %"},
        {Access::widthKnob (*editor), "stereoWidth", 0.0f, "0 %"},
        {Access::widthKnob (*editor), "stereoWidth", 150.0f, "150 %"},
        {Access::widthKnob (*editor), "stereoWidth", 200.0f, "200 %"},
        {Access::mixFader (*editor), "mix", 0.0f, "0.00 %"},
        {Access::mixFader (*editor), "mix", 0.5f, "50.00 %"},
        {Access::inputFader (*editor), "inputGain", sv::params::gainMark (6.0f),
         sv::params::gainText (sv::params::gainMark (6.0f))},
        {Access::outputFader (*editor), "outputGain", 0.0f, sv::params::gainText (0.0f)},
    };
    for (const auto& c : cases)
    {
        setPlain (processor, c.id, c.value);
        EXPECT_EQ (valueLine (c.control), c.text) << c.id << " " << c.value;
    }
}
} // namespace
