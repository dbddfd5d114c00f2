/*
 * Builds a real SolvaneProcessor and SolvaneEditor without a host and checks the window's size,
 * the places of its widgets and the flag that asks for a refresh. Places are written in design
 * units on a canvas 3495 units wide; the editor scales them by its width over 3495, and sv::layout
 * works out the bottom bar from the measured version text. What must outlive an editor, such as
 * its width, is read back through the processor. The juce::ScopedJuceInitialiser_GUI has to come
 * before processor and editor, so that it is also the last to go.
 */
#include "EditorSupport.h"

#include "editor/EditorLayout.h"

#include <gtest/gtest.h>

namespace
{
using Access = SolvaneEditorTestAccess;

/** Restores a state whose "UI" child holds the width, as a host would. */
void storeWidth (SolvaneProcessor& p, const juce::var& width)
{
    // copyState hands back a copy, so the extra child reaches the processor only through
    // setStateInformation. On the way the tree becomes XML, where a property is text: 500 comes
    // back as "500" and has to be read as a number again.
    auto state = p.parameters.copyState();
    juce::ValueTree ui (SolvaneProcessor::UiProps::node);
    ui.setProperty (SolvaneProcessor::UiProps::width, width, nullptr);
    state.appendChild (ui, nullptr);
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (*state.createXml(), blob);
    p.setStateInformation (blob.getData(), (int)blob.getSize());
}

// Height follows from the clamped width: 500 is raised to 874, and 874 / 2.2843137 = 382.6 gives
// 383; 5000 is cut to 2097, which gives 918. Text that is no number reads as 0 and so ends at the
// minimum, not at the default.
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
        // Each case gets its own processor, because the editor writes its width back and would
        // otherwise pass it on to the next case.
        SolvaneProcessor processor;
        if (!c.stored.isVoid())
            storeWidth (processor, c.stored);
        SolvaneEditor editor (processor);
        EXPECT_EQ (editor.getWidth(), c.width) << c.stored.toString();
        EXPECT_EQ (editor.getHeight(), c.height) << c.stored.toString();

        auto* constrainer = editor.getConstrainer();
        ASSERT_NE (constrainer, nullptr);
        // This is 1398 / 612 held as a float and widened to double, so it differs from the double
        // quotient from the eighth digit on and can be compared exactly.
        EXPECT_EQ (constrainer->getFixedAspectRatio(), 2.284313678741455);
        EXPECT_EQ (constrainer->getMinimumWidth(), 874);
        EXPECT_EQ (constrainer->getMaximumWidth(), 2097);
        EXPECT_EQ (constrainer->getMinimumHeight(), 382);
        EXPECT_EQ (constrainer->getMaximumHeight(), 918);
        EXPECT_TRUE (editor.isResizable());
    }
}

TEST (EditorWindow, WidthAndTooltipSwitchAreKeptByTheProcessorForTheNextEditor)
{
    juce::ScopedJuceInitialiser_GUI gui;
    SolvaneProcessor processor;
    {
        // The inner block destroys this editor before the next one is built, so what the next one
        // shows can only have come from the processor.
        SolvaneEditor editor (processor);
        EXPECT_EQ (processor.getUiWidth(), 1398); // the first layout stores it
        EXPECT_FALSE (Access::helpButton (editor).isOn());
        editor.setSize (1700, 744);
        EXPECT_EQ (processor.getUiWidth(), 1700);
        Access::helpButton (editor).act(); // "?" switches tooltips on
        EXPECT_TRUE (processor.tooltipsOn());
        EXPECT_TRUE (Access::helpButton (editor).isOn());
    }
    SolvaneEditor next (processor);
    EXPECT_EQ (next.getWidth(), 1700);
    EXPECT_EQ (next.getHeight(), 744);
    EXPECT_TRUE (Access::helpButton (next).isOn());
}

