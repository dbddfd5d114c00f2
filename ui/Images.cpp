/*
 * Turns the embedded panel images into pictures at exact device-pixel sizes and draws them.
 * SourceAssets decodes each image once at its native size; drawFitted works out the size it needs
 * and asks the ScaledImages cache, where a miss goes through resampleImage and its repeated
 * halvings. A missing image travels along as a null image, and drawFitted then draws nothing.
 */
#include "ui/Images.h"

#if SV_HAS_ASSETS
#include "BinaryData.h"
#endif

#include <cmath>
#include <cstring>

namespace sv::ui
{
namespace
{
const char* findResource (const char* fileName, int& size)
{
    size = 0;
#if SV_HAS_ASSETS
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        // getNamedResource wants the generated identifier, so the file name is first matched to an
        // index shared by both tables.
        const char* original = BinaryData::originalFilenames[i];
        if (original != nullptr && std::strcmp (original, fileName) == 0)
            return BinaryData::getNamedResource (BinaryData::namedResourceList[i], size);
    }
#else
    juce::ignoreUnused (fileName);
#endif
    return nullptr;
}

// get() returns a reference, so a rejected request needs an object that outlives the call.
const juce::Image nullImage;
} // namespace

SourceAssets::SourceAssets()
{
    for (int i = 0; i < layout::imageCount; ++i)
    {
        int size = 0;
        if (const char* data = findResource (layout::imageFileNames[(size_t)i], size); data != nullptr && size > 4)
            images[(size_t)i] = juce::ImageFileFormat::loadFrom (data, (size_t)size);
    }
}

ScaledImages::ScaledImages() = default;

ScaledImages::~ScaledImages() = default;

bool ScaledImages::isCached (layout::Image image, int width, int height) const
{
    return cache.find ({(int)image, width, height}) != cache.end();
}

const juce::Image& ScaledImages::get (layout::Image image, int width, int height)
{
    const auto index = (int)image;
    if (index < 0 || index >= layout::imageCount || width <= 0 || height <= 0)
        return nullImage;

    const std::tuple<int, int, int> key{index, width, height};
    if (auto found = cache.find (key); found != cache.end())
        return found->second;

    // Map nodes stay put on insertion, so references handed out earlier survive this. A null
    // source is stored as a null result.
    return cache.emplace (key, resampleImage (source (image), width, height)).first->second;
}

juce::Image halveImage (const juce::Image& image)
{
    const int w = image.getWidth();
    const int h = image.getHeight();
    // Odd sides round down: width 5 gives 2 columns, read from source columns 0 to 3.
    const int nw = juce::jmax (1, w / 2);
    const int nh = juce::jmax (1, h / 2);
    juce::Image result (juce::Image::ARGB, nw, nh, false, juce::SoftwareImageType());

    const juce::Image::BitmapData src (image, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData dst (result, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < nh; ++y)
    {
        const int y0 = 2 * y;
        const int y1 = juce::jmin (2 * y + 1, h - 1);
        for (int x = 0; x < nw; ++x)
        {
            const int x0 = 2 * x;
            // The clamp takes effect when the source is one pixel wide: both samples are then
            // column 0.
            const int x1 = juce::jmin (2 * x + 1, w - 1);
            const juce::uint8* a = src.getPixelPointer (x0, y0);
            const juce::uint8* b = src.getPixelPointer (x1, y0);
            const juce::uint8* c = src.getPixelPointer (x0, y1);
            const juce::uint8* d = src.getPixelPointer (x1, y1);
            juce::uint8* out = dst.getPixelPointer (x, y);
            // Adding 2 rounds to the nearest value: bytes 1, 1, 2, 2 give (6 + 2) / 4 = 2. The
            // colours are premultiplied by alpha, so each byte can be averaged by itself.
            for (int k = 0; k < 4; ++k)
                out[k] = (juce::uint8) (((unsigned)a[k] + b[k] + c[k] + d[k] + 2u) / 4u);
        }
    }
    return result;
}

juce::Image resampleImage (const juce::Image& image, int width, int height)
{
    if (!image.isValid() || width <= 0 || height <= 0)
        return {};

    // halveImage reads four bytes per pixel, so the picture must be ARGB before the loop.
    auto current = juce::SoftwareImageType().convert (image.convertedToFormat (juce::Image::ARGB));
    // Both sides must be at least double: 3495 x 1380 wanted at 800 x 316 becomes 1747 x 690, then
    // 873 x 345, which is left to the stretch.
    while (current.getWidth() >= 2 * width && current.getHeight() >= 2 * height)
        current = halveImage (current);

    juce::Image result (juce::Image::ARGB, width, height, true);
    {
        juce::Graphics g (result);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImage (current, 0, 0, width, height, 0, 0, current.getWidth(), current.getHeight());
    }
    return result;
}

void drawFitted (juce::Graphics& g, ScaledImages& images, layout::Image image, juce::Rectangle<float> area)
{
    const double c = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto& src = images.source (image);
    const double sw = src.getWidth();
    const double sh = src.getHeight();

    double fx = 0.0, fy = 0.0, fw = sw, fh = sh;
    if (sw != 0.0 && sh != 0.0)
    {
        const double k = juce::jmin ((double)area.getWidth() / sw, (double)area.getHeight() / sh);
        fw = sw * k;
        fh = sh * k;
        fx = (double)area.getX() + ((double)area.getWidth() - fw) / 2.0;
        fy = (double)area.getY() + ((double)area.getHeight() - fh) / 2.0;
    }

    // Position and size are rounded to device pixels. A 193 x 193 image in a 96.5 x 100 area at
    // the origin, with c = 2, has k = 0.5 and fy = 1.75, so py = 4 and the size is 193 x 193.
    const auto px = (int)std::lround (c * fx);
    const auto py = (int)std::lround (c * fy);
    const int pw = juce::jmax (1, juce::roundToInt (fw * c));
    const int ph = juce::jmax (1, juce::roundToInt (fh * c));

    const auto& scaled = images.get (image, pw, ph);
    if (!scaled.isValid() || g.getClipBounds().isEmpty())
        return;

    // The offset is in device pixels; scaling by 1 / c after it cancels the context's own scale.
    g.drawImageTransformed (scaled,
                            juce::AffineTransform::translation ((float)px, (float)py).scaled ((float)(1.0 / c)));
}
} // namespace sv::ui
