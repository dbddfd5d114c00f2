/*
 * Drives a preset bar through its buttons, menu results and dialog hooks, then checks the
 * manager's current name, the files on disk and the labels. The fixture supplies a parameter host,
 * a temporary folder, a manager over both and one bar attached to an editor component. FakeDialogs
 * queues a request together with its callback, and the test invokes that callback later, so a
 * chain of dialogs runs step by step in straight code. No popup is opened: tests build a menu with
 * buildPresetMenu and hand an id to handleMenuResult.
 */
#include "ui/PresetBar.h"
#include "presets/FactoryPresetTable.h"
#include "support/Clicks.h"
#include "support/ParameterHost.h"
#include "ui/Palette.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>
#include <vector>

namespace
{
using sv::ui::PresetBar;
using sv::ui::PresetMenu;
using sv::ui::PresetMessage;

// The factor is 0.4; 1398 is also the width the fixture gives the editor.
constexpr float editorScale = 1398.0f / 3495.0f;

/** Stands in for the windows: records what the bar asks and lets the test answer later. */
struct FakeDialogs
{
    // A save dialog still waiting for its answer, with the name it was opened with.
    struct NameDialog
    {
        juce::String name;
        // Takes the result and the typed text: 0 cancels and the text is ignored, 1 accepts the
        // text.
        std::function<void (int, const juce::String&)> done;
    };
    struct MessageBox
    {
        PresetMessage message;
        // Takes the result of the chosen button, for example 1 for Yes and 0 for No in the
        // overwrite question.
        std::function<void (int)> done;
    };

    // The hooks capture this object, so it has to outlive the bars that use them and must not
    // move. Two bars may share it; their requests then land in the same vectors.
    PresetBar::Dialogs hooks()
    {
        PresetBar::Dialogs d;
        d.askName = [this] (const juce::String& name, std::function<void (int, const juce::String&)> done) {
            nameDialogs.push_back ({name, std::move (done)});
        };
        d.showMessage = [this] (const PresetMessage& message, std::function<void (int)> done) {
            messages.push_back ({message, std::move (done)});
        };
        d.reveal = [this] (const juce::File& folder) { revealed.push_back (folder); };
        return d;
    }

    /** Answers the last save dialog and forgets it. */
    void answerName (int result, const juce::String& text)
    {
        // A fatal assertion leaves only this helper. The calling test runs on, so its own later
        // checks still execute.
        ASSERT_FALSE (nameDialogs.empty());
        // The dialog leaves the vector before its callback runs, because the callback may push the
        // next dialog. Called in place, the function could be destroyed by a reallocation while it
        // runs, and a pop afterwards would remove the new dialog instead of the answered one.
        auto dialog = std::move (nameDialogs.back());
        nameDialogs.pop_back();
        dialog.done (result, text);
    }

    /** Closes the last message box with a result and forgets it. */
    void answerMessage (int result)
    {
        ASSERT_FALSE (messages.empty());
        // Taken out first for the same reason as in answerName: answering Yes to an overwrite
        // whose save fails pushes a new message from inside this callback.
        auto box = std::move (messages.back());
        messages.pop_back();
        box.done (result);
    }

    std::vector<NameDialog> nameDialogs;
    std::vector<MessageBox> messages;
    std::vector<juce::File> revealed;
};

// Members are destroyed in reverse order, so the bar goes before the dialogs, editor and manager
// it refers to, and the JUCE initialiser goes last. Keep that order when adding members.
class PresetBarTest : public ::testing::Test
{
protected:
    PresetBarTest()
    {
        editor.setBounds (0, 0, 1398, 612);
        bar = std::make_unique<PresetBar> (manager, editor);
        // Installed before a test body starts, so the requests of this bar end up in the fake.
        bar->setDialogs (fake.hooks());
        bar->applyScale (editorScale);
    }

    /** A user preset file with the current parameters, written by the manager. */
    void addUserPreset (const juce::String& name)
    {
        // The name is put back after the save, so adding a file leaves the selection as it was,
        // normally "Init S". A test that wants the new preset current has to load it.
        const auto current = manager.currentName();
        ASSERT_TRUE (manager.save (name));
        manager.setCurrentName (current);
    }

