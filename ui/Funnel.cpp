/*
 * Turns mouse input over a printed funnel into lever requests and draws the light for the lever's
 * level. The mouse handlers only report through onMove, onWheel and onReset; the light moves when
 * setLevel is called with the resulting position. Painting goes through a cached picture whose key
 * holds the level and the dimmed state, with renderLight as the function that draws it. Shapes are
 * worked out in design units and converted with the scale and the component's own position, so
 * both must be current.
 */
#include "ui/Funnel.h"

#include "ui/FunnelShape.h"
#include "ui/Glow.h"

#include <cmath>

namespace sv::ui
{
namespace
{
using design::funnelBand;
using design::funnelBottom;
using design::funnelTop;

// The lit band and its glow sit this far inside the printed outline.
constexpr float lightInset = 3.0f;
// The left edge of the funnel's rectangle lies this far left of the first outline point.
constexpr float leftMargin = 70.0f;

int leverIndex (int i) { return juce::jlimit (0, (int)design::funnelDx.size() - 1, i); }

juce::Colour red (juce::uint32 rgb, float alpha) { return juce::Colour (0xff000000u | rgb).withAlpha (alpha); }
} // namespace

// The margin leaves room for glow beside the outline, so rectangles can overlap: lever 1 spans x
// 1048 to 1347 and lever 2 starts at 1281. hitTest decides which one takes a press.
Funnel::Funnel (int i)
    : DesignComponent ({design::funnelDx[(size_t)leverIndex (i)] + design::funnelEdges[0].left - leftMargin, 470.0f,
                        299.0f, 620.0f}),
      index (leverIndex (i))
{
    setOpaque (false);
    setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
}

Funnel::~Funnel() = default;

void Funnel::setLevel (float position)
{
    const float p = position > 0.0f ? juce::jmin (position, 1.0f) : 0.0f; // NaN reads as the bottom
    // Ten bands need nine steps: 0.7 gives 6.3, so band 6.
    const int l = juce::jlimit (0, 9, juce::roundToInt (p * 9.0f));
    if (l == level)
        return;
    level = l;
    cacheKey.clear();
    repaint();
}

float Funnel::positionAt (float y)
{
    // Heights beyond the ends are clamped; 777.5 gives 251.5 / 503 = 0.5.
    return juce::jlimit (0.0f, 1.0f, (funnelBottom - y) / (funnelBottom - funnelTop));
}

// The event is relative to this component, so its top is added before dividing by the scale.
float Funnel::designY (const juce::MouseEvent& e) const { return ((float)getY() + e.position.y) / scale; }

bool Funnel::hitTest (int x, int y)
{
    const float dx = design::funnelDx[(size_t)index];
    // Half a pixel is added to test the pixel's centre.
    const float px = ((float)getX() + (float)x + 0.5f) / scale;
    const float py = ((float)getY() + (float)y + 0.5f) / scale;
    if (py < design::funnelRimTop || py > design::funnelRimBottom)
        return false;
    const auto edge = design::funnelEdgeAt (py);
    return px >= edge.left + dx - design::funnelRimWidth && px <= edge.right + dx + design::funnelRimWidth;
}

void Funnel::mouseDown (const juce::MouseEvent& e)
{
    // Leaving pressed false keeps the rest of an Alt-drag from moving the lever just reset.
    if (e.mods.isAltDown())
    {
        if (onReset)
            onReset();
        return;
    }
    pressed = true;
    if (onMove)
        onMove (positionAt (designY (e)));
}

void Funnel::mouseDrag (const juce::MouseEvent& e)
{
    if (pressed && onMove)
        onMove (positionAt (designY (e)));
}

void Funnel::mouseUp (const juce::MouseEvent&) { pressed = false; }

void Funnel::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    const float delta = wheel.isReversed ? -wheel.deltaY : wheel.deltaY;
    if (delta != 0.0f && onWheel)
        onWheel (delta > 0.0f ? 1 : -1);
}

