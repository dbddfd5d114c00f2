#pragma once

#include "ui/Images.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace sv::design
{
/** The drop shadow of a sprite, in design units. */
struct Shadow
{
    /** How far the shadow falls along the diagonal down and to the right. */
    float distance = 0.0f;
    /** Softness; the blur radius in pixels is twice this times the pixels per design unit. */
    float blur = 0.0f;
};

/** The fader caps' shadow. */
inline constexpr Shadow faderShadow{5.7f, 0.8f};
/** The pan knob's shadow. */
inline constexpr Shadow knobShadow{4.7f, 0.4f};
} // namespace sv::design

namespace sv::ui
{
/** A widget's one-entry cache of a panel image with a drop shadow below and right of it.

    The sprite is (width + 2 margin) x (height + 2 margin) pixels with the control's
    top-left corner at (margin, margin). It is rebuilt only when the image or the
    pixel size changes; the shadow and the colour adjustment are fixed per widget.
*/
struct ShadowedSprite
{
    /** Shadow offset, blur radius and margin, in pixels, for a shadow at a pixel density. */
    struct Geometry
    {
        float offset;
        /** The offset rounded: the shadow is drawn this many whole pixels right and down. */
        int shift;
        int radius;
        int margin;
    };

    static Geometry geometry (design::Shadow shadow, float pixelsPerUnit);

    struct Result
    {
        const juce::Image& image;
        int margin;
    };

    /** The sprite for the image at width x height device pixels; pixelsPerUnit scales the
        shadow with the control. brightness and contrast of 1 leave the colours alone. */
    Result get (ScaledImages& images, layout::Image image, int width, int height, design::Shadow shadow,
                float pixelsPerUnit, float brightness, float contrast);

    juce::Image sprite;
    int image = -1;
    int width = 0;
    int height = 0;
    int margin = 0;
};

/** Maps every channel v of the image, alpha divided out, to ((v - 0.5) contrast + 0.5) brightness. */
void adjustBrightnessContrast (juce::Image& image, float brightness, float contrast);
} // namespace sv::ui
