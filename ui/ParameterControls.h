#pragma once

#include "ui/DesignComponent.h"
#include "ui/Images.h"
#include "ui/ShadowedSprite.h"
#include "ui/ValueBubble.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace sv::ui
{
/** A panel control bound to one ranged parameter.

    Every write goes through setNormalised: a mouse drag holds one change gesture open
    from press to release, and every other write is a gesture of its own. Changes made
    elsewhere reach the control only through its attachment, which repaints it.
*/
class ParameterControl : public DesignComponent
{
public:
    using TextFunction = std::function<juce::String (float)>;

    /** toText is called with normalised values; an empty one gives empty texts. */
    ParameterControl (juce::Rectangle<float> rect, juce::RangedAudioParameter& parameter, ValueBubble& bubble,
                      TextFunction toText);
    /** Ends the gesture of a drag still under way. */
    ~ParameterControl() override;

    /** Writes v, clamped to 0..1, and shows its text in the bubble over this control. */
    void setNormalised (float v);

    /** The help text, a line feed, then the current value text. */
    juce::String getTooltip() override;

    /** The bound parameter's normalised value. */
    float value() const { return parameter.getValue(); }
    /** The bound parameter's default, normalised and clamped to 0..1. */
    float defaultValue() const;
    bool isDragging() const noexcept { return dragging; }

    /** The help text, set by the editor. */
    juce::String tip;

protected:
    /** Opens the drag's gesture unless one is open already. */
    void beginDrag();
    /** Closes the drag's gesture if one is open; returns whether it was. */
    bool endDrag();
    juce::String valueText (float normalised) const;
    /** The wheel's vertical movement, turned round for a reversed wheel and limited to +-0.2. */
    static float wheelDelta (const juce::MouseWheelDetails& wheel);

    juce::RangedAudioParameter& parameter;
    ValueBubble& bubble;

private:
    TextFunction toText;
    juce::ParameterAttachment attachment;
    bool dragging = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterControl)
};

/** A vertical fader: its cap sprite slides between the design y `top` (value 1) and `bottom` (value 0).

    A press on the cap's height grabs it; elsewhere the cap jumps under the mouse. Shift makes a
    drag ten times finer from the point where Shift went down.
*/
class Fader : public ParameterControl
{
public:
    Fader (ScaledImages& images, layout::Image image, float x, float top, float bottom,
           juce::RangedAudioParameter& parameter, ValueBubble& bubble, TextFunction toText);
    ~Fader() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;

    /** Design y of the cap centre at a value. */
    float thumbY (float v) const;
    /** The cap's design rectangle at a value. */
    juce::Rectangle<float> capRect (float v) const;

    /** Called with (current value, new value) just before each change the fader makes. */
    std::function<void (float, float)> onMove;
    /** Called when a change made by the fader has ended. */
    std::function<void()> onEnd;

private:
    float designY (const juce::MouseEvent& e) const;
    float travel() const { return bottom - top; }
    void moveTo (float v);
    void finishDrag();

    ScaledImages& images;
    layout::Image image;
    float x, top, bottom;
    ShadowedSprite sprite;
    float grabOffset = 0.0f;
    float anchorValue = 0.0f;
    int anchorY = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Fader)
};

/** A knob turned by vertical drags (500 design units sweep the range) and by the wheel. */
class DragKnob : public ParameterControl
{
public:
    /** Here toText takes the parameter's real value. */
    DragKnob (juce::Rectangle<float> rect, juce::RangedAudioParameter& parameter, ValueBubble& bubble,
              TextFunction toText, float wheelStep, float fineWheelStep);
    ~DragKnob() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

    /** Design units of upward travel that sweep the whole range. */
    static constexpr float sweep = 500.0f;

private:
    float wheelStep;
    float fineWheelStep;
    float startValue = 0.5f;
    int startY = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DragKnob)
};

/** The pan knob: the knob image turned through +-150 degrees. */
class PanKnob : public DragKnob
{
public:
    PanKnob (ScaledImages& images, juce::RangedAudioParameter& parameter, ValueBubble& bubble, TextFunction toText);
    ~PanKnob() override;

    void paint (juce::Graphics& g) override;

    /** The knob's turn at a normalised value, in radians clockwise. */
    static float angle (float v);
    /** Where the sprite goes, in component coordinates, for a context of physical pixel scale c. */
    juce::AffineTransform spriteTransform (float c, juce::Point<float> spriteSize) const;

    /** The knob's design rectangle; the 153-unit image sits 20 units inside it. */
    static juce::Rectangle<float> designRect() { return {2590.5f, 166.5f, 193.0f, 193.0f}; }

private:
    ScaledImages& images;
    ShadowedSprite sprite;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanKnob)
};

/** The stereo-width knob of the bottom bar: a gold arc with the number inside and a caption below.

    It greys out and ignores input when disabled; a double-click asks for a typed value.
*/
class WidthKnob : public DragKnob
{
public:
    WidthKnob (juce::Rectangle<float> rect, juce::RangedAudioParameter& parameter, ValueBubble& bubble,
               TextFunction toText, juce::String caption);
    ~WidthKnob() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void enablementChanged() override;
    void paint (juce::Graphics& g) override;

    /** Called on a double-click (not with Option/Alt) to open typed entry. */
    std::function<void()> onPrompt;

private:
    juce::String caption;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WidthKnob)
};
} // namespace sv::ui
