/*
 * Puts four preset buttons on a parent component and runs the menu, dialogs and messages behind
 * them, while the preset manager does the loading and storing. A menu choice comes back as an id,
 * which is looked up in the list built with that menu. Saving is a chain: promptSaveAs asks for a
 * name, saveAs checks it and may ask again, and store writes it. Answers can arrive after the bar
 * has gone, so callbacks that return to it hold a weak reference and pass through ifAlive.
 */
#include "ui/PresetBar.h"

#include "params/Program.h"
#include "params/ValueText.h"
#include "presets/FactoryPresetTable.h"

#include <algorithm>
#include <array>

namespace sv::ui
{
PresetMenu buildPresetMenu (const PresetManager& presetManager)
{
    PresetMenu result;
    result.current = presetManager.currentName();
    // An item's id is its index in names. Slot 0 is filled with an empty name because a popup menu
    // returns 0 when it is dismissed.
    result.names.add ({});

    auto& menu = result.menu;
    menu.addSectionHeader ("Factory");

    const auto factory = presetManager.factoryNames();
    std::array<juce::PopupMenu, params::programCount> programMenus;
    for (int i = 0; i < factory.size(); ++i)
    {
        const auto& name = factory[i];
        result.names.add (name);
        const int id = result.names.size() - 1;
        const bool ticked = name == result.current;

        // The first programCount names stand directly in the menu; the later ones go into a
        // submenu for their program. This relies on factoryNames listing the table's presets in
        // row order after those first names.
        if (i < params::programCount)
        {
            menu.addItem (id, name, true, ticked);
            continue;
        }

        const auto row = static_cast<size_t> (i - params::programCount);
        // A name without a table row, or with a program out of range, gets no item. It keeps its
        // slot in names, so the ids after it still match.
        if (row >= presets::factoryPresets.size())
            continue;
        const int program = presets::factoryPresets[row].program;
        if (program >= 0 && program < params::programCount)
            programMenus[(size_t)program].addItem (id, name, true, ticked);
    }

    for (int p = 0; p < params::programCount; ++p)
        if (programMenus[(size_t)p].getNumItems() > 0)
            menu.addSubMenu (params::programChoiceName (static_cast<params::Program> (p)), programMenus[(size_t)p]);

    const auto user = presetManager.userNames();
    if (!user.isEmpty())
    {
        menu.addSectionHeader ("User");
        for (const auto& name : user)
        {
            result.names.add (name);
            menu.addItem (result.names.size() - 1, name, true, name == result.current);
        }
    }

    menu.addSeparator();
    // The commands take the ids just past the last name, so they cannot collide with a preset.
    // With 40 factory and 2 user names the list has 43 entries, and the commands get 43, 44 and
    // 45.
    result.saveAsId = result.names.size();
    result.deleteId = result.saveAsId + 1;
    result.showFolderId = result.saveAsId + 2;
    menu.addItem (result.saveAsId, "Save as...");
    menu.addItem (result.deleteId, "Delete current", !presetManager.isFactory (result.current));
    menu.addItem (result.showFolderId, "Show presets folder");
    return result;
}

//==============================================================================
PresetBar::PresetBar (PresetManager& manager, juce::Component& parentComponent)
    : presetManager (manager), parent (parentComponent), parentRef (&parentComponent),
      previousButton ({58.0f, 1415.0f, 90.0f, 80.0f}, juce::String::fromUTF8 ("\xe2\x97\x80"), BarButton::Kind::push,
                      34.0f),
      nextButton ({864.0f, 1415.0f, 90.0f, 80.0f}, juce::String::fromUTF8 ("\xe2\x96\xb6"), BarButton::Kind::push,
                  34.0f),
      nameButton ({156.0f, 1415.0f, 700.0f, 80.0f}, {}, BarButton::Kind::push, 34.0f),
      saveButton ({964.0f, 1415.0f, 200.0f, 80.0f}, "SAVE", BarButton::Kind::push, 34.0f)
{
    previousButton.setTooltip ("Previous preset");
    nextButton.setTooltip ("Next preset");
    nameButton.setTooltip (
        "Presets: load, save, delete. The name turns italic with a * once a control differs from the saved preset.");
    saveButton.setTooltip ("Save the current settings. Factory names cannot be overwritten; a user preset with the "
                           "chosen name asks first.");

    previousButton.onClick = [this] { presetManager.step (-1); };
    nextButton.onClick = [this] { presetManager.step (+1); };
    nameButton.onClick = [this] { showMenu(); };
    // The empty name makes promptSaveAs suggest the current one.
    saveButton.onClick = [this] { promptSaveAs ({}); };

    // The buttons become children of the parent, which therefore has to outlive the bar or at
    // least not use them after it.
    for (auto* button : {&previousButton, &nextButton, &nameButton, &saveButton})
        parent.addAndMakeVisible (*button);

    refresh();
}

PresetBar::~PresetBar()
{
    // Callbacks still queued find the bar gone and do nothing.
    masterReference.clear();
    // A window that has closed already gives null here, and deleting null does nothing.
    for (auto& window : windows)
        delete window.getComponent();

    // The menu owns its window; ending its modal state closes and deletes it.
    if (auto* menu = menuWindow.getComponent())
    {
        menu->setVisible (false);
        menu->exitModalState (0);
    }
}

PresetBar* PresetBar::ifAlive (const juce::WeakReference<PresetBar>& bar)
{
    auto* b = bar.get();
    // Both must remain, the bar itself and the parent on which its dialogs open.
    return b != nullptr && b->parentRef != nullptr ? b : nullptr;
}

// Takes name and modified state from the manager each time and keeps no copy, so it has to run
// after a change to either.
void PresetBar::refresh()
{
    const bool modified = presetManager.isModified();
    nameButton.setItalic (modified);
    nameButton.setLabel (presetManager.currentName() + (modified ? " *" : ""));
}

void PresetBar::applyScale (float s)
{
    for (auto* button : {&previousButton, &nextButton, &nameButton, &saveButton})
        button->applyScale (s);
}

void PresetBar::showMenu()
{
    auto built = buildPresetMenu (presetManager);
    // Only the menu is taken out; the names and ids move on into the callback. A choice is thus
    // read against the list the user saw, even if the presets change while the menu is open.
    auto menu = std::move (built.menu);
    auto* modalBefore = juce::Component::getCurrentlyModalComponent();
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&nameButton),
                        [self = juce::WeakReference<PresetBar> (this), choice = std::move (built)] (int result)
                        {
                            if (auto* bar = ifAlive (self))
                                bar->handleMenuResult (choice, result);
                        });

    // The menu's window is modal from here on; kept so that it can be closed with the bar.
    if (auto* modal = juce::Component::getCurrentlyModalComponent(); modal != modalBefore)
        menuWindow = modal;
}

