/*
 * Builds the whole parameter tree in a test host and checks what a host sees of it: order, ids,
 * names, kinds, ranges, defaults and texts. Hosts speak in normalised 0 to 1 values, while the
 * tables here are written in each parameter's own units, so the fixture's helpers convert on the
 * way in and out. The first test fixes the order and identity that the parameters present to the
 * host. The later ones follow a value to its text, a typed text to its value, and finally text to
 * value to text for the full set.
 */
#include "params/ParameterLayout.h"
#include "params/FaderLaw.h"
#include "support/ParameterHost.h"

#include <gtest/gtest.h>

namespace
{
using LayoutHost = sv::test::ParameterHost;

// Each test gets a fresh host, so a test that changes a parameter, as ValueTexts does with the
// program, cannot affect the next one.
class ParameterLayout : public ::testing::Test
{
protected:
    juce::RangedAudioParameter& param (const char* id)
    {
        auto* p = host.tree.getParameter (id);
        EXPECT_NE (p, nullptr) << id;
        return *p;
    }

    /** The text a host shows for a value in the parameter's own units. */
    juce::String textOf (const char* id, float value)
    {
        auto& p = param (id);
        // The text function takes a normalised value: for duckRangeDb, -10 becomes (-10 + 60) / 60
        // = 0.8333 first. The 0 is the maximum length argument, passed here for a text that is not
        // cut.
        return p.getText (p.convertTo0to1 (value), 0);
    }

    /** The value, in the parameter's own units, that typing a text sets. */
    float typed (const char* id, const juce::String& text)
    {
        auto& p = param (id);
        // The parser also answers in normalised form. Typing "250" for the delay gives 250 / 999,
        // which is scaled back to 250.
        return p.convertFrom0to1 (p.getValueForText (text));
    }

    // Declared before the host so that JUCE is initialised before the host is built and shut down
    // only after the host is gone; members are destroyed in reverse order.
    juce::ScopedJuceInitialiser_GUI juce;
    LayoutHost host;
};
} // namespace

TEST_F (ParameterLayout, IdsNamesKindsAndVersionsInHostOrder)
{
    struct Row
    {
        const char* id;
        const char* name;
        char kind; // c choice, i int, f float, b bool
        // The version hint given to JUCE with the parameter id. The five ducker parameters carry
        // 2, the rest 1.
        int version;
    };
    const Row rows[]{
        {"program", "Program", 'c', 1},
        {"lowpass", "Lowpass", 'i', 1},
        {"delay", "Reflections delay", 'i', 1},
        {"ampl", "Reflections amplitude", 'i', 1},
        {"lf", "Decay LF", 'i', 1},
        {"rt", "Decay RT", 'i', 1},
        {"hf", "Decay HF", 'i', 1},
        {"mix", "Mix", 'f', 1},
        {"pan", "Pan", 'f', 1},
        {"stereoWidth", "Stereo width", 'f', 1},
        {"inputGain", "Input", 'f', 1},
        {"outputGain", "Output", 'f', 1},
        {"power", "Power", 'b', 1},
        {"link", "Link input/output", 'b', 1},
        {"transformer", "Transformer", 'b', 1},
        {"trueStereo", "True stereo", 'b', 1},
        {"sixteenBit", "16-bit processing", 'b', 1},
        {"duckEnabled", "Ducker", 'b', 2},
        {"duckRangeDb", "Ducker range", 'f', 2},
        {"duckThresholdDb", "Ducker threshold", 'f', 2},
        {"duckAttackMs", "Ducker attack", 'f', 2},
        {"duckReleaseMs", "Ducker release", 'f', 2},
    };

    const auto& params = host.getParameters();
    // An assertion that stops the test, because the loop below indexes both the parameters and the
    // rows up to 22.
    ASSERT_EQ (params.size(), 22);
    for (int i = 0; i < 22; ++i)
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (p, nullptr);
        const auto& row = rows[i];
        EXPECT_EQ (p->getParameterID(), row.id) << i;
        // The separate id list must keep the same order as the layout, since it is matched by
        // index.
        EXPECT_STREQ (sv::params::parameterIds[(size_t)i], row.id);
        EXPECT_EQ (p->getName (100), row.name) << row.id;
        EXPECT_EQ (p->getVersionHint(), row.version) << row.id;
        // The label stays empty because the value texts already contain their unit, as in "10 ms";
        // a host that appends the label would otherwise show it twice.
        EXPECT_TRUE (p->getLabel().isEmpty()) << row.id;
        EXPECT_TRUE (p->isAutomatable()) << row.id;
        EXPECT_FALSE (p->isMetaParameter()) << row.id;
        EXPECT_FALSE (p->isOrientationInverted()) << row.id;
        EXPECT_EQ (p->getCategory(), juce::AudioProcessorParameter::genericParameter) << row.id;
        // A newly built host must start at the defaults.
        EXPECT_EQ (p->getValue(), p->getDefaultValue()) << row.id;

        // The casts tell the concrete JUCE classes apart, so a float parameter with whole steps
        // would not pass as an int.
        const bool kindMatches = (row.kind == 'c' && dynamic_cast<juce::AudioParameterChoice*> (p) != nullptr) ||
                                 (row.kind == 'i' && dynamic_cast<juce::AudioParameterInt*> (p) != nullptr) ||
                                 (row.kind == 'f' && dynamic_cast<juce::AudioParameterFloat*> (p) != nullptr) ||
                                 (row.kind == 'b' && dynamic_cast<juce::AudioParameterBool*> (p) != nullptr);
        EXPECT_TRUE (kindMatches) << row.id;
    }
}