    // Lists plain files directly in the folder, whatever their extension, so a leftover temporary
    // file would show up too. Sorting is case-sensitive and makes the result independent of the
    // order in which the directory is read.
    juce::StringArray files() const
    {
        juce::StringArray names;
        for (const auto& f : folder.root.findChildFiles (juce::File::findFiles, false))
            names.add (f.getFileName());
        names.sort (false);
        return names;
    }

    juce::String label() const { return bar->getNameButton().getLabel(); }

    // Has to come first: the components below need JUCE's GUI set up before they are built and
    // until they are destroyed.
    juce::ScopedJuceInitialiser_GUI gui;
    sv::test::ParameterHost host;
    sv::test::TemporaryFolder folder;
    // Holds on to the host's tree and the folder's path, so both are declared above it.
    sv::PresetManager manager{host.tree, folder.root};
    juce::Component editor;
    FakeDialogs fake;
    std::unique_ptr<PresetBar> bar;
};

// Uses a second bar on its own editor that already has a child, to show that the four buttons are
// appended after it and so lie in front.
TEST_F (PresetBarTest, ButtonsJoinTheEditorOnTopInOrder)
{
    juce::Component other;
    juce::Component editor2;
    editor2.addAndMakeVisible (other);
    PresetBar second (manager, editor2);

    ASSERT_EQ (editor2.getNumChildComponents(), 5);
    EXPECT_EQ (editor2.getChildComponent (0), &other);
    EXPECT_EQ (editor2.getChildComponent (1), &second.getPreviousButton());
    EXPECT_EQ (editor2.getChildComponent (2), &second.getNextButton());
    EXPECT_EQ (editor2.getChildComponent (3), &second.getNameButton());
    EXPECT_EQ (editor2.getChildComponent (4), &second.getSaveButton());
    EXPECT_TRUE (second.getSaveButton().isVisible());

    // The bytes are not ASCII, so the expected text goes through fromUTF8; juce::String's plain
    // char constructor expects ASCII.
    EXPECT_EQ (second.getPreviousButton().getLabel(), juce::String::fromUTF8 ("\xe2\x97\x80"));
    EXPECT_EQ (second.getNextButton().getLabel(), juce::String::fromUTF8 ("\xe2\x96\xb6"));
    EXPECT_EQ (second.getNameButton().getLabel(), "Init S");
    EXPECT_EQ (second.getSaveButton().getLabel(), "SAVE");
    EXPECT_EQ (second.getPreviousButton().getTooltip(), "Previous preset");
    EXPECT_EQ (second.getNextButton().getTooltip(), "Next preset");
    EXPECT_EQ (second.getNameButton().getTooltip(), "Presets: load, save, delete. The name turns italic with a * once "
                                                    "a control differs from the saved preset.");
    EXPECT_EQ (second.getSaveButton().getTooltip(), "Save the current settings. Factory names cannot be overwritten; a "
                                                    "user preset with the chosen name asks first.");

    // Checked on the fixture's bar, since only that one has had applyScale called; the second bar
    // above was left unscaled.
    EXPECT_EQ (bar->getPreviousButton().getBounds(), juce::Rectangle<int> (23, 566, 36, 32));
    EXPECT_EQ (bar->getNameButton().getBounds(), juce::Rectangle<int> (62, 566, 280, 32));
    EXPECT_FLOAT_EQ (bar->getSaveButton().scale, editorScale);
}

TEST_F (PresetBarTest, DestroyedBarLeavesTheEditor)
{
    // The editor outlives the bar here. Its four buttons must leave the child list with it, or the
    // editor would keep pointers to destroyed components.
    const int before = editor.getNumChildComponents();
    bar.reset();
    EXPECT_EQ (editor.getNumChildComponents(), before - 4);
}

TEST_F (PresetBarTest, NameShowsTheModifiedState)
{
    EXPECT_EQ (label(), "Init S");
    EXPECT_FALSE (bar->getNameButton().isItalic());

    // The label is brought up to date by refresh, which the test calls itself after changing a
    // parameter.
    host.set ("mix", 0.5f);
    bar->refresh();
    EXPECT_EQ (label(), "Init S *");
    EXPECT_TRUE (bar->getNameButton().isItalic());

    // 1.0 is the value "Init S" holds for this parameter. Setting it back clears the star without
    // a load, so the modified state comes from comparing values and is not a flag that stays set.
    host.set ("mix", 1.0f);
    host.set ("power", 0.0f); // kept toggles never count
    bar->refresh();
    EXPECT_EQ (label(), "Init S");
    EXPECT_FALSE (bar->getNameButton().isItalic());
}

TEST_F (PresetBarTest, ArrowsStepThroughThePresets)
{
    // A click takes a press and a release on the same button, both at its centre.
    const auto click = [] (sv::ui::BarButton& b)
    {
        sv::test::pressAt (b, sv::test::centreOf (b));
        sv::test::releaseAt (b, sv::test::centreOf (b));
    };
    click (bar->getNextButton());
    EXPECT_EQ (manager.currentName(), "Init M");
    click (bar->getPreviousButton());
    // From "Init M" the first step back reaches "Init S" and the second wraps round to the far end
    // of the list.
    click (bar->getPreviousButton());
    EXPECT_EQ (manager.currentName(), "L Very Large");
    bar->refresh();
    EXPECT_EQ (label(), "L Very Large");

    // The save button opens the name dialog with the current preset's name already in it.
    click (bar->getSaveButton());
    ASSERT_EQ (fake.nameDialogs.size(), 1u);
    EXPECT_EQ (fake.nameDialogs[0].name, "L Very Large");
}

/** One menu item as the iterator shows it, with the title of the sub-menu it is in. */
struct Item
{
    int id;
    juce::String text;
    bool enabled;
    bool ticked;
    bool header;
    bool separator;
    bool subMenu;
};

// Copies the fields out of the iterator's items, so the result stays usable after the menu is
// gone; one test passes a temporary menu. The iterator does not descend into sub-menus, which
// appear as single items with the subMenu flag set.
std::vector<Item> topLevel (const juce::PopupMenu& menu)
{
    std::vector<Item> items;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& i = it.getItem();
        items.push_back (
            {i.itemID, i.text, i.isEnabled, i.isTicked, i.isSectionHeader, i.isSeparator, i.subMenu != nullptr});
    }
    return items;
}

