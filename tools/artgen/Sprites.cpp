/*
 * Paints the movable and lit parts of a control panel as separate pictures, each on a transparent
 * canvas in a size of its own. Each function works from back to front with JUCE drawing calls:
 * base shape, shading, highlights, then markings, so swapping steps would bury the finer ones. The
 * small helpers at the top supply the canvas, outlines and centred lettering. Where a part has
 * several states, they all share one canvas size, so one picture can replace another at the same
 * place without shifting. The functions keep nothing between calls and hand the finished image to
 * the caller.
 */
#include "Art.h"
#include "Drawing.h"

#include <cmath>

namespace sv::artgen
{
namespace
{
// The true asks for cleared pixels, so whatever is not painted stays transparent. The software
// image type keeps the pixels in ordinary memory instead of in a platform's native image.
juce::Image blank (int width, int height)
{
    return juce::Image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
}

juce::Path roundedRect (juce::Rectangle<float> r, float corner)
{
    juce::Path p;
    p.addRoundedRectangle (r, corner);
    return p;
}

// JUCE wants the top left corner and the size, so the centre and radius are converted here: centre
// (25, 25) with radius 23.5 becomes a 47 by 47 box at (1.5, 1.5).
juce::Path ellipse (juce::Point<float> c, float radius)
{
    juce::Path p;
    p.addEllipse (c.x - radius, c.y - radius, 2.0f * radius, 2.0f * radius);
    return p;
}

// Turns text into an outline whose visible ink, not its baseline or advance width, is centred on
// the given point. The text is laid out at the origin first, then moved by the distance between
// the centre of its bounds and the target. That keeps letters with uneven side spacing optically
// centred.
juce::Path letterPath (const juce::String& text, float capHeight, juce::Point<float> centre)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (engravingFont (capHeight), text, 0.0f, 0.0f);
    juce::Path p;
    glyphs.createPath (p);
    const auto b = p.getBounds();
    p.applyTransform (juce::AffineTransform::translation (centre.x - b.getCentreX(), centre.y - b.getCentreY()));
    return p;
}
} // namespace

// Both states fit the same 125 by 125 canvas. The body spans y 8 to 114 when released and 12.5 to
// 114.5 when pressed, so the lower edge stays almost still while the top sinks. A tighter, fainter
// shadow and a darker body add to the effect.
juce::Image drawProgramButton (const juce::String& letter, bool pressed)
{
    auto image = blank (125, 125);
    juce::Graphics g (image);
    const float size = pressed ? 102.0f : 106.0f;
    const juce::Point<float> c{62.5f, pressed ? 63.5f : 61.0f};
    // Everything below is derived from this rectangle, so size and position need changing only
    // here for the face, rim and letter to follow.
    const auto body = juce::Rectangle<float> (size, size).withCentre (c);
    const auto bodyPath = roundedRect (body, 14.0f);

    shadowPath (g, bodyPath, juce::Colours::black.withAlpha (pressed ? 0.55f : 0.75f), pressed ? 4 : 9,
                {0, pressed ? 1 : 5});

    // Scales the brightness of both body colours. The face gradient reuses light and dark, so it
    // darkens along with the body.
    const float shade = pressed ? 0.82f : 1.0f;
    const auto light = juce::Colour (0xffe6e2d8u).withMultipliedBrightness (shade);
    const auto dark = juce::Colour (0xffa9a59bu).withMultipliedBrightness (shade);
    g.setGradientFill (juce::ColourGradient (light, 0.0f, body.getY(), dark, 0.0f, body.getBottom(), false));
    g.fillPath (bodyPath);

    // The face is slightly dished: lit from below inside the rim.
    const auto face = body.reduced (8.0f);
    g.setGradientFill (juce::ColourGradient (dark.brighter (0.1f), 0.0f, face.getY(), light.brighter (0.05f), 0.0f,
                                             face.getBottom(), false));
    g.fillRoundedRectangle (face, 9.0f);
    g.setColour (juce::Colours::white.withAlpha (0.35f));
    g.drawRoundedRectangle (body.reduced (1.5f), 13.0f, 1.5f);
    g.setColour (juce::Colours::black.withAlpha (0.55f));
    g.strokePath (bodyPath, juce::PathStrokeType (1.5f));

    // Centred on the face and not on the canvas, so the letter moves down 2.5 pixels with the body
    // when pressed.
    const auto glyph = letterPath (letter, 50.0f, face.getCentre());
    // A pale copy 1.5 pixels lower goes first. The dark letter then covers all but its lower edge,
    // which makes the letter look cut into the surface.
    g.setColour (juce::Colours::white.withAlpha (0.45f));
    g.fillPath (glyph, juce::AffineTransform::translation (0.0f, 1.5f));
    g.setColour (juce::Colour (0xff1c1f22u));
    g.fillPath (glyph);
    return image;
}

