#pragma once

#include <juce_graphics/juce_graphics.h>

namespace sv::ui
{
/** The bold label font whose capitals are capHeight pixels tall, whatever family was found. */
juce::Font labelFont (float capHeight);

/** A bold font of the family whose capitals are capHeight pixels tall, sized as the label font is
    (message thread only). */
juce::Font boldFontWithCapHeight (const juce::String& family, float capHeight);

/** The family the labels use: "Arial" where installed, else "Liberation Sans". */
juce::String labelFontFamily();

/** The height that gives a font of height 100 capitals one pixel tall: 100 over the height of the
    outline of its "H" (1 when that has no outline). */
float heightPerCapHeight (const juce::Font& font);
} // namespace sv::ui
