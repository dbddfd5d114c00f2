/*
 * Asks the editor's tooltip window directly for the tip of a component and compares the text, so
 * no mouse has to hover and no time has to pass. The fixture puts two controls with tips into a
 * bare editor; the window gets one of them as its help button and a callback that reads helpOn.
 * Each test changes that flag, a tip or some global JUCE state, then asks again.
 */
#include "editor/TipWindow.h"

#include <gtest/gtest.h>

namespace
{
struct Control : juce::Component, juce::SettableTooltipClient
{
    explicit Control (const juce::String& tip) { setTooltip (tip); }
};

struct TipWindowTest : ::testing::Test
{
    TipWindowTest()
    {
        editor.setSize (400, 200);
        for (auto* c : {&helpButton, &fader})
            editor.addAndMakeVisible (c);
    }

    juce::ScopedJuceInitialiser_GUI gui;
    juce::Component editor;
    Control helpButton{"Enable tooltips"};
    Control fader{"Mix: the balance"};
    bool helpOn = false;
    // Declared last because it takes the editor and the help button and reads helpOn through the
    // callback; members die in reverse order, so it goes before all three.
    sv::ui::TipWindow tips{editor, helpButton, [this] { return helpOn; }};
};

TEST_F (TipWindowTest, IsAChildOfTheEditor)
{
    EXPECT_EQ (tips.getParentComponent(), &editor);
    EXPECT_FALSE (tips.isOnDesktop());
}

TEST_F (TipWindowTest, HelpButtonAlwaysAnswersOthersOnlyWhileHelpIsOn)
{
    EXPECT_EQ (tips.getTipFor (helpButton), "Enable tooltips");
    EXPECT_EQ (tips.getTipFor (fader), "");

    helpOn = true; // read at each ask
    helpButton.setTooltip ("Disable tooltips");
    EXPECT_EQ (tips.getTipFor (helpButton), "Disable tooltips");
    EXPECT_EQ (tips.getTipFor (fader), "Mix: the balance");

    helpOn = false;
    EXPECT_EQ (tips.getTipFor (fader), "");
}

TEST_F (TipWindowTest, AnswersWhileTheProcessIsNotForeground)
{
    // Without a focused window of its own (here: none at all) JUCE's own filter shows nothing.
    ASSERT_FALSE (juce::Process::isForegroundProcess());
    juce::TooltipWindow framework (&editor);
    EXPECT_EQ (framework.getTipFor (helpButton), "");
#if JUCE_LINUX || JUCE_BSD
    EXPECT_EQ (tips.getTipFor (helpButton), "Enable tooltips");
#endif
}

TEST_F (TipWindowTest, NoTipUnderAModalComponentOrWithAButtonHeld)
{
    helpOn = true;
    {
        juce::Component dialog;
        dialog.enterModalState (false);
        EXPECT_EQ (tips.getTipFor (fader), "");
        dialog.exitModalState (0);
    }
    // This is one static for the whole process, so it has to be cleared again below or later tests
    // would also see a held button.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    EXPECT_EQ (tips.getTipFor (fader), "");
    juce::ModifierKeys::currentModifiers = {};
    EXPECT_EQ (tips.getTipFor (fader), "Mix: the balance");

    juce::Component plain; // no tooltip client
    EXPECT_EQ (tips.getTipFor (plain), "");
}
} // namespace
