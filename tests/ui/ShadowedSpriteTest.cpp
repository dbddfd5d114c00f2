/*
 * Tests the sprite that joins a scaled control image to its drop shadow, from bare geometry to
 * finished pixels. The geometry test calls a static function and needs no fixture; the tests that
 * request a sprite use the fixture's image cache, from which get() takes the scaled picture.
 * Comparing a sprite with that same cache shows where the picture sits inside the margin and
 * whether the cached original stayed unaltered. The colour function is also tested directly, on
 * tiny images whose results can be worked out by hand.
 */
#include "ui/ShadowedSprite.h"

#include <gtest/gtest.h>

namespace
{
using sv::layout::Image;
using sv::ui::ShadowedSprite;

class ShadowedSpriteTest : public ::testing::Test
{
protected:
    // Declared before the images, so JUCE is running before the cache is built and shuts down
    // after it is destroyed.
    juce::ScopedJuceInitialiser_GUI gui;
    sv::ui::ScaledImages images;
};

// Returns the stored premultiplied word, which makes comparisons exact to the bit; getPixelAt
// would convert back to straight colour and round. The cast does no check, so the image must hold
// ARGB pixels.
juce::uint32 raw (const juce::Image& image, int x, int y)
{
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    return ((const juce::PixelARGB*)data.getPixelPointer (x, y))->getNativeARGB();
}

// An input shadow and scale with the geometry expected from them. In each row of the table the
// margin equals the offset rounded up, plus the radius, plus 2: the first row gives 4 + 1 + 2 = 7.
// The shift is the offset rounded to the nearest pixel, so 1.6122 gives 2.
struct GeometryCase
{
    sv::design::Shadow shadow;
    float pixelsPerUnit;
    float offset;
    int shift;
    int radius;
    int margin;
};

TEST (ShadowGeometry, OffsetRadiusAndMarginFollowThePixelDensity)
{
    const GeometryCase cases[] = {
        {sv::design::knobShadow, 1.0f, 3.3234f, 3, 1, 7},  // the pan knob at 153 x 153
        {sv::design::faderShadow, 0.4f, 1.6122f, 2, 1, 5}, // a fader cap at 40 x 84
        {sv::design::faderShadow, 1.2f, 4.8366f, 5, 2, 9}, // a fader cap at 120 x 253
        {sv::design::knobShadow, 2.0f, 6.6467f, 7, 2, 11},
        {{5.7f, 0.1f}, 0.4f, 1.6122f, 2, 1, 5}, // blur rounding to 0 still gives radius 1
        {{0.0f, 0.0f}, 1.0f, 0.0f, 0, 1, 3},
    };
    for (const auto& c : cases)
    {
        const auto g = ShadowedSprite::geometry (c.shadow, c.pixelsPerUnit);
        // The expected offsets are written to four decimals, hence the tolerance; the whole-pixel
        // values must match exactly.
        EXPECT_NEAR (g.offset, c.offset, 1.0e-3f) << c.pixelsPerUnit;
        EXPECT_EQ (g.shift, c.shift) << c.pixelsPerUnit;
        EXPECT_EQ (g.radius, c.radius) << c.pixelsPerUnit;
        EXPECT_EQ (g.margin, c.margin) << c.pixelsPerUnit;
    }
    // The constant is the float 0.7071, not the square root of one half.
    EXPECT_EQ (ShadowedSprite::geometry ({4.7f, 0.4f}, 1.0f).offset, 0.7071f * 4.7f);
}

// A request to get() and the margin it must report; the sprite grows by that margin on both sides
// of each axis, so 153 pixels become 153 + 2 * 7 = 167.
struct SpriteCase
{
    Image image;
    int width;
    int height;
    sv::design::Shadow shadow;
    float pixelsPerUnit;
    int margin;
};

TEST_F (ShadowedSpriteTest, SpriteHoldsTheScaledImageWithItsShadowToTheLowerRightOnly)
{
    const SpriteCase cases[] = {
        {Image::knob, 153, 153, sv::design::knobShadow, 1.0f, 7},
        {Image::redFader, 40, 84, sv::design::faderShadow, 0.4f, 5},
        {Image::whiteFader, 80, 169, sv::design::faderShadow, 0.8f, 7},
        {Image::whiteFader, 120, 253, sv::design::faderShadow, 1.2f, 9},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "image " << (int)c.image << " at " << c.width << " x " << c.height);
        // A new sprite for each case, so no result can come from the previous case's cached image.
        ShadowedSprite sprite;
        const auto result = sprite.get (images, c.image, c.width, c.height, c.shadow, c.pixelsPerUnit, 1.0f, 1.0f);
        ASSERT_EQ (result.margin, c.margin);
        ASSERT_EQ (result.image.getWidth(), c.width + 2 * c.margin);
        ASSERT_EQ (result.image.getHeight(), c.height + 2 * c.margin);

        const auto& scaled = images.get (c.image, c.width, c.height);
        const int p = c.margin;
        int opaque = 0;
        // Only fully opaque pixels are compared, because a translucent edge pixel lets the shadow
        // beneath it show through and so differs from the scaled image.
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                if (scaled.getPixelAt (x, y).getAlpha() == 255)
                {
                    ++opaque;
                    ASSERT_EQ (raw (result.image, x + p, y + p), raw (scaled, x, y)) << x << ", " << y;
                }
        // Guards against an empty comparison: with no opaque pixels the loop above would pass
        // without checking anything.
        EXPECT_GT (opaque, c.width * c.height / 2);

        // Nothing above or left of the control; shadow below and right of it, at most half black.
        int maxBelow = 0, maxRight = 0;
        for (int y = 0; y < result.image.getHeight(); ++y)
            for (int x = 0; x < result.image.getWidth(); ++x)
            {
                const int alpha = result.image.getPixelAt (x, y).getAlpha();
                // The shadow's shift must outweigh its blur here; a shadow spreading up or left
                // would leave alpha in these strips.
                if (x < p || y < p)
                    ASSERT_EQ (alpha, 0) << x << ", " << y;
                if (y >= p + c.height)
                    maxBelow = std::max (maxBelow, alpha);
                if (x >= p + c.width)
                    maxRight = std::max (maxRight, alpha);
            }
        // The lower bounds prove that a clearly visible shadow reaches past the control, and the
        // upper ones cap it at 128 of 255.
        EXPECT_GT (maxBelow, 0x40);
        EXPECT_GT (maxRight, 0x40);
        EXPECT_LE (maxBelow, 0x80);
        EXPECT_LE (maxRight, 0x80);
    }
}

