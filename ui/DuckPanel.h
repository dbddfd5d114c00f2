#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace sv::ui
{
/** A ducker setting: shows its parameter's text, follows vertical drags (260 pixels over
    the whole range, 2600 with Shift) and takes a typed number after a double-click. */
class ValueField : public juce::Component
{
public:
    /** With negativeOnly, a typed number counts as its negative magnitude ("12 dB" is -12 dB). */
    ValueField (juce::RangedAudioParameter& parameter, bool negativeOnly);
    ~ValueField() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Handles a committed edit of the text: writes the value when it is a plain number in
        range, then shows the parameter's text again in every case. */
    void textEdited();

    /** The text shown, and the editor while typing; for the panel's owner and the tests. */
    juce::Label& getLabel() noexcept { return label; }
    bool isDragging() const noexcept { return dragging; }

private:
    /** The value text. While it is being edited the text editor takes clicks (to place the
        caret) and a click elsewhere in the field keeps the edit going. */
    class FieldLabel : public juce::Label
    {
    public:
        void inputAttemptWhenModal() override;
    };

    void showValue();
    void endDrag();

    juce::RangedAudioParameter& parameter;
    const bool negativeOnly;
    FieldLabel label;
    juce::ParameterAttachment attachment;
    bool dragging = false;
    bool updating = false;
    float dragStartValue = 0.0f;
    int dragStartY = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ValueField)
};

/** The ducker's settings: title, Enable/Disable button and the four value fields, 370 x 304
    pixels. It writes its parameters directly, each change in its own gesture. */
class DuckPanel : public juce::Component
{
public:
    explicit DuckPanel (juce::AudioProcessorValueTreeState& tree);
    ~DuckPanel() override;

    /** Shows the state of "duckEnabled" on the button: "Disable" and lit while on. */
    void refreshEnableButton();

    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::TextButton& getEnableButton() noexcept { return enableButton; }
    ValueField& getRange() noexcept { return range; }
    ValueField& getThreshold() noexcept { return threshold; }
    ValueField& getAttack() noexcept { return attack; }
    ValueField& getRelease() noexcept { return release; }

private:
    void addName (juce::Label& name, const char* text);

    juce::RangedAudioParameter& enableParameter;
    juce::ParameterAttachment enableAttachment;
    juce::TextButton enableButton;
    juce::Label title;
    juce::Label rangeName, thresholdName, attackName, releaseName;
    juce::Label description;
    ValueField range, threshold, attack, release;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DuckPanel)
};

/** A new ducker panel over a parameter tree that holds the five ducker parameters. */
std::unique_ptr<juce::Component> createDuckPanel (juce::AudioProcessorValueTreeState& tree);
} // namespace sv::ui
