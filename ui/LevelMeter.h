#pragma once

#include "ui/Clock.h"
#include "ui/DesignComponent.h"

namespace sv::ui
{
/** The column of seven level lights: OVL, +3, 0, -3, -6, -9 and -12, top to bottom.

    The editor's timer hands it the input level, the clip report and the calibration once per
    tick; the meter holds each peak for 400 ms, then lets it fall at 20 dB a second, and keeps
    OVL lit for 400 ms after the last hit. It draws only the lit lights (the dark ones are part
    of the panel) and repaints only when what is lit changes. It takes the mouse only so that
    its tooltip can show.
*/
class LevelMeter : public DesignComponent
{
public:
    LevelMeter();
    ~LevelMeter() override;

    /** The meter update: level linear (zero, negative or NaN reads as silence), clip as reported
        since the last tick, calibrationDb what 0 VU reads in dBFS. */
    void setLevel (float level, bool clip, float calibrationDb);

    /** Lights lit counted from -12 upwards, 0..6. */
    int getLitCount() const { return litCount; }
    bool isOvlLit() const { return ovl; }
    /** The held reading in dB relative to the calibration. */
    float getHeldDb() const { return heldDb; }

    void paint (juce::Graphics& g) override;
    juce::String getTooltip() override;

    /** The time in milliseconds; JUCE's high-resolution counter unless a test puts in its own. */
    Clock clock = systemMillis;

    /** The cached picture and what it shows (for checking that it is reused). */
    const juce::Image& cachedPicture() const { return cache; }
    const juce::String& cachedKey() const { return cacheKey; }

private:
    void render (float pixelScale, int deviceWidth, int deviceHeight);

    juce::Image cache;
    juce::String cacheKey;
    float heldDb = -120.0f;
    double holdUntil = 0.0;
    double lastTick = 0.0;
    double ovlUntil = 0.0;
    int litCount = 0;
    bool ovl = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelMeter)
};
} // namespace sv::ui
