/*
 * Runs the value dialogs against a real parameter tree without opening a window. The fixture
 * replaces presentBox, so each box lands in a list together with its callback, and close() plays
 * the user by calling the callback of the newest one. An accepted answer comes back through the
 * writers, which count it and set the parameter; a refused one adds a warning to the list, and
 * closing that adds the dialog again. Tests therefore read the list for what was shown, and the
 * host's values and the write count for what was done.
 */
#include "editor/ValueDialogs.h"

#include "support/ParameterHost.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using sv::params::Joy;
using sv::params::Program;
using sv::ui::DialogBox;
using sv::ui::ValueDialogs;

/** The dialogs over a parameter tree, their boxes recorded instead of shown. */
struct ValueDialogsTest : ::testing::Test
{
    // One recorded box with the callback that its closing would run; calling it later stands in
    // for the user's button.
    struct Shown
    {
        DialogBox box;
        ValueDialogs::BoxClosed closed;
    };

    ValueDialogsTest()
    {
        dialogs->presentBox = [this] (const DialogBox& box, ValueDialogs::BoxClosed closed) {
            shown.push_back ({box, std::move (closed)});
        };
    }

    static void write (juce::RangedAudioParameter& p, float value)
    {
        // A host expects a change from the user to be wrapped in a begin and an end. The plain
        // value is converted first, since setValueNotifyingHost takes 0 to 1.
        p.beginChangeGesture();
        p.setValueNotifyingHost (p.convertTo0to1 (value));
        p.endChangeGesture();
    }

    ValueDialogs::Writers writers()
    {
        return {[this] (double width)
                {
                    ++writes;
                    write (*host.tree.getParameter ("stereoWidth"), (float)width);
                },
                [this] (Joy lever) { return juce::roundToInt (host.value (sv::params::joyId (lever))); },
                [this] (Joy lever, int step)
                {
                    ++writes;
                    // The program is read when the write happens, not when the dialog opened, so
                    // the cap below follows a program changed in between: step 10 for HF, typed
                    // under N, is stored as 9 once S is current.
                    const auto program = static_cast<Program> (juce::roundToInt (host.value ("program")));
                    write (*host.tree.getParameter (sv::params::joyId (lever)),
                           (float)juce::jlimit (0, sv::params::joyMaxStepFor (program, lever), step));
                }};
    }

    /** Closes the last box shown. */
    void close (int result, const juce::String& text = {})
    {
        ASSERT_FALSE (shown.empty());
        // Copied, not referenced: the callback may present another box, and the push_back that
        // records it can reallocate the vector and destroy the function while it is running.
        auto last = shown.back();
        // A box may be recorded with no callback, in which case closing it does nothing.
        if (last.closed != nullptr)
            last.closed (result, text);
    }

    const DialogBox& last() const { return shown.back().box; }
    int step (Joy lever) const { return juce::roundToInt (host.value (sv::params::joyId (lever))); }
    void setProgram (Program p) { host.set ("program", (float)static_cast<int> (p)); }

    juce::ScopedJuceInitialiser_GUI gui;
    sv::test::ParameterHost host;
    juce::Component owner;
    int writes = 0;
    std::vector<Shown> shown;
    // Declared last, as its writers use the host and the counter through this. Held by pointer so
    // that a test can destroy the dialogs while callbacks are still pending.
    std::unique_ptr<ValueDialogs> dialogs = std::make_unique<ValueDialogs> (owner, host.tree, writers());
};

