/*
 * Turns presses, drags and wheel moves on a lever into calls of onStep. A press steps at once and
 * starts the timer, whose callback first steps once per slow tick and then adds up fractional
 * steps at a growing rate. A direction of 0 means idle: it stops the repeat and makes drags do
 * nothing.
 */
#include "ui/Joystick.h"

#include <cmath>

namespace sv::ui
{
namespace
{
constexpr int slowInterval = 500;
constexpr int fastInterval = 20;
// The second slow step comes at 1000 ms; a timer tick a hair early must still count.
constexpr double fastAfter = 999.0;
constexpr int defaultStepCount = 15;
} // namespace

Joystick::Joystick (ScaledImages& imageCache, float centreX, float centreY, float width, float height)
    : DesignComponent ({centreX - width / 2.0f, centreY - height / 2.0f, width, height}), images (imageCache)
{
    setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
}

Joystick::~Joystick() { stopTimer(); }

void Joystick::step (int d, int count)
{
    if (onStep)
        onStep (d, count);
}

void Joystick::startDirection (int d)
{
    direction = d;
    // A reversal during a drag also comes through here, so the repeat starts again from its slow
    // stage.
    pressStart = lastTick = clock();
    stepCredit = 0.0;
    fastRepeat = false;
    repaint();
    step (d, 1);
    startTimer (slowInterval);
}

void Joystick::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isAltDown())
    {
        if (onReset)
            onReset();
        // The direction stays 0, so dragging on after a reset does not step.
        return;
    }
    pressDirection = e.y < getHeight() / 2 ? 1 : -1;
    startDirection (pressDirection);
}

void Joystick::mouseDrag (const juce::MouseEvent& e)
{
    if (direction == 0 || e.mods.isAltDown())
        return;

    // At height 100 the threshold is 12 pixels, at height 40 it is 5. Within it the direction of
    // the original press applies again, so dragging back undoes a reversal.
    const double threshold = juce::jmax (0.12 * getHeight(), 5.0);
    const int dy = juce::roundToInt (e.position.y - e.mouseDownPosition.y);
    const int wanted = std::abs (dy) <= threshold ? pressDirection : (dy < 0 ? 1 : -1);
    if (wanted != direction)
        startDirection (wanted);
}

void Joystick::mouseUp (const juce::MouseEvent&)
{
    stopTimer();
    direction = 0;
    repaint();
}

void Joystick::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    if (const int d = wheelDirection (wheel); d != 0)
        step (d, 1);
}

void Joystick::timerCallback()
{
    if (direction == 0)
    {
        stopTimer();
        return;
    }

    const double now = clock();
    const double held = now - pressStart;

    if (!fastRepeat)
    {
        if (held >= fastAfter)
        {
            fastRepeat = true;
            // Credit counts from this tick, since the time before it was paid for by the slow
            // steps.
            lastTick = now;
            startTimer (fastInterval);
        }
        step (direction, 1);
        return;
    }

    const double t = held / 1000.0;
    const int n = juce::jmax (1, stepCount ? stepCount() : defaultStepCount);
    // Up to 16 steps the rate doubles each second: with n = 15 it is 4 at t = 1, 8 at t = 2, and
    // 15 (capped from 16) at t = 3. With n = 160 it triples instead.
    const double l = std::log10 (juce::jmax (16.0, (double)n) / 16.0);
    const double p = std::pow (l + 2.0, juce::jmax (t - 1.0, 0.0));
    const double rate = juce::jmin (4.0 * p, (double)n);
    stepCredit += (now - lastTick) * rate / 1000.0;
    lastTick = now;

    const auto k = (int)stepCredit;
    if (k < 1)
        return;
    // The fraction is kept: at 4 steps a second a 20 ms tick adds only 0.08.
    stepCredit -= k;
    step (direction, k);
}

void Joystick::paint (juce::Graphics& g)
{
    const auto image =
        direction > 0 ? layout::Image::joyUp : (direction < 0 ? layout::Image::joyDown : layout::Image::joyMid);
    drawFitted (g, images, image, getLocalBounds().toFloat());
}
} // namespace sv::ui
