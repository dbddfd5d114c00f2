/*
 * Paints the fixed artwork of a reverb front panel into one image: metal, recesses, scales and
 * lettering, with the lever gates, fader slots and button wells left empty. drawPanel is the entry
 * point; it lays down the metal first and then runs one helper per panel area, each painting over
 * what is already there. The helpers keep no state between calls and share only the layout
 * constants, so a control's seat, ticks and captions move together when its constant changes.
 * Coordinates are used directly as image pixels, with no transform set on the Graphics. Within
 * each helper the order is dark recess or shadow first, then the body, then highlights and text.
 */
#include "Art.h"
#include "Drawing.h"
#include "ui/FunnelShape.h"

#include <array>
#include <cmath>

namespace sv::artgen
{
namespace
{
using design::funnelBand;
using design::funnelBottom;
using design::funnelDx;
using design::funnelTop;

const juce::Colour ink{0xffe9e2cfu};
const juce::Colour inkDim{0xffa9a696u};
const juce::Colour accent{0xffdcae5cu};
const juce::Colour glassTop{0xff0b0606u};
const juce::Colour glassBottom{0xff170a08u};

// Both sizes are whole numbers because drawPanel casts them to int for the image. The screw and
// groove positions in drawPanel are written out as literals and do not follow a change here.
constexpr float panelWidth = 3495.0f;
constexpr float panelHeight = 1380.0f;

// Where the editor puts its widgets, in design units.
const juce::Point<float> powerCentre{148.5f, 237.5f};
// One centre per program, top to bottom, in the same order as the names in drawProgramSection.
constexpr std::array<float, 5> programY{586.0f, 738.0f, 889.0f, 1041.0f, 1193.0f};
constexpr float programButtonX = 445.0f;
constexpr float programLedX = 563.0f;
// Lever centres from left to right. The index is shared by the funnel captions, the lever seats
// and the lever member of the display brackets, so reordering affects all three.
constexpr std::array<float, 6> joyX{897.0f, 1198.0f, 1431.0f, 1722.0f, 2004.0f, 2280.0f};
constexpr float joyY = 1167.0f;
const juce::Point<float> knobCentre{2687.0f, 263.0f};
constexpr float mixX = 2684.0f, mixTop = 545.0f, mixBottom = 1185.0f;
// The ends of the gain travel repeat the first and last y in gainMarks; change them together or
// the slot will no longer match its scale.
constexpr float inputX = 2996.0f, outputX = 3307.0f, gainTop = 218.0f, gainBottom = 1238.0f;

struct Display
{
    // The visible digit area. The glass extends 3 units and the bezel 14 units beyond it on every
    // side.
    juce::Rectangle<float> area;
    // Number of equal digit cells, used to find the horizontal span of a lever field.
    int digits;
};

// Left to right. drawDisplays picks entries by index, both for the four titles and for the
// brackets.
const std::array<Display, 4> displays{{{{273.0f, 160.0f, 434.0f, 151.0f}, 5},
                                       {{755.0f, 160.0f, 285.0f, 151.0f}, 3},
                                       {{1087.0f, 160.0f, 461.0f, 151.0f}, 6},
                                       {{1588.0f, 160.0f, 828.0f, 151.0f}, 9}}};

struct GainMark
{
    // UTF-8 text without a minus sign; drawGainFader decides from the first character whether to
    // add one.
    const char* text;
    float y;
};

// Ordered from top to bottom, which drawGainFader needs because it places a minor tick midway
// between neighbours. The spacing is uneven: 0 to 5 spans 113 units, while 5 to 10 spans 95.
constexpr std::array<GainMark, 11> gainMarks{{{"+12", 218.0f},
                                              {"+6", 350.0f},
                                              {"0", 480.0f},
                                              {"5", 593.0f},
                                              {"10", 688.0f},
                                              {"15", 782.0f},
                                              {"20", 872.0f},
                                              {"30", 982.0f},
                                              {"40", 1076.0f},
                                              {"50", 1160.0f},
                                              {"\xe2\x88\x9e", 1238.0f}}};

// Puts a typographic minus (U+2212) before the digits. The sign is spelled as UTF-8 bytes, so it
// goes through fromUTF8; the plain String constructor expects ASCII.
juce::String minus (const char* digits) { return juce::String::fromUTF8 ("\xe2\x88\x92") + digits; }

// Builds a closed funnel shape between y0 and y1 by sampling the edge curve at 33 heights on each
// side. A positive inset moves both sides inwards and a negative one widens the shape; it acts
// only horizontally, so the vertical extent is set by y0 and y1 alone.
juce::Path funnelOutline (float dx, float y0, float y1, float inset)
{
    juce::Path p;
    constexpr int steps = 32;
    for (int i = 0; i <= steps; ++i)
    {
        const float y = y0 + (y1 - y0) * (float)i / (float)steps;
        const juce::Point<float> point{design::funnelEdgeAt (y).left + dx + inset, y};
        if (i == 0)
            p.startNewSubPath (point);
        else
            p.lineTo (point);
    }
    // The right side is walked from bottom to top so the outline continues from the last left
    // point. Walking it downwards would make the two sides cross.
    for (int i = steps; i >= 0; --i)
    {
        const float y = y0 + (y1 - y0) * (float)i / (float)steps;
        p.lineTo (design::funnelEdgeAt (y).right + dx - inset, y);
    }
    p.closeSubPath();
    return p;
}

// Writes every pixel directly as an opaque colour, from a vertical gradient plus horizontal noise.
// Anything painted earlier would be lost, so this has to run before all other drawing. The noise
// depends only on position and fixed seeds, which keeps the result repeatable.
void drawBrushedMetal (juce::Image& image)
{
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);
    const juce::Colour top{0xff3a4850u};
    const juce::Colour bottom{0xff2b363cu};
    for (int y = 0; y < image.getHeight(); ++y)
    {
        const float fy = (float)y / (float)image.getHeight();
        const auto base = top.interpolatedWith (bottom, fy);
        // One offset for the whole row. The integer division makes three rows share the second
        // term, for example rows 3, 4 and 5 all use 1, which adds coarser streaks to the
        // single-row ones.
        const float streak = (hashNoise (0, y, 11u) - 0.5f) * 5.0f + (hashNoise (0, y / 3, 12u) - 0.5f) * 3.0f;
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const float grain =
                (rowNoise (x, y, 240, 13u) - 0.5f) * 4.0f + (rowNoise (x, y / 2, 37, 14u) - 0.5f) * 2.0f;
            // A slow brightness swell across the width, between 0.95 and 1.05. It peaks near x =
            // 883 and falls to about 0.95 at the right edge, because the panel covers only a
            // little over half a sine period.
            const float light = 1.0f + 0.05f * std::sin ((float)x * 0.0011f + 0.6f);
            const float v = streak + grain;
            // Clamping must come before the uint8 cast below, where a value such as 260 would wrap
            // round to 4.
            const auto r = juce::jlimit (0, 255, juce::roundToInt ((float)base.getRed() * light + v));
            const auto gr = juce::jlimit (0, 255, juce::roundToInt ((float)base.getGreen() * light + v));
            const auto b = juce::jlimit (0, 255, juce::roundToInt ((float)base.getBlue() * light + v * 1.1f));
            data.setPixelColour (x, y, juce::Colour ((juce::uint8)r, (juce::uint8)gr, (juce::uint8)b));
        }
    }
}

