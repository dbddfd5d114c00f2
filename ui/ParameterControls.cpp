/*
 * Turns mouse and wheel input into normalised parameter writes and draws the controls that show
 * the result. The base control owns the gesture and the write: handlers open a drag on the press,
 * call setNormalised for changes and close the drag on release. Fader converts between pointer
 * position and value in design units, while DragKnob works from the distance moved since the
 * press; PanKnob and WidthKnob add their drawing to it. Painting reads the parameter afresh, so a
 * change by the host appears through the attachment's repaint.
 */
#include "ui/ParameterControls.h"

#include "ui/LabelFont.h"
#include "ui/Palette.h"

#include <cmath>

namespace sv::ui
{
namespace
{
float clamp01 (float v) { return v < 0.0f ? 0.0f : juce::jmin (1.0f, v); }

/** Draws an image untransformed with its top-left on the device pixel (px, py) of the parent's
    device space, so it lands on whole device pixels even where the component's own origin does not. */
void drawAtDevicePixel (juce::Graphics& g, const juce::Component& c, const juce::Image& image, float scale, int px,
                        int py)
{
    // Dividing by scale turns device pixels into the parent's units, and taking off the
    // component's position turns those into its own. With scale 2, px 101 and the component at x
    // 40, the image goes to 50.5 - 40 = 10.5.
    g.drawImageTransformed (image, juce::AffineTransform::translation ((float)px, (float)py)
                                       .scaled (1.0f / scale)
                                       .translated ((float)-c.getX(), (float)-c.getY()));
}

ParameterControl::TextFunction fromRealValue (juce::RangedAudioParameter& parameter,
                                              ParameterControl::TextFunction toText)
{
    // An empty function must stay empty: wrapped in the lambda it would pass valueText's test and
    // throw when called.
    if (!toText)
        return {};
    // Holds the parameter by reference, so the parameter must outlive the control.
    return [&parameter, toText = std::move (toText)] (float v) { return toText (parameter.convertFrom0to1 (v)); };
}
} // namespace

//==============================================================================
ParameterControl::ParameterControl (juce::Rectangle<float> rect, juce::RangedAudioParameter& p, ValueBubble& b,
                                    TextFunction textFunction)
    : DesignComponent (rect), parameter (p), bubble (b), toText (std::move (textFunction)),
      attachment (
          p, [this] (float) { repaint(); }, nullptr)
{
    setOpaque (false);
    setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    setTitle (parameter.getName (64));
    attachment.sendInitialUpdate();
}

// A control deleted in mid-drag would otherwise leave the host with an open gesture.
ParameterControl::~ParameterControl() { endDrag(); }

void ParameterControl::setNormalised (float v)
{
    v = clamp01 (v);
    // The drag's gesture is already open, so a second begin and end here would nest inside it.
    if (dragging)
    {
        parameter.setValueNotifyingHost (v);
    }
    else
    {
        parameter.beginChangeGesture();
        parameter.setValueNotifyingHost (v);
        parameter.endChangeGesture();
    }
    // Shows the text of the value asked for, not one read back from the parameter.
    bubble.show (valueText (v), *this);
}

juce::String ParameterControl::getTooltip() { return tip + "\n" + valueText (parameter.getValue()); }

float ParameterControl::defaultValue() const { return clamp01 (parameter.getDefaultValue()); }

void ParameterControl::beginDrag()
{
    if (dragging)
        return;
    dragging = true;
    parameter.beginChangeGesture();
}

bool ParameterControl::endDrag()
{
    if (!dragging)
        return false;
    // Cleared before the host is told, so a call arriving from there finds the drag closed.
    dragging = false;
    parameter.endChangeGesture();
    return true;
}

juce::String ParameterControl::valueText (float normalised) const
{
    return toText ? toText (normalised) : juce::String();
}

float ParameterControl::wheelDelta (const juce::MouseWheelDetails& wheel)
{
    const float dy = wheel.isReversed ? -wheel.deltaY : wheel.deltaY;
    // The limit keeps one strong flick from crossing the range: a movement of 0.5 counts as 0.2,
    // which at the fader's factor of 0.1 moves it by 0.02.
    return juce::jlimit (-0.2f, 0.2f, dy);
}

//==============================================================================
Fader::Fader (ScaledImages& imageCache, layout::Image capImage, float centreX, float travelTop, float travelBottom,
              juce::RangedAudioParameter& p, ValueBubble& b, TextFunction textFunction)
    : ParameterControl ({centreX - 70.0f, travelTop - 115.5f, 140.0f, travelBottom - travelTop + 251.0f}, p, b,
                        std::move (textFunction)),
      images (imageCache), image (capImage), x (centreX), top (travelTop), bottom (travelBottom)
{
}

Fader::~Fader() = default;

// Design y grows downwards, so a higher value gives a smaller y. With top 200 and bottom 1000, a
// value of 0.25 gives 1000 - 0.25 * 800 = 800.
float Fader::thumbY (float v) const { return bottom - clamp01 (v) * (bottom - top); }

// The cap is 100 by 211 units, centred on thumbY. The constructor's bounds exceed its reach by 20
// units at each side, 10 above and 30 below, which leaves room for the sprite's margin.
juce::Rectangle<float> Fader::capRect (float v) const { return {x - 50.0f, thumbY (v) - 105.5f, 100.0f, 211.0f}; }

// The mouse position is relative to the component, so the component's own offset is added before
// scaling back. At scale 0.5, getY 100 and e.y 50 give 300.
float Fader::designY (const juce::MouseEvent& e) const { return (float)(getY() + e.y) / scale; }

void Fader::moveTo (float v)
{
    v = clamp01 (v);
    // Must run before the write, while value() still returns the old value.
    if (onMove)
        onMove (value(), v);
    setNormalised (v);
}

void Fader::finishDrag()
{
    // A release without an open drag stays silent; an Alt-click, for example, has reported its end
    // already.
    if (endDrag() && onEnd)
        onEnd();
}

void Fader::mouseDown (const juce::MouseEvent& e)
{
    // The reset opens no drag, so moving the mouse before the release changes nothing.
    if (e.mods.isAltDown())
    {
        moveTo (defaultValue());
        if (onEnd)
            onEnd();
        return;
    }

    // Without travel there is no mapping from the mouse to a value.
    if (juce::approximatelyEqual (top, bottom) || scale <= 0.0f)
        return;

    beginDrag();
    const float y = designY (e);
    const float thumb = thumbY (value());
    // With the cap centred at 800, presses from 694.5 up to but not including 905.5 grab it.
    if (thumb - 105.5f <= y && y < thumb - 105.5f + 211.0f)
    {
        // Keeps the cap from jumping to the pointer: a press at 820 on a cap centred at 800 stores
        // 20, which mouseDrag takes off again.
        grabOffset = y - thumb;
    }
    else
    {
        grabOffset = 0.0f;
        moveTo ((bottom - y) / travel());
    }
    // Read after a possible jump, so a Shift drag starts from the cap's new place.
    anchorValue = value();
    anchorY = e.y;
}

void Fader::mouseDrag (const juce::MouseEvent& e)
{
    if (!isDragging())
        return;

    if (e.mods.isShiftDown())
    {
        // Measured from the anchor, which stands still while Shift is held. With a travel of 800,
        // moving up 80 design units adds 80 / 800 * 0.1 = 0.01.
        const float n = clamp01 (anchorValue + ((float)(anchorY - e.y) / scale) / travel() * 0.1f);
        moveTo (n);
        // Releasing Shift then carries on from where the cap is.
        grabOffset = designY (e) - thumbY (n);
    }
    else
    {
        moveTo ((bottom - (designY (e) - grabOffset)) / travel());
        // Moving the anchor along with each normal step makes a later Shift take over from the
        // latest value.
        anchorValue = value();
        anchorY = e.y;
    }
}

void Fader::mouseUp (const juce::MouseEvent&) { finishDrag(); }

void Fader::mouseDoubleClick (const juce::MouseEvent&)
{
    // Normally the second click's mouse up has closed the drag already; if not, close it first
    // so the reset is a gesture of its own.
    finishDrag();
    moveTo (defaultValue());
    if (onEnd)
        onEnd();
}

void Fader::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const float dy = wheelDelta (wheel);
    // A purely horizontal movement must not open an empty gesture or report an end.
    if (dy == 0.0f)
        return;
    moveTo (value() + dy * (e.mods.isShiftDown() ? 0.02f : 0.1f));
    if (onEnd)
        onEnd();
}

