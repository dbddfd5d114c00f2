/*
 * Shared support for the editor tests: it opens an editor on a real processor, reaches the
 * editor's members and callbacks directly, and turns design coordinates into mouse events. A test
 * derives from EditorFixture, acts through SolvaneEditorTestAccess or FaderMouse, and reads
 * results back with plainValue. References handed out by the access struct or held by a FaderMouse
 * belong to the editor and end with it, while parameters belong to the processor and stay valid
 * after the editor closes.
 */
#pragma once

#include "editor/SolvaneEditor.h"
#include "support/SyntheticMouse.h"
#include "support/XErrors.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

struct SolvaneEditorTestAccess
{
    using E = SolvaneEditor;

    static std::atomic<bool>& refreshPending (E& e) { return e.refreshPending; }
    // Runs the timer callback by hand, so a test decides when the editor refreshes and needs no
    // running message loop.
    static void tick (E& e) { e.timerCallback(); }

    static void setProgram (E& e, int p) { e.setProgram (p); }
    static void stepProgram (E& e, int n) { e.stepProgram (n); }
    static void setJoyStep (E& e, sv::params::Joy j, int s) { e.setJoyStep (j, s); }
    static void stepJoy (E& e, sv::params::Joy j, int d, int r) { e.stepJoy (j, d, r); }
    static void resetJoy (E& e, sv::params::Joy j) { e.resetJoy (j); }
    static void setJoyNormalised (E& e, sv::params::Joy j, float p) { e.setJoyNormalised (j, p); }
    static int joyStep (E& e, sv::params::Joy j) { return e.joyStep (j); }

    // otherId names the gain to be moved, while from and to are positions of the fader being
    // dragged. The gesture this opens stays open until endLinkedGestures.
    static void moveLinked (E& e, const char* otherId, float from, float to)
    {
        e.moveLinked (e.findParameter (otherId), from, to);
    }
    static void endLinkedGestures (E& e) { e.endLinkedGestures(); }

    static auto& programButton (E& e, int k) { return *e.programButtons[(size_t)k]; }
    static auto& led (E& e, int k) { return *e.programLeds[(size_t)k]; }
    static auto& joystick (E& e, int i) { return *e.joysticks[(size_t)i]; }
    static auto& funnel (E& e, int i) { return *e.funnels[(size_t)i]; }
    static auto& powerButton (E& e) { return e.powerButton; }
    static auto& programDisplay (E& e) { return e.programDisplay; }
    static auto& lowpassDisplay (E& e) { return e.lowpassDisplay; }
    static auto& reflectionsDisplay (E& e) { return e.reflectionsDisplay; }
    static auto& decayDisplay (E& e) { return e.decayDisplay; }
    static auto& levelMeter (E& e) { return e.levelMeter; }
    static auto& panKnob (E& e) { return e.panKnob; }
    static auto& widthKnob (E& e) { return e.widthKnob; }
    static auto& mixFader (E& e) { return e.mixFader; }
    static auto& inputFader (E& e) { return e.inputFader; }
    static auto& outputFader (E& e) { return e.outputFader; }
    static auto& presetBar (E& e) { return e.presetBar; }
    static auto& linkButton (E& e) { return e.linkButton; }
    static auto& duckerButton (E& e) { return e.duckerButton; }
    static auto& transformerButton (E& e) { return e.transformerButton; }
    static auto& sixteenBitButton (E& e) { return e.sixteenBitButton; }
    static auto& trueStereoButton (E& e) { return e.trueStereoButton; }
    static auto& calButton (E& e) { return e.calButton; }
    static auto& helpButton (E& e) { return e.helpButton; }
    static auto& titleLabel (E& e) { return e.titleLabel; }
    static auto& versionLabel (E& e) { return e.versionLabel; }
    static auto& designComponents (E& e) { return e.designComponents; }
    static auto& tipWindow (E& e) { return e.tipWindow; }
    static auto& valueDialogs (E& e) { return e.valueDialogs; }
    static auto& duckCallOut (E& e) { return e.duckCallOut; }
    static int shownCalIndex (E& e) { return e.shownCalIndex; }
};

namespace sv::test
{
/** Opens JUCE's display connection, then replaces its X error handler with one that ignores
    errors, so a desktop window's harmless errors cannot end the run. */
inline void ignoreXErrors()
{
#if JUCE_LINUX
    juce::Desktop::getInstance().getDisplays();
    // Must come after the call above: opening the display installs JUCE's own handler, which would
    // replace this one.
    setXErrorHandler ([] (void*, void*) { return 0; });
#endif
}

/** A parameter's value in its own range. */
inline float plainValue (SolvaneProcessor& p, const char* id)
{
    // The id must name an existing parameter. getValue returns the host's 0 to 1 value, so it is
    // converted to the parameter's own range.
    auto* parameter = p.parameters.getParameter (id);
    return parameter->convertFrom0to1 (parameter->getValue());
}

inline void setPlain (SolvaneProcessor& p, const char* id, float value)
{
    auto* parameter = p.parameters.getParameter (id);
    // Notifies listeners but opens no gesture. A recorder that already exists would see this
    // write, so set values before creating one.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}
/** A processor with its editor open at the default size, without a display. */
struct EditorFixture : ::testing::Test
{
    // Member order matters: JUCE starts first, then the processor, then the editor that refers to
    // it, and they are destroyed in reverse. The editor is held by pointer so that a test can
    // close it early.
    juce::ScopedJuceInitialiser_GUI gui;
    SolvaneProcessor processor;
    std::unique_ptr<SolvaneEditor> editor = std::make_unique<SolvaneEditor> (processor);

    juce::RangedAudioParameter& param (const char* id) { return *processor.parameters.getParameter (id); }
    void tick() { SolvaneEditorTestAccess::tick (*editor); }

    // Replaces the layout with one input and one output bus. A failed ASSERT leaves only this
    // function; the calling test is marked as failed but carries on.
    void setLayout (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (in);
        layout.outputBuses.add (out);
        ASSERT_TRUE (processor.setBusesLayout (layout));
    }
};

/** The mouse on a fader's centre line, at heights in design units. */
struct FaderMouse
{
    explicit FaderMouse (sv::ui::Fader& f) : fader (f), mouse (f) {}

    // Scales a design height to editor pixels, then takes off the fader's own top, because mouse
    // events are local to the component. At scale 0.5 with the fader's top at 100, design y 480
    // becomes 240 - 100 = 140.
    float y (float designY) const { return designY * fader.scale - (float)fader.getY(); }
    float x() const { return (float)fader.getWidth() / 2.0f; }

    void press (float designY, juce::ModifierKeys mods = {}) { mouse.press (x(), y (designY), mods); }
    void drag (float designY) { mouse.drag (x(), y (designY)); }
    void release (float designY, juce::ModifierKeys mods = {}) { mouse.release (x(), y (designY), mods); }

    sv::ui::Fader& fader;
    // Open to the tests for events that have no wrapper here, such as the wheel.
    SyntheticMouse mouse;
};
} // namespace sv::test