// Gives the items of the sub-menu with exactly this title. An unknown title gives an empty list,
// which the caller's size check then reports.
std::vector<Item> subMenu (const juce::PopupMenu& menu, const juce::String& title)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().subMenu != nullptr && it.getItem().text == title)
            return topLevel (*it.getItem().subMenu);
    return {};
}

TEST_F (PresetBarTest, MenuWithoutUserPresets)
{
    const auto menu = sv::ui::buildPresetMenu (manager);
    const auto items = topLevel (menu.menu);

    // Fifteen items: the header, five init presets, five groups, a separator and three commands.
    ASSERT_EQ (items.size(), 1u + 5u + 5u + 1u + 3u);
    EXPECT_TRUE (items[0].header);
    EXPECT_EQ (items[0].text, "Factory");
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ (items[(size_t)i + 1].id, i + 1);
        // The index picks one letter from the literal, so i = 2 expects "Init L" with id 3.
        EXPECT_EQ (items[(size_t)i + 1].text, juce::String ("Init ") + "SMLEN"[i]);
        EXPECT_TRUE (items[(size_t)i + 1].enabled);
        EXPECT_EQ (items[(size_t)i + 1].ticked, i == 0);
    }
    const char* groups[]{"S: short reverb", "M: medium reverb", "L: long reverb", "E: 250 mode", "N: non-linear"};
    for (int p = 0; p < 5; ++p)
    {
        // The groups start at index 6, after the header and the five init presets.
        EXPECT_TRUE (items[(size_t)p + 6].subMenu);
        EXPECT_EQ (items[(size_t)p + 6].text, groups[p]);
    }
    EXPECT_TRUE (items[11].separator);
    // The presets use ids 1 to 70 here, so the first command gets 71. The command ids move up as
    // soon as user presets exist.
    EXPECT_EQ (items[12].id, 71);
    EXPECT_EQ (items[12].text, "Save as...");
    EXPECT_TRUE (items[12].enabled);
    EXPECT_EQ (items[13].id, 72);
    EXPECT_EQ (items[13].text, "Delete current");
    EXPECT_FALSE (items[13].enabled); // a factory preset is current
    EXPECT_EQ (items[14].id, 73);
    EXPECT_EQ (items[14].text, "Show presets folder");
    for (const auto& item : items)
        EXPECT_FALSE (item.ticked && item.id > 1) << item.text;
    EXPECT_EQ (menu.saveAsId, 71);
    EXPECT_EQ (menu.deleteId, 72);
    EXPECT_EQ (menu.showFolderId, 73);

    // Every table preset sits in its program's group, in table order, its id one past its index.
    const auto factory = manager.factoryNames();
    // Seventy names plus slot 0. Ids start at 1, because a popup menu reports 0 when it is
    // dismissed, and the extra slot lets an id index the list directly.
    ASSERT_EQ (menu.names.size(), 71);
    for (int p = 0; p < 5; ++p)
    {
        // The five init presets come before the table, so row 0 has id 6 and sits at index 5 of
        // factoryNames. A group holds only the rows of its program, so its ids may have gaps but
        // keep rising.
        std::vector<int> expected;
        for (size_t row = 0; row < sv::presets::factoryPresets.size(); ++row)
            if (sv::presets::factoryPresets[row].program == p)
                expected.push_back ((int)row + 6);
        const auto group = subMenu (menu.menu, groups[p]);
        ASSERT_EQ (group.size(), expected.size()) << groups[p];
        for (size_t k = 0; k < group.size(); ++k)
        {
            EXPECT_EQ (group[k].id, expected[k]);
            EXPECT_EQ (group[k].text, factory[expected[k] - 1]);
            EXPECT_EQ (menu.names[group[k].id], group[k].text);
            EXPECT_TRUE (group[k].enabled);
            EXPECT_FALSE (group[k].ticked);
        }
    }
}

