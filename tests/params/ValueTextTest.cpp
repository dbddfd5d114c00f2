/*
 * Checks the texts shown for levers, gains and the other controls, and the parsers that read typed
 * text back. Lever texts start from a step, take its value for the program and round it for
 * display, so several steps can share one text while their values stay distinct. The host versions
 * take no program and read the levers as S does. The tests go from number formatting through lever
 * texts, hints and unit phrases to the host texts, and end by feeding shown texts back into the
 * parsers, which must tolerate units, spaces, letter case and values out of range.
 */
#include "params/ValueText.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using sv::params::Joy;
using sv::params::Program;

namespace
{
// The minus sign is plain ASCII but the infinity sign takes three UTF-8 bytes, so the string is
// built through CharPointer_UTF8 and not straight from a char pointer, which JUCE expects to be
// ASCII.
const juce::String minusInfinity = juce::String (juce::CharPointer_UTF8 ("-\xe2\x88\x9e dB"));
constexpr float nanF = std::numeric_limits<float>::quiet_NaN();
} // namespace

TEST (ValueText, ProgramNames)
{
    // Both lists are indexed by the numeric value of Program, so their order must follow S, M, L,
    // E, N.
    const char* names[]{"SHT.RT", "MED.RT", "LNG.RT", "E.250", "N.LIN"};
    const char* longNames[]{"S: short reverb", "M: medium reverb", "L: long reverb", "E: 250 mode", "N: non-linear"};
    for (int p = 0; p < sv::params::programCount; ++p)
    {
        EXPECT_STREQ (sv::params::programName (static_cast<Program> (p)), names[p]);
        EXPECT_STREQ (sv::params::programChoiceName (static_cast<Program> (p)), longNames[p]);
    }
}

TEST (ValueText, FormatNumberAroundItsRoundingEdges)
{
    struct Case
    {
        double x;
        const char* text;
    };
    // One decimal is shown below 9.95 and none from there on: 9.949 gives "9.9", 9.95 gives "10".
    // Halves round away from zero, so 0.25 gives "0.3" and -0.25 gives "-0.3". The double nearest
    // to 0.15 is slightly below it and must still give "0.2", which rules out simply printing the
    // stored value with one decimal.
    const Case cases[]{
        {0.0, "0.0"},
        {0.04, "0.0"},
        {0.05, "0.1"},
        {0.15, "0.2"},
        {0.25, "0.3"},
        {-0.25, "-0.3"},
        {0.30000000000000004, "0.3"},
        {2.0, "2.0"},
        {9.94, "9.9"},
        {9.949, "9.9"},
        {9.95, "10"},
        {10.0, "10"},
        {12.0, "12"},
        {19.95, "20"},
        {20.0, "20"},
        {99.96, "100"},
        {998.0, "998"},
    };
    for (const auto& c : cases)
        EXPECT_EQ (sv::params::formatNumber (c.x), juce::String (c.text)) << c.x;
}