// Draws a cross-head screw centred on c. The hole has radius 17 and the head 13.5, so a dark ring
// 3.5 wide stays visible around the head.
void drawScrew (juce::Graphics& g, juce::Point<float> c)
{
    juce::Path hole;
    hole.addEllipse (c.x - 17.0f, c.y - 17.0f, 34.0f, 34.0f);
    drawRecess (g, hole, juce::Colour (0xff161b1eu), 3.0f);
    const juce::Rectangle<float> head (c.x - 13.5f, c.y - 13.5f, 27.0f, 27.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffd6d9d8u), c.x - 8.0f, c.y - 10.0f,
                                             juce::Colour (0xff5d6366u), c.x + 10.0f, c.y + 12.0f, true));
    g.fillEllipse (head);
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.drawEllipse (head, 1.2f);
    juce::Path slot;
    slot.addRoundedRectangle (-10.0f, -2.2f, 20.0f, 4.4f, 1.5f);
    slot.addRoundedRectangle (-2.2f, -10.0f, 4.4f, 20.0f, 1.5f);
    // The cross is built around the origin so that the rotation, about 20 degrees, turns it about
    // its own centre. Translating first would swing it around the panel's corner instead.
    slot.applyTransform (juce::AffineTransform::rotation (0.35f).translated (c.x, c.y));
    g.setColour (juce::Colour (0xff24292cu));
    g.fillPath (slot);
    g.setColour (juce::Colours::white.withAlpha (0.25f));
    g.strokePath (slot, juce::PathStrokeType (0.8f), juce::AffineTransform::translation (0.6f, 0.8f));
}