// Stacks concentric discs: a bezel of radius 23.5, a dark well of 17.5 and a lens of 16.5, leaving
// a thin dark gap around the lens. Colour and lit state are independent, giving four pictures that
// share the same bezel and outline.
juce::Image drawLed (bool yellow, bool lit)
{
    auto image = blank (50, 50);
    juce::Graphics g (image);
    const juce::Point<float> c{25.0f, 25.0f};

    // Chrome bezel.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffe8ecedu), 14.0f, 8.0f, juce::Colour (0xff474d50u), 38.0f,
                                             44.0f, false));
    g.fillPath (ellipse (c, 23.5f));
    g.setColour (juce::Colours::black.withAlpha (0.7f));
    g.strokePath (ellipse (c, 23.5f), juce::PathStrokeType (1.0f));
    g.setColour (juce::Colour (0xff15181au));
    g.fillPath (ellipse (c, 17.5f));

    const auto hue = yellow ? juce::Colour (0xffffc21fu) : juce::Colour (0xffff3a28u);
    if (lit)
    {
        // A radial gradient: the first point is the hot spot, set up and to the left of the
        // centre, and the second gives the radius. From (22, 21) to (41, 25) that is about 19.4,
        // while the far edge of the lens is 21.5 away, so the lower right rim reaches the full end
        // colour.
        juce::ColourGradient lens (juce::Colour (0xfffff4e0u), 22.0f, 21.0f, hue.darker (0.35f), 25.0f + 16.0f, 25.0f,
                                   true);
        lens.addColour (0.35, hue.brighter (0.45f));
        g.setGradientFill (lens);
        g.fillPath (ellipse (c, 16.5f));
        // Light spilling onto the bezel. A 3 wide stroke at radius 20 covers 18.5 to 21.5, which
        // lies between the well at 17.5 and the bezel edge at 23.5.
        g.setColour (hue.withAlpha (0.35f));
        g.strokePath (ellipse (c, 20.0f), juce::PathStrokeType (3.0f));
    }
    else
    {
        // The unlit lens keeps the gradient geometry of the lit one and changes only the colours,
        // so the shape does not seem to move when the two pictures are swapped.
        const auto off = yellow ? juce::Colour (0xff4a3a0au) : juce::Colour (0xff4a0e0au);
        g.setGradientFill (
            juce::ColourGradient (off.brighter (0.3f), 22.0f, 21.0f, off.darker (0.6f), 25.0f + 16.0f, 25.0f, true));
        g.fillPath (ellipse (c, 16.5f));
    }
    // The small reflection on the glass is drawn in both states, a little weaker when unlit.
    g.setColour (juce::Colours::white.withAlpha (lit ? 0.6f : 0.4f));
    g.fillEllipse (15.0f, 13.0f, 10.0f, 6.0f);
    return image;
}