// Runs down the left edge and back up the right in eight steps, so the path follows the funnel's
// taper. The result is in this component's pixels.
juce::Path Funnel::outline (float y0, float y1) const
{
    const float dx = design::funnelDx[(size_t)index];
    const float ox = (float)getX();
    const float oy = (float)getY();
    const auto toPixels = [this, ox, oy] (float x, float y)
    { return juce::Point<float> (x * scale - ox, y * scale - oy); };

    juce::Path path;
    constexpr int rows = 8;
    for (int i = 0; i <= rows; ++i)
    {
        const float y = y0 + (float)i * (y1 - y0) / (float)rows;
        const auto point = toPixels (design::funnelEdgeAt (y).left + dx + lightInset, y);
        if (i == 0)
            path.startNewSubPath (point);
        else
            path.lineTo (point);
    }
    for (int i = rows; i >= 0; --i)
    {
        const float y = y0 + (float)i * (y1 - y0) / (float)rows;
        path.lineTo (toPixels (design::funnelEdgeAt (y).right + dx - lightInset, y));
    }
    path.closeSubPath();
    return path;
}

void Funnel::renderLight (float c, int pw, int ph)
{
    const float a = dimmed ? 0.35f : 1.0f;
    const float k = 2.5f * scale;
    const float oy = (float)getY();

    cache = juce::Image (juce::Image::ARGB, pw, ph, true);
    juce::Graphics g (cache);
    // Lets the code below draw in component pixels while the image holds device pixels.
    g.addTransform (juce::AffineTransform::scale (c));

    // Level 4 gives a band from 777.5 down to 827.8; the outline trims 1.5 units off each end.
    const float yb = funnelBottom - funnelBand * (float)level;
    const float yt = yb - funnelBand;
    const auto band = outline (yt + 1.5f, yb - 1.5f);
    const auto whole = outline (funnelTop, funnelBottom);

    // The band's wide glow, not limited to the funnel.
    {
        GlowLayer x2 (pw, ph, c);
        x2.g.setColour (red (0xff2e18u, a));
        x2.g.fillPath (band);
        GlowLayer x1 (pw, ph, c);
        drawGlow (x1.g, x2.image, red (0xff2a14u, 0.9f * a), 14.0f, k, c);
        drawGlow (g, x1.image, red (0xff1a08u, 0.7f * a), 34.0f, k, c);
    }

    // Must follow the wide glow, which may spill out; everything drawn after this stays inside the
    // funnel.
    g.reduceClipRegion (whole);

    // A soft light through the glass, brightest at the band.
    {
        const float yc = funnelBottom - funnelBand * ((float)level + 0.5f);
        // The gradient runs from top to bottom, so t0 is the band's centre measured from the top:
        // 0.55 for level 4. The stops trace a bell curve around it, falling from alpha 0.3 to
        // about 0.11 at a distance of 0.24.
        const float t0 = (yc - funnelTop) / (funnelBottom - funnelTop);
        juce::ColourGradient soft;
        soft.point1 = {0.0f, funnelTop * scale - oy};
        soft.point2 = {0.0f, funnelBottom * scale - oy};
        soft.isRadial = false;
        for (int i = 0; i <= 20; ++i)
        {
            const float pos = (float)i / 20.0f;
            const float z = (pos - t0) / 0.24f;
            soft.addColour (pos, red (0xff2410u, 0.3f * std::exp (-(z * z)) * a));
        }
        g.setGradientFill (soft);
        g.fillPath (whole);
    }

    // The band itself, brightest across its middle.
    {
        GlowLayer x3 (pw, ph, c);
        juce::ColourGradient fill (red (0xff2e18u, a), 0.0f, yt * scale - oy, red (0xff2e18u, a), 0.0f, yb * scale - oy,
                                   false);
        fill.addColour (0.5, red (0xff5a30u, a));
        x3.g.setGradientFill (fill);
        x3.g.fillPath (band);
        drawGlow (g, x3.image, red (0xff1a08u, 0.6f * a), 17.0f, k, c);
    }

    // The lines between the bands.
    g.setColour (juce::Colour (0x73000000u));
    // Drawn last so the lines darken the light; each is 3.5 units high, centred on a band
    // boundary.
    for (int j = 1; j <= 9; ++j)
    {
        const float y = funnelTop + funnelBand * (float)j;
        g.fillPath (outline (y - 1.75f, y + 1.75f));
    }
}

void Funnel::paint (juce::Graphics& g)
{
    // The key must name whatever changes the light, such as "4n" for level 4 undimmed; a new input
    // to renderLight belongs in it too.
    paintCachedPicture (g, *this, cache, cacheKey, juce::String (level) + (dimmed ? "d" : "n"),
                        [this] (float c, int w, int h) { renderLight (c, w, h); });
}
} // namespace sv::ui
