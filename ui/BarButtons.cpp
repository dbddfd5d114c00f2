/*
 * Implements the clickable and plain text items of a bar: a text button that either clicks or
 * toggles, a tooltip switch built on it, a link toggle drawn from pictures, and a passive label. A
 * mouse press only marks the button; releasing inside it calls act, and the accessibility press
 * action goes to the same place. For a toggle, act passes the wanted state to the callback and
 * leaves the shown state alone, so the owner has to confirm it through setOn or setLinked. Without
 * a callback, the toggle flips itself. Sizes are kept in design units and multiplied by the scale
 * when painting.
 */
#include "ui/BarButtons.h"

#include "ui/LabelFont.h"
#include "ui/Palette.h"

namespace sv::ui
{
namespace
{
/** Families tried, in order, for a label the label font has no glyphs for. */
constexpr const char* glyphFamilies[]{"DejaVu Sans", "Segoe UI Symbol", "Apple Symbols"};

/** Whether every visible character of the text has a glyph of its own in the font: a missing
    one is drawn with the same outline as a character no font has, the missing-glyph box. */
bool hasGlyphsFor (const juce::Font& font, const juce::String& text)
{
    auto typeface = font.getTypefacePtr();
    if (typeface == nullptr)
        return false;

    // Gives the outline of the first glyph the font picks for a character, or an empty path if it
    // picks none, so two characters can be compared by shape.
    const auto outlineOf = [&] (juce::juce_wchar c)
    {
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        typeface->getGlyphPositions (juce::String::charToString (c), glyphs, offsets);
        juce::Path path;
        if (!glyphs.isEmpty())
            typeface->getOutlineForGlyph (glyphs.getFirst(), path);
        return path;
    };

    const auto missing = outlineOf (0xe000); // private use: in no label font
    // ASCII is taken as present, and whitespace is skipped because it has no outline to judge by.
    // One character that looks like the missing glyph fails the whole text.
    for (auto c : text)
        if (c > 0x7f && !juce::CharacterFunctions::isWhitespace (c) && outlineOf (c) == missing)
            return false;
    return true;
}

/** The family that draws a label when the label font lacks some of its glyphs; empty when the
    label font can draw it (or no family here can). */
juce::String glyphFamilyFor (const juce::String& text)
{
    // Pure ASCII text, including an empty string, returns early and avoids both the outline
    // comparison and the listing of installed fonts.
    bool plain = true;
    for (auto c : text)
        plain = plain && c <= 0x7f;
    if (plain || hasGlyphsFor (labelFont (100.0f), text))
        return {};

    const auto installed = juce::Font::findAllTypefaceNames();
    // The name is checked against the installed fonts first, since JUCE may substitute another
    // typeface for an unknown name and the glyph test would then judge the substitute.
    for (const auto* family : glyphFamilies)
        if (installed.contains (family) && hasGlyphsFor (juce::Font (family, "Bold", 100.0f), text))
            return family;
    return {};
}

/** An accessibility handler with one press action. */
std::unique_ptr<juce::AccessibilityHandler> pressHandler (juce::Component& c, juce::AccessibilityRole role,
                                                          std::function<void()> press)
{
    return std::make_unique<juce::AccessibilityHandler> (
        c, role, juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press, std::move (press)));
}
} // namespace

// The event may belong to another component, so its position is converted to the coordinates of c
// first. The right and bottom edges are exclusive: a width of 100 accepts x from 0 to 99. The
// check is needed because JUCE sends the release to the component that was pressed, even if the
// mouse has left it.
bool releasedInside (const juce::Component& c, const juce::MouseEvent& e)
{
    const auto p = c.getLocalPoint (e.eventComponent, e.getPosition());
    return p.x >= 0 && p.y >= 0 && p.x < c.getWidth() && p.y < c.getHeight();
}

