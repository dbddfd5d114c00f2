#pragma once

#include "ui/DesignComponent.h"

#include <functional>

namespace sv::ui
{
/** The light in a lever's printed funnel: one of ten bands lit to show where the lever stands.

    It is also an absolute control: a press or drag sets the lever to the pressed height, the
    wheel steps it, Alt-click resets it. The band moves only through setLevel, when the editor
    has seen the lever change. Only the printed funnel and its rim take the mouse, so a press
    beside a funnel reaches the funnel it lands in, not a neighbour whose rectangle overlaps.
*/
class Funnel : public DesignComponent
{
public:
    /** The lever 0..5 (a value outside is taken as the nearest lever). */
    explicit Funnel (int leverIndex);
    ~Funnel() override;

    /** Lights the band nearest to position x 9 (0 bottom, 1 top); repaints only on a change. */
    void setLevel (float position);
    int getLevel() const { return level; }

    /** The lever position 0..1 at a height in design units. */
    static float positionAt (float designY);

    bool hitTest (int x, int y) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;

    /** Called with the pressed position 0..1. */
    std::function<void (float)> onMove;
    /** Called with +1 or -1 per wheel event. */
    std::function<void (int)> onWheel;
    std::function<void()> onReset;

    /** The cached light and what it shows (for checking that it is reused). */
    const juce::Image& cachedPicture() const { return cache; }
    const juce::String& cachedKey() const { return cacheKey; }

private:
    juce::Path outline (float y0, float y1) const;
    float designY (const juce::MouseEvent& e) const;
    void renderLight (float pixelScale, int deviceWidth, int deviceHeight);

    juce::Image cache;
    juce::String cacheKey;
    int index = 0;
    int level = 4;
    bool pressed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Funnel)
};
} // namespace sv::ui