TEST (EditorWindow, BottomBarPlacesFollowTheVersionTextWidth)
{
    // A text of 98 gets 2 units of slack, and 3475 - 100 = 3375 is the label's left edge. Help
    // ends 40 units before that, and each control further left ends 12 before its neighbour: 3245
    // - 12 = 3233 is the right edge of the transformer button. The title is centred between 1392
    // and the width knob: (1392 + 2155) / 2 = 1773.5, less half its width of 300, is 1623.5.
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
    // The title moves by 25, half of what the others move, because only one of the two edges it is
    // centred between has moved.
    EXPECT_EQ (wide.title, 1598.5f);
}

TEST (EditorWindow, VersionTextIsMeasuredInTheLabelFont)
{
    juce::ScopedJuceInitialiser_GUI gui;
    EXPECT_EQ (SolvaneEditor::versionText(), "v1.0.0");
    const float w = sv::layout::versionTextWidth (SolvaneEditor::versionText());
    // The width depends on the font in use, so it is held to a range instead of one value.
    EXPECT_GT (w, 60.0f);
    EXPECT_LT (w, 160.0f);
    EXPECT_GT (sv::layout::versionTextWidth ("v1.0.0.0.0"), w);
}

TEST (EditorWindow, WidgetsStandAtTheirDesignRectanglesAtEveryWidth)
{
    juce::ScopedJuceInitialiser_GUI gui;
    SolvaneProcessor processor;
    SolvaneEditor editor (processor);

    // At 1398 the scale is 0.4. Edges are rounded, not sizes: the power button runs from 143.5 x
    // 0.4 = 57.4 down to 331.5 x 0.4 = 132.6, so from 57 to 133, which is 76 high, yet it is 75
    // wide although the design is square. These literal values also check pixelBounds itself,
    // which supplies the expected values for the table below.
    editor.setSize (1398, 612);
    EXPECT_EQ (Access::powerButton (editor).getBounds(), juce::Rectangle<int> (22, 57, 75, 76));
    EXPECT_EQ (Access::programDisplay (editor).getBounds(), juce::Rectangle<int> (109, 64, 174, 60));
    EXPECT_EQ (Access::levelMeter (editor).getBounds(), juce::Rectangle<int> (21, 167, 77, 338));

    struct Placed
    {
        juce::Component& widget;
        juce::Rectangle<float> design;
    };
    const Placed table[] = {
        {Access::powerButton (editor), {54.5f, 143.5f, 188.0f, 188.0f}},
        {Access::programDisplay (editor), {273.0f, 160.0f, 434.0f, 151.0f}},
        {Access::lowpassDisplay (editor), {755.0f, 160.0f, 285.0f, 151.0f}},
        {Access::reflectionsDisplay (editor), {1087.0f, 160.0f, 461.0f, 151.0f}},
        {Access::decayDisplay (editor), {1588.0f, 160.0f, 828.0f, 151.0f}},
        {Access::levelMeter (editor), {53.5f, 417.5f, 192.0f, 846.2f}},
        {Access::panKnob (editor), {2590.5f, 166.5f, 193.0f, 193.0f}},
        {Access::mixFader (editor), {2684.0f - 70.0f, 545.0f - 115.5f, 140.0f, 1185.0f - 545.0f + 251.0f}},
        {Access::inputFader (editor), {2996.0f - 70.0f, 218.0f - 115.5f, 140.0f, 1238.0f - 218.0f + 251.0f}},
        {Access::outputFader (editor), {3307.0f - 70.0f, 218.0f - 115.5f, 140.0f, 1238.0f - 218.0f + 251.0f}},
        {Access::linkButton (editor), {3085.0f, 40.5f, 119.5f, 79.8f}},
        {Access::calButton (editor), {1172.0f, 1415.0f, 220.0f, 80.0f}},
        {Access::presetBar (editor).getPreviousButton(), {58.0f, 1415.0f, 90.0f, 80.0f}},
        {Access::presetBar (editor).getNameButton(), {156.0f, 1415.0f, 700.0f, 80.0f}},
        {Access::presetBar (editor).getNextButton(), {864.0f, 1415.0f, 90.0f, 80.0f}},
        {Access::presetBar (editor).getSaveButton(), {964.0f, 1415.0f, 200.0f, 80.0f}},
        {Access::programButton (editor, 0), {445.0f - 62.5f, 586.0f - 62.5f, 125.0f, 125.0f}},
        {Access::programButton (editor, 4), {445.0f - 62.5f, 1193.0f - 62.5f, 125.0f, 125.0f}},
        {Access::led (editor, 2), {563.0f - 25.0f, 889.0f - 25.0f, 50.0f, 50.0f}},
        {Access::led (editor, 4), {563.0f - 25.0f, 1193.0f - 25.0f, 50.0f, 50.0f}},
        {Access::joystick (editor, 0), {897.0f - 96.5f, 1070.5f, 193.0f, 193.0f}},
        {Access::joystick (editor, 5), {2280.0f - 96.5f, 1070.5f, 193.0f, 193.0f}},
        {Access::funnel (editor, 0), {747.0f, 470.0f, 299.0f, 620.0f}},
        {Access::funnel (editor, 5), {2130.0f, 470.0f, 299.0f, 620.0f}},
    };
    // The smallest, the default and the largest width, all on one editor, so a resize has to place
    // everything afresh.
    for (const int width : {874, 1398, 2097})
    {
        editor.setSize (width, sv::layout::editorHeightFor (width));
        const float s = (float)width / 3495.0f;
        for (const auto& placed : table)
            EXPECT_EQ (placed.widget.getBounds(), sv::ui::DesignComponent::pixelBounds (placed.design, s))
                << width << " " << placed.design.toString();
        for (auto* c : Access::designComponents (editor))
        {
            EXPECT_EQ (c->scale, s);
            EXPECT_EQ (c->getParentComponent(), &editor);
            EXPECT_TRUE (c->isVisible());
        }
    }
    // The sum is 46. It fails as soon as a component is added or removed, which the checks of
    // place alone would not notice.
    EXPECT_EQ (Access::designComponents (editor).size(), 6u + 6u + 5u + 5u + 20u + 4u);
}

