/*
 * Sizes bold fonts by the height of their capitals instead of their nominal height.
 * heightPerCapHeight measures an "H" once per family, and the resulting factor is kept with the
 * font, so later requests only multiply.
 */
#include "ui/LabelFont.h"

#include <map>

namespace sv::ui
{
namespace
{
/** A family's bold font at height 100 and the factor that turns a capital height into a font height. */
struct CapSizedFont
{
    explicit CapSizedFont (const juce::String& family)
        : font (family, "Bold", 100.0f), factor (heightPerCapHeight (font))
    {
    }

    juce::Font withCapHeight (float capHeight) const { return font.withHeight (capHeight * factor); }

    // Must stay declared before factor, which is measured from it during construction.
    juce::Font font;
    float factor;
};

struct LabelTypeface
{
    LabelTypeface()
        : family (juce::Font::findAllTypefaceNames().contains ("Arial", false) ? "Arial" : "Liberation Sans"),
          sized (family)
    {
    }

    // Must stay declared before sized, which is built from this name.
    juce::String family;
    CapSizedFont sized;
};

const LabelTypeface& labelTypeface()
{
    // Built on the first call, so the installed typefaces are searched only once.
    static const LabelTypeface typeface;
    return typeface;
}
} // namespace

juce::Font labelFont (float capHeight) { return labelTypeface().sized.withCapHeight (capHeight); }

juce::Font boldFontWithCapHeight (const juce::String& family, float capHeight)
{
    static std::map<juce::String, CapSizedFont> fonts; // message thread only
    auto found = fonts.find (family);
    if (found == fonts.end())
        found = fonts.emplace (family, CapSizedFont (family)).first;
    return found->second.withCapHeight (capHeight);
}

juce::String labelFontFamily() { return labelTypeface().family; }

float heightPerCapHeight (const juce::Font& font)
{
    juce::GlyphArrangement glyphs;
    glyphs.addCurtailedLineOfText (font.withHeight (100.0f), "H", 0.0f, 0.0f, 1.0e10f, false);
    juce::Path outline;
    glyphs.createPath (outline);
    const float height = outline.getBounds().getHeight();
    // If the "H" outline is 72 tall the factor is 100 / 72 = 1.389, so capitals of 10 need a font
    // height of 13.89.
    return height > 0.0f ? 100.0f / height : 1.0f;
}
} // namespace sv::ui
