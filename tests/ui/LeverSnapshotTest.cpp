// Writes pictures of the levers, funnels, displays and the level meter on the panel into
// <build>/tests/snapshots, at pixel scale 1 and 2, dimmed and not, for looking at them.

#include "ui/Funnel.h"
#include "ui/Joystick.h"
#include "ui/LevelMeter.h"
#include "ui/Palette.h"
#include "ui/SegmentDisplay.h"

#include "support/SyntheticMouse.h"

#include <gtest/gtest.h>

namespace
{
using namespace sv::ui;

// With programField the field starts at 0, spans five places and is left-aligned, so it suits a
// count of 1. Otherwise field i starts at 3 * i and spans three: a count of 3 gives starts 0, 3
// and 6, which fills the nine places of the widest display.
std::vector<SegmentDisplay::Field> valueFields (int count, bool programField = false)
{
    std::vector<SegmentDisplay::Field> list;
    for (int i = 0; i < count; ++i)
    {
        SegmentDisplay::Field f;
        f.first = programField ? 0 : 3 * i;
        f.count = programField ? 5 : 3;
        f.alignLeft = programField;
        list.push_back (std::move (f));
    }
    return list;
}

// Stands in for the editor: it owns the widgets and places them by one scale. The constructor
// gives no bounds, so layout() must run before a picture is taken.
struct Panel : juce::Component
{
    Panel()
    {
        // The x positions pair with the funnels by index, so funnels[1] and joys[1] belong
        // together, which the cropped pictures rely on.
        constexpr float joyX[] = {897.0f, 1198.0f, 1431.0f, 1722.0f, 2004.0f, 2280.0f};
        for (int i = 0; i < 6; ++i)
        {
            funnels.push_back (std::make_unique<Funnel> (i));
            joys.push_back (std::make_unique<Joystick> (images, joyX[i], 1167.0f, 193.0f, 193.0f));
        }
        displays.push_back (std::make_unique<SegmentDisplay> (juce::Rectangle<float> (273.0f, 160.0f, 434.0f, 151.0f),
                                                              5, valueFields (1, true)));
        displays.push_back (std::make_unique<SegmentDisplay> (juce::Rectangle<float> (755.0f, 160.0f, 285.0f, 151.0f),
                                                              3, valueFields (1)));
        displays.push_back (std::make_unique<SegmentDisplay> (juce::Rectangle<float> (1087.0f, 160.0f, 461.0f, 151.0f),
                                                              6, valueFields (2)));
        displays.push_back (std::make_unique<SegmentDisplay> (juce::Rectangle<float> (1588.0f, 160.0f, 828.0f, 151.0f),
                                                              9, valueFields (3)));
        // Children added later lie in front, so a joystick is painted over a funnel where the two
        // overlap.
        for (auto& f : funnels)
            addAndMakeVisible (*f);
        for (auto& j : joys)
            addAndMakeVisible (*j);
        for (auto& d : displays)
            addAndMakeVisible (*d);
        addAndMakeVisible (meter);

        // Levels are fractions from 0 to 1: the first funnel gets 1.0, the second about 0.01 and
        // the last about 0.33.
        const float steps[] = {7.0f / 7.0f, 10.0f / 999.0f, 8.0f / 10.0f, 9.0f / 15.0f, 8.0f / 15.0f, 3.0f / 9.0f};
        for (int i = 0; i < 6; ++i)
            funnels[(size_t)i]->setLevel (steps[i]);
        displays[0]->setText (0, "SHT.RT");
        displays[1]->setText (0, "12");
        displays[2]->setText (0, "10");
        displays[2]->setText (1, "80");
        displays[3]->setText (0, "1.0");
        displays[3]->setText (1, "1.0");
        displays[3]->setText (2, "0.9");
        // A clock fixed at 0 keeps real time out of the meter's pictures. It is put in before
        // setLevel so that this call already uses it.
        meter.clock = [] { return 0.0; };
        meter.setLevel (1.0f, true, 6.0f); // three lights and OVL
        // Holds because paint() fills the whole area before it draws the image.
        setOpaque (true);
    }