TEST_F (PresetBarTest, MenuWithTwoUserPresets)
{
    // Saved with "Pad 10" first, which is also its place in a plain character sort, so the order
    // checked below can come from neither.
    addUserPreset ("Pad 10");
    addUserPreset ("Pad 2");
    ASSERT_TRUE (manager.load ("Pad 10"));

    auto menu = sv::ui::buildPresetMenu (manager);
    auto items = topLevel (menu.menu);
    // The user section adds three items, a header and two presets, in front of the separator.
    ASSERT_EQ (items.size(), 1u + 5u + 5u + 3u + 1u + 3u);
    EXPECT_TRUE (items[11].header);
    EXPECT_EQ (items[11].text, "User");
    // User presets continue the numbering after the 70 factory ids: 71 and 72 are now presets and
    // the commands move to 73, 74 and 75. Callers therefore need the ids stored in the menu and
    // cannot use fixed ones.
    EXPECT_EQ (items[12].id, 71);
    EXPECT_EQ (items[12].text, "Pad 2"); // natural order
    EXPECT_FALSE (items[12].ticked);
    EXPECT_EQ (items[13].id, 72);
    EXPECT_EQ (items[13].text, "Pad 10");
    EXPECT_TRUE (items[13].ticked);
    EXPECT_FALSE (items[1].ticked);
    EXPECT_TRUE (items[14].separator);
    EXPECT_EQ (items[15].id, 73);
    EXPECT_EQ (items[16].id, 74);
    EXPECT_TRUE (items[16].enabled); // a user preset is current
    EXPECT_EQ (items[17].id, 75);
    EXPECT_EQ (menu.names[71], "Pad 2");
    EXPECT_EQ (menu.names[72], "Pad 10");
    // The menu keeps the name that was current when it was built; deleting relies on this.
    EXPECT_EQ (menu.current, "Pad 10");

    // Ticks compare exactly: a current name differing in case ticks nothing.
    manager.setCurrentName ("pad 10");
    items = topLevel (sv::ui::buildPresetMenu (manager).menu);
    for (const auto& item : items)
        EXPECT_FALSE (item.ticked) << item.text;
}

