/*
 * Runs migrateState and dropNonFiniteValues on small state trees and checks which children and
 * properties come out. Each tree is a STATE root whose PARAM children carry an id and usually a
 * value, built by stateWith and param or parsed from XML, where properties arrive as text. Both
 * functions change the tree in place, so a test inspects the same state it passed in.
 */
#include "params/StateMigration.h"

#include <gtest/gtest.h>

namespace
{
juce::ValueTree param (const char* id, const juce::var& value)
{
    juce::ValueTree child ("PARAM");
    child.setProperty ("id", id, nullptr);
    child.setProperty ("value", value, nullptr);
    return child;
}

juce::ValueTree stateWith (std::initializer_list<juce::ValueTree> children)
{
    juce::ValueTree state ("STATE");
    for (const auto& child : children)
        state.appendChild (child, nullptr);
    return state;
}

TEST (StateMigration, StateWithoutVersionGainsTheDuckerAtItsDefaults)
{
    auto state = stateWith ({param ("mix", 0.5)});
    sv::params::migrateState (state);

    EXPECT_EQ (static_cast<int> (state[sv::params::stateVersionProperty]), 2);
    // The existing mix child plus five ducker parameters gives six. New children must follow the
    // old one, so ids[i] is expected at index i + 1.
    ASSERT_EQ (state.getNumChildren(), 6);
    EXPECT_EQ (state.getChild (0)["id"].toString(), "mix");

    const char* ids[]{"duckEnabled", "duckRangeDb", "duckThresholdDb", "duckAttackMs", "duckReleaseMs"};
    const double defaults[]{0.0, -10.0, -20.0, 10.0, 200.0};
    for (int i = 0; i < 5; ++i)
    {
        const auto child = state.getChild (i + 1);
        EXPECT_EQ (child.getType().toString(), "PARAM");
        EXPECT_EQ (child["id"].toString(), ids[i]);
        EXPECT_EQ (static_cast<double> (child["value"]), defaults[i]) << ids[i];
    }
}

TEST (StateMigration, VersionOneKeepsADuckerChildItHas)
{
    auto state = stateWith ({param ("duckRangeDb", -30.0)});
    state.setProperty (sv::params::stateVersionProperty, 1, nullptr);
    sv::params::migrateState (state);

    EXPECT_EQ (static_cast<int> (state[sv::params::stateVersionProperty]), 2);
    // duckRangeDb is already present, so only four are added: 1 + 4 = 5. A count of 6 would mean a
    // duplicate id.
    ASSERT_EQ (state.getNumChildren(), 5);
    EXPECT_EQ (static_cast<double> (state.getChildWithProperty ("id", "duckRangeDb")["value"]), -30.0);
    EXPECT_EQ (static_cast<double> (state.getChildWithProperty ("id", "duckReleaseMs")["value"]), 200.0);
}

TEST (StateMigration, CurrentAndLaterVersionsAreLeftAsTheyAre)
{
    for (int version : {2, 3, 17})
    {
        auto state = stateWith ({param ("mix", 0.5)});
        state.setProperty (sv::params::stateVersionProperty, version, nullptr);
        // Copies of a ValueTree share one node, so a plain assignment would change along with
        // state and the comparison would pass whatever happened.
        const auto before = state.createCopy();

        sv::params::migrateState (state);
        EXPECT_TRUE (state.isEquivalentTo (before)) << version;
    }
}

TEST (StateMigration, StringVersionFromXmlIsRead)
{
    auto state = juce::ValueTree::fromXml (R"(<STATE stateVersion="1"><PARAM id="duckEnabled" value="1"/></STATE>)");
    sv::params::migrateState (state);

    EXPECT_EQ (state.getNumChildren(), 5);
    // The default is 0, so reading 1 shows that the stored value survived.
    EXPECT_EQ (static_cast<double> (state.getChild (0)["value"]), 1.0);
}

TEST (StateMigration, NonFiniteValuesReadAsMissing)
{
    // 1e999 overflows a double to infinity. 1e39 is finite as a double but exceeds the float
    // maximum of about 3.4028e38, while -3.4e38 still fits. ampl has no value from the start.
    auto state = juce::ValueTree::fromXml (
        R"(<STATE><PARAM id="mix" value="nan"/><PARAM id="pan" value="inf"/>)"
        R"(<PARAM id="rt" value="-inf"/><PARAM id="hf" value="1e999"/>)"
        R"(<PARAM id="delay" value="1e39"/><PARAM id="lf" value="3"/><PARAM id="lowpass" value="-3.4e38"/>)"
        R"(<PARAM id="ampl"/></STATE>)");
    ASSERT_TRUE (state.isValid());

    sv::params::dropNonFiniteValues (state);

    for (const char* id : {"mix", "pan", "rt", "hf", "delay", "ampl"})
    {
        // The child itself must stay; only its value property goes.
        const auto child = state.getChildWithProperty ("id", id);
        ASSERT_TRUE (child.isValid()) << id;
        EXPECT_FALSE (child.hasProperty ("value")) << id;
    }
    EXPECT_EQ (static_cast<double> (state.getChildWithProperty ("id", "lf")["value"]), 3.0);
#if JUCE_MINGW
    // JUCE parses numbers itself under MinGW, where its last digit may be off by one unit.
    EXPECT_DOUBLE_EQ (static_cast<double> (state.getChildWithProperty ("id", "lowpass")["value"]), -3.4e38);
#else
    EXPECT_EQ (static_cast<double> (state.getChildWithProperty ("id", "lowpass")["value"]), -3.4e38);
#endif

    EXPECT_TRUE (sv::params::isFiniteValue (-0.25));
    EXPECT_FALSE (sv::params::isFiniteValue (std::numeric_limits<double>::quiet_NaN()));
    EXPECT_FALSE (sv::params::isFiniteValue ("NaN"));
}
} // namespace
