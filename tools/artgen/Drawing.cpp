/*
 * Draws engraved text, soft shadows and recesses for the generated artwork. Text is sized by the
 * height of its capitals: the measured ratio of capital height to font height gives the font, the
 * laid-out line becomes a path, and that path is filled once for plain lettering or twice for
 * printed ink. Working with paths lets the same outline serve for the dark copy and the coloured
 * one. Recesses are built from shifted copies of one path with a clipped shadow on top, so their
 * drawing order matters.
 */
#include "Drawing.h"

namespace sv::artgen
{
namespace
{
// Measures the outline of a capital H at font height 100 and returns its share of that height.
// Both weights are measured on the first call and kept, since the ratio does not depend on size.
float capRatio (bool bold)
{
    static const float ratios[2] = {
        []
        {
            juce::GlyphArrangement glyphs;
            glyphs.addLineOfText (juce::Font ("Liberation Sans", "Regular", 100.0f), "H", 0.0f, 0.0f);
            juce::Path p;
            glyphs.createPath (p);
            return p.getBounds().getHeight() / 100.0f;
        }(),
        []
        {
            juce::GlyphArrangement glyphs;
            glyphs.addLineOfText (juce::Font ("Liberation Sans", "Bold", 100.0f), "H", 0.0f, 0.0f);
            juce::Path p;
            glyphs.createPath (p);
            return p.getBounds().getHeight() / 100.0f;
        }()};
    return ratios[bold ? 1 : 0];
}

juce::Path textPath (const juce::String& text, float capHeight, float x, float baseline,
                     juce::Justification justification, bool bold, float tracking)
{
    auto font = engravingFont (capHeight, bold).withExtraKerningFactor (tracking);
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    const auto bounds = glyphs.getBoundingBox (0, -1, false);
    float left = x;
    if (justification.testFlags (juce::Justification::horizontallyCentred))
        left = x - bounds.getWidth() * 0.5f;
    else if (justification.testFlags (juce::Justification::right))
        left = x - bounds.getWidth();
    juce::Path path;
    glyphs.createPath (path);
    // Subtracting the box's own left edge cancels any offset in the layout. The line was set on
    // baseline 0, so moving it down by baseline is enough.
    path.applyTransform (juce::AffineTransform::translation (left - bounds.getX(), baseline));
    return path;
}
} // namespace

juce::Font engravingFont (float capHeight, bool bold)
{
    // With a ratio of 0.7, for example, capitals 14 pixels tall need a font height of 20.
    return juce::Font ("Liberation Sans", bold ? "Bold" : "Regular", capHeight / capRatio (bold));
}

void drawCaps (juce::Graphics& g, const juce::String& text, float capHeight, float x, float baseline,
               juce::Justification justification, juce::Colour colour, bool bold, float tracking)
{
    g.setColour (colour);
    g.fillPath (textPath (text, capHeight, x, baseline, justification, bold, tracking));
}

void drawPrinted (juce::Graphics& g, const juce::String& text, float capHeight, float x, float baseline,
                  juce::Justification justification, juce::Colour colour, bool bold, float tracking)
{
    const auto path = textPath (text, capHeight, x, baseline, justification, bold, tracking);
    g.setColour (juce::Colours::black.withAlpha (0.55f));
    // The dark copy goes down first so the coloured one covers all but its lower right edge. The
    // offset is in fixed pixels and does not grow with the text.
    g.fillPath (path, juce::AffineTransform::translation (1.2f, 1.6f));
    g.setColour (colour);
    g.fillPath (path);
}

void drawPrintedCentred (juce::Graphics& g, const juce::String& text, float capHeight, float x, float centreY,
                         juce::Justification justification, juce::Colour colour, bool bold, float tracking)
{
    // Capitals rise from the baseline, so it lies half their height below the centre: centre 100
    // and height 20 give baseline 110, with the letters spanning 90 to 110.
    drawPrinted (g, text, capHeight, x, centreY + capHeight * 0.5f, justification, colour, bold, tracking);
}

// Draws the shadow alone; a shape meant to lie over it has to be filled afterwards.
void shadowPath (juce::Graphics& g, const juce::Path& path, juce::Colour colour, int radius, juce::Point<int> offset)
{
    juce::DropShadow (colour, radius, offset).drawForPath (g, path);
}

void drawRecess (juce::Graphics& g, const juce::Path& path, juce::Colour fill, float depth)
{
    const auto bounds = path.getBounds();
    // The light copy shifted down and the dark one shifted up are both covered by the fill that
    // follows, leaving a thin lip at each edge. A depth of 5 shifts them by 3 and 2.5 pixels.
    g.setColour (juce::Colours::white.withAlpha (0.16f));
    g.fillPath (path, juce::AffineTransform::translation (0.0f, depth * 0.6f));
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.fillPath (path, juce::AffineTransform::translation (0.0f, -depth * 0.5f));
    g.setGradientFill (juce::ColourGradient (fill.darker (0.35f), 0.0f, bounds.getY(), fill.brighter (0.08f), 0.0f,
                                             bounds.getBottom(), false));
    g.fillPath (path);

    // The upper rim casts a shadow into the recess.
    g.saveState();
    // The clip keeps the rim's shadow inside the recess; the saved state removes it again for
    // later drawing.
    g.reduceClipRegion (path);
    juce::Path rim;
    rim.addRectangle (bounds.expanded (40.0f));
    // Even-odd filling turns the recess into a hole in the larger rectangle, so the shadow is cast
    // by the surroundings. The 40 pixel border keeps the rectangle's outer edges, and their blur,
    // away from the hole.
    rim.setUsingNonZeroWinding (false);
    rim.addPath (path);
    // A depth of 5 gives a radius of 10 and a downward offset of 5; the minimum of 2 keeps a blur
    // for very shallow recesses.
    juce::DropShadow (juce::Colours::black.withAlpha (0.8f), juce::jmax (2, juce::roundToInt (depth * 2.0f)),
                      {0, juce::roundToInt (depth)})
        .drawForPath (g, rim);
    g.restoreState();
}
} // namespace sv::artgen
