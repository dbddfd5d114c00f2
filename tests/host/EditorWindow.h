#pragma once

// A host's window around the plug-in's editor, and real X input and screenshots for it.
// Linux only: the plug-in's view is embedded in an X window (XEmbed).

#include <juce_audio_processors/juce_audio_processors.h>

#if JUCE_LINUX

#include <functional>
#include <memory>

namespace sv::host
{
/** A borderless top-level window at the screen's origin that holds a plug-in's editor and
    follows its size. */
class EditorWindow : public juce::Component, private juce::ComponentListener
{
public:
    explicit EditorWindow (juce::AudioPluginInstance& plugin);
    ~EditorWindow() override;

    /** The host's editor (the frame of the plug-in's view); null once closed. */
    juce::AudioProcessorEditor* editor() const noexcept { return hostedEditor.get(); }

    /** Resizes the editor as a host does when the user drags the window's corner; the plug-in
        may constrain the size. */
    void resizeEditor (int width, int height);

    /** Deletes the editor, as a host does when the window closes. */
    void closeEditor();

    /** What the screen shows inside the window (moved about when it is wider than the screen). */
    juce::Image screenshot();

private:
    void componentMovedOrResized (juce::Component&, bool, bool) override;

    std::unique_ptr<juce::AudioProcessorEditor> hostedEditor;
};

/** Runs the message loop for a while: the plug-in's events and timers arrive through it. */
void pump (int milliseconds);

/** The colour the screen shows at a point. */
juce::Colour screenPixel (int x, int y);

/** Pumps the message loop until the condition holds or the time is up; whether it held. */
bool pumpUntil (const std::function<bool()>& condition, int timeoutMilliseconds = 10000);

/** Installs an X error handler that ignores errors, so a vanished window cannot abort the run. */
void ignoreXErrors();

/** Runs xdotool with the arguments, pumping the message loop meanwhile; its exit code, or -1. */
int xdotool (const juce::StringArray& arguments);

/** The folder the screenshots are written to (created on first use). */
juce::File screenshotFolder();
} // namespace sv::host

#endif
