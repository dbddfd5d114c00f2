#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <array>

namespace sv::params
{
/** The state tree's layout version; states without it are version 0. */
inline const juce::Identifier stateVersionProperty{"stateVersion"};
inline constexpr int currentStateVersion = 2;

/** A parameter that a layout version added, with the value an older state gets. */
struct AddedParameter
{
    const char* id;
    float defaultValue;
};

/** The parameters that version 2 added: the ducker. */
inline constexpr std::array<AddedParameter, 5> migrationTable{{
    {"duckEnabled", 0.0f},
    {"duckRangeDb", -10.0f},
    {"duckThresholdDb", -20.0f},
    {"duckAttackMs", 10.0f},
    {"duckReleaseMs", 200.0f},
}};

/** Brings a state or preset tree to the current version in place (the tree shares its data
    with the caller's). A later version is left unchanged. */
void migrateState (juce::ValueTree tree);

/** Whether a stored value reads as a finite number that a float parameter can hold. */
bool isFiniteValue (const juce::var& value);

/** Removes the "value" of every child whose value is not such a number ("nan", "inf", "1e39"),
    so that it reads as missing. */
void dropNonFiniteValues (juce::ValueTree tree);
} // namespace sv::params
