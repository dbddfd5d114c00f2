// Alert windows, the call-out box, menus and tooltips on a real X display (run under xvfb-run);
// skipped where there is none.

#include "editor/CalMenu.h"
#include "editor/OwnedCallOut.h"
#include "editor/TipWindow.h"
#include "editor/ValueDialogs.h"
#include "plugin/SolvaneProcessor.h"
#include "support/ModalWindows.h"
#include "support/ParameterHost.h"
#include "support/XErrors.h"
#include "ui/DuckPanel.h"

#include <gtest/gtest.h>

namespace
{
using sv::params::Joy;

using sv::test::modalCount;
using sv::test::press;
using sv::test::pumpUntil;
using sv::test::topModal;
using sv::test::typeText;
using sv::test::XErrorCounter;

/** Lets pending messages run. */
void settle() { sv::test::pumpMessages (5); }

/** A mouse click through a window's peer, as the X events of a real one arrive, with the X
    pointer moved there first. */
void click (juce::Component& window, juce::Point<int> position)
{
    // Only a component that is on the desktop has a peer of its own, so the caller must pass a
    // top-level window, with the position in that window's coordinates. The fatal assertion
    // returns from this helper alone; the calling test carries on.
    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);
    juce::Desktop::setMousePosition (window.localPointToGlobal (position));
    const auto at = position.toFloat();
    const auto time = juce::Time::currentTimeMillis();
    // A click is three events a millisecond apart: a move with no button, the left button down,
    // then no button again, which is the release. Starting without a button makes each call a
    // fresh press, so two calls in a row at one position count as a double-click.
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, {}, 0.0f, 0.0f, time);
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at,
                            juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 0.0f, 0.0f, time + 1);
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, {}, 0.0f, 0.0f, time + 2);
}

// Gives each test a running JUCE, a count of X errors and a visible 1398 by 612 window to act as
// the owner of whatever the test opens.
struct DesktopTest : ::testing::Test
{
    void SetUp() override
    {
        // A skip here ends SetUp, but GoogleTest still calls TearDown, which is why TearDown has
        // to cope with members that were not created.
        if (!sv::test::hasXDisplay())
            GTEST_SKIP() << "no X display";
        gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        xErrors = sv::test::countXErrors();
        window = std::make_unique<juce::Component>();
        window->setBounds (100, 100, 1398, 612);
        window->setOpaque (true);
        window->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        window->setVisible (true);
    }

    void TearDown() override
    {
        // The window goes first and the queue is then pumped while JUCE is still alive, so that X
        // errors caused by its removal are in before the count is checked. After a skip gui is
        // null and there is no queue to pump.
        window.reset();
        if (gui != nullptr)
            settle();
        EXPECT_TRUE (sv::test::noXErrors());
    }

    // Members are destroyed in reverse order, so JUCE, declared first, outlives the components and
    // the error counter.
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
    std::unique_ptr<XErrorCounter> xErrors;
    std::unique_ptr<juce::Component> window;
};

// Adds the parameters and the value dialogs, wired so that each write a dialog makes is counted.
struct DialogDesktopTest : DesktopTest
{
    void SetUp() override
    {
        DesktopTest::SetUp();
        // The skip in the base class returns only to this method, so it must be asked for again
        // before anything is built on the missing window.
        if (IsSkipped())
            return;
        host = std::make_unique<sv::test::ParameterHost>();
        // Writes a plain value as one complete gesture, converting it to the 0 to 1 range that the
        // host call expects. The count lets a test tell that nothing was written from a write that
        // happened to leave the value unchanged. The callbacks below hold copies of this lambda,
        // so they stay valid after SetUp returns.
        auto write = [this] (const char* id, float v)
        {
            auto* p = host->tree.getParameter (id);
            p->beginChangeGesture();
            p->setValueNotifyingHost (p->convertTo0to1 (v));
            p->endChangeGesture();
            ++writes;
        };
        dialogs = std::make_unique<sv::ui::ValueDialogs> (
            *window, host->tree,
            sv::ui::ValueDialogs::Writers{
                [write] (double width) { write ("stereoWidth", (float)width); },
                [this] (Joy lever) { return juce::roundToInt (host->value (sv::params::joyId (lever))); },
                [write] (Joy lever, int step) { write (sv::params::joyId (lever), (float)step); }});
    }

