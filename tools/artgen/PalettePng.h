#pragma once

#include <juce_graphics/juce_graphics.h>

namespace sv::artgen
{
/** Encodes an ARGB image as an 8-bit palette PNG (alpha in a tRNS chunk).

    More than 256 colours are reduced by median cut in premultiplied RGBA, without
    dithering; the result depends only on the pixels, so equal images give equal bytes.
*/
juce::MemoryBlock encodePalettePng (const juce::Image& image);
} // namespace sv::artgen
