#pragma once

#include <juce_graphics/juce_graphics.h>

namespace sv::ui
{
/** The bold label font whose capitals are capHeight pixels tall, whatever family was found. */
juce::Font labelFont (float capHeight);

/** The family the labels use: "Arial" where installed, else "Liberation Sans". */
juce::String labelFontFamily();
} // namespace sv::ui
