/*
 * Lets the user edit the ducker's parameters and keeps the panel in step with them. Drags, typed
 * numbers and the Enable button write a parameter inside a change gesture; the attachments then
 * bring the change back to the screen through showValue or refreshEnableButton, as they do for
 * changes made elsewhere. A drag holds one gesture open from mouseDown to endDrag, while
 * writeGesture opens and closes one around a single write.
 */
#include "ui/DuckPanel.h"

#include "ui/LabelFont.h"
#include "ui/NumberSyntax.h"
#include "ui/Palette.h"

#include <cmath>

namespace sv::ui
{
namespace
{
/** Pixels of vertical drag that cover the whole range; Shift makes it ten times as many. */
constexpr float dragPixels = 260.0f;

/** t without a trailing unit (case ignored), trimmed again after each cut. */
juce::String withoutUnit (juce::String t)
{
    // Each entry is tried once, in this order: "5 ms dB" comes down to "5", but "5 dB ms" keeps
    // its "dB".
    for (const char* unit : {"dB", "db", "ms"})
        if (t.endsWithIgnoreCase (unit))
            t = t.dropLastCharacters (2).trim();
    return t;
}

juce::RangedAudioParameter& parameterOf (juce::AudioProcessorValueTreeState& tree, const char* id)
{
    auto* parameter = tree.getParameter (id);
    // The id must exist in the tree; the assertion checks this in debug builds only.
    jassert (parameter != nullptr);
    return *parameter;
}

/** One change gesture that writes a normalised value. */
void writeGesture (juce::RangedAudioParameter& parameter, float normalised)
{
    // The begin and end calls let the host treat the write as one user edit. The value is the 0..1
    // form, not dB or ms.
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (normalised);
    parameter.endChangeGesture();
}
} // namespace

//==============================================================================
void ValueField::FieldLabel::inputAttemptWhenModal()
{
    // The label is modal while it is edited; a click in the field around it must not end the edit.
    auto* field = getParentComponent();
    if (field != nullptr && field->getLocalBounds().contains (field->getMouseXYRelative()))
    {
        // The editor takes the focus back, since losing it would end the edit.
        if (auto* editor = getCurrentTextEditor())
            editor->grabKeyboardFocus();
        return;
    }
    // A click outside the field gets JUCE's own handling, which closes the editor.
    juce::Label::inputAttemptWhenModal();
}

// The attachment is declared after the label, so it is destroyed first and its callback cannot
// reach a dead label.
ValueField::ValueField (juce::RangedAudioParameter& p, bool negative)
    : parameter (p), negativeOnly (negative), attachment (
                                                  p, [this] (float) { showValue(); }, nullptr)
{
    label.setJustificationType (juce::Justification::centred);
    label.setFont (labelFont (18.0f));
    label.setColour (juce::Label::textColourId, sv::design::labelSelected);
    // Neither a single nor a double click opens the editor by itself; mouseDoubleClick does. The
    // last argument discards the typed text when focus is lost, so Return is what commits it.
    label.setEditable (false, false, true);
    // The field takes every click while the text is shown; while it is edited, the editor
    // (the label's child) takes the clicks on it, so a click there places the caret.
    label.setInterceptsMouseClicks (false, true);
    label.onTextChange = [this] { textEdited(); };
    addAndMakeVisible (label);

    setMouseCursor (juce::MouseCursor::UpDownResizeCursor);

    showValue();
    attachment.sendInitialUpdate();
}

// A field destroyed in mid-drag must still close its gesture, or the host would go on treating the
// parameter as held.
ValueField::~ValueField() { endDrag(); }

void ValueField::showValue()
{
    // While the flag is set textEdited does nothing, so showing a value cannot write one.
    const juce::ScopedValueSetter<bool> setting (updating, true);
    label.setText (parameter.getText (parameter.getValue(), 32), juce::dontSendNotification);
}

// Safe to call repeatedly: the flag pairs one end with each begin, whether mouseUp, a double-click
// or the destructor comes first.
void ValueField::endDrag()
{
    if (dragging)
    {
        dragging = false;
        parameter.endChangeGesture();
    }
}

void ValueField::mouseDown (const juce::MouseEvent& e)
{
    // A press during a drag must not begin a second gesture inside the first.
    if (label.isBeingEdited() || dragging)
        return;
    dragStartValue = parameter.getValue();
    dragStartY = e.y;
    parameter.beginChangeGesture();
    dragging = true;
}

void ValueField::mouseDrag (const juce::MouseEvent& e)
{
    if (!dragging)
        return;
    // The distance is measured from the press, not from the last event. From 0.5, moving up 65
    // pixels adds 65 / 260 = 0.25 and gives 0.75, or 0.525 with Shift. Changing Shift in mid-drag
    // rescales the whole distance.
    float d = (float)(dragStartY - e.y) / dragPixels;
    if (e.mods.isShiftDown())
        d *= 0.1f;
    parameter.setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, dragStartValue + d));
}

