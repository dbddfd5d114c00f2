/*
 * Drives a component's mouse callbacks directly, with no window or peer involved. Each action
 * builds its event through at(), which fills in the main mouse source, the current time and the
 * component as both event and original component. press() stores the position that later events
 * carry as their mouse-down point, so call it before drag(), release() or wheel(). The component
 * is held by reference and must outlive this object.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace sv::test
{
/** Builds mouse events for a component without a display or a real mouse. */
struct SyntheticMouse
{
    explicit SyntheticMouse (juce::Component& target) : component (target) {}

    /** An event at a position in the component's own pixels. */
    juce::MouseEvent at (juce::Point<float> position, juce::ModifierKeys mods = {}, int clicks = 1,
                         bool dragged = false) const
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &component,
                                 &component, now, downPosition, now, clicks, dragged);
    }

    juce::MouseEvent at (float x, float y, juce::ModifierKeys mods = {}) const { return at ({x, y}, mods); }

    void press (float x, float y, juce::ModifierKeys mods = {})
    {
        // Must be stored before the event is built. After a press at (10, 10), a drag to (10, 30)
        // then reports an offset of 20 pixels down.
        downPosition = {x, y};
        component.mouseDown (at ({x, y}, mods.withFlags (juce::ModifierKeys::leftButtonModifier)));
    }

    void drag (float x, float y, juce::ModifierKeys mods = {})
    {
        component.mouseDrag (at ({x, y}, mods.withFlags (juce::ModifierKeys::leftButtonModifier), 1, true));
    }

    // The event carries no button flag and is not marked as dragged, even after drag().
    void release (float x, float y, juce::ModifierKeys mods = {}) { component.mouseUp (at ({x, y}, mods)); }

    /** Two clicks and the double-click, in the order JUCE delivers them. */
    void doubleClick (float x, float y, juce::ModifierKeys mods = {})
    {
        press (x, y, mods);
        release (x, y, mods);
        press (x, y, mods);
        release (x, y, mods);
        // Only this event has a click count of 2; both presses before it carry 1.
        component.mouseDoubleClick (at ({x, y}, mods, 2));
    }

    void wheel (float deltaY, juce::ModifierKeys mods = {}, bool reversed = false)
    {
        juce::MouseWheelDetails details{};
        details.deltaY = deltaY;
        details.isReversed = reversed;
        component.mouseWheelMove (at (downPosition, mods), details);
    }

    static juce::ModifierKeys shift() { return juce::ModifierKeys (juce::ModifierKeys::shiftModifier); }
    static juce::ModifierKeys alt() { return juce::ModifierKeys (juce::ModifierKeys::altModifier); }

    juce::Component& component;
    juce::Point<float> downPosition;
};
} // namespace sv::test