TEST (EditorWindow, BottomBarRightHalfHangsFromTheMeasuredVersionText)
{
    juce::ScopedJuceInitialiser_GUI gui;
    SolvaneProcessor processor;
    SolvaneEditor editor (processor);

    const auto& version = Access::versionLabel (editor).design;
    EXPECT_EQ (version.getRight(), 3475.0f);
    EXPECT_EQ (version.getWidth(), sv::layout::versionTextWidth ("v1.0.0") + 2.0f);
    EXPECT_EQ (Access::helpButton (editor).design.getRight(), version.getX() - 40.0f);

    // Right to left, 12 units apart: XFMR, FLOAT, ORIGINAL, DUCKER, WIDTH.
    const sv::ui::DesignComponent* row[] = {&Access::helpButton (editor),       &Access::transformerButton (editor),
                                            &Access::sixteenBitButton (editor), &Access::trueStereoButton (editor),
                                            &Access::duckerButton (editor),     &Access::widthKnob (editor)};
    for (size_t i = 1; i < std::size (row); ++i)
        EXPECT_EQ (row[i]->design.getRight() + 12.0f, row[i - 1]->design.getX()) << i;
    EXPECT_EQ (Access::widthKnob (editor).design.getY(), 1390.0f);
    EXPECT_EQ (Access::widthKnob (editor).design.getHeight(), 130.0f);

    // 1392 is the right edge of the calibration button, 1172 + 220, so the title sits midway
    // between that button and the width knob.
    const auto& title = Access::titleLabel (editor).design;
    EXPECT_EQ (title.getCentreX(), (1392.0f + Access::widthKnob (editor).design.getX()) * 0.5f);
}

TEST (EditorRefresh, EveryOneOfThe22ParametersRaisesTheFlag)
{
    juce::ScopedJuceInitialiser_GUI gui;
    SolvaneProcessor processor;
    SolvaneEditor editor (processor);
    auto& flag = Access::refreshPending (editor);

    // The loop would pass on an empty list without checking anything, so the count is pinned
    // first.
    ASSERT_EQ (processor.getParameters().size(), 22);
    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        ASSERT_NE (ranged, nullptr);
        // The flag is lowered each time so that the parameter before cannot answer for this one.
        // The value then goes to the far end of the normalised range, 1 from below 0.5 and 0
        // otherwise, so switches and ranges alike really change.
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
