// The editor's value dialogs, information boxes, ducker panel and calibration menu as real
// windows on an X display (run under xvfb-run); skipped where there is none.

#include "editor/EditorSupport.h"
#include "support/GestureRecorder.h"
#include "support/ModalWindows.h"
#include "support/SyntheticMouse.h"
#include "support/XErrors.h"
#include "ui/DuckPanel.h"

#include <gtest/gtest.h>

namespace
{
using Access = SolvaneEditorTestAccess;
using sv::test::modalCount;
using sv::test::plainValue;
using sv::test::press;
using sv::test::pumpUntil;
using sv::test::topModal;
using sv::test::typeText;
using sv::test::XErrorCounter;

/** A processor and its editor in a window of its own. */
struct EditorOnDesktop : ::testing::Test
{
    void SetUp() override
    {
        // TearDown runs even after this skip, with all four members still null.
        if (!sv::test::hasXDisplay())
            GTEST_SKIP() << "no X display";
        gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        xErrors = sv::test::countXErrors();
        openEditor();
    }

    // Kept apart from SetUp because a test that destroys the pair needs a new one for its next
    // case. Any earlier editor must be gone by then: the first assignment deletes the old
    // processor, to which that editor would still refer.
    void openEditor()
    {
        processor = std::make_unique<SolvaneProcessor>();
        editor = std::make_unique<SolvaneEditor> (*processor);
        editor->setTopLeftPosition (100, 100);
        editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        editor->setVisible (true);
    }

    void TearDown() override
    {
        // The editor refers to the processor and so goes first. Both resets do nothing when the
        // test has already closed them, and the pump is left out after a skip, when JUCE was not
        // started.
        editor.reset();
        processor.reset();
        if (gui != nullptr)
            sv::test::pumpMessages (5);
        EXPECT_TRUE (sv::test::noXErrors());
    }

    // The id must name a parameter that the processor has, since the result is dereferenced at
    // once.
    juce::RangedAudioParameter& param (const char* id) { return *processor->parameters.getParameter (id); }

    /** The box on top once it is the modal component and, for a value dialog, its field has the focus. */
    juce::Component* waitForBox (const juce::String& title)
    {
        // Polled until the top modal component is an alert window with the wanted title. A box
        // without a "value" field, such as a warning, is ready as soon as it is on top; one with
        // the field must also have the focus there, or typed keys would miss it.
        const auto ready = [&]
        {
            auto* top = dynamic_cast<juce::AlertWindow*> (topModal());
            if (top == nullptr || top->getName() != title)
                return false;
            auto* field = top->getTextEditor ("value");
            return field == nullptr || field->hasKeyboardFocus (false);
        };
        if (!pumpUntil (ready))
            return nullptr;
        // Lets messages still pending from the opening run before a test sends keys, then reads
        // the top component afresh.
        sv::test::pumpMessages (2);
        return topModal();
    }

