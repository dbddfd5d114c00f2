#pragma once

#include "params/Levers.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace sv::ui
{
/** What one box shows: a value dialog with its "value" field, Set and Cancel, or a warning or
    information with one OK button. */
struct DialogBox
{
    enum class Kind
    {
        value,
        warning,
        info
    };

    Kind kind = Kind::value;
    juce::String title;
    juce::String message;
    /** The "value" field's initial text, all of it selected when the box opens. */
    juce::String text;
};

/** The typed-value dialogs of the editor (the width and the levers), their checks and their
    refusals. The owner (the editor) keeps this object for its whole life; the boxes are its
    own alert windows, closed and deleted when it goes, so nothing opens or is written after. */
class ValueDialogs
{
public:
    using Validator = std::function<bool (const juce::String&)>;
    using RePrompt = std::function<void (const juce::String&)>;
    /** Told once when a box closes: its result (1 for Set) and the text of its "value" field. */
    using BoxClosed = std::function<void (int result, const juce::String& text)>;

    /** How the dialogs write what they accept; each write is one change gesture. */
    struct Writers
    {
        /** Writes "stereoWidth". */
        std::function<void (double width)> setWidth;
        /** The lever's current step. */
        std::function<int (sv::params::Joy)> joyStep;
        /** Writes a lever step, capped by the program current then. */
        std::function<void (sv::params::Joy, int step)> setJoyStep;
    };

    ValueDialogs (juce::Component& owner, juce::AudioProcessorValueTreeState& tree, Writers writers);
    /** Closes every box still open (closeAll). */
    ~ValueDialogs();

    /** Opens a value dialog and returns at once. On Set the validator gets the typed text; when
        it refuses, a warning says so and then the re-prompt gets the refused text. */
    void showValueDialog (const juce::String& title, const juce::String& message, const juce::String& initialText,
                          const juce::String& hint, Validator validator, RePrompt rePrompt);

    /** The width dialog; an empty text shows the current width. */
    void promptWidthValue (const juce::String& initialText);
    /** A lever's dialog in the current program; for RT in N an information box instead. */
    void promptJoyValue (sv::params::Joy lever, const juce::String& initialText);

    /** Checks a typed width and writes it: a whole number from 0 to 200. */
    bool acceptWidth (const juce::String& typed);
    /** Checks a typed lever value against the program's steps and writes the matching step. */
    bool acceptJoy (sv::params::Program program, sv::params::Joy lever, const juce::String& typed);

    /** Ends the modal state of every open box with 0 (as if cancelled) and deletes it now. */
    void closeAll();

    /** The value dialog opened last, while it exists. */
    juce::AlertWindow* getValueDialog() const noexcept { return valueDialog.getComponent(); }
    /** Alert windows of this object still open. */
    int getNumOpenBoxes() const;

    /** Puts a box on screen and reports its closing; empty means the owner's alert windows.
        Tests set it to run the dialogs without a display. */
    std::function<void (const DialogBox&, BoxClosed)> presentBox;

private:
    void present (const DialogBox& box, BoxClosed closed);
    void openWindow (const DialogBox& box, BoxClosed closed);
    void refuse (const juce::String& typed, const juce::String& hint, RePrompt rePrompt);
    double realValue (const char* id) const;

    juce::Component& owner;
    juce::AudioProcessorValueTreeState& tree;
    Writers writers;
    juce::Component::SafePointer<juce::AlertWindow> valueDialog;
    juce::Array<juce::Component::SafePointer<juce::AlertWindow>> openBoxes;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ValueDialogs)
    JUCE_DECLARE_NON_COPYABLE (ValueDialogs)
};
} // namespace sv::ui
