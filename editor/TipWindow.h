#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace sv::ui
{
/** The editor's tooltip window: a child of the editor that shows a tip after the mouse has
    rested 300 ms. The help button always shows its tip; every other control only while help
    is on, which is asked at each tip so that switching takes effect at once. */
class TipWindow : public juce::TooltipWindow
{
public:
    TipWindow (juce::Component& parent, juce::Component& helpButton, std::function<bool()> helpIsOn, int delayMs = 300);
    ~TipWindow() override;

    juce::String getTipFor (juce::Component& c) override;

    /** The tip c shows by the framework's rules, except that on Linux a plug-in embedded in a
        host window counts as foreground: JUCE counts it so only after its own window had X
        focus, which an editor inside a host's window may never get. */
    juce::String frameworkTip (juce::Component& c);

private:
    juce::Component::SafePointer<juce::Component> helpButton;
    std::function<bool()> helpIsOn;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TipWindow)
};
} // namespace sv::ui
