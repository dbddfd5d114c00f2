/*
 * Checks a control that turns a pressed height into a position from 0 to 1 and lights one of ten
 * bands. Mouse input leaves through the callbacks onMove, onReset and onWheel; a press or drag
 * doesn't move the band itself, setLevel does. Painting fills a cached picture with a key made of
 * the band and the dimming, which is why the tests take a snapshot before they read the cache.
 * Other tests cover the hit area, which follows an outline and not the rectangle, and the place
 * and strength of the light.
 */
#include "ui/Funnel.h"
#include "ui/FunnelShape.h"

#include "support/SyntheticMouse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using sv::test::SyntheticMouse;
using sv::ui::Funnel;

constexpr float defaultScale = 1398.0f / 3495.0f;

// Component y of a design height, for a funnel laid out at scale s.
float componentY (const Funnel& f, float designY) { return designY * f.scale - (float)f.getY(); }

// Height 1029 gives 0 and 526 gives 1, with y growing downwards: (1029 - 978.7) / 503 = 0.1.
// Heights beyond either end are held at 0 or 1.
TEST (Funnel, PositionOfAPressedHeight)
{
    const struct
    {
        float y, position;
    } cases[] = {{1029.0f, 0.0f}, {1080.0f, 0.0f}, {526.0f, 1.0f}, {480.0f, 1.0f}, {777.5f, 0.5f}, {978.7f, 0.1f}};
    for (const auto& c : cases)
        EXPECT_NEAR (Funnel::positionAt (c.y), c.position, 1e-6f) << c.y;
}

TEST (Funnel, PressAndDragReportTheHeightUnderTheMouse)
{
    juce::ScopedJuceInitialiser_GUI gui;
    Funnel funnel (2);
    funnel.applyScale (defaultScale);
    std::vector<float> moves;
    funnel.onMove = [&moves] (float p) { moves.push_back (p); };

    SyntheticMouse mouse (funnel);
    mouse.press (60.0f, componentY (funnel, 777.5f));
    mouse.drag (60.0f, componentY (funnel, 526.0f));
    mouse.drag (60.0f, componentY (funnel, 2000.0f));
    mouse.release (60.0f, componentY (funnel, 2000.0f));
    mouse.drag (60.0f, componentY (funnel, 777.5f)); // after the release: nothing
    ASSERT_EQ (moves.size(), 3u);
    EXPECT_NEAR (moves[0], 0.5f, 1e-5f);
    EXPECT_FLOAT_EQ (moves[1], 1.0f);
    EXPECT_FLOAT_EQ (moves[2], 0.0f);
    EXPECT_EQ (funnel.getLevel(), 4) << "the band moves only when the editor says so";
}

TEST (Funnel, AltClickOnlyResetsAndWheelSteps)
{
    juce::ScopedJuceInitialiser_GUI gui;
    Funnel funnel (0);
    funnel.applyScale (defaultScale);
    int resets = 0;
    std::vector<float> moves;
    std::vector<int> wheels;
    funnel.onReset = [&resets] { ++resets; };
    funnel.onMove = [&moves] (float p) { moves.push_back (p); };
    funnel.onWheel = [&wheels] (int d) { wheels.push_back (d); };

    SyntheticMouse mouse (funnel);
    mouse.press (60.0f, 100.0f, SyntheticMouse::alt());
    // The alt press has used up this stroke, so the drag after it must report no move.
    mouse.drag (60.0f, 120.0f);
    EXPECT_EQ (resets, 1);
    EXPECT_TRUE (moves.empty());

    mouse.wheel (0.2f);
    mouse.wheel (0.2f, {}, true);
    mouse.wheel (-0.5f);
    mouse.wheel (0.0f);
    // Only the direction counts, not the amount: 0.2 gives 1, the same movement marked as reversed
    // gives -1, and a movement of 0 makes no call.
    EXPECT_EQ (wheels, (std::vector<int>{1, -1, -1}));

    // An empty std::function throws when called, so the funnel has to test a callback before it
    // uses it.
    Funnel silent (1); // no callbacks set
    silent.applyScale (defaultScale);
    SyntheticMouse quiet (silent);
    quiet.press (60.0f, 100.0f);
    quiet.drag (60.0f, 90.0f);
    quiet.wheel (1.0f);
    quiet.press (60.0f, 100.0f, SyntheticMouse::alt());
}

