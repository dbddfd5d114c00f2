/*
 * Checks who owns a call-out box and when it goes. Calling open puts the box with its content into
 * a parent component as a modal child; the box ends when its holder is destroyed, when it is
 * dismissed or when open is called again. Destruction and replacement take effect at once, while a
 * dismissal arrives through the message queue, so messages are pumped for it. The modal manager
 * may also report late on a box that is already deleted, and that must change nothing.
 */
#include "editor/OwnedCallOut.h"

#include "support/GestureRecorder.h"
#include "support/ParameterHost.h"
#include "support/SyntheticMouse.h"
#include "support/XErrors.h"
#include "ui/DuckPanel.h"

#include <gtest/gtest.h>

namespace
{
using sv::ui::OwnedCallOut;

using sv::test::pumpUntil;

/** Lets pending messages run. */
void settle() { sv::test::pumpMessages (5); }

// The manager is shared by the whole process, so the count takes in modal components from
// anywhere, such as a label being edited.
int modalCount() { return juce::ModalComponentManager::getInstance()->getNumModalComponents(); }

struct OwnedCallOutTest : ::testing::Test
{
    OwnedCallOutTest()
    {
        editor.setSize (1398, 612);
        // The button ends at 566 + 32 = 598, 14 pixels above the editor's lower edge, so there is
        // next to no room for a box below it.
        button.setBounds (920, 566, 80, 32);
        editor.addAndMakeVisible (button);
    }

    juce::ScopedJuceInitialiser_GUI gui;
    sv::test::ParameterHost host;
    juce::Component editor;
    juce::Component button;
};

TEST_F (OwnedCallOutTest, BoxIsAModalChildOfTheParentHoldingTheContent)
{
    OwnedCallOut callOut;
    callOut.open (sv::ui::createDuckPanel (host.tree), button.getBounds(), editor);
    ASSERT_TRUE (callOut.isOpen());
    auto* box = callOut.getBox();
    EXPECT_EQ (box->getParentComponent(), &editor);
    EXPECT_EQ (callOut.getContent()->getParentComponent(), box);
    EXPECT_TRUE (box->isCurrentlyModal());
    EXPECT_TRUE (editor.getLocalBounds().contains (box->getBounds())) << box->getBounds().toString();
    EXPECT_EQ (callOut.getContent()->getWidth(), 370);
}

TEST_F (OwnedCallOutTest, HolderRemovesBoxAndPanelAtOnce)
{
    // Declared outside the block so that they outlive the holder; a SafePointer turns null when
    // its component is deleted. No message is pumped before the checks, so the deletion has to be
    // immediate.
    juce::Component::SafePointer<juce::Component> box, panel;
    {
        OwnedCallOut callOut;
        callOut.open (sv::ui::createDuckPanel (host.tree), button.getBounds(), editor);
        box = callOut.getBox();
        panel = callOut.getContent();
        EXPECT_EQ (modalCount(), 1);
    }
    EXPECT_EQ (box, nullptr);
    EXPECT_EQ (panel, nullptr);
    EXPECT_EQ (modalCount(), 0);
    EXPECT_EQ (editor.getNumChildComponents(), 1); // the button alone
    // The manager's late notice of the deleted box finds nothing to do.
    settle();
}

TEST_F (OwnedCallOutTest, DismissalDeletesBoxAndPanel)
{
    OwnedCallOut callOut;
    callOut.open (sv::ui::createDuckPanel (host.tree), button.getBounds(), editor);
    juce::Component::SafePointer<juce::Component> panel (callOut.getContent());
    // The modal manager calls back through the message queue, so the holder learns of the
    // dismissal only once messages run.
    callOut.getBox()->exitModalState (0); // what a click outside does
    EXPECT_TRUE (pumpUntil ([&] { return !callOut.isOpen(); }));
    EXPECT_EQ (panel, nullptr);
}

TEST_F (OwnedCallOutTest, OpeningAgainReplacesTheBox)
{
    OwnedCallOut callOut;
    callOut.open (sv::ui::createDuckPanel (host.tree), button.getBounds(), editor);
    juce::Component::SafePointer<juce::Component> first (callOut.getContent());
    callOut.open (sv::ui::createDuckPanel (host.tree), button.getBounds(), editor);
    EXPECT_EQ (first, nullptr);
    EXPECT_EQ (modalCount(), 1);
    // The first box's late notice must not close the second.
    settle();
    EXPECT_TRUE (callOut.isOpen());
}
} // namespace

namespace
{
TEST_F (OwnedCallOutTest, HolderGoesWhileAFieldIsEditedAndDragged)
{
    // Fails the test on a gesture left open.
    sv::test::GestureRecorder gestures (
        {host.tree.getParameter ("duckAttackMs"), host.tree.getParameter ("duckReleaseMs")});
    {
        OwnedCallOut callOut;
        callOut.open (sv::ui::createDuckPanel (host.tree), button.getBounds(), editor);
        auto* panel = dynamic_cast<sv::ui::DuckPanel*> (callOut.getContent());
        ASSERT_NE (panel, nullptr);
        // A double-click opens the attack value for typing, which makes its label modal on top of
        // the box; the press and drag then leave a gesture open on release. The end of the block
        // destroys the holder in the middle of both.
        sv::test::SyntheticMouse (panel->getAttack()).doubleClick (20.0f, 10.0f);
        ASSERT_TRUE (panel->getAttack().getLabel().isBeingEdited());
        EXPECT_EQ (modalCount(), 2); // the box and the edited label
        sv::test::SyntheticMouse mouse (panel->getRelease());
        mouse.press (20.0f, 100.0f);
        mouse.drag (20.0f, 60.0f);
    }
    EXPECT_EQ (modalCount(), 0);
    EXPECT_FALSE (gestures.isOpen (*host.tree.getParameter ("duckReleaseMs")));
    settle();
    // Nothing was typed, so the attack time must still be 10 after any late message from the
    // closed field has run.
    EXPECT_EQ (host.value ("duckAttackMs"), 10.0f);
}
} // namespace
