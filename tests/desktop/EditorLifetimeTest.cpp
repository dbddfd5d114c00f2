// The editor closed while it has real windows open: a menu and a dialog.

#include "editor/EditorSupport.h"
#include "support/GestureRecorder.h"
#include "support/SyntheticMouse.h"

#include <gtest/gtest.h>

namespace
{
using Access = SolvaneEditorTestAccess;
using sv::test::GestureRecorder;
using sv::test::SyntheticMouse;

TEST (EditorLifetime, ClosingInEveryStateEndsGesturesAndLeavesNothingBehind)
{
    juce::ScopedJuceInitialiser_GUI gui;
    sv::test::ignoreXErrors();
    auto processor = std::make_unique<SolvaneProcessor>();
    auto editor = std::make_unique<SolvaneEditor> (*processor);

    auto& gains = *processor->parameters.getParameter ("inputGain");
    auto& output = *processor->parameters.getParameter ("outputGain");
    auto& delay = *processor->parameters.getParameter ("delay");
    auto recorder =
        std::make_unique<GestureRecorder> (std::vector<juce::AudioProcessorParameter*>{&gains, &output, &delay});
    auto& gestures = *recorder;

    // A linked drag under way, a lever held (its repeat timer running), the preset menu and the
    // save dialog open.
    sv::test::FaderMouse fader (Access::inputFader (*editor));
    fader.press (480.0f);
    fader.drag (420.0f);
    SyntheticMouse lever (Access::joystick (*editor, 1));
    lever.press (10.0f, 2.0f);
    Access::presetBar (*editor).showMenu();
    Access::presetBar (*editor).promptSaveAs ({});
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    ASSERT_TRUE (Access::joystick (*editor, 1).isTimerRunning());
    ASSERT_NE (juce::Component::getCurrentlyModalComponent(), nullptr);
    ASSERT_EQ (Access::presetBar (*editor).getOpenWindows().size(), 1);
    ASSERT_TRUE (gestures.isOpen (gains));
    ASSERT_TRUE (gestures.isOpen (output));

    editor.reset();
    EXPECT_FALSE (gestures.isOpen (gains));
    EXPECT_FALSE (gestures.isOpen (output));
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);

    // The processor goes at once, as a host deletes it right after the editor.
    recorder.reset();
    processor.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_EQ (juce::TopLevelWindow::getNumTopLevelWindows(), 0);
}
} // namespace
