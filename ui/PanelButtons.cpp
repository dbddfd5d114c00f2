/*
 * Draws the program buttons, their lights and the power switch as pictures chosen from their
 * state, and turns presses into callbacks. Mouse handlers and setOn change the flags and repaint;
 * paint then asks currentImage which picture fits. A program button acts on the press, the power
 * switch on a release inside it.
 */
#include "ui/PanelButtons.h"

#include "ui/BarButtons.h"

namespace sv::ui
{
// getX and getY hold the centre here: {100, 50, 40, 20} becomes {80, 40, 40, 20}.
juce::Rectangle<float> centredRect (juce::Rectangle<float> placement)
{
    return {placement.getX() - placement.getWidth() / 2.0f, placement.getY() - placement.getHeight() / 2.0f,
            placement.getWidth(), placement.getHeight()};
}

//==============================================================================
ProgramButton::ProgramButton (ScaledImages& imageCache, juce::Rectangle<float> placement, layout::Image outImage,
                              layout::Image inImage)
    : DesignComponent (centredRect (placement)), images (imageCache), out (outImage), in (inImage)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

ProgramButton::~ProgramButton() = default;

void ProgramButton::mouseDown (const juce::MouseEvent&)
{
    pressed = true;
    repaint();
    // Called last, so the callback already finds the button pressed.
    if (onSelect)
        onSelect();
}

void ProgramButton::mouseUp (const juce::MouseEvent&)
{
    pressed = false;
    repaint();
}

void ProgramButton::paint (juce::Graphics& g) { drawFitted (g, images, currentImage(), getLocalBounds().toFloat()); }

//==============================================================================
Led::Led (ScaledImages& imageCache, juce::Rectangle<float> placement, layout::Image onImage, layout::Image offImage)
    : DesignComponent (centredRect (placement)), images (imageCache), lit (onImage), dark (offImage)
{
    setInterceptsMouseClicks (false, false);
}

Led::~Led() = default;

void Led::setOn (bool shouldBeOn)
{
    if (on == shouldBeOn)
        return;
    on = shouldBeOn;
    repaint();
}

void Led::paint (juce::Graphics& g) { drawFitted (g, images, currentImage(), getLocalBounds().toFloat()); }

//==============================================================================
PowerButton::PowerButton (ScaledImages& imageCache)
    : DesignComponent ({54.5f, 143.5f, 188.0f, 188.0f}), images (imageCache)
{
    setTitle ("Power");
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

PowerButton::~PowerButton() = default;

layout::Image PowerButton::currentImage() const noexcept
{
    // Needs four consecutive enumerators starting at powerOutOff: off, on, held off, held on. On
    // and held gives 1 + 2 = 3 past the first.
    return static_cast<layout::Image> (static_cast<int> (layout::Image::powerOutOff) + (on ? 1 : 0) +
                                       (pressed ? 2 : 0));
}

// Does not call onToggle, so the owner can answer a toggle with setOn without starting another.
void PowerButton::setOn (bool shouldBeOn)
{
    if (on == shouldBeOn)
        return;
    on = shouldBeOn;
    repaint();
}

void PowerButton::mouseDown (const juce::MouseEvent&)
{
    pressed = true;
    repaint();
}

void PowerButton::mouseUp (const juce::MouseEvent& e)
{
    pressed = false;
    if (releasedInside (*this, e))
    {
        // With a listener the state stays as it is until the owner calls setOn; without one the
        // switch flips itself.
        if (onToggle)
            onToggle (!on);
        else
            on = !on;
    }
    repaint();
}

void PowerButton::paint (juce::Graphics& g) { drawFitted (g, images, currentImage(), getLocalBounds().toFloat()); }

juce::String PowerButton::getTooltip()
{
    if (on)
        return "Power: on. Press to bypass: the input passes through unchanged (delayed by the plugin's latency, so "
               "bypassing does not shift the timing).";
    return "Power: bypassed. Press to switch the reverb on.";
}
} // namespace sv::ui
