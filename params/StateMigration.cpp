/*
 * Prepares a stored state tree for loading: migrateState adds the parameters an older state lacks
 * and stamps the version, and dropNonFiniteValues removes unusable numbers. Both edit the caller's
 * tree in place, without undo.
 */
#include "params/StateMigration.h"

#include <cmath>
#include <limits>

namespace sv::params
{
namespace
{
// These match the names AudioProcessorValueTreeState gives its parameter children.
const juce::Identifier paramType{"PARAM"};
const juce::Identifier idProperty{"id"};
const juce::Identifier valueProperty{"value"};
} // namespace

void migrateState (juce::ValueTree tree)
{
    if (!tree.isValid())
        return;

    const int version = tree.getProperty (stateVersionProperty, 0);
    if (version > currentStateVersion)
        return;

    if (version < currentStateVersion)
    {
        for (const auto& added : migrationTable)
        {
            // A parameter already present keeps its stored value, so no ID is added twice.
            if (tree.getChildWithProperty (idProperty, juce::String (added.id)).isValid())
                continue;

            juce::ValueTree child (paramType);
            child.setProperty (idProperty, juce::String (added.id), nullptr);
            child.setProperty (valueProperty, static_cast<double> (added.defaultValue), nullptr);
            tree.appendChild (child, nullptr);
        }
    }

    tree.setProperty (stateVersionProperty, currentStateVersion, nullptr);
}

bool isFiniteValue (const juce::var& value)
{
    const auto v = static_cast<double> (value);
    // The limit matters because a finite double such as 1e39 does not fit in a float.
    return std::isfinite (v) && std::abs (v) <= static_cast<double> (std::numeric_limits<float>::max());
}

void dropNonFiniteValues (juce::ValueTree tree)
{
    // Only the property goes, not the child, so the loop's iteration stays valid.
    for (auto child : tree)
        if (child.hasProperty (valueProperty) && !isFiniteValue (child[valueProperty]))
            child.removeProperty (valueProperty, nullptr);
}
} // namespace sv::params
