// The bare module, as any VST3 host sees it: loaded with every symbol resolved now (dlopen,
// or LoadLibrary on Windows), its entry point called, then the factory's own answers. No JUCE here.

#include "plugin/ClassIds.h"

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstunits.h"
#include "pluginterfaces/vst/vsttypes.h"

#include <gtest/gtest.h>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <cstring>
#include <string>

namespace
{
using GetFactoryProc = Steinberg::IPluginFactory*(PLUGIN_API*)();

#if defined(_WIN32)
using ModuleEntryProc = bool (PLUGIN_API*)();
using ModuleExitProc = bool (PLUGIN_API*)();
constexpr const char* entryName = "InitDll";
constexpr const char* exitName = "ExitDll";

/** The module, whose path the build gives relative to this program. */
void* openModule (std::string& error)
{
    // A 260-character buffer would be the limit here: MAX_PATH bounds the program's own path, so
    // the test tree has to sit at a path shorter than that.
    wchar_t program[MAX_PATH]{};
    GetModuleFileNameW (nullptr, program, MAX_PATH);
    std::wstring path (program);
    // Cuts the program's name and keeps the separator: C:\t\host.exe becomes C:\t\. With no
    // separator, npos + 1 wraps to 0 and the path is emptied, which leaves the module's path
    // relative.
    path.erase (path.find_last_of (L"\\/") + 1);
    // Each char is widened on its own, without decoding, so the module's relative path must be
    // plain ASCII.
    for (const char* c = SV_VST3_MODULE; *c != 0; ++c)
        path += *c == '/' ? L'\\' : static_cast<wchar_t> (*c);

    HMODULE module = LoadLibraryW (path.c_str());
    if (module == nullptr)
        error = "LoadLibraryW failed with error " + std::to_string (GetLastError());
    return reinterpret_cast<void*> (module);
}

void* findSymbol (void* module, const char* name)
{
    return reinterpret_cast<void*> (GetProcAddress (static_cast<HMODULE> (module), name));
}
#else
using ModuleEntryProc = bool (*) (void*);
using ModuleExitProc = bool (*)();
constexpr const char* entryName = "ModuleEntry";
constexpr const char* exitName = "ModuleExit";

// RTLD_NOW makes an unresolved symbol fail here with a message, not later at the first call that
// needs it. RTLD_LOCAL keeps the module's symbols from serving libraries loaded after it.
void* openModule (std::string& error)
{
    void* module = dlopen (SV_VST3_MODULE, RTLD_NOW | RTLD_LOCAL);
    // dlerror describes the latest failure and clears it, so it is read before any other dl call.
    if (module == nullptr)
        error = dlerror();
    return module;
}

// Gives null for a name that is not exported; the fixture relies on that to tell whether an entry
// or exit function exists.
void* findSymbol (void* module, const char* name) { return dlsym (module, name); }
#endif

// Hides the one difference in the call itself: the Windows entry takes no argument, while the
// other one is handed the module's handle.
bool callEntry (void* module, void* entry)
{
#if defined(_WIN32)
    (void)module;
    return reinterpret_cast<ModuleEntryProc> (entry)();
#else
    return reinterpret_cast<ModuleEntryProc> (entry) (module);
#endif
}

// Takes each test through the host's sequence: load, entry, factory, then release and exit.
// GoogleTest builds a new fixture per test, so the two pointers start as null each time.
class ModuleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string error;
        handle = openModule (error);
        // A failed ASSERT leaves SetUp and skips the test's body, but TearDown still runs. That is
        // why TearDown checks both pointers.
        ASSERT_NE (handle, nullptr) << error;
        if (void* entry = findSymbol (handle, entryName))
            ASSERT_TRUE (callEntry (handle, entry));
        // Asked for after the entry call, because the module's own setup has to be done before its
        // factory is used.
        auto getFactory = reinterpret_cast<GetFactoryProc> (findSymbol (handle, "GetPluginFactory"));
        ASSERT_NE (getFactory, nullptr);
        factory = getFactory();
        ASSERT_NE (factory, nullptr);
    }

    void TearDown() override
    {
        // The factory's code and data belong to the module, so the reference goes back before the
        // exit function runs.
        if (factory != nullptr)
            factory->release();
        if (handle != nullptr)
            if (void* exit = findSymbol (handle, exitName))
                reinterpret_cast<ModuleExitProc> (exit)();
    }

    void* handle = nullptr;
    Steinberg::IPluginFactory* factory = nullptr;
};

