#pragma once

#include "ui/DesignComponent.h"
#include "ui/Images.h"

#include <functional>

namespace sv::ui
{
/** A design rectangle given by its centre and size. */
juce::Rectangle<float> centredRect (juce::Rectangle<float> placement);

/** A program select button: selects on the press (every press, also of the current program) and
    shows its In image while held. Which program is current is shown by the light beside it. */
class ProgramButton : public DesignComponent
{
public:
    /** placement: centre x, centre y, width and height in design units. */
    ProgramButton (ScaledImages& imageCache, juce::Rectangle<float> placement, layout::Image outImage,
                   layout::Image inImage);
    ~ProgramButton() override;

    /** Called on every press. */
    std::function<void()> onSelect;

    bool isPressed() const noexcept { return pressed; }
    /** The image drawn now. */
    layout::Image currentImage() const noexcept { return pressed ? in : out; }

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    ScaledImages& images;
    layout::Image out;
    layout::Image in;
    bool pressed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProgramButton)
};

/** A program light; the mouse passes through it. */
class Led : public DesignComponent
{
public:
    /** placement: centre x, centre y, width and height in design units. */
    Led (ScaledImages& imageCache, juce::Rectangle<float> placement, layout::Image onImage, layout::Image offImage);
    ~Led() override;

    /** Stores the state and repaints, only when it changes. */
    void setOn (bool shouldBeOn);
    bool isOn() const noexcept { return on; }
    layout::Image currentImage() const noexcept { return on ? lit : dark; }

    void paint (juce::Graphics&) override;

private:
    ScaledImages& images;
    layout::Image lit;
    layout::Image dark;
    bool on = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Led)
};

/** The power switch: drawn pushed in while held, showing the unit's on or off state; a release
    inside it toggles. */
class PowerButton : public DesignComponent
{
public:
    explicit PowerButton (ScaledImages& imageCache);
    ~PowerButton() override;

    /** Called with the requested new state on a click; `on` is then left to the owner. */
    std::function<void (bool)> onToggle;

    /** Stores the state and repaints, only when it changes. */
    void setOn (bool shouldBeOn);
    bool isOn() const noexcept { return on; }
    bool isPressed() const noexcept { return pressed; }
    /** "Power Out Off.png" + on + 2 * pressed. */
    layout::Image currentImage() const noexcept;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    juce::String getTooltip() override;

private:
    ScaledImages& images;
    bool on = true;
    bool pressed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PowerButton)
};
} // namespace sv::ui
