/*
 * Turns short texts into a row of seven-segment digits, and mouse positions over that row into
 * calls of the handlers of the field that was hit. Text goes from setText into a field, then
 * through cells, which turns characters into segment masks and places them, to render, which draws
 * them into an image that paint reuses. The mouse methods find their field with fieldAt, and
 * mouseDown must run before mouseDrag because it sets the field and the starting height of the
 * drag.
 */
#include "ui/SegmentDisplay.h"

#include "ui/Glow.h"
#include "ui/Palette.h"

#include <array>
#include <cmath>

namespace sv::ui
{
namespace
{
// The digit area's margins in design units: left and right, top and bottom.
constexpr float sideMargin = 26.0f;
constexpr float topMargin = 24.0f;
// Digits lean 4 degrees to the right.
const float shear = std::tan (0.06981317f);

// One table row: a character and the letters, a to g, of the segments it lights. maskOf turns the
// letters into bits.
struct CharacterSegments
{
    char character;
    const char* segments;
};

// Letters stand here in upper case only, since segmentsFor upper-cases before it searches.
// Look-alikes such as 0 and O share one shape.
constexpr CharacterSegments characterTable[]{
    {'-', "g"},      {'0', "abcdef"}, {'O', "abcdef"}, {'1', "bc"},     {'2', "abdeg"}, {'3', "abcdg"},
    {'4', "bcfg"},   {'5', "acdfg"},  {'S', "acdfg"},  {'6', "acdefg"}, {'7', "abc"},   {'8', "abcdefg"},
    {'9', "abcdfg"}, {'A', "abcefg"}, {'B', "cdefg"},  {'C', "adef"},   {'D', "bcdeg"}, {'E', "adefg"},
    {'F', "aefg"},   {'G', "acdef"},  {'H', "bcefg"},  {'I', "ef"},     {'L', "def"},   {'M', "abcef"},
    {'N', "ceg"},    {'P', "abefg"},  {'R', "eg"},     {'T', "defg"},   {'U', "bcdef"}};

// Sets bit 0 for a up to bit 6 for g, so "bc" gives 2 + 4 = 6 and "g" gives 64. render tests the
// same bits by index into its segment array.
int maskOf (const char* letters)
{
    int mask = 0;
    for (; *letters != 0; ++letters)
        mask |= 1 << (*letters - 'a');
    return mask;
}

// A flat hexagon of thickness t centred on y, its pointed ends exactly at x0 and x1.
juce::Path hSegment (float x0, float x1, float y, float t)
{
    juce::Path p;
    p.startNewSubPath (x0, y);
    p.lineTo (x0 + t / 2.0f, y - t / 2.0f);
    p.lineTo (x1 - t / 2.0f, y - t / 2.0f);
    p.lineTo (x1, y);
    p.lineTo (x1 - t / 2.0f, y + t / 2.0f);
    p.lineTo (x0 + t / 2.0f, y + t / 2.0f);
    p.closeSubPath();
    return p;
}

// The upright counterpart of hSegment: centred on x, with its points at y0 and y1.
juce::Path vSegment (float x, float y0, float y1, float t)
{
    juce::Path p;
    p.startNewSubPath (x, y0);
    p.lineTo (x + t / 2.0f, y0 + t / 2.0f);
    p.lineTo (x + t / 2.0f, y1 - t / 2.0f);
    p.lineTo (x, y1);
    p.lineTo (x - t / 2.0f, y1 - t / 2.0f);
    p.lineTo (x - t / 2.0f, y0 + t / 2.0f);
    p.closeSubPath();
    return p;
}

// getText returns a reference, so the answer for a bad index needs a string that outlives the
// call.
const juce::String emptyText;
} // namespace

// A negative digit count becomes 0, because cells uses it as a vector size.
SegmentDisplay::SegmentDisplay (juce::Rectangle<float> designRect, int digitCount, std::vector<Field> displayFields)
    : DesignComponent (designRect), digits (juce::jmax (0, digitCount)), fields (std::move (displayFields))
{
    // One tip slot per field. The list is public and can be resized from outside, so tooltipAt
    // checks its index again.
    fieldTips.resize (fields.size());
    setOpaque (false);
}

SegmentDisplay::~SegmentDisplay() = default;

int SegmentDisplay::segmentsFor (juce::juce_wchar character)
{
    // Blank beyond ASCII before upper-casing: some letters there upper-case into the table.
    if (character < 0 || character > 127)
        return 0;
    const auto upper = (char)juce::CharacterFunctions::toUpperCase (character);
    for (const auto& entry : characterTable)
        if (entry.character == upper)
            return maskOf (entry.segments);
    return 0;
}

void SegmentDisplay::setText (int i, const juce::String& text)
{
    if (i < 0 || i >= (int)fields.size() || fields[(size_t)i].text == text)
        return;
    fields[(size_t)i].text = text;
    // The key that paint passes on tells only dimmed from normal, not the text, so a new text has
    // to clear it or the old picture would stay.
    cacheKey.clear();
    repaint();
}

const juce::String& SegmentDisplay::getText (int i) const
{
    return i >= 0 && i < (int)fields.size() ? fields[(size_t)i].text : emptyText;
}

// Lays every field's text into one row of cells; cells that no text reaches stay blank. A
// character without a table entry still takes up a cell.
std::vector<SegmentDisplay::Digit> SegmentDisplay::cells() const
{
    std::vector<Digit> result ((size_t)digits);
    std::vector<Digit> collected;
    for (const auto& f : fields)
    {
        collected.clear();
        for (auto p = f.text.getCharPointer(); !p.isEmpty();)
        {
            const auto ch = p.getAndAdvance();
            if (ch == '.')
            {
                // A dot belongs to the character before it and takes no cell: "1.5" fills two
                // cells, the first with its dot lit. A leading dot has nothing to attach to and is
                // dropped.
                if (!collected.empty())
                    collected.back().dot = true;
            }
            else
                collected.push_back ({segmentsFor (ch), false});
        }

        const int n = (int)collected.size();
        // Right-aligned, "12" in a field of 4 starts at 2. A text longer than its field starts at
        // 0 and loses its end.
        const int start = f.alignLeft ? 0 : juce::jmax (0, f.count - n);
        for (int i = 0; i < n && start + i < f.count; ++i)
        {
            // Fields may reach outside the display, so each cell is checked before it is written.
            const int cell = f.first + start + i;
            if (cell >= 0 && cell < digits)
                result[(size_t)cell] = collected[(size_t)i];
        }
    }
    return result;
}

int SegmentDisplay::fieldAt (float x) const
{
    const float m = sideMargin * scale;
    const float b = juce::jmax (0.0f, (float)getWidth() - 2.0f * m);
    if (digits < 1 || !(b > 0.0f))
        return -1;
    // Positions in the side margins count as the first or last cell; the 0.01 keeps the right edge
    // below digits. With 4 digits over 400 pixels and a margin of 26, x = 230 gives 2.04, so cell
    // 2.
    const float p = juce::jlimit (0.0f, (float)digits - 0.01f, (x - m) / b * (float)digits);
    const auto cell = (int)p;
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i].first <= cell && cell < fields[i].first + fields[i].count)
            return (int)i;
    return -1;
}

