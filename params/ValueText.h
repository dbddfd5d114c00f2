#pragma once

#include "params/FaderLaw.h"
#include "params/Levers.h"

#include <juce_core/juce_core.h>

namespace sv::params
{
/** What one lever step means in one program. */
struct JoyValue
{
    bool valid = true;     ///< false only for RT in N
    double value = 0.0;    ///< in the lever's unit in that program
    juce::String text;     ///< the value as shown, without unit
    const char* unit = ""; ///< "kHz", "ms", "%", "x" or "s"
};

/** Display name: "SHT.RT", "MED.RT", "LNG.RT", "E.250", "N.LIN". */
const char* programName (Program program) noexcept;
/** Long name, the choice of the "program" parameter: "S: short reverb" ... */
const char* programChoiceName (Program program) noexcept;

/** Lever value format: one decimal below 9.95, else a whole number (halves away from zero). */
juce::String formatNumber (double x);

JoyValue joyValue (Program program, Joy joy, int step);
/** The phrase naming a lever's quantity in a prompt. */
juce::String joyUnitPhrase (Program program, Joy joy);
/** The "Valid: ..." hint of a lever's value dialog. */
juce::String joyInputHint (Program program, Joy joy);

/** "-∞ dB" at or below -99 dB, else dB with two decimals: "0.00 dB". */
juce::String gainText (float position);

// Host texts of the parameters, and their inverses, which read a text as it is shown
// (or a bare number in the shown unit).

/** A lever step as program S shows it: "12 kHz", "1.0 s". */
juce::String leverText (Joy joy, int step);
/** "100.00 %" */
juce::String mixText (float mix);
/** "C", "L 50.00 %", "R 0.50 %" */
juce::String panText (float pan);
/** "100 %" */
juce::String widthText (float width);
/** "-10.00 dB" */
juce::String decibelText (float db);
/** "200.00 ms" */
juce::String millisecondText (float ms);

/** Step of a typed lever value, read in program S's units: the matching step, else the nearest. */
int leverStepFromText (Joy joy, const juce::String& text);
/** Fader position of a typed gain in dB; "-inf" or "-∞" gives 0. */
float gainPositionFromText (const juce::String& text);
/** Mix 0..1 from a typed percentage. */
float mixFromText (const juce::String& text);
/** Pan -1..1 from "C", "L x" or "R x" (x in percent) or a signed percentage. */
float panFromText (const juce::String& text);
/** Width 0..200 from a typed percentage. */
float widthFromText (const juce::String& text);
} // namespace sv::params