TEST_F (PresetBarTest, MenuResultsDoWhatTheirItemsSay)
{
    addUserPreset ("Mine");
    const auto menu = sv::ui::buildPresetMenu (manager);

    // Dismissed: nothing, not even a refresh.
    host.set ("mix", 0.5f);
    bar->handleMenuResult (menu, 0);
    bar->handleMenuResult (menu, -1);
    // The parameter was changed above, so a refresh would have turned this into "Init S *".
    EXPECT_EQ (label(), "Init S");
    EXPECT_EQ (manager.currentName(), "Init S");

    // A preset loads and the bar refreshes.
    const int large = menu.names.indexOf ("L Very Large");
    // Position and id are the same number in this list. Being above 5 rules out both the -1 of a
    // failed search and the init presets.
    ASSERT_GT (large, 5);
    bar->handleMenuResult (menu, large);
    EXPECT_EQ (manager.currentName(), "L Very Large");
    EXPECT_EQ (label(), "L Very Large");
    bar->handleMenuResult (menu, menu.names.indexOf ("Mine"));
    EXPECT_EQ (manager.currentName(), "Mine");

    // A preset gone since the menu opened loads nothing.
    ASSERT_TRUE (folder.root.getChildFile ("Mine.slvpreset").deleteFile());
    // Loads "Init S" first, so that a load of the deleted preset would show as a changed name.
    bar->handleMenuResult (menu, 1);
    bar->handleMenuResult (menu, menu.names.indexOf ("Mine"));
    EXPECT_EQ (manager.currentName(), "Init S");

    // An id beyond the menu does nothing.
    bar->handleMenuResult (menu, 999);
    EXPECT_EQ (manager.currentName(), "Init S");

    bar->handleMenuResult (menu, menu.saveAsId);
    ASSERT_EQ (fake.nameDialogs.size(), 1u);
    EXPECT_EQ (fake.nameDialogs[0].name, "Init S");
}

TEST_F (PresetBarTest, DeleteRemovesThePresetTheMenuShowedAsCurrent)
{
    addUserPreset ("First");
    addUserPreset ("Second");
    ASSERT_TRUE (manager.load ("First"));
    const auto menu = sv::ui::buildPresetMenu (manager);

    // The host restores a state naming another preset while the menu is open.
    manager.setCurrentName ("Second");
    // The menu was built with "First" as current, so that file goes although the manager now says
    // "Second". The name "Second" stays, because its preset was not the one deleted.
    bar->handleMenuResult (menu, menu.deleteId);

    EXPECT_EQ (files(), juce::StringArray ("Second.slvpreset"));
    EXPECT_EQ (manager.currentName(), "Second");

    // This time the deleted preset is still the current one, and the manager falls back to "Init
    // S".
    ASSERT_TRUE (manager.load ("Second"));
    const auto second = sv::ui::buildPresetMenu (manager);
    // Seventy factory ids and one user preset put Save as at 72 and Delete at 73.
    ASSERT_EQ (second.deleteId, 73); // one user preset
    bar->handleMenuResult (second, second.deleteId);
    EXPECT_TRUE (files().isEmpty());
    EXPECT_EQ (manager.currentName(), "Init S");
    EXPECT_EQ (label(), "Init S");
}

TEST_F (PresetBarTest, ShowFolderCreatesItFirst)
{
    // With the folder gone, building the menu must still work, and the command has to create the
    // folder before it is revealed.
    ASSERT_TRUE (folder.root.deleteRecursively());
    const auto menu = sv::ui::buildPresetMenu (manager);
    bar->handleMenuResult (menu, menu.showFolderId);
    EXPECT_TRUE (folder.root.isDirectory());
    ASSERT_EQ (fake.revealed.size(), 1u);
    EXPECT_EQ (fake.revealed[0], folder.root);
}

