/*
 * Drives the editor's refresh by hand and checks that the widgets follow the processor. A
 * parameter change raises a flag at once, but the widgets change only at the next tick, which
 * lowers the flag; so the tests set values, call tick and then read the widgets. The bus layout,
 * the calibration, the meter level and the clip flag are picked up by the tick as well. The
 * fixture supplies the processor, the editor, tick and setLayout.
 */
#include "EditorSupport.h"

#include "params/ValueText.h"

#include <gtest/gtest.h>

namespace
{
using Access = SolvaneEditorTestAccess;
using sv::params::Joy;
using sv::test::setPlain;

using EditorRefreshTable = sv::test::EditorFixture;

TEST_F (EditorRefreshTable, EachProgramLightsItsLightNamesItselfAndCapsOrDimsItsLevers)
{
    const char* names[] = {"SHT.RT", "MED.RT", "LNG.RT", "E.250", "N.LIN"};
    // These are plain steps, not normalised values. Both stay put through the loop while only the
    // program changes, so a difference in what is shown comes from the program alone.
    setPlain (processor, "hf", 10.0f);
    setPlain (processor, "rt", 15.0f);
    for (int p = 0; p < 5; ++p)
    {
        setPlain (processor, "program", (float)p);
        tick();
        for (int k = 0; k < 5; ++k)
            EXPECT_EQ (Access::led (*editor, k).isOn(), k == p) << p << " light " << k;
        EXPECT_EQ (Access::programDisplay (*editor).getText (0), names[p]);

        const auto program = (sv::params::Program)p;
        const bool n = p == 4;
        // RT has no meaning in N: its lever and funnel are dimmed there only.
        EXPECT_EQ (Access::joystick (*editor, 4).dimmed, n) << p;
        EXPECT_EQ (Access::funnel (*editor, 4).dimmed, n) << p;
        for (int i : {0, 1, 2, 3, 5})
            EXPECT_FALSE (Access::funnel (*editor, i).dimmed) << p << " lever " << i;

        // HF stands at 10; outside N it is shown at its highest step there, 9, at the top band.
        const int hfShown = n ? 10 : 9;
        // The cap touches the display alone: hf is not set again in the loop, yet N shows step 10
        // after four programs that showed 9. The funnel reads 9 either way, since 9 of 9 and 10 of
        // 10 are both full travel.
        EXPECT_EQ (Access::decayDisplay (*editor).getText (2), sv::params::joyValue (program, Joy::HF, hfShown).text);
        EXPECT_EQ (Access::funnel (*editor, 5).getLevel(), 9);
        // RT is dimmed in N, but its field still shows the text for step 15.
        EXPECT_EQ (Access::decayDisplay (*editor).getText (1), sv::params::joyValue (program, Joy::RT, 15).text);
    }

    // The defaults at mid-travel: lowpass 7/7 at the top, delay 10/999 at the bottom, RT 8/15 to band 5.
    setPlain (processor, "program", 0.0f);
    setPlain (processor, "rt", 8.0f);
    tick();
    EXPECT_EQ (Access::funnel (*editor, 0).getLevel(), 9);
    EXPECT_EQ (Access::funnel (*editor, 1).getLevel(), 0);
    EXPECT_EQ (Access::funnel (*editor, 4).getLevel(), 5);
    EXPECT_EQ (Access::lowpassDisplay (*editor).getText (0),
               sv::params::joyValue (sv::params::Program::S, Joy::Lowpass, 7).text);
}

TEST_F (EditorRefreshTable, SwitchesAndTheirLabelsFollowTheParameters)
{
    tick();
    EXPECT_TRUE (Access::powerButton (*editor).isOn());
    EXPECT_TRUE (Access::linkButton (*editor).isLinked());
    EXPECT_TRUE (Access::transformerButton (*editor).isOn());
    EXPECT_EQ (Access::sixteenBitButton (*editor).getLabel(), "16-BIT");
    EXPECT_EQ (Access::trueStereoButton (*editor).getLabel(), "ORIGINAL");
    EXPECT_FALSE (Access::duckerButton (*editor).isOn());
    EXPECT_EQ (Access::calButton (*editor).getLabel(), "CAL -18");

    // Each switch goes to the opposite of its default, so a widget that ignored its parameter
    // would keep the state checked above and fail.
    for (const char* id : {"power", "link", "transformer", "sixteenBit"})
        setPlain (processor, id, 0.0f);
    for (const char* id : {"trueStereo", "duckEnabled"})
        setPlain (processor, id, 1.0f);
    tick();
    EXPECT_FALSE (Access::powerButton (*editor).isOn());
    EXPECT_FALSE (Access::linkButton (*editor).isLinked());
    EXPECT_FALSE (Access::transformerButton (*editor).isOn());
    EXPECT_FALSE (Access::sixteenBitButton (*editor).isOn());
    EXPECT_EQ (Access::sixteenBitButton (*editor).getLabel(), "FLOAT");
    EXPECT_TRUE (Access::trueStereoButton (*editor).isOn());
    EXPECT_EQ (Access::trueStereoButton (*editor).getLabel(), "TRUE ST");
    EXPECT_TRUE (Access::duckerButton (*editor).isOn());
}

TEST_F (EditorRefreshTable, BusLayoutEnablesWidthAndTrueStereo)
{
    struct Case
    {
        juce::AudioChannelSet in, out;
        bool width, trueStereo;
    };
    // WIDTH depends on the output and TRUE ST on the input; mono in with stereo out is the case
    // that tells the two apart.
    const Case cases[] = {
        {juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono(), false, false},
        {juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo(), true, false},
        {juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo(), true, true},
    };
    for (const auto& c : cases)
    {
        setLayout (c.in, c.out);
        tick(); // the timer sees the new layout and refreshes
        EXPECT_EQ (Access::widthKnob (*editor).isEnabled(), c.width) << c.out.getDescription();
        EXPECT_EQ (Access::trueStereoButton (*editor).isEnabled(), c.trueStereo) << c.in.getDescription();
    }
}

TEST_F (EditorRefreshTable, CalibrationLabelFollowsTheProcessorAtTheNextTick)
{
    // The argument is an index, not a level: 0 gives -24 and 5 gives -12, with -18 at the start.
    // The label still reads CAL -18 after the call returns, since it is the tick that updates it.
    processor.applyMeterCal (0);
    EXPECT_EQ (Access::calButton (*editor).getLabel(), "CAL -18");
    tick();
    EXPECT_EQ (Access::calButton (*editor).getLabel(), "CAL -24");
    processor.applyMeterCal (5);
    tick();
    EXPECT_EQ (Access::calButton (*editor).getLabel(), "CAL -12");
}

TEST_F (EditorRefreshTable, AChangeInTheDuckerPanelMarksThePresetModified)
{
    tick();
    auto& name = Access::presetBar (*editor).getNameButton();
    EXPECT_EQ (name.getLabel(), "Init S");
    // The mark comes from comparing with the preset's own value, not from the parameter having
    // been touched: -30 differs and sets the asterisk, and going back to -10 removes it.
    setPlain (processor, "duckRangeDb", -30.0f);
    tick();
    EXPECT_EQ (name.getLabel(), "Init S *");
    EXPECT_TRUE (name.isItalic());
    setPlain (processor, "duckRangeDb", -10.0f);
    tick();
    EXPECT_EQ (name.getLabel(), "Init S");
}

TEST_F (EditorRefreshTable, MeterFollowsTheProcessorsLevelAndClipThroughTheTimer)
{
    double now = 10000.0;
    auto& meter = Access::levelMeter (*editor);
    // Time stands still unless the test adds milliseconds to now, so the hold and the fall can be
    // checked at exact moments.
    meter.clock = [&now] { return now; };

    // 0 dBFS with the calibration at -18: a reading of +18, all six lights and OVL.
    processor.meterLevel = 1.0f;
    tick();
    EXPECT_EQ (meter.getLitCount(), 6);
    EXPECT_TRUE (meter.isOvlLit());

    // Silence: the peak holds 400 ms, then falls at 20 dB a second.
    processor.meterLevel = 0.0f;
    now += 300.0;
    tick();
    EXPECT_EQ (meter.getLitCount(), 6);
    EXPECT_TRUE (meter.isOvlLit());
    // This is 433 ms after the peak and 33 ms past the hold: the reading has dropped 20 x 0.033 =
    // 0.66 dB to 17.34 and OVL is out. One second later the fall has lasted 1.033 s, so the held
    // value is 18 - 20.66 = -2.66.
    now += 133.0;
    tick();
    EXPECT_FALSE (meter.isOvlLit());
    now += 1000.0;
    tick();
    EXPECT_NEAR (meter.getHeldDb(), 18.0f - 20.0f * 1.033f, 0.01f);

    // A clip with a low reading lights OVL alone; the timer takes the report down.
    processor.meterLevel = 0.001f;
    processor.clipFlag = true;
    now += 5000.0;
    tick();
    EXPECT_TRUE (meter.isOvlLit());
    EXPECT_EQ (meter.getLitCount(), 0);
    EXPECT_FALSE (processor.clipFlag.load());
}

TEST_F (EditorRefreshTable, ARefreshRunsOnlyOnTheTickAfterAChange)
{
    tick();
    EXPECT_FALSE (Access::refreshPending (*editor).load());
    setPlain (processor, "program", 2.0f);
    EXPECT_TRUE (Access::refreshPending (*editor).load());
    EXPECT_TRUE (Access::led (*editor, 0).isOn()); // nothing changes before the tick
    tick();
    EXPECT_TRUE (Access::led (*editor, 2).isOn());
    EXPECT_FALSE (Access::led (*editor, 0).isOn());
}
} // namespace