juce::String SegmentDisplay::tooltipAt (int x)
{
    const int f = fieldAt ((float)x);
    if (f >= 0 && f < (int)fieldTips.size() && fieldTips[(size_t)f].isNotEmpty())
        return fieldTips[(size_t)f];
    return SettableTooltipClient::getTooltip();
}

juce::String SegmentDisplay::getTooltip() { return tooltipAt (getMouseXYRelative().x); }

void SegmentDisplay::mouseDown (const juce::MouseEvent& e)
{
    // Cleared first, so that a drag following an Alt-click or a prompt steps nothing.
    activeField = -1;
    const int f = fieldAt (e.position.x);
    auto* target = f >= 0 ? &fields[(size_t)f] : nullptr;

    if (e.mods.isAltDown())
    {
        if (target != nullptr && target->reset)
            target->reset();
        return;
    }
    // Without a prompt handler a double-click falls through and starts a drag like a single click.
    if (target != nullptr && e.getNumberOfClicks() >= 2 && target->prompt)
    {
        target->prompt();
        return;
    }
    lastY = e.y;
    dragRemainder = 0;
    activeField = f;
}

void SegmentDisplay::mouseDrag (const juce::MouseEvent& e)
{
    if (activeField < 0 || activeField >= (int)fields.size() || !fields[(size_t)activeField].step)
        return;

    // Movement too small for a step is carried over. From 100 to 96 gives 4 and no step; on to 92
    // gives 4 + 4 = 8, so one step with 2 left over. Downward movement works the same with
    // negative values, as division and remainder both round towards zero.
    const int d = lastY + dragRemainder - e.y; // upward movement is positive
    dragRemainder = d;
    lastY = e.y;
    if (d >= -5 && d <= 5)
        return;
    dragRemainder = d % 6;
    fields[(size_t)activeField].step (d / 6);
}