void Fader::paint (juce::Graphics& g)
{
    const float c = g.getInternalContext().getPhysicalPixelScaleFactor();
    const float s = scale;
    // The sprite is made at its size in physical pixels, so it is not resampled when drawn: at
    // scale 0.5 on a context of factor 2 it is 100 by 211.
    const int w = juce::jmax (1, juce::roundToInt (100.0f * s * c));
    const int h = juce::jmax (1, juce::roundToInt (211.0f * s * c));
    const auto result = sprite.get (images, image, w, h, design::faderShadow, (float)w / 100.0f, 1.0f, 1.0f);
    if (!result.image.isValid() || g.getClipBounds().isEmpty())
        return;

    const auto cap = capRect (value());
    // The sprite has a margin round the cap, so its corner lies that far up and left of the cap's
    // rounded corner.
    const auto px = (int)std::lround (cap.getX() * s * c) - result.margin;
    const auto py = (int)std::lround (cap.getY() * s * c) - result.margin;
    drawAtDevicePixel (g, *this, result.image, c, px, py);
}

//==============================================================================
DragKnob::DragKnob (juce::Rectangle<float> rect, juce::RangedAudioParameter& p, ValueBubble& b,
                    TextFunction textFunction, float step, float fineStep)
    : ParameterControl (rect, p, b, fromRealValue (p, std::move (textFunction))), wheelStep (step),
      fineWheelStep (fineStep)
{
}