// The two flags are independent: held moves and darkens the cap, on changes the lamp ring and the
// colour of the symbol. The four combinations share the bezel and the canvas of 188 by 188.
juce::Image drawPowerSwitch (bool held, bool on)
{
    auto image = blank (188, 188);
    juce::Graphics g (image);
    const juce::Point<float> c{94.0f, 94.0f};

    // Bezel ring.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffc9cfd1u), 50.0f, 20.0f, juce::Colour (0xff3b4144u),
                                             140.0f, 170.0f, false));
    g.fillPath (ellipse (c, 88.0f));
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.strokePath (ellipse (c, 88.0f), juce::PathStrokeType (1.5f));
    // The gradient runs from dark to light, opposite to the outer ring, so the inner slope looks
    // recessed. The disc of radius 75 then covers all but a 4 pixel band of it.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff2b3033u), 0.0f, 14.0f, juce::Colour (0xff8a9194u), 0.0f,
                                             174.0f, false));
    g.fillPath (ellipse (c, 79.0f));
    g.setColour (juce::Colour (0xff0b0d0eu));
    g.fillPath (ellipse (c, 75.0f));

    // Illuminated ring around the cap.
    const auto lamp = juce::Colour (0xffff5a2au);
    if (on)
    {
        // The wide translucent stroke covers radii 67.5 to 74.5, just inside the dark disc of 75,
        // and the narrow bright one runs along its middle. Changing the width or radius can push
        // the glow onto the bezel.
        g.setColour (lamp.withAlpha (0.55f));
        g.strokePath (ellipse (c, 71.0f), juce::PathStrokeType (7.0f));
        g.setColour (juce::Colour (0xffffb07au));
        g.strokePath (ellipse (c, 71.0f), juce::PathStrokeType (2.5f));
    }
    else
    {
        g.setColour (juce::Colour (0xff3a1410u));
        g.strokePath (ellipse (c, 71.0f), juce::PathStrokeType (5.0f));
    }

    // Held, the cap is 3 smaller in radius and 3 lower. Its bottom edge therefore stays at y 158
    // in both states, while its top goes from 30 to 36, as if it tipped inwards.
    const float radius = held ? 61.0f : 64.0f;
    const juce::Point<float> capCentre{c.x, c.y + (held ? 3.0f : 0.0f)};
    const auto cap = ellipse (capCentre, radius);
    shadowPath (g, cap, juce::Colours::black.withAlpha (held ? 0.5f : 0.85f), held ? 4 : 10, {0, held ? 1 : 5});
    const float shade = held ? 0.78f : 1.0f;
    g.setGradientFill (juce::ColourGradient (
        juce::Colour (0xff60676bu).withMultipliedBrightness (shade), capCentre.x, capCentre.y - radius,
        juce::Colour (0xff1f2326u).withMultipliedBrightness (shade), capCentre.x, capCentre.y + radius, false));
    g.fillPath (cap);
    // The inner disc uses a reversed gradient, dark at the top, so the middle of the cap looks
    // hollowed. The 7 pixel rim left around it keeps the raised shading.
    g.setGradientFill (juce::ColourGradient (
        juce::Colour (0xff25292cu).withMultipliedBrightness (shade), capCentre.x, capCentre.y - radius,
        juce::Colour (0xff4a5155u).withMultipliedBrightness (shade), capCentre.x, capCentre.y + radius, false));
    g.fillPath (ellipse (capCentre, radius - 7.0f));
    g.setColour (juce::Colours::white.withAlpha (0.18f));
    g.strokePath (ellipse (capCentre, radius - 1.5f), juce::PathStrokeType (1.5f));

    // The power symbol.
    juce::Path symbol;
    // JUCE measures these angles clockwise from the top, so running from 35 to 325 degrees leaves
    // a 70 degree gap there for the upright stroke. The coordinates hang on capCentre, so the
    // symbol sinks with the cap when held.
    symbol.addCentredArc (capCentre.x, capCentre.y + 3.0f, 25.0f, 25.0f, 0.0f, juce::degreesToRadians (35.0f),
                          juce::degreesToRadians (325.0f), true);
    symbol.startNewSubPath (capCentre.x, capCentre.y - 30.0f);
    symbol.lineTo (capCentre.x, capCentre.y - 2.0f);
    const juce::PathStrokeType stroke (8.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    if (on)
    {
        // The symbol is an open line without an area of its own, so it is first turned into the
        // outline of its stroke. That outline casts the glow, with no offset, in the lamp colour.
        // It must come before the symbol itself, which is stroked on top.
        juce::Path outline;
        stroke.createStrokedPath (outline, symbol);
        shadowPath (g, outline, lamp.withAlpha (0.9f), 10, {});
        g.setColour (juce::Colour (0xffffc8a0u));
    }
    else
    {
        g.setColour (juce::Colour (0xff8d9397u).withMultipliedBrightness (shade));
    }
    g.strokePath (symbol, stroke);
    return image;
}