    // Changes the funnels and displays only; joysticks and meter keep their look in both passes.
    void setDimmed (bool dim)
    {
        for (auto& f : funnels)
            f->dimmed = dim;
        for (auto& d : displays)
            d->dimmed = dim;
        repaint();
    }

    // The design is 3495 units wide and 1530 high. A width of 1398 gives a scale of 0.4 and a
    // height of 612.
    void layout (int width)
    {
        const float s = (float)width / 3495.0f;
        setBounds (0, 0, width, juce::roundToInt ((float)width / 3495.0f * 1530.0f));
        // Emptied before any widget takes the new scale, so no image from an earlier width is
        // picked up.
        images.clear();
        for (auto& f : funnels)
            f->applyScale (s);
        for (auto& j : joys)
            j->applyScale (s);
        for (auto& d : displays)
            d->applyScale (s);
        meter.applyScale (s);
    }

    // At a scale of 0.4 the main image covers 552 of the 612 pixels in height; the strip below it
    // keeps the bar colour.
    void paint (juce::Graphics& g) override
    {
        const float s = (float)getWidth() / 3495.0f;
        g.fillAll (sv::design::barColour);
        drawFitted (g, images, sv::layout::Image::main, {0.0f, 0.0f, 3495.0f * s, 1380.0f * s});
    }

    // Declared before the joysticks, which are constructed with it, so it is destroyed after them.
    ScaledImages images;
    std::vector<std::unique_ptr<Funnel>> funnels;
    std::vector<std::unique_ptr<Joystick>> joys;
    std::vector<std::unique_ptr<SegmentDisplay>> displays;
    LevelMeter meter;
};

bool writePng (const juce::Image& image, const juce::File& file)
{
    // FileOutputStream opens an existing file at its end, so without this a second run would
    // append its picture to the old one.
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}

TEST (Snapshots, LeversFunnelsDisplaysAndMeterOnThePanel)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile ("snapshots");
    ASSERT_TRUE (folder.createDirectory());

    Panel panel;
    panel.layout (1398);
    // No release follows, so the lever stays pushed; stopping its timer keeps callbacks from
    // moving it between pictures.
    sv::test::SyntheticMouse (*panel.joys[1]).press (30.0f, 5.0f); // the delay lever pushed up
    panel.joys[1]->stopTimer();

    for (const bool dim : {false, true})
    {
        panel.setDimmed (dim);
        for (const float pixelScale : {1.0f, 2.0f})
        {
            // Dimmed at scale 2 gives "-dimmed-x2.png", undimmed at scale 1 gives "-x1.png", so no
            // picture overwrites another.
            const auto suffix = juce::String (dim ? "-dimmed" : "") + "-x" + juce::String ((int)pixelScale) + ".png";
            const auto whole = panel.createComponentSnapshot (panel.getLocalBounds(), true, pixelScale);
            ASSERT_TRUE (whole.isValid());
            EXPECT_TRUE (writePng (whole, folder.getChildFile ("levers-panel" + suffix)));

            const struct
            {
                const char* name;
                juce::Component* widget;
            } widgets[] = {{"funnel-lever", panel.funnels[1].get()},
                           {"display-program", panel.displays[0].get()},
                           {"display-decay", panel.displays[3].get()},
                           {"meter", &panel.meter}};
            for (const auto& w : widgets)
            {
                // The crop is taken from the panel, not the widget, so it shows the background and
                // neighbours in an 8 pixel margin. The funnel's crop grows to take in its lever.
                auto area = w.widget->getBounds().expanded (8);
                if (w.widget == panel.funnels[1].get())
                    area = area.getUnion (panel.joys[1]->getBounds());
                const auto crop = panel.createComponentSnapshot (area, true, pixelScale);
                EXPECT_TRUE (writePng (crop, folder.getChildFile (juce::String ("levers-") + w.name + suffix)));
            }
        }
    }
}
} // namespace
