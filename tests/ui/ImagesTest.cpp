/*
 * Checks how panel pictures are decoded, cached, resampled and drawn, by comparing pixels exactly.
 * Expected bitmaps are either built by hand from raw 32-bit values or made by a second route,
 * through halveImage and juce::Graphics, and then compared with what ScaledImages returns.
 * ScaledImages hands out full-size sources and cached copies at a requested size, and drawFitted
 * picks that size from the area and the scale of the graphics context. The resource name tests
 * build only when SV_HAS_ASSETS is set.
 */
#include "ui/Images.h"

#if SV_HAS_ASSETS
#include "BinaryData.h"
#endif

#include <gtest/gtest.h>

#include <cstring>

namespace
{
using sv::layout::Image;

class ImagesTest : public ::testing::Test
{
protected:
    // GoogleTest makes a new fixture for each test, so JUCE is up before the test body starts and
    // stays up until the images local to that body are gone.
    juce::ScopedJuceInitialiser_GUI gui;
};

// Compares over the size of a only: b must cover that area shifted by offsetInB, and a larger b
// can still match. Tests that care about size check it separately.
bool samePixels (const juce::Image& a, const juce::Image& b, juce::Point<int> offsetInB = {})
{
    // Two null images count as different, so a failed fetch on both sides cannot pass as a match.
    if (!a.isValid() || !b.isValid())
        return false;
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (da.getPixelColour (x, y) != db.getPixelColour (x + offsetInB.x, y + offsetInB.y))
                return false;
    return true;
}

// Builds an ARGB image whose bytes are exactly the given values, row by row, so pixels needs width
// * height entries; in a 3 x 2 image, entry 3 is the first pixel of the second row. Copying the
// bytes avoids the premultiplying that setting a Colour would do.
juce::Image fixture (int width, int height, const std::vector<juce::uint32>& pixels)
{
    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            std::memcpy (data.getPixelPointer (x, y), &pixels[(size_t)(y * width + x)], 4);
    return image;
}

// Reads the four stored bytes back without turning them into an unpremultiplied Colour, so the
// image must have four bytes per pixel, as fixture's do.
juce::uint32 rawPixel (const juce::Image& image, int x, int y)
{
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    juce::uint32 p;
    std::memcpy (&p, data.getPixelPointer (x, y), 4);
    return p;
}

#if SV_HAS_ASSETS
TEST_F (ImagesTest, ResourcesAreNamedAndListedAsTheModuleExpects)
{
    // The order counts, as the list is compared index by index: it is by character code, with
    // capitals before small letters. Spaces and dots of the file names become underscores and
    // hyphens are dropped, so joy-mid.png is joymid_png.
    const char* const expected[] = {"E_In_png",           "E_Out_png",        "Knob_png",         "L_In_png",
                                    "L_Out_png",          "M_In_png",         "M_Out_png",        "N_In_png",
                                    "N_Out_png",          "Power_In_Off_png", "Power_In_On_png",  "Power_Out_In_png",
                                    "Power_Out_Off_png",  "S_In_png",         "S_Out_png",        "White_Fader_png",
                                    "Yellow_led_off_png", "joydown_png",      "joymid_png",       "joyup_png",
                                    "linked_png",         "main_png",         "red_fader_png",    "red_led_off_png",
                                    "red_led_on_png",     "unlinked_png",     "yellow_led_on_png"};
    // Stops the test on a different count, so the loop cannot read past a shorter list.
    ASSERT_EQ (BinaryData::namedResourceListSize, 27);
    for (int i = 0; i < 27; ++i)
    {
        EXPECT_STREQ (BinaryData::namedResourceList[i], expected[i]);
        int size = 0;
        EXPECT_NE (BinaryData::getNamedResource (expected[i], size), nullptr);
        EXPECT_GT (size, 4);
    }
    EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename ("joymid_png"), "joy-mid.png");
    EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename ("Yellow_led_off_png"), "Yellow led off.png");
}

TEST_F (ImagesTest, UnknownResourceNamesGiveNullAndSizeZero)
{
    // Starting from 123 shows that a failed lookup writes the zero itself.
    int size = 123;
    EXPECT_EQ (BinaryData::getNamedResource ("missing_png", size), nullptr);
    EXPECT_EQ (size, 0);
    size = 123;
    // Lookups take the resource name, not the file name, and are case sensitive.
    EXPECT_EQ (BinaryData::getNamedResource ("main.png", size), nullptr);
    EXPECT_EQ (size, 0);
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename ("joy-mid.png"), nullptr);
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename ("MAIN_PNG"), nullptr);
}
#endif

