// The user preset folder of the Windows build: below the roaming application-data folder that
// the shell reports, and a preset saved there loads back.

#if defined(_WIN32)

#include "presets/PresetManager.h"
#include "support/ParameterHost.h"

#include <gtest/gtest.h>

namespace
{
/** The roaming application-data folder as the environment names it, apart from the shell. */
juce::File roamingFromEnvironment() { return juce::File (juce::SystemStats::getEnvironmentVariable ("APPDATA", {})); }

TEST (WindowsPresetFolder, LiesBelowTheRoamingApplicationDataFolder)
{
    ASSERT_EQ (sv::presets::currentPlatform(), sv::presets::Platform::Windows);
    const auto roaming = roamingFromEnvironment();
    ASSERT_TRUE (roaming.isDirectory()) << roaming.getFullPathName();
    EXPECT_EQ (sv::presets::defaultPresetFolder(), roaming.getChildFile ("Hollenby").getChildFile ("SOLVANE"));
}

TEST (WindowsPresetFolder, APresetSavedThereLoadsBack)
{
    const auto maker = roamingFromEnvironment().getChildFile ("Hollenby");
    const bool makerExisted = maker.exists();
    const juce::String name = "Windows check " + juce::String::toHexString (juce::Random::getSystemRandom().nextInt());

    sv::test::ParameterHost host;
    sv::PresetManager manager (host.tree);
    ASSERT_EQ (manager.presetFolder(), maker.getChildFile ("SOLVANE"));

    host.set ("rt", 13.0f);
    host.set ("mix", 0.25f);
    manager.save (name);
    const auto file = maker.getChildFile ("SOLVANE").getChildFile (name + ".slvpreset");
    EXPECT_TRUE (file.existsAsFile()) << file.getFullPathName();
    EXPECT_EQ (manager.currentName(), name);
    EXPECT_TRUE (manager.userNames().contains (name));

    host.set ("rt", 2.0f);
    host.set ("mix", 1.0f);
    ASSERT_TRUE (manager.load (name));
    EXPECT_EQ (host.value ("rt"), 13.0f);
    EXPECT_EQ (host.value ("mix"), 0.25f);

    EXPECT_TRUE (manager.deleteUserPreset (name));
    EXPECT_FALSE (file.exists());
    if (!makerExisted)
        maker.deleteRecursively();
}
} // namespace

#endif
