/*
 * Runs the typed-value dialogs for the width and the levers. A prompt method builds the message
 * and two callbacks, showValueDialog puts the box up, and the accept method behind the validator
 * parses, checks and writes through the writers. A refused text leads to a warning, and closing
 * that opens the prompt again with the same text, until a value is accepted or the dialog is
 * cancelled. Boxes report their closing later, so the callbacks hold weak references and test them
 * before they touch the object.
 */
#include "editor/ValueDialogs.h"

#include "params/ValueText.h"
#include "ui/NumberSyntax.h"

#include <cmath>

namespace sv::ui
{
namespace
{
using sv::params::Joy;
using sv::params::Program;

constexpr const char* widthHint = "Valid: whole numbers from 0 to 200; 100 = unchanged (0 = mono, 200 = extra wide).";

/** Nearest integer, a half going to the even neighbour. */
double roundHalfEven (double v)
{
    const double whole = std::floor (v);
    const double fraction = v - whole;
    // 2.5 has the even whole part 2 and stays 2; 3.5 has the odd whole part 3 and becomes 4.
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod (whole, 2.0) != 0.0))
        return whole + 1.0;
    return whole;
}
} // namespace

ValueDialogs::ValueDialogs (juce::Component& o, juce::AudioProcessorValueTreeState& t, Writers w)
    : owner (o), tree (t), writers (std::move (w))
{
}

ValueDialogs::~ValueDialogs() { closeAll(); }

double ValueDialogs::realValue (const char* id) const
{
    auto* parameter = tree.getParameter (id);
    jassert (parameter != nullptr);
    // getValue is normalised to 0..1, so it is converted back to the parameter's own units. An
    // unknown ID asserts in debug builds and otherwise reads as 0.
    return parameter != nullptr ? (double)parameter->convertFrom0to1 (parameter->getValue()) : 0.0;
}

void ValueDialogs::showValueDialog (const juce::String& title, const juce::String& message,
                                    const juce::String& initialText, const juce::String& hint, Validator validator,
                                    RePrompt rePrompt)
{
    juce::WeakReference<ValueDialogs> self (this);
    present ({DialogBox::Kind::value, title, message, initialText},
             [self, hint, validator = std::move (validator), rePrompt = std::move (rePrompt)] (int result,
                                                                                               const juce::String& text)
             {
                 // Cancel gives 0. The weak reference is tested before the validator runs, because
                 // the validator may write.
                 if (result != 1 || self == nullptr)
                     return;
                 // Accepting and writing are one step here: true means the value has been dealt
                 // with. A missing validator counts as a refusal.
                 if (validator != nullptr && validator (text))
                     return;
                 self->refuse (text, hint, rePrompt);
             });
}

void ValueDialogs::refuse (const juce::String& typed, const juce::String& hint, RePrompt rePrompt)
{
    juce::WeakReference<ValueDialogs> self (this);
    const auto message = "\"" + typed.trim() + "\" is not valid for this control.\n" + hint;
    // The re-prompt waits for the warning to close, so the two boxes never compete for the
    // keyboard. The result is ignored, since the warning has no cancel; the way out is Cancel in
    // the next value dialog.
    present ({DialogBox::Kind::warning, "Invalid value", message, {}},
             [self, typed, rePrompt = std::move (rePrompt)] (int, const juce::String&)
             {
                 if (self != nullptr && rePrompt != nullptr)
                     rePrompt (typed);
             });
}

void ValueDialogs::present (const DialogBox& box, BoxClosed closed)
{
    if (presentBox != nullptr)
        presentBox (box, std::move (closed));
    else
        openWindow (box, std::move (closed));
}

void ValueDialogs::openWindow (const DialogBox& box, BoxClosed closed)
{
    const auto icon = box.kind == DialogBox::Kind::warning ? juce::MessageBoxIconType::WarningIcon
                      : box.kind == DialogBox::Kind::info  ? juce::MessageBoxIconType::InfoIcon
                                                           : juce::MessageBoxIconType::NoIcon;
    // No member owns the window: the last argument of enterModalState below has JUCE delete it
    // after its callback has run.
    auto* window = new juce::AlertWindow (box.title, box.message, icon, &owner);
    if (box.kind == DialogBox::Kind::value)
    {
        window->addTextEditor ("value", box.text, {});
        window->addButton ("Set", 1, juce::KeyPress (juce::KeyPress::returnKey));
        window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
        valueDialog = window;
    }
    else
    {
        window->addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey),
                           juce::KeyPress (juce::KeyPress::escapeKey));
    }
    // Dismissed boxes delete themselves and leave null pointers here, so these are cleared out
    // before the list grows.
    openBoxes.removeIf ([] (const auto& open) { return open == nullptr; });
    openBoxes.add (window);

    // The safe pointer tells a dismissed window, which still exists while its callback reads the
    // field, from one already deleted. Boxes without a "value" field report an empty text.
    juce::Component::SafePointer<juce::AlertWindow> safe (window);
    window->enterModalState (true,
                             juce::ModalCallbackFunction::create (
                                 [safe, closed = std::move (closed)] (int result)
                                 {
                                     // A box deleted by closeAll reports nothing.
                                     if (safe != nullptr && closed != nullptr)
                                         closed (result, safe->getTextEditorContents ("value"));
                                 }),
                             true);

    // The window gives the focus to its first button; typing belongs in the field.
    if (auto* field = window->getTextEditor ("value"))
    {
        field->grabKeyboardFocus();
        field->selectAll();
    }
}