TEST_F (ImagesTest, EveryImageDecodesAtItsTableSize)
{
    sv::ui::ScaledImages images;
    for (int i = 0; i < sv::layout::imageCount; ++i)
    {
        // The enum value is also the index into the name and size tables, so the three must keep
        // the same order.
        const auto& image = images.source ((Image)i);
        ASSERT_TRUE (image.isValid()) << sv::layout::imageFileNames[(size_t)i];
        EXPECT_EQ (image.getWidth(), sv::layout::imageSizes[(size_t)i].width) << sv::layout::imageFileNames[(size_t)i];
        EXPECT_EQ (image.getHeight(), sv::layout::imageSizes[(size_t)i].height)
            << sv::layout::imageFileNames[(size_t)i];
    }
}

TEST_F (ImagesTest, SpritesHaveTransparentCornersAndThePanelIsOpaque)
{
    sv::ui::ScaledImages images;
    // Index 0 is left out, as the panel must be opaque and is checked below.
    for (int i = 1; i < sv::layout::imageCount; ++i)
    {
        const auto& image = images.source ((Image)i);
        const int r = image.getWidth() - 1, b = image.getHeight() - 1;
        for (const auto p : {juce::Point<int>{0, 0}, {r, 0}, {0, b}, {r, b}})
            EXPECT_EQ (image.getPixelAt (p.x, p.y).getAlpha(), 0)
                << sv::layout::imageFileNames[(size_t)i] << " at " << p.toString();
    }

    const auto& main = images.source (Image::main);
    const juce::Image::BitmapData data (main, juce::Image::BitmapData::readOnly);
    // Every seventh pixel each way keeps this quick on the large panel, and ASSERT stops at the
    // first miss instead of reporting thousands.
    for (int y = 0; y < main.getHeight(); y += 7)
        for (int x = 0; x < main.getWidth(); x += 7)
            ASSERT_EQ (data.getPixelColour (x, y).getAlpha(), 255) << x << ", " << y;
}

TEST_F (ImagesTest, EditorsShareOneDecodedSet)
{
    sv::ui::ScaledImages first;
    sv::ui::ScaledImages second;
    // Compares the identity of the pixel storage, not its content: equal pixels decoded twice
    // would fail.
    EXPECT_EQ (first.source (Image::main).getPixelData(), second.source (Image::main).getPixelData());
}

TEST_F (ImagesTest, CacheReturnsTheSameImageUntilCleared)
{
    sv::ui::ScaledImages images;
    const auto& first = images.get (Image::knob, 61, 61);
    ASSERT_TRUE (first.isValid());
    EXPECT_EQ (first.getWidth(), 61);
    EXPECT_EQ (first.getHeight(), 61);
    const auto* pixels = first.getPixelData();
    // A deep copy, since clear() drops the cached entry; first and pixels are not used after it.
    const auto copy = first.createCopy();

    EXPECT_EQ (&images.get (Image::knob, 61, 61), &first);
    EXPECT_EQ (images.get (Image::knob, 61, 61).getPixelData(), pixels);
    // Width and height both belong to the key, so one pixel of difference makes a separate entry,
    // and adding it must leave first in place.
    EXPECT_NE (&images.get (Image::knob, 61, 62), &first);

    images.clear();
    EXPECT_FALSE (images.isCached (Image::knob, 61, 61));
    const auto& rebuilt = images.get (Image::knob, 61, 61);
    EXPECT_TRUE (images.isCached (Image::knob, 61, 61));
    EXPECT_TRUE (samePixels (rebuilt, copy));
}

TEST_F (ImagesTest, NonPositiveSizesGiveNullImages)
{
    sv::ui::ScaledImages images;
    EXPECT_FALSE (images.get (Image::knob, 0, 10).isValid());
    EXPECT_FALSE (images.get (Image::knob, 10, 0).isValid());
    EXPECT_FALSE (images.get (Image::knob, -3, -3).isValid());
    EXPECT_FALSE (sv::ui::resampleImage ({}, 10, 10).isValid());
}