// The direction is expected to be 1 for up, 0 for the middle or -1 for down; a larger value would
// carry the paddle off the canvas. The nut stays fixed at the centre while the shaft and paddle
// follow the tip.
juce::Image drawLever (int direction)
{
    auto image = blank (193, 193);
    juce::Graphics g (image);
    const juce::Point<float> pivot{96.5f, 96.5f};

    // Collar nut around the pivot.
    const auto nut = ellipse (pivot, 30.0f);
    shadowPath (g, nut, juce::Colours::black.withAlpha (0.6f), 6, {0, 3});
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffe3e7e8u), 80.0f, 70.0f, juce::Colour (0xff4c5356u),
                                             112.0f, 124.0f, false));
    g.fillPath (nut);
    g.setColour (juce::Colour (0xff15191bu));
    g.fillPath (ellipse (pivot, 17.0f));

    // Negated because y grows downwards: direction 1 gives a travel of -50 and a tip at y 46.5,
    // direction -1 a tip at 146.5.
    const float travel = 50.0f * (float)-direction;
    const juce::Point<float> tip{pivot.x, pivot.y + travel};

    // In the middle position the tip lies on the pivot, so the shaft would have no length and the
    // paddle covers the place.
    if (direction != 0)
    {
        // The chrome shaft, thick at the pivot and narrowing to the paddle.
        juce::Path shaft;
        // A tapering four-sided shape, 22 wide at the pivot and 14 at the tip. The paddle is drawn
        // later and hides the square end.
        shaft.startNewSubPath (pivot.x - 11.0f, pivot.y);
        shaft.lineTo (tip.x - 7.0f, tip.y);
        shaft.lineTo (tip.x + 7.0f, tip.y);
        shaft.lineTo (pivot.x + 11.0f, pivot.y);
        shaft.closeSubPath();
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff5a6164u), pivot.x - 11.0f, 0.0f,
                                                 juce::Colour (0xff4a5053u), pivot.x + 11.0f, 0.0f, false));
        juce::ColourGradient chrome (juce::Colour (0xff50575au), pivot.x - 11.0f, 0.0f, juce::Colour (0xff40464au),
                                     pivot.x + 11.0f, 0.0f, false);
        // Two extra stops between the dark edges put the bright streak left of the middle, which
        // makes the flat shape read as a round rod.
        chrome.addColour (0.35, juce::Colour (0xfff2f5f6u));
        chrome.addColour (0.6, juce::Colour (0xff9aa1a4u));
        g.setGradientFill (chrome);
        g.fillPath (shaft);
    }

    // The paddle, foreshortened when tilted.
    const float height = direction == 0 ? 58.0f : 46.0f;
    const auto paddle = juce::Rectangle<float> (62.0f, height).withCentre (tip);
    const auto paddlePath = roundedRect (paddle, 14.0f);
    shadowPath (g, paddlePath, juce::Colours::black.withAlpha (0.8f), 9, {2, direction == 0 ? 6 : 8});
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff4b5054u), 0.0f, paddle.getY(),
                                             juce::Colour (0xff0d0f10u), 0.0f, paddle.getBottom(), false));
    g.fillPath (paddlePath);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff2a2e31u), 0.0f, paddle.getY() + 6.0f,
                                             juce::Colour (0xff15181au), 0.0f, paddle.getBottom() - 6.0f, false));
    g.fillRoundedRectangle (paddle.reduced (6.0f), 9.0f);
    g.setColour (juce::Colours::white.withAlpha (0.3f));
    g.drawRoundedRectangle (paddle.reduced (1.0f), 13.0f, 1.4f);
    // Grip lines.
    for (int i = -2; i <= 2; ++i)
    {
        // Spacing is a share of the paddle height, about 7 pixels upright and 5.5 tilted, so the
        // lines are foreshortened with it. The pale line just below each dark one gives the groove
        // a lit lower edge.
        const float y = tip.y + (float)i * height * 0.12f;
        g.setColour (juce::Colours::black.withAlpha (0.6f));
        g.drawLine (paddle.getX() + 14.0f, y, paddle.getRight() - 14.0f, y, 2.0f);
        g.setColour (juce::Colours::white.withAlpha (0.12f));
        g.drawLine (paddle.getX() + 14.0f, y + 1.5f, paddle.getRight() - 14.0f, y + 1.5f, 1.0f);
    }
    // Index stripe, white so the position reads at a glance.
    g.setColour (juce::Colour (0xffeae4d2u));
    // This sits on the middle grip line and is wider than it, 40 against 34, so it hides that
    // line. It has to be drawn after the loop.
    g.fillRoundedRectangle (juce::Rectangle<float> (40.0f, 4.0f).withCentre (tip), 2.0f);
    return image;
}