TEST (ValueText, JoyValueTextsOfEveryStep)
{
    struct Row
    {
        // The programs that share this row's texts; each of them is run through the full list.
        std::vector<Program> programs;
        Joy joy;
        const char* unit;
        std::vector<const char*> texts;
    };
    const std::vector<Program> sMLE{Program::S, Program::M, Program::L, Program::E};
    const std::vector<Program> all{Program::S, Program::M, Program::L, Program::E, Program::N};
    // A text's index in its row is the step. Ampl in N moves by 0.05, so neighbours share a text:
    // steps 1 and 2 are 0.05 and 0.10, and both show "0.1". HF in S, M, L and E lists eleven texts
    // although those programs end at step 9; the last entry checks that step 10 is clamped to it.
    // RT in N has no row because it yields no valid value.
    const Row rows[]{
        {all, Joy::Lowpass, "kHz", {"2.0", "3.0", "4.0", "5.0", "6.0", "8.0", "10", "12"}},
        {sMLE, Joy::Ampl, "%", {"0", "10", "20", "30", "40", "50", "60", "70", "80", "90", "100"}},
        {{Program::N}, Joy::Ampl, "s", {"0.0", "0.1", "0.1", "0.2", "0.2", "0.3", "0.3", "0.4", "0.4", "0.5", "0.5"}},
        {sMLE,
         Joy::LF,
         "x",
         {"0.1", "0.2", "0.3", "0.4", "0.5", "0.6", "0.7", "0.8", "0.9", "1.0", "1.1", "1.2", "1.3", "1.5", "1.8",
          "2.0"}},
        {{Program::N},
         Joy::LF,
         "s",
         {"-3.0", "-2.0", "-1.0", "-0.7", "-0.5", "-0.2", "0.1", "0.2", "0.3", "0.5", "0.7", "1.0", "1.5", "2.0", "3.0",
          "10"}},
        {{Program::S},
         Joy::RT,
         "s",
         {"0.2", "0.3", "0.4", "0.5", "0.6", "0.7", "0.8", "0.9", "1.0", "1.2", "1.4", "1.6", "1.8", "2.0", "2.2",
          "2.5"}},
        {{Program::M},
         Joy::RT,
         "s",
         {"0.5", "0.6", "0.7", "0.8", "0.9", "1.0", "1.2", "1.3", "1.5", "1.8", "2.2", "2.6", "3.0", "3.5", "4.0",
          "5.0"}},
        {{Program::L},
         Joy::RT,
         "s",
         {"2.0", "2.2", "2.6", "3.1", "3.6", "4.0", "4.5", "5.2", "6.0", "6.9", "8.0", "10", "12", "15", "17", "20"}},
        {{Program::E},
         Joy::RT,
         "s",
         {"0.4", "0.6", "0.8", "1.0", "1.2", "1.5", "1.8", "2.0", "2.2", "2.5", "2.8", "3.0", "3.3", "3.6", "4.0",
          "4.5"}},
        {sMLE, Joy::HF, "x", {"0.1", "0.2", "0.3", "0.4", "0.5", "0.6", "0.7", "0.8", "0.9", "1.0", "1.0"}},
        {{Program::N}, Joy::HF, "s", {"0.0", "0.2", "0.4", "0.6", "0.8", "1.0", "1.2", "1.4", "1.6", "1.8", "2.0"}},
    };

    for (const auto& row : rows)
        for (auto program : row.programs)
            for (size_t s = 0; s < row.texts.size(); ++s)
            {
                const auto v = sv::params::joyValue (program, row.joy, (int)s);
                EXPECT_TRUE (v.valid);
                EXPECT_EQ (v.text, juce::String (row.texts[s])) << (int)program << " " << (int)row.joy << " " << s;
                EXPECT_STREQ (v.unit, row.unit);
                // The value must be the unrounded one from the step table, compared exactly, even
                // where the text has lost a digit.
                EXPECT_EQ (v.value, sv::params::stepValue (program, row.joy, (int)s));
            }

    // Delay has 1000 steps, so it is sampled. Its text is a plain whole number: step 0 shows "0",
    // where formatNumber would give "0.0".
    for (auto program : all)
        for (int s : {0, 10, 500, 999})
        {
            const auto v = sv::params::joyValue (program, Joy::Delay, s);
            EXPECT_EQ (v.text, juce::String (s));
            EXPECT_STREQ (v.unit, "ms");
        }
}

TEST (ValueText, JoyValueEdges)
{
    // Out of range steps are clamped for the value and the text alike, so step 20 shows what step
    // 7 does.
    const auto lowpass = sv::params::joyValue (Program::S, Joy::Lowpass, 20);
    EXPECT_EQ (lowpass.value, 12.0);
    EXPECT_EQ (lowpass.text, "12");
    const auto delay = sv::params::joyValue (Program::S, Joy::Delay, -4);
    EXPECT_EQ (delay.value, 0.0);
    EXPECT_EQ (delay.text, "0");
    EXPECT_EQ (sv::params::joyValue (Program::M, Joy::Delay, 5000).text, "999");

    const auto hf = sv::params::joyValue (Program::E, Joy::HF, 10);
    EXPECT_EQ (hf.value, sv::params::joyValue (Program::E, Joy::HF, 9).value);
    EXPECT_EQ (hf.text, "1.0");
    EXPECT_EQ (sv::params::joyValue (Program::N, Joy::HF, 10).value, 2.0);

    // The shown text rounds, the value keeps the exact step.
    EXPECT_EQ (sv::params::joyValue (Program::N, Joy::Ampl, 1).value, 0.05);

    // RT has no meaning in N, so each step, in range or not, is marked invalid with an empty text
    // and the value 0. The unit remains set, so a caller has to look at valid or at the text, not
    // at the unit.
    for (int s : {-1, 0, 8, 15, 99})
    {
        const auto rt = sv::params::joyValue (Program::N, Joy::RT, s);
        EXPECT_FALSE (rt.valid);
        EXPECT_TRUE (rt.text.isEmpty());
        EXPECT_EQ (rt.value, 0.0);
        EXPECT_STREQ (rt.unit, "s");
    }
}