    // Declared first and so destroyed last, after the editor and the processor.
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
    std::unique_ptr<XErrorCounter> xErrors;
    std::unique_ptr<SolvaneProcessor> processor;
    std::unique_ptr<SolvaneEditor> editor;
};

TEST_F (EditorOnDesktop, TheWidthDialogTakesTypingFromTheKnobsDoubleClick)
{
    // Calls the knob's prompt callback directly; no mouse events are involved. What is tested is
    // the way from there through the real dialog to the parameter.
    Access::widthKnob (*editor).onPrompt();
    auto* dialog = waitForBox ("Enter width");
    ASSERT_NE (dialog, nullptr);
    typeText (*dialog, "150");
    press (*dialog, juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (pumpUntil ([] { return modalCount() == 0; }));
    EXPECT_EQ (plainValue (*processor, "stereoWidth"), 150.0f);
}

TEST_F (EditorOnDesktop, ClosingWithABoxOpenClosesItAndWritesNothing)
{
    // A lever dialog with text typed, its refusal's warning, and the RT box of program N.
    struct Case
    {
        // The name labels failures. The function brings the editor into the wanted state and
        // returns the box then on top, or null if it did not appear.
        const char* name;
        std::function<juce::Component*(EditorOnDesktop&)> open;
    };
    const Case cases[] = {
        {"dialog",
         [] (EditorOnDesktop& t)
         {
             Access::reflectionsDisplay (*t.editor).getField (0)->prompt();
             auto* dialog = t.waitForBox ("Enter value");
             if (dialog != nullptr)
                 typeText (*dialog, "250");
             return dialog;
         }},
        {"warning",
         [] (EditorOnDesktop& t) -> juce::Component*
         {
             Access::widthKnob (*t.editor).onPrompt();
             auto* dialog = t.waitForBox ("Enter width");
             // Returning a plain null here is why this lambda spells out its return type; it could
             // not be deduced from two different types.
             if (dialog == nullptr)
                 return nullptr;
             typeText (*dialog, "abc");
             press (*dialog, juce::KeyPress (juce::KeyPress::returnKey));
             // The box to watch is the warning, since the width dialog has already gone when it
             // appears.
             return t.waitForBox ("Invalid value");
         }},
        {"information",
         [] (EditorOnDesktop& t)
         {
             // Set before the prompt, because the program decides whether RT opens a value dialog
             // or this information box.
             sv::test::setPlain (*t.processor, "program", 4.0f);
             Access::decayDisplay (*t.editor).getField (1)->prompt();
             return t.waitForBox ("RT");
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The first case uses the pair made by SetUp. Each case ends with both destroyed, so the
        // later ones open their own.
        if (editor == nullptr)
            openEditor();
        juce::Component::SafePointer<juce::Component> box (c.open (*this));
        ASSERT_NE (box, nullptr);
        // Created after the box is up, so its trace holds only what closing causes; an empty trace
        // means that not even an empty gesture was sent.
        auto recorder = std::make_unique<sv::test::GestureRecorder> (
            std::vector<juce::AudioProcessorParameter*>{&param ("delay"), &param ("stereoWidth")});

        editor.reset();
        // Checked with no pumping in between: the box must go together with the editor, not
        // through a later message. The editor was itself a desktop component, so the count drops
        // to 0.
        EXPECT_EQ (box, nullptr);
        EXPECT_EQ (modalCount(), 0);
        EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), 0);

        // The host deletes the processor right after; nothing reopens or writes later.
        EXPECT_EQ (recorder->trace(), "");
        // The recorder watches parameters owned by the processor, so it must go before them.
        recorder.reset();
        processor.reset();
        sv::test::pumpMessages (20);
        EXPECT_EQ (modalCount(), 0);
        EXPECT_EQ (juce::TopLevelWindow::getNumTopLevelWindows(), 0);
    }
}

TEST_F (EditorOnDesktop, ClosingWithTheDuckerPanelOpenRemovesItAtOnce)
{
    // The panel opens within this call, so it can be checked without pumping messages first.
    Access::duckerButton (*editor).act();
    auto& callOut = Access::duckCallOut (*editor);
    ASSERT_TRUE (callOut.isOpen());
    // The panel and the box around it are separate components, and each must be seen to go.
    juce::Component::SafePointer<juce::Component> panel (callOut.getContent());
    juce::Component::SafePointer<juce::Component> box (callOut.getBox());
    sv::test::pumpMessages (30); // longer than the 200 ms a launched call-out lasts out of focus
    ASSERT_TRUE (callOut.isOpen());
    EXPECT_EQ (topModal(), box.getComponent());

    // The threshold field is being edited.
    auto& threshold = dynamic_cast<sv::ui::DuckPanel&> (*panel).getThreshold();
    // Puts the field into editing, so that the editor closes with a text editor open inside the
    // panel inside the box. After the reset below, the threshold reference is dangling and just
    // the two safe pointers may be used.
    sv::test::SyntheticMouse (threshold).doubleClick (40.0f, 15.0f);
    ASSERT_TRUE (threshold.getLabel().isBeingEdited());

    editor.reset();
    EXPECT_EQ (panel, nullptr);
    EXPECT_EQ (box, nullptr);
    EXPECT_EQ (modalCount(), 0);
    processor.reset();
    sv::test::pumpMessages (20);
    EXPECT_EQ (modalCount(), 0);
}

TEST_F (EditorOnDesktop, CalMenuChoosesTheCalibrationAndRelabelsCal)
{
    auto& cal = Access::calButton (*editor);
    ASSERT_EQ (cal.getLabel(), "CAL -18");

    // Down six times from the header reaches the last item, -12 dBFS.
    cal.act();
    // The menu comes up through the message loop, so no key may be sent before it is the modal
    // component.
    ASSERT_TRUE (pumpUntil ([] { return topModal() != nullptr; }));
    for (int i = 0; i < 6; ++i)
        press (*topModal(), juce::KeyPress (juce::KeyPress::downKey));
    press (*topModal(), juce::KeyPress (juce::KeyPress::returnKey));
    // The label changes some messages after the key press; once it reads -12, the processor and
    // the editor's own copy of the index must agree with it.
    ASSERT_TRUE (pumpUntil ([&] { return cal.getLabel() == "CAL -12"; }));
    EXPECT_EQ (processor->meterCalIndex.load(), 5);
    EXPECT_EQ (Access::shownCalIndex (*editor), 5);
    // The expected gain is 10^(-6/20) = 0.5012 times the square root of 2 = 1.4142, about 0.7088.
    EXPECT_FLOAT_EQ (processor->fullScaleGain.load(), (float)(std::pow (10.0, -6.0 / 20.0) * std::sqrt (2.0)));

    // A dismissed menu changes nothing.
    cal.act();
    ASSERT_TRUE (pumpUntil ([] { return topModal() != nullptr; }));
    press (*topModal(), juce::KeyPress (juce::KeyPress::escapeKey));
    ASSERT_TRUE (pumpUntil ([] { return modalCount() == 0; }));
    // The menu's end can be reported after it has disappeared, so the queue runs once more before
    // the old index and label are checked.
    sv::test::pumpMessages (5);
    EXPECT_EQ (processor->meterCalIndex.load(), 5);
    EXPECT_EQ (cal.getLabel(), "CAL -12");

    // Nor does one still open when the editor closes.
    cal.act();
    ASSERT_TRUE (pumpUntil ([] { return topModal() != nullptr; }));
    // The menu is still open and refers to the editor that is being destroyed; it has to vanish
    // within this call and must not report a choice afterwards.
    editor.reset();
    EXPECT_EQ (modalCount(), 0);
    sv::test::pumpMessages (5);
    EXPECT_EQ (processor->meterCalIndex.load(), 5);
}
} // namespace
