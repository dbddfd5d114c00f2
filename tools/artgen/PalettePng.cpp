/*
 * Encodes an image as a PNG with at most 256 palette entries, keeping translucency. Pixels are
 * packed into premultiplied words and counted by distinct colour; up to 256 colours are kept
 * exactly, and more are reduced by median cut. The palette is then sorted, each distinct colour is
 * matched to its nearest entry, and the pixels become one-byte indices. The rows are compressed
 * with and without filtering, and the smaller result goes into the file. Sorting by packed value
 * underlies both the counting and the later lookup of pixels.
 */
#include "PalettePng.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace sv::artgen
{
namespace
{
// A colour packed as premultiplied r, g, b, a (r in the top byte).
using Packed = std::uint32_t;

// Channel 0 is red and 3 is alpha: for 0x11223344, channel 1 shifts by 16 and gives 0x22.
int channel (Packed p, int c) { return (int)((p >> (24 - 8 * c)) & 0xffu); }

// Nothing is masked, so each value must already lie in 0 to 255 or it would spill into its
// neighbours.
Packed pack (int r, int g, int b, int a)
{
    return ((Packed)r << 24) | ((Packed)g << 16) | ((Packed)b << 8) | (Packed)a;
}

// A distinct colour and the number of pixels that have it.
struct Entry
{
    Packed colour;
    std::uint64_t count;
};

// A half-open range of the entry list. The boxes never overlap and together cover the list, so
// sorting inside one leaves the others intact.
struct Box
{
    size_t begin;
    size_t end;
};

// Returns the channel with the largest spread and stores that spread in range. Starting at -1 lets
// channel 0 win even when the spread is 0, and ties keep the earlier channel.
int widestChannel (const std::vector<Entry>& entries, Box box, int& range)
{
    std::array<int, 4> lo{255, 255, 255, 255}, hi{0, 0, 0, 0};
    for (size_t i = box.begin; i < box.end; ++i)
        for (int c = 0; c < 4; ++c)
        {
            lo[(size_t)c] = std::min (lo[(size_t)c], channel (entries[i].colour, c));
            hi[(size_t)c] = std::max (hi[(size_t)c], channel (entries[i].colour, c));
        }
    int best = 0;
    range = -1;
    for (int c = 0; c < 4; ++c)
        if (hi[(size_t)c] - lo[(size_t)c] > range)
        {
            range = hi[(size_t)c] - lo[(size_t)c];
            best = c;
        }
    return best;
}

// Splits boxes of similar colours until there are maxColours of them or none can be split, then
// returns one average colour per box. The entries are reordered in place.
std::vector<Packed> medianCut (std::vector<Entry>& entries, size_t maxColours)
{
    std::vector<Box> boxes{{0, entries.size()}};
    while (boxes.size() < maxColours)
    {
        double bestScore = 0.0;
        size_t bestBox = boxes.size();
        for (size_t b = 0; b < boxes.size(); ++b)
        {
            // A box with a single colour cannot be divided.
            if (boxes[b].end - boxes[b].begin < 2)
                continue;
            int range = 0;
            widestChannel (entries, boxes[b], range);
            std::uint64_t population = 0;
            for (size_t i = boxes[b].begin; i < boxes[b].end; ++i)
                population += entries[i].count;
            // The square root lets a wide spread count against sheer area: range 40 over 10000
            // pixels scores 4000 and beats range 100 over 900 pixels, which scores 3000.
            const double score = (double)range * std::sqrt ((double)population);
            if (range > 0 && score > bestScore)
            {
                bestScore = score;
                bestBox = b;
            }
        }
        // No box was chosen, so the palette ends up smaller than the limit.
        if (bestBox == boxes.size())
            break;

        const Box box = boxes[bestBox];
        int range = 0;
        const int c = widestChannel (entries, box, range);
        std::sort (entries.begin() + (std::ptrdiff_t)box.begin, entries.begin() + (std::ptrdiff_t)box.end,
                   [c] (const Entry& a, const Entry& b)
                   {
                       const int ca = channel (a.colour, c), cb = channel (b.colour, c);
                       // Falling back to the packed value leaves no ties between distinct colours,
                       // so the order, and with it the output, does not depend on how std::sort
                       // treats equals.
                       return ca != cb ? ca < cb : a.colour < b.colour;
                   });
        std::uint64_t population = 0;
        for (size_t i = box.begin; i < box.end; ++i)
            population += entries[i].count;
        std::uint64_t running = 0;
        size_t split = box.begin + 1;
        // Cuts where half the pixels have been passed. Counts 5, 1, 1, 1 split after the first
        // entry, as 2 * 5 >= 8. Stopping before the last entry keeps both halves non-empty: counts
        // 1, 1, 1, 5 split after the third.
        for (size_t i = box.begin; i < box.end - 1; ++i)
        {
            running += entries[i].count;
            split = i + 1;
            if (2 * running >= population)
                break;
        }
        boxes[bestBox] = {box.begin, split};
        boxes.push_back ({split, box.end});
    }

    std::vector<Packed> palette;
    for (const auto& box : boxes)
    {
        // The average is weighted by pixel count, so common colours pull the entry towards
        // themselves.
        std::array<double, 4> sum{};
        double population = 0.0;
        for (size_t i = box.begin; i < box.end; ++i)
        {
            for (int c = 0; c < 4; ++c)
                sum[(size_t)c] += (double)channel (entries[i].colour, c) * (double)entries[i].count;
            population += (double)entries[i].count;
        }
        std::array<int, 4> mean{};
        for (int c = 0; c < 4; ++c)
            mean[(size_t)c] = (int)std::floor (sum[(size_t)c] / population + 0.5);
        const int a = mean[3];
        // Holds the rule of premultiplied colour that no channel exceeds alpha.
        palette.push_back (pack (std::min (mean[0], a), std::min (mean[1], a), std::min (mean[2], a), a));
    }
    return palette;
}

// Compares squared distance over the four premultiplied channels, so colour differences weigh less
// as alpha falls. An exact match has distance 0, and ties keep the lower index.
int nearest (const std::vector<Packed>& palette, Packed colour)
{
    int best = 0;
    long bestDistance = -1;
    for (size_t i = 0; i < palette.size(); ++i)
    {
        long d = 0;
        for (int c = 0; c < 4; ++c)
        {
            const long e = channel (palette[i], c) - channel (colour, c);
            d += e * e;
        }
        if (bestDistance < 0 || d < bestDistance)
        {
            bestDistance = d;
            best = (int)i;
        }
    }
    return best;
}

// Works on the running value only: the caller passes the starting value and applies the final
// inversion, as writeChunk does.
std::uint32_t crc32 (const juce::uint8* data, size_t size, std::uint32_t crc)
{
    // Built on the first call: one entry for each byte value, holding the effect of its eight bit
    // steps, so the loop below handles a byte at a time.
    static const auto table = []
    {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n)
        {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1u) != 0 ? 0xedb88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    for (size_t i = 0; i < size; ++i)
        crc = table[(crc ^ data[i]) & 0xffu] ^ (crc >> 8);
    return crc;
}

// PNG stores numbers with the most significant byte first; 500 goes out as 00 00 01 F4 on any
// machine.
void writeBigEndian (juce::MemoryOutputStream& out, std::uint32_t v)
{
    out.writeByte ((char)(v >> 24));
    out.writeByte ((char)(v >> 16));
    out.writeByte ((char)(v >> 8));
    out.writeByte ((char)v);
}

// Writes length, type, data and checksum. The length counts the data alone while the checksum
// covers type and data, which is why those two are joined first. Type must have at least four
// characters.
void writeChunk (juce::MemoryOutputStream& out, const char* type, const juce::MemoryBlock& data)
{
    writeBigEndian (out, (std::uint32_t)data.getSize());
    juce::MemoryBlock typed (type, 4);
    typed.append (data.getData(), data.getSize());
    out.write (typed.getData(), typed.getSize());
    writeBigEndian (out, crc32 ((const juce::uint8*)typed.getData(), typed.getSize(), 0xffffffffu) ^ 0xffffffffu);
}

// Picks whichever of left (a), above (b) and upper left (c) is closest to a + b - c. For 10, 20
// and 15 the estimate is 15, so c wins. The order of ties, a then b then c, is fixed by PNG,
// because the decoder has to repeat the choice.
int paeth (int a, int b, int c)
{
    const int p = a + b - c;
    const int pa = std::abs (p - a), pb = std::abs (p - b), pc = std::abs (p - c);
    if (pa <= pb && pa <= pc)
        return a;
    return pb <= pc ? b : c;
}

// Turns the indices into filtered rows, each led by its filter type, and compresses them. Without
// adaptive only type 0 is tried, which leaves the rows as they are.
juce::MemoryBlock compressRows (const std::vector<juce::uint8>& indices, int width, int height, bool adaptive)
{
    std::vector<juce::uint8> filtered;
    filtered.reserve ((size_t)(width + 1) * (size_t)height);
    std::vector<juce::uint8> candidate ((size_t)width);
    std::vector<juce::uint8> best ((size_t)width);
    for (int y = 0; y < height; ++y)
    {
        const juce::uint8* row = indices.data() + (size_t)y * (size_t)width;
        const juce::uint8* up = y > 0 ? row - width : nullptr;
        int bestType = 0;
        long bestCost = -1;
        for (int type = 0; type < (adaptive ? 5 : 1); ++type)
        {
            long cost = 0;
            for (int x = 0; x < width; ++x)
            {
                // Neighbours outside the image count as 0. Predictions use the unfiltered indices,
                // which a decoder has already restored by the time it needs them.
                const int a = x > 0 ? row[x - 1] : 0;
                const int b = up != nullptr ? up[x] : 0;
                const int c = (x > 0 && up != nullptr) ? up[x - 1] : 0;
                int predictor = 0;
                switch (type)
                {
                case 1:
                    predictor = a;
                    break;
                case 2:
                    predictor = b;
                    break;
                case 3:
                    predictor = (a + b) / 2;
                    break;
                case 4:
                    predictor = paeth (a, b, c);
                    break;
                default:
                    break;
                }
                // The difference wraps modulo 256, so 3 - 5 is stored as 254, and the decoder's
                // addition wraps back.
                const auto v = (juce::uint8) (row[x] - predictor);
                candidate[(size_t)x] = v;
                // Bytes count as signed distances from zero: 254 costs 2. The row's lowest sum is
                // taken as the likeliest to compress well.
                cost += v < 128 ? v : 256 - v;
            }
            if (bestCost < 0 || cost < bestCost)
            {
                bestCost = cost;
                bestType = type;
                // Swapping avoids a copy; the old contents left in candidate are fully overwritten
                // by the next filter type.
                best.swap (candidate);
            }
        }
        filtered.push_back ((juce::uint8)bestType);
        filtered.insert (filtered.end(), best.begin(), best.end());
    }

    juce::MemoryOutputStream compressed;
    {
        // The default settings give a zlib stream, the form IDAT requires. The inner scope
        // finishes and destroys the compressor before its output is read.
        juce::GZIPCompressorOutputStream zip (compressed, 9);
        zip.write (filtered.data(), filtered.size());
        zip.flush();
    }
    return compressed.getMemoryBlock();
}
} // namespace

// Returns the complete file in memory. The image must have at least one pixel, since the first
// distinct colour is read without a check.
juce::MemoryBlock encodePalettePng (const juce::Image& source)
{
    const auto image = source.convertedToFormat (juce::Image::ARGB);
    const int width = image.getWidth();
    const int height = image.getHeight();

    std::vector<Packed> pixels ((size_t)width * (size_t)height);
    {
        const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const auto* p = (const juce::PixelARGB*)data.getPixelPointer (x, y);
                // Clear pixels are forced to 0, so they count as one colour, which then sorts to
                // the front.
                pixels[(size_t)y * (size_t)width + (size_t)x] =
                    p->getAlpha() == 0 ? 0u : pack (p->getRed(), p->getGreen(), p->getBlue(), p->getAlpha());
            }
    }

    // Sorting a copy brings equal colours together for counting and leaves pixels in image order
    // for the index pass.
    std::vector<Packed> sorted (pixels);
    std::sort (sorted.begin(), sorted.end());
    std::vector<Entry> entries;
    for (const auto p : sorted)
    {
        if (!entries.empty() && entries.back().colour == p)
            ++entries.back().count;
        else
            entries.push_back ({p, 1});
    }
    std::vector<Packed> unique;
    for (const auto& e : entries)
        unique.push_back (e.colour);

    const bool hasClear = unique.front() == 0u;
    std::vector<Packed> palette;
    if (unique.size() <= 256)
    {
        palette = unique;
    }
    else
    {
        // The clear colour stays out of the cut and is added back afterwards, making 255 + 1
        // entries. Averaged with faint colours, it could leave a tint in empty areas.
        std::vector<Entry> visible (entries.begin() + (hasClear ? 1 : 0), entries.end());
        palette = medianCut (visible, hasClear ? 255 : 256);
        if (hasClear)
            palette.push_back (0u);
    }

    // Transparent first, then by alpha and brightness, so neighbouring indices look alike.
    std::sort (palette.begin(), palette.end(),
               [] (Packed a, Packed b)
               {
                   const int la = 2 * channel (a, 0) + 5 * channel (a, 1) + channel (a, 2);
                   const int lb = 2 * channel (b, 0) + 5 * channel (b, 1) + channel (b, 2);
                   if (channel (a, 3) != channel (b, 3))
                       return channel (a, 3) < channel (b, 3);
                   return la != lb ? la < lb : a < b;
               });
    // Separate boxes can average to the same colour; the sort has made such duplicates neighbours.
    palette.erase (std::unique (palette.begin(), palette.end()), palette.end());

    std::vector<juce::uint8> uniqueIndex (unique.size());
    // The match is made once per distinct colour instead of once per pixel. With at most 256
    // entries the index fits in a byte.
    for (size_t i = 0; i < unique.size(); ++i)
        uniqueIndex[i] = (juce::uint8)nearest (palette, unique[i]);

    std::vector<juce::uint8> indices (pixels.size());
    // Each pixel's colour is present in the sorted unique list, so the search lands exactly on it.
    for (size_t i = 0; i < pixels.size(); ++i)
        indices[i] = uniqueIndex[(size_t)(std::lower_bound (unique.begin(), unique.end(), pixels[i]) - unique.begin())];

    juce::MemoryOutputStream png;
    const juce::uint8 signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    png.write (signature, sizeof (signature));

    juce::MemoryOutputStream header;
    writeBigEndian (header, (std::uint32_t)width);
    writeBigEndian (header, (std::uint32_t)height);
    // Eight bits per index and colour type 3, a palette image; the zeros select the standard
    // compression and filter methods and no interlacing.
    const juce::uint8 format[] = {8, 3, 0, 0, 0};
    header.write (format, sizeof (format));
    writeChunk (png, "IHDR", header.getMemoryBlock());

    juce::MemoryOutputStream colours, alphas;
    size_t lastTranslucent = 0;
    for (size_t i = 0; i < palette.size(); ++i)
    {
        const int a = channel (palette[i], 3);
        for (int c = 0; c < 3; ++c)
        {
            const int premultiplied = channel (palette[i], c);
            // PNG wants straight colour, so the premultiplication is undone with rounding: 64 at
            // alpha 128 gives (16320 + 64) / 128 = 128. Alpha 0 is handled apart to avoid dividing
            // by zero.
            const int straight = a == 0 ? 0 : std::min (255, (premultiplied * 255 + a / 2) / a);
            colours.writeByte ((char)straight);
        }
        alphas.writeByte ((char)a);
        if (a < 255)
            lastTranslucent = i + 1;
    }
    writeChunk (png, "PLTE", colours.getMemoryBlock());
    // Entries beyond the end of tRNS count as opaque, and the sort by alpha put the translucent
    // ones first, so the chunk stops after the last of them. It must stand between PLTE and IDAT.
    if (lastTranslucent > 0)
        writeChunk (png, "tRNS", juce::MemoryBlock (alphas.getData(), lastTranslucent));

    auto plain = compressRows (indices, width, height, false);
    auto adaptive = compressRows (indices, width, height, true);
    // Filtering predicts numeric values, but indices are only labels, so it may not pay off; both
    // forms are tried and a tie keeps the unfiltered one.
    writeChunk (png, "IDAT", adaptive.getSize() < plain.getSize() ? adaptive : plain);
    writeChunk (png, "IEND", {});
    return png.getMemoryBlock();
}
} // namespace sv::artgen