TEST (ValueText, InputHints)
{
    const auto lfN = "Valid: -3.0, -2.0, -1.0, -0.7, -0.5, -0.2, 0.1, 0.2, 0.3, 0.5, 0.7, 1.0, 1.5, 2.0, 3.0 or 10 s "
                     "(10 = flat).";
    // The RT hint differs between programs only in the two ends of its range, which are the first
    // and last texts of that program's RT row. It promises a snap to the nearest step, unlike the
    // hints of the other levers, which list the accepted values.
    const auto rtHint = [] (const char* first, const char* last)
    {
        return juce::String ("Valid: ") + first + " to " + last +
               " s; any value in that range snaps to the nearest of 16 steps.";
    };
    // Indexed by program and filled for S, M, L and E only. N takes the other branch of the
    // conditional below, so the entry past the end is not read.
    const char* rtRange[][2]{{"0.2", "2.5"}, {"0.5", "5.0"}, {"2.0", "20"}, {"0.4", "4.5"}};

    for (int p = 0; p < sv::params::programCount; ++p)
    {
        const auto program = static_cast<Program> (p);
        const bool n = program == Program::N;
        EXPECT_EQ (sv::params::joyInputHint (program, Joy::Lowpass), "Valid: 2, 3, 4, 5, 6, 8, 10 or 12 kHz.");
        EXPECT_EQ (sv::params::joyInputHint (program, Joy::Delay), "Valid: whole numbers from 0 to 999 ms.");
        EXPECT_EQ (sv::params::joyInputHint (program, Joy::Ampl),
                   n ? "Valid: 0 to 0.5 s in steps of 0.05 s." : "Valid: 0 to 100 % in steps of 10 %.");
        EXPECT_EQ (sv::params::joyInputHint (program, Joy::LF),
                   n ? lfN : "Valid: 0.1 to 1.2 x in 0.1 steps, then 1.3, 1.5, 1.8 and 2.0 x.");
        EXPECT_EQ (sv::params::joyInputHint (program, Joy::RT),
                   n ? juce::String ("RT is not used in the non-linear program.")
                     : rtHint (rtRange[p][0], rtRange[p][1]));
        EXPECT_EQ (sv::params::joyInputHint (program, Joy::HF),
                   n ? "Valid: 0 to 2.0 s in steps of 0.2 s (0 = no late reverb)."
                     : "Valid: 0.1 to 1.0 in steps of 0.1 (x).");
    }
}

TEST (ValueText, UnitPhrases)
{
    // In N three levers change their meaning along with their unit: Ampl becomes a span, LF an
    // early RT and HF a late RT, each in seconds. RT itself is left without a unit there.
    const char* sMLE[]{"lowpass frequency in kHz", "reflections delay in ms", "reflections amplitude in %",
                       "decay LF multiplier (x)",  "decay RT in s",           "decay HF multiplier (x)"};
    const char* n[]{
        "lowpass frequency in kHz", "reflections delay in ms", "span in s", "early RT in s", "RT", "late RT in s"};
    for (int j = 0; j < sv::params::joyCount; ++j)
    {
        EXPECT_EQ (sv::params::joyUnitPhrase (Program::L, static_cast<Joy> (j)), sMLE[j]);
        EXPECT_EQ (sv::params::joyUnitPhrase (Program::N, static_cast<Joy> (j)), n[j]);
    }
}

TEST (ValueText, GainText)
{
    struct Case
    {
        float position;
        juce::String text;
    };
    // The quotients are mark positions, (1238 - y) / 1020, so y 688 is the -10 dB mark and y 415
    // lies halfway between 0 and +6. Position 0.0016 is about -98.95 dB and still gets a number;
    // 0.0015 is below -99 dB, where the gain is zero, and shows minus infinity.
    const Case cases[]{
        {1.0f, "12.00 dB"},
        {2.0f, "12.00 dB"},
        {sv::params::gainDefaultPosition, "0.00 dB"},
        {(1238.0f - 688.0f) / 1020.0f, "-10.00 dB"},
        {(1238.0f - 415.0f) / 1020.0f, "3.00 dB"},
        {0.0016f, "-98.95 dB"},
        {0.0015f, minusInfinity},
        {0.0f, minusInfinity},
        {-1.0f, minusInfinity},
        {nanF, minusInfinity},
    };
    for (const auto& c : cases)
        EXPECT_EQ (sv::params::gainText (c.position), c.text) << c.position;
}

