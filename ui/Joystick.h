#pragma once

#include "ui/Clock.h"
#include "ui/DesignComponent.h"
#include "ui/Images.h"

#include <functional>

namespace sv::ui
{
/** One of the six levers: press the upper half to step up, the lower half to step down.

    Holding repeats the step at 0, 500 and 1000 ms, then every 20 ms at a rate that starts at
    4 steps a second and grows with the time held, never beyond the lever's step count per
    second. Dragging past a small threshold turns the direction round; the wheel steps once per
    event; Alt-click only resets. The lever knows nothing of its parameter.
*/
class Joystick : public DesignComponent, public juce::Timer
{
public:
    /** The lever's slot: centre and size in design units. */
    Joystick (ScaledImages& images, float centreX, float centreY, float width, float height);
    ~Joystick() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;
    void timerCallback() override;

    /** Direction (+1 or -1) and number of steps (at least 1). */
    std::function<void (int, int)> onStep;
    /** The lever's highest step in the current program; 15 is used when empty. */
    std::function<int()> stepCount;
    std::function<void()> onReset;

    /** The time in milliseconds; JUCE's high-resolution counter unless a test puts in its own. */
    Clock clock = systemMillis;

    /** +1 while stepping up, -1 down, 0 idle. */
    int currentDirection() const { return direction; }

private:
    void startDirection (int d);
    void step (int d, int count);

    ScaledImages& images;
    int direction = 0;
    int pressDirection = 0;
    double pressStart = 0.0;
    double lastTick = 0.0;
    double stepCredit = 0.0;
    bool fastRepeat = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Joystick)
};
} // namespace sv::ui
