/*
 * Compares the tooltip texts of sv::ui::help with literal sentences. A lever's tip is joined from
 * three parts: a sentence chosen by lever and by whether the program is N, the input hint from
 * sv::params, and a common closing sentence on how to use lever and funnel. Field tips turn a
 * lever's step into a formatted value, and the stereo tips are chosen by bus layout and mode. The
 * functions are called directly with enum values and flags, so no editor is needed.
 */
#include "editor/HelpTexts.h"

#include <gtest/gtest.h>

namespace
{
using sv::params::Joy;
using sv::params::Program;
namespace help = sv::ui::help;

// Begins with a space because it follows the hint directly; the space between base and hint is
// added where the parts are joined.
const juce::String leverSentence =
    " Lever: press up or down, hold to repeat (faster after a second). Funnel: click or drag. Option/Alt-click resets.";

TEST (LeverHelp, EveryProgramAndLeverJoinsTextHintAndLeverSentence)
{
    // The lever's own sentence (programs S to E, then N).
    const char* bases[6][2] = {
        {"Lowpass: a low-pass filter on the whole reverb output, after the reflections. Lower settings give a darker, "
         "softer reverb.",
         "Lowpass: a low-pass filter on the whole reverb output, after the reflections. Lower settings give a darker, "
         "softer reverb."},
        {"Reflections delay (pre-delay): the time between the dry sound and the first reflections.",
         "Delay: the pre-delay before the early section starts."},
        {"Reflections amplitude: the level of the burst of early reflections against the start of the reverb. 0 "
         "leaves the reverb alone.",
         "Span: how long the early section lasts. When it ends the late reverb takes over, abruptly if the early decay "
         "is still loud."},
        {"Decay LF: a multiplier on the decay time at low frequencies (RT at 50 Hz = RT x LF). 1.0 is flat; above 1 "
         "the bass rings longer, below 1 it dies away sooner.",
         "Early RT: the decay time of the early section, which can be negative: the section then rises instead of "
         "falling (reverse reverb)."},
        {"Decay RT: the reverberation time at 1 kHz, the time the tail takes to die away.", nullptr},
        {"Decay HF: a multiplier on the decay time at high frequencies (RT at 7 kHz = RT x HF). 1.0 adds no damping; "
         "lower is darker, as air absorbs the top end of a real room.",
         "Late RT: the decay time of the late reverb that follows the early section."},
    };
    for (int p = 0; p < 5; ++p)
        for (int j = 0; j < 6; ++j)
        {
            const auto program = static_cast<Program> (p);
            const auto lever = static_cast<Joy> (j);
            const char* base = bases[j][program == Program::N ? 1 : 0];
            if (base == nullptr)
                continue;
            // The hint is taken from sv::params and not spelled out, so this checks how the parts
            // are joined. The wording of a hint is checked against literal text in
            // DelayReadsAsTheUnitSays.
            EXPECT_EQ (help::joy (program, lever),
                       juce::String (base) + " " + sv::params::joyInputHint (program, lever) + leverSentence)
                << "program " << p << " lever " << j;
        }
}

TEST (LeverHelp, RtInNonLinearIsItsSentenceAlone)
{
    // Neither a valid range nor the lever sentence follows, as there is nothing to set.
    EXPECT_EQ (help::joy (Program::N, Joy::RT),
               "RT is not used in the non-linear program: set EARLY RT and LATE RT instead.");
}

TEST (LeverHelp, DelayReadsAsTheUnitSays)
{
    const auto s = help::joy (Program::S, Joy::Delay);
    EXPECT_TRUE (s.startsWith ("Reflections delay (pre-delay): the time between the dry sound and the first "
                               "reflections. Valid: whole numbers from 0 to 999 ms. Lever:"));
    EXPECT_TRUE (
        help::joy (Program::N, Joy::Delay).startsWith ("Delay: the pre-delay before the early section starts. "));
    EXPECT_TRUE (help::joy (Program::L, Joy::RT).contains ("Valid: 2.0 to 20 s; any value in that range snaps"));
}

TEST (LeverHelp, LeverOutsideTheSixIsEmpty)
{
    // One above the last lever, 5, and below it one before the first: both must give an empty
    // text.
    EXPECT_TRUE (help::joy (Program::S, static_cast<Joy> (6)).isEmpty());
    EXPECT_TRUE (help::joy (Program::S, static_cast<Joy> (-1)).isEmpty());
    EXPECT_TRUE (help::leverFieldTip (Program::S, static_cast<Joy> (6), 0).isEmpty());
}

// Name, unit and number depend on program and lever together: Ampl is a percentage in S, where
// step 8 reads 80.00 %, but a time in N, where step 3 reads 0.15 s. Step 0 of LF in N is negative,
// -3.00 s. The number has two decimals even for whole milliseconds. RT in N leaves out both the
// value and the hint to type.
TEST (FieldTips, NamesValuesAndUnitsPerFieldAndProgram)
{
    struct Case
    {
        Program program;
        Joy lever;
        int step;
        const char* tip;
    };
    const Case cases[] = {
        {Program::S, Joy::Lowpass, 7, "Lowpass: 12.00 kHz. Double-click to type."},
        {Program::N, Joy::Lowpass, 7, "Lowpass: 12.00 kHz. Double-click to type."},
        {Program::M, Joy::Lowpass, 0, "Lowpass: 2.00 kHz. Double-click to type."},
        {Program::L, Joy::Delay, 250, "Delay: 250.00 ms. Double-click to type."},
        {Program::N, Joy::Delay, 10, "Delay: 10.00 ms. Double-click to type."},
        {Program::S, Joy::Ampl, 8, "Amplitude: 80.00 %. Double-click to type."},
        {Program::N, Joy::Ampl, 3, "Span: 0.15 s. Double-click to type."},
        {Program::E, Joy::LF, 9, "LF x: 1.00 x. Double-click to type."},
        {Program::N, Joy::LF, 0, "Early RT: -3.00 s. Double-click to type."},
        {Program::S, Joy::RT, 8, "RT: 1.00 s. Double-click to type."},
        {Program::L, Joy::RT, 15, "RT: 20.00 s. Double-click to type."},
        {Program::N, Joy::RT, 8, "RT (not used)."},
        {Program::S, Joy::HF, 10, "HF x: 1.00 x. Double-click to type."}, // capped at step 9
        {Program::N, Joy::HF, 10, "Late RT: 2.00 s. Double-click to type."},
    };
    for (const auto& c : cases)
        EXPECT_EQ (help::leverFieldTip (c.program, c.lever, c.step), c.tip);
}

TEST (StereoTexts, ChosenByLayoutAndMode)
{
    // The first flag says whether the output is stereo, the second whether true stereo is on. Here
    // the second is on and the mono text still wins.
    EXPECT_EQ (help::pan (false, true),
               "Pan: has no effect with a mono output, which carries the dry signal in the centre.");
    EXPECT_EQ (help::width (false), "Width: needs a stereo output. With a mono output the reverb is a single channel.");
    // The two stereo texts differ by one sentence, on what TRUE ST balances, which belongs to that
    // mode alone.
    EXPECT_EQ (help::pan (true, true),
               "Pan: where the dry signal sits in the stereo field; the reverb is not moved (use WIDTH for that). In "
               "TRUE ST it balances the dry left and right channels. Double-click or Option/Alt-click to centre; Shift "
               "for fine.");
    EXPECT_EQ (help::pan (true, false),
               "Pan: where the dry signal sits in the stereo field; the reverb is not moved (use WIDTH for that). "
               "Double-click or Option/Alt-click to centre; Shift for fine.");
    EXPECT_TRUE (help::width (true).startsWith ("Width of the reverb (the dry signal is not affected): 0 = mono"));
    // The first flag is the input, the second the mode. Without a stereo input the text says what
    // is needed although the mode is on; otherwise it names the mode now in use.
    EXPECT_TRUE (help::trueStereo (false, true).startsWith ("ORIGINAL / TRUE ST: needs a stereo input"));
    EXPECT_TRUE (help::trueStereo (true, true).startsWith ("TRUE ST (current):"));
    EXPECT_TRUE (help::trueStereo (true, false).startsWith ("Original (current):"));
}

TEST (PanelTexts, EveryControlTheEditorLabelsHasItsText)
{
    EXPECT_TRUE (juce::String (help::programButton (Program::S)).startsWith ("S, short reverb: small rooms"));
    EXPECT_TRUE (juce::String (help::programButton (Program::N)).endsWith ("RT, LF and HF are not used."));
    // A program outside the enum gives an empty string and not a null pointer, which EXPECT_STREQ
    // tells apart.
    EXPECT_STREQ (help::programButton (static_cast<Program> (7)), "");
    EXPECT_STREQ (help::lowpassDisplay, "Lowpass frequency in kHz.");
    // The faders' help texts speak alike: range, what it acts on, then how to reset and fine-tune.
    for (const char* fader : {help::mixFader, help::inputFader, help::outputFader})
        EXPECT_TRUE (juce::String (fader).endsWith ("; Shift for fine.")) << fader;
    EXPECT_TRUE (juce::String (help::inputFader).startsWith ("Input level, +12 dB to -infinity"));
}
} // namespace
