#include "editor/SolvaneEditor.h"

#include "editor/EditorLayout.h"
#include "params/FaderLaw.h"
#include "plugin/MeterCalibration.h"
#include "ui/Palette.h"

namespace
{
using sv::params::Joy;
} // namespace

const std::array<const char*, 22> SolvaneEditor::listenedIds{
    "program",     "mix",        "pan",         "stereoWidth",     "inputGain",    "outputGain",   "power", "link",
    "transformer", "trueStereo", "sixteenBit",  "duckEnabled",     "lowpass",      "delay",        "ampl",  "lf",
    "rt",          "hf",         "duckRangeDb", "duckThresholdDb", "duckAttackMs", "duckReleaseMs"};

SolvaneEditor::PanelLookAndFeel::PanelLookAndFeel()
{
    setColour (juce::TooltipWindow::backgroundColourId, juce::Colour (0xf2161615u));
    setColour (juce::TooltipWindow::textColourId, juce::Colour (0xffe6e6e2u));
    setColour (juce::TooltipWindow::outlineColourId, juce::Colour (0xff4a4a47u));
}

SolvaneEditor::SolvaneEditor (SolvaneProcessor& p) : juce::AudioProcessorEditor (p), processor (p)
{
    setLookAndFeel (&lookAndFeel);
    setOpaque (true);

    shownCalIndex = sv::design::clampMeterCal (processor.meterCalIndex.load (std::memory_order_relaxed));

    addParameterListeners();
    restoreSize();
    refreshAll();
    startTimer (33);
}

SolvaneEditor::~SolvaneEditor()
{
    stopTimer();
    endLinkedGestures();
    removeParameterListeners();
    setLookAndFeel (nullptr);
}

juce::String SolvaneEditor::versionText() { return "v" + juce::String (JucePlugin_VersionString); }

void SolvaneEditor::addParameterListeners()
{
    for (const auto* id : listenedIds)
        processor.parameters.addParameterListener (id, this);
    processor.presetManager.setOnChange ([this] { refreshPending.exchange (true); });
}

void SolvaneEditor::removeParameterListeners()
{
    processor.presetManager.setOnChange ({});
    for (const auto* id : listenedIds)
        processor.parameters.removeParameterListener (id, this);
}

void SolvaneEditor::restoreSize()
{
    const int width = sv::layout::restoredEditorWidth (storedWidth());
    setResizable (true, true);
    setResizeLimits (sv::layout::minEditorWidth, sv::layout::minEditorHeight, sv::layout::maxEditorWidth,
                     sv::layout::maxEditorHeight);
    getConstrainer()->setFixedAspectRatio ((double)sv::layout::editorAspectRatio);
    setSize (width, sv::layout::editorHeightFor (width));
}

void SolvaneEditor::paint (juce::Graphics& g)
{
    const float s = (float)getWidth() / sv::layout::editorDesignWidth;
    g.fillAll (sv::design::barColour);
    sv::ui::drawFitted (g, images, sv::layout::Image::main,
                        {0.0f, 0.0f, sv::layout::editorDesignWidth * s, sv::layout::panelDesignHeight * s});
    g.setColour (sv::design::gold.withAlpha ((juce::uint8)0x8c));
    g.fillRect (juce::Rectangle<float> (0.0f, sv::layout::panelDesignHeight * s, (float)getWidth(),
                                        juce::jmax (4.0f * s, 1.0f)));
}

void SolvaneEditor::resized()
{
    images.clear();
    storeWidth (getWidth());
}

// Refresh ---------------------------------------------------------------------------------------

void SolvaneEditor::parameterChanged (const juce::String&, float) { refreshPending.exchange (true); }

void SolvaneEditor::timerCallback()
{
    const int cal = processor.meterCalIndex.load (std::memory_order_relaxed);
    if (cal != shownCalIndex)
        shownCalIndex = cal;

    const bool inOut = processor.getTotalNumInputChannels() >= 2 && processor.getTotalNumOutputChannels() >= 2;
    const bool out = processor.getTotalNumOutputChannels() >= 2;
    if (inOut != stereoInOut || out != stereoOut)
        refreshPending.exchange (true);

    if (refreshPending.exchange (false))
        refreshAll();
}

