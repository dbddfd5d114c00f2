#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace sv::ui
{
/** The base of every widget placed on the panel in design units.

    The editor calls applyScale on every resize; the bounds follow from the design
    rectangle by snapping each edge, so adjacent widgets never leave gaps.
*/
class DesignComponent : public juce::Component, public juce::SettableTooltipClient
{
public:
    explicit DesignComponent (juce::Rectangle<float> designRect);
    ~DesignComponent() override;

    /** Stores s and sets the bounds to the pixel bounds of `design` at that scale. */
    void applyScale (float s);

    /** The pixel bounds of a design rectangle at scale s (products in single precision). */
    static juce::Rectangle<int> pixelBounds (juce::Rectangle<float> designRect, float s);

    /** The widget's rectangle in design units. */
    juce::Rectangle<float> design;
    /** The scale last applied. */
    float scale = 0.5f;
    /** Set while the widget stands for something without meaning in the current program. */
    bool dimmed = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DesignComponent)
};

/** The direction of a wheel move that steps a widget: +1 up, -1 down (a reversed wheel's delta
    turned back first), 0 for no vertical move. */
int wheelDirection (const juce::MouseWheelDetails& wheel);
} // namespace sv::ui