TEST_F (ShadowedSpriteTest, ColourPassWorksOnAPrivateCopyAndOnlyOnce)
{
    // A juce::Image copy shares its pixels, so without createCopy the later check would compare
    // the cached image with itself.
    const auto before = images.get (Image::knob, 61, 61).createCopy();
    ShadowedSprite sprite;
    const auto first = sprite.get (images, Image::knob, 61, 61, sv::design::knobShadow, 61.0f / 153.0f, 0.86f, 1.1f);
    // The address of the pixel storage identifies the sprite. It stays valid, and cannot be reused
    // by a newly built sprite, because first holds a reference to it until the test ends.
    const auto* firstPixels = first.image.getPixelData();

    const auto& scaled = images.get (Image::knob, 61, 61);
    int changed = 0;
    for (int y = 0; y < 61; ++y)
        for (int x = 0; x < 61; ++x)
        {
            ASSERT_EQ (raw (scaled, x, y), raw (before, x, y)) << "the cached scaled image was altered";
            if (scaled.getPixelAt (x, y).getAlpha() == 255 &&
                raw (first.image, x + first.margin, y + first.margin) != raw (scaled, x, y))
                ++changed;
        }
    EXPECT_GT (changed, 61 * 61 / 2) << "the colour pass did not reach the sprite";

    // The key is the image and the size: another shadow or colour alone returns the first sprite.
    const auto again = sprite.get (images, Image::knob, 61, 61, {40.0f, 9.0f}, 3.0f, 1.0f, 1.0f);
    EXPECT_EQ (again.image.getPixelData(), firstPixels);
    EXPECT_EQ (again.margin, first.margin);

    // One pixel more in each direction changes the key, so the sprite is rebuilt and its stored
    // width follows.
    const auto bigger = sprite.get (images, Image::knob, 62, 62, sv::design::knobShadow, 62.0f / 153.0f, 0.86f, 1.1f);
    EXPECT_EQ (bigger.image.getWidth(), 62 + 2 * bigger.margin);
    EXPECT_EQ (sprite.width, 62);
}

TEST (ShadowedSpriteColours, ContrastAboutMidGreyThenBrightnessKeepsAlpha)
{
    juce::ScopedJuceInitialiser_GUI gui;
    juce::Image image (juce::Image::ARGB, 3, 1, true, juce::SoftwareImageType());
    image.setPixelAt (0, 0, juce::Colour::fromRGBA (200, 100, 0, 255));
    image.setPixelAt (1, 0, juce::Colour::fromRGBA (255, 255, 255, 255));
    image.setPixelAt (2, 0, juce::Colour::fromRGBA (0, 0, 0, 0));
    sv::ui::adjustBrightnessContrast (image, 0.86f, 1.1f);

    // 200/255 -> ((0.7843 - 0.5) * 1.1 + 0.5) * 0.86 = 0.6990 -> 178; 100 -> 0.3280 -> 84; 0 -> 0.
    EXPECT_EQ (image.getPixelAt (0, 0), juce::Colour::fromRGBA (178, 84, 0, 255));
    // White is stretched past 1 and darkened before the clamp: 1.05 * 0.86 = 0.903 -> 230.
    EXPECT_EQ (image.getPixelAt (1, 0), juce::Colour::fromRGBA (230, 230, 230, 255));
    // Only alpha is checked, since a fully transparent pixel has no meaningful colour once
    // premultiplied.
    EXPECT_EQ (image.getPixelAt (2, 0).getAlpha(), 0);

    juce::Image half (juce::Image::ARGB, 1, 1, true, juce::SoftwareImageType());
    // At alpha 128 the stored colour is premultiplied and loses precision, so the test asks only
    // that alpha comes through unchanged.
    half.setPixelAt (0, 0, juce::Colour::fromRGBA (200, 100, 0, 128));
    sv::ui::adjustBrightnessContrast (half, 0.86f, 1.1f);
    EXPECT_EQ (half.getPixelAt (0, 0).getAlpha(), 128);
}

TEST_F (ShadowedSpriteTest, AMissingImageGivesATransparentSpriteOfTheNewSize)
{
    ShadowedSprite sprite;
    // The cast value matches no image. With a margin of 5 the sprite must still measure 40 + 10 by
    // 84 + 10, without even a shadow.
    const auto result = sprite.get (images, (Image)99, 40, 84, sv::design::faderShadow, 0.4f, 1.0f, 1.0f);
    ASSERT_TRUE (result.image.isValid());
    EXPECT_EQ (result.image.getWidth(), 50);
    EXPECT_EQ (result.image.getHeight(), 94);
    for (int y = 0; y < 94; ++y)
        for (int x = 0; x < 50; ++x)
            ASSERT_EQ (result.image.getPixelAt (x, y).getAlpha(), 0);
}
} // namespace