TEST_F (ValueDialogsTest, WidthAcceptsWholeNumbersFrom0To200)
{
    struct Case
    {
        const char* typed;
        bool accepted;
        float width;
    };
    // Text within a tiny distance of a whole number counts as that number, but the range is not
    // widened by it: 199.9999995 gives 200, while 200.0000001 is refused although it lies nearer
    // to 200. Signs are read, so -0 is 0; a unit or an exponent is refused.
    const Case cases[] = {{"150", true, 150.0f},
                          {"  150 ", true, 150.0f},
                          {"100.0000005", true, 100.0f},
                          {"-0", true, 0.0f},
                          {"0", true, 0.0f},
                          {"200", true, 200.0f},
                          {"199.9999995", true, 200.0f},
                          {"100.5", false, 0},
                          {"201", false, 0},
                          {"-1", false, 0},
                          {"150%", false, 0},
                          {"1e2", false, 0},
                          {"200.0000001", false, 0},
                          {"abc", false, 0},
                          {"", false, 0}};
    for (const auto& c : cases)
    {
        // 42 is none of the accepted results, so a refused text must leave exactly this and an
        // accepted one must replace it.
        host.set ("stereoWidth", 42.0f);
        EXPECT_EQ (dialogs->acceptWidth (c.typed), c.accepted) << c.typed;
        EXPECT_EQ (host.value ("stereoWidth"), c.accepted ? c.width : 42.0f) << c.typed;
    }
}

TEST_F (ValueDialogsTest, WidthDialogShowsTheCurrentWidthRoundedToEven)
{
    const juce::String hint = "Valid: whole numbers from 0 to 200; 100 = unchanged (0 = mono, 200 = extra wide).";
    dialogs->promptWidthValue ({});
    ASSERT_EQ (shown.size(), 1u);
    EXPECT_EQ (last().kind, DialogBox::Kind::value);
    EXPECT_EQ (last().title, "Enter width");
    EXPECT_EQ (last().message, "Enter the stereo width.\nCurrent: 100 %.\n" + hint);
    EXPECT_EQ (last().text, "100");

    // The two halves tell the rounding apart: rounding half up would give 101 and 102, half to
    // even gives 100 and 102.
    for (auto [width, text] : {std::pair{100.5f, "100"}, {101.5f, "102"}, {0.4f, "0"}})
    {
        host.set ("stereoWidth", width);
        dialogs->promptWidthValue ({});
        EXPECT_EQ (last().text, text) << width;
    }
    // Text handed in is shown unchecked, even when it is no valid width; only an empty string
    // makes the dialog fill in the current value.
    dialogs->promptWidthValue ("77x");
    EXPECT_EQ (last().text, "77x");
}

TEST_F (ValueDialogsTest, RefusalWarnsThenReopensWithTheTypedText)
{
    dialogs->promptWidthValue ({});
    // The spaces matter: the warning quotes the trimmed text, while the reopened dialog must bring
    // back the text with them.
    close (1, "  abc ");
    ASSERT_EQ (shown.size(), 2u);
    EXPECT_EQ (last().kind, DialogBox::Kind::warning);
    EXPECT_EQ (last().title, "Invalid value");
    EXPECT_EQ (last().message, "\"abc\" is not valid for this control.\nValid: whole numbers from 0 to 200; 100 = "
                               "unchanged (0 = mono, 200 = extra wide).");
    EXPECT_EQ (writes, 0);

    close (0); // the warning's result does not matter
    ASSERT_EQ (shown.size(), 3u);
    EXPECT_EQ (last().kind, DialogBox::Kind::value);
    EXPECT_EQ (last().text, "  abc "); // as typed

    close (1, "150");
    EXPECT_EQ (shown.size(), 3u);
    EXPECT_EQ (host.value ("stereoWidth"), 150.0f);
    EXPECT_EQ (writes, 1);
}

TEST_F (ValueDialogsTest, EmptySetIsRefusedAndReopensWithTheCurrentValue)
{
    host.set ("stereoWidth", 120.0f);
    dialogs->promptWidthValue ({});
    close (1, "");
    EXPECT_TRUE (last().message.startsWith ("\"\" is not valid for this control.\nValid: "));
    // The refused text is empty, and reopening with an empty text means the current value, hence
    // 120 in the field.
    close (1);
    EXPECT_EQ (last().text, "120");
    EXPECT_EQ (writes, 0);
}