// Draws an engraved line as a dark stroke with a thinner light stroke beside it.
void drawGroove (juce::Graphics& g, juce::Line<float> line)
{
    g.setColour (juce::Colours::black.withAlpha (0.45f));
    g.drawLine (line, 2.5f);
    g.setColour (juce::Colours::white.withAlpha (0.12f));
    // The light stroke goes to the right of a vertical line and below any other, matching light
    // that falls from the upper left.
    const juce::Point<float> shift{line.isVertical() ? 2.0f : 0.0f, line.isVertical() ? 0.0f : 2.0f};
    g.drawLine ({line.getStart() + shift, line.getEnd() + shift}, 1.2f);
}

// Draws one empty display window from the outside in: bezel, recessed glass, glare, outline. The
// digits are not part of this image.
void drawDisplayWindow (juce::Graphics& g, const Display& display)
{
    const auto area = display.area;
    juce::Path bezel;
    bezel.addRoundedRectangle (area.expanded (14.0f), 12.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff1f272bu), 0.0f, area.getY() - 14.0f,
                                             juce::Colour (0xff465258u), 0.0f, area.getBottom() + 14.0f, false));
    g.fillPath (bezel);
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.strokePath (bezel, juce::PathStrokeType (2.0f));

    juce::Path glass;
    glass.addRoundedRectangle (area.expanded (3.0f), 6.0f);
    drawRecess (g, glass, glassBottom, 5.0f);
    // This opaque gradient fills the same path as the recess, so inside the glass it replaces the
    // flat colour passed to drawRecess.
    g.setGradientFill (juce::ColourGradient (glassTop, 0.0f, area.getY(), glassBottom, 0.0f, area.getBottom(), false));
    g.fillPath (glass);

    // Faint glare across the upper part of the glass.
    juce::Path glare;
    glare.startNewSubPath (area.getX(), area.getY());
    glare.lineTo (area.getRight(), area.getY());
    // The glare ends lower on the left (0.42 of the height) than on the right (0.22), giving a
    // slanted edge. The gradient reaches zero only at 0.42, so the edge shows most towards the
    // right.
    glare.lineTo (area.getRight(), area.getY() + area.getHeight() * 0.22f);
    glare.lineTo (area.getX(), area.getY() + area.getHeight() * 0.42f);
    glare.closeSubPath();
    g.saveState();
    g.reduceClipRegion (glass);
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.055f), 0.0f, area.getY(),
                                             juce::Colours::white.withAlpha (0.0f), 0.0f,
                                             area.getY() + area.getHeight() * 0.42f, false));
    g.fillPath (glare);
    // The clip has to be dropped before the outline is stroked, since half of the stroke's width
    // lies outside the glass path.
    g.restoreState();
    g.setColour (juce::Colours::black);
    g.strokePath (glass, juce::PathStrokeType (2.0f));
}