// The position is multiplied by 9 and rounded: 0.6 gives 5.4 and band 5, while 0.5 gives 4.5 and
// goes to 4. Positions outside the range, infinity included, end at the nearest band, and
// not-a-number gives 0.
TEST (Funnel, SetLevelRoundsToTheNearestBand)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const struct
    {
        float position;
        int level;
    } cases[] = {{0.5f, 4},
                 {0.6f, 5},
                 {0.0f, 0},
                 {1.0f, 9},
                 {-1.0f, 0},
                 {7.0f, 9},
                 {0.05f, 0},
                 {0.95f, 9},
                 {1.0f / 3.0f, 3},
                 {std::numeric_limits<float>::quiet_NaN(), 0},
                 {std::numeric_limits<float>::infinity(), 9}};
    for (const auto& c : cases)
    {
        Funnel funnel (0);
        funnel.setLevel (c.position);
        EXPECT_EQ (funnel.getLevel(), c.level) << c.position;
    }
}

TEST (Funnel, LeverIndexOutsideTheTableTakesTheNearestLever)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const struct
    {
        int index;
        float x;
    } cases[] = {{-1, 747.0f}, {0, 747.0f}, {5, 2130.0f}, {6, 2130.0f}, {1000, 2130.0f}, {-100000, 747.0f}};
    for (const auto& c : cases)
    {
        Funnel funnel (c.index);
        EXPECT_EQ (funnel.design, juce::Rectangle<float> (c.x, 470.0f, 299.0f, 620.0f)) << c.index;
        funnel.applyScale (defaultScale);
        // Painting is what fills the cache, so the snapshot must come before the key is read; 4 is
        // the starting band and n marks a funnel that isn't dimmed.
        EXPECT_TRUE (funnel.createComponentSnapshot (funnel.getLocalBounds()).isValid());
        EXPECT_EQ (funnel.cachedKey(), "4n");
    }
}

// The funnels' rectangles overlap their neighbours; a press lands in the funnel drawn under it.
TEST (Funnel, APressReachesTheFunnelItLandsIn)
{
    juce::ScopedJuceInitialiser_GUI gui;
    juce::Component panel;
    panel.setBounds (0, 0, 3495, 1530);
    // getComponentAt passes over invisible components, so without this no point would be found.
    panel.setVisible (true);
    std::vector<std::unique_ptr<Funnel>> funnels;
    for (int i = 0; i < 6; ++i)
    {
        funnels.push_back (std::make_unique<Funnel> (i));
        // Added in rising order, so a higher index lies on top where rectangles overlap.
        panel.addAndMakeVisible (*funnels.back());
        funnels.back()->applyScale (1.0f);
    }

    // Funnel 1's glass near its top right corner lies inside funnel 2's rectangle, which is on top.
    ASSERT_TRUE (funnels[2]->getBounds().contains (1282, 540));
    const struct
    {
        int x, y;
        Funnel* expected;
    } cases[] = {
        {1282, 540, funnels[1].get()},      // inside funnel 1's rim, in funnel 2's rectangle
        {1320, 540, nullptr},               // between the two outlines: the panel
        {1345, 540, funnels[2].get()},      // funnel 2's rim
        {897, 777, funnels[0].get()},       // the middle of funnel 0
        {897, 1060, nullptr},               // below the rim, where the lever begins
        {897, 512, nullptr},                // above the rim
        {2004 + 0, 1030, funnels[4].get()}, // bottom of funnel 4's rim
        {2280 + 60, 980, nullptr},          // beside funnel 5's narrow end
    };
    for (const auto& c : cases)
    {
        auto* hit = panel.getComponentAt (c.x, c.y);
        // A point that no funnel accepts falls through to the panel, so a null expectation means
        // the panel itself.
        EXPECT_EQ (hit, c.expected == nullptr ? &panel : (juce::Component*)c.expected) << c.x << ", " << c.y;
    }

    // The hit area follows the printed outline at every scale.
    for (const float s : {0.25f, defaultScale, 0.6f})
    {
        // At 0.4 the point (1282, 560) becomes (513, 224), so the outline has to shrink with the
        // bounds.
        panel.setBounds (0, 0, juce::roundToInt (3495 * s), juce::roundToInt (1530 * s));
        for (auto& f : funnels)
            f->applyScale (s);
        EXPECT_EQ (panel.getComponentAt (juce::roundToInt (1282 * s), juce::roundToInt (560 * s)), funnels[1].get())
            << s;
        EXPECT_EQ (panel.getComponentAt (juce::roundToInt (1198 * s), juce::roundToInt (777 * s)), funnels[1].get())
            << s;
    }
}

