/*
 * Runs the artwork generator into a temporary folder and compares each image named in the layout,
 * byte for byte, with the one in the assets folder. The test exists only in builds that define
 * SV_ARTGEN_PATH.
 */
#include "ui/Layout.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

namespace
{
#ifdef SV_ARTGEN_PATH
TEST (Artwork, GeneratorReproducesTheCommittedImages)
{
    const juce::TemporaryFile folder;
    const auto out = folder.getFile();
    juce::ChildProcess generator;
    ASSERT_TRUE (generator.start (juce::StringArray{SV_ARTGEN_PATH, out.getFullPathName()}));
    generator.waitForProcessToFinish (120000);
    ASSERT_EQ (generator.getExitCode(), 0u) << generator.readAllProcessOutput();

    const juce::File assets = juce::File (SV_SOURCE_DIR).getChildFile ("assets");
    for (const char* name : sv::layout::imageFileNames)
    {
        juce::MemoryBlock made, committed;
        ASSERT_TRUE (out.getChildFile (name).loadFileAsData (made)) << name;
        ASSERT_TRUE (assets.getChildFile (name).loadFileAsData (committed)) << name;
        EXPECT_TRUE (made == committed) << name << " differs from the committed image";
    }
    // TemporaryFile only picks the name and cannot delete a folder that still has files in it, so
    // the contents go first.
    out.deleteRecursively();
}
#endif
} // namespace