// Draws the four windows, their titles, and the brackets that tie groups of digits to the levers
// setting them.
void drawDisplays (juce::Graphics& g)
{
    for (const auto& d : displays)
        drawDisplayWindow (g, d);

    constexpr float titleBaseline = 130.0f;
    drawPrinted (g, "PROGRAM", 22.0f, displays[0].area.getCentreX(), titleBaseline,
                 juce::Justification::horizontallyCentred, accent, true, 0.12f);
    drawPrinted (g, "LOWPASS", 22.0f, displays[1].area.getCentreX(), titleBaseline,
                 juce::Justification::horizontallyCentred, accent, true, 0.12f);
    drawPrinted (g, "REFLECTIONS", 22.0f, displays[2].area.getCentreX(), titleBaseline,
                 juce::Justification::horizontallyCentred, accent, true, 0.12f);
    drawPrinted (g, "DECAY", 22.0f, displays[3].area.getCentreX(), titleBaseline,
                 juce::Justification::horizontallyCentred, accent, true, 0.12f);

    // Brackets from each lever field down to its lever.
    struct FieldLink
    {
        // Index into displays.
        int display;
        // First digit cell of the field, counted from 0 at the left.
        int first;
        int count;
        // Index into joyX.
        int lever;
        // Caption under the right end of the bracket. Use an empty string for none, not null,
        // because the first character is read unconditionally.
        const char* unit;
    };
    // The fields cover every digit of displays 1 to 3 without overlap, and each lever appears
    // once. Display 0 has no lever.
    constexpr std::array<FieldLink, 6> links{{{1, 0, 3, 0, "kHz"},
                                              {2, 0, 3, 1, "ms"},
                                              {2, 3, 3, 2, ""},
                                              {3, 0, 3, 3, ""},
                                              {3, 3, 3, 4, "s"},
                                              {3, 6, 3, 5, ""}}};
    for (const auto& link : links)
    {
        const auto& d = displays[(size_t)link.display];
        // The cells share the width left after a margin of 26 at each side, and a field's bracket
        // stops 10 short of its outer cells. For display 2, cells 3 to 5: a cell is (461 - 52) / 6
        // = 68.17 wide, so the bracket runs from 1327.5 to 1512.
        const float cell = (d.area.getWidth() - 52.0f) / (float)d.digits;
        const float left = d.area.getX() + 26.0f + cell * (float)link.first + 10.0f;
        const float right = d.area.getX() + 26.0f + cell * (float)(link.first + link.count) - 10.0f;
        const float y = 340.0f;
        const float centre = (left + right) * 0.5f;
        const float lever = joyX[(size_t)link.lever];

        juce::Path bracket;
        bracket.startNewSubPath (left, y - 9.0f);
        bracket.lineTo (left, y);
        bracket.lineTo (right, y);
        bracket.lineTo (right, y - 9.0f);
        // A second subpath leads from the middle of the bracket to the lever's x, sloping wherever
        // the two differ. In the display 2 example it goes from 1419.75 across to 1431.
        bracket.startNewSubPath (centre, y);
        bracket.lineTo (centre, y + 12.0f);
        bracket.lineTo (lever, y + 24.0f);
        bracket.lineTo (lever, y + 34.0f);
        g.setColour (juce::Colours::black.withAlpha (0.5f));
        g.strokePath (bracket, juce::PathStrokeType (2.6f), juce::AffineTransform::translation (1.0f, 1.4f));
        g.setColour (inkDim);
        g.strokePath (bracket, juce::PathStrokeType (2.6f));
        if (*link.unit != 0)
            drawPrinted (g, link.unit, 15.0f, right, y + 26.0f, juce::Justification::right, inkDim, true);
    }
}

// Draws the six funnels with captions and tick scales. Captions are centred on joyX while the
// glass is shifted by funnelDx, so the two arrays must stay in step for each index.
void drawFunnels (juce::Graphics& g)
{
    constexpr std::array<const char*, 6> names{"LOWPASS", "DELAY", "AMPL", "LF", "RT", "HF"};
    for (size_t i = 0; i < 6; ++i)
    {
        const float dx = funnelDx[i];
        drawPrinted (g, names[i], 25.0f, joyX[i], 434.0f, juce::Justification::horizontallyCentred, ink, true, 0.08f);

        // A shallow channel in the panel holding the smoked-glass funnel.
        const auto outer = funnelOutline (dx, design::funnelRimTop, design::funnelRimBottom, -design::funnelRimWidth);
        // The negative inset makes the channel wider than the glass by the rim width on each side,
        // so a border remains once the glass is painted over it.
        drawRecess (g, outer, juce::Colour (0xff1d2428u), 3.0f);

        const auto glass = funnelOutline (dx, funnelTop, funnelBottom, 0.0f);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff1c0907u), 0.0f, funnelTop,
                                                 juce::Colour (0xff0d0504u), 0.0f, funnelBottom, false));
        g.fillPath (glass);
        g.saveState();
        g.reduceClipRegion (glass);
        // A faint sheen that fades out over 60 units from the left. Its position is taken from the
        // edge at y = 600 only, so it forms an upright band rather than following the slope of the
        // glass.
        g.setGradientFill (juce::ColourGradient (
            juce::Colours::white.withAlpha (0.06f), design::funnelEdgeAt (600.0f).left + dx, 0.0f,
            juce::Colours::white.withAlpha (0.0f), design::funnelEdgeAt (600.0f).left + dx + 60.0f, 0.0f, false));
        g.fillPath (glass);
        g.restoreState();
        g.setColour (juce::Colours::black.withAlpha (0.85f));
        g.strokePath (glass, juce::PathStrokeType (2.5f));

        // Scale: a tick at every band edge, longer at the ends and the middle.
        for (int j = 0; j <= 10; ++j)
        {
            const float y = funnelTop + funnelBand * (float)j;
            // Ticks end 12 units left of the glass at their own height, so the scale follows the
            // funnel's slanted edge.
            const float edge = design::funnelEdgeAt (y).left + dx - 12.0f;
            const float length = (j % 5 == 0) ? 22.0f : 12.0f;
            g.setColour (juce::Colours::black.withAlpha (0.5f));
            g.drawLine (edge - length + 1.0f, y + 1.4f, edge + 1.0f, y + 1.4f, 3.0f);
            g.setColour (inkDim);
            g.drawLine (edge - length, y, edge, y, 3.0f);
        }
    }
}

