/*
 * Assembles the help and tooltip strings from constant tables and the current state. Lever texts
 * and field names are looked up by lever and by whether the program is N, where the same levers
 * carry other meanings. The parameter code supplies the input hints and the formatted step values,
 * and the remaining functions choose their wording from the channel layout and the stereo mode.
 */
#include "editor/HelpTexts.h"

namespace sv::ui::help
{
namespace
{
using sv::params::Joy;
using sv::params::Program;

// The two wordings of one lever's help; joy() picks between them by program.
struct LeverText
{
    const char* unit;   ///< programs S, M, L and E
    const char* linear; ///< program N
};

// Rows are indexed by the numeric value of Joy and must keep its order. A row left out would still
// compile and leave null pointers.
constexpr LeverText leverTexts[sv::params::joyCount]{
    {"Lowpass: a low-pass filter on the whole reverb output, after the reflections. Lower settings give a darker, "
     "softer reverb.",
     "Lowpass: a low-pass filter on the whole reverb output, after the reflections. Lower settings give a darker, "
     "softer reverb."},
    {"Reflections delay (pre-delay): the time between the dry sound and the first reflections.",
     "Delay: the pre-delay before the early section starts."},
    {"Reflections amplitude: the level of the burst of early reflections against the start of the reverb. 0 "
     "leaves the reverb alone.",
     "Span: how long the early section lasts. When it ends the late reverb takes over, abruptly if the early "
     "decay is still loud."},
    {"Decay LF: a multiplier on the decay time at low frequencies (RT at 50 Hz = RT x LF). 1.0 is flat; above 1 "
     "the bass rings longer, below 1 it dies away sooner.",
     "Early RT: the decay time of the early section, which can be negative: the section then rises instead of "
     "falling (reverse reverb)."},
    {"Decay RT: the reverberation time at 1 kHz, the time the tail takes to die away.",
     "RT is not used in the non-linear program: set EARLY RT and LATE RT instead."},
    {"Decay HF: a multiplier on the decay time at high frequencies (RT at 7 kHz = RT x HF). 1.0 adds no damping; "
     "lower is darker, as air absorbs the top end of a real room.",
     "Late RT: the decay time of the late reverb that follows the early section."},
};

// Starts with a space because joy() appends it straight after the input hint.
constexpr const char* leverUse =
    " Lever: press up or down, hold to repeat (faster after a second). Funnel: click or drag. Option/Alt-click resets.";

/** Field names by lever: programs S, M, L and E, then N (none for RT in N). */
constexpr const char* fieldNames[sv::params::joyCount][2]{
    {"Lowpass", "Lowpass"}, {"Delay", "Delay"}, {"Amplitude", "Span"},
    {"LF x", "Early RT"},   {"RT", nullptr},    {"HF x", "Late RT"},
};

// Indexed by the numeric value of Program, so the order here must match that enum.
constexpr const char* programTexts[sv::params::programCount]{
    "S, short reverb: small rooms and booths. The densest echo build-up of the three, RT 0.2 to 2.5 s (best "
    "between 0.2 and 1 s).",
    "M, medium reverb: the all-round concert hall. RT 0.5 to 5 s (best between 0.8 and 4 s).",
    "L, long reverb: the cathedral. Widely spaced early reflections and a lower echo density, RT 2 to 20 s (best "
    "between 3 and 10 s).",
    "E, the 250 program: the older 250 algorithm (recirculating delay loops with slowly moving taps) with extended "
    "pre-delay. The controls are those of S, M and L.",
    "N, non-linear: DELAY, then an early section lasting SPAN with its own decay (EARLY RT; a negative value makes "
    "it rise, for reverse reverb), then the late reverb (LATE RT). A short SPAN cuts the early section off "
    "abruptly, which gives gated reverb. RT, LF and HF are not used.",
};

int leverIndex (Joy lever) noexcept { return static_cast<int> (lever); }
// Guards the table lookups: a Joy cast from an out-of-range integer would otherwise read outside
// the arrays.
bool validLever (Joy lever) noexcept { return leverIndex (lever) >= 0 && leverIndex (lever) < sv::params::joyCount; }
} // namespace

// Joins three parts in order: the lever's text for this program, the hint of accepted input, and
// the operating instructions.
juce::String joy (Program program, Joy lever)
{
    if (!validLever (lever))
        return {};
    const bool linear = program == Program::N;
    const auto& texts = leverTexts[leverIndex (lever)];
    const juce::String base = linear ? texts.linear : texts.unit;
    // RT does nothing in N, so the hint and the instructions are left off and the text only names
    // the levers to use instead.
    if (linear && lever == Joy::RT)
        return base;
    return base + " " + sv::params::joyInputHint (program, lever) + leverUse;
}

juce::String fieldTip (const char* name, const sv::params::JoyValue& value)
{
    // Two decimals are always shown, so a value of 12 in kHz reads "12.00 kHz".
    return juce::String (name) + ": " + juce::String (value.value, 2) + " " + value.unit + ". Double-click to type.";
}

juce::String leverFieldTip (Program program, Joy lever, int step)
{
    if (!validLever (lever))
        return {};
    // Column 1 holds the names for N and column 0 those shared by S, M, L and E, so the HF lever
    // reads "Late RT" in N and "HF x" elsewhere.
    const char* name = fieldNames[leverIndex (lever)][program == Program::N ? 1 : 0];
    // The null entry marks the one unused pairing, RT in N. It returns before the step is
    // converted, and without the invitation to type a value.
    if (name == nullptr)
        return "RT (not used).";
    return fieldTip (name, sv::params::joyValue (program, lever, step));
}

const char* programButton (Program program)
{
    const int p = static_cast<int> (program);
    // An out-of-range program gives an empty string, never null. The pointers refer to static
    // text, so callers may keep them.
    return p >= 0 && p < sv::params::programCount ? programTexts[p] : "";
}

juce::String trueStereo (bool stereoInOut, bool trueStereoOn)
{
    // The layout is tested first: without stereo on both sides the mode has no bearing on the
    // text, whatever trueStereoOn says.
    if (!stereoInOut)
        return "ORIGINAL / TRUE ST: needs a stereo input and a stereo output. Here the plugin runs as the unit itself "
               "does: one mono input into the reverb.";
    // Both remaining texts name the current mode first and then what a click switches to, so they
    // must be fetched again after a change of mode.
    if (trueStereoOn)
        return "TRUE ST (current): the left and right inputs each run through their own reverb, so the input's "
               "stereo image is kept (twice the CPU). The dry signal keeps its channels. Click for Original.";
    return "Original (current): the stereo input is summed to mono at -6 dB and fed to one reverb, then the reverb's "
           "left and right outputs are heard, as in the unit (mono in, stereo out). Click for TRUE ST, which runs a "
           "separate reverb for each input channel.";
}

juce::String pan (bool stereoOut, bool trueStereoOn)
{
    if (!stereoOut)
        return "Pan: has no effect with a mono output, which carries the dry signal in the centre.";
    // Each part but the last ends in a space, so the optional TRUE ST sentence can be added or
    // left out without touching its neighbours.
    juce::String text = "Pan: where the dry signal sits in the stereo field; the reverb is not moved (use WIDTH for "
                        "that). ";
    if (trueStereoOn)
        text << "In TRUE ST it balances the dry left and right channels. ";
    return text + "Double-click or Option/Alt-click to centre; Shift for fine.";
}

juce::String width (bool stereoOut)
{
    // Only the output layout matters here: with a mono input and a stereo output the full text
    // still applies.
    if (!stereoOut)
        return "Width: needs a stereo output. With a mono output the reverb is a single channel.";
    return "Width of the reverb (the dry signal is not affected): 0 = mono, 100 = as the unit makes it, 200 = extra "
           "wide. Above 100 the bass stays mono. Option/Alt-click for 100; double-click to type; Shift for fine.";
}
} // namespace sv::ui::help
