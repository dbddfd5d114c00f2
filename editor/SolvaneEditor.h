#pragma once

#include "editor/OwnedCallOut.h"
#include "editor/TipWindow.h"
#include "editor/ValueDialogs.h"
#include "params/Levers.h"
#include "plugin/SolvaneProcessor.h"
#include "ui/BarButtons.h"
#include "ui/Funnel.h"
#include "ui/Images.h"
#include "ui/Joystick.h"
#include "ui/LevelMeter.h"
#include "ui/PanelButtons.h"
#include "ui/ParameterControls.h"
#include "ui/PresetBar.h"
#include "ui/SegmentDisplay.h"
#include "ui/ValueBubble.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>
#include <utility>
#include <vector>

/** The plug-in's window: the front panel, bound to the processor's parameters.

    Parameter changes on any thread only raise refreshPending; a 33 ms timer on the message
    thread moves the meter and, when the flag was raised, brings the panel in line with the
    parameters. Every write from the panel is a change gesture. The members are declared in the
    order they are built; the widgets go before the look and the image cache they use.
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

    using TipWindow = sv::ui::TipWindow;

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

    /** Ends a drag of the panel's that the closing window would leave hanging. */
    void releaseHeldMouseButton();

    // Construction steps, in the order the constructor runs them.
    void layoutBottomBar();
    void setUpProgramControls();
    void setUpJoy (int lever);
    void setUpDisplays();
    void setUpBarButtons();
    void setUpKnobsAndFaders();
    void registerDesignComponents();
    void addParameterListeners();
    void removeParameterListeners();
    void restoreSize();

    /** The display and field index that show a lever. */
    std::pair<sv::ui::SegmentDisplay*, int> leverFieldPlace (int lever);
    sv::ui::SegmentDisplay::Field* leverField (int lever);

    // Refresh.
    void refreshAll();
    void refreshStereoTips (bool trueStereo);
    void refreshJoys (int program);

    // Parameter helpers.
    juce::RangedAudioParameter& findParameter (const char* id) const;
    /** A parameter's value in its own range: the normalised value clamped to 0..1, converted. */
    static float realValue (const juce::RangedAudioParameter& parameter);
    bool isOn (const char* id) const { return findParameter (id).getValue() >= 0.5f; }
    /** Begin, set notifying the host, end: the write happens even when the value is unchanged. */
    static void setParameterValue (juce::RangedAudioParameter& parameter, float value);
    void setSwitch (const char* id, bool on) { setParameterValue (findParameter (id), on ? 1.0f : 0.0f); }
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
    /** Moves the other gain by the opposite of the dB change from oldPosition to newPosition.
        The moved fader holds its own gesture; this opens one on the other gain only. */
    void moveLinked (juce::RangedAudioParameter& other, float oldPosition, float newPosition);
    void endLinkedGestures();

    // The tooltip switch.
    void setTooltipsOn (bool on);

    // UI settings kept with the processor.
    bool storedTooltipsOn() const;
    void storeTooltipsOn (bool on);
    int storedWidth() const;
    void storeWidth (int width);

    SolvaneProcessor& processor;
    PanelLookAndFeel lookAndFeel;
    sv::ui::ScaledImages images;
    sv::ui::ValueBubble bubble;
    std::vector<std::unique_ptr<sv::ui::ProgramButton>> programButtons;
    std::vector<std::unique_ptr<sv::ui::Led>> programLeds;
    sv::ui::PowerButton powerButton;
    std::vector<std::unique_ptr<sv::ui::Joystick>> joysticks;
    std::vector<std::unique_ptr<sv::ui::Funnel>> funnels;
    sv::ui::SegmentDisplay programDisplay;
    sv::ui::SegmentDisplay lowpassDisplay;
    sv::ui::SegmentDisplay reflectionsDisplay;
    sv::ui::SegmentDisplay decayDisplay;
    sv::ui::LevelMeter levelMeter;
    sv::ui::PanKnob panKnob;
    sv::ui::WidthKnob widthKnob;
    sv::ui::Fader mixFader;
    sv::ui::Fader inputFader;
    sv::ui::Fader outputFader;
    sv::ui::PresetBar presetBar;
    sv::ui::LinkButton linkButton;
    sv::ui::BarButton duckerButton;
    sv::ui::BarButton transformerButton;
    sv::ui::BarButton sixteenBitButton;
    sv::ui::BarButton trueStereoButton;
    sv::ui::BarButton calButton;
    sv::ui::HelpButton helpButton;
    sv::ui::BarLabel titleLabel;
    sv::ui::BarLabel versionLabel;
    int shownCalIndex = 2;
    TipWindow tipWindow{*this, helpButton, [this] { return helpButton.isOn(); }};
    std::vector<sv::ui::DesignComponent*> designComponents;
    /** The width and lever dialogs; every box they open closes with the editor. */
    sv::ui::ValueDialogs valueDialogs{*this,
                                      processor.parameters,
                                      {[this] (double width)
                                       { setParameterValue (findParameter ("stereoWidth"), (float)width); },
                                       [this] (sv::params::Joy joy) { return joyStep (joy); },
                                       [this] (sv::params::Joy joy, int step) { setJoyStep (joy, step); }}};
    std::atomic<bool> refreshPending{true};
    /** The gain whose gesture a linked move opened, until the moved fader's change ends. */
    juce::RangedAudioParameter* linkedGesture = nullptr;
    int shownStereoTipsKey = -1;
    int shownProgram = -1;
    std::array<int, sv::params::joyCount> shownSteps{};
    bool stereoInOut = false;
    bool stereoOut = true;
    /** The ducker panel's box, owned here so that it never outlives the editor. */
    sv::ui::OwnedCallOut duckCallOut;

    friend struct SolvaneEditorTestAccess;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SolvaneEditor)
};
