/*
 * Measures the label font's real glyph outlines to check its capital height, and checks which
 * family it picks from the installed fonts.
 */
#include "ui/LabelFont.h"

#include <gtest/gtest.h>

namespace
{
float capHeightOf (const juce::Font& font)
{
    juce::GlyphArrangement glyphs;
    // H has a flat top and foot, so its outline is exactly the capital height; the huge width
    // keeps it from being curtailed.
    glyphs.addCurtailedLineOfText (font, "H", 0.0f, 0.0f, 1.0e10f, false);
    juce::Path path;
    glyphs.createPath (path);
    return path.getBounds().getHeight();
}

TEST (LabelFont, CapitalsAreTheRequestedHeight)
{
    juce::ScopedJuceInitialiser_GUI gui;
    for (const float cap : {8.5f, 13.6f, 34.0f, 100.0f})
    {
        const auto font = sv::ui::labelFont (cap);
        EXPECT_NEAR (capHeightOf (font), cap, cap * 1.0e-3f) << cap;
        EXPECT_TRUE (font.isBold());
    }
}

TEST (LabelFont, UsesArialOnlyWhenThatExactNameIsInstalled)
{
    juce::ScopedJuceInitialiser_GUI gui;
    // Matches whole names, so a longer name containing Arial does not count.
    const bool hasArial = juce::Font::findAllTypefaceNames().contains ("Arial");
    EXPECT_EQ (sv::ui::labelFontFamily(), hasArial ? "Arial" : "Liberation Sans");
    EXPECT_EQ (sv::ui::labelFont (20.0f).getTypefaceName(), sv::ui::labelFontFamily());
}
} // namespace