TEST_F (PresetBarTest, SaveChain)
{
    addUserPreset ("My Pad");
    // Set after "My Pad" was written, so the file still holds the old value. The 0.25 read back
    // near the end can only come from the confirmed overwrite.
    host.set ("mix", 0.25f);

    // Cancel ends the chain.
    bar->promptSaveAs ({});
    ASSERT_EQ (fake.nameDialogs.size(), 1u);
    // An empty argument makes the dialog offer the current preset's name.
    EXPECT_EQ (fake.nameDialogs[0].name, "Init S");
    fake.answerName (0, "Ignored");
    EXPECT_TRUE (fake.nameDialogs.empty());
    EXPECT_EQ (files(), juce::StringArray ("My Pad.slvpreset"));

    // Nothing usable typed: the dialog returns with the current name.
    for (const char* blank : {"", "   ", " /:: "})
    {
        bar->promptSaveAs ("Typed");
        EXPECT_EQ (fake.nameDialogs.back().name, "Typed");
        fake.answerName (1, blank);
        // answerName removed the answered dialog, so the one counted here was opened by its
        // callback. It offers the current name and not the "Typed" passed in before.
        ASSERT_EQ (fake.nameDialogs.size(), 1u) << blank;
        EXPECT_EQ (fake.nameDialogs.back().name, "Init S") << blank;
        // Emptied so that the next round's size check counts only its own dialog.
        fake.nameDialogs.clear();
        EXPECT_TRUE (fake.messages.empty());
    }

    // A factory name in any case is refused, and the dialog returns holding it.
    for (const char* factory : {"Init S", "init m", "  INIT N ", "l very large"})
    {
        bar->promptSaveAs ({});
        fake.answerName (1, factory);
        ASSERT_EQ (fake.messages.size(), 1u) << factory;
        // Refers to an element of the vector, so it must not be used once answerMessage has
        // removed that element.
        const auto& box = fake.messages.back().message;
        // Only the outer spaces go and the case is kept: "  INIT N " comes back as "INIT N". Being
        // a copy, the name is still valid after the box is closed.
        const auto name = juce::String (factory).trim();
        EXPECT_EQ (box.title, "Factory preset");
        EXPECT_EQ (box.text, "\"" + name + "\" is a factory preset name. Choose another name.");
        EXPECT_EQ (box.icon, juce::MessageBoxIconType::InfoIcon);
        ASSERT_EQ (box.buttons.size(), 1u);
        EXPECT_EQ (box.buttons[0].text, "OK");
        fake.answerMessage (0);
        ASSERT_EQ (fake.nameDialogs.size(), 1u);
        EXPECT_EQ (fake.nameDialogs.back().name, name);
        fake.nameDialogs.clear();
    }
    EXPECT_EQ (files(), juce::StringArray ("My Pad.slvpreset"));

    // An existing name in any case asks first; No returns to the dialog with the name.
    for (const char* existing : {"My Pad", "my pad", "MY PAD"})
    {
        bar->promptSaveAs ({});
        fake.answerName (1, existing);
        ASSERT_EQ (fake.messages.size(), 1u) << existing;
        const auto& box = fake.messages.back().message;
        EXPECT_EQ (box.title, "Override preset?");
        // The question quotes the name as typed, so "my pad" appears in lower case although the
        // file is "My Pad".
        EXPECT_EQ (box.text, juce::String ("A user preset called \"") + existing +
                                 "\" already exists. Do you want to override it?");
        EXPECT_EQ (box.icon, juce::MessageBoxIconType::QuestionIcon);
        ASSERT_EQ (box.buttons.size(), 2u);
        EXPECT_EQ (box.buttons[0].text, "Yes");
        EXPECT_EQ (box.buttons[0].result, 1);
        EXPECT_EQ (box.buttons[1].text, "No");
        EXPECT_EQ (box.buttons[1].result, 0);
        fake.answerMessage (0);
        ASSERT_EQ (fake.nameDialogs.size(), 1u);
        EXPECT_EQ (fake.nameDialogs.back().name, existing);
        fake.nameDialogs.clear();
    }
    // Refusals and a No must leave both the folder and the current name untouched.
    EXPECT_EQ (files(), juce::StringArray ("My Pad.slvpreset"));
    EXPECT_EQ (manager.currentName(), "Init S");

    // Yes replaces it.
    bar->promptSaveAs ({});
    fake.answerName (1, "My Pad");
    fake.answerMessage (1);
    EXPECT_TRUE (fake.nameDialogs.empty());
    EXPECT_EQ (manager.currentName(), "My Pad");
    EXPECT_EQ (label(), "My Pad");
    // Reads the stored state back from the manager. The tolerance allows for the value's
    // conversion on its way through the file.
    EXPECT_NEAR (manager.stateFor ("My Pad").getChildWithProperty ("id", "mix")["value"], 0.25, 1.0e-6);

    // A new name, trimmed, saves at once.
    bar->promptSaveAs ({});
    fake.answerName (1, "  Fresh  ");
    EXPECT_TRUE (fake.messages.empty());
    EXPECT_EQ (manager.currentName(), "Fresh");
    EXPECT_EQ (label(), "Fresh");
    EXPECT_EQ (files(), juce::StringArray ({"Fresh.slvpreset", "My Pad.slvpreset"}));
}

