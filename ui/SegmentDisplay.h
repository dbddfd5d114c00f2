#pragma once

#include "ui/DesignComponent.h"

#include <functional>
#include <vector>

namespace sv::ui
{
/** One of the panel's orange seven-segment read-outs, slanted like the unit's LED displays.

    The display is divided into fields, each with its own text and handlers: dragging on a field
    steps it once per 6 screen pixels, the wheel steps the field under the mouse, Alt-click
    resets it and a double-click asks for a typed value. The lit segments glow over faint unlit
    ones; the picture is rebuilt only when a text, the dimming or the pixel size changes.
*/
class SegmentDisplay : public DesignComponent
{
public:
    struct Field
    {
        int first = 0;
        int count = 0;
        /** The text starts at the first cell; otherwise it is right-aligned in the field. */
        bool alignLeft = false;
        /** Called with a signed number of steps (drag, wheel). */
        std::function<void (int)> step;
        /** Called on Alt-click. */
        std::function<void()> reset;
        /** Called on a double-click. */
        std::function<void()> prompt;
        juce::String text;
    };

    /** The content of one cell: bit 0 segment a (top), then b, c, d, e, f clockwise, bit 6 g (middle). */
    struct Digit
    {
        int segments = 0;
        bool dot = false;

        bool operator== (const Digit& other) const { return segments == other.segments && dot == other.dot; }
    };

    SegmentDisplay (juce::Rectangle<float> designRect, int digitCount, std::vector<Field> displayFields);
    ~SegmentDisplay() override;

    /** Sets a field's text; an unchanged text or a field that does not exist changes nothing. */
    void setText (int field, const juce::String& text);
    const juce::String& getText (int field) const;

    /** The segments of a character: upper-cased first; anything not in the table is blank. */
    static int segmentsFor (juce::juce_wchar character);

    /** The cells as the texts fill them. */
    std::vector<Digit> cells() const;

    /** The field under an x position in component pixels, or -1. */
    int fieldAt (float x) const;

    /** The tooltip at an x position in component pixels: its field's tip, else the display's own. */
    juce::String tooltipAt (int x);

    int digitCount() const { return digits; }
    int fieldCount() const { return (int)fields.size(); }
    /** A field, to set its handlers; null for an index outside the fields. */
    Field* getField (int i) { return i >= 0 && i < (int)fields.size() ? &fields[(size_t)i] : nullptr; }

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;
    juce::String getTooltip() override;

    /** One tooltip per field; an empty one shows the display's own tooltip. */
    std::vector<juce::String> fieldTips;

    /** The cached picture and what it shows (for checking that it is reused). */
    const juce::Image& cachedPicture() const { return cache; }
    const juce::String& cachedKey() const { return cacheKey; }

private:
    void render (float pixelScale, int deviceWidth, int deviceHeight);

    int digits = 0;
    std::vector<Field> fields;
    juce::Image cache;
    juce::String cacheKey;
    int lastY = 0;
    int dragRemainder = 0;
    int activeField = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SegmentDisplay)
};
} // namespace sv::ui
