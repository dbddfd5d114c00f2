#pragma once

#include "presets/PresetManager.h"
#include "ui/BarButtons.h"

#include <functional>
#include <vector>

namespace sv::ui
{
/** The preset menu as built for one opening: the items, the preset behind each item id, the
    command ids and the preset that was current when it was built. */
struct PresetMenu
{
    juce::PopupMenu menu;
    /** names[id] is the preset of item id; names[0] is empty (a dismissed menu). */
    juce::StringArray names;
    /** The current preset when the menu was built: the one "Delete current" deletes. */
    juce::String current;
    int saveAsId = 0;
    int deleteId = 0;
    int showFolderId = 0;
};

/** Builds the preset menu from the manager's presets: "Factory" with the initial presets and the
    table presets in one sub-menu per program, "User" with the user presets, then the commands. */
PresetMenu buildPresetMenu (const PresetManager& presetManager);

/** A message box the bar shows: icon, title, text and buttons. */
struct PresetMessage
{
    struct Button
    {
        juce::String text;
        int result;
        juce::KeyPress key;
    };

    juce::MessageBoxIconType icon;
    juce::String title;
    juce::String text;
    std::vector<Button> buttons;
};

/** The left part of the bottom bar: previous, the current preset's name (which opens the preset
    menu), next and SAVE. Not a component: its four buttons are children of the parent it is given. */
class PresetBar
{
public:
    /** Adds the four buttons to the parent and shows the current preset. */
    PresetBar (PresetManager& manager, juce::Component& parentComponent);
    /** Closes the windows the bar opened; nothing is saved, loaded or deleted afterwards. */
    ~PresetBar();

    PresetBar (const PresetBar&) = delete;
    PresetBar& operator= (const PresetBar&) = delete;

    /** Shows the current name, in italics with " *" while a parameter differs from the preset. */
    void refresh();
    /** Gives the four buttons the scale and their pixel bounds. */
    void applyScale (float s);

    /** Opens the preset menu under the name button. */
    void showMenu();
    /** What a choice from a menu built by buildPresetMenu does; below 1 (dismissed) nothing. */
    void handleMenuResult (const PresetMenu& menu, int result);
    /** Opens the save dialog holding the name (the current name when empty). */
    void promptSaveAs (const juce::String& name);
    /** Saves under a cleaned name, or refuses a factory name, or asks before replacing a preset. */
    void saveAs (const juce::String& name);

    /** The windows the bar opens. Each empty one is a real window; tests set their own. */
    struct Dialogs
    {
        /** The save dialog holding a name; done gets the result (1 for "Save As") and the text. */
        std::function<void (const juce::String& name, std::function<void (int, const juce::String&)> done)> askName;
        /** A message box; done gets the result of the button that closed it. */
        std::function<void (const PresetMessage& message, std::function<void (int)> done)> showMessage;
        /** Shows a folder in the system's file browser. */
        std::function<void (const juce::File& folder)> reveal;
    };

    void setDialogs (Dialogs newDialogs) { dialogs = std::move (newDialogs); }

    BarButton& getPreviousButton() noexcept { return previousButton; }
    BarButton& getNextButton() noexcept { return nextButton; }
    BarButton& getNameButton() noexcept { return nameButton; }
    BarButton& getSaveButton() noexcept { return saveButton; }

    /** The alert windows of the bar that are open now. */
    juce::Array<juce::AlertWindow*> getOpenWindows() const;

private:
    void askName (const juce::String& name, std::function<void (int, const juce::String&)> done);
    void showMessage (const PresetMessage& message, std::function<void (int)> done);
    void openWindow (juce::AlertWindow* window, std::function<void (int, const juce::String&)> done);
    void store (const juce::String& name);
    void showFolder();
    /** The bar behind a weak reference, while it and its parent still exist; else null. */
    static PresetBar* ifAlive (const juce::WeakReference<PresetBar>& bar);

    PresetManager& presetManager;
    juce::Component& parent;
    juce::Component::SafePointer<juce::Component> parentRef;
    BarButton previousButton;
    BarButton nextButton;
    BarButton nameButton;
    BarButton saveButton;
    Dialogs dialogs;
    std::vector<juce::Component::SafePointer<juce::AlertWindow>> windows;
    juce::Component::SafePointer<juce::Component> menuWindow;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PresetBar)
};
} // namespace sv::ui