// Draws a round plate under each lever, with a slot for its travel and arrows marking up and down.
void drawLeverSeats (juce::Graphics& g)
{
    for (const float x : joyX)
    {
        // A round escutcheon with a vertical gate for the lever.
        const juce::Rectangle<float> plate (x - 80.0f, joyY - 80.0f, 160.0f, 160.0f);
        // The shadow is painted before the plate, which then covers all but the part that spills
        // out.
        shadowPath (g,
                    [&]
                    {
                        juce::Path p;
                        p.addEllipse (plate);
                        return p;
                    }(),
                    juce::Colours::black.withAlpha (0.6f), 10, {0, 5});
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff8b9396u), x - 40.0f, plate.getY(),
                                                 juce::Colour (0xff2f3538u), x + 40.0f, plate.getBottom(), false));
        g.fillEllipse (plate);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff3f474bu), x, plate.getY() + 8.0f,
                                                 juce::Colour (0xff5c6569u), x, plate.getBottom() - 8.0f, false));
        g.fillEllipse (plate.reduced (8.0f));
        // Fine turned rings.
        for (int r = 0; r < 9; ++r)
        {
            // Odd rings have zero alpha, so the visible ones are 14 apart, with radii from 68 down
            // to 12.
            g.setColour (juce::Colours::white.withAlpha ((r % 2 == 0) ? 0.05f : 0.0f));
            g.drawEllipse (plate.reduced (12.0f + 7.0f * (float)r), 1.2f);
        }

        juce::Path gate;
        // The corner radius is half the width, which gives the gate semicircular ends.
        gate.addRoundedRectangle (x - 17.0f, joyY - 72.0f, 34.0f, 144.0f, 17.0f);
        drawRecess (g, gate, juce::Colour (0xff050606u), 4.0f);

        for (const float dir : {-1.0f, 1.0f})
        {
            juce::Path arrow;
            // dir is -1 for the upper arrow and 1 for the lower. With joyY at 1167 the upper tip
            // is at 1105 and its base at 1117, so it points up; the lower one mirrors it.
            const float tipY = joyY + dir * 62.0f;
            arrow.addTriangle (x + 38.0f, tipY, x + 30.0f, tipY - dir * 12.0f, x + 46.0f, tipY - dir * 12.0f);
            g.setColour (ink.withAlpha (0.8f));
            g.fillPath (arrow);
        }
    }
}

// Draws a button well, a lamp hole and a name for each entry of programY.
void drawProgramSection (juce::Graphics& g)
{
    constexpr std::array<const char*, 5> names{"SHORT", "MEDIUM", "LONG", "250", "NON-LIN"};
    for (size_t i = 0; i < programY.size(); ++i)
    {
        const float y = programY[i];
        juce::Path well;
        well.addRoundedRectangle (programButtonX - 70.0f, y - 70.0f, 140.0f, 140.0f, 18.0f);
        drawRecess (g, well, juce::Colour (0xff111517u), 5.0f);

        juce::Path ledHole;
        ledHole.addEllipse (programLedX - 28.0f, y - 28.0f, 56.0f, 56.0f);
        drawRecess (g, ledHole, juce::Colour (0xff0e1113u), 3.0f);

        drawPrintedCentred (g, names[i], 21.0f, 604.0f, y, juce::Justification::left, ink, true, 0.06f);
    }
    drawPrintedCentred (g, "SELECT", 18.0f, programButtonX, 488.0f, juce::Justification::horizontallyCentred, inkDim,
                        true, 0.14f);
}

