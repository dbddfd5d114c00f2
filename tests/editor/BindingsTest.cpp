#include "EditorSupport.h"

#include "params/FaderLaw.h"

#include <gtest/gtest.h>

namespace
{
using Access = SolvaneEditorTestAccess;
using sv::params::Joy;
using sv::test::GestureRecorder;
using sv::test::plainValue;
using sv::test::setPlain;

struct EditorFixture : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
    SolvaneProcessor processor;
    std::unique_ptr<SolvaneEditor> editor = std::make_unique<SolvaneEditor> (processor);
    GestureRecorder recorder{processor};

    juce::RangedAudioParameter* param (const char* id) { return processor.parameters.getParameter (id); }
};

using LinkedFaders = EditorFixture;

TEST_F (LinkedFaders, RaisingInputBySixDecibelsLowersOutputBySix)
{
    recorder.watch (param ("inputGain"));
    recorder.watch (param ("outputGain"));

    // The moved fader's drag: its own gesture, the linked move, its own write, its release.
    auto* input = param ("inputGain");
    const float from = sv::params::gainDefaultPosition;
    const float to = 888.0f / 1020.0f;
    input->beginChangeGesture();
    Access::moveLinked (*editor, "outputGain", from, to);
    input->setValueNotifyingHost (to);
    input->endChangeGesture();
    Access::endLinkedGestures (*editor);

    EXPECT_NEAR (param ("outputGain")->getValue(), 626.0f / 1020.0f, 1.0e-6f);
    EXPECT_NEAR (sv::params::faderDb (param ("outputGain")->getValue()), -6.0f, 1.0e-4f);

    for (auto* p : {param ("inputGain"), param ("outputGain")})
    {
        const auto& c = recorder.of (p);
        EXPECT_EQ (c.begins, 1) << p->paramID;
        EXPECT_EQ (c.ends, 1) << p->paramID;
        EXPECT_EQ (c.deepest, 1) << p->paramID << ": nested gestures";
        EXPECT_EQ (c.open, 0) << p->paramID;
    }
}

TEST_F (LinkedFaders, ADragOfManyMovesOpensOneGestureOnTheOtherGain)
{
    recorder.watch (param ("inputGain"));
    recorder.watch (param ("outputGain"));
    auto* output = param ("outputGain");

    output->beginChangeGesture();
    float v = output->getValue();
    for (int i = 0; i < 10; ++i)
    {
        const float next = v - 0.01f;
        Access::moveLinked (*editor, "inputGain", v, next);
        output->setValueNotifyingHost (next);
        v = next;
    }
    output->endChangeGesture();
    Access::endLinkedGestures (*editor);
    Access::endLinkedGestures (*editor); // a second end does nothing

    EXPECT_GT (param ("inputGain")->getValue(), sv::params::gainDefaultPosition);
    for (auto* p : {param ("inputGain"), param ("outputGain")})
    {
        EXPECT_EQ (recorder.of (p).begins, 1) << p->paramID;
        EXPECT_EQ (recorder.of (p).ends, 1) << p->paramID;
        EXPECT_EQ (recorder.of (p).deepest, 1) << p->paramID;
    }
    EXPECT_EQ (recorder.of (param ("inputGain")).writes, 10);
}

TEST_F (LinkedFaders, TheOtherGainStopsAtBothEndsOfItsTravel)
{
    setPlain (processor, "outputGain", 1.0f); // +12 dB
    Access::moveLinked (*editor, "outputGain", 0.7f, 0.5f);
    Access::endLinkedGestures (*editor);
    EXPECT_EQ (param ("outputGain")->getValue(), 1.0f);

    setPlain (processor, "outputGain", 0.0f); // -100 dB
    Access::moveLinked (*editor, "outputGain", 0.5f, 0.7f);
    Access::endLinkedGestures (*editor);
    EXPECT_EQ (param ("outputGain")->getValue(), 0.0f);
}

TEST_F (LinkedFaders, ClosingTheEditorEndsAnOpenLinkedGesture)
{
    recorder.watch (param ("outputGain"));
    Access::moveLinked (*editor, "outputGain", 0.5f, 0.6f);
    EXPECT_EQ (recorder.of (param ("outputGain")).open, 1);
    editor.reset();
    EXPECT_EQ (recorder.of (param ("outputGain")).open, 0);
    EXPECT_EQ (recorder.of (param ("outputGain")).ends, 1);
}

using LeverBindings = EditorFixture;

TEST_F (LeverBindings, AtTheEndOfTheRangeNothingIsWrittenAndNoGestureOpens)
{
    setPlain (processor, "rt", 15.0f);
    auto* rt = param ("rt");
    recorder.watch (rt);

    Access::stepJoy (*editor, Joy::RT, +1, 1);                                     // lever
    Access::setJoyNormalised (*editor, Joy::RT, 1.0f);                             // funnel at the top
    Access::stepJoy (*editor, Joy::RT, +1, 0);                                     // funnel wheel
    Access::setJoyStep (*editor, Joy::RT, Access::joyStep (*editor, Joy::RT) + 1); // display field

    EXPECT_EQ (recorder.of (rt).writes, 0);
    EXPECT_EQ (recorder.of (rt).begins, 0);
    EXPECT_EQ (plainValue (processor, "rt"), 15.0f);
}

