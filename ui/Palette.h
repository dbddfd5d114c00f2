#pragma once

#include <juce_graphics/juce_graphics.h>

namespace sv::design
{
/** Editor background, bottom bar and ducker panel fill. */
inline const juce::Colour barColour{0xff1a272du};
/** Bar-button boxes and outlines, titles, bubble and panel outlines, separator line. */
inline const juce::Colour gold{0xfff8c55eu};
/** Lit labels and value texts. */
inline const juce::Colour labelSelected{0xfffff3d6u};
/** Unlit labels and secondary texts. */
inline const juce::Colour labelDimmed{0xff6a6f66u};
/** Lit display segments. */
inline const juce::Colour segmentLit{0xffff8a3au};
/** Glow around lit segments. */
inline const juce::Colour segmentGlow{0xffff0a00u};
/** The level meter's OVL light. */
inline const juce::Colour levelRed{0xffff3a28u};
/** The level meter's +3 light. */
inline const juce::Colour levelYellow{0xffffc21fu};
/** The level meter's 0 to -12 lights. */
inline const juce::Colour levelGreen{0xff39e04au};
} // namespace sv::design