TEST (ValueText, HostTexts)
{
    // In lever order, for the default steps 7, 10, 8, 9, 8 and 8. HF step 8 is 0.9 because its
    // first step is already 0.1.
    const char* leverDefaults[]{"12 kHz", "10 ms", "80 %", "1.0 x", "1.0 s", "0.9 x"};
    for (int j = 0; j < sv::params::joyCount; ++j)
    {
        const auto joy = static_cast<Joy> (j);
        EXPECT_EQ (sv::params::leverText (joy, sv::params::joyDefaultStep (joy)), leverDefaults[j]);
    }
    // There is no program argument. Step 15 of RT gives 2.5 s, the end of the S table; L would end
    // at 20.
    EXPECT_EQ (sv::params::leverText (Joy::RT, 15), "2.5 s");
    EXPECT_EQ (sv::params::leverText (Joy::LF, 0), "0.1 x");
    EXPECT_EQ (sv::params::leverText (Joy::HF, 10), "1.0 x");
    EXPECT_EQ (sv::params::leverText (Joy::Delay, 999), "999 ms");

    EXPECT_EQ (sv::params::mixText (1.0f), "100.00 %");
    EXPECT_EQ (sv::params::mixText (0.0f), "0.00 %");
    EXPECT_EQ (sv::params::mixText (0.123456f), "12.35 %");

    struct PanCase
    {
        float pan;
        const char* text;
    };
    // A pan closer to the middle than 0.005 shows "C", so 0.00499 to the left is centred while
    // 0.005 gives "0.50 %". The side is carried by the letter, and the number has no sign.
    const PanCase pans[]{{0.0f, "C"},           {0.004f, "C"},        {-0.00499f, "C"},      {0.005f, "R 0.50 %"},
                         {-0.005f, "L 0.50 %"}, {-0.5f, "L 50.00 %"}, {-1.0f, "L 100.00 %"}, {1.0f, "R 100.00 %"}};
    for (const auto& c : pans)
        EXPECT_EQ (sv::params::panText (c.pan), juce::String (c.text)) << c.pan;

    struct WidthCase
    {
        float width;
        const char* text;
    };
    // Halves go to the even neighbour here: 100.5 gives 100, 101.5 gives 102 and 0.5 gives 0. This
    // differs from formatNumber, where halves move away from zero.
    const WidthCase widths[]{{100.0f, "100 %"}, {100.5f, "100 %"}, {101.5f, "102 %"},
                             {0.4f, "0 %"},     {0.5f, "0 %"},     {199.6f, "200 %"}};
    for (const auto& c : widths)
        EXPECT_EQ (sv::params::widthText (c.width), juce::String (c.text)) << c.width;

    EXPECT_EQ (sv::params::decibelText (-10.0f), "-10.00 dB");
    EXPECT_EQ (sv::params::decibelText (-59.99f), "-59.99 dB");
    EXPECT_EQ (sv::params::millisecondText (200.0f), "200.00 ms");
    EXPECT_EQ (sv::params::millisecondText (0.01f), "0.01 ms");
}