void SolvaneEditor::refreshAll()
{
    stereoInOut = processor.getTotalNumInputChannels() >= 2 && processor.getTotalNumOutputChannels() >= 2;
    stereoOut = processor.getTotalNumOutputChannels() >= 2;

    const int q = currentProgram();
    std::array<int, sv::params::joyCount> steps{};
    for (int i = 0; i < sv::params::joyCount; ++i)
        steps[(size_t)i] = joyStep ((Joy)i);
    if (q != shownProgram || steps != shownSteps)
    {
        shownProgram = q;
        shownSteps = steps;
    }
}

// Parameter helpers -----------------------------------------------------------------------------

juce::RangedAudioParameter& SolvaneEditor::findParameter (const char* id) const
{
    auto* parameter = processor.parameters.getParameter (id);
    jassert (parameter != nullptr);
    return *parameter;
}

float SolvaneEditor::realValue (const juce::RangedAudioParameter& parameter)
{
    return parameter.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, parameter.getValue()));
}

void SolvaneEditor::setParameterValue (juce::RangedAudioParameter& parameter, float value)
{
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (value));
    parameter.endChangeGesture();
}

int SolvaneEditor::currentProgram() const
{
    return juce::jlimit (0, sv::params::programCount - 1, juce::roundToInt (realValue (findParameter ("program"))));
}

int SolvaneEditor::joyStep (Joy joy) const
{
    return juce::roundToInt (realValue (findParameter (sv::params::joyId (joy))));
}

void SolvaneEditor::setProgram (int program)
{
    setParameterValue (findParameter ("program"), (float)juce::jlimit (0, sv::params::programCount - 1, program));
}

void SolvaneEditor::stepProgram (int count) { setProgram (currentProgram() + (count > 0 ? 1 : -1)); }

// Levers ----------------------------------------------------------------------------------------

int SolvaneEditor::joyMaxStep (Joy joy) const { return sv::params::joyMaxStepFor (programEnum(), joy); }

void SolvaneEditor::setJoyStep (Joy joy, int step)
{
    const int clamped = juce::jlimit (0, joyMaxStep (joy), step);
    if (clamped == joyStep (joy))
        return;
    setParameterValue (findParameter (sv::params::joyId (joy)), (float)clamped);
}

void SolvaneEditor::stepJoy (Joy joy, int delta, int repeats)
{
    setJoyStep (joy, juce::jmin (joyStep (joy), joyMaxStep (joy)) + delta * juce::jmax (1, repeats));
}

void SolvaneEditor::resetJoy (Joy joy) { setJoyStep (joy, sv::params::joyDefaultStep (joy)); }

void SolvaneEditor::setJoyNormalised (Joy joy, float position)
{
    setJoyStep (joy, juce::roundToInt (juce::jlimit (0.0f, 1.0f, position) * (float)joyMaxStep (joy)));
}

// Linked gains ----------------------------------------------------------------------------------

void SolvaneEditor::moveLinked (juce::RangedAudioParameter& other, float oldPosition, float newPosition)
{
    const float change = sv::params::faderDb (newPosition) - sv::params::faderDb (oldPosition);
    const float target = juce::jlimit (-100.0f, 12.0f, sv::params::faderDb (other.getValue()) - change);
    const float position = juce::jlimit (0.0f, 1.0f, sv::params::gainMark (target));

    if (linkedGesture != &other)
    {
        endLinkedGestures();
        other.beginChangeGesture();
        linkedGesture = &other;
    }
    other.setValueNotifyingHost (position);
}

void SolvaneEditor::endLinkedGestures()
{
    if (linkedGesture == nullptr)
        return;
    linkedGesture->endChangeGesture();
    linkedGesture = nullptr;
}

// UI settings -----------------------------------------------------------------------------------

bool SolvaneEditor::storedTooltipsOn() const
{
    const auto ui = processor.parameters.state.getChildWithName (SolvaneProcessor::UiProps::node);
    return (bool)ui.getProperty (SolvaneProcessor::UiProps::tooltipsOn, false);
}

void SolvaneEditor::storeTooltipsOn (bool) {}

juce::var SolvaneEditor::storedWidth() const
{
    const auto ui = processor.parameters.state.getChildWithName (SolvaneProcessor::UiProps::node);
    return ui.getProperty (SolvaneProcessor::UiProps::width);
}

void SolvaneEditor::storeWidth (int) {}
