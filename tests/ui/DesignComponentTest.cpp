/*
 * Checks how design rectangles become whole pixel bounds, through the static conversion alone and
 * through a component that has been scaled. The conversion rounds the four edges and derives width
 * and height from them, which is the rule the tests rest on.
 */
#include "ui/DesignComponent.h"

#include <gtest/gtest.h>

namespace
{
using sv::ui::DesignComponent;

struct BoundsCase
{
    float editorWidth;
    juce::Rectangle<float> design;
    juce::Rectangle<int> expected;
};

// For {54.5, 143.5, 188, 188} at s = 0.4 the edges 21.8, 57.4, 97 and 132.6 round to 22, 57, 97
// and 133, so the size is 75 by 76; rounding 75.2 itself would make it square.
TEST (PixelBounds, EdgesAreSnappedNotSizes)
{
    const BoundsCase cases[] = {
        {1398.0f, {58.0f, 1415.0f, 90.0f, 80.0f}, {23, 566, 36, 32}},
        {1398.0f, {54.5f, 143.5f, 188.0f, 188.0f}, {22, 57, 75, 76}},
        {1398.0f, {273.0f, 160.0f, 434.0f, 151.0f}, {109, 64, 174, 60}},
        {1398.0f, {53.5f, 417.5f, 192.0f, 846.2f}, {21, 167, 77, 338}},
        {874.0f, {58.0f, 1415.0f, 90.0f, 80.0f}, {15, 354, 22, 20}},
        {2097.0f, {58.0f, 1415.0f, 90.0f, 80.0f}, {35, 849, 54, 48}},
        {2097.0f, {54.5f, 143.5f, 188.0f, 188.0f}, {33, 86, 113, 113}},
        {3495.0f, {3085.0f, 40.5f, 119.5f, 79.8f}, {3085, 40, 119, 80}}, // halves go to even
    };
    for (const auto& c : cases)
    {
        const float s = c.editorWidth / 3495.0f;
        EXPECT_EQ (DesignComponent::pixelBounds (c.design, s), c.expected)
            << "width " << c.editorWidth << " rect " << c.design.toString();
    }
}

TEST (PixelBounds, AdjacentRectanglesShareTheirEdgeAtEveryWidth)
{
    // The preset bar's buttons and the bottom-bar row touch or nearly touch; snapped edges never overlap or open up.
    const juce::Rectangle<float> left{156.0f, 1415.0f, 700.0f, 80.0f};
    const juce::Rectangle<float> right{856.0f, 1415.0f, 8.0f, 80.0f};
    // Both edges derive from 856 * s, so they must round alike; the first width that breaks this
    // ends the loop.
    for (int width = 874; width <= 2097; ++width)
    {
        const float s = (float)width / 3495.0f;
        const auto a = DesignComponent::pixelBounds (left, s);
        const auto b = DesignComponent::pixelBounds (right, s);
        ASSERT_EQ (a.getRight(), b.getX()) << "width " << width;
    }
}

TEST (DesignComponent, ApplyScaleStoresScaleAndSetsBounds)
{
    // Before the first applyScale the scale is 0.5.
    DesignComponent component ({54.5f, 143.5f, 188.0f, 188.0f});
    EXPECT_FLOAT_EQ (component.scale, 0.5f);
    EXPECT_FALSE (component.dimmed);

    component.applyScale (1398.0f / 3495.0f);
    EXPECT_FLOAT_EQ (component.scale, 0.4f);
    EXPECT_EQ (component.getBounds(), juce::Rectangle<int> (22, 57, 75, 76));

    component.setTooltip ("tip");
    EXPECT_EQ (component.getTooltip(), "tip");
}
} // namespace
