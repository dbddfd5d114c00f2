/*
 * Checks which texts parseNumber takes as a number and what it leaves in the output variable. A
 * table covers signs, blanks, exponents, units and bare punctuation, and a second test covers
 * length.
 */
#include "ui/NumberSyntax.h"

#include <gtest/gtest.h>

namespace
{
TEST (ParseNumber, AcceptsPlainDecimalsOnly)
{
    struct Case
    {
        const char* text;
        bool accepted;
        double value;
    };
    const Case cases[] = {
        {"5", true, 5.0},    {"+5", true, 5.0},   {"-0.5", true, -0.5},  {".5", true, 0.5},
        {"5.", true, 5.0},   {"007", true, 7.0},  {"  12 ", true, 12.0}, {"\t-3.25\n", true, -3.25},
        {"-0", true, 0.0},   {"1e3", false, 0},   {"1,5", false, 0},     {"5 %", false, 0},
        {"12kHz", false, 0}, {"--5", false, 0},   {"5-", false, 0},      {"+", false, 0},
        {"-", false, 0},     {".", false, 0},     {"-.", false, 0},      {"", false, 0},
        {"   ", false, 0},   {"1.2.3", false, 0}, {"5 5", false, 0},     {"0x10", false, 0},
        {"inf", false, 0},   {"nan", false, 0},   {"+-1", false, 0},     {"1e-3", false, 0},
    };
    for (const auto& c : cases)
    {
        // A start value that no case expects, so a write on a refused text shows up.
        double v = 99.0;
        EXPECT_EQ (sv::ui::parseNumber (c.text, v), c.accepted) << '"' << c.text << '"';
        EXPECT_EQ (v, c.accepted ? c.value : 99.0) << '"' << c.text << '"'; // untouched on refusal
    }
}

TEST (ParseNumber, RefusesANumberTooLongToBeFinite)
{
    double v = 0.0;
    // 400 nines exceed the largest double, about 1.8e308, and are refused. 300 nines come to about
    // 1e300, which still fits.
    EXPECT_FALSE (sv::ui::parseNumber (juce::String::repeatedString ("9", 400), v));
    EXPECT_TRUE (sv::ui::parseNumber (juce::String::repeatedString ("9", 300), v));
    EXPECT_GT (v, 1.0e299);
}
} // namespace
