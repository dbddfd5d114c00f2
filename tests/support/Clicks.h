#pragma once

#include "support/SyntheticMouse.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace sv::test
{
inline void pressAt (juce::Component& c, juce::Point<float> p) { SyntheticMouse (c).press (p.x, p.y); }
inline void releaseAt (juce::Component& c, juce::Point<float> p) { SyntheticMouse (c).release (p.x, p.y); }

/** The centre of a component, and a point just outside its right edge. */
inline juce::Point<float> centreOf (const juce::Component& c) { return c.getLocalBounds().getCentre().toFloat(); }
inline juce::Point<float> outsideOf (const juce::Component& c)
{
    return {(float)c.getWidth() + 1.0f, (float)c.getHeight() / 2.0f};
}

/** Writes an image as PNG into the folder named by SV_SNAPSHOT_DIR, when that is set. */
inline void keepSnapshot (const juce::Image& image, const juce::String& name)
{
    const auto dir = juce::SystemStats::getEnvironmentVariable ("SV_SNAPSHOT_DIR", {});
    if (dir.isEmpty())
        return;
    const auto file = juce::File (dir).getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
}
} // namespace sv::test