    void TearDown() override
    {
        // Reverse order of creation: the dialogs were given the tree and the window, so they go
        // before the host, and the window goes last in the base class.
        dialogs.reset();
        host.reset();
        DesktopTest::TearDown();
    }

    /** Waits for the value dialog, then lets its own pending messages run, as they would before a
        real key arrives. */
    juce::AlertWindow* waitForDialog()
    {
        // Null means that the dialog did not come up with its focus in time. After settling, the
        // dialog is looked up again instead of being remembered, because the messages just run
        // could have changed what is open.
        if (!pumpUntil ([this] { return focusedDialog() != nullptr; }))
            return nullptr;
        settle();
        return focusedDialog();
    }

    /** The open value dialog once its field has the keyboard focus. */
    juce::AlertWindow* focusedDialog()
    {
        auto* dialog = dialogs->getValueDialog();
        // The dialog must also be the top modal component; one that is covered, or not yet modal,
        // does not count as ready for keys.
        if (dialog == nullptr || dialog != topModal())
            return nullptr;
        auto* field = dialog->getTextEditor ("value");
        return field != nullptr && field->hasKeyboardFocus (false) ? dialog : nullptr;
    }

    // Both are null after a skip and after a test has reset them itself; resetting them again in
    // TearDown does nothing.
    std::unique_ptr<sv::test::ParameterHost> host;
    std::unique_ptr<sv::ui::ValueDialogs> dialogs;
    // GoogleTest builds a new fixture for each test, so the count starts at zero every time. It
    // belongs to the fixture, so it can still be read after the dialogs and the host are gone.
    int writes = 0;
};

// Follows one dialog through its whole cycle: a refused text, the warning, the reopened dialog, an
// accepted value and finally a cancelled one.
TEST_F (DialogDesktopTest, DialogChainTypeRefuseReopenSetAndCancel)
{
    dialogs->promptWidthValue ({});
    auto* dialog = waitForDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Enter width");
    EXPECT_TRUE (dialog->isOnDesktop());
    auto* field = dialog->getTextEditor ("value");
    EXPECT_EQ (field->getText(), "100");
    // All three characters of "100" are selected, so typing replaces the number instead of adding
    // to it.
    EXPECT_EQ (field->getHighlightedRegion(), juce::Range<int> (0, 3));

    typeText (*dialog, "abc"); // replaces the selection
    EXPECT_EQ (field->getText(), "abc");
    press (*dialog, juce::KeyPress (juce::KeyPress::returnKey));
    // Return on a text that is no number takes the value dialog away and puts the warning in its
    // place, so at this point nothing is written and there is no value dialog to ask for.
    ASSERT_TRUE (pumpUntil ([] { return topModal() != nullptr && topModal()->getName() == "Invalid value"; }));
    EXPECT_EQ (writes, 0);
    EXPECT_EQ (dialogs->getValueDialog(), nullptr);

    press (*topModal(), juce::KeyPress (juce::KeyPress::returnKey)); // OK
    // The dialog was gone while the warning was up, so both the dialog and its field must be
    // fetched anew; the earlier pointers are stale. The refused text comes back, selected for
    // retyping.
    dialog = waitForDialog();
    ASSERT_NE (dialog, nullptr);
    field = dialog->getTextEditor ("value");
    EXPECT_EQ (field->getText(), "abc");
    EXPECT_EQ (field->getHighlightedRegion(), juce::Range<int> (0, 3));

    typeText (*dialog, "150");
    press (*dialog, juce::KeyPress (juce::KeyPress::returnKey));
    // Waits for the count of open boxes rather than for the value, so that the chain is known to
    // have ended before the single write is checked.
    ASSERT_TRUE (pumpUntil ([this] { return dialogs->getNumOpenBoxes() == 0; }));
    EXPECT_EQ (host->value ("stereoWidth"), 150.0f);
    EXPECT_EQ (writes, 1);
    EXPECT_EQ (modalCount(), 0);

    dialogs->promptJoyValue (Joy::Delay, {});
    ASSERT_NE (waitForDialog(), nullptr);
    typeText (*focusedDialog(), "250");
    // Escape drops the typed 250: the delay keeps its 10 and the count stays at the 1 from the
    // width.
    press (*focusedDialog(), juce::KeyPress (juce::KeyPress::escapeKey));
    ASSERT_TRUE (pumpUntil ([this] { return dialogs->getNumOpenBoxes() == 0; }));
    EXPECT_EQ (writes, 1);
    EXPECT_EQ (host->value ("delay"), 10.0f);
}

