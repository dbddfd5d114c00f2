/*
 * Checks the lever tables and the three ways through them: from a step to its value, from any
 * number to the nearest step, and from a number to a step only if it is close enough to count as a
 * match. The program matters throughout, because the same lever and step can mean different values
 * in different programs. Most tests are tables of cases run through one function, with the
 * program, lever and input printed on failure. The last test covers the step lookups under an
 * allocation counter.
 */
#include "params/Levers.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

using sv::params::Joy;
using sv::params::Program;

namespace
{
constexpr double nanD = std::numeric_limits<double>::quiet_NaN();
constexpr double infD = std::numeric_limits<double>::infinity();
} // namespace

TEST (Levers, IdsMaximaAndDefaults)
{
    const char* ids[]{"lowpass", "delay", "ampl", "lf", "rt", "hf"};
    const int maxima[]{7, 999, 10, 15, 15, 10};
    const int defaults[]{7, 10, 8, 9, 8, 8};
    for (int j = 0; j < sv::params::joyCount; ++j)
    {
        const auto joy = static_cast<Joy> (j);
        EXPECT_STREQ (sv::params::joyId (joy), ids[j]);
        EXPECT_EQ (sv::params::joyMaxStep (joy), maxima[j]);
        EXPECT_EQ (sv::params::joyDefaultStep (joy), defaults[j]);
        for (int p = 0; p < sv::params::programCount; ++p)
        {
            const auto program = static_cast<Program> (p);
            // HF has steps 0 to 10, but only program N reaches 10. The other programs stop at 9,
            // while joyMaxStep, which takes no program, still reports 10.
            const int expected = (joy == Joy::HF && program != Program::N) ? 9 : maxima[j];
            EXPECT_EQ (sv::params::joyMaxStepFor (program, joy), expected) << p << " " << j;
        }
    }
}

TEST (Levers, RtTableOfEachProgram)
{
    // Addresses are compared, not contents, so a copy of the right table would fail.
    EXPECT_EQ (&sv::params::rtStepsFor (Program::S), &sv::params::rtStepsS);
    EXPECT_EQ (&sv::params::rtStepsFor (Program::M), &sv::params::rtStepsM);
    EXPECT_EQ (&sv::params::rtStepsFor (Program::L), &sv::params::rtStepsL);
    EXPECT_EQ (&sv::params::rtStepsFor (Program::E), &sv::params::rtStepsE);
    EXPECT_EQ (&sv::params::rtStepsFor (Program::N), &sv::params::rtStepsS);
    // A value outside the enum must fall back to the table of S rather than index past the known
    // programs.
    EXPECT_EQ (&sv::params::rtStepsFor (static_cast<Program> (9)), &sv::params::rtStepsS);
}

TEST (Levers, StepValueClampsAndFollowsTheProgram)
{
    struct Case
    {
        Program program;
        Joy joy;
        int step;
        double value;
    };
    // The step is clamped to the lever's range before the lookup, so Lowpass 20 reads step 7 and
    // gives 12.0. HF in S, M, L and E is (step + 1) * 0.1, so step 8 gives 0.9 and step 10 is
    // first cut to 9, giving 1.0; in N it is step * 0.2. Expected values are written as products
    // because the comparison is exact: 3 * 0.05 is not the same double as 0.15.
    const Case cases[]{
        {Program::S, Joy::Lowpass, 20, 12.0},  {Program::S, Joy::Lowpass, 0, 2.0},
        {Program::N, Joy::Lowpass, 5, 8.0},    {Program::S, Joy::Delay, -4, 0.0},
        {Program::L, Joy::Delay, 1000, 999.0}, {Program::E, Joy::Delay, 37, 37.0},
        {Program::S, Joy::Ampl, 8, 80.0},      {Program::M, Joy::Ampl, 11, 100.0},
        {Program::N, Joy::Ampl, 3, 3 * 0.05},  {Program::N, Joy::Ampl, 10, 10 * 0.05},
        {Program::S, Joy::LF, 9, 1.0},         {Program::S, Joy::LF, INT_MAX, 2.0},
        {Program::N, Joy::LF, INT_MIN, -3.0},  {Program::N, Joy::LF, 15, 10.0},
        {Program::S, Joy::RT, 8, 1.0},         {Program::M, Joy::RT, 8, 1.5},
        {Program::L, Joy::RT, 8, 6.0},         {Program::E, Joy::RT, 15, 4.5},
        {Program::N, Joy::RT, 8, 0.0},         {static_cast<Program> (7), Joy::RT, 15, 2.5},
        {Program::S, Joy::HF, 8, 9 * 0.1},     {Program::S, Joy::HF, 10, 10 * 0.1},
        {Program::E, Joy::HF, 9, 10 * 0.1},    {Program::N, Joy::HF, 10, 10 * 0.2},
        {Program::N, Joy::HF, 0, 0.0},         {Program::M, Joy::HF, -1, 0.1},
    };
    for (const auto& c : cases)
        EXPECT_EQ (sv::params::stepValue (c.program, c.joy, c.step), c.value)
            << (int)c.program << " " << (int)c.joy << " " << c.step;
}