void ValueField::mouseUp (const juce::MouseEvent&) { endDrag(); }

void ValueField::mouseDoubleClick (const juce::MouseEvent&)
{
    // A gesture still open is closed first, so the typed value gets its own.
    endDrag();
    label.showEditor();
    if (auto* editor = label.getCurrentTextEditor())
        editor->selectAll();
}

void ValueField::textEdited()
{
    if (updating)
        return;

    double v = 0.0;
    const bool accepted = parseNumber (withoutUnit (label.getText().trim()), v);
    // The sign is forced before the range check: "12" and "-12" both become -12.
    if (negativeOnly)
        v = -std::abs (v);

    const auto& range = parameter.getNormalisableRange();
    // A value outside the range is refused, not clamped; with a range of -24 to 0, a typed 30
    // becomes -30 and writes nothing.
    if (accepted && (double)range.start <= v && v <= (double)range.end)
    {
        // Keeps two decimals, so 12.346 is written as 12.35 before it is normalised.
        v = std::round (v * 100.0) / 100.0;
        writeGesture (parameter, parameter.convertTo0to1 ((float)v));
    }
    // Needed even without a write: the attachment reports nothing when the text was refused or the
    // value did not change, and the typed text would stay.
    showValue();
}

void ValueField::paint (juce::Graphics& g)
{
    // The one-pixel inset keeps the 1.5 pixel outline inside the bounds, and jmax stops a tiny
    // field from giving a negative size.
    const juce::Rectangle<float> r{1.0f, 1.0f, (float)juce::jmax (0, getWidth() - 2),
                                   (float)juce::jmax (0, getHeight() - 2)};
    g.setColour (sv::design::gold.withAlpha ((juce::uint8)0x1a));
    g.fillRoundedRectangle (r, 6.0f);
    g.setColour (sv::design::gold.withAlpha ((juce::uint8)0xa6));
    g.drawRoundedRectangle (r, 6.0f, 1.5f);
}

void ValueField::resized() { label.setBounds (6, 2, juce::jmax (0, getWidth() - 12), juce::jmax (0, getHeight() - 4)); }

