/*
 * Turns lever steps, gains, pans, widths and times into display text, and reads typed text back
 * into values. Lever texts start from joyValue, which picks value, unit and format by program and
 * lever; the host texts fix the program to S in both directions, so a shown text is read back in
 * the same units. Typed numbers go through JUCE's number parser and are then limited to the
 * parameter's range, with NaN sent to a defined value before it can reach a parameter.
 */
#include "params/ValueText.h"

#include <cmath>

namespace sv::params
{
namespace
{
size_t programIndex (Program program) noexcept
{
    // A program outside the enum falls back to index 0, so the name tables are not read past their
    // ends.
    const auto p = static_cast<int> (program);
    return (size_t)(p >= 0 && p < programCount ? p : 0);
}

juce::String minusInfinityDb() { return juce::String (juce::CharPointer_UTF8 ("-\xe2\x88\x9e dB")); }

/** Items joined by ", ", the last by " or ". */
template <typename Table, typename Format> juce::String joinedList (const Table& table, Format format)
{
    juce::String list;
    for (size_t i = 0; i < table.size(); ++i)
    {
        // Three items come out as "a, b or c", and a single item gets no separator.
        if (i > 0)
            list << (i + 1 == table.size() ? " or " : ", ");
        list << format (table[i]);
    }
    return list;
}

double clampOrLow (double v, double low, double high) noexcept
{
    // Written as a negated comparison so that NaN, which fails every ordered comparison, gives low
    // instead of passing through.
    if (!(v >= low))
        return low;
    return v > high ? high : v;
}

double readNumber (const juce::String& text) { return text.trim().getDoubleValue(); }
} // namespace

const char* programName (Program program) noexcept
{
    static constexpr const char* names[]{"SHT.RT", "MED.RT", "LNG.RT", "E.250", "N.LIN"};
    return names[programIndex (program)];
}

const char* programChoiceName (Program program) noexcept
{
    static constexpr const char* names[]{"S: short reverb", "M: medium reverb", "L: long reverb", "E: 250 mode",
                                         "N: non-linear"};
    return names[programIndex (program)];
}

juce::String formatNumber (double x)
{
    // Rounding to a tenth comes before the choice of format. 9.96 becomes 10.0 and prints as "10",
    // while 9.94 becomes 9.9 and keeps its decimal.
    const double r = std::round (x * 10.0) / 10.0;
    // Non-finite values also leave here, because llround has no defined result for them.
    if (r < 9.95 || !std::isfinite (r))
        return juce::String (r, 1);
    return juce::String ((juce::int64)std::llround (r));
}

JoyValue joyValue (Program program, Joy joy, int step)
{
    static constexpr const char* units[]{"kHz", "ms", "%", "x", "s", "x"};
    static constexpr const char* unitsN[]{"kHz", "ms", "s", "s", "s", "s"};

    const bool n = program == Program::N;
    const auto j = (size_t) static_cast<int> (joy);

    JoyValue result;
    result.value = stepValue (program, joy, step);
    // A negative lever value wraps to a huge index, so this one comparison guards both ends of the
    // unit tables.
    result.unit = j < (size_t)joyCount ? (n ? unitsN[j] : units[j]) : "";

    switch (joy)
    {
    case Joy::Lowpass:
    case Joy::HF:
        result.text = formatNumber (result.value);
        break;
    case Joy::Delay:
        // The delay's step number is itself the number shown, so it is only clamped, not formatted
        // from the value.
        result.text = juce::String (clampStep (program, joy, step));
        break;
    case Joy::Ampl:
        result.text = n ? formatNumber (result.value) : juce::String ((juce::int64)std::llround (result.value));
        break;
    case Joy::LF:
        // formatNumber keeps a decimal on anything below 9.95, negative numbers included.
        // Formatting the magnitude makes -12 show as "-12" and not "-12.0".
        result.text = result.value < 0.0 ? "-" + formatNumber (-result.value) : formatNumber (result.value);
        break;
    case Joy::RT:
        // The text stays empty here, but the unit chosen above remains set, so callers have to
        // look at valid.
        if (n)
        {
            result.valid = false;
            result.value = 0.0;
        }
        else
        {
            result.text = formatNumber (result.value);
        }
        break;
    }
    return result;
}

juce::String joyUnitPhrase (Program program, Joy joy)
{
    const bool n = program == Program::N;
    switch (joy)
    {
    case Joy::Lowpass:
        return "lowpass frequency in kHz";
    case Joy::Delay:
        return "reflections delay in ms";
    case Joy::Ampl:
        return n ? "span in s" : "reflections amplitude in %";
    case Joy::LF:
        return n ? "early RT in s" : "decay LF multiplier (x)";
    case Joy::RT:
        return n ? "RT" : "decay RT in s";
    case Joy::HF:
        return n ? "late RT in s" : "decay HF multiplier (x)";
    }
    return {};
}

juce::String joyInputHint (Program program, Joy joy)
{
    const bool n = program == Program::N;
    switch (joy)
    {
    case Joy::Lowpass:
        return "Valid: " + joinedList (lowpassStepsKHz, [] (double v) { return juce::String (juce::roundToInt (v)); }) +
               " kHz.";
    case Joy::Delay:
        return "Valid: whole numbers from 0 to 999 ms.";
    case Joy::Ampl:
        return n ? "Valid: 0 to 0.5 s in steps of 0.05 s." : "Valid: 0 to 100 % in steps of 10 %.";
    case Joy::LF:
        if (n)
            return "Valid: " + joinedList (nEarlySteps, [] (double v) { return formatNumber (v); }) + " s (10 = flat).";
        return "Valid: 0.1 to 1.2 x in 0.1 steps, then 1.3, 1.5, 1.8 and 2.0 x.";
    case Joy::RT:
    {
        if (n)
            return "RT is not used in the non-linear program.";
        const auto& table = rtStepsFor (program);
        return "Valid: " + formatNumber (table.front()) + " to " + formatNumber (table.back()) +
               " s; any value in that range snaps to the nearest of " + juce::String ((int)table.size()) + " steps.";
    }
    case Joy::HF:
        return n ? "Valid: 0 to 2.0 s in steps of 0.2 s (0 = no late reverb)."
                 : "Valid: 0.1 to 1.0 in steps of 0.1 (x).";
    }
    return {};
}

juce::String gainText (float position)
{
    const float d = faderDb (position);
    // NaN is tested by itself, since a comparison with NaN is false and would not catch it.
    if (std::isnan (position) || d <= gainSilentDb)
        return minusInfinityDb();
    return juce::String (d, 2) + " dB";
}

juce::String leverText (Joy joy, int step)
{
    const auto v = joyValue (Program::S, joy, step);
    return v.text.trim() + " " + v.unit;
}

juce::String mixText (float mix) { return juce::String (mix * 100.0f, 2) + " %"; }

juce::String panText (float pan)
{
    const float magnitude = std::abs (pan);
    // Less than half a percent to either side reads as centre; -0.5 gives "L 50.00 %".
    if (magnitude < 0.005f)
        return "C";
    return (pan < 0.0f ? "L " : "R ") + juce::String (magnitude * 100.0f, 2) + " %";
}

juce::String widthText (float width)
{
    // Non-finite widths become 0 because converting them to an integer is undefined. In the
    // default rounding mode halves go to the even number, so 100.5 shows as "100 %".
    const float w = std::isfinite (width) ? std::rint (width) : 0.0f;
    return juce::String ((juce::int64)w) + " %";
}

juce::String decibelText (float db) { return juce::String (db, 2) + " dB"; }

juce::String millisecondText (float ms) { return juce::String (ms, 2) + " ms"; }

int leverStepFromText (Joy joy, const juce::String& text)
{
    const double x = readNumber (text);
    // NaN and the infinities are settled before the step search, which then sees finite numbers
    // only.
    if (std::isnan (x) || x == -HUGE_VAL)
        return 0;
    if (x == HUGE_VAL)
        return joyMaxStepFor (Program::S, joy);

    const auto match = snapToStep (Program::S, joy, x);
    return match.found ? match.step : nearestStep (Program::S, joy, x);
}

float gainPositionFromText (const juce::String& text)
{
    const auto t = text.trim().toLowerCase();
    // Matching just the start accepts the text with or without the " dB" that gainText adds.
    if (t.startsWith ("-inf") || t.startsWith (juce::String (juce::CharPointer_UTF8 ("-\xe2\x88\x9e"))))
        return 0.0f;
    // The last gain tick is the lower limit and the first the upper one, so a NaN ends at the last
    // tick.
    return gainMark ((float)clampOrLow (t.getDoubleValue(), gainTicks.back().db, gainTicks.front().db));
}

float mixFromText (const juce::String& text) { return (float)clampOrLow (readNumber (text) / 100.0, 0.0, 1.0); }

float panFromText (const juce::String& text)
{
    const auto t = text.trim();
    // JUCE gives a zero character for index 0 of an empty string, so empty text takes the plain
    // number branch and reads as centre.
    const auto first = juce::CharacterFunctions::toUpperCase (t[0]);
    double pan;
    // After L or R the sign of the number is dropped and the letter alone decides the side: "L
    // -30" and "L 30" both give -0.3.
    if (first == 'C')
        pan = 0.0;
    else if (first == 'L')
        pan = -std::abs (readNumber (t.substring (1))) / 100.0;
    else if (first == 'R')
        pan = std::abs (readNumber (t.substring (1))) / 100.0;
    else
        pan = readNumber (t) / 100.0;
    // NaN has to be caught before clampOrLow, which would turn it into -1, hard left.
    if (std::isnan (pan))
        return 0.0f;
    return (float)clampOrLow (pan, -1.0, 1.0);
}

float widthFromText (const juce::String& text) { return (float)clampOrLow (readNumber (text), 0.0, 200.0); }
} // namespace sv::params
