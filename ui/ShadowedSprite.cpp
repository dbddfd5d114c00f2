/*
 * Builds a control's picture with a soft drop shadow and keeps the latest one for repeated
 * drawing. get compares the request with the stored key and, on a change, takes its sizes from
 * geometry, adjusts a copy of the image if asked, and draws first the shadow, then the control
 * over it.
 */
#include "ui/ShadowedSprite.h"

#include <cmath>

namespace sv::ui
{
ShadowedSprite::Geometry ShadowedSprite::geometry (design::Shadow shadow, float pixelsPerUnit)
{
    // 0.7071 splits the diagonal distance into equal x and y parts. For distance 5.7 and blur 0.8
    // at 2 pixels per unit: offset 8.06, shift 8, radius 3, margin 3 + 9 + 2 = 14.
    const float offset = 0.7071f * shadow.distance * pixelsPerUnit;
    const float blur = shadow.blur * pixelsPerUnit;
    const int radius = juce::jmax (1, juce::roundToInt (2.0f * blur));
    return {offset, juce::roundToInt (offset), radius, radius + (int)std::ceil (std::abs (offset)) + 2};
}

// The result refers to the member sprite, so it must not outlive this object, and a later rebuild
// changes what it shows.
ShadowedSprite::Result ShadowedSprite::get (ScaledImages& images, layout::Image newImage, int newWidth, int newHeight,
                                            design::Shadow shadow, float pixelsPerUnit, float brightness,
                                            float contrast)
{
    newWidth = juce::jmax (1, newWidth);
    newHeight = juce::jmax (1, newHeight);
    if (sprite.isValid() && image == (int)newImage && width == newWidth && height == newHeight)
        return {sprite, margin};

    image = (int)newImage;
    width = newWidth;
    height = newHeight;

    const auto g = geometry (shadow, pixelsPerUnit);
    margin = g.margin;
    // The margin is at least 3, so the sprite is never too small for the shadow's box blur.
    sprite = juce::Image (juce::Image::ARGB, width + 2 * margin, height + 2 * margin, true);

    // juce::Image handles share their pixels; the copy keeps the colour adjustment out of the
    // source.
    auto control = images.get (newImage, width, height).createCopy();
    if (!control.isValid())
        return {sprite, margin};

    if (!juce::approximatelyEqual (brightness, 1.0f) || !juce::approximatelyEqual (contrast, 1.0f))
        adjustBrightnessContrast (control, brightness, contrast);

    // Padded to the sprite's size, so the shadow is computed with room to spread on all sides.
    juce::Image placed (juce::Image::ARGB, sprite.getWidth(), sprite.getHeight(), true);
    {
        juce::Graphics pg (placed);
        pg.drawImageAt (control, margin, margin);
    }

    juce::Graphics sg (sprite);
    juce::DropShadow (juce::Colour (0x80000000u), g.radius, {g.shift, g.shift}).drawForImage (sg, placed);
    // The shadow leaves its half-transparent colour set, which would fade the control too.
    sg.setOpacity (1.0f);
    sg.drawImageAt (control, margin, margin);
    return {sprite, margin};
}

void adjustBrightnessContrast (juce::Image& image, float brightness, float contrast)
{
    const auto map = [brightness, contrast] (float v)
    {
        // Contrast spreads values around 0.5 before brightness scales them: 0.75 with contrast 1.2
        // and brightness 0.9 gives 0.8 * 0.9 = 0.72, stored as 184.
        const float u = ((v - 0.5f) * contrast + 0.5f) * brightness;
        return (juce::uint8)juce::roundToInt (255.0f * juce::jlimit (0.0f, 1.0f, u));
    };

    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);
    for (int y = 0; y < data.height; ++y)
        for (int x = 0; x < data.width; ++x)
        {
            const auto c = data.getPixelColour (x, y);
            data.setPixelColour (
                x, y,
                juce::Colour (map (c.getFloatRed()), map (c.getFloatGreen()), map (c.getFloatBlue()), c.getAlpha()));
        }
}
} // namespace sv::ui
