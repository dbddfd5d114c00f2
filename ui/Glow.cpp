#include "ui/Glow.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace sv::ui
{
namespace
{
// Dividing by a box width: (x * reciprocal) >> 32 is exactly x / n while x * n < 2^32, which holds
// for every sum of bytes here (widths stay far below 4096).
struct Divider
{
    explicit Divider (unsigned n) : reciprocal (((std::uint64_t)1 << 32) / n + 1) {}
    juce::uint8 operator() (unsigned x) const { return (juce::uint8) (((std::uint64_t)x * reciprocal) >> 32); }
    std::uint64_t reciprocal;
};

// Box passes over a w x h plane of bytes: each value becomes the rounded mean of the `width`
// values centred on it along a row (horizontal) or a column, with zeros beyond the plane.
void boxRows (const juce::uint8* in, juce::uint8* out, int w, int h, int width)
{
    const int half = width / 2;
    const auto n = (unsigned)width;
    const Divider divide (n);
    for (int y = 0; y < h; ++y)
    {
        const juce::uint8* src = in + (size_t)y * (size_t)w;
        juce::uint8* dst = out + (size_t)y * (size_t)w;
        unsigned sum = 0;
        for (int x = 0; x < juce::jmin (half, w); ++x)
            sum += src[x];
        for (int x = 0; x < w; ++x)
        {
            if (x + half < w)
                sum += src[x + half];
            if (x - half - 1 >= 0)
                sum -= src[x - half - 1];
            dst[x] = divide (sum + n / 2u);
        }
    }
}

void boxColumns (const juce::uint8* in, juce::uint8* out, int w, int h, int width, std::vector<unsigned>& sums)
{
    const int half = width / 2;
    const auto n = (unsigned)width;
    const Divider divide (n);
    sums.assign ((size_t)w, 0u);
    const auto row = [in, w] (int y) { return in + (size_t)y * (size_t)w; };
    for (int y = 0; y < juce::jmin (half, h); ++y)
        for (int x = 0; x < w; ++x)
            sums[(size_t)x] += row (y)[x];
    for (int y = 0; y < h; ++y)
    {
        if (y + half < h)
            for (int x = 0; x < w; ++x)
                sums[(size_t)x] += row (y + half)[x];
        if (y - half - 1 >= 0)
            for (int x = 0; x < w; ++x)
                sums[(size_t)x] -= row (y - half - 1)[x];
        juce::uint8* dst = out + (size_t)y * (size_t)w;
        for (int x = 0; x < w; ++x)
            dst[x] = divide (sums[(size_t)x] + n / 2u);
    }
}

// The smallest rectangle holding every non-zero value of a single-channel image.
juce::Rectangle<int> nonZeroBounds (const juce::Image::BitmapData& bm)
{
    int left = bm.width, right = -1, top = bm.height, bottom = -1;
    for (int y = 0; y < bm.height; ++y)
    {
        const juce::uint8* line = bm.getLinePointer (y);
        for (int x = 0; x < bm.width; ++x)
            if (line[x] != 0)
            {
                left = juce::jmin (left, x);
                right = juce::jmax (right, x);
                top = juce::jmin (top, y);
                bottom = y;
            }
    }
    return right < 0 ? juce::Rectangle<int>() : juce::Rectangle<int> (left, top, right - left + 1, bottom - top + 1);
}

// Widths of three odd boxes whose variances add up to the given one.
std::array<int, 3> boxWidths (double variance)
{
    const double ideal = std::sqrt (4.0 * variance + 1.0);
    int lower = (int)std::floor (ideal);
    if (lower % 2 == 0)
        --lower;
    lower = juce::jmax (1, lower);
    const int upper = lower + 2;
    // m boxes of the lower width and 3 - m of the upper one.
    const double m = (12.0 * variance - 3.0 * lower * lower - 12.0 * lower - 9.0) / (-4.0 * lower - 4.0);
    const int lowerCount = juce::jlimit (0, 3, (int)std::lround (m));
    std::array<int, 3> widths{};
    for (int i = 0; i < 3; ++i)
        widths[(size_t)i] = i < lowerCount ? lower : upper;
    return widths;
}
} // namespace

GlowLayer::GlowLayer (int deviceWidth, int deviceHeight, float pixelScale)
    : image (juce::Image::ARGB, deviceWidth, deviceHeight, true), g (image)
{
    g.addTransform (juce::AffineTransform::scale (pixelScale));
}

juce::Point<int> glowPictureSize (const juce::Component& component, float pixelScale)
{
    return {juce::roundToInt ((float)component.getWidth() * pixelScale),
            juce::roundToInt ((float)component.getHeight() * pixelScale)};
}

void drawGlow (juce::Graphics& target, const juce::Image& picture, juce::Colour colour, float radius, float unitScale,
               float pixelScale)
{
    auto shadow = picture.convertedToFormat (juce::Image::SingleChannel);
    shadow.duplicateIfShared();
    const auto content = [&shadow]
    {
        const juce::Image::BitmapData bm (shadow, juce::Image::BitmapData::readOnly);
        return nonZeroBounds (bm);
    }();
    if (content.isEmpty())
        return;

    const int blur = juce::jmax (1, juce::roundToInt (radius * unitScale * pixelScale));
    const auto area = blurAlpha (shadow, blur);

    // Only the parts that hold anything are drawn: transparent pixels would change nothing.
    target.saveState();
    target.addTransform (juce::AffineTransform::scale (1.0f / pixelScale));
    target.setColour (colour);
    target.drawImageAt (shadow.getClippedImage (area), area.getX(), area.getY(), true);
    target.setOpacity (1.0f);
    target.drawImageAt (picture.getClippedImage (content), content.getX(), content.getY());
    target.restoreState();
}

juce::Rectangle<int> blurAlpha (juce::Image& image, int radius)
{
    if (!image.isValid() || image.getFormat() != juce::Image::SingleChannel || radius < 1)
        return {};
    radius = juce::jmin (radius, 100000);
    const juce::Image::BitmapData bm (image, juce::Image::BitmapData::readWrite);
    const auto content = nonZeroBounds (bm);
    if (content.isEmpty())
        return {};

    // JUCE's drop shadow runs 2 x radius passes of a three-tap mean, each of variance 2/3.
    const auto widths = boxWidths (4.0 * radius / 3.0);
    int reach = 0;
    for (const int w : widths)
        reach += w / 2;
    // Nothing spreads further than the three passes reach, so only that area is blurred.
    const auto area = content.expanded (reach).getIntersection ({bm.width, bm.height});
    const int w = area.getWidth();
    const int h = area.getHeight();

    std::vector<juce::uint8> a ((size_t)w * (size_t)h), b (a.size());
    for (int y = 0; y < h; ++y)
        std::memcpy (a.data() + (size_t)y * (size_t)w, bm.getPixelPointer (area.getX(), area.getY() + y), (size_t)w);

    for (const int width : widths)
    {
        boxRows (a.data(), b.data(), w, h, width);
        std::swap (a, b);
    }
    std::vector<unsigned> sums;
    for (const int width : widths)
    {
        boxColumns (a.data(), b.data(), w, h, width, sums);
        std::swap (a, b);
    }

    for (int y = 0; y < h; ++y)
        std::memcpy (bm.getPixelPointer (area.getX(), area.getY() + y), a.data() + (size_t)y * (size_t)w, (size_t)w);
    return area;
}

void drawPicture (juce::Graphics& g, const juce::Image& picture, float pixelScale)
{
    if (!picture.isValid() || g.getClipBounds().isEmpty())
        return;
    g.drawImageTransformed (picture, juce::AffineTransform::scale (1.0f / pixelScale));
}
} // namespace sv::ui
