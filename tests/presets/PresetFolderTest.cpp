/*
 * Covers where presets are stored and which names may become file names there. The platform is an
 * argument to these functions, so one machine can check the rules of the other systems as well.
 * Refusing a name is what keeps a preset inside its folder, and on Windows also keeps it from
 * meaning a device instead of a file.
 */
#include "presets/PresetManager.h"

#include <gtest/gtest.h>

namespace
{
using sv::presets::Platform;

TEST (PresetFolder, EachPlatformPlacesTheMakerFolderBelowItsApplicationData)
{
#if defined(_WIN32)
    // juce::File needs an absolute path in the form of the system the test runs on, so the base
    // and the expected texts differ while the folder rules stay the same.
    const juce::File base ("C:\\base\\data");
    const char* macFolder = "C:\\base\\data\\Audio\\Presets\\Hollenby\\SOLVANE";
    const char* otherFolder = "C:\\base\\data\\Hollenby\\SOLVANE";
#else
    const juce::File base ("/base/data");
    const char* macFolder = "/base/data/Audio/Presets/Hollenby/SOLVANE";
    const char* otherFolder = "/base/data/Hollenby/SOLVANE";
#endif
    EXPECT_EQ (sv::presets::presetFolderFor (Platform::MacOS, base).getFullPathName(), macFolder);
    EXPECT_EQ (sv::presets::presetFolderFor (Platform::Windows, base).getFullPathName(), otherFolder);
    EXPECT_EQ (sv::presets::presetFolderFor (Platform::Linux, base).getFullPathName(), otherFolder);
}

#if !defined(_WIN32)
TEST (PresetFolder, LinuxUsesTheUserConfigurationFolder)
{
    ASSERT_EQ (sv::presets::currentPlatform(), Platform::Linux);
    // Built step by step from the system's own folder, so that the test holds for any user and any
    // home directory.
    const auto expected = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                              .getChildFile ("Hollenby")
                              .getChildFile ("SOLVANE");
    EXPECT_EQ (sv::presets::defaultPresetFolder(), expected);
}
#endif

TEST (PresetNames, UnsafeNamesAreRefusedOnEveryPlatform)
{
    // These names are empty, mean a folder, contain a separator or a drive colon, or hold a
    // control character. They are refused on all three platforms, so a preset name doesn't become
    // unusable when it moves to another system.
    for (const char* name :
         {"", ".", "..", "../x", "~/x", "/abs", "a/b", "a\\b", "c:x", "a\nb", "tab\there", "del\x7f"})
        for (auto platform : {Platform::MacOS, Platform::Windows, Platform::Linux})
            EXPECT_FALSE (sv::presets::isSafePresetName (name, platform)) << "\"" << name << "\"";

    // Near misses that Linux accepts: dots and a tilde are ordinary characters here, and "..." is
    // neither of the two special folder names.
    for (const char* name : {"My Preset", "~x", ".hidden", "...", "a.b", "CON"})
        EXPECT_TRUE (sv::presets::isSafePresetName (name, Platform::Linux)) << name;
}

TEST (PresetNames, WindowsRefusesDeviceNames)
{
    // Windows also takes the superscript digits as port numbers. The character is made from its
    // code point, since a plain char literal isn't meant to carry non-ASCII text into a
    // juce::String.
    const juce::String superscriptOne = juce::String::charToString (static_cast<juce::juce_wchar> (0xb9));

    // Windows finds a device whatever the case and in spite of an extension or a trailing space,
    // so "nul.txt" and "NUL " count as NUL. The same names are fine on macOS.
    for (const auto& name :
         {juce::String ("CON"), juce::String ("con"), juce::String ("Prn"), juce::String ("AUX"), juce::String ("NUL"),
          juce::String ("nul.txt"), juce::String ("NUL "), juce::String ("COM1"), juce::String ("com9"),
          juce::String ("LPT0"), juce::String ("CONIN$"), juce::String ("COM") + superscriptOne})
    {
        EXPECT_TRUE (sv::presets::isWindowsDeviceName (name)) << name;
        EXPECT_FALSE (sv::presets::isSafePresetName (name, Platform::Windows)) << name;
        EXPECT_TRUE (sv::presets::isSafePresetName (name, Platform::MacOS)) << name;
    }

    // Names that merely resemble devices must stay usable: a port takes exactly one digit, so
    // "COM10", "COMA" and "LPT" are free, and the device name has to be the whole stem, which
    // frees "nul-x" and "xCON".
    for (const char* name : {"CONSOLE", "COM10", "COMA", "nul-x", "LPT", "xCON", "Init S"})
    {
        EXPECT_FALSE (sv::presets::isWindowsDeviceName (name)) << name;
        EXPECT_TRUE (sv::presets::isSafePresetName (name, Platform::Windows)) << name;
    }
}
} // namespace
