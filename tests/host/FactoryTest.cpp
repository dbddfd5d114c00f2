// The bare module, as any VST3 host sees it: dlopen with every symbol resolved now,
// then the factory's own answers. No JUCE here.

#include "plugin/ClassIds.h"

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstunits.h"
#include "pluginterfaces/vst/vsttypes.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <string>

namespace
{
using GetFactoryProc = Steinberg::IPluginFactory*(PLUGIN_API*)();
using ModuleEntryProc = bool (*) (void*);
using ModuleExitProc = bool (*)();

class ModuleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        handle = dlopen (SV_VST3_MODULE, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE (handle, nullptr) << dlerror();
        if (auto entry = reinterpret_cast<ModuleEntryProc> (dlsym (handle, "ModuleEntry")))
            ASSERT_TRUE (entry (handle));
        auto getFactory = reinterpret_cast<GetFactoryProc> (dlsym (handle, "GetPluginFactory"));
        ASSERT_NE (getFactory, nullptr);
        factory = getFactory();
        ASSERT_NE (factory, nullptr);
    }

    void TearDown() override
    {
        if (factory != nullptr)
            factory->release();
        if (handle != nullptr)
            if (auto exit = reinterpret_cast<ModuleExitProc> (dlsym (handle, "ModuleExit")))
                exit();
    }

    void* handle = nullptr;
    Steinberg::IPluginFactory* factory = nullptr;
};

TEST_F (ModuleTest, FactoryNamesTheVendor)
{
    Steinberg::PFactoryInfo info;
    ASSERT_EQ (factory->getFactoryInfo (&info), Steinberg::kResultOk);
    EXPECT_STREQ (info.vendor, "Hollenby");
}

TEST_F (ModuleTest, FactoryOffersTheComponentAndTheControllerWithTheirClassIds)
{
    ASSERT_EQ (factory->countClasses(), 2);

    const Steinberg::TUID factory2Iid = INLINE_UID (0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB);
    Steinberg::IPluginFactory2* factory2 = nullptr;
    ASSERT_EQ (factory->queryInterface (factory2Iid, reinterpret_cast<void**> (&factory2)), Steinberg::kResultOk);
    ASSERT_NE (factory2, nullptr);

    const auto layout = sv::nativeClassIdLayout();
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
        EXPECT_STREQ (info.sdkVersion, kVstVersionString);
        EXPECT_EQ (std::memcmp (info.cid, expected[i].id.data(), 16), 0) << "class " << i;
    }
    factory2->release();
}

TEST_F (ModuleTest, ComponentCanBeCreated)
{
    const auto id = sv::componentClassId (sv::nativeClassIdLayout());
    Steinberg::TUID cid;
    std::memcpy (cid, id.data(), 16);
    const Steinberg::TUID componentIid = INLINE_UID (0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802);

    void* component = nullptr;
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
    ASSERT_EQ (component->initialize (nullptr), Steinberg::kResultOk);

    Steinberg::Vst::IUnitInfo* units = nullptr;
    ASSERT_EQ (component->queryInterface (unitInfoIid, reinterpret_cast<void**> (&units)), Steinberg::kResultOk);
    ASSERT_EQ (units->getProgramListCount(), 1);
    Steinberg::Vst::ProgramListInfo list{};
    ASSERT_EQ (units->getProgramListInfo (0, list), Steinberg::kResultOk);
    ASSERT_EQ (list.programCount, 1);
    Steinberg::Vst::String128 name{};
    ASSERT_EQ (units->getProgramName (list.id, 0, name), Steinberg::kResultOk);
    EXPECT_EQ (std::u16string (reinterpret_cast<const char16_t*> (name)), u"Default");

    units->release();
    component->terminate();
    component->release();
}
} // namespace
