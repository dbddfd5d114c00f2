/*
 * Paints the parameter controls into images and checks the result by its pixels. A fixture owns
 * the JUCE start-up, a parameter host, an image cache and one value bubble; a test builds controls
 * on these, puts them on a panel and scales them before it takes a snapshot. The first test also
 * writes PNG files to look at. The other two use a panel without its picture, so the alpha they
 * read comes from the control: one compares a fader cap with a separately rendered sprite, the
 * other compares the width arc with a calculated blend.
 */
#include "ui/ParameterControls.h"

#include "params/ValueText.h"
#include "support/ParameterHost.h"
#include "ui/Palette.h"

#include <gtest/gtest.h>

namespace
{
using sv::layout::Image;

/** Stands in for the editor: the panel image above the bar colour. */
struct Panel : juce::Component
{
    explicit Panel (sv::ui::ScaledImages& cache, bool drawPanel) : images (cache), withPanel (drawPanel) {}

    void paint (juce::Graphics& g) override
    {
        if (!withPanel)
            return;
        g.fillAll (sv::design::barColour);
        // The picture is fitted to the width alone: at 1398 pixels s is 0.4, so it takes 552 of
        // the panel's 612 rows and the bar colour shows in the 60 below.
        const float s = (float)getWidth() / 3495.0f;
        sv::ui::drawFitted (g, images, Image::main, {0.0f, 0.0f, 3495.0f * s, 1380.0f * s});
    }

    sv::ui::ScaledImages& images;
    bool withPanel;
};

juce::File snapshotFolder()
{
    auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                      .getParentDirectory()
                      .getChildFile ("snapshots");
    folder.createDirectory();
    return folder;
}

void writePng (const juce::Image& image, const juce::String& name)
{
    auto file = snapshotFolder().getChildFile (name);
    // A juce::FileOutputStream appends to a file that exists, so without this a second run would
    // put its PNG behind the old one.
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk()) << file.getFullPathName();
    juce::PNGImageFormat().writeImageToStream (image, out);
}

class ControlSnapshotTest : public ::testing::Test
{
protected:
    juce::RangedAudioParameter& parameter (const char* id) { return *host.tree.getParameter (id); }

    // Declared first, so JUCE is running before the other members are built and until they are
    // destroyed.
    juce::ScopedJuceInitialiser_GUI gui;
    sv::test::ParameterHost host;
    sv::ui::ScaledImages images;
    sv::ui::ValueBubble bubble;
};

