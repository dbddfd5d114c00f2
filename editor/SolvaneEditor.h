#pragma once

#include "params/Levers.h"
#include "plugin/SolvaneProcessor.h"
#include "ui/Images.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

/** The plug-in's window: the front panel, bound to the processor's parameters.

    Parameter changes on any thread only raise refreshPending; a 33 ms timer on the message
    thread moves the meter and, when the flag was raised, brings the panel in line with the
    parameters. Every write from the panel is a change gesture.
*/
class SolvaneEditor : public juce::AudioProcessorEditor,
                      private juce::Timer,
                      private juce::AudioProcessorValueTreeState::Listener
{
public:
    /** The version-4 look with the panel's tooltip colours. */
    class PanelLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        PanelLookAndFeel();
    };

    explicit SolvaneEditor (SolvaneProcessor& processor);
    ~SolvaneEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** "v" followed by the plug-in's version. */
    static juce::String versionText();

    /** Every parameter the editor listens to: all 22, so the modified mark follows the ducker too. */
    static const std::array<const char*, 22> listenedIds;

private:
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void timerCallback() override;

    void addParameterListeners();
    void removeParameterListeners();
    void restoreSize();
    void refreshAll();

    // Parameter helpers.
    juce::RangedAudioParameter& findParameter (const char* id) const;
    /** A parameter's value in its own range: the normalised value clamped to 0..1, converted. */
    static float realValue (const juce::RangedAudioParameter& parameter);
    static bool isOn (const juce::RangedAudioParameter& parameter) { return parameter.getValue() >= 0.5f; }
    /** Begin, set notifying the host, end: the write happens even when the value is unchanged. */
    static void setParameterValue (juce::RangedAudioParameter& parameter, float value);
    int currentProgram() const;
    sv::params::Program programEnum() const { return (sv::params::Program)currentProgram(); }
    int joyStep (sv::params::Joy joy) const;
    void setProgram (int program);
    /** The program display's step: one program up for a positive count, else one down. */
    void stepProgram (int count);

    // Levers.
    int joyMaxStep (sv::params::Joy joy) const;
    void setJoyStep (sv::params::Joy joy, int step);
    void stepJoy (sv::params::Joy joy, int delta, int repeats);
    void resetJoy (sv::params::Joy joy);
    void setJoyNormalised (sv::params::Joy joy, float position);

    // Linked gains.
    /** Moves the other gain by the opposite of the dB change from oldPosition to newPosition. */
    void moveLinked (juce::RangedAudioParameter& other, float oldPosition, float newPosition);
    void endLinkedGestures();

    // UI settings kept with the processor.
    bool storedTooltipsOn() const;
    void storeTooltipsOn (bool on);
    juce::var storedWidth() const;
    void storeWidth (int width);

    SolvaneProcessor& processor;
    PanelLookAndFeel lookAndFeel;
    sv::ui::ScaledImages images;

    int shownCalIndex = 2;
    std::atomic<bool> refreshPending{true};
    /** The gain whose gesture a linked move opened; the moved fader holds its own gesture. */
    juce::RangedAudioParameter* linkedGesture = nullptr;
    int shownStereoTipsKey = -1;
    int shownProgram = -1;
    std::array<int, sv::params::joyCount> shownSteps{};
    bool stereoInOut = false;
    bool stereoOut = true;

    friend struct SolvaneEditorTestAccess;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SolvaneEditor)
};
