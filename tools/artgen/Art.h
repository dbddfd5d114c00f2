#pragma once

#include <juce_graphics/juce_graphics.h>

namespace sv::artgen
{
/** The printed front panel, 3495 x 1380, opaque. */
juce::Image drawPanel();

/** A program select button, 125 x 125; letter "S", "M", ...; pressed draws it pushed in. */
juce::Image drawProgramButton (const juce::String& letter, bool pressed);

/** A program light, 50 x 50, red or yellow, lit or dark. */
juce::Image drawLed (bool yellow, bool lit);

/** The power switch, 188 x 188: held (pushed in) or released, unit on or off. */
juce::Image drawPowerSwitch (bool held, bool on);

/** A lever, 193 x 193: direction +1 pushed up, -1 down, 0 at rest. */
juce::Image drawLever (int direction);

/** The pan knob, 153 x 153, pointer upright. */
juce::Image drawKnob();

/** A fader cap, width x 211. */
juce::Image drawFaderCap (int width, bool red);

/** The link icon, 72 x 32. */
juce::Image drawLink (bool linked);
} // namespace sv::artgen