TEST_F (ParameterLayout, RangesAndNormalisedDefaults)
{
    struct Row
    {
        const char* id;
        float start, end, interval, normalisedDefault;
    };
    // The last column is (default - start) / (end - start). The rt default is step 8 of 15, hence
    // 8 / 15; duckThresholdDb defaults to -20, hence (-20 + 80) / 80 = 0.75. An interval of 0
    // means continuous, and 0.0099999998f is the float nearest to 0.01.
    const Row rows[]{
        {"program", 0, 4, 1, 0.0f},
        {"lowpass", 0, 7, 1, 1.0f},
        {"delay", 0, 999, 1, 10.0f / 999.0f},
        {"ampl", 0, 10, 1, 0.8f},
        {"lf", 0, 15, 1, 0.6f},
        {"rt", 0, 15, 1, 8.0f / 15.0f},
        {"hf", 0, 10, 1, 0.8f},
        {"mix", 0, 1, 0, 1.0f},
        {"pan", -1, 1, 0, 0.5f},
        {"stereoWidth", 0, 200, 0, 0.5f},
        {"inputGain", 0, 1, 0, 0.74313724f},
        {"outputGain", 0, 1, 0, 0.74313724f},
        {"duckRangeDb", -60, 0, 0.0099999998f, 50.0f / 60.0f},
        {"duckThresholdDb", -80, 0, 0.0099999998f, 60.0f / 80.0f},
        {"duckAttackMs", 0, 1000, 0.0099999998f, 0.01f},
        {"duckReleaseMs", 0, 1000, 0.0099999998f, 0.2f},
    };
    for (const auto& row : rows)
    {
        const auto& range = param (row.id).getNormalisableRange();
        EXPECT_EQ (range.start, row.start) << row.id;
        EXPECT_EQ (range.end, row.end) << row.id;
        EXPECT_EQ (range.interval, row.interval) << row.id;
        EXPECT_EQ (range.skew, 1.0f) << row.id;
        EXPECT_FALSE (range.symmetricSkew) << row.id;
        // Defaults are compared within a few float steps because they come out of a division,
        // while the range limits above must match exactly.
        EXPECT_FLOAT_EQ (param (row.id).getDefaultValue(), row.normalisedDefault) << row.id;
    }

    // The raw value is in the parameter's own units, so here it must equal the default position to
    // the last bit and not just to rounding.
    EXPECT_EQ (host.tree.getRawParameterValue ("inputGain")->load(), sv::params::gainDefaultPosition);
    EXPECT_EQ (host.tree.getRawParameterValue ("outputGain")->load(), sv::params::gainDefaultPosition);

    const std::pair<const char*, float> bools[]{{"power", 1.0f},      {"link", 1.0f},       {"transformer", 1.0f},
                                                {"trueStereo", 0.0f}, {"sixteenBit", 1.0f}, {"duckEnabled", 0.0f}};
    for (const auto& [id, value] : bools)
        EXPECT_EQ (param (id).getDefaultValue(), value) << id;
}

