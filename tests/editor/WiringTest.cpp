// What the editor's help switch, value dialogs and ducker panel are wired to, without a display.

#include "EditorSupport.h"

#include "editor/HelpTexts.h"
#include "support/GestureRecorder.h"
#include "ui/DuckPanel.h"

#include <gtest/gtest.h>

namespace
{
using Access = SolvaneEditorTestAccess;
using sv::params::Joy;
using sv::test::EditorFixture;
using sv::test::GestureRecorder;
using sv::test::plainValue;
using sv::test::setPlain;

/** The "UI" child's tooltipsOn as the saved state carries it; void when it has none. */
juce::var savedTooltipsOn (SolvaneProcessor& processor)
{
    // Goes the way a host does: the processor writes its binary state, which is unpacked to XML
    // and read as a tree. This shows what would really be saved, not what the editor holds in
    // memory.
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int)blob.getSize());
    if (xml == nullptr)
        return {};
    // A missing child yields an invalid tree, whose property is void. Cast to bool, void is false,
    // so callers see an absent setting and one that is off alike.
    const auto ui = juce::ValueTree::fromXml (*xml).getChildWithName (SolvaneProcessor::UiProps::node);
    return ui.getProperty (SolvaneProcessor::UiProps::tooltipsOn);
}

using HelpSwitch = EditorFixture;

TEST_F (HelpSwitch, TheQuestionMarkSwitchesTipsAtOnce)
{
    auto& help = Access::helpButton (*editor);
    auto& tips = Access::tipWindow (*editor);
    auto& link = Access::linkButton (*editor);
    ASSERT_FALSE (help.isOn());
    EXPECT_EQ (tips.getParentComponent(), editor.get());
    EXPECT_EQ (tips.getTipFor (help), "Enable tooltips");
    EXPECT_EQ (tips.getTipFor (link), "");

    // No timer tick or message loop runs between this and the checks, so the button, its own tip
    // and the other tips must all have changed within the call.
    help.act();
    EXPECT_TRUE (help.isOn());
    EXPECT_EQ (tips.getTipFor (help), "Disable tooltips");
    EXPECT_EQ (tips.getTipFor (link), sv::ui::help::link);

    help.act();
    EXPECT_FALSE (help.isOn());
    EXPECT_EQ (tips.getTipFor (link), "");
}

TEST_F (HelpSwitch, TheSavedStateKeepsTheSwitch)
{
    Access::helpButton (*editor).act();
    EXPECT_TRUE ((bool)savedTooltipsOn (processor));

    // The next editor of this instance, and one of an instance restored from the saved state, start on.
    editor = std::make_unique<SolvaneEditor> (processor);
    EXPECT_TRUE (Access::helpButton (*editor).isOn());
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    {
        // The second instance gets its state before its editor is built, so the editor has to pick
        // the switch up in its constructor. Declared in this order, the editor is destroyed before
        // its processor.
        SolvaneProcessor restored;
        restored.setStateInformation (blob.getData(), (int)blob.getSize());
        SolvaneEditor restoredEditor (restored);
        EXPECT_TRUE (Access::helpButton (restoredEditor).isOn());
    }

    Access::helpButton (*editor).act();
    EXPECT_FALSE (Access::helpButton (*editor).isOn());
    EXPECT_FALSE ((bool)savedTooltipsOn (processor));
    // The new editor is built before the assignment deletes the old one, so for a moment both
    // exist on the same processor; the new one must read the switch from there.
    editor = std::make_unique<SolvaneEditor> (processor);
    EXPECT_FALSE (Access::helpButton (*editor).isOn());
}

/** The editor's dialogs with the boxes recorded instead of shown. */
struct EditorDialogs : EditorFixture
{
    void SetUp() override
    {
        // Set after the fixture has made the editor and before a test opens a dialog, so that no
        // real window appears. Only the newest callback is kept, while every box is.
        Access::valueDialogs (*editor).presentBox = [this] (const sv::ui::DialogBox& box, auto closed)
        {
            boxes.push_back (box);
            pending = std::move (closed);
        };
    }

