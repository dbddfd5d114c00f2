#pragma once

#include <juce_core/juce_core.h>

namespace sv::ui
{
/** Reads a plain decimal number typed by the user: white space around it is allowed, a sign
    only first, one point at most, at least one digit, nothing else (no exponent, unit, comma
    or inner blank), and the value must be finite. Stores the number in value on success. */
bool parseNumber (const juce::String& text, double& value);
} // namespace sv::ui
