/*
 * Builds the parameter layout that the value tree state is created from. createLayout adds the
 * program, the levers, the mix and gain controls, the switches and the ducker in the same order as
 * parameterIds, so a change to one list needs the same change in the other. The small add helpers
 * wrap the JUCE constructors, and the attributes carry the conversions between values and text.
 */
#include "params/ParameterLayout.h"

#include "params/ValueText.h"

namespace sv::params
{
namespace
{
using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;
using FloatAttributes = juce::AudioParameterFloatAttributes;

// The parameter holds a step, not a value in units, and its range is the same in every program;
// limits such as HF's 9 outside N are applied elsewhere. The lambdas copy joy because they outlive
// this call.
void addLever (Layout& layout, Joy joy, const char* name)
{
    layout.add (std::make_unique<juce::AudioParameterInt> (
        juce::ParameterID{joyId (joy), 1}, name, 0, joyMaxStep (joy), joyDefaultStep (joy),
        juce::AudioParameterIntAttributes()
            .withStringFromValueFunction ([joy] (int step, int) { return leverText (joy, step); })
            .withValueFromStringFunction ([joy] (const juce::String& text) { return leverStepFromText (joy, text); })));
}

// The version becomes JUCE's version hint: 1 for the first set of parameters, 2 for the ducker's.
void addFloat (Layout& layout, const char* id, int version, const char* name, juce::NormalisableRange<float> range,
               float defaultValue, FloatAttributes attributes)
{
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID{id, version}, name, range, defaultValue,
                                                             std::move (attributes)));
}

void addBool (Layout& layout, const char* id, int version, const char* name, bool defaultValue)
{
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID{id, version}, name, defaultValue));
}

// Both gains store a fader position from 0 to 1, not dB, so the text functions do the conversion.
FloatAttributes gainAttributes()
{
    return FloatAttributes()
        .withStringFromValueFunction ([] (float position, int) { return gainText (position); })
        .withValueFromStringFunction (gainPositionFromText);
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
{
    // Indexed by Joy, so the names must stay in the order of that enum.
    static constexpr const char* joyNames[]{"Lowpass",  "Reflections delay", "Reflections amplitude",
                                            "Decay LF", "Decay RT",          "Decay HF"};

    Layout layout;

    juce::StringArray programs;
    // The choice index is used as the Program value, so the names are added in enum order.
    for (int p = 0; p < programCount; ++p)
        programs.add (programChoiceName (static_cast<Program> (p)));
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID{"program", 1}, "Program", programs,
                                                              static_cast<int> (Program::S)));

    for (int j = 0; j < joyCount; ++j)
        addLever (layout, static_cast<Joy> (j), joyNames[j]);

    addFloat (layout, "mix", 1, "Mix", {0.0f, 1.0f}, 1.0f,
              FloatAttributes()
                  .withStringFromValueFunction ([] (float v, int) { return mixText (v); })
                  .withValueFromStringFunction (mixFromText));
    addFloat (layout, "pan", 1, "Pan", {-1.0f, 1.0f}, 0.0f,
              FloatAttributes()
                  .withStringFromValueFunction ([] (float v, int) { return panText (v); })
                  .withValueFromStringFunction (panFromText));
    addFloat (layout, "stereoWidth", 1, "Stereo width", {0.0f, 200.0f}, 100.0f,
              FloatAttributes()
                  .withStringFromValueFunction ([] (float v, int) { return widthText (v); })
                  .withValueFromStringFunction (widthFromText));
    // The default position 758 / 1020, about 0.743, lies at y = 480, the 0 dB mark.
    addFloat (layout, "inputGain", 1, "Input", {0.0f, 1.0f}, gainDefaultPosition, gainAttributes());
    addFloat (layout, "outputGain", 1, "Output", {0.0f, 1.0f}, gainDefaultPosition, gainAttributes());

    addBool (layout, "power", 1, "Power", true);
    addBool (layout, "link", 1, "Link input/output", true);
    addBool (layout, "transformer", 1, "Transformer", true);
    addBool (layout, "trueStereo", 1, "True stereo", false);
    addBool (layout, "sixteenBit", 1, "16-bit processing", true);
    addBool (layout, "duckEnabled", 2, "Ducker", false);

    // No text parser is set for the ducker's values, so typed text goes through JUCE's default
    // number reading.
    const auto decibels = FloatAttributes().withStringFromValueFunction ([] (float v, int) { return decibelText (v); });
    const auto milliseconds =
        FloatAttributes().withStringFromValueFunction ([] (float v, int) { return millisecondText (v); });
    // The third number of each range is its step, so values snap to hundredths. The ducker's
    // defaults appear again in migrationTable; keep the two equal, or an older state will load
    // with other settings than a new instance has.
    addFloat (layout, "duckRangeDb", 2, "Ducker range", {-60.0f, 0.0f, 0.01f}, -10.0f, decibels);
    addFloat (layout, "duckThresholdDb", 2, "Ducker threshold", {-80.0f, 0.0f, 0.01f}, -20.0f, decibels);
    addFloat (layout, "duckAttackMs", 2, "Ducker attack", {0.0f, 1000.0f, 0.01f}, 10.0f, milliseconds);
    addFloat (layout, "duckReleaseMs", 2, "Ducker release", {0.0f, 1000.0f, 0.01f}, 200.0f, milliseconds);

    return layout;
}
} // namespace sv::params
