// Runs the preset bar's real alert windows and menu on an X display (the test runner provides one
// through xvfb-run); skipped where there is none.

#include "support/Clicks.h"
#include "support/ParameterHost.h"
#include "support/XErrors.h"
#include "ui/PresetBar.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace
{
// Finds a button by its visible text among the window's direct children. The match is exact,
// including case, and null is returned when there is none.
juce::TextButton* buttonOf (juce::AlertWindow& window, const juce::String& text)
{
    for (auto* child : window.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child);
            button != nullptr && button->getButtonText() == text)
            return button;
    return nullptr;
}

// Runs the bar against a real preset manager working in a temporary folder, so that a save can be
// checked as a file on disk.
class PresetBarWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!sv::test::hasXDisplay())
            GTEST_SKIP() << "no X display";
        // Also serves as the sign that SetUp got past the skip; TearDown returns early without it.
        xErrors = sv::test::countXErrors();

        editor.setSize (1398, 612);
        editor.addToDesktop (0); // as in a host: no title bar of its own
        editor.setVisible (true);
        bar = std::make_unique<sv::ui::PresetBar> (manager, editor);
        // The scale is 1398 / 3495 = 0.4, in step with the editor's width of 1398.
        bar->applyScale (1398.0f / 3495.0f);
    }

    void TearDown() override
    {
        if (xErrors == nullptr)
            return;
        // The bar was given the editor as its parent, so it goes while the editor is still on the
        // desktop. The pump then handles the messages of both removals before the X errors are
        // counted.
        bar.reset();
        editor.removeFromDesktop();
        sv::test::pumpMessages();
        EXPECT_TRUE (sv::test::noXErrors());
    }

    /** The one window the bar has open, once it is there. */
    juce::AlertWindow* openWindow (const juce::String& title)
    {
        // Set anew on each poll, so it is null if the wait runs out. Exactly one window must be
        // open: while one is closing as the next opens, the count or the title does not fit and
        // the wait goes on.
        juce::AlertWindow* found = nullptr;
        sv::test::pumpUntil (
            [&]
            {
                const auto open = bar->getOpenWindows();
                found = open.size() == 1 && open[0]->getName() == title && open[0]->isShowing() ? open[0] : nullptr;
                return found != nullptr;
            });
        return found;
    }

    // Accepts the result of openWindow() unchecked, since a null window fails here. A failure
    // returns from this helper alone, not from the test.
    void press (juce::AlertWindow* window, const juce::String& buttonText)
    {
        ASSERT_NE (window, nullptr);
        auto* button = buttonOf (*window, buttonText);
        ASSERT_NE (button, nullptr) << buttonText;
        const juce::Component::SafePointer<juce::AlertWindow> safe (window);
        button->triggerClick();
        // triggerClick() only posts the click, so the wait is needed for it to take effect. It
        // ends when the window has been deleted, after which the caller's pointer is stale.
        ASSERT_TRUE (sv::test::pumpUntil ([&] { return safe == nullptr; })) << buttonText;
    }

    void typeAndSave (const juce::String& text)
    {
        auto* dialog = openWindow ("Save preset");
        ASSERT_NE (dialog, nullptr);
        ASSERT_NE (dialog->getTextEditor ("name"), nullptr);
        // Replaces the whole content, so whatever name the dialog proposed does not matter.
        dialog->getTextEditor ("name")->setText (text);
        press (dialog, "Save As");
    }

    bool hasFile (const juce::String& name) const
    {
        return folder.root.getChildFile (name + ".slvpreset").existsAsFile();
    }

    // JUCE comes first because components are built further down. The manager needs the host's
    // tree and the folder, so it must stay declared after both.
    juce::ScopedJuceInitialiser_GUI gui;
    sv::test::ParameterHost host;
    sv::test::TemporaryFolder folder;
    sv::PresetManager manager{host.tree, folder.root};
    juce::Component editor;
    std::unique_ptr<sv::ui::PresetBar> bar;
    std::unique_ptr<sv::test::XErrorCounter> xErrors;
};