TEST (Levers, NearestStep)
{
    struct Case
    {
        Program program;
        Joy joy;
        double x;
        int step;
    };
    // RT compares by ratio, the other levers by difference. For RT in M, 1.25 lies exactly between
    // 1.2 and 1.3 by difference, but their geometric mean is about 1.249, so step 7 wins. For LF
    // in N, 6.0 is 3 away from 3.0 and 4 away from 10, so step 14 wins, although by ratio 10 would
    // be nearer. Not a number gives step 0.
    const Case cases[]{
        {Program::S, Joy::RT, 0.25, 1},  // nearer 0.3 than 0.2 by ratio
        {Program::S, Joy::RT, 0.245, 1}, // still above the geometric mean of 0.2 and 0.3
        {Program::S, Joy::RT, 0.244, 0},    {Program::L, Joy::RT, 100.0, 15},
        {Program::M, Joy::RT, 1.25, 7},     {Program::S, Joy::RT, 0.0, 0}, // not positive: by difference
        {Program::S, Joy::RT, -5.0, 0},     {Program::N, Joy::RT, 5.0, 0},
        {Program::S, Joy::Ampl, 85.0, 8}, // a tie goes to the lower step
        {Program::S, Joy::Ampl, 86.0, 9},   {Program::S, Joy::Ampl, 1000.0, 10},
        {Program::S, Joy::Delay, 10.5, 10}, {Program::S, Joy::Delay, 10.6, 11},
        {Program::S, Joy::HF, 5.0, 9},      {Program::N, Joy::HF, 5.0, 10},
        {Program::N, Joy::LF, -100.0, 0},   {Program::N, Joy::LF, 6.0, 14},
        {Program::S, Joy::Lowpass, 7.0, 4}, {Program::S, Joy::Lowpass, 7.1, 5},
        {Program::S, Joy::RT, nanD, 0},     {Program::S, Joy::Ampl, nanD, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ (sv::params::nearestStep (c.program, c.joy, c.x), c.step)
            << (int)c.program << " " << (int)c.joy << " " << c.x;
}

TEST (Levers, SnapToStep)
{
    struct Case
    {
        Program program;
        Joy joy;
        double x;
        bool found;
        int step;
    };
    // RT accepts anything between its first and last value and then takes the nearest step; the
    // ends give way by about 1e-9, so 0.2 - 0.5e-9 passes and 0.2 - 2e-9 does not. The other
    // levers must hit a step within roughly 1e-4: 79.99991 matches 80, 80.001 matches nothing. RT
    // in N matches nothing, and neither do infinities or not a number.
    const Case cases[]{
        {Program::S, Joy::RT, 0.2, true, 0},           {Program::S, Joy::RT, 0.19999, false, 0},
        {Program::S, Joy::RT, 0.2 - 0.5e-9, true, 0},  {Program::S, Joy::RT, 0.2 - 2e-9, false, 0},
        {Program::S, Joy::RT, 2.5000000005, true, 15}, {Program::S, Joy::RT, 2.500000002, false, 0},
        {Program::S, Joy::RT, 0.25, true, 1},          {Program::L, Joy::RT, 20.0, true, 15},
        {Program::L, Joy::RT, 1.9, false, 0},          {Program::E, Joy::RT, 0.4, true, 0},
        {Program::N, Joy::RT, 1.0, false, 0},          {Program::S, Joy::Ampl, 80.00005, true, 8},
        {Program::S, Joy::Ampl, 79.99991, true, 8},    {Program::S, Joy::Ampl, 80.001, false, 0},
        {Program::S, Joy::Ampl, 85.0, false, 0},       {Program::N, Joy::Ampl, 0.15, true, 3},
        {Program::E, Joy::HF, 0.3, true, 2},           {Program::S, Joy::HF, 1.0, true, 9},
        {Program::N, Joy::HF, 2.0, true, 10},          {Program::N, Joy::LF, -0.7, true, 3},
        {Program::N, Joy::LF, 0.7, true, 10},          {Program::S, Joy::Lowpass, 12.0, true, 7},
        {Program::S, Joy::Lowpass, 7.0, false, 0},     {Program::S, Joy::Delay, 999.0, true, 999},
        {Program::S, Joy::Delay, 1000.0, false, 0},    {Program::S, Joy::Delay, 10.00005, true, 10},
        {Program::S, Joy::RT, nanD, false, 0},         {Program::S, Joy::RT, infD, false, 0},
        {Program::S, Joy::Delay, -infD, false, 0},     {Program::S, Joy::Lowpass, nanD, false, 0},
    };
    for (const auto& c : cases)
    {
        const auto match = sv::params::snapToStep (c.program, c.joy, c.x);
        EXPECT_EQ (match.found, c.found) << (int)c.program << " " << (int)c.joy << " " << c.x;
        // The step is compared only for a match; the 0 in the rows without one is a filler.
        if (c.found)
            EXPECT_EQ (match.step, c.step) << (int)c.program << " " << (int)c.joy << " " << c.x;
    }
}

TEST (Levers, AudioThreadLookupsDoNotAllocate)
{
    double sum = 0.0;
    sv::test::AllocationScope scope;
    // Steps -1 and 16 lie outside the range of each lever but Delay at the top, so the clamping is
    // exercised under the counter too.
    for (int p = 0; p < sv::params::programCount; ++p)
        for (int j = 0; j < sv::params::joyCount; ++j)
            for (int s = -1; s <= 16; ++s)
                sum += sv::params::stepValue (static_cast<Program> (p), static_cast<Joy> (j), s);
    sum += sv::params::rtStepsFor (Program::L)[3];
    EXPECT_EQ (scope.count(), 0u);
    EXPECT_GT (sum, 0.0);
}
