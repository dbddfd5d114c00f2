#include "ui/LevelMeter.h"
#include "ui/Layout.h"

#include "support/ManualClock.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
using sv::ui::LevelMeter;

struct Meter
{
    Meter()
    {
        meter.clock = clock.function();
        meter.applyScale (1398.0f / 3495.0f);
    }

    // One tick of the editor's timer at `ms` after the start.
    void tick (double ms, float level, float calibrationDb = -18.0f, bool clip = false)
    {
        clock.now = start + ms;
        meter.setLevel (level, clip, calibrationDb);
    }

    juce::ScopedJuceInitialiser_GUI gui;
    LevelMeter meter;
    sv::test::ManualClock clock;
    double start = clock.now;
};

TEST (LevelMeter, ThresholdsOfTheLightsAndOvl)
{
    // A level of 1 reads 0 dBFS, so the reading is minus the calibration.
    const struct
    {
        float calibrationDb;
        int lit;
        bool ovl;
    } cases[] = {{12.0f, 1, false},  {12.001f, 0, false}, {9.0f, 2, false},   {6.0f, 3, false},
                 {3.0f, 4, false},   {0.0f, 5, false},    {0.001f, 4, false}, {-3.0f, 6, false},
                 {-5.99f, 6, false}, {-6.0f, 6, true},    {-18.0f, 6, true},  {120.0f, 0, false}};
    for (const auto& c : cases)
    {
        Meter m;
        m.tick (0.0, 1.0f, c.calibrationDb);
        EXPECT_EQ (m.meter.getLitCount(), c.lit) << c.calibrationDb;
        EXPECT_EQ (m.meter.isOvlLit(), c.ovl) << c.calibrationDb;
        EXPECT_FLOAT_EQ (m.meter.getHeldDb(), -c.calibrationDb);
    }
}

TEST (LevelMeter, SilenceZeroNegativeAndNanReadAsTheFloor)
{
    for (const float level :
         {0.0f, -0.5f, -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(), 1.0e-30f})
    {
        Meter m;
        m.tick (0.0, level);
        EXPECT_FLOAT_EQ (m.meter.getHeldDb(), -102.0f) << level;
        EXPECT_EQ (m.meter.getLitCount(), 0);
        EXPECT_FALSE (m.meter.isOvlLit());
    }
}

TEST (LevelMeter, AnInfiniteLevelLightsEverythingAndStillFalls)
{
    Meter m;
    m.tick (0.0, std::numeric_limits<float>::infinity());
    EXPECT_EQ (m.meter.getLitCount(), 6);
    EXPECT_TRUE (m.meter.isOvlLit());
    for (int i = 1; i <= 400; ++i)
        m.tick (33.0 * i, 0.0f);
    EXPECT_EQ (m.meter.getLitCount(), 0);
    EXPECT_FALSE (m.meter.isOvlLit());
}

TEST (LevelMeter, PeakHoldsFourHundredMsThenFallsTwentyDbPerSecond)
{
    Meter m;
    m.tick (0.0, 1.0f, -3.0f); // reading +3: all six
    ASSERT_EQ (m.meter.getLitCount(), 6);

    // Silence, ticking every 33 ms: the held +3 falls from 400 ms on, one light each 150 ms,
    // each going out at the first tick past its time.
    std::vector<std::pair<int, int>> drops; // (tick time, lit count after it)
    int lit = 6;
    for (int t = 33; t <= 1500; t += 33)
    {
        m.tick (t, 0.0f, -3.0f);
        if (m.meter.getLitCount() != lit)
        {
            lit = m.meter.getLitCount();
            drops.push_back ({t, lit});
        }
    }
    const std::vector<std::pair<int, int>> expected{{429, 5}, {561, 4}, {726, 3}, {858, 2}, {1023, 1}, {1155, 0}};
    EXPECT_EQ (drops, expected);
    EXPECT_FALSE (m.meter.isOvlLit());
}

TEST (LevelMeter, HeldReadingNeverFallsBelowThePresentOne)
{
    Meter m;
    m.tick (0.0, 1.0f, -3.0f);
    for (int t = 33; t <= 3000; t += 33)
        m.tick (t, 1.0f, 7.0f); // reading -7
    EXPECT_FLOAT_EQ (m.meter.getHeldDb(), -7.0f);
    EXPECT_EQ (m.meter.getLitCount(), 2);

    // A higher reading during a hold raises it and starts the hold again.
    Meter r;
    r.tick (0.0, 1.0f, 3.0f);   // -3: four lights
    r.tick (300.0, 1.0f, 0.0f); // 0: five, held until 700
    r.tick (650.0, 0.0f);
    EXPECT_EQ (r.meter.getLitCount(), 5);
    r.tick (699.0, 0.0f);
    EXPECT_EQ (r.meter.getLitCount(), 5);
    r.tick (701.0, 0.0f);
    EXPECT_EQ (r.meter.getLitCount(), 4);
}