// Draws the knob with its pointer straight up. The layers are the skirt with its knurling, the
// raised top, the inner disc with faint rings, and the pointer over them all.
juce::Image drawKnob()
{
    auto image = blank (153, 153);
    juce::Graphics g (image);
    const juce::Point<float> c{76.5f, 76.5f};

    const auto skirt = ellipse (c, 74.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff4a4f53u), 30.0f, 20.0f, juce::Colour (0xff101214u),
                                             120.0f, 140.0f, false));
    g.fillPath (skirt);
    // Knurled edge.
    for (int i = 0; i < 60; ++i)
    {
        // Sixty lines, 6 degrees apart. With sine for x and negated cosine for y, angle zero
        // points up and the angles run clockwise.
        const float a = juce::MathConstants<float>::twoPi * (float)i / 60.0f;
        const juce::Point<float> d{std::sin (a), -std::cos (a)};
        // Runs from 0 to 1 and peaks at an angle of -0.8 radians, towards the upper left. The
        // opacity of a line thus varies between 0.05 and 0.25 around the edge, as if lit from that
        // side.
        const float light = 0.5f + 0.5f * std::cos (a + 0.8f);
        g.setColour (juce::Colours::white.withAlpha (0.05f + 0.2f * light));
        g.drawLine ({c + d * 62.0f, c + d * 73.0f}, 1.6f);
    }
    g.setColour (juce::Colours::black.withAlpha (0.8f));
    g.strokePath (skirt, juce::PathStrokeType (1.5f));

    const auto top = ellipse (c, 58.0f);
    shadowPath (g, top, juce::Colours::black.withAlpha (0.7f), 5, {0, 2});
    juce::ColourGradient metal (juce::Colour (0xffb6bcc0u), 50.0f, 40.0f, juce::Colour (0xff2c3033u), 110.0f, 120.0f,
                                false);
    metal.addColour (0.5, juce::Colour (0xff6c7377u));
    g.setGradientFill (metal);
    g.fillPath (top);
    // Dark above and light below, the reverse of the metal around it, so the disc looks sunken.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff3f4549u), c.x, c.y - 50.0f, juce::Colour (0xff7d8589u),
                                             c.x, c.y + 50.0f, false));
    g.fillPath (ellipse (c, 50.0f));
    // Rings at radii 46, 41 and so on down to 11, alternating between two faint strengths to
    // suggest turned metal.
    for (int r = 0; r < 8; ++r)
    {
        g.setColour (juce::Colours::white.withAlpha (r % 2 == 0 ? 0.05f : 0.02f));
        g.strokePath (ellipse (c, 46.0f - 5.0f * (float)r), juce::PathStrokeType (1.0f));
    }

    // Pointer line.
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    // The pointer reaches from radius 20 to 70, past the top's edge at 58 and onto the knurling,
    // so it must be drawn last. The dark line, wider by one and shifted by one, goes under it as a
    // shadow.
    g.drawLine (c.x + 1.0f, c.y - 20.0f + 1.0f, c.x + 1.0f, c.y - 70.0f + 1.0f, 7.0f);
    g.setColour (juce::Colour (0xfff4efe2u));
    g.drawLine (c.x, c.y - 20.0f, c.x, c.y - 70.0f, 6.0f);
    return image;
}

