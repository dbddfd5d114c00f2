/*
 * Turns design-unit rectangles into pixel bounds and wheel events into a step direction.
 */
#include "ui/DesignComponent.h"

namespace sv::ui
{
DesignComponent::DesignComponent (juce::Rectangle<float> designRect) : design (designRect) {}

DesignComponent::~DesignComponent() = default;

void DesignComponent::applyScale (float s)
{
    scale = s;
    setBounds (pixelBounds (design, s));
}

juce::Rectangle<int> DesignComponent::pixelBounds (juce::Rectangle<float> designRect, float s)
{
    const float xs = designRect.getX() * s;
    const float ys = designRect.getY() * s;
    const float ws = designRect.getWidth() * s;
    const float hs = designRect.getHeight() * s;
    const float rightEdge = xs + ws;
    const float bottomEdge = ys + hs;

    // The size comes from the rounded edges. At scale 0.4, x 6 and width 3 give edges 2.4 and 3.6,
    // so 2 and 4: width 2. Rounding the width itself (1.2 to 1) would leave a gap before a
    // neighbour starting at 9.
    const int left = juce::roundToInt (xs);
    const int top = juce::roundToInt (ys);
    const int right = juce::roundToInt (rightEdge);
    const int bottom = juce::roundToInt (bottomEdge);
    return {left, top, right - left, bottom - top};
}

int wheelDirection (const juce::MouseWheelDetails& wheel)
{
    const float delta = wheel.isReversed ? -wheel.deltaY : wheel.deltaY;
    return delta > 0.0f ? 1 : (delta < 0.0f ? -1 : 0);
}
} // namespace sv::ui