void ValueDialogs::closeAll()
{
    for (auto& box : openBoxes)
    {
        if (auto* window = box.getComponent())
        {
            // This only queues the modal callback; the delete on the next line comes first, so the
            // callback finds its safe pointer null and calls nothing.
            window->exitModalState (0);
            box.deleteAndZero();
        }
    }
    openBoxes.clear();
}

int ValueDialogs::getNumOpenBoxes() const
{
    // The list is pruned only when a box opens, so its size can include boxes already gone; only
    // live pointers count.
    int n = 0;
    for (const auto& box : openBoxes)
        n += box != nullptr ? 1 : 0;
    return n;
}

void ValueDialogs::promptWidthValue (const juce::String& initialText)
{
    // The parameter is continuous while the dialog takes whole numbers, so a width of 99.6 is
    // shown as 100.
    const auto current = juce::String ((int)roundHalfEven (realValue ("stereoWidth")));
    const auto message = "Enter the stereo width.\nCurrent: " + current + " %.\n" + widthHint;
    juce::WeakReference<ValueDialogs> self (this);
    // A re-prompt passes the refused text, which stays in the field for correction while the
    // message still shows the current width. If the refused text was empty, the field falls back
    // to the current width.
    showValueDialog (
        "Enter width", message, initialText.isNotEmpty() ? initialText : current, widthHint,
        [self] (const juce::String& typed) { return self != nullptr && self->acceptWidth (typed); },
        [self] (const juce::String& refused)
        {
            if (self != nullptr)
                self->promptWidthValue (refused);
        });
}

bool ValueDialogs::acceptWidth (const juce::String& typed)
{
    double v = 0.0;
    // The range is tested before rounding, and in this negated form a NaN is refused too.
    if (!parseNumber (typed, v) || !(v >= 0.0 && v <= 200.0))
        return false;
    const double n = roundHalfEven (v);
    // The tolerance forgives tiny decimal errors but not fractions: 99.5 rounds to 100, is off by
    // 0.5 and is refused.
    if (!(std::abs (v - n) < 0.000001))
        return false;
    if (writers.setWidth != nullptr)
        writers.setWidth (n);
    return true;
}

void ValueDialogs::promptJoyValue (Joy lever, const juce::String& initialText)
{
    const int p = juce::roundToInt (realValue ("program"));
    const auto program = static_cast<Program> (juce::jlimit (0, sv::params::programCount - 1, p));
    juce::WeakReference<ValueDialogs> self (this);

    // RT has no steps in N, so there is nothing to type. The empty callback is allowed because
    // openWindow tests it before calling.
    if (lever == Joy::RT && p >= static_cast<int> (Program::N))
    {
        present ({DialogBox::Kind::info, "RT", "RT is not used in the non-linear program.", {}}, {});
        return;
    }

    // Without a joyStep writer the dialog starts from the lever's default. The clamp keeps the
    // step within the lever's parameter range.
    const int current = writers.joyStep != nullptr ? writers.joyStep (lever) : sv::params::joyDefaultStep (lever);
    const int step = juce::jlimit (0, sv::params::joyMaxStep (lever), current);
    const auto jv = sv::params::joyValue (program, lever, step);
    const auto shown = lever == Joy::Ampl && program != Program::N ? juce::String (jv.value, 2) : jv.text.trim();
    const auto hint = sv::params::joyInputHint (program, lever);
    const auto message = "Enter the " + sv::params::joyUnitPhrase (program, lever) + ".\nCurrent: " + shown + " " +
                         jv.unit + ".\n" + hint;

    // The validator keeps the program the message was written for, so the text is judged in the
    // units the user saw even if the program changes meanwhile. The re-prompt keeps just the lever
    // and reads the program afresh.
    showValueDialog (
        "Enter value", message, initialText.isNotEmpty() ? initialText : shown, hint,
        [self, program, lever] (const juce::String& typed)
        { return self != nullptr && self->acceptJoy (program, lever, typed); },
        [self, lever] (const juce::String& refused)
        {
            if (self != nullptr)
                self->promptJoyValue (lever, refused);
        });
}

bool ValueDialogs::acceptJoy (Program program, Joy lever, const juce::String& typed)
{
    double x = 0.0;
    if (!parseNumber (typed, x))
        return false;
    // snapToStep refuses RT in N, snaps RT inside the program's range and matches every
    // other lever's steps within 1e-4, the lowest step first.
    const auto match = sv::params::snapToStep (program, lever, x);
    // A delay of 12.5 lies between steps 12 and 13 and is refused, while an RT of 1.1 in S is
    // taken as 1.2, step 9.
    if (!match.found)
        return false;
    if (writers.setJoyStep != nullptr)
        writers.setJoyStep (lever, match.step);
    return true;
}
} // namespace sv::ui