void PresetBar::handleMenuResult (const PresetMenu& menu, int result)
{
    // Zero means the menu was dismissed.
    if (result < 1 || parentRef == nullptr)
        return;

    if (result == menu.saveAsId)
        promptSaveAs ({});
    else if (result == menu.deleteId)
        presetManager.deleteUserPreset (menu.current);
    else if (result == menu.showFolderId)
        showFolder();
    else if (result < menu.names.size())
        presetManager.load (menu.names[result]);

    refresh();
}

void PresetBar::showFolder()
{
    const auto& folder = presetManager.presetFolder();
    // The folder may not exist before the first save, so it is made first; if that fails, nothing
    // is shown.
    if (!folder.createDirectory().wasOk())
        return;

    if (dialogs.reveal)
        dialogs.reveal (folder);
    else
        folder.revealToUser();
}

void PresetBar::promptSaveAs (const juce::String& name)
{
    // A refused name is passed back in here, so the user can edit it and need not type it again.
    const auto shown = name.isEmpty() ? presetManager.currentName() : name;
    auto done = [self = juce::WeakReference<PresetBar> (this)] (int result, const juce::String& text)
    {
        // Only the Save As button gives 1; cancelling gives 0 and ends the chain.
        if (auto* bar = ifAlive (self); bar != nullptr && result == 1)
            bar->saveAs (PresetManager::cleanName (text));
    };

    // A function set in dialogs takes the place of the built-in window and must deliver its answer
    // through done in the same way.
    if (dialogs.askName)
        dialogs.askName (shown, std::move (done));
    else
        askName (shown, std::move (done));
}

