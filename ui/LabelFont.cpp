#include "ui/LabelFont.h"

namespace sv::ui
{
namespace
{
struct LabelTypeface
{
    LabelTypeface()
        : family (juce::Font::findAllTypefaceNames().contains ("Arial", false) ? "Arial" : "Liberation Sans"),
          font (family, "Bold", 100.0f), factor (heightPerCapHeight (font))
    {
    }

    juce::String family;
    juce::Font font;
    float factor;
};

const LabelTypeface& labelTypeface()
{
    static const LabelTypeface typeface;
    return typeface;
}
} // namespace

juce::Font labelFont (float capHeight)
{
    const auto& typeface = labelTypeface();
    return typeface.font.withHeight (capHeight * typeface.factor);
}

juce::String labelFontFamily() { return labelTypeface().family; }

float heightPerCapHeight (const juce::Font& font)
{
    juce::GlyphArrangement glyphs;
    glyphs.addCurtailedLineOfText (font.withHeight (100.0f), "H", 0.0f, 0.0f, 1.0e10f, false);
    juce::Path outline;
    glyphs.createPath (outline);
    const float height = outline.getBounds().getHeight();
    return height > 0.0f ? 100.0f / height : 1.0f;
}
} // namespace sv::ui
