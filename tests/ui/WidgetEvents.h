#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Synthetic mouse and wheel events and a clock moved by hand, for driving widgets without a display.
namespace sv::test
{
struct MouseAt
{
    juce::Point<float> position;
    juce::ModifierKeys mods{};
    juce::Point<float> downAt{-1.0f, -1.0f}; // where the button went down; the position itself when negative
    int clicks = 1;
};

inline juce::MouseEvent mouseEvent (juce::Component& component, const MouseAt& m)
{
    const auto down = m.downAt.x < 0.0f ? m.position : m.downAt;
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), m.position, m.mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &component, &component, juce::Time(), down,
                             juce::Time(), m.clicks, false);
}

inline const juce::ModifierKeys altDown{juce::ModifierKeys::altModifier | juce::ModifierKeys::leftButtonModifier};
inline const juce::ModifierKeys leftDown{juce::ModifierKeys::leftButtonModifier};

inline juce::MouseWheelDetails wheel (float deltaY, bool reversed = false)
{
    juce::MouseWheelDetails w{};
    w.deltaY = deltaY;
    w.isReversed = reversed;
    return w;
}

/** A clock the test moves: now is in milliseconds. */
struct ManualClock
{
    double now = 1000.0;
    std::function<double()> function()
    {
        return [this] { return now; };
    }
};
} // namespace sv::test