TEST_F (PresetBarWindowTest, SaveChainThroughRealWindows)
{
    // A recognisable value for the first save; the overwrite further down uses 0.75 to be told
    // apart from it.
    host.set ("mix", 0.5f);

    // A new name saves.
    bar->promptSaveAs ({});
    auto* dialog = openWindow ("Save preset");
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getTextEditorContents ("name"), "Init S");
    sv::test::keepSnapshot (dialog->createComponentSnapshot (dialog->getLocalBounds()), "save-dialog");
    // The spaces around the name are dropped: the file, the manager and the button all get "Room
    // A".
    typeAndSave ("  Room A ");
    EXPECT_TRUE (sv::test::pumpUntil ([&] { return hasFile ("Room A"); }));
    EXPECT_EQ (manager.currentName(), "Room A");
    EXPECT_EQ (bar->getNameButton().getLabel(), "Room A");
    EXPECT_TRUE (bar->getOpenWindows().isEmpty());

    // A factory name is refused; OK brings the dialog back holding it; Cancel ends.
    bar->promptSaveAs ({});
    // The lower-case spelling is refused too, so factory names are compared without regard to
    // case.
    typeAndSave ("init l");
    press (openWindow ("Factory preset"), "OK");
    // press() has waited for the earlier windows to be deleted, so this is a new dialog that was
    // handed the refused text.
    dialog = openWindow ("Save preset");
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getTextEditorContents ("name"), "init l");
    press (dialog, "Cancel");
    sv::test::pumpMessages();
    EXPECT_TRUE (bar->getOpenWindows().isEmpty());

    // The same name in another case asks; No returns to the dialog, Yes saves.
    host.set ("mix", 0.75f);
    bar->promptSaveAs ({});
    typeAndSave ("ROOM A");
    auto* question = openWindow ("Override preset?");
    ASSERT_NE (question, nullptr);
    sv::test::keepSnapshot (question->createComponentSnapshot (question->getLocalBounds()), "override-question");
    press (question, "No");
    dialog = openWindow ("Save preset");
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getTextEditorContents ("name"), "ROOM A");
    // The name is unchanged, so saving asks the same question a second time, and this time it is
    // answered with Yes.
    press (dialog, "Save As");
    press (openWindow ("Override preset?"), "Yes");
    EXPECT_TRUE (sv::test::pumpUntil ([&] { return manager.currentName() == "ROOM A"; }));
    // 0.75 shows that the stored preset was overwritten and not merely renamed. The current name
    // takes the new capitals, while the file with the first spelling is still there.
    EXPECT_NEAR (manager.stateFor ("ROOM A").getChildWithProperty ("id", "mix")["value"], 0.75, 1.0e-6);
    EXPECT_TRUE (hasFile ("Room A"));
}

TEST_F (PresetBarWindowTest, ClosingTheBarClosesItsWindowsAndSavesNothing)
{
    bar->promptSaveAs ({});
    auto* dialog = openWindow ("Save preset");
    ASSERT_NE (dialog, nullptr);
    dialog->getTextEditor ("name")->setText ("Never");
    const juce::Component::SafePointer<juce::AlertWindow> safe (dialog);

    // The dialog must be deleted within this call. Pumping afterwards gives a late answer its
    // chance to save, which must leave no file and the current name as it was.
    bar.reset();
    EXPECT_EQ (safe, nullptr);
    sv::test::pumpMessages();
    EXPECT_FALSE (hasFile ("Never"));
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    EXPECT_EQ (manager.currentName(), "Init S");
}

TEST_F (PresetBarWindowTest, MenuClosesWithTheBar)
{
    // A menu stays open only while the process is in the foreground: its window has X focus.
    editor.setWantsKeyboardFocus (true);
    editor.toFront (true);
    ASSERT_TRUE (sv::test::pumpUntil ([] { return juce::Process::isForegroundProcess(); }));
    editor.grabKeyboardFocus();
    // Lets the focus change come through before the menu opens, since a menu opened without it
    // would close again.
    sv::test::pumpMessages (20);

    bar->showMenu();
    ASSERT_TRUE (
        sv::test::pumpUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0; }));
    // Time for a menu that would close by itself to do so, so that the check below proves it stays
    // open.
    sv::test::pumpMessages (20);
    auto* menu = juce::Component::getCurrentlyModalComponent();
    ASSERT_NE (menu, nullptr); // still open
    sv::test::keepSnapshot (menu->createComponentSnapshot (menu->getLocalBounds()), "preset-menu");

    bar.reset();
    // Unlike the dialog, the menu is given some messages to disappear, hence the wait instead of
    // an immediate check.
    EXPECT_TRUE (
        sv::test::pumpUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; }));
    EXPECT_EQ (manager.currentName(), "Init S");
}
} // namespace
