/*
 * Measures a text, fits a box around it above a control and shows it until a one-shot timer hides
 * it. show() stores the text and sizes the component through textWidth() and placement(), and
 * paint() later draws that stored text in the same font. Each show() restarts the countdown that
 * timerCallback() ends.
 */
#include "ui/ValueBubble.h"

#include "ui/Palette.h"

#include <cmath>

namespace sv::ui
{
ValueBubble::ValueBubble() : font (15.0f, juce::Font::bold)
{
    setInterceptsMouseClicks (false, false);
    setAlwaysOnTop (true);
    setVisible (false);
}

ValueBubble::~ValueBubble() = default;

float ValueBubble::textWidth (const juce::Font& f, const juce::String& s)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (f, s, 0.0f, 0.0f);
    // The true flag counts whitespace too, so spaces at the ends still widen the box.
    return glyphs.getBoundingBox (0, -1, true).getWidth();
}

juce::Rectangle<int> ValueBubble::placement (float width, juce::Rectangle<int> control, int parentWidth,
                                             int parentHeight)
{
    constexpr int inset = 4;
    constexpr int height = 26;
    const int w = (int)std::ceil (width + 22.0f);
    const int x = control.getX() + control.getWidth() / 2 - w / 2;
    // 31 is the 26 pixel height plus a 5 pixel gap. A control at y = 10 gives -21, which is
    // clamped to 4, so the bubble then overlaps the control.
    const int y = control.getY() - 31;

    const int roomW = juce::jmax (0, parentWidth - 2 * inset);
    const int roomH = juce::jmax (0, parentHeight - 2 * inset);
    // The inner jmax keeps the upper limit from falling below the lower one when the parent is too
    // small.
    return {juce::jlimit (inset, inset + juce::jmax (0, roomW - w), x),
            juce::jlimit (inset, inset + juce::jmax (0, roomH - height), y), juce::jmin (w, roomW),
            juce::jmin (height, roomH)};
}

void ValueBubble::show (const juce::String& newText, const juce::Component& control)
{
    auto* parent = getParentComponent();
    if (parent == nullptr)
        return;

    text = newText;
    const auto area = parent->getLocalArea (&control, control.getLocalBounds());
    setBounds (placement (textWidth (font, text), area, parent->getWidth(), parent->getHeight()));
    setVisible (true);
    // New text of equal width leaves the bounds unchanged, so the redraw must be requested here.
    repaint();
    startTimer (hideAfterMs);
}

void ValueBubble::timerCallback()
{
    // JUCE timers repeat until stopped.
    stopTimer();
    setVisible (false);
}

void ValueBubble::paint (juce::Graphics& g)
{
    // The 1 pixel inset keeps the outline's outer half from being clipped.
    const auto box = getLocalBounds().toFloat().reduced (1.0f);
    g.setColour (boxColour);
    g.fillRoundedRectangle (box, 5.0f);
    g.setColour (design::gold.withAlpha ((juce::uint8)0xcc));
    g.drawRoundedRectangle (box, 5.0f, 1.0f);
    g.setColour (design::labelSelected);
    g.setFont (font);
    g.drawText (text, getLocalBounds().toFloat(), juce::Justification::centred, false);
}
} // namespace sv::ui