DragKnob::~DragKnob() = default;

void DragKnob::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isAltDown())
    {
        setNormalised (defaultValue());
        return;
    }
    beginDrag();
    // Both stay fixed for the whole drag; mouseDrag works from them and not from the previous
    // event.
    startValue = value();
    startY = e.y;
}

void DragKnob::mouseDrag (const juce::MouseEvent& e)
{
    if (!isDragging() || scale <= 0.0f)
        return;
    const float fine = e.mods.isShiftDown() ? 0.1f : 1.0f;
    // At scale 0.5 the full range takes 250 pixels, so 125 pixels up adds 0.5, or 0.05 with Shift.
    // setNormalised clamps the result but not the distance, so a drag past the end has to come
    // back that far before the value moves.
    setNormalised (startValue + (float)(startY - e.y) / (scale * sweep) * fine);
}

void DragKnob::mouseUp (const juce::MouseEvent&) { endDrag(); }

void DragKnob::mouseDoubleClick (const juce::MouseEvent&)
{
    // Closes a drag left open by the second press, so that the reset is a separate gesture.
    endDrag();
    setNormalised (defaultValue());
}

void DragKnob::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const float dy = wheelDelta (wheel);
    if (dy == 0.0f)
        return;
    setNormalised (value() + dy * (e.mods.isShiftDown() ? fineWheelStep : wheelStep));
}

//==============================================================================
PanKnob::PanKnob (ScaledImages& imageCache, juce::RangedAudioParameter& p, ValueBubble& b, TextFunction textFunction)
    : DragKnob (designRect(), p, b, std::move (textFunction), 0.1f, 0.02f), images (imageCache)
{
}

PanKnob::~PanKnob() = default;

// 0 gives -150 degrees, 0.5 points straight up and 0.75 gives +75.
float PanKnob::angle (float v) { return juce::degreesToRadians ((2.0f * v - 1.0f) * 150.0f); }

juce::AffineTransform PanKnob::spriteTransform (float c, juce::Point<float> spriteSize) const
{
    const float s = scale;
    // The image's left and top edges are designRect's plus 20 units; 76.5 below is half of its
    // 153.
    const float left = 2610.5f * s - (float)getX();
    const float topEdge = 186.5f * s - (float)getY();
    // The order matters: the sprite's middle goes to the origin first so that it turns about
    // itself, then moves to the knob's centre in physical pixels. The last scaling cancels the
    // context's own factor.
    return juce::AffineTransform::translation (-spriteSize.x / 2.0f, -spriteSize.y / 2.0f)
        .rotated (angle (value()))
        .translated ((left + 76.5f * s) * c, (topEdge + 76.5f * s) * c)
        .scaled (1.0f / c);
}

void PanKnob::paint (juce::Graphics& g)
{
    const float c = g.getInternalContext().getPhysicalPixelScaleFactor();
    const int w = juce::jmax (1, juce::roundToInt (153.0f * scale * c));
    const auto result =
        sprite.get (images, layout::Image::knob, w, w, design::knobShadow, (float)w / 153.0f, 0.86f, 1.1f);
    if (!result.image.isValid() || g.getClipBounds().isEmpty())
        return;
    g.drawImageTransformed (result.image,
                            spriteTransform (c, {(float)result.image.getWidth(), (float)result.image.getHeight()}));
}