TEST_F (DialogDesktopTest, ClosingTheOwnerWithADialogOpenWritesNothing)
{
    dialogs->promptJoyValue (Joy::Delay, {});
    ASSERT_NE (waitForDialog(), nullptr);
    // The safe pointer turns null when the dialog is deleted, which makes its destruction testable
    // without touching freed memory.
    juce::Component::SafePointer<juce::AlertWindow> dialog (focusedDialog());
    typeText (*dialog, "250");

    // Destroying the owner must take the dialog with it before the call returns, so the checks
    // follow with no pumping in between.
    dialogs.reset();
    EXPECT_EQ (dialog, nullptr);
    EXPECT_EQ (modalCount(), 0);
    host.reset(); // the processor may go at once
    // Runs whatever the closed dialog may have left in the queue, now that the parameters are
    // gone; a late callback that wrote would raise the count.
    settle();
    EXPECT_EQ (writes, 0);
    EXPECT_EQ (modalCount(), 0);
}

TEST_F (DialogDesktopTest, ClosingTheOwnerWithAWarningOpenReopensNothing)
{
    // The text given here is what the field starts with, so Return alone is enough to have it
    // refused.
    dialogs->promptWidthValue ("x");
    ASSERT_NE (waitForDialog(), nullptr);
    press (*focusedDialog(), juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (pumpUntil ([] { return topModal() != nullptr && topModal()->getName() == "Invalid value"; }));
    // Dismissing this warning would normally bring the value dialog back. When the owner goes
    // instead, no box may be left at once, nor appear once the queue has run.
    dialogs.reset();
    EXPECT_EQ (modalCount(), 0);
    settle();
    EXPECT_EQ (modalCount(), 0);
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), 1); // the owner's window alone
}

TEST_F (DialogDesktopTest, RtInNonLinearOpensTheInformationBox)
{
    // With the program at 4 the RT prompt opens an information box and no value dialog, so there
    // is nothing to type and nothing to write.
    host->set ("program", 4.0f);
    dialogs->promptJoyValue (Joy::RT, {});
    ASSERT_TRUE (pumpUntil ([] { return topModal() != nullptr; }));
    EXPECT_EQ (topModal()->getName(), "RT");
    EXPECT_EQ (dialogs->getValueDialog(), nullptr);
    press (*topModal(), juce::KeyPress (juce::KeyPress::escapeKey));
    ASSERT_TRUE (pumpUntil ([] { return modalCount() == 0; }));
    EXPECT_EQ (writes, 0);
}

TEST_F (DesktopTest, CallOutClosesOnEscapeAndOnAClickOutside)
{
    sv::test::ParameterHost host;
    juce::Component duckerButton;
    duckerButton.setBounds (920, 566, 80, 32);
    window->addAndMakeVisible (duckerButton);

    sv::ui::OwnedCallOut callOut;
    // The button is a direct child of the window, so its bounds are already in the coordinates of
    // the parent passed last. The button serves just as the area to point at.
    callOut.open (sv::ui::createDuckPanel (host.tree), duckerButton.getBounds(), *window);
    // The key is sent to the window underneath, not to the box itself.
    press (*window, juce::KeyPress (juce::KeyPress::escapeKey));
    ASSERT_TRUE (pumpUntil ([&] { return !callOut.isOpen(); }));

    callOut.open (sv::ui::createDuckPanel (host.tree), duckerButton.getBounds(), *window);
    settle(); // the box stays open on its own: no foreground check closes it
    ASSERT_TRUE (callOut.isOpen());
    // This point is near the window's top left corner, far from the button at x 920, y 566.
    click (*window, {20, 20});
    ASSERT_TRUE (pumpUntil ([&] { return !callOut.isOpen(); }));
    EXPECT_EQ (modalCount(), 0);
}