TEST_F (ValueDialogsTest, CancelWritesNothing)
{
    dialogs->promptJoyValue (Joy::Delay, {});
    // 250 is a valid delay, as is 150 a valid width below, so the result 0 alone keeps them from
    // being written.
    close (0, "250");
    dialogs->promptWidthValue ({});
    close (0, "150");
    EXPECT_EQ (shown.size(), 2u);
    EXPECT_EQ (writes, 0);
    EXPECT_EQ (step (Joy::Delay), 10);
}

TEST_F (ValueDialogsTest, LeverValuesMatchTheProgramsSteps)
{
    struct Case
    {
        Program program;
        Joy lever;
        const char* typed;
        int step; // -1: refused
    };
    // Most levers take only the values of their steps, with a small tolerance: 0.35 s for Ampl in
    // N is 0.35 / 0.05 = step 7, and 85 % in E falls between steps 8 and 9 and is refused. RT
    // snaps to the nearest step, but only inside the program's range, so 2.05 becomes step 13 in S
    // while 0.1 and 2.6 are refused.
    const Case cases[] = {
        {Program::S, Joy::Lowpass, "12", 7},  {Program::N, Joy::Lowpass, "12.00005", 7},
        {Program::M, Joy::Lowpass, "7", -1},  {Program::S, Joy::Lowpass, "2", 0},
        {Program::S, Joy::RT, "2.05", 13},    {Program::S, Joy::RT, "0.1", -1},
        {Program::S, Joy::RT, "2.6", -1},     {Program::S, Joy::RT, "0.2", 0},
        {Program::S, Joy::RT, "0.25", 1},     {Program::L, Joy::RT, "20", 15},
        {Program::N, Joy::RT, "1", -1},       {Program::S, Joy::HF, "1.0", 9},
        {Program::S, Joy::HF, "1.1", -1},     {Program::N, Joy::HF, "2.0", 10},
        {Program::S, Joy::Delay, "250", 250}, {Program::S, Joy::Delay, "250.5", -1},
        {Program::S, Joy::Delay, "999", 999}, {Program::S, Joy::Delay, "1000", -1},
        {Program::E, Joy::Ampl, "80", 8},     {Program::E, Joy::Ampl, "85", -1},
        {Program::N, Joy::Ampl, "0.35", 7},   {Program::N, Joy::LF, "-0.7", 3},
        {Program::S, Joy::LF, "1.5", 13},     {Program::S, Joy::LF, "1.4", -1},
        {Program::S, Joy::LF, "1e0", -1},
    };
    for (const auto& c : cases)
    {
        // The writer caps the step by the host's program, so this must match the one passed to
        // acceptJoy; with S still set, 2.0 for HF in N would arrive as 9 instead of 10.
        setProgram (c.program);
        host.set (sv::params::joyId (c.lever), 3.0f);
        EXPECT_EQ (dialogs->acceptJoy (c.program, c.lever, c.typed), c.step >= 0) << c.typed;
        EXPECT_EQ (step (c.lever), c.step >= 0 ? c.step : 3) << c.typed;
    }
}