// The height is fixed at 211 and only the width varies. The body keeps 3 pixels free on every side
// and the grips start 6 further in, so the width must be well above 18 for the lines to have any
// length.
juce::Image drawFaderCap (int width, bool red)
{
    auto image = blank (width, 211);
    juce::Graphics g (image);
    const float w = (float)width;
    const auto body = juce::Rectangle<float> (3.0f, 3.0f, w - 6.0f, 205.0f);
    const auto bodyPath = roundedRect (body, 10.0f);

    const auto mid = red ? juce::Colour (0xffd8392au) : juce::Colour (0xfff1efe8u);
    const auto edge = red ? juce::Colour (0xff6e120cu) : juce::Colour (0xff8f8d87u);
    // A gradient across the width, dark at both edges and brightest at 0.3, makes the cap look
    // like an upright cylinder lit from the left.
    juce::ColourGradient cylinder (edge, body.getX(), 0.0f, edge.darker (0.2f), body.getRight(), 0.0f, false);
    cylinder.addColour (0.3, mid.brighter (0.15f));
    cylinder.addColour (0.55, mid);
    g.setGradientFill (cylinder);
    g.fillPath (bodyPath);

    // Two ridged grips, dished toward the centre line.
    const float centre = 105.5f;
    for (int side = -1; side <= 1; side += 2)
    {
        for (int i = 0; i < 8; ++i)
        {
            // The side mirrors the positions about the centre line: offsets of 18 to 88 give lines
            // at y 87.5 up to 17.5 and at 123.5 down to 193.5. The space between stays free for
            // the index line.
            const float y = centre + (float)side * (18.0f + 10.0f * (float)i);
            g.setColour (juce::Colours::black.withAlpha (red ? 0.35f : 0.22f));
            g.drawLine (body.getX() + 6.0f, y, body.getRight() - 6.0f, y, 2.5f);
            g.setColour (juce::Colours::white.withAlpha (red ? 0.22f : 0.5f));
            // The pale line lies below the dark one on both halves and is not mirrored, because
            // the light comes from above throughout.
            g.drawLine (body.getX() + 6.0f, y + 2.2f, body.getRight() - 6.0f, y + 2.2f, 1.2f);
        }
    }
    // Rounded ends catch the light.
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.45f), 0.0f, body.getY(),
                                             juce::Colours::white.withAlpha (0.0f), 0.0f, body.getY() + 16.0f, false));
    g.fillRoundedRectangle (body.withHeight (16.0f), 10.0f);
    // The counterpart of the highlight at the top: a shadow that is clear 16 pixels above the
    // bottom and strongest at the edge, drawn on just that strip.
    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.0f), 0.0f, body.getBottom() - 16.0f,
                                             juce::Colours::black.withAlpha (0.45f), 0.0f, body.getBottom(), false));
    g.fillRoundedRectangle (body.withTrimmedTop (body.getHeight() - 16.0f), 10.0f);

    // Index line.
    g.setColour (red ? juce::Colour (0xfffff3e6u) : juce::Colour (0xff111315u));
    // Centred on y 105.5, half of the 211 pixel height, so the middle of the picture is the
    // position the fader marks.
    g.fillRect (juce::Rectangle<float> (body.getX(), centre - 3.0f, body.getWidth(), 6.0f));

    g.setColour (juce::Colours::black.withAlpha (0.7f));
    g.strokePath (bodyPath, juce::PathStrokeType (1.5f));
    return image;
}

// Linked, the two rings overlap by 10 pixels, from x 31 to 41. Unlinked, they stand 14 apart with
// a short tick above and below the gap. All of it goes into one path, so shadow and colour follow
// the same shape.
juce::Image drawLink (bool linked)
{
    auto image = blank (72, 32);
    juce::Graphics g (image);
    const auto colour = linked ? juce::Colour (0xfff2c46au) : juce::Colour (0xff9a9d94u);
    const juce::PathStrokeType stroke (4.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    juce::Path links;
    if (linked)
    {
        // The corner radius of 9 is half the height of 18, which gives the rings fully round ends.
        links.addRoundedRectangle (5.0f, 7.0f, 36.0f, 18.0f, 9.0f);
        links.addRoundedRectangle (31.0f, 7.0f, 36.0f, 18.0f, 9.0f);
    }
    else
    {
        links.addRoundedRectangle (3.0f, 7.0f, 26.0f, 18.0f, 9.0f);
        links.addRoundedRectangle (43.0f, 7.0f, 26.0f, 18.0f, 9.0f);
        links.startNewSubPath (36.0f, 3.0f);
        links.lineTo (36.0f, 9.0f);
        links.startNewSubPath (36.0f, 23.0f);
        links.lineTo (36.0f, 29.0f);
    }
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.strokePath (links, stroke, juce::AffineTransform::translation (1.0f, 1.5f));
    g.setColour (colour);
    g.strokePath (links, stroke);
    return image;
}
} // namespace sv::artgen