TEST_F (LeverBindings, WritesAreCappedAtEachProgramsHighestStepInOneGesture)
{
    struct Case
    {
        const char* what;
        int program;
        Joy joy;
        int start;
        std::function<void (SolvaneEditor&)> act;
        int expected;
    };
    const Case cases[] = {
        {"delay fast repeat", 0, Joy::Delay, 990, [] (auto& e) { Access::stepJoy (e, Joy::Delay, +1, 20); }, 999},
        {"delay field drag", 0, Joy::Delay, 998,
         [] (auto& e) { Access::setJoyStep (e, Joy::Delay, Access::joyStep (e, Joy::Delay) + 3); }, 999},
        {"HF funnel top in S", 0, Joy::HF, 10, [] (auto& e) { Access::setJoyNormalised (e, Joy::HF, 1.0f); }, 9},
        {"HF lever up in S", 0, Joy::HF, 10, [] (auto& e) { Access::stepJoy (e, Joy::HF, +1, 1); }, 9},
        {"HF lever down in S", 0, Joy::HF, 10, [] (auto& e) { Access::stepJoy (e, Joy::HF, -1, 1); }, 8},
        {"HF field up in S", 0, Joy::HF, 10,
         [] (auto& e) { Access::setJoyStep (e, Joy::HF, Access::joyStep (e, Joy::HF) + 1); }, 9},
        {"HF field down in S", 0, Joy::HF, 10,
         [] (auto& e) { Access::setJoyStep (e, Joy::HF, Access::joyStep (e, Joy::HF) - 1); }, 9},
        {"HF reset", 0, Joy::HF, 10, [] (auto& e) { Access::resetJoy (e, Joy::HF); }, 8},
        {"HF funnel top in E", 3, Joy::HF, 5, [] (auto& e) { Access::setJoyNormalised (e, Joy::HF, 1.0f); }, 9},
        {"HF funnel top in N", 4, Joy::HF, 5, [] (auto& e) { Access::setJoyNormalised (e, Joy::HF, 1.0f); }, 10},
        {"HF lever up in N", 4, Joy::HF, 9, [] (auto& e) { Access::stepJoy (e, Joy::HF, +1, 1); }, 10},
        {"RT funnel half", 0, Joy::RT, 0, [] (auto& e) { Access::setJoyNormalised (e, Joy::RT, 0.5f); }, 8},
        {"lowpass funnel half", 0, Joy::Lowpass, 0, [] (auto& e) { Access::setJoyNormalised (e, Joy::Lowpass, 0.5f); },
         4},
        {"HF funnel half in S", 0, Joy::HF, 0, [] (auto& e) { Access::setJoyNormalised (e, Joy::HF, 0.5f); }, 4},
        {"ampl funnel half", 0, Joy::Ampl, 0, [] (auto& e) { Access::setJoyNormalised (e, Joy::Ampl, 0.5f); }, 5},
        {"funnel below", 0, Joy::LF, 9, [] (auto& e) { Access::setJoyNormalised (e, Joy::LF, -0.3f); }, 0},
        {"funnel above", 0, Joy::LF, 9, [] (auto& e) { Access::setJoyNormalised (e, Joy::LF, 1.7f); }, 15},
        {"wheel of repeats 0", 0, Joy::Ampl, 4, [] (auto& e) { Access::stepJoy (e, Joy::Ampl, -1, 0); }, 3},
        {"lever reset", 0, Joy::Delay, 400, [] (auto& e) { Access::resetJoy (e, Joy::Delay); }, 10},
    };
    for (const auto& c : cases)
    {
        setPlain (processor, "program", (float)c.program);
        setPlain (processor, sv::params::joyId (c.joy), (float)c.start);
        auto* p = param (sv::params::joyId (c.joy));
        GestureRecorder r (processor);
        r.watch (p);

        c.act (*editor);

        EXPECT_EQ (plainValue (processor, sv::params::joyId (c.joy)), (float)c.expected) << c.what;
        EXPECT_EQ (r.of (p).writes, 1) << c.what;
        EXPECT_EQ (r.of (p).begins, 1) << c.what;
        EXPECT_EQ (r.of (p).ends, 1) << c.what;
        EXPECT_EQ (r.events, (std::vector<std::string>{"begin " + std::to_string (p->getParameterIndex()),
                                                       "set " + std::to_string (p->getParameterIndex()),
                                                       "end " + std::to_string (p->getParameterIndex())}))
            << c.what;
    }
}

using ProgramDisplay = EditorFixture;

TEST_F (ProgramDisplay, StepsOneProgramWhateverTheCountAndWritesAgainAtTheEnds)
{
    auto* program = param ("program");
    recorder.watch (program);
    struct Case
    {
        int start, count, expected;
    };
    for (const auto& c : {Case{0, 3, 1}, Case{2, -7, 1}, Case{4, 1, 4}, Case{0, -1, 0}, Case{3, 1, 4}})
    {
        setPlain (processor, "program", (float)c.start);
        recorder.clear();
        Access::stepProgram (*editor, c.count);
        EXPECT_EQ (plainValue (processor, "program"), (float)c.expected) << c.start << " by " << c.count;
        EXPECT_EQ (recorder.of (program).begins, 1);
        EXPECT_EQ (recorder.of (program).ends, 1);
    }

    // Pressing the program already selected writes it again in a full gesture.
    setPlain (processor, "program", 2.0f);
    recorder.clear();
    Access::setProgram (*editor, 2);
    EXPECT_EQ (recorder.of (program).begins, 1);
    EXPECT_EQ (recorder.of (program).writes, 1);
}
} // namespace