//==============================================================================
BarButton::BarButton (juce::Rectangle<float> designRect, juce::String labelText, Kind buttonKind, float labelCapHeight)
    : DesignComponent (designRect), label (std::move (labelText)), kind (buttonKind), labelSize (labelCapHeight),
      glyphFamily (glyphFamilyFor (label))
{
    // The text now lives in label; labelText has been moved from and must not be read here. The
    // title is what screen readers announce.
    setTitle (label);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

BarButton::~BarButton() = default;

void BarButton::setLabel (const juce::String& text)
{
    if (text == label)
        return;
    label = text;
    // The family depends on the text and must be looked up again with every change, or fontFor
    // could draw the new label in a font that lacks its glyphs.
    glyphFamily = glyphFamilyFor (label);
    setTitle (label);
    repaint();
}

// Changes the display without calling onToggle, so the owner can use it inside that callback
// without starting a loop.
void BarButton::setOn (bool shouldBeOn)
{
    if (on == shouldBeOn)
        return;
    on = shouldBeOn;
    repaint();
}

void BarButton::setItalic (bool shouldBeItalic)
{
    if (italic == shouldBeItalic)
        return;
    italic = shouldBeItalic;
    repaint();
}

// Works in one direction: the button then paints as lit whatever on and pressed say, though a
// disabled button is still faded.
void BarButton::setAlwaysLit()
{
    if (lit)
        return;
    lit = true;
    repaint();
}

void BarButton::mouseDown (const juce::MouseEvent&)
{
    if (!isEnabled())
        return;
    pressed = true;
    repaint();
}

void BarButton::mouseUp (const juce::MouseEvent& e)
{
    // The flag is cleared before act runs, so a callback finds the button already released. A
    // button disabled between press and release does nothing but repaint.
    const bool wasPressed = pressed;
    pressed = false;
    repaint();
    if (wasPressed && isEnabled() && releasedInside (*this, e))
        act();
}

void BarButton::act()
{
    // Repeats the test in mouseUp because the accessibility action calls act directly.
    if (!isEnabled())
        return;

    if (kind == Kind::toggle)
    {
        // Hands over the opposite of the current state as a request. The button keeps its look
        // until setOn is called, so an owner can refuse the change.
        if (onToggle)
            onToggle (!on);
        else
        {
            on = !on;
            repaint();
        }
    }
    else if (onClick)
    {
        onClick();
    }
}

void BarButton::enablementChanged() { repaint(); }

juce::Font BarButton::fontFor (float capHeight) const
{
    // A family found for missing glyphs replaces the label font. Both are sized by capital height,
    // and italics are applied to whichever was chosen.
    auto font = glyphFamily.isEmpty() ? labelFont (capHeight) : boldFontWithCapHeight (glyphFamily, capHeight);
    return italic ? font.italicised() : font;
}

void BarButton::paint (juce::Graphics& g)
{
    const float s = scale;
    const int w = getWidth();
    const int h = getHeight();
    const bool enabled = isEnabled();
    const bool toggle = kind == Kind::toggle;

    // A toggle glows while on, a click button while held down, and a disabled one not at all.
    const bool litNow = enabled && (lit || (toggle ? on : pressed));
    // Multiplies every opacity below. A disabled button's border, for example, goes from 0.6 to
    // 0.18.
    const float fade = (!enabled || (dimWhenOff && toggle && !on)) ? 0.3f : 1.0f;

    // The border is stroked centred on this box. At scale 1 it is 4 wide, so its outer half just
    // fills the 2 pixel inset. The limits at zero keep the box valid for a tiny component.
    const juce::Rectangle<float> box (2.0f, 2.0f, (float)juce::jmax (0, w - 4), (float)juce::jmax (0, h - 4));
    const float corner = 14.0f * s;
    g.setColour (design::gold.withAlpha ((litNow ? 0.22f : 0.08f) * fade));
    g.fillRoundedRectangle (box, corner);
    g.setColour (design::gold.withAlpha ((litNow ? 0.95f : 0.6f) * fade));
    g.drawRoundedRectangle (box, corner, juce::jmax (1.0f, 4.0f * s));

    // Only a toggle that is off and not always lit gets the dimmed text colour; being disabled
    // acts through the fade alone.
    const bool bright = lit || !toggle || on;
    g.setColour ((bright ? design::labelSelected : design::labelDimmed).withMultipliedAlpha (fade));
    g.setFont (fontFor (labelSize * s));
    const int m = juce::roundToInt (12.0f * s);
    // One line with a minimum horizontal scale of 1, so a long label is not squeezed to fit.
    g.drawFittedText (label, m, 0, juce::jmax (0, w - 2 * m), h, juce::Justification::centred, 1, 1.0f);
}

std::unique_ptr<juce::AccessibilityHandler> BarButton::createAccessibilityHandler()
{
    return pressHandler (*this,
                         kind == Kind::toggle ? juce::AccessibilityRole::toggleButton : juce::AccessibilityRole::button,
                         [this] { act(); });
}

//==============================================================================
HelpButton::HelpButton (juce::Rectangle<float> designRect, float labelCapHeight)
    : BarButton (designRect, "?", Kind::toggle, labelCapHeight)
{
}

HelpButton::~HelpButton() = default;

// Read from the current state, so the text names what the next press will do.
juce::String HelpButton::getTooltip() { return isOn() ? "Disable tooltips" : "Enable tooltips"; }

//==============================================================================
LinkButton::LinkButton (ScaledImages& imageCache, juce::Rectangle<float> imageArea)
    : DesignComponent ({imageArea.getX() - 24.0f, imageArea.getY() - 24.0f,
                        juce::jmax (0.0f, imageArea.getWidth() + 48.0f),
                        juce::jmax (0.0f, imageArea.getHeight() + 48.0f)}),
      images (imageCache)
{
    // The component is 24 design units larger than the picture on every side, which widens the
    // clickable area. Paint takes the same margin off again, so the two values must change
    // together.
    setTitle ("Link input/output");
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

LinkButton::~LinkButton() = default;

void LinkButton::setLinked (bool shouldBeLinked)
{
    if (linked == shouldBeLinked)
        return;
    linked = shouldBeLinked;
    repaint();
}

void LinkButton::mouseDown (const juce::MouseEvent&)
{
    pressed = true;
    repaint();
}

void LinkButton::mouseUp (const juce::MouseEvent& e)
{
    const bool wasPressed = pressed;
    pressed = false;
    repaint();
    if (wasPressed && releasedInside (*this, e))
        act();
}

void LinkButton::act()
{
    // The same agreement as in BarButton: with a callback, the picture changes once setLinked is
    // called; without one, the button flips itself.
    if (onToggle)
        onToggle (!linked);
    else
    {
        linked = !linked;
        repaint();
    }
}

void LinkButton::paint (juce::Graphics& g)
{
    const float s = scale;
    const auto area = getLocalBounds().toFloat();
    // The pressed tint fills the whole clickable area, margin included, and lies under the
    // picture.
    if (pressed)
    {
        g.setColour (design::gold.withAlpha ((juce::uint8)0x2e));
        g.fillRoundedRectangle (area, 6.0f * s);
    }

    const float inset = 24.0f * s;
    const juce::Rectangle<float> imageArea (inset, inset, juce::jmax (0.0f, area.getWidth() - 2.0f * inset),
                                            juce::jmax (0.0f, area.getHeight() - 2.0f * inset));
    drawFitted (g, images, linked ? layout::Image::linked : layout::Image::unlinked, imageArea);
}

std::unique_ptr<juce::AccessibilityHandler> LinkButton::createAccessibilityHandler()
{
    return pressHandler (*this, juce::AccessibilityRole::toggleButton, [this] { act(); });
}

//==============================================================================
BarLabel::BarLabel (juce::Rectangle<float> designRect, juce::String labelText, float labelCapHeight,
                    juce::Colour textColour, int justificationFlags)
    : DesignComponent (designRect), text (std::move (labelText)), labelSize (labelCapHeight), colour (textColour),
      justification (justificationFlags)
{
    // Lets clicks pass through to whatever lies beneath the text.
    setInterceptsMouseClicks (false, false);
}

BarLabel::~BarLabel() = default;

void BarLabel::paint (juce::Graphics& g)
{
    g.setColour (colour);
    // Uses the label font directly, without the search for another family that BarButton makes, so
    // the text should stay within that font's characters.
    g.setFont (labelFont (labelSize * scale));
    g.drawFittedText (text, getLocalBounds(), justification, 1, 1.0f);
}
} // namespace sv::ui
