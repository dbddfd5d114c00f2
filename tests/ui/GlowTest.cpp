#include "ui/Glow.h"

#include <gtest/gtest.h>

namespace
{
juce::Image shape()
{
    juce::Image image (juce::Image::SingleChannel, 220, 160, true);
    juce::Graphics g (image);
    g.setColour (juce::Colours::white);
    g.fillEllipse (80.0f, 60.0f, 60.0f, 40.0f);
    g.fillRect (40, 30, 6, 90); // a thin bar: the blur's shape shows most on narrow things
    return image;
}

juce::Image juceShadow (const juce::Image& source, int radius)
{
    juce::Image out (juce::Image::ARGB, source.getWidth(), source.getHeight(), true);
    juce::Graphics g (out);
    juce::DropShadow (juce::Colours::white, radius, {0, 0}).drawForImage (g, source);
    return out;
}

// The glows blur with three box passes in place of JUCE's drop shadow, whose time grows with the
// radius; where that one spreads as its radius says, the two must look the same.
TEST (Glow, BlurMatchesJucesDropShadow)
{
    const auto source = shape();
    for (const int radius : {5, 8, 12}) // the smallest glows of the panel are radius 5
    {
        const auto reference = juceShadow (source, radius);
        auto blurred = source.createCopy();
        sv::ui::blurAlpha (blurred, radius);

        int worst = 0;
        double sumReference = 0.0, sumBlurred = 0.0;
        for (int y = 0; y < source.getHeight(); ++y)
            for (int x = 0; x < source.getWidth(); ++x)
            {
                const int a = reference.getPixelAt (x, y).getAlpha();
                const int b = blurred.getPixelAt (x, y).getAlpha();
                worst = std::max (worst, std::abs (a - b));
                sumReference += a;
                sumBlurred += b;
            }
        EXPECT_LE (worst, 8) << "radius " << radius;
        EXPECT_NEAR (sumBlurred / sumReference, 1.0, 0.02) << "radius " << radius;
    }
}

// JUCE's drop shadow runs 2 x radius rounded three-tap means; past a radius of about 20 the rounding
// stops it spreading (its variance stays near 25 pixels squared). The glows keep the variance the
// radius asks for, 4 x radius / 3.
TEST (Glow, LargeRadiiKeepSpreading)
{
    for (const int radius : {20, 60, 100, 200})
    {
        juce::Image image (juce::Image::SingleChannel, 1400, 300, true);
        {
            juce::Graphics g (image);
            g.setColour (juce::Colours::white);
            g.fillRect (698, 0, 4, 300);
        }
        sv::ui::blurAlpha (image, radius);
        double sum = 0.0, moment = 0.0;
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const double a = image.getPixelAt (x, 150).getAlpha();
            const double d = x - 699.5;
            sum += a;
            moment += a * d * d;
        }
        const double variance = moment / sum - 1.25; // less the bar's own
        EXPECT_NEAR (variance / (4.0 * radius / 3.0), 1.0, 0.08) << "radius " << radius;
    }
}

TEST (Glow, BlurOfTinyAndEmptyImagesStaysInside)
{
    for (const auto size : {juce::Point<int> (1, 1), juce::Point<int> (2, 7), juce::Point<int> (9, 1)})
    {
        juce::Image image (juce::Image::SingleChannel, size.x, size.y, true);
        image.setPixelAt (0, 0, juce::Colours::white);
        sv::ui::blurAlpha (image, 50);
        EXPECT_LE (image.getPixelAt (0, 0).getAlpha(), 255);
    }
    juce::Image none;
    sv::ui::blurAlpha (none, 10);
    EXPECT_FALSE (none.isValid());
}
} // namespace
