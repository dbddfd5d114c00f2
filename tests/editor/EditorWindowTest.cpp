#include "EditorSupport.h"

#include "editor/EditorLayout.h"

#include <gtest/gtest.h>

namespace
{
using Access = SolvaneEditorTestAccess;

void storeWidth (SolvaneProcessor& p, const juce::var& width)
{
    auto ui = p.parameters.state.getOrCreateChildWithName (SolvaneProcessor::UiProps::node, nullptr);
    ui.setProperty (SolvaneProcessor::UiProps::width, width, nullptr);
}

TEST (EditorWindow, OpensAtTheStoredWidthClampedAtTheFixedAspect)
{
    juce::ScopedJuceInitialiser_GUI gui;
    struct Case
    {
        juce::var stored;
        int width, height;
    };
    const Case cases[] = {
        {{}, 1398, 612}, {500, 874, 383}, {1398, 1398, 612}, {5000, 2097, 918}, {"not a number", 874, 383},
    };
    for (const auto& c : cases)
    {
        SolvaneProcessor processor;
        if (!c.stored.isVoid())
            storeWidth (processor, c.stored);
        SolvaneEditor editor (processor);
        EXPECT_EQ (editor.getWidth(), c.width) << c.stored.toString();
        EXPECT_EQ (editor.getHeight(), c.height) << c.stored.toString();

        auto* constrainer = editor.getConstrainer();
        ASSERT_NE (constrainer, nullptr);
        EXPECT_EQ (constrainer->getFixedAspectRatio(), 2.284313678741455);
        EXPECT_EQ (constrainer->getMinimumWidth(), 874);
        EXPECT_EQ (constrainer->getMaximumWidth(), 2097);
        EXPECT_EQ (constrainer->getMinimumHeight(), 382);
        EXPECT_EQ (constrainer->getMaximumHeight(), 918);
        EXPECT_TRUE (editor.isResizable());
    }
}

TEST (EditorWindow, BottomBarPlacesFollowTheVersionTextWidth)
{
    const auto p = sv::layout::bottomBarPlaces (98.0f);
    EXPECT_EQ (p.versionWidth, 100.0f);
    EXPECT_EQ (p.versionX, 3375.0f);
    EXPECT_EQ (p.help, 3245.0f);
    EXPECT_EQ (p.transformer, 3053.0f);
    EXPECT_EQ (p.sixteenBit, 2831.0f);
    EXPECT_EQ (p.trueStereo, 2519.0f);
    EXPECT_EQ (p.ducker, 2307.0f);
    EXPECT_EQ (p.widthKnob, 2155.0f);
    EXPECT_EQ (p.title, 1623.5f);

    // A wider text moves everything left by the difference; the version label still ends at 3475.
    const auto wide = sv::layout::bottomBarPlaces (148.0f);
    EXPECT_EQ (wide.versionX + wide.versionWidth, 3475.0f);
    EXPECT_EQ (wide.widthKnob, 2105.0f);
    EXPECT_EQ (wide.title, 1598.5f);
}

TEST (EditorWindow, VersionTextIsMeasuredInTheLabelFont)
{
    juce::ScopedJuceInitialiser_GUI gui;
    EXPECT_EQ (SolvaneEditor::versionText(), "v1.0.0");
    const float w = sv::layout::versionTextWidth (SolvaneEditor::versionText());
    EXPECT_GT (w, 60.0f);
    EXPECT_LT (w, 160.0f);
    EXPECT_GT (sv::layout::versionTextWidth ("v1.0.0.0.0"), w);
}

TEST (EditorRefresh, EveryOneOfThe22ParametersRaisesTheFlag)
{
    juce::ScopedJuceInitialiser_GUI gui;
    SolvaneProcessor processor;
    SolvaneEditor editor (processor);
    auto& flag = Access::refreshPending (editor);

    ASSERT_EQ (processor.getParameters().size(), 22);
    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        ASSERT_NE (ranged, nullptr);
        flag = false;
        const float v = ranged->getValue();
        ranged->setValueNotifyingHost (v < 0.5f ? 1.0f : 0.0f);
        EXPECT_TRUE (flag.load()) << ranged->paramID;
    }

    // The timer takes the flag down and refreshes; with nothing changed it stays down.
    Access::tick (editor);
    EXPECT_FALSE (flag.load());
    Access::tick (editor);
    EXPECT_FALSE (flag.load());
}

TEST (EditorRefresh, PresetManagerChangesRaiseTheFlagUntilTheEditorIsGone)
{
    juce::ScopedJuceInitialiser_GUI gui;
    SolvaneProcessor processor;
    {
        SolvaneEditor editor (processor);
        auto& flag = Access::refreshPending (editor);
        flag = false;
        processor.presetManager.setCurrentName ("Init M");
        EXPECT_TRUE (flag.load());
    }
    // The callback was cleared with the editor: this must not touch the destroyed flag.
    processor.presetManager.setCurrentName ("Init L");
    SUCCEED();
}
} // namespace