// Draws the level meter with its lamps unlit: dark lenses in a recessed column, each with its
// legend to the right.
void drawMeter (juce::Graphics& g)
{
    struct Lamp
    {
        float y;
        const char* legend;
        juce::Colour lens;
    };
    // Top to bottom at a pitch of 105.2. The column below repeats the first and last y as
    // literals, so moving those lamps means updating it too.
    const std::array<Lamp, 7> lamps{{{525.0f, "OVL", juce::Colour (0xff4a0d09u)},
                                     {630.2f, "+3", juce::Colour (0xff4a3a08u)},
                                     {735.4f, "0", juce::Colour (0xff0f3a15u)},
                                     {840.6f, "3", juce::Colour (0xff0f3a15u)},
                                     {945.8f, "6", juce::Colour (0xff0f3a15u)},
                                     {1051.0f, "9", juce::Colour (0xff0f3a15u)},
                                     {1156.2f, "12", juce::Colour (0xff0f3a15u)}}};

    juce::Path column;
    // The column extends 54 beyond the first and last lamp centres, from 471 to 1210.2.
    column.addRoundedRectangle (149.5f - 40.0f, 525.0f - 54.0f, 80.0f, 1156.2f - 525.0f + 108.0f, 14.0f);
    drawRecess (g, column, juce::Colour (0xff0d1012u), 5.0f);

    for (size_t i = 0; i < lamps.size(); ++i)
    {
        const auto& lamp = lamps[i];
        const juce::Rectangle<float> lens (149.5f - 26.0f, lamp.y - 37.5f, 52.0f, 75.0f);
        g.setColour (juce::Colours::black);
        g.fillRoundedRectangle (lens.expanded (3.0f), 12.0f);
        // Radial gradient from a brighter centre to a darker tone at the corners, with its radius
        // set by the distance to the top left corner.
        juce::ColourGradient fill (lamp.lens.brighter (0.25f), lens.getCentreX(), lens.getCentreY(),
                                   lamp.lens.darker (0.5f), lens.getX(), lens.getY(), true);
        g.setGradientFill (fill);
        g.fillRoundedRectangle (lens.reduced (1.0f), 10.0f);
        // Prismatic lines moulded into the lens.
        for (float ly = lens.getY() + 8.0f; ly < lens.getBottom() - 4.0f; ly += 7.0f)
        {
            g.setColour (juce::Colours::black.withAlpha (0.18f));
            g.drawLine (lens.getX() + 5.0f, ly, lens.getRight() - 5.0f, ly, 1.5f);
        }
        // The highlight fades to nothing 30 below the top of the lens, just before its shape ends
        // at 31, so no lower edge shows.
        g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.22f), lens.getX(), lens.getY(),
                                                 juce::Colours::white.withAlpha (0.0f), lens.getX(),
                                                 lens.getY() + 30.0f, false));
        g.fillRoundedRectangle (lens.reduced (5.0f).withHeight (26.0f), 7.0f);

        // Lamps from index 3 on lie below zero and get a minus sign. This goes by position, not
        // text: "3" at index 3 is shown as minus 3, whereas "+3" at index 1 is printed as it
        // stands.
        const juce::String legend = (i >= 3) ? minus (lamp.legend) : juce::String (lamp.legend);
        drawPrintedCentred (g, legend, 22.0f, 200.0f, lamp.y, juce::Justification::left, i == 0 ? accent : ink, true);
    }
    drawPrinted (g, "LEVEL", 20.0f, 149.5f, 442.0f, juce::Justification::horizontallyCentred, accent, true, 0.14f);
    drawPrinted (g, "VU", 18.0f, 149.5f, 1262.0f, juce::Justification::horizontallyCentred, inkDim, true, 0.14f);
}

void drawPowerSeat (juce::Graphics& g)
{
    juce::Path ring;
    ring.addEllipse (powerCentre.x - 92.0f, powerCentre.y - 92.0f, 184.0f, 184.0f);
    drawRecess (g, ring, juce::Colour (0xff101315u), 5.0f);
    drawPrinted (g, "POWER", 22.0f, powerCentre.x, 128.0f, juce::Justification::horizontallyCentred, accent, true,
                 0.14f);
}

