#pragma once

#include "ui/DesignComponent.h"
#include "ui/Images.h"

#include <functional>

namespace sv::ui
{
/** Whether a mouse event lies inside the component (0 <= x < width, 0 <= y < height). */
bool releasedInside (const juce::Component& c, const juce::MouseEvent& e);

/** A text button of the bottom bar: a rounded gold box with a centred label, acting as a push
    button or as a toggle. It reports clicks; a toggle with onToggle set shows its owner's state. */
class BarButton : public DesignComponent
{
public:
    enum class Kind
    {
        push = 0,
        toggle = 1
    };

    BarButton (juce::Rectangle<float> designRect, juce::String labelText, Kind buttonKind, float labelCapHeight);
    ~BarButton() override;

    /** Called when a push button is clicked. */
    std::function<void()> onClick;
    /** Called with the requested new state when a toggle is clicked; `on` is then left to the owner. */
    std::function<void (bool)> onToggle;

    /** Stores the text and repaints, only when it differs. */
    void setLabel (const juce::String& text);
    void setOn (bool shouldBeOn);
    void setItalic (bool shouldBeItalic);
    /** Draws the box and label lit from now on; there is no way back. */
    void setAlwaysLit();

    const juce::String& getLabel() const noexcept { return label; }
    Kind getKind() const noexcept { return kind; }
    bool isOn() const noexcept { return on; }
    bool isPressed() const noexcept { return pressed; }
    bool isItalic() const noexcept { return italic; }
    bool isAlwaysLit() const noexcept { return lit; }

    /** Draws the whole button faint while a toggle is off; set by the owner after construction. */
    bool dimWhenOff = false;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void enablementChanged() override;
    void paint (juce::Graphics&) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    /** What a completed click does (also the accessibility press). */
    void act();

    /** The font the label is drawn with at a cap height in pixels: the label font, or, for a text
        the label font has no glyphs for (the arrows), a bold font that has them. */
    juce::Font fontFor (float capHeight) const;

private:
    juce::String label;
    Kind kind;
    float labelSize;
    bool on = false;
    bool pressed = false;
    bool italic = false;
    bool lit = false;
    juce::String glyphFamily; // empty: the label font draws the label

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BarButton)
};

/** The "?" toggle, whose tooltip tells what pressing it will do. */
class HelpButton : public BarButton
{
public:
    explicit HelpButton (juce::Rectangle<float> designRect, float labelCapHeight = 34.0f);
    ~HelpButton() override;

    juce::String getTooltip() override;
};

/** The link switch between the INPUT and OUTPUT faders, drawn from the link images; its hit area
    is the image area grown by 24 units on every side. */
class LinkButton : public DesignComponent
{
public:
    LinkButton (ScaledImages& imageCache, juce::Rectangle<float> imageArea);
    ~LinkButton() override;

    /** Called with the requested new state when clicked; `linked` is then left to the owner. */
    std::function<void (bool)> onToggle;

    void setLinked (bool shouldBeLinked);
    bool isLinked() const noexcept { return linked; }
    bool isPressed() const noexcept { return pressed; }

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    /** What a completed click does (also the accessibility press). */
    void act();

private:
    ScaledImages& images;
    bool linked = true;
    bool pressed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LinkButton)
};

/** A single line of text on the bar (the title, the version); clicks fall through it. */
class BarLabel : public DesignComponent
{
public:
    BarLabel (juce::Rectangle<float> designRect, juce::String labelText, float labelCapHeight, juce::Colour textColour,
              int justificationFlags);
    ~BarLabel() override;

    const juce::String& getText() const noexcept { return text; }

    void paint (juce::Graphics&) override;

private:
    juce::String text;
    float labelSize;
    juce::Colour colour;
    int justification;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BarLabel)
};
} // namespace sv::ui