    /** Closes the box shown last as its button would. */
    void answer (int result, const juce::String& text)
    {
        // Moved out and cleared before the call, because a refused answer presents the next box
        // from inside it and stores a new callback in pending; clearing afterwards would throw
        // that one away. An answer with no box open fails the check below.
        auto closed = std::move (pending);
        pending = nullptr;
        ASSERT_NE (closed, nullptr);
        closed (result, text);
    }

    std::vector<sv::ui::DialogBox> boxes;
    sv::ui::ValueDialogs::BoxClosed pending;
};

TEST_F (EditorDialogs, TheWidthKnobsPromptOpensTheWidthDialogAndSetWritesOneGesture)
{
    // The trace has one character per event: "(" for the gesture's begin, "v" for a value, ")" for
    // its end. "(v)" is thus exactly one value inside one gesture.
    GestureRecorder gestures (param ("stereoWidth"));
    Access::widthKnob (*editor).onPrompt();
    ASSERT_EQ (boxes.size(), 1u);
    EXPECT_EQ (boxes[0].title, "Enter width");
    EXPECT_EQ (boxes[0].text, "100");

    answer (1, " 150 ");
    EXPECT_EQ (plainValue (processor, "stereoWidth"), 150.0f);
    EXPECT_EQ (gestures.trace(), "(v)");
    // Still one box: an accepted answer brings neither a warning nor the dialog again.
    EXPECT_EQ (boxes.size(), 1u);
}

