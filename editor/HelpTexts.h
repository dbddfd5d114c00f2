#pragma once

#include "params/ValueText.h"

#include <juce_core/juce_core.h>

/** The panel's help texts: what each control does in the unit and how to play it. */
namespace sv::ui::help
{
/** Help of a lever and its funnel in a program: the lever's text, its valid values and how
    to operate it; for RT in N only the text saying it is not used. Empty for a lever outside 0..5. */
juce::String joy (sv::params::Program program, sv::params::Joy lever);

/** Tip of a display field: "Lowpass: 12.00 kHz. Double-click to type." */
juce::String fieldTip (const char* name, const sv::params::JoyValue& value);

/** Tip of a lever's display field for the step shown; "RT (not used)." for RT in N. */
juce::String leverFieldTip (sv::params::Program program, sv::params::Joy lever, int step);

/** Tooltip of a program button. */
const char* programButton (sv::params::Program program);

/** Tooltip of the TRUE ST / ORIGINAL button. */
juce::String trueStereo (bool stereoInOut, bool trueStereoOn);
/** Help text of the pan knob. */
juce::String pan (bool stereoOut, bool trueStereoOn);
/** Help text of the width knob. */
juce::String width (bool stereoOut);

inline constexpr const char* programDisplay =
    "Programme display: use the wheel or drag to change the program (S short, M medium, L long, E the 250 program, "
    "N non-linear), or press the buttons.";
inline constexpr const char* lowpassDisplay = "Lowpass frequency in kHz.";
inline constexpr const char* link =
    "Link (default on): INPUT and OUTPUT move together, the other by the same number of dB in the opposite "
    "direction, so the overall level stays put while you change how hard the reverb is driven.";
inline constexpr const char* ducker =
    "Ducker: lowers the reverb while the input is over the threshold, so it blooms in the gaps. Greyed out when "
    "off. Click to open its settings (range, threshold, attack, release).";
inline constexpr const char* transformer =
    "Transformer (default on): the unit with its optional input and output transformers (service manual). Adds "
    "the low-end colour of the commercial captures (about +3 dB at 40-60 Hz) and a guessed transformer "
    "distortion, mostly 3rd harmonic at low frequencies and high levels. Off: the stock unit.";
inline constexpr const char* sixteenBit =
    "16-BIT (default): quantises the reverb's internal storage to 16 bits, as the original did, for its faint "
    "signal-dependent noise floor and grit in the decays, and clips the input where the unit's A/D converter did "
    "(set by CAL; OVL lights when it clips). FLOAT: full-precision processing. Only affects the reverb path.";
inline constexpr const char* cal =
    "Meter calibration: what 0 VU reads, in dBFS. Click to choose. -18 dBFS is the default (the unit's 0 VU is "
    "1 kHz at 0.775 V). It is the unit's input alignment, so it also sets where its A/D clips: 6 dB over 0 VU for "
    "a sine below 2 kHz, up to 5 dB sooner at high frequencies. 16-BIT applies that clipping; OVL shows it in "
    "either mode.";
inline constexpr const char* mixFader =
    "Mix: the balance of dry signal to reverb, 0 % (all dry) to 100 % (all reverb, the default for use on a send "
    "or aux). Double-click or Option/Alt-click for 100 %; Shift for fine.";
inline constexpr const char* inputFader =
    "Input level, +12 dB to -infinity, applied to the dry and reverb together before the reverb: it sets how hard "
    "the unit's A/D converter is driven (watch OVL on the meter). With LINK on, OUTPUT moves the other way. "
    "Double-click or Option/Alt-click for 0 dB; Shift for fine.";
inline constexpr const char* outputFader =
    "Output level, +12 dB to -infinity, applied to the dry and reverb together after MIX. Double-click or "
    "Option/Alt-click for 0 dB; Shift for fine.";
} // namespace sv::ui::help