void SegmentDisplay::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const int f = fieldAt (e.position.x);
    if (f < 0 || !fields[(size_t)f].step)
        return;
    if (const int d = wheelDirection (wheel); d != 0)
        fields[(size_t)f].step (d);
}

// Rebuilds the cached picture at pw x ph device pixels; the transform by c lets the code below
// draw in component pixels.
void SegmentDisplay::render (float c, int pw, int ph)
{
    const float s = scale;
    const auto w = (float)getWidth();
    const auto h = (float)getHeight();
    const float k = 2.5f * s;
    const float a = dimmed ? 0.35f : 1.0f;

    cache = juce::Image (juce::Image::ARGB, pw, ph, true);
    juce::Graphics g (cache);
    g.addTransform (juce::AffineTransform::scale (c));
    // Leaves a transparent picture and avoids dividing by zero digits below.
    if (digits < 1)
        return;

    const float H = juce::jmax (0.0f, h - 2.0f * topMargin * s);
    const float W = juce::jmax (0.0f, w - 2.0f * sideMargin * s) / (float)digits;
    const float d = 0.66f * W;
    const float t = 0.15f * d;
    const float r = 0.09f * d;

    // The order a to g must match the bits from maskOf. The offsets of 0.245 t keep the points of
    // upper and lower uprights 0.49 t apart.
    const std::array<juce::Path, 7> segments{
        hSegment (1.14f * t, d - 1.14f * t, t / 2.0f, t),     vSegment (d - t / 2.0f, 0.0f, H / 2.0f - 0.245f * t, t),
        vSegment (d - t / 2.0f, H / 2.0f + 0.245f * t, H, t), hSegment (1.14f * t, d - 1.14f * t, H - t / 2.0f, t),
        vSegment (t / 2.0f, H / 2.0f + 0.245f * t, H, t),     vSegment (t / 2.0f, 0.0f, H / 2.0f - 0.245f * t, t),
        hSegment (1.14f * t, d - 1.14f * t, H / 2.0f, t),
    };

    const auto placement = [&] (int i)
    {
        // The slant moves x left by shear * y, so adding shear * H keeps the foot of the digit in
        // place and leans its top to the right.
        const float tx = sideMargin * s + (float)i * W + shear * H + 0.06f * W;
        return juce::AffineTransform (1.0f, -shear, tx, 0.0f, 1.0f, topMargin * s);
    };
    const auto dotArea = [&] (int i)
    {
        return juce::Rectangle<float> (sideMargin * s + (float)i * W + d + 0.15f * W - r, topMargin * s + H - 2.0f * r,
                                       2.0f * r, 2.0f * r);
    };

    // Every segment faintly, lit or not.
    g.setColour (design::segmentGlow.withAlpha (0.26f * a));
    for (int i = 0; i < digits; ++i)
    {
        for (const auto& segment : segments)
            g.fillPath (segment, placement (i));
        g.fillEllipse (dotArea (i));
    }

    // The lit segments with a glow in three widths.
    const auto content = cells();
    // Each pass reads the image of the one before, from x3 to x2 to x1 to the cache, so their
    // order matters.
    GlowLayer x3 (pw, ph, c);
    x3.g.setColour (dimmed ? design::segmentLit.withAlpha (a) : design::segmentLit);
    for (int i = 0; i < digits; ++i)
    {
        for (size_t bit = 0; bit < segments.size(); ++bit)
            if ((content[(size_t)i].segments & (1 << bit)) != 0)
                x3.g.fillPath (segments[bit], placement (i));
        if (content[(size_t)i].dot)
            x3.g.fillEllipse (dotArea (i));
    }
    GlowLayer x2 (pw, ph, c);
    drawGlow (x2.g, x3.image, design::segmentGlow.withAlpha (0.8f * a), 8.0f, k, c);
    GlowLayer x1 (pw, ph, c);
    drawGlow (x1.g, x2.image, design::segmentGlow.withAlpha (0.7f * a), 30.0f, k, c);
    drawGlow (g, x1.image, design::segmentGlow.withAlpha (0.5f * a), 64.0f, k, c);
}

void SegmentDisplay::paint (juce::Graphics& g)
{
    paintCachedPicture (g, *this, cache, cacheKey, dimmed ? "d" : "n",
                        [this] (float c, int w, int h) { render (c, w, h); });
}
} // namespace sv::ui
