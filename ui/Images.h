#pragma once

#include "ui/Layout.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <map>
#include <tuple>

namespace sv::ui
{
/** The decoded panel images at their native sizes, one set per process.

    Created only through juce::SharedResourcePointer; a missing or undecodable
    image stays null.
*/
class SourceAssets
{
public:
    SourceAssets();

    const juce::Image& operator[] (layout::Image image) const { return images[(size_t)image]; }

    std::array<juce::Image, layout::imageCount> images;
};

/** An editor's cache of the panel images resampled to exact pixel sizes. */
class ScaledImages
{
public:
    ScaledImages();
    ~ScaledImages();

    /** The image resampled to exactly width x height pixels; null when the source is null
        or a size is not positive. The reference stays valid until clear(). */
    const juce::Image& get (layout::Image image, int width, int height);

    /** The decoded image at its native size. */
    const juce::Image& source (layout::Image image) const { return (*assets)[image]; }

    /** Empties the cache (on every resize of the editor). */
    void clear() { cache.clear(); }

    bool isCached (layout::Image image, int width, int height) const;

private:
    juce::SharedResourcePointer<SourceAssets> assets;
    std::map<std::tuple<int, int, int>, juce::Image> cache;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScaledImages)
};

/** Halves an ARGB software image: each pixel the rounded-down mean, per byte, of a 2 x 2 block
    (the last column or row repeated at an odd edge). */
juce::Image halveImage (const juce::Image& image);

/** Resamples an image to width x height: halvings while it is at least twice the size,
    then one high-quality stretch. */
juce::Image resampleImage (const juce::Image& image, int width, int height);

/** Draws the image as large as fits into the area, centred, each image pixel on one device pixel. */
void drawFitted (juce::Graphics& g, ScaledImages& images, layout::Image image, juce::Rectangle<float> area);
} // namespace sv::ui
