#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace sv::ui
{
/** An intermediate picture of a glowing widget: a cleared ARGB image of the component's size in
    device pixels, with a context scaled so that its drawing is in component pixels. */
struct GlowLayer
{
    GlowLayer (int deviceWidth, int deviceHeight, float pixelScale);

    juce::Image image;
    juce::Graphics g;
};

/** Device-pixel size of a component's picture at the given physical pixel scale (each side rounded). */
juce::Point<int> glowPictureSize (const juce::Component& component, float pixelScale);

/** Draws a glow of the colour around the picture onto the target, then the picture itself over it.
    The target's context is in component pixels (scaled by pixelScale), the picture in device pixels;
    the blur radius is radius x unitScale x pixelScale device pixels, at least 1. */
void drawGlow (juce::Graphics& target, const juce::Image& picture, juce::Colour colour, float radius, float unitScale,
               float pixelScale);

/** Blurs a single-channel image as juce::DropShadow of the given radius does here (its blur is a
    near-Gaussian of variance 4 x radius / 3), with three box passes per direction, so the time does
    not grow with the radius. Outside the image counts as empty. Returns the area that may now hold
    anything (empty when the image was empty or is not single-channel). */
juce::Rectangle<int> blurAlpha (juce::Image& singleChannel, int radius);

/** Draws a cached device-pixel picture at the component's origin. */
void drawPicture (juce::Graphics& g, const juce::Image& picture, float pixelScale);

/** Paints a glowing widget from its cached device-pixel picture: first has render (pixel scale,
    device width, device height) draw the cache anew when what it shows (the key) or the device
    size changed, and then takes the key; paints nothing while a side is under one device pixel. */
template <typename Render>
void paintCachedPicture (juce::Graphics& g, const juce::Component& component, const juce::Image& cache,
                         juce::String& cacheKey, const juce::String& key, Render&& render)
{
    const auto c = (float)g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto size = glowPictureSize (component, c);
    if (size.x < 1 || size.y < 1)
        return;

    if (cacheKey != key || cache.getWidth() != size.x || cache.getHeight() != size.y)
    {
        render (c, size.x, size.y);
        cacheKey = key;
    }
    drawPicture (g, cache, c);
}
} // namespace sv::ui
