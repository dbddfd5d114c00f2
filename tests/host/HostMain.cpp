/*
 * Runs the GoogleTest suite, or one of two command-line tools when the first argument is "render"
 * or "noise", and returns the chosen one's result as the exit code.
 */
#include "HostSupport.h"

#include <gtest/gtest.h>

#include <cstring>

int main (int argc, char** argv)
{
    // Lives until main returns, so the message manager outlasts every plug-in.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    if (argc >= 2 && std::strcmp (argv[1], "render") == 0)
    {
        juce::StringArray args;
        for (int i = 2; i < argc; ++i)
            args.add (juce::String::fromUTF8 (argv[i]));
        return sv::host::render (args);
    }

    if (argc >= 2 && std::strcmp (argv[1], "noise") == 0)
    {
        juce::StringArray args;
        for (int i = 2; i < argc; ++i)
            args.add (juce::String::fromUTF8 (argv[i]));
        return sv::host::writeNoise (args);
    }

    testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