#if defined(_WIN32)
// SetUp passes over a missing entry and TearDown over a missing exit, so this test is what makes
// their absence a failure on Windows.
TEST_F (ModuleTest, WindowsModuleExportsItsEntryAndExit)
{
    EXPECT_NE (findSymbol (handle, "InitDll"), nullptr);
    EXPECT_NE (findSymbol (handle, "ExitDll"), nullptr);
}
#endif

TEST_F (ModuleTest, FactoryNamesTheVendor)
{
    Steinberg::PFactoryInfo info;
    ASSERT_EQ (factory->getFactoryInfo (&info), Steinberg::kResultOk);
    EXPECT_STREQ (info.vendor, "Hollenby");
}

TEST_F (ModuleTest, FactoryOffersTheComponentAndTheControllerWithTheirClassIds)
{
    // Fatal on a mismatch, since the loop below asks for classes 0 and 1.
    ASSERT_EQ (factory->countClasses(), 2);

    // INLINE_UID turns the four words into 16 bytes in the platform's own order, so the same words
    // match the module's interface id on Windows and elsewhere.
    const Steinberg::TUID factory2Iid = INLINE_UID (0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB);
    Steinberg::IPluginFactory2* factory2 = nullptr;
    // A successful queryInterface adds a reference, which the release at the end of the test gives
    // back.
    ASSERT_EQ (factory->queryInterface (factory2Iid, reinterpret_cast<void**> (&factory2)), Steinberg::kResultOk);
    ASSERT_NE (factory2, nullptr);

    const auto layout = sv::nativeClassIdLayout();
    // The order matters: index 0 must be the component and index 1 the controller, as the loop
    // compares by position.
    const struct
    {
        const char* category;
        sv::ClassId id;
    } expected[]{{kVstAudioEffectClass, sv::componentClassId (layout)},
                 {kVstComponentControllerClass, sv::controllerClassId (layout)}};

    for (int i = 0; i < 2; ++i)
    {
        Steinberg::PClassInfo2 info;
        ASSERT_EQ (factory2->getClassInfo2 (i, &info), Steinberg::kResultOk);
        EXPECT_STREQ (info.category, expected[i].category);
        EXPECT_STREQ (info.name, "SOLVANE");
        EXPECT_STREQ (info.subCategories, "Fx|Reverb");
        EXPECT_STREQ (info.vendor, "Hollenby");
        EXPECT_STREQ (info.version, "1.0.0");
        // This is the version of the SDK headers the test is compiled with, so test and module
        // must be built against the same SDK.
        EXPECT_STREQ (info.sdkVersion, kVstVersionString);
        // A class id is 16 raw bytes without a terminator and may contain zeros, so it is compared
        // as memory and not as a string.
        EXPECT_EQ (std::memcmp (info.cid, expected[i].id.data(), 16), 0) << "class " << i;
    }
    factory2->release();
}

