#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace sv::ui
{
/** The pop-up that shows a control's value text while it changes.

    Sizes are in the editor's pixels, not design units. It never takes the mouse,
    stays on top and hides itself 900 ms after the last show().
*/
class ValueBubble : public juce::Component, public juce::Timer
{
public:
    ValueBubble();
    ~ValueBubble() override;

    void paint (juce::Graphics& g) override;
    void timerCallback() override;

    /** Shows the text just above the control, kept 4 pixels inside the parent, and restarts
        the hide timer. Does nothing while the bubble has no parent. */
    void show (const juce::String& newText, const juce::Component& control);

    /** The bubble's bounds for a text width and a control area, in the parent's coordinates. */
    static juce::Rectangle<int> placement (float textWidth, juce::Rectangle<int> controlArea, int parentWidth,
                                           int parentHeight);

    /** Width of a text laid out on one line in the font. */
    static float textWidth (const juce::Font& font, const juce::String& text);

    const juce::String& getText() const noexcept { return text; }

    static constexpr int hideAfterMs = 900;
    /** The box fill, which the editor's tooltips share. */
    static inline const juce::Colour boxColour{0xf2161615u};

    juce::Font font;

private:
    juce::String text;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ValueBubble)
};
} // namespace sv::ui