TEST (ValueText, TypedLeverValuesReadTheShownUnits)
{
    struct Case
    {
        Joy joy;
        const char* text;
        int step;
    };
    // The number is read in the shown unit and taken to the nearest step of S, so "1.45" for LF
    // picks 1.5 at step 13 and "3" for HF ends at step 9. Ties go down, as with "85" for Ampl or
    // "10.5" for Delay. "1e999" is too large for a double and must end at the top step, while text
    // without a number ends at step 0.
    const Case cases[]{
        {Joy::Lowpass, "8", 5},    {Joy::Lowpass, "12 kHz", 7}, {Joy::Lowpass, "7", 4},   {Joy::Lowpass, "100", 7},
        {Joy::Delay, "10 ms", 10}, {Joy::Delay, " 37 ", 37},    {Joy::Delay, "10.5", 10}, {Joy::Delay, "2000", 999},
        {Joy::Delay, "-3", 0},     {Joy::Ampl, "80 %", 8},      {Joy::Ampl, "85", 8},     {Joy::Ampl, "3", 0},
        {Joy::LF, "1.0 x", 9},     {Joy::LF, "1.45", 13},       {Joy::RT, "1.0 s", 8},    {Joy::RT, "0.25", 1},
        {Joy::RT, "5", 15},        {Joy::RT, "0", 0},           {Joy::HF, "0.9 x", 8},    {Joy::HF, "1.0", 9},
        {Joy::HF, "3", 9},         {Joy::RT, "1e999", 15},      {Joy::Delay, "junk", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ (sv::params::leverStepFromText (c.joy, c.text), c.step) << (int)c.joy << " " << c.text;

    // Every step's own text reads back as that step (HF 10 reads as 9, the same value).
    for (int j = 0; j < sv::params::joyCount; ++j)
    {
        const auto joy = static_cast<Joy> (j);
        // The bound is the maximum for S, which is 9 for HF. Using joyMaxStep would bring in step
        // 10, whose text reads back as 9, and the comparison would fail.
        for (int s = 0; s <= sv::params::joyMaxStepFor (Program::S, joy); ++s)
            EXPECT_EQ (sv::params::leverStepFromText (joy, sv::params::leverText (joy, s)), s) << j << " " << s;
    }
}

TEST (ValueText, TypedFloatValuesReadTheShownUnits)
{
    struct Case
    {
        // A plain function pointer lets one table drive all four parsers.
        float (*parse) (const juce::String&);
        juce::String text;
        float value;
    };
    // Mix and pan are typed in percent and returned as fractions, width stays in percent, and gain
    // is typed in decibels and returned as a position. Pan takes its side from a letter in either
    // case or from the sign of a bare number, so "L 50.00 %" gives -0.5 and "-20" gives -0.2; an
    // empty text is the centre. Results are clamped to the control's range: "+40 dB" gives 1.0 and
    // "R 300 %" gives 1.0.
    const Case cases[]{
        {sv::params::mixFromText, "50", 0.5f},
        {sv::params::mixFromText, "100.00 %", 1.0f},
        {sv::params::mixFromText, "250", 1.0f},
        {sv::params::mixFromText, "-5", 0.0f},
        {sv::params::panFromText, "C", 0.0f},
        {sv::params::panFromText, "c", 0.0f},
        {sv::params::panFromText, "L 50.00 %", -0.5f},
        {sv::params::panFromText, "r 25", 0.25f},
        {sv::params::panFromText, "R 300 %", 1.0f},
        {sv::params::panFromText, "-20", -0.2f},
        {sv::params::panFromText, "", 0.0f},
        {sv::params::widthFromText, "150 %", 150.0f},
        {sv::params::widthFromText, "500", 200.0f},
        {sv::params::widthFromText, "-1", 0.0f},
        {sv::params::gainPositionFromText, "0.00 dB", sv::params::gainDefaultPosition},
        {sv::params::gainPositionFromText, "0", sv::params::gainDefaultPosition},
        {sv::params::gainPositionFromText, "12", 1.0f},
        {sv::params::gainPositionFromText, "+40 dB", 1.0f},
        {sv::params::gainPositionFromText, "-10 dB", (1238.0f - 688.0f) / 1020.0f},
        {sv::params::gainPositionFromText, "-inf", 0.0f},
        {sv::params::gainPositionFromText, "-INF dB", 0.0f},
        {sv::params::gainPositionFromText, minusInfinity, 0.0f},
        {sv::params::gainPositionFromText, "-500", 0.0f},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (c.parse (c.text), c.value) << c.text;

    // Shown texts read back to (nearly) the shown value.
    for (float v = 0.0f; v <= 1.0f; v += 0.0625f)
        EXPECT_NEAR (sv::params::mixFromText (sv::params::mixText (v)), v, 5e-5f);
    // The step 0.125 is exact in binary, so the loop meets 0 and 1.0 precisely. The tolerance is
    // half of the last shown digit: 0.005 % is 5e-5 as a fraction.
    for (float v = -1.0f; v <= 1.0f; v += 0.125f)
        EXPECT_NEAR (sv::params::panFromText (sv::params::panText (v)), v, 5e-5f);
    // Width is shown in whole percent, so the error can reach a full half: 12.5 shows "12 %" and
    // reads back as 12.
    for (float v = 0.0f; v <= 200.0f; v += 12.5f)
        EXPECT_NEAR (sv::params::widthFromText (sv::params::widthText (v)), v, 0.5f);
    for (int i = 2; i <= 100; ++i)
    {
        const float p = (float)i / 100.0f;
        const auto text = sv::params::gainText (p);
        // The position read back comes from decibels rounded to two places and may differ slightly
        // from p. What has to hold is that its text stays the same, so a host that writes a shown
        // text back does not make the display drift.
        EXPECT_EQ (sv::params::gainText (sv::params::gainPositionFromText (text)), text) << p;
    }
}