TEST (Funnel, LightIsCachedPerBandDimmingAndPixelSize)
{
    juce::ScopedJuceInitialiser_GUI gui;
    Funnel funnel (3);
    funnel.applyScale (defaultScale);
    const auto area = funnel.getLocalBounds();

    auto first = funnel.createComponentSnapshot (area);
    EXPECT_EQ (funnel.cachedKey(), "4n");
    // Copying a juce::Image shares its pixels, and == compares that identity, not the colours. The
    // copy also keeps the old pixels alive, so a new picture can't turn up at the same address.
    const auto picture = funnel.cachedPicture();
    funnel.createComponentSnapshot (area);
    EXPECT_TRUE (funnel.cachedPicture() == picture) << "nothing changed: the picture is reused";

    funnel.setLevel (0.5f); // the same band
    EXPECT_EQ (funnel.cachedKey(), "4n");
    funnel.setLevel (1.0f);
    // A new band empties the key at once; the next paint fills it.
    EXPECT_TRUE (funnel.cachedKey().isEmpty());
    funnel.createComponentSnapshot (area);
    EXPECT_EQ (funnel.cachedKey(), "9n");
    EXPECT_FALSE (funnel.cachedPicture() == picture);

    funnel.dimmed = true;
    funnel.createComponentSnapshot (area);
    EXPECT_EQ (funnel.cachedKey(), "9d");

    // The same key at twice the pixel density is drawn anew, at the device size.
    const auto before = funnel.cachedPicture();
    funnel.createComponentSnapshot (area, true, 2.0f);
    EXPECT_FALSE (funnel.cachedPicture() == before);
    EXPECT_EQ (funnel.cachedPicture().getWidth(), 2 * funnel.getWidth());
    EXPECT_EQ (funnel.cachedPicture().getHeight(), 2 * funnel.getHeight());
}

// Sums the opacity over the whole picture, with 1 for a fully opaque pixel, as a measure of the
// total light.
double totalAlpha (const juce::Image& image)
{
    double sum = 0.0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            sum += image.getPixelAt (x, y).getFloatAlpha();
    return sum;
}

// The brightest part of the light lies in the lit band, and dimming weakens it.
TEST (Funnel, LitBandIsWhereTheLevelSays)
{
    juce::ScopedJuceInitialiser_GUI gui;
    for (const int level : {0, 4, 9})
    {
        Funnel funnel (0);
        funnel.applyScale (1.0f);
        funnel.setLevel ((float)level / 9.0f);
        const auto image = funnel.createComponentSnapshot (funnel.getLocalBounds());
        // The funnel starts at 747 and is 299 wide, so design x 897 is its middle, column 150 of
        // the picture.
        const int x = 897 - funnel.getX();
        // Starting below any real alpha makes the first pixel count, and on a tie the upper row
        // stays.
        int brightestY = -1;
        float brightest = -1.0f;
        for (int y = 0; y < image.getHeight(); ++y)
            if (const float a = image.getPixelAt (x, y).getFloatAlpha(); a > brightest)
            {
                brightest = a;
                brightestY = y;
            }
        const float designY = (float)(brightestY + funnel.getY());
        // Ten bands of 50.3 fill the 503 units from 1029 up to 526; band 4 reaches from 827.8 up
        // to 777.5.
        const float bandBottom = 1029.0f - 50.3f * (float)level;
        EXPECT_GT (designY, bandBottom - 50.3f) << level;
        EXPECT_LT (designY, bandBottom) << level;
        EXPECT_GT (brightest, 0.9f);

        funnel.dimmed = true;
        const auto faint = funnel.createComponentSnapshot (funnel.getLocalBounds());
        // Each layer is drawn at 35 % of its alpha; stacked, they cover more than that.
        EXPECT_LT (totalAlpha (faint), 0.7 * totalAlpha (image)) << level;
    }
}
} // namespace