TEST (LevelMeter, OvlStaysFourHundredMsAfterTheLastHit)
{
    Meter m;
    m.tick (0.0, 1.0f, -6.0f); // reading +6 exactly
    EXPECT_TRUE (m.meter.isOvlLit());
    m.tick (399.0, 0.0f);
    EXPECT_TRUE (m.meter.isOvlLit());
    m.tick (400.0, 0.0f);
    EXPECT_FALSE (m.meter.isOvlLit());

    // A clip with a low reading lights OVL and nothing else; each report renews the 400 ms.
    Meter c;
    c.tick (0.0, 0.001f, -18.0f, true);
    EXPECT_TRUE (c.meter.isOvlLit());
    EXPECT_EQ (c.meter.getLitCount(), 0);
    c.tick (300.0, 0.001f, -18.0f, true);
    c.tick (699.0, 0.001f);
    EXPECT_TRUE (c.meter.isOvlLit());
    c.tick (700.0, 0.001f);
    EXPECT_FALSE (c.meter.isOvlLit());
}

TEST (LevelMeter, PictureIsKeptWhileWhatIsLitStaysTheSame)
{
    Meter m;
    const auto area = m.meter.getLocalBounds();
    m.meter.createComponentSnapshot (area);
    EXPECT_EQ (m.meter.cachedKey(), "0n");

    m.tick (0.0, 1.0f, 6.0f); // -6: three lights
    EXPECT_TRUE (m.meter.cachedKey().isEmpty());
    m.meter.createComponentSnapshot (area);
    EXPECT_EQ (m.meter.cachedKey(), "3n");
    const auto picture = m.meter.cachedPicture();

    m.tick (33.0, 1.0f, 5.0f); // -5: the reading moves, the lights do not
    EXPECT_EQ (m.meter.cachedKey(), "3n") << "nothing visible changed: no repaint, no rebuild";
    m.meter.createComponentSnapshot (area);
    EXPECT_TRUE (m.meter.cachedPicture() == picture);

    m.meter.createComponentSnapshot (area, true, 2.0f); // same key, twice the pixels: built anew
    EXPECT_FALSE (m.meter.cachedPicture() == picture);
    EXPECT_EQ (m.meter.cachedPicture().getHeight(), 2 * m.meter.getHeight());

    Meter o;
    o.tick (0.0, 0.0f, -18.0f, true);
    o.meter.createComponentSnapshot (area);
    EXPECT_EQ (o.meter.cachedKey(), "0o");
    o.tick (10.0, 1.0f, -18.0f);
    o.meter.createComponentSnapshot (area);
    EXPECT_EQ (o.meter.cachedKey(), "6o");
}

// Each lit light is drawn in its colour at its place; the dark ones are left to the panel.
TEST (LevelMeter, LitLightsAreDrawnAtTheirPlaces)
{
    Meter m;
    m.meter.applyScale (1.0f);
    m.tick (0.0, 1.0f, 6.0f, true); // three lights and OVL
    const auto image = m.meter.createComponentSnapshot (m.meter.getLocalBounds());
    const auto at = [&] (const sv::layout::LightRect& r)
    {
        return image.getPixelAt (juce::roundToInt (r.centreX) - m.meter.getX(),
                                 juce::roundToInt (r.centreY) - m.meter.getY());
    };
    EXPECT_GT (at (sv::layout::levelOvl).getFloatAlpha(), 0.9f);
    EXPECT_GT (at (sv::layout::levelOvl).getRed(), 200);
    EXPECT_LT (at (sv::layout::levelOvl).getGreen(), 150);
    for (const auto& lit : {sv::layout::levelM6, sv::layout::levelM9, sv::layout::levelM12})
    {
        EXPECT_GT (at (lit).getFloatAlpha(), 0.9f);
        EXPECT_GT (at (lit).getGreen(), 200);
    }
    for (const auto& dark : {sv::layout::levelP3, sv::layout::level0})
        EXPECT_LT (at (dark).getFloatAlpha(), 0.6f);
}

TEST (LevelMeter, TakesTheMouseSoItsTooltipShows)
{
    Meter m;
    EXPECT_EQ (m.meter.design.getX(), 53.5f);
    EXPECT_EQ (m.meter.design.getY(), 417.5f);
    EXPECT_EQ (m.meter.design.getWidth(), 192.0f);
    EXPECT_NEAR (m.meter.design.getHeight(), 846.2f, 1e-3f);

    juce::Component panel;
    panel.setBounds (0, 0, 1398, 612);
    panel.setVisible (true);
    panel.addAndMakeVisible (m.meter);
    EXPECT_EQ (panel.getComponentAt (60, 300), &m.meter);
    EXPECT_TRUE (m.meter.getTooltip().startsWith ("Input level in VU, after the INPUT fader"));
    EXPECT_TRUE (m.meter.getTooltip().endsWith ("so a short hit stays readable."));
}
} // namespace