TEST_F (PresetBarTest, OverwriteQuestionAlsoForAFileTheListDoesNotShow)
{
    // A preset whose file exists under the exact name is asked about, listed or not.
    ASSERT_TRUE (folder.root.getChildFile ("Hidden.slvpreset").replaceWithText ("<STATE/>"));
    // saveAs enters the chain behind the name dialog, with the name already given. The file was
    // put on disk directly and not by the manager, so the question cannot depend on the preset
    // list alone.
    bar->saveAs ("Hidden");
    ASSERT_EQ (fake.messages.size(), 1u);
    EXPECT_EQ (fake.messages[0].message.title, "Override preset?");
}

TEST_F (PresetBarTest, FailedSaveIsReportedAndChangesNothing)
{
    // Two-byte characters: the name fits the file system's limit, its temporary sibling does not.
    const auto name = juce::String::repeatedString (juce::String::charToString (0xe9), 122);
    // 122 characters of two bytes make 244, and the extension of ten brings the file name to 254
    // bytes, just within the usual limit of 255. The longer name of the temporary file exceeds it,
    // so the save fails while writing.
    bar->saveAs (name);
    ASSERT_EQ (fake.messages.size(), 1u);
    EXPECT_EQ (fake.messages[0].message.title, "Preset not saved");
    EXPECT_EQ (fake.messages[0].message.icon, juce::MessageBoxIconType::WarningIcon);
    // Only the start of the text is fixed; what follows may vary.
    EXPECT_TRUE (fake.messages[0].message.text.startsWith ("\"" + name + "\" could not be saved"));
    EXPECT_EQ (manager.currentName(), "Init S");
    EXPECT_TRUE (files().isEmpty());
    // Closing this box ends the chain, unlike the factory refusal, which reopens the name dialog.
    fake.answerMessage (0);
    EXPECT_TRUE (fake.nameDialogs.empty());

    // A folder that cannot be made.
    const auto blocker = folder.root.getChildFile ("blocker");
    // A regular file stands where a parent folder is needed, so "blocker/presets" cannot be
    // created.
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    sv::PresetManager blocked (host.tree, blocker.getChildFile ("presets"));
    PresetBar blockedBar (blocked, editor);
    blockedBar.setDialogs (fake.hooks());
    blockedBar.saveAs ("Mine");
    ASSERT_EQ (fake.messages.size(), 1u);
    EXPECT_EQ (fake.messages[0].message.title, "Preset not saved");
    EXPECT_EQ (blocked.currentName(), "Init S");
}

TEST_F (PresetBarTest, FailedSaveIntoAReadOnlyFolderIsReported)
{
    addUserPreset ("Kept");
    // Mode 0555 still allows listing and reading but no new entries, so a save can create neither
    // its target nor a temporary file.
    ASSERT_EQ (::chmod (folder.root.getFullPathName().toRawUTF8(), 0555), 0);
    // Permission bits do not stop a privileged user such as root. Creating a probe file shows
    // whether the restriction works for the user running the test.
    const bool writable = folder.root.getChildFile ("probe").create().wasOk();
    if (writable)
    {
        folder.root.getChildFile ("probe").deleteFile();
        ::chmod (folder.root.getFullPathName().toRawUTF8(), 0755);
        // The probe is removed and the mode restored before skipping, because the folder still has
        // to be cleaned up afterwards.
        GTEST_SKIP() << "this user writes into read-only folders";
    }

    // "Kept" exists, so the overwrite question comes first and its Yes leads to the failed save.
    // "New" fails straight away, which leaves two failure messages in the queue.
    bar->saveAs ("Kept");
    fake.answerMessage (1); // override
    bar->saveAs ("New");
    ::chmod (folder.root.getFullPathName().toRawUTF8(), 0755);

    // The assertions wait until the folder is writable again. A fatal one placed earlier would
    // leave the test with the folder still read-only.
    ASSERT_EQ (fake.messages.size(), 2u);
    EXPECT_EQ (fake.messages[0].message.title, "Preset not saved");
    EXPECT_EQ (fake.messages[1].message.title, "Preset not saved");
    EXPECT_EQ (manager.currentName(), "Init S");
    EXPECT_EQ (files(), juce::StringArray ("Kept.slvpreset"));
}