void PresetBar::saveAs (const juce::String& typed)
{
    const auto name = PresetManager::cleanName (typed);
    // Nothing usable was typed, so the question is put again with the current name.
    if (name.isEmpty())
    {
        promptSaveAs ({});
        return;
    }

    const juce::WeakReference<PresetBar> self (this);

    // Checked before the user presets, so that the user is never asked to override a factory name.
    if (presetManager.isFactory (name))
    {
        showMessage ({juce::MessageBoxIconType::InfoIcon,
                      "Factory preset",
                      name.quoted() + " is a factory preset name. Choose another name.",
                      {{"OK", 0, juce::KeyPress (juce::KeyPress::returnKey)}}},
                     [self, name] (int)
                     {
                         if (auto* bar = ifAlive (self))
                             bar->promptSaveAs (name);
                     });
        return;
    }

    // Any letter case: on a file system that ignores case, "my pad" would replace "My Pad".
    if (presetManager.presetFile (name).existsAsFile() || presetManager.userNames().contains (name, true))
    {
        showMessage ({juce::MessageBoxIconType::QuestionIcon,
                      "Override preset?",
                      "A user preset called " + name.quoted() + " already exists. Do you want to override it?",
                      {{"Yes", 1, juce::KeyPress (juce::KeyPress::returnKey)},
                       {"No", 0, juce::KeyPress (juce::KeyPress::escapeKey)}}},
                     [self, name] (int result)
                     {
                         if (auto* bar = ifAlive (self))
                         {
                             // Yes overwrites; No or Escape leads back to the name prompt with the
                             // same name filled in.
                             if (result == 1)
                                 bar->store (name);
                             else
                                 bar->promptSaveAs (name);
                         }
                     });
        return;
    }

    store (name);
}

void PresetBar::store (const juce::String& name)
{
    const bool saved = presetManager.save (name);
    // Runs on failure too, so the label matches the manager's state before the message appears.
    refresh();
    if (saved)
        return;

    showMessage ({juce::MessageBoxIconType::WarningIcon,
                  "Preset not saved",
                  name.quoted() + " could not be saved in the presets folder (" +
                      presetManager.presetFolder().getFullPathName() + ").",
                  {{"OK", 0, juce::KeyPress (juce::KeyPress::returnKey)}}},
                 [] (int) {});
}

void PresetBar::showMessage (const PresetMessage& message, std::function<void (int)> done)
{
    if (dialogs.showMessage)
    {
        dialogs.showMessage (message, std::move (done));
        return;
    }

    auto* window = new juce::AlertWindow (message.title, message.text, message.icon, &parent);
    // A single button also answers to Escape; with two buttons the message assigns its own keys,
    // and No already has Escape.
    for (const auto& button : message.buttons)
        window->addButton (button.text, button.result, button.key,
                           message.buttons.size() == 1 ? juce::KeyPress (juce::KeyPress::escapeKey) : juce::KeyPress());
    // Messages have no text field, so the text argument is dropped.
    openWindow (window, [done = std::move (done)] (int result, const juce::String&) { done (result); });
}

void PresetBar::askName (const juce::String& name, std::function<void (int, const juce::String&)> done)
{
    auto* window =
        new juce::AlertWindow ("Save preset", "Name for the preset:", juce::MessageBoxIconType::NoIcon, &parent);
    // openWindow reads the answer back under this same field name.
    window->addTextEditor ("name", name);
    window->addButton ("Save As", 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    openWindow (window, std::move (done));

    // The window gives the focus to its first button; the name is typed into the field.
    if (auto* field = window->getTextEditor ("name"))
    {
        field->grabKeyboardFocus();
        field->selectAll();
    }
}

void PresetBar::openWindow (juce::AlertWindow* window, std::function<void (int, const juce::String&)> done)
{
    // Drops entries whose windows have closed, so the list does not grow with each dialog.
    windows.erase (std::remove_if (windows.begin(), windows.end(), [] (const auto& w) { return w == nullptr; }),
                   windows.end());
    windows.emplace_back (window);

    const juce::Component::SafePointer<juce::AlertWindow> safe (window);
    // The final true makes the window delete itself once dismissed. The callback runs before that,
    // so the typed text can still be read from it.
    window->enterModalState (true,
                             juce::ModalCallbackFunction::create (
                                 [safe, done = std::move (done)] (int result)
                                 {
                                     // A window deleted with the bar ends with no result.
                                     if (auto* w = safe.getComponent())
                                         done (result, w->getTextEditor ("name") != nullptr
                                                           ? w->getTextEditorContents ("name")
                                                           : juce::String());
                                 }),
                             true);
}

juce::Array<juce::AlertWindow*> PresetBar::getOpenWindows() const
{
    juce::Array<juce::AlertWindow*> open;
    // Closed windows can stay listed until the next openWindow, so they are skipped here. The
    // returned pointers are valid only while their windows stay open.
    for (const auto& window : windows)
        if (auto* w = window.getComponent())
            open.add (w);
    return open;
}
} // namespace sv::ui
