// The built module's dynamic symbol table, as the loader sees it: only the three VST3 entry
// points are defined there, so nothing of the plug-in or its engine can bind to another build.

#include <gtest/gtest.h>

// A Windows module's exports are its export table, checked from outside (CheckImports.cmake).
#if !defined(_WIN32)

#include <cstdio>
#include <memory>
#include <set>
#include <sstream>
#include <string>

TEST (ModuleExports, OnlyTheEntryPointsAreDefined)
{
    const std::string command = std::string ("nm -D --defined-only '") + SV_VST3_MODULE + "' 2>/dev/null";
    std::unique_ptr<FILE, int (*) (FILE*)> pipe (popen (command.c_str(), "r"), pclose);
    ASSERT_NE (pipe, nullptr);

    std::set<std::string> names;
    char line[4096];
    while (std::fgets (line, sizeof line, pipe.get()) != nullptr)
    {
        // "address type name"
        std::istringstream fields (line);
        std::string address, type, name;
        if (fields >> address >> type >> name)
            names.insert (name);
    }
    EXPECT_EQ (pclose (pipe.release()), 0) << command;
    EXPECT_EQ (names, (std::set<std::string>{"GetPluginFactory", "ModuleEntry", "ModuleExit"}));
}

#endif
