/*
 * Shows an input level as a column of seven glowing lights with peak hold. setLevel turns each
 * level into a held reading, a count of lit lights and an OVL state, and asks for a repaint only
 * when one of the last two changes. paint then reuses the cached picture or has render draw it
 * anew. Hold and fall advance only inside setLevel, so it must keep being called, during silence
 * too.
 */
#include "ui/LevelMeter.h"

#include "ui/Glow.h"
#include "ui/Layout.h"
#include "ui/Palette.h"

#include <array>
#include <cmath>

namespace sv::ui
{
namespace
{
// Top to bottom: OVL, +3, 0, -3, -6, -9, -12.
constexpr std::array<layout::LightRect, 7> slots{layout::levelOvl, layout::levelP3, layout::level0,  layout::levelM3,
                                                 layout::levelM6,  layout::levelM9, layout::levelM12};

// The lowest lit threshold of each counted light, from -12 (light 1) up to +3 (light 6).
constexpr std::array<float, 6> thresholdsDb{-12.0f, -9.0f, -6.0f, -3.0f, 0.0f, 3.0f};

constexpr float floorDb = -120.0f;
// An infinite level would stay held for ever; it reads as this far over full scale instead.
constexpr float ceilingDb = 120.0f;
constexpr double holdMs = 400.0;
constexpr float fallDbPerSecond = 20.0f;
constexpr float ovlReading = 6.0f;

juce::Rectangle<float> meterBounds()
{
    juce::Rectangle<float> box;
    bool first = true;
    for (const auto& light : slots)
    {
        if (light.width <= 0.0f || light.height <= 0.0f)
            continue;
        const juce::Rectangle<float> r (light.centreX - light.width / 2.0f, light.centreY - light.height / 2.0f,
                                        light.width, light.height);
        box = first ? r : box.getUnion (r);
        first = false;
    }
    // The margin gives the glows room, as the picture ends at the component's edge. The lights
    // span 52 x 706.2, so the box is 192 x 846.2 design units.
    return box.expanded (70.0f);
}
} // namespace

LevelMeter::LevelMeter() : DesignComponent (meterBounds()) { setOpaque (false); }

LevelMeter::~LevelMeter() = default;

void LevelMeter::setLevel (float level, bool clip, float calibrationDb)
{
    const double now = clock();
    // Zero has no logarithm, so it reads as the floor.
    const float db = level > 0.0f ? juce::jlimit (floorDb, ceilingDb, 20.0f * std::log10 (level)) : floorDb;
    const float reading = db - calibrationDb;

    if (reading >= heldDb)
    {
        heldDb = reading;
        holdUntil = now + holdMs;
    }
    else if (now > holdUntil)
    {
        // Only time after the hold counts, and only since the last call. With the hold ending at
        // 1400, the last call at 1390 and now 1450, t is 0.05 s and the reading falls 1 dB, though
        // not below the present one.
        const auto t = (float)((now - juce::jmax (holdUntil, lastTick)) * 0.001);
        heldDb = juce::jmax (heldDb - fallDbPerSecond * t, reading);
    }
    lastTick = now;

    int lit = 0;
    // Thresholds rise, so the first one missed ends the count: a held -4 dB passes -12, -9 and -6
    // and lights three.
    while (lit < (int)thresholdsDb.size() && heldDb >= thresholdsDb[(size_t)lit])
        ++lit;

    // OVL follows the present reading rather than the held one and has its own hold, which a clip
    // can start at a low reading.
    if (reading >= ovlReading || clip)
        ovlUntil = now + holdMs;
    const bool ovlNow = ovlUntil > now;

    if (lit != litCount || ovlNow != ovl)
    {
        litCount = lit;
        ovl = ovlNow;
        cacheKey.clear();
        repaint();
    }
}

juce::String LevelMeter::getTooltip()
{
    return "Input level in VU, after the INPUT fader (the 0 VU reference is set in the bottom bar). OVL lights at "
           "+6 VU, or on any peak the unit's A/D converter would clip (as its REG LED did: high frequencies and "
           "short peaks can clip before the VU reading gets there). The meter has VU ballistics (300 ms to full "
           "reading); the lights hold their peak for 0.4 s so a short hit stays readable.";
}

void LevelMeter::render (float c, int pw, int ph)
{
    const float s = scale;
    const float k = 2.5f * s;
    const auto ox = (float)getX();
    const auto oy = (float)getY();

    cache = juce::Image (juce::Image::ARGB, pw, ph, true);
    juce::Graphics g (cache);
    g.addTransform (juce::AffineTransform::scale (c));

    for (size_t i = 0; i < slots.size(); ++i)
    {
        // Slots run from the top while lights count from the bottom: slot 0 is 7 (OVL) and slot 6
        // is 1.
        const int n = 7 - (int)i;
        const bool lit = n == 7 ? ovl : n <= litCount;
        if (!lit)
            continue;

        const auto colour = n == 7 ? design::levelRed : (n == 6 ? design::levelYellow : design::levelGreen);
        const auto& light = slots[i];
        // Design units are scaled and then shifted by the component's position into its own
        // coordinates. The inset of 3 per side makes a lamp of 46 x 69 units.
        const juce::Rectangle<float> lamp (
            (light.centreX - light.width / 2.0f + 3.0f) * s - ox, (light.centreY - light.height / 2.0f + 3.0f) * s - oy,
            juce::jmax (0.0f, light.width - 6.0f) * s, juce::jmax (0.0f, light.height - 6.0f) * s);

        GlowLayer x2 (pw, ph, c);
        x2.g.setGradientFill (juce::ColourGradient (colour.brighter (0.3f), lamp.getCentre(), colour.darker (0.25f),
                                                    lamp.getTopLeft(), true));
        x2.g.fillRoundedRectangle (lamp, 4.0f * k);
        GlowLayer x1 (pw, ph, c);
        // The tight glow goes into x1 with the lamp, so the wide glow below spreads from both. The
        // cast picks the 0 to 255 overload of withAlpha: 0x99 is 60 % and 0x61 about 38 %.
        drawGlow (x1.g, x2.image, colour.withAlpha ((juce::uint8)0x99), 12.0f, k, c);
        drawGlow (g, x1.image, colour.withAlpha ((juce::uint8)0x61), 34.0f, k, c);
    }
}

void LevelMeter::paint (juce::Graphics& g)
{
    // The key holds all that setLevel can change in the picture, such as "3n" for three lights
    // without OVL. render replaces the cache member, which is passed by reference, so the new
    // picture is the one drawn.
    paintCachedPicture (g, *this, cache, cacheKey, juce::String (litCount) + (ovl ? "o" : "n"),
                        [this] (float c, int w, int h) { render (c, w, h); });
}
} // namespace sv::ui