TEST_F (PresetBarTest, NothingHappensAfterTheBarOrTheEditorIsGone)
{
    addUserPreset ("My Pad");
    const auto menu = sv::ui::buildPresetMenu (manager);

    bar->promptSaveAs ({}); // a save dialog left open
    // Messages are answered from the back, so the refusal queued after this question is the first
    // to be closed below.
    bar->saveAs ("my pad"); // an overwrite question left open
    bar->saveAs ("init s"); // a factory refusal left open
    ASSERT_EQ (fake.nameDialogs.size(), 1u);
    ASSERT_EQ (fake.messages.size(), 2u);

    // The three callbacks live in the fake and outlast the bar. They have to notice that it is
    // gone and do nothing.
    bar.reset();
    fake.answerName (1, "Late");
    fake.answerMessage (0); // closing the refusal would reopen the dialog
    fake.answerMessage (1); // Yes would save
    EXPECT_TRUE (fake.nameDialogs.empty());
    EXPECT_EQ (files(), juce::StringArray ("My Pad.slvpreset"));
    EXPECT_EQ (manager.currentName(), "Init S");

    // The editor gone first, the bar still there.
    auto parent = std::make_unique<juce::Component>();
    // Declared after its parent but outliving it, because the parent is reset by hand further
    // down.
    PresetBar orphan (manager, *parent);
    orphan.setDialogs (fake.hooks());
    orphan.promptSaveAs ({});
    parent.reset();
    fake.answerName (1, "Late");
    // The id is valid and its preset exists, so only the missing editor can keep "L Very Large"
    // from being loaded.
    orphan.handleMenuResult (menu, menu.names.indexOf ("L Very Large"));
    EXPECT_EQ (files(), juce::StringArray ("My Pad.slvpreset"));
    EXPECT_EQ (manager.currentName(), "Init S");
}

TEST_F (PresetBarTest, Snapshot)
{
    addUserPreset ("Warm Hall 2");
    ASSERT_TRUE (manager.load ("Warm Hall 2"));
    // Changed after the load, so that the picture shows the italic name with its star.
    host.set ("rt", 3.0f);
    bar->refresh();
    ASSERT_EQ (label(), "Warm Hall 2 *");

    // Holds the lowest 60 rows of the editor, which is 612 high: 612 - 60 = 552 is the shift
    // applied below. The buttons at y = 566 therefore land at y = 14.
    juce::Image image (juce::Image::ARGB, 480, 60, true);
    {
        juce::Graphics g (image);
        g.fillAll (sv::design::barColour);
        g.setOrigin (0, -552);
        editor.paintEntireComponent (g, false);
    }
    sv::test::keepSnapshot (image, "preset-bar");

    // The arrows are drawn as arrows: most ink on the side of the triangle's base.
    const auto ink = [&] (const juce::Component& c, bool leftHalf)
    {
        int n = 0;
        // Moves the button's bounds into the image and trims 6 pixels from each side, so a 36 by
        // 32 button is examined over 24 by 20 pixels. Of these, only bright ones in the requested
        // half count.
        const auto b = c.getBounds().translated (0, -552).reduced (6);
        for (int y = b.getY(); y < b.getBottom(); ++y)
            for (int x = b.getX(); x < b.getRight(); ++x)
                if ((x < b.getCentreX()) == leftHalf && image.getPixelAt (x, y).getBrightness() > 0.8f)
                    ++n;
        return n;
    };
    EXPECT_GT (ink (bar->getPreviousButton(), false), ink (bar->getPreviousButton(), true) * 3 / 2);
    EXPECT_GT (ink (bar->getNextButton(), true), ink (bar->getNextButton(), false) * 3 / 2);
}
} // namespace