TEST_F (DesktopTest, ClickInAFieldBeingEditedKeepsTheTypedText)
{
    sv::test::ParameterHost host;
    sv::ui::DuckPanel panel (host.tree);
    window->addAndMakeVisible (panel);
    auto& field = panel.getAttack();
    // click() takes window coordinates, while the positions below are easier to give relative to
    // the field.
    const auto inWindow = [&] (juce::Point<int> p) { return window->getLocalPoint (&field, p); };

    click (*window, inWindow ({40, 15}));
    click (*window, inWindow ({40, 15})); // a double-click opens the editor
    ASSERT_TRUE (pumpUntil ([&] { return field.getLabel().isBeingEdited(); }));
    auto* editor = field.getLabel().getCurrentTextEditor();
    // The false keeps the editor from announcing a text change, so the 123 exists only as
    // uncommitted text in the editor.
    editor->setText ("123", false);

    click (*window, inWindow ({2, 15}));   // the field's margin
    click (*window, inWindow ({110, 15})); // the text: places the caret
    ASSERT_TRUE (field.getLabel().isBeingEdited());
    EXPECT_EQ (editor->getText(), "123");

    click (*window, inWindow ({40, 60})); // outside the field: the edit is dropped
    // The editor pointer must not be used from here on, because the editor goes when the edit
    // ends. The label shows the parameter's 10 again, not the typed 123.
    EXPECT_FALSE (field.getLabel().isBeingEdited());
    EXPECT_EQ (host.value ("duckAttackMs"), 10.0f);
    EXPECT_EQ (field.getLabel().getText(), "10.00 ms");
}

TEST_F (DesktopTest, CalibrationMenuChoosesWithTheKeyboardAndIgnoresADismissal)
{
    SolvaneProcessor processor;
    juce::Component calButton;
    calButton.setBounds (469, 566, 88, 32);
    window->addAndMakeVisible (calButton);

    // Menu indices start at 0, so -1 can mean that nothing has been chosen yet.
    int chosen = -1;
    sv::ui::showCalMenu (processor, calButton, [&] (int index) { chosen = index; });
    ASSERT_TRUE (pumpUntil ([] { return topModal() != nullptr; }));
    // The first Down lands on index 0, so it takes one press more than the wanted index: six for
    // index 5.
    for (int i = 0; i < 6; ++i)
        press (*topModal(), juce::KeyPress (juce::KeyPress::downKey));
    press (*topModal(), juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (pumpUntil ([&] { return chosen >= 0; }));
    EXPECT_EQ (chosen, 5);
    EXPECT_EQ (processor.meterCalIndex.load(), 5);

    chosen = -1;
    sv::ui::showCalMenu (processor, calButton, [&] (int index) { chosen = index; });
    ASSERT_TRUE (pumpUntil ([] { return topModal() != nullptr; }));
    juce::PopupMenu::dismissAllActiveMenus();
    ASSERT_TRUE (pumpUntil ([] { return modalCount() == 0; }));
    // Leaves time for a late callback before checking that neither the choice nor the stored index
    // changed.
    settle();
    EXPECT_EQ (chosen, -1);
    EXPECT_EQ (processor.meterCalIndex.load(), 5);
}

TEST_F (DesktopTest, TipShowsInAWindowWithoutFocus)
{
    // JUCE looks for a tooltip on the component under the mouse, so the control has to be both a
    // component and a tooltip client.
    struct Control : juce::Component, juce::SettableTooltipClient
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::grey); }
    };
    // JUCE keeps a process foreground once one of its windows had X focus.
    if (juce::Process::isForegroundProcess())
        GTEST_SKIP() << "a window of this process had the focus before";
    Control control;
    control.setTooltip ("Mix: the balance");
    control.setBounds (600, 200, 100, 100);
    window->addAndMakeVisible (control);
    sv::ui::TipWindow tips (*window, control, [] { return true; });

    // The middle of the control, which covers 600 to 700 across and 200 to 300 down.
    const juce::Point<int> over (650, 250);
    juce::Desktop::setMousePosition (window->localPointToGlobal (over));
    window->getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, over.toFloat(), {}, 0.0f, 0.0f,
                                         juce::Time::currentTimeMillis());
    ASSERT_TRUE (pumpUntil ([&] { return tips.isVisible(); }));
    // The tip is a child of the window rather than a desktop window of its own, so showing it
    // works without the process coming to the foreground.
    EXPECT_EQ (tips.getParentComponent(), window.get());
    EXPECT_FALSE (juce::Process::isForegroundProcess());
}
} // namespace