//==============================================================================
DuckPanel::DuckPanel (juce::AudioProcessorValueTreeState& tree)
    : enableParameter (parameterOf (tree, "duckEnabled")),
      enableAttachment (
          enableParameter, [this] (float) { refreshEnableButton(); }, nullptr),
      range (parameterOf (tree, "duckRangeDb"), true), threshold (parameterOf (tree, "duckThresholdDb"), true),
      attack (parameterOf (tree, "duckAttackMs"), false), release (parameterOf (tree, "duckReleaseMs"), false)
{
    title.setText ("DUCKER", juce::dontSendNotification);
    title.setFont (labelFont (22.0f));
    title.setColour (juce::Label::textColourId, sv::design::gold);
    title.setJustificationType (juce::Justification::centredLeft);
    addAndMakeVisible (title);

    enableButton.setButtonText ("Enable");
    enableButton.setColour (juce::TextButton::buttonColourId, sv::design::barColour.brighter (0.08f));
    enableButton.setColour (juce::TextButton::textColourOffId, sv::design::gold);
    enableButton.setColour (juce::TextButton::textColourOnId, sv::design::labelSelected);
    enableButton.onClick = [this]
    {
        // The click only flips the parameter. The button's look follows when the attachment calls
        // refreshEnableButton.
        const float v = enableParameter.getValue();
        writeGesture (enableParameter, v < 0.5f ? 1.0f : 0.0f);
    };
    addAndMakeVisible (enableButton);

    addName (rangeName, "RANGE");
    addName (thresholdName, "THRESHOLD");
    addName (attackName, "ATTACK");
    addName (releaseName, "RELEASE");

    for (auto* field : {&range, &threshold, &attack, &release})
        addAndMakeVisible (field);

    description.setText ("Keyed by the input: lowers the reverb while the input is over the threshold.",
                         juce::dontSendNotification);
    description.setFont (labelFont (13.0f));
    description.setColour (juce::Label::textColourId, sv::design::labelDimmed);
    description.setJustificationType (juce::Justification::topLeft);
    // Without the label's default border its two lines fit the row; with it the sentence is cut to one.
    description.setBorderSize ({});
    addAndMakeVisible (description);

    // The enable attachment gets no initial update here, so this call shows the starting state.
    refreshEnableButton();
    // Comes last because it triggers resized, which lays out the children. The rows and gaps add
    // up to 268 of the 272 pixels left inside the 16 pixel margins.
    setSize (370, 304);
}

DuckPanel::~DuckPanel() = default;

void DuckPanel::addName (juce::Label& name, const char* text)
{
    name.setText (text, juce::dontSendNotification);
    name.setFont (labelFont (15.0f));
    name.setColour (juce::Label::textColourId, sv::design::labelDimmed);
    name.setJustificationType (juce::Justification::centredLeft);
    addAndMakeVisible (name);
}

void DuckPanel::refreshEnableButton()
{
    const bool on = enableParameter.getValue() >= 0.5f;
    const juce::String text = on ? "Disable" : "Enable";
    if (enableButton.getButtonText() != text)
    {
        enableButton.setButtonText (text);
        enableButton.repaint();
    }
    enableButton.setColour (juce::TextButton::buttonOnColourId, sv::design::gold.withAlpha ((juce::uint8)0x38));
    // No notification is sent, since one would run onClick and flip the parameter back.
    enableButton.setToggleState (on, juce::dontSendNotification);
}

void DuckPanel::paint (juce::Graphics& g)
{
    const juce::Rectangle<float> r{0.5f, 0.5f, (float)juce::jmax (0, getWidth() - 1),
                                   (float)juce::jmax (0, getHeight() - 1)};
    g.setColour (sv::design::barColour);
    g.fillRoundedRectangle (r, 8.0f);
    g.setColour (sv::design::gold.withAlpha ((juce::uint8)0x8c));
    g.drawRoundedRectangle (r, 8.0f, 1.5f);
}

void DuckPanel::resized()
{
    auto area = getLocalBounds().reduced (16);
    // Each call takes the next strip off the top, so the order of calls is the layout. When the
    // height runs out, strips shrink to empty instead of overrunning the panel.
    const auto cut = [&area] (int height) { return area.removeFromTop (juce::jmin (height, area.getHeight())); };
    const auto row = [&cut] (juce::Label& name, ValueField& field)
    {
        auto r = cut (30);
        name.setBounds (r.removeFromLeft (juce::jmin (108, r.getWidth())));
        field.setBounds (r);
    };

    title.setBounds (cut (26));
    cut (6);
    enableButton.setBounds (cut (34));
    cut (10);
    row (rangeName, range);
    cut (7);
    row (thresholdName, threshold);
    cut (7);
    row (attackName, attack);
    cut (7);
    row (releaseName, release);
    cut (7);
    description.setBounds (cut (44));
}

std::unique_ptr<juce::Component> createDuckPanel (juce::AudioProcessorValueTreeState& tree)
{
    return std::make_unique<DuckPanel> (tree);
}
} // namespace sv::ui