namespace
{
TEST_F (EditorRefreshTable, LeverAndFieldTipsFollowTheProgram)
{
    tick();
    // Tips are held per field: 0 and 1 of the reflections display belong to Delay and Ampl, and 0,
    // 1 and 2 of the decay display to LF, RT and HF.
    auto& decay = Access::decayDisplay (*editor);
    auto& reflections = Access::reflectionsDisplay (*editor);
    EXPECT_EQ (Access::lowpassDisplay (*editor).fieldTips[0], "Lowpass: 12.00 kHz. Double-click to type.");
    EXPECT_TRUE (reflections.fieldTips[1].startsWith ("Amplitude: "));
    EXPECT_TRUE (decay.fieldTips[0].startsWith ("LF x: "));
    EXPECT_TRUE (
        Access::joystick (*editor, 1)
            .getTooltip()
            .startsWith ("Reflections delay (pre-delay): the time between the dry sound and the first reflections. "));
    // Lever and funnel share one text, which explains the use of both.
    EXPECT_EQ (Access::joystick (*editor, 1).getTooltip(), Access::funnel (*editor, 1).getTooltip());

    setPlain (processor, "program", 4.0f);
    tick();
    EXPECT_EQ (Access::joystick (*editor, 4).getTooltip(),
               "RT is not used in the non-linear program: set EARLY RT and LATE RT instead.");
    EXPECT_EQ (Access::funnel (*editor, 4).getTooltip(), Access::joystick (*editor, 4).getTooltip());
    EXPECT_TRUE (reflections.fieldTips[0].startsWith ("Delay: "));
    EXPECT_TRUE (reflections.fieldTips[1].startsWith ("Span: "));
    EXPECT_TRUE (decay.fieldTips[0].startsWith ("Early RT: "));
    EXPECT_EQ (decay.fieldTips[1], "RT (not used).");
    EXPECT_TRUE (decay.fieldTips[2].startsWith ("Late RT: "));
    EXPECT_TRUE (Access::joystick (*editor, 1)
                     .getTooltip()
                     .startsWith ("Delay: the pre-delay before the early section starts. "));
}

TEST_F (EditorRefreshTable, StereoTextsFollowTheLayoutAndTrueStereo)
{
    // True stereo is still off here, and the texts name the missing channels instead of the mode.
    setLayout (juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono());
    tick();
    EXPECT_EQ (Access::panKnob (*editor).tip,
               "Pan: has no effect with a mono output, which carries the dry signal in the centre.");
    EXPECT_EQ (Access::widthKnob (*editor).tip,
               "Width: needs a stereo output. With a mono output the reverb is a single channel.");
    EXPECT_TRUE (Access::trueStereoButton (*editor).getTooltip().startsWith ("ORIGINAL / TRUE ST: needs a stereo"));

    setLayout (juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo());
    // Layout and mode change together and one tick must bring in both: the TRUE ST sentence in the
    // pan text needs a stereo output as well as the switch.
    setPlain (processor, "trueStereo", 1.0f);
    tick();
    EXPECT_TRUE (Access::panKnob (*editor).tip.contains ("In TRUE ST it balances the dry left and right channels. "));
    EXPECT_TRUE (Access::trueStereoButton (*editor).getTooltip().startsWith ("TRUE ST (current)"));
    EXPECT_TRUE (Access::widthKnob (*editor).tip.startsWith ("Width of the reverb"));
}
} // namespace