TEST_F (ControlSnapshotTest, EveryControlKindDrawsAtPixelScalesOneAndTwo)
{
    Panel panel (images, true);
    panel.setSize (1398, 612);
    const float s = 1398.0f / 3495.0f;

    sv::ui::Fader mix (images, Image::redFader, 2684.0f, 545.0f, 1185.0f, parameter ("mix"), bubble,
                       sv::params::mixText);
    sv::ui::Fader input (images, Image::whiteFader, 2996.0f, 218.0f, 1238.0f, parameter ("inputGain"), bubble,
                         sv::params::gainText);
    sv::ui::Fader output (images, Image::whiteFader, 3307.0f, 218.0f, 1238.0f, parameter ("outputGain"), bubble,
                          sv::params::gainText);
    sv::ui::PanKnob pan (images, parameter ("pan"), bubble, sv::params::panText);
    sv::ui::WidthKnob width ({1900.0f, 1390.0f, 140.0f, 130.0f}, parameter ("stereoWidth"), bubble,
                             sv::params::widthText, "WIDTH");
    // Shares its parameter with the knob before it and is disabled further down, so both states
    // appear at the same value in one picture.
    sv::ui::WidthKnob widthOff ({2100.0f, 1390.0f, 140.0f, 130.0f}, parameter ("stereoWidth"), bubble,
                                sv::params::widthText, "WIDTH");
    sv::ui::DesignComponent* controls[] = {&mix, &input, &output, &pan, &width, &widthOff};
    for (auto* c : controls)
    {
        panel.addAndMakeVisible (c);
        c->applyScale (s);
    }
    widthOff.setEnabled (false);
    // Added last, to lie above the controls, and hidden until a value change makes it appear.
    panel.addChildComponent (bubble);

    input.setNormalised (1.0f);
    output.setNormalised (0.0f);
    pan.setNormalised (0.25f); // turned 75 degrees left
    width.setNormalised (0.6f);
    mix.setNormalised (0.5f); // the bubble shows over the mix fader
    ASSERT_TRUE (bubble.isVisible());

    for (const float scale : {1.0f, 2.0f})
    {
        const auto shot = panel.createComponentSnapshot (panel.getLocalBounds(), true, scale);
        ASSERT_EQ (shot.getWidth(), juce::roundToInt (1398.0f * scale));
        const auto suffix = "_x" + juce::String ((int)scale) + ".png";
        writePng (shot, "panel" + suffix);

        // Control bounds are in panel units, so they are multiplied by the pixel scale, grown to
        // whole pixels and cut off at the picture's edge before the copy.
        const auto crop = [&] (juce::Rectangle<int> area, const char* name)
        {
            const auto scaled =
                (area.toFloat() * scale).getSmallestIntegerContainer().getIntersection (shot.getBounds());
            writePng (shot.getClippedImage (scaled), juce::String (name) + suffix);
        };
        crop (mix.getBounds().getUnion (bubble.getBounds()).expanded (10), "fader_mix");
        crop (input.getBounds().getUnion (output.getBounds()).expanded (10), "fader_gains");
        crop (pan.getBounds().expanded (10), "knob_pan");
        crop (width.getBounds().getUnion (widthOff.getBounds()).expanded (10), "knob_width");

        // A cap is drawn where its value puts it: the top of the INPUT cap (value 1) is at design 218 - 105.5.
        const int capTop = juce::roundToInt ((218.0f - 105.5f) * s * scale);
        // With s = 0.4 the column is 1198 at pixel scale 1 and 2397 at 2, and capTop is 45 and 90.
        // The 105.5 taken off above is half the cap's height of 211.
        const int capX = juce::roundToInt (2996.0f * s * scale);
        EXPECT_EQ (shot.getPixelAt (capX, capTop + 2).getAlpha(), 255);
    }
}

// Renders the cap a second time as a sprite of its own and requires identical pixels at the
// rounded position. A cap drawn between pixels would have blended edges and fail the exact
// comparison.
TEST_F (ControlSnapshotTest, FaderCapsLandOnWholeDevicePixels)
{
    Panel panel (images, false);
    panel.setSize (1748, 766); // whole device sizes at every pixel scale, so the snapshot scales x and y alike
    // The fader's left edge, 1463, is odd: its origin falls between device pixels at scale 1.5.
    const float s = 0.5f;

    sv::ui::Fader fader (images, Image::whiteFader, 2996.0f, 218.0f, 1238.0f, parameter ("inputGain"), bubble,
                         sv::params::gainText);
    panel.addAndMakeVisible (fader);
    fader.applyScale (s);
    ASSERT_EQ (fader.getX(), 1463);

    for (const float c : {1.0f, 1.5f, 2.0f})
        for (const float v : {0.0f, 0.3f, 0.7431f, 1.0f})
        {
            SCOPED_TRACE (testing::Message() << "pixel scale " << c << " value " << v);
            parameter ("inputGain").setValueNotifyingHost (v);
            const auto shot = panel.createComponentSnapshot (panel.getLocalBounds(), true, c);

            const float scale = fader.scale;
            // At fader scale 0.5 the 100 by 211 cap becomes 50 by 106, 75 by 158 and 100 by 211
            // device pixels for the three pixel scales; roundToInt takes 105.5 to the even 106.
            const int w = juce::roundToInt (100.0f * scale * c);
            const int h = juce::roundToInt (211.0f * scale * c);
            sv::ui::ShadowedSprite reference;
            const auto sprite =
                reference.get (images, Image::whiteFader, w, h, sv::design::faderShadow, (float)w / 100.0f, 1.0f, 1.0f);
            const auto cap = fader.capRect (v);
            // The sprite has a margin for the shadow around the cap, so its corner lies that far
            // up and left of the rounded cap corner.
            const int px = (int)std::lround (cap.getX() * scale * c) - sprite.margin;
            const int py = (int)std::lround (cap.getY() * scale * c) - sprite.margin;

            const juce::Image::BitmapData shotData (shot, juce::Image::BitmapData::readOnly);
            const juce::Image::BitmapData spriteData (sprite.image, juce::Image::BitmapData::readOnly);
            int differing = 0;
            for (int y = 0; y < sprite.image.getHeight(); ++y)
                for (int x = 0; x < sprite.image.getWidth(); ++x)
                    if (shotData.getPixelColour (px + x, py + y) != spriteData.getPixelColour (x, y))
                        ++differing;
            EXPECT_EQ (differing, 0);
            EXPECT_EQ (shotData.getPixelColour (px - 1, py + sprite.margin + 5).getAlpha(), 0);
        }
}