TEST_F (EditorDialogs, EachLeverFieldOpensItsLeversDialogAndWritesItsStep)
{
    struct Case
    {
        Joy lever;
        const char* unitPhrase;
        const char* typed;
        // Negative means that the step is not written here but looked up with snapToStep in the
        // loop.
        float step;
    };
    const Case cases[] = {
        {Joy::Lowpass, "lowpass frequency in kHz", "12", 7.0f},
        {Joy::Delay, "reflections delay in ms", "250", 250.0f},
        {Joy::Ampl, "reflections amplitude in %", "30", 3.0f},
        {Joy::LF, "decay LF multiplier (x)", "1.0", -1.0f},
        {Joy::RT, "decay RT in s", "2.05", 13.0f},
        {Joy::HF, "decay HF multiplier (x)", "1.0", 9.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (sv::params::joyId (c.lever));
        boxes.clear();
        // Starts every lever from step 0, so that the typed value is a real change. It comes
        // before the recorder is made, which keeps this write out of the trace.
        Access::setJoyStep (*editor, c.lever, 0);
        // Turns the lever's enum value into a field index: Lowpass has a display to itself, the
        // levers up to Ampl count from 1 and the decay levers from 3. RT, for example, is 4 - 3 =
        // field 1, the one the next test uses directly.
        auto* field = (c.lever == Joy::Lowpass ? Access::lowpassDisplay (*editor).getField (0)
                       : c.lever <= Joy::Ampl  ? Access::reflectionsDisplay (*editor).getField ((int)c.lever - 1)
                                               : Access::decayDisplay (*editor).getField ((int)c.lever - 3));
        ASSERT_NE (field, nullptr);
        ASSERT_NE (field->prompt, nullptr);
        field->prompt();
        ASSERT_EQ (boxes.size(), 1u);
        EXPECT_EQ (boxes[0].title, "Enter value");
        EXPECT_TRUE (boxes[0].message.startsWith ("Enter the " + juce::String (c.unitPhrase) + ".\n"))
            << boxes[0].message;

        GestureRecorder gestures (param (sv::params::joyId (c.lever)));
        answer (1, c.typed);
        const float expected =
            c.step >= 0.0f ? c.step : (float)sv::params::snapToStep (sv::params::Program::S, c.lever, 1.0).step;
        EXPECT_EQ (plainValue (processor, sv::params::joyId (c.lever)), expected);
        EXPECT_EQ (gestures.trace(), "(v)");
    }
}

TEST_F (EditorDialogs, RtInTheNonLinearProgramShowsTheInformationBox)
{
    // 4 is the index of the non-linear program, the one in which RT has no dialog.
    setPlain (processor, "program", 4.0f);
    Access::decayDisplay (*editor).getField (1)->prompt();
    ASSERT_EQ (boxes.size(), 1u);
    EXPECT_EQ (boxes[0].kind, sv::ui::DialogBox::Kind::info);
    EXPECT_EQ (boxes[0].title, "RT");
}

TEST_F (EditorDialogs, AnAnswerAfterTheEditorHasGoneWritesNothing)
{
    Access::widthKnob (*editor).onPrompt();
    // The callback is taken out of the fixture to be called once the editor, and the dialogs it
    // owns, are destroyed. The parameter belongs to the processor, which lives on, so a stray
    // write would show up in the value and in the trace.
    auto closed = std::move (pending);
    GestureRecorder gestures (param ("stereoWidth"));
    editor.reset();
    closed (1, "150");
    EXPECT_EQ (plainValue (processor, "stereoWidth"), 100.0f);
    EXPECT_EQ (gestures.trace(), "");
}

using DuckerCallOut = EditorFixture;

TEST_F (DuckerCallOut, DuckerOpensThePanelNextToTheButtonAndTheEditorRemovesItWhenItGoes)
{
    auto& ducker = Access::duckerButton (*editor);
    auto& callOut = Access::duckCallOut (*editor);
    ducker.act();
    ASSERT_TRUE (callOut.isOpen());
    EXPECT_FALSE (ducker.isOn()); // opening is not enabling
    EXPECT_EQ (plainValue (processor, "duckEnabled"), 0.0f);

    auto* box = callOut.getBox();
    EXPECT_EQ (box->getParentComponent(), editor.get());
    EXPECT_TRUE (editor->getLocalBounds().contains (box->getBounds()));
    EXPECT_NE (dynamic_cast<sv::ui::DuckPanel*> (callOut.getContent()), nullptr);
    EXPECT_EQ (callOut.getContent()->getWidth(), 370);
    EXPECT_EQ (callOut.getContent()->getHeight(), 304);
    // The box need not touch the button, but the gap between them must stay under 16 pixels.
    EXPECT_TRUE (box->getBounds().expanded (16).intersects (ducker.getBounds()));

    // Enabling from the panel lights DUCKER at the next refresh.
    auto* panel = dynamic_cast<sv::ui::DuckPanel*> (callOut.getContent());
    // Becomes null when the panel is deleted, which the raw pointer would not show; it is checked
    // after the editor has gone.
    juce::Component::SafePointer<juce::Component> content (panel);
    // triggerClick only posts a message, so the loop has to run before the click takes effect, and
    // the tick then lets the editor read the parameter.
    panel->getEnableButton().triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    tick();
    EXPECT_EQ (plainValue (processor, "duckEnabled"), 1.0f);
    EXPECT_TRUE (ducker.isOn());

    // A field being dragged when the editor goes: its gesture ends, the box and panel go at once.
    auto& threshold = *processor.parameters.getParameter ("duckThresholdDb");
    // Held by pointer so that it can be removed before the message loop runs for the last time.
    auto recorder = std::make_unique<GestureRecorder> (threshold);
    sv::test::SyntheticMouse drag (panel->getThreshold());
    // Pressed and moved up by 10 pixels with no release, so the gesture is still open when the
    // editor is destroyed.
    drag.press (20.0f, 15.0f);
    drag.drag (20.0f, 5.0f);
    ASSERT_TRUE (recorder->isOpen (threshold));
    const float dragged = plainValue (processor, "duckThresholdDb");
    editor.reset();
    EXPECT_EQ (content, nullptr);
    EXPECT_FALSE (recorder->isOpen (threshold));
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    recorder.reset();
    // Gives messages posted during the teardown time to arrive; none of them may move the value
    // away from where the drag left it.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (plainValue (processor, "duckThresholdDb"), dragged);
}
} // namespace