// Draws the knob's seat and an eleven-step scale around it, from 150 degrees left of the top to
// 150 degrees right, leaving a 60 degree gap at the bottom.
void drawPanScale (juce::Graphics& g)
{
    juce::Path seat;
    seat.addEllipse (knobCentre.x - 80.0f, knobCentre.y - 80.0f, 160.0f, 160.0f);
    drawRecess (g, seat, juce::Colour (0xff161b1eu), 3.0f);

    for (int i = 0; i <= 10; ++i)
    {
        const float angle = juce::degreesToRadians (-150.0f + 30.0f * (float)i);
        const bool major = i == 0 || i == 5 || i == 10;
        const float r0 = 88.0f, r1 = major ? 106.0f : 98.0f;
        // Angles count clockwise from straight up, hence sine for x and negated cosine for y,
        // which grows downwards. Step 0 (-150 degrees) gives (-0.5, 0.87), lower left; step 5
        // gives (0, -1), the top.
        const juce::Point<float> dir{std::sin (angle), -std::cos (angle)};
        const juce::Line<float> tick (knobCentre + dir * r0, knobCentre + dir * r1);
        g.setColour (juce::Colours::black.withAlpha (0.5f));
        g.drawLine (tick.getStartX() + 1.0f, tick.getStartY() + 1.4f, tick.getEndX() + 1.0f, tick.getEndY() + 1.4f,
                    major ? 4.0f : 3.0f);
        g.setColour (major ? ink : inkDim);
        g.drawLine (tick, major ? 4.0f : 3.0f);
    }
    // Same angle convention as the ticks. "L" at -150 degrees and radius 124 lands at about (2625,
    // 370), clear of the longest tick, which ends at 106. knobCentre is at namespace scope, so
    // nothing has to be captured.
    const auto at = [] (float degrees, float r)
    {
        const float a = juce::degreesToRadians (degrees);
        return knobCentre + juce::Point<float>{std::sin (a), -std::cos (a)} * r;
    };
    const auto left = at (-150.0f, 124.0f);
    const auto right = at (150.0f, 124.0f);
    drawPrintedCentred (g, "L", 22.0f, left.x, left.y, juce::Justification::horizontallyCentred, ink, true);
    drawPrintedCentred (g, "R", 22.0f, right.x, right.y, juce::Justification::horizontallyCentred, ink, true);
    drawPrinted (g, "DRY PAN", 20.0f, knobCentre.x, 138.0f, juce::Justification::horizontallyCentred, accent, true,
                 0.14f);
}

// Cuts a fader slot that runs 14 units past the scale at both ends; top and bottom are the
// positions of the end marks, not the ends of the slot.
void drawFaderTrack (juce::Graphics& g, float x, float top, float bottom)
{
    juce::Path slot;
    slot.addRoundedRectangle (x - 8.0f, top - 14.0f, 16.0f, bottom - top + 28.0f, 8.0f);
    drawRecess (g, slot, juce::Colour (0xff030404u), 4.0f);
}

// Draws a horizontal tick over a dark copy offset down and to the right, which keeps it legible on
// the metal.
void drawTick (juce::Graphics& g, float x0, float x1, float y, float width, juce::Colour colour)
{
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.drawLine (x0 + 1.0f, y + 1.4f, x1 + 1.0f, y + 1.4f, width);
    g.setColour (colour);
    g.drawLine (x0, y, x1, y, width);
}

// Draws the mix slot with a linear percentage scale on both sides.
void drawMixFader (juce::Graphics& g)
{
    drawFaderTrack (g, mixX, mixTop, mixBottom);
    for (int i = 0; i <= 10; ++i)
    {
        // Counted from the bottom because y grows downwards: step 0 is at 1185, step 5 at 865 and
        // step 10 at 545.
        const float y = mixBottom - (mixBottom - mixTop) * (float)i / 10.0f;
        const bool major = i % 5 == 0;
        const auto colour = major ? ink : inkDim;
        drawTick (g, mixX - 86.0f - (major ? 14.0f : 0.0f), mixX - 62.0f, y, major ? 4.0f : 3.0f, colour);
        drawTick (g, mixX + 62.0f, mixX + 86.0f + (major ? 14.0f : 0.0f), y, major ? 4.0f : 3.0f, colour);
        // Only even steps carry a number, so the 50 percent mark has a long tick but no label.
        if (i % 2 == 0)
            drawPrintedCentred (g, juce::String (i * 10), 19.0f, mixX - 110.0f, y, juce::Justification::right, ink,
                                true);
    }
    drawPrintedCentred (g, "WET", 19.0f, mixX + 108.0f, mixTop, juce::Justification::left, ink, true);
    drawPrintedCentred (g, "DRY", 19.0f, mixX + 108.0f, mixBottom, juce::Justification::left, ink, true);
    drawPrinted (g, "MIX", 24.0f, mixX, 1330.0f, juce::Justification::horizontallyCentred, accent, true, 0.14f);
    drawPrinted (g, "%", 17.0f, mixX - 110.0f, mixTop - 48.0f, juce::Justification::right, inkDim, true);
}