// Compares with bytes written out by hand, not with sv::componentClassId, so a change to the ids
// or their layout cannot pass by altering both sides. On Windows the first word is reversed whole
// and the second in two halves: 0x9182FAEB is stored as 82 91 EB FA. The last two words keep their
// order on both platforms.
TEST_F (ModuleTest, ClassIdBytesFollowThePlatformsLayout)
{
    // The four words 0xABCDEF01, 0x9182FAEB / 0x1234ABCD, "Hwnb", "Slv1".
#if defined(_WIN32)
    const unsigned char component[16]{0x01, 0xEF, 0xCD, 0xAB, 0x82, 0x91, 0xEB, 0xFA,
                                      'H',  'w',  'n',  'b',  'S',  'l',  'v',  '1'};
    const unsigned char controller[16]{0x01, 0xEF, 0xCD, 0xAB, 0x34, 0x12, 0xCD, 0xAB,
                                       'H',  'w',  'n',  'b',  'S',  'l',  'v',  '1'};
#else
    const unsigned char component[16]{0xAB, 0xCD, 0xEF, 0x01, 0x91, 0x82, 0xFA, 0xEB,
                                      'H',  'w',  'n',  'b',  'S',  'l',  'v',  '1'};
    const unsigned char controller[16]{0xAB, 0xCD, 0xEF, 0x01, 0x12, 0x34, 0xAB, 0xCD,
                                       'H',  'w',  'n',  'b',  'S',  'l',  'v',  '1'};
#endif
    const unsigned char* expected[]{component, controller};
    for (int i = 0; i < 2; ++i)
    {
        Steinberg::PClassInfo info;
        ASSERT_EQ (factory->getClassInfo (i, &info), Steinberg::kResultOk);
        EXPECT_EQ (std::memcmp (info.cid, expected[i], 16), 0) << "class " << i;
    }
}

TEST_F (ModuleTest, ComponentCanBeCreated)
{
    const auto id = sv::componentClassId (sv::nativeClassIdLayout());
    Steinberg::TUID cid;
    std::memcpy (cid, id.data(), 16);
    const Steinberg::TUID componentIid = INLINE_UID (0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802);

    void* component = nullptr;
    // The new object arrives with one reference that belongs to the caller, hence the release
    // below.
    ASSERT_EQ (factory->createInstance (cid, componentIid, &component), Steinberg::kResultOk);
    ASSERT_NE (component, nullptr);
    static_cast<Steinberg::FUnknown*> (component)->release();
}

TEST_F (ModuleTest, ComponentListsOneNamedProgram)
{
    // What a validator's program scan reads: every program of every list has a name.
    const auto id = sv::componentClassId (sv::nativeClassIdLayout());
    Steinberg::TUID cid;
    std::memcpy (cid, id.data(), 16);
    const Steinberg::TUID componentIid = INLINE_UID (0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802);
    const Steinberg::TUID unitInfoIid = INLINE_UID (0x3D4BD6B5, 0x913A4FD2, 0xA886E768, 0xA5EB92C1);

    void* object = nullptr;
    ASSERT_EQ (factory->createInstance (cid, componentIid, &object), Steinberg::kResultOk);
    auto* component = static_cast<Steinberg::Vst::IComponent*> (object);
    // The component is initialised before its units are queried, and terminate below is the
    // matching call. The null argument means that no host context is offered.
    ASSERT_EQ (component->initialize (nullptr), Steinberg::kResultOk);

    Steinberg::Vst::IUnitInfo* units = nullptr;
    ASSERT_EQ (component->queryInterface (unitInfoIid, reinterpret_cast<void**> (&units)), Steinberg::kResultOk);
    ASSERT_EQ (units->getProgramListCount(), 1);
    Steinberg::Vst::ProgramListInfo list{};
    ASSERT_EQ (units->getProgramListInfo (0, list), Steinberg::kResultOk);
    ASSERT_EQ (list.programCount, 1);
    Steinberg::Vst::String128 name{};
    ASSERT_EQ (units->getProgramName (list.id, 0, name), Steinberg::kResultOk);
    // The SDK's string holds 16-bit characters whose type differs by platform; the cast lets one
    // u"" literal serve for both.
    EXPECT_EQ (std::u16string (reinterpret_cast<const char16_t*> (name)), u"Default");

    // Teardown runs in reverse: the extra interface is released first, then the component is
    // terminated, and its last reference goes at the end.
    units->release();
    component->terminate();
    component->release();
}
} // namespace
