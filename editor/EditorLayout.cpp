/*
 * Derives the editor's size from its width and lays out the bottom bar leftwards from its right
 * edge, so a wider version text pushes the other widgets left.
 */
#include "editor/EditorLayout.h"

#include "ui/LabelFont.h"

namespace sv::layout
{
int restoredEditorWidth (int storedWidth) { return juce::jlimit (minEditorWidth, maxEditorWidth, storedWidth); }

int editorHeightFor (int width) { return juce::roundToInt ((float)width / editorAspectRatio); }

BottomBarPlaces bottomBarPlaces (float textWidth)
{
    BottomBarPlaces p{};
    p.versionWidth = textWidth + 2.0f;
    p.versionX = barRight - p.versionWidth;

    float x = barRight - p.versionWidth - helpGap - helpWidth;
    p.help = x;
    // Each call moves x on, so the calls must stay in right-to-left order. A 98-unit text gives
    // help 3245, transformer 3053, sixteenBit 2831.
    const auto next = [&x] (float width) { return x = x - barGap - width; };
    p.transformer = next (transformerWidth);
    p.sixteenBit = next (sixteenBitWidth);
    p.trueStereo = next (trueStereoWidth);
    p.ducker = next (duckerWidth);
    p.widthKnob = next (widthKnobWidth);
    p.title = (p.widthKnob + titleSpanLeft) * 0.5f - titleWidth * 0.5f;
    return p;
}

float versionTextWidth (const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (sv::ui::labelFont (30.0f), text, 0.0f, 0.0f);
    // -1 takes in all glyphs, and true counts whitespace.
    return glyphs.getBoundingBox (0, -1, true).getWidth();
}
} // namespace sv::layout