//==============================================================================
WidthKnob::WidthKnob (juce::Rectangle<float> rect, juce::RangedAudioParameter& p, ValueBubble& b,
                      TextFunction textFunction, juce::String captionText)
    : DragKnob (rect, p, b, std::move (textFunction), 0.02f, 0.002f), caption (std::move (captionText))
{
}

WidthKnob::~WidthKnob() = default;

void WidthKnob::mouseDown (const juce::MouseEvent& e)
{
    // Without beginDrag the inherited mouseDrag ignores the movement too, so it needs no check of
    // its own.
    if (isEnabled())
        DragKnob::mouseDown (e);
}

void WidthKnob::mouseDoubleClick (const juce::MouseEvent& e)
{
    // With Alt held the second press has already reset the value, so no prompt follows.
    if (!isEnabled() || e.mods.isAltDown())
        return;
    // The second press opened a drag; it is closed before typed entry can write a value.
    endDrag();
    if (onPrompt)
        onPrompt();
}

void WidthKnob::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (isEnabled())
        DragKnob::mouseWheelMove (e, wheel);
}

void WidthKnob::enablementChanged()
{
    // A knob disabled during a drag stops writing: its gesture ends here, not at mouse up.
    if (!isEnabled())
        endDrag();
    repaint();
}

void WidthKnob::paint (juce::Graphics& g)
{
    // The two factors multiply: dimmed and disabled together leave 0.35 * 0.3 = 0.105.
    const float a = (dimmed ? 0.35f : 1.0f) * (isEnabled() ? 1.0f : 0.3f);
    const float s = scale;
    const juce::Point<float> centre ((design.getX() + design.getWidth() / 2.0f) * s - (float)getX(),
                                     (design.getY() + 50.0f) * s - (float)getY());
    const float r = 38.0f * s;
    // Angles run clockwise from the top, so the arc starts at 225 degrees, lower left, and covers
    // 270 degrees to end lower right at 2.75 pi.
    const float start = 1.25f * juce::MathConstants<float>::pi;

    const auto strokeArc = [&] (float end, float thickness, juce::Colour colour)
    {
        juce::Path arc;
        arc.addCentredArc (centre.x, centre.y, r, r, 0.0f, start, end, true);
        g.setColour (colour);
        g.strokePath (arc,
                      juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    };

    strokeArc (2.75f * juce::MathConstants<float>::pi, 4.5f * s, design::gold.withAlpha (0.3f * a));

    const float v = clamp01 (value());
    // The rounded line ends could show as a dot on an almost empty arc, so near zero only the
    // track is drawn.
    if (v > 0.0001f)
    {
        const float end = start + v * 1.5f * juce::MathConstants<float>::pi;
        // Drawn from widest to narrowest, so the bright core lies on top of its glow. A value of
        // 0.5 ends at 2 pi, straight up.
        strokeArc (end, 14.0f * s, design::gold.withAlpha (0.14f * a));
        strokeArc (end, 8.0f * s, design::gold.withAlpha (0.3f * a));
        strokeArc (end, 4.5f * s, design::labelSelected.withAlpha (0.95f * a));
    }

    // Shows the rounded real value; the text function serves the bubble and the tooltip.
    const auto number = juce::String (juce::roundToInt (parameter.convertFrom0to1 (value())));
    g.setFont (labelFont (25.0f * s));
    g.setColour (design::labelSelected.withAlpha (a));
    g.drawFittedText (number,
                      {juce::roundToInt (centre.x - 50.0f * s), juce::roundToInt (centre.y - 18.0f * s),
                       juce::roundToInt (100.0f * s), juce::roundToInt (36.0f * s)},
                      juce::Justification::centred, 1);

    g.setFont (labelFont (18.0f * s));
    g.setColour (design::gold.withAlpha (0.85f * a));
    g.drawFittedText (caption,
                      {juce::roundToInt (design.getX() * s - (float)getX()),
                       juce::roundToInt ((design.getY() + 101.0f) * s - (float)getY()),
                       juce::roundToInt (design.getWidth() * s), juce::roundToInt (24.0f * s)},
                      juce::Justification::centred, 1);
}
} // namespace sv::ui
