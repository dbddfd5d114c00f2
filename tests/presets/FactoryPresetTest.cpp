/*
 * Guards the built-in preset table against slips in its data: how many rows each program has, the
 * range of each step, and a few rows spelled out in full. The last test goes through a
 * PresetManager instead and checks the list that users see, in which five initial presets stand
 * before the table's rows. Other code relies on that order and on the names being unique, since
 * presets are loaded and stepped through by name.
 */
#include "params/Program.h"
#include "presets/FactoryPresetTable.h"
#include "presets/PresetManager.h"
#include "support/ParameterHost.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace
{
using sv::presets::factoryPresets;

TEST (FactoryPresets, TableHoldsSixtyFiveRowsFiledByTheirProgramLetter)
{
    ASSERT_EQ (factoryPresets.size(), 65u);

    int perProgram[sv::params::programCount]{};
    for (const auto& row : factoryPresets)
    {
        // ASSERT rather than EXPECT, as the program is used as an array index just below.
        ASSERT_GE (row.program, 0) << row.name;
        ASSERT_LT (row.program, sv::params::programCount) << row.name;
        ++perProgram[row.program];
        // The program number picks its letter from the string: 0 is S, 1 is M, 2 is L, 3 is E and
        // 4 is N. A row filed under 2 must have a name starting with "L ".
        EXPECT_EQ (row.name[0], "SMLEN"[row.program]) << row.name;
        EXPECT_EQ (row.name[1], ' ') << row.name;
    }

    // The five counts add up to the 65 rows: 12 + 18 + 16 + 15 + 4. A row moved to another program
    // changes two of them even if the total stays right.
    EXPECT_EQ (perProgram[0], 12);
    EXPECT_EQ (perProgram[1], 18);
    EXPECT_EQ (perProgram[2], 16);
    EXPECT_EQ (perProgram[3], 15);
    EXPECT_EQ (perProgram[4], 4);
}

TEST (FactoryPresets, RowsHoldTheirStepsWithinTheLeverRanges)
{
    for (const auto& row : factoryPresets)
    {
        EXPECT_TRUE (row.lowpass >= 0 && row.lowpass <= 7) << row.name;
        EXPECT_TRUE (row.delay >= 0 && row.delay <= 999) << row.name;
        EXPECT_TRUE (row.ampl >= 0 && row.ampl <= 10) << row.name;
        EXPECT_TRUE (row.lf >= 0 && row.lf <= 15) << row.name;
        EXPECT_TRUE (row.rt >= 0 && row.rt <= 15) << row.name;
        EXPECT_TRUE (row.hf >= 0 && row.hf <= 10) << row.name;
    }

    struct Expected
    {
        size_t row;
        const char* name;
        int program, lowpass, delay, ampl, lf, rt, hf;
    };

    // Rows are picked by position, so inserting or reordering presets fails here too. The sample
    // includes steps of 0, which are real settings and not gaps in the table.
    for (const auto& e :
         {Expected{0, "S Drum Room", 0, 7, 10, 8, 9, 8, 8}, Expected{19, "L RT 4.0", 2, 7, 39, 6, 11, 5, 3},
          Expected{34, "M Piano", 1, 7, 40, 6, 11, 8, 6}, Expected{45, "N Gated", 4, 7, 39, 4, 0, 8, 4},
          Expected{51, "E Med Warm 1.5s", 3, 7, 26, 8, 11, 5, 3}, Expected{64, "L Very Large", 2, 7, 149, 0, 15, 8, 0}})
    {
        const auto& row = factoryPresets[e.row];
        EXPECT_STREQ (row.name, e.name);
        EXPECT_EQ (row.program, e.program) << e.name;
        EXPECT_EQ (row.lowpass, e.lowpass) << e.name;
        EXPECT_EQ (row.delay, e.delay) << e.name;
        EXPECT_EQ (row.ampl, e.ampl) << e.name;
        EXPECT_EQ (row.lf, e.lf) << e.name;
        EXPECT_EQ (row.rt, e.rt) << e.name;
        EXPECT_EQ (row.hf, e.hf) << e.name;
    }

    EXPECT_STREQ (factoryPresets[0].description,
                  "S: RT 1.0 (C), LF 1.0 (C), HF 0.9 (C), AMPL 80 (C), DELAY 10 (C), LP 12 (C)");
    EXPECT_STREQ (factoryPresets[64].tag, "PRESET90 VERY LG");
}

TEST (FactoryPresets, ListHoldsSeventyUniqueNamesInitialPresetsFirst)
{
    // Has to come before the objects that use JUCE's message machinery and, being declared first,
    // is destroyed after them.
    juce::ScopedJuceInitialiser_GUI juce;
    sv::test::ParameterHost host;
    sv::test::TemporaryFolder folder;
    sv::PresetManager manager (host.tree, folder.root);

    const auto names = manager.factoryNames();
    // Five initial presets and 65 table rows, so table row r is found at r + 5: row 0 at 5 and row
    // 64 at 69.
    ASSERT_EQ (names.size(), 70);
    EXPECT_EQ (names[0], "Init S");
    EXPECT_EQ (names[1], "Init M");
    EXPECT_EQ (names[2], "Init L");
    EXPECT_EQ (names[3], "Init E");
    EXPECT_EQ (names[4], "Init N");
    EXPECT_EQ (names[5], "S Drum Room");
    EXPECT_EQ (names[69], "L Very Large");

    std::set<std::string> unique;
    // Names are compared in lower case because the manager's factory test ignores case. Two names
    // differing just in case would count as one there.
    for (const auto& name : names)
        unique.insert (name.toLowerCase().toStdString());
    EXPECT_EQ (unique.size(), 70u);
}
} // namespace
