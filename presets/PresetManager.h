#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace sv
{
namespace presets
{
/** The platforms whose user preset folders differ. */
enum class Platform
{
    MacOS,
    Windows,
    Linux
};

/** The extension of a user preset file. */
inline constexpr const char* presetExtension = ".slvpreset";
/** Larger files are not read as presets. */
inline constexpr juce::int64 maxPresetFileBytes = 1 << 20;

/** The platform this build runs on. */
Platform currentPlatform() noexcept;

/** The user preset folder below a platform's application-data folder: "Audio/Presets" on macOS
    only, then "Hollenby/SOLVANE". */
juce::File presetFolderFor (Platform platform, const juce::File& applicationData);

/** This user's preset folder; it is not created. */
juce::File defaultPresetFolder();

/** Whether a name is one that Windows reserves for a device ("CON", "nul", "COM1", "LPT9"...),
    also before an extension or trailing blanks ("con.x", "NUL "). */
bool isWindowsDeviceName (const juce::String& name);

/** Whether a preset name can name a file directly inside the preset folder on a platform:
    not empty, not "." or "..", no "/", "\" or ":", no control characters and, on Windows,
    no device name. */
bool isSafePresetName (const juce::String& name, Platform platform);
} // namespace presets

/** The preset store: the 70 factory presets and the user preset files, the current preset, and
    the test whether the parameters still match it. */
class PresetManager
{
public:
    /** Works on the given parameter tree; user presets live in the folder, which is created only
        when a preset is saved. */
    explicit PresetManager (juce::AudioProcessorValueTreeState& parameterTree,
                            juce::File userFolder = presets::defaultPresetFolder());

    PresetManager (const PresetManager&) = delete;
    PresetManager& operator= (const PresetManager&) = delete;

    /** Sets or clears (with an empty function) what runs after the current preset changed. It
        may run on any thread; setting waits for a running call to finish. */
    void setOnChange (std::function<void()> callback);

    /** "Init S" .. "Init N", then the factory table's names in table order. */
    juce::StringArray factoryNames() const;
    /** The names of the preset files in the folder, in natural order. */
    juce::StringArray userNames() const;
    /** The file of a user preset name, directly inside the folder; no path for an unusable name. */
    juce::File presetFile (const juce::String& name) const;
    /** Whether a name is a factory name, ignoring case. */
    bool isFactory (const juce::String& name) const;
    /** The state a preset holds: a factory preset by exact name, else the user file of that
        name; invalid when there is none. */
    juce::ValueTree stateFor (const juce::String& name) const;

    /** Makes a preset current without touching the parameters; callable on any thread. */
    void setCurrentName (const juce::String& name);
    /** Applies a preset to the parameters and makes it current; false when there is none. */
    bool load (const juce::String& name);
    /** Saves the parameters as a user preset under the cleaned name and makes it current;
        unusable and factory names and failed writes change nothing and return false. */
    bool save (const juce::String& name);
    /** Loads the next (direction > 0) or previous (direction < 0) preset that loads. */
    void step (int direction);
    /** Deletes a user preset's file; "Init S" becomes current if it was the current one. */
    bool deleteUserPreset (const juce::String& name);

    /** The current preset's name; callable on any thread. */
    juce::String currentName() const;
    /** Whether a parameter other than the kept toggles differs from the current preset. */
    bool isModified() const;
    /** The user preset folder. */
    const juce::File& presetFolder() const noexcept { return folder; }

    /** The name a save would use: trimmed and made a legal file name. */
    static juce::String cleanName (const juce::String& name);

private:
    static juce::String factoryName (int index);
    static int factoryProgram (int index);
    juce::ValueTree factoryState (int index) const;
    juce::StringArray allNames() const;
    void applyState (const juce::ValueTree& state);
    void storeCurrent (const juce::String& name, const juce::ValueTree& state);
    void notifyChange();

    juce::CriticalSection callbackLock;
    std::function<void()> onChange;
    juce::AudioProcessorValueTreeState& parameters;
    const juce::File folder;
    juce::CriticalSection lock;
    juce::String presetName;
    juce::ValueTree presetState;
};
} // namespace sv