TEST_F (ImagesTest, HalvingAveragesEachByteOfTwoByTwoBlocksRoundingDown)
{
    // 3 x 2: the odd last column is dropped (W / 2 = 1).
    const auto image = fixture (3, 2, {0x01010101u, 0x01010102u, 0xffffffffu, 0x01020202u, 0x02020202u, 0xffffffffu});
    const auto half = sv::ui::halveImage (image);
    ASSERT_EQ (half.getWidth(), 1);
    ASSERT_EQ (half.getHeight(), 1);
    // Per byte: (1+1+2+2+2)/4 = 1 for the low byte's neighbours... spelled out:
    // byte 0: 1,2,2,2 -> 7+2 = 9 / 4 = 2; byte 1: 1,1,2,2 -> 8/4 = 2; byte 2: 1,1,2,2 -> 2; byte 3: 1,1,1,2 -> 7/4 = 1.
    EXPECT_EQ (rawPixel (half, 0, 0), 0x01020202u);

    // 1 x 3: a one-pixel-wide image stays one pixel wide and repeats its last column.
    const auto thin = sv::ui::halveImage (fixture (1, 3, {0x04040404u, 0x08080808u, 0xffffffffu}));
    // Per byte (4 + 4 + 8 + 8) / 4 = 6; the odd third row of 0xff is dropped.
    ASSERT_EQ (thin.getWidth(), 1);
    ASSERT_EQ (thin.getHeight(), 1);
    EXPECT_EQ (rawPixel (thin, 0, 0), 0x06060606u);
}

TEST_F (ImagesTest, ResamplingHalvesWhileTwiceTheSizeThenStretchesOnce)
{
    sv::ui::ScaledImages images;
    const auto& main = images.source (Image::main);
    const auto once =
        sv::ui::halveImage (juce::SoftwareImageType().convert (main.convertedToFormat (juce::Image::ARGB)));
    ASSERT_EQ (once.getWidth(), 1747);
    ASSERT_EQ (once.getHeight(), 690);
    // Both sides must be at least twice the target to halve again: for 873 x 345, 1747 >= 1746 and
    // 690 >= 690 just allow it.
    const auto twice = sv::ui::halveImage (once);
    ASSERT_EQ (twice.getWidth(), 873);
    ASSERT_EQ (twice.getHeight(), 345);

    // 873 x 345: halved twice, then drawn at the same size, which copies.
    EXPECT_TRUE (samePixels (images.get (Image::main, 873, 345), twice));

    // 874 x 345: halved once (1747 < 2 * 874), then stretched from 1747 x 690.
    juce::Image expected (juce::Image::ARGB, 874, 345, true);
    {
        // The inner scope ends the Graphics before expected is read, so the drawing is complete.
        juce::Graphics g (expected);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImage (once, 0, 0, 874, 345, 0, 0, 1747, 690);
    }
    EXPECT_TRUE (samePixels (images.get (Image::main, 874, 345), expected));
}

TEST_F (ImagesTest, DrawFittedCentresAndKeepsDevicePixelsAtScaleOneAndTwo)
{
    sv::ui::ScaledImages images;
    for (const int c : {1, 2})
    {
        juce::Image target (juce::Image::ARGB, 200 * c, 100 * c, true, juce::SoftwareImageType());
        {
            juce::Graphics g (target);
            // One logical unit becomes c device pixels, so at scale 2 the knob must be fetched at
            // 200 x 200, not stretched from 100 x 100.
            g.addTransform (juce::AffineTransform::scale ((float)c));
            sv::ui::drawFitted (g, images, Image::knob, {0.0f, 0.0f, 200.0f, 100.0f});
        }
        // 153 x 153 into 200 x 100: drawn 100 x 100, 50 from the left.
        const auto& knob = images.get (Image::knob, 100 * c, 100 * c);
        EXPECT_TRUE (samePixels (knob, target.getClippedImage ({50 * c, 0, 100 * c, 100 * c}).createCopy()))
            << "scale " << c;
        // The pixel just left of the knob at mid-height stays clear, which a fractional offset
        // would smear.
        EXPECT_EQ (target.getPixelAt (50 * c - 1, 50 * c).getAlpha(), 0);
    }
}

TEST_F (ImagesTest, DrawFittedIntoAnEmptyAreaFetchesOnePixel)
{
    sv::ui::ScaledImages images;
    juce::Image target (juce::Image::ARGB, 10, 10, true);
    juce::Graphics g (target);
    sv::ui::drawFitted (g, images, Image::knob, {3.0f, 3.0f, 0.0f, 0.0f});
    // The fetched size is held to at least one pixel, since a size of zero would give a null
    // image.
    EXPECT_TRUE (images.isCached (Image::knob, 1, 1));
}
} // namespace