// Draws one gain fader centred on x. Input and output both use it, so they share the same scale.
void drawGainFader (juce::Graphics& g, float x, const char* name)
{
    drawFaderTrack (g, x, gainTop, gainBottom);
    // Minor ticks halfway between the marks.
    for (size_t i = 0; i + 1 < gainMarks.size(); ++i)
    {
        const float y = (gainMarks[i].y + gainMarks[i + 1].y) * 0.5f;
        drawTick (g, x - 78.0f, x - 62.0f, y, 2.5f, inkDim);
        drawTick (g, x + 62.0f, x + 78.0f, y, 2.5f, inkDim);
    }
    for (const auto& mark : gainMarks)
    {
        // Picks out the 0 dB mark by its exact y, so this literal has to change along with the
        // table entry. The comparison is exact because both sides are the same float literal.
        const bool unity = mark.y == 480.0f;
        const auto colour = unity ? accent : ink;
        drawTick (g, x - (unity ? 100.0f : 88.0f), x - 62.0f, mark.y, 4.0f, colour);
        drawTick (g, x + 62.0f, x + (unity ? 100.0f : 88.0f), mark.y, 4.0f, colour);
        const juce::String text = juce::String::fromUTF8 (mark.text);
        // Marks starting with "+" or "0" are printed as written. The numbers below unity are
        // stored without a sign, so "5" gains its minus here.
        const bool signedMark = mark.text[0] == '+' || mark.text[0] == '0';
        const juce::String shown = signedMark ? text : minus (mark.text);
        drawPrintedCentred (g, shown, unity ? 22.0f : 19.0f, x - 108.0f, mark.y, juce::Justification::right, colour,
                            true);
    }
    drawPrinted (g, name, 26.0f, x, 94.0f, juce::Justification::horizontallyCentred, accent, true, 0.14f);
    drawPrinted (g, "dB", 17.0f, x - 108.0f, 170.0f, juce::Justification::right, inkDim, true);
}

void drawBranding (juce::Graphics& g)
{
    drawPrinted (g, "SOLVANE", 44.0f, 273.0f, 78.0f, juce::Justification::left, accent, true, 0.22f);
    drawPrinted (g, "DIGITAL REVERBERATOR", 17.0f, 712.0f, 78.0f, juce::Justification::left, ink, true, 0.2f);
    drawPrinted (g, "HOLLENBY", 30.0f, 2416.0f, 78.0f, juce::Justification::right, ink, true, 0.3f);
    drawPrinted (g, "AUDIO ENGINEERING", 13.0f, 2416.0f, 102.0f, juce::Justification::right, inkDim, true, 0.3f);
}

// Bevels the panel with light strips along the top and left and dark ones along the bottom and
// right. The strips are translucent, so the metal shows through.
void drawPanelEdges (juce::Graphics& g)
{
    g.setColour (juce::Colours::white.withAlpha (0.22f));
    g.fillRect (0.0f, 0.0f, panelWidth, 2.0f);
    g.setColour (juce::Colours::white.withAlpha (0.08f));
    g.fillRect (0.0f, 2.0f, panelWidth, 2.0f);
    g.fillRect (0.0f, 0.0f, 2.0f, panelHeight);
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.fillRect (0.0f, panelHeight - 3.0f, panelWidth, 3.0f);
    g.fillRect (panelWidth - 2.0f, 0.0f, 2.0f, panelHeight);
}
} // namespace

// Builds the whole panel and returns it. The calls after the metal mostly touch separate areas,
// but they all depend on the metal and edges being down first.
juce::Image drawPanel()
{
    // SoftwareImageType asks for an in-memory image drawn by JUCE's own renderer instead of the
    // platform's native image type.
    juce::Image image (juce::Image::ARGB, (int)panelWidth, (int)panelHeight, true, juce::SoftwareImageType());
    drawBrushedMetal (image);
    juce::Graphics g (image);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    drawPanelEdges (g);
    // Screw centres sit 30 units in from both edges at each corner: 3495 - 30 = 3465 and 1380 - 30
    // = 1350.
    for (const auto p : {juce::Point<float>{30, 30}, juce::Point<float>{30, 1350}, juce::Point<float>{3465, 30},
                         juce::Point<float>{3465, 1350}})
        drawScrew (g, p);

    // The two grooves split the panel into the power and meter strip, the middle section, and the
    // pan, mix and gain controls.
    drawGroove (g, {262.0f, 430.0f, 262.0f, 1300.0f});
    drawGroove (g, {2470.0f, 150.0f, 2470.0f, 1300.0f});

    drawBranding (g);
    drawPowerSeat (g);
    drawMeter (g);
    drawProgramSection (g);
    drawDisplays (g);
    drawFunnels (g);
    drawLeverSeats (g);
    drawPanScale (g);
    drawMixFader (g);
    drawGainFader (g, inputX, "INPUT");
    drawGainFader (g, outputX, "OUTPUT");
    // juce::Image is a reference-counted handle, so returning it does not copy the pixels.
    return image;
}
} // namespace sv::artgen
