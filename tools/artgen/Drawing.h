#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>

// Drawing helpers shared by the panel and the sprites. Everything is deterministic:
// noise comes from an integer hash, text from the explicitly named "Liberation Sans".
namespace sv::artgen
{
/** A hash of (x, y, seed) mapped to 0..1. */
inline float hashNoise (int x, int y, std::uint32_t seed)
{
    std::uint32_t h = (std::uint32_t)x * 0x8da6b343u ^ (std::uint32_t)y * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 15;
    h *= 0x2c1b3c6du;
    h ^= h >> 12;
    h *= 0x297a2d39u;
    h ^= h >> 15;
    return (float)(h & 0xffffffu) / (float)0xffffff;
}

/** Value noise along x with the given period, one independent curve per row. */
inline float rowNoise (int x, int y, int period, std::uint32_t seed)
{
    const int cell = x / period;
    const float t = (float)(x - cell * period) / (float)period;
    const float s = t * t * (3.0f - 2.0f * t);
    const float a = hashNoise (cell, y, seed);
    const float b = hashNoise (cell + 1, y, seed);
    return a + (b - a) * s;
}

/** The engraving font: "Liberation Sans" sized by the height of its capitals. */
juce::Font engravingFont (float capHeight, bool bold = true);

/** Draws one line of text with its capitals capHeight tall, its baseline at y. */
void drawCaps (juce::Graphics& g, const juce::String& text, float capHeight, float x, float baseline,
               juce::Justification justification, juce::Colour colour, bool bold = true, float tracking = 0.0f);

/** Draws text as printed ink: the colour over a faint dark offset that lifts it off the metal. */
void drawPrinted (juce::Graphics& g, const juce::String& text, float capHeight, float x, float baseline,
                  juce::Justification justification, juce::Colour colour, bool bold = true, float tracking = 0.0f);

/** Draws text vertically centred on centreY. */
void drawPrintedCentred (juce::Graphics& g, const juce::String& text, float capHeight, float x, float centreY,
                         juce::Justification justification, juce::Colour colour, bool bold = true,
                         float tracking = 0.0f);

/** Fills a path with a soft shadow of the given colour, radius and offset. */
void shadowPath (juce::Graphics& g, const juce::Path& path, juce::Colour colour, int radius, juce::Point<int> offset);

/** A recess: the path darkened, with a shadow along its upper edge and a light lip below. */
void drawRecess (juce::Graphics& g, const juce::Path& path, juce::Colour fill, float depth);
} // namespace sv::artgen
