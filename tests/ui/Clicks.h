#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace sv::test
{
/** A mouse event on a component at a position in its own pixels, without a display. */
inline juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> p, juce::ModifierKeys mods = {})
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, mods,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, p, now, 1,
                             false);
}

inline void pressAt (juce::Component& c, juce::Point<float> p)
{
    c.mouseDown (mouseAt (c, p, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier)));
}

inline void releaseAt (juce::Component& c, juce::Point<float> p) { c.mouseUp (mouseAt (c, p)); }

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