TEST_F (ControlSnapshotTest, WidthKnobDrawsTheValueArcOnlyAboveZeroAndFaintWhenDisabledOrDimmed)
{
    Panel panel (images, false);
    panel.setSize (1398, 612);
    const float s = 0.4f;
    sv::ui::WidthKnob knob ({1900.0f, 1390.0f, 140.0f, 130.0f}, parameter ("stereoWidth"), bubble,
                            sv::params::widthText, "WIDTH");
    panel.addAndMakeVisible (knob);
    knob.applyScale (s);

    // A point on the arc just past its start (7.30 on a clock face), clockwise from twelve.
    const float angle = 1.25f * juce::MathConstants<float>::pi + 0.3f;
    const float scale = 2.0f;
    // The arc's centre is 50 units below the top, not at half the height. With s = 0.4 it is (788,
    // 576), the radius is 15.2, and the tested point comes to device pixel (1549, 1166).
    const juce::Point<float> centre ((1900.0f + 70.0f) * s, (1390.0f + 50.0f) * s);
    const auto onArc = (centre + juce::Point<float> (std::sin (angle), -std::cos (angle)) * (38.0f * s)) * scale;

    const auto alphaOnArc = [&] (float v, bool enabled, bool dimmed)
    {
        parameter ("stereoWidth").setValueNotifyingHost (v);
        knob.setEnabled (enabled);
        knob.dimmed = dimmed;
        const auto shot = panel.createComponentSnapshot (panel.getLocalBounds(), true, scale);
        return shot.getPixelAt (juce::roundToInt (onArc.x), juce::roundToInt (onArc.y)).getAlpha();
    };

    // The track and the three strokes of the value arc, each at its alpha times a, laid over one another.
    const auto layered = [] (double a)
    { return 255.0 * (1.0 - (1.0 - 0.3 * a) * (1.0 - 0.14 * a) * (1.0 - 0.3 * a) * (1.0 - 0.95 * a)); };

    const int track = alphaOnArc (0.0f, true, false);
    EXPECT_NEAR (track, 0.3 * 255, 3); // the track alone
    EXPECT_NEAR (alphaOnArc (0.00005f, true, false), track, 1);
    EXPECT_NEAR (alphaOnArc (0.5f, true, false), layered (1.0), 3);
    EXPECT_NEAR (alphaOnArc (0.5f, false, false), layered (0.3), 3);
    EXPECT_NEAR (alphaOnArc (0.5f, true, true), layered (0.35), 3);
    // Both factors multiply: 0.35 * 0.3 = 0.105, which leaves an alpha of about 43, against 110
    // for disabled and 125 for dimmed alone.
    EXPECT_NEAR (alphaOnArc (0.5f, false, true), layered (0.35 * 0.3), 3);
    EXPECT_NEAR (alphaOnArc (0.0f, false, false), 0.3 * 0.3 * 255, 3);
}
} // namespace
