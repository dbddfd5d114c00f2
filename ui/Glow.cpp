#include "ui/Glow.h"

namespace sv::ui
{
GlowLayer::GlowLayer (int deviceWidth, int deviceHeight, float pixelScale)
    : image (juce::Image::ARGB, deviceWidth, deviceHeight, true), g (image)
{
    g.addTransform (juce::AffineTransform::scale (pixelScale));
}

juce::Point<int> glowPictureSize (const juce::Component& component, float pixelScale)
{
    return {juce::roundToInt ((float)component.getWidth() * pixelScale),
            juce::roundToInt ((float)component.getHeight() * pixelScale)};
}

void drawGlow (juce::Graphics& target, const juce::Image& picture, juce::Colour colour, float radius, float unitScale,
               float pixelScale)
{
    target.saveState();
    target.addTransform (juce::AffineTransform::scale (1.0f / pixelScale));
    // JUCE's blur reads a pixel on either side of each one, so it needs at least three rows and columns.
    if (picture.getWidth() > 2 && picture.getHeight() > 2)
    {
        const int blur = juce::jmax (1, juce::roundToInt (radius * unitScale * pixelScale));
        juce::DropShadow (colour, blur, {0, 0}).drawForImage (target, picture);
    }
    target.setOpacity (1.0f);
    target.drawImageAt (picture, 0, 0);
    target.restoreState();
}

void drawPicture (juce::Graphics& g, const juce::Image& picture, float pixelScale)
{
    if (!picture.isValid() || g.getClipBounds().isEmpty())
        return;
    g.drawImageTransformed (picture, juce::AffineTransform::scale (1.0f / pixelScale));
}
} // namespace sv::ui