TEST_F (ValueDialogsTest, LeverDialogTexts)
{
    dialogs->promptJoyValue (Joy::Ampl, {});
    EXPECT_EQ (last().title, "Enter value");
    EXPECT_EQ (last().text, "80.00");
    EXPECT_EQ (last().message,
               "Enter the reflections amplitude in %.\nCurrent: 80.00 %.\nValid: 0 to 100 % in steps of 10 %.");

    // The lever's step stays at 8 and only its meaning changes: 8 x 10 % was 80.00 %, and 8 x 0.05
    // s is now 0.4 s.
    setProgram (Program::N);
    dialogs->promptJoyValue (Joy::Ampl, {});
    EXPECT_EQ (last().text, "0.4");
    EXPECT_EQ (last().message, "Enter the span in s.\nCurrent: 0.4 s.\nValid: 0 to 0.5 s in steps of 0.05 s.");

    setProgram (Program::L);
    dialogs->promptJoyValue (Joy::RT, {});
    EXPECT_EQ (last().text, "6.0");
    EXPECT_EQ (last().message, "Enter the decay RT in s.\nCurrent: 6.0 s.\nValid: 2.0 to 20 s; any value in that "
                               "range snaps to the nearest of 16 steps.");

    // HF at 10 outside N shows what step 9 means.
    host.set ("hf", 10.0f);
    // A text handed in fills the field only; the line with the current value still comes from the
    // parameter.
    dialogs->promptJoyValue (Joy::HF, "0.55");
    EXPECT_EQ (last().text, "0.55");
    EXPECT_TRUE (last().message.startsWith ("Enter the decay HF multiplier (x).\nCurrent: 1.0 x.\n"));
}

TEST_F (ValueDialogsTest, RtInNonLinearShowsTheInformationBoxInstead)
{
    setProgram (Program::N);
    dialogs->promptJoyValue (Joy::RT, {});
    ASSERT_EQ (shown.size(), 1u);
    EXPECT_EQ (last().kind, DialogBox::Kind::info);
    EXPECT_EQ (last().title, "RT");
    EXPECT_EQ (last().message, "RT is not used in the non-linear program.");
    // Closing the information box must lead nowhere, neither to the RT dialog nor to a write.
    close (1);
    EXPECT_EQ (shown.size(), 1u);
    EXPECT_EQ (writes, 0);
}

TEST_F (ValueDialogsTest, LeverIsCheckedAgainstTheProgramOfTheOpeningAndCappedAtTheWrite)
{
    setProgram (Program::N);
    dialogs->promptJoyValue (Joy::HF, {});
    setProgram (Program::S);
    close (1, "2.0"); // valid in N (step 10); S caps HF at 9
    EXPECT_EQ (step (Joy::HF), 9);

    // 15 s is checked against L's table although S is current when it is written.
    setProgram (Program::L);
    dialogs->promptJoyValue (Joy::RT, {});
    setProgram (Program::S);
    close (1, "15");
    // Both answers were written, so 15 s passed the check although S refuses even 2.6 s: the table
    // is the one from the opening.
    EXPECT_EQ (writes, 2);
    EXPECT_EQ (step (Joy::RT), 13);
}

TEST_F (ValueDialogsTest, LeverRefusalKeepsTheLeversHint)
{
    dialogs->promptJoyValue (Joy::Lowpass, {});
    close (1, "7");
    EXPECT_EQ (last().message, "\"7\" is not valid for this control.\nValid: 2, 3, 4, 5, 6, 8, 10 or 12 kHz.");
    close (1);
    EXPECT_EQ (last().text, "7");
    // The field holds the refused 7, while the current value still reads 12 kHz because nothing
    // was written.
    EXPECT_TRUE (last().message.startsWith ("Enter the lowpass frequency in kHz.\nCurrent: 12 kHz.\n"));
}

TEST_F (ValueDialogsTest, NothingIsWrittenOrReopenedOnceTheDialogsAreGone)
{
    dialogs->promptWidthValue ({});
    // Taken out before the next box is shown, since close() only reaches the newest one. One
    // callback of each kind is kept: a dialog that would write and a warning that would reopen.
    auto pendingDialog = shown.back().closed;
    dialogs->promptJoyValue (Joy::Delay, {});
    close (1, "xyz");
    auto pendingWarning = shown.back().closed;
    const auto count = shown.size();

    dialogs.reset();
    // 150 would be accepted if the dialogs still existed, so the callback itself has to notice
    // that they are gone before it touches them.
    pendingDialog (1, "150");
    pendingWarning (1, {});
    EXPECT_EQ (shown.size(), count);
    EXPECT_EQ (writes, 0);
    EXPECT_EQ (host.value ("stereoWidth"), 100.0f);
}
} // namespace