TEST_F (ParameterLayout, ValueTexts)
{
    struct Case
    {
        const char* id;
        float value;
        juce::String text;
    };
    // Lever values are step numbers, not the quantity shown: hf 8 reads "0.9 x" because its steps
    // start at 0.1. Step 10 reads "1.0 x", the value of step 9, since the texts follow program S.
    const Case cases[]{
        {"program", 0, "S: short reverb"},
        {"program", 3, "E: 250 mode"},
        {"program", 4, "N: non-linear"},
        {"lowpass", 7, "12 kHz"},
        {"lowpass", 0, "2.0 kHz"},
        {"delay", 10, "10 ms"},
        {"ampl", 8, "80 %"},
        {"lf", 9, "1.0 x"},
        {"lf", 0, "0.1 x"},
        {"rt", 8, "1.0 s"},
        {"rt", 15, "2.5 s"},
        {"hf", 8, "0.9 x"},
        {"hf", 10, "1.0 x"},
        {"mix", 1, "100.00 %"},
        {"pan", 0, "C"},
        {"pan", -1, "L 100.00 %"},
        {"stereoWidth", 100, "100 %"},
        {"inputGain", sv::params::gainDefaultPosition, "0.00 dB"},
        {"inputGain", 1, "12.00 dB"},
        {"outputGain", 0, juce::String (juce::CharPointer_UTF8 ("-\xe2\x88\x9e dB"))},
        {"power", 1, "On"},
        {"trueStereo", 0, "Off"},
        {"duckRangeDb", -10, "-10.00 dB"},
        {"duckThresholdDb", -20, "-20.00 dB"},
        {"duckAttackMs", 10, "10.00 ms"},
        {"duckReleaseMs", 200, "200.00 ms"},
    };
    for (const auto& c : cases)
        EXPECT_EQ (textOf (c.id, c.value), c.text) << c.id << " " << c.value;

    // The lever texts are program S's whatever the current program.
    param ("program").setValueNotifyingHost (1.0f);
    // The normalised 1.0 set above selects the last choice, N, where RT has no usable value. The
    // text must still be the 1.0 s of S.
    EXPECT_EQ (textOf ("rt", 8), "1.0 s");
}

TEST_F (ParameterLayout, TypedTextsRoundTripForEveryKind)
{
    struct Case
    {
        const char* id;
        juce::String text;
        float value;
    };
    // Lever texts are read as quantities and turned into steps: "1.8 x" is step 14 of lf, and
    // "0.5" is step 4 of hf because (4 + 1) * 0.1 = 0.5. Gains are typed in decibels but stored as
    // positions, and mix is typed in percent but stored as 0 to 1.
    const Case cases[]{
        {"program", "M: medium reverb", 1},
        {"lowpass", "8", 5},
        {"lowpass", "12 kHz", 7},
        {"delay", "250", 250},
        {"ampl", "50 %", 5},
        {"lf", "1.8 x", 14},
        {"rt", "2.0 s", 13},
        {"hf", "0.5", 4},
        {"mix", "50", 0.5f},
        {"pan", "L 50.00 %", -0.5f},
        {"pan", "C", 0},
        {"stereoWidth", "150 %", 150},
        {"inputGain", "3", sv::params::gainMark (3.0f)},
        {"inputGain", "-inf", 0},
        {"outputGain", "0.00 dB", sv::params::gainDefaultPosition},
        {"power", "Off", 0},
        {"trueStereo", "On", 1},
        {"duckRangeDb", "-30 dB", -30},
        {"duckThresholdDb", "-45.5", -45.5f},
        {"duckAttackMs", "25 ms", 25},
        {"duckReleaseMs", "500", 500},
    };
    for (const auto& c : cases)
        EXPECT_NEAR (typed (c.id, c.text), c.value, 1e-5f) << c.id << " " << c.text;

    // Every parameter's text at a few values reads back to the same text.
    for (auto* p : host.getParameters())
        for (float v : {0.0f, 0.25f, 0.5f, 0.74313724f, 1.0f})
        {
            // Texts are compared, not values, because a text may stand for more than one value. At
            // 1.0, hf is step 10 with "1.0 x"; that reads back as step 9, normalised 0.9, which
            // shows the same text.
            const auto text = p->getText (v, 0);
            EXPECT_EQ (p->getText (p->getValueForText (text), 0), text) << p->getName (100) << " " << v;
        }
}
