/*
 * Exercises the preset manager against a parameter host and a temporary folder: loading, saving,
 * deleting, stepping and reporting changes. Loading goes from a name to a state tree and then to
 * the parameters, and the tests look at each stage, above all at what must stay untouched when a
 * stage refuses. Files are written straight into the folder to bring in old layouts, damaged text
 * and odd names. The recurring rule is that a failure leaves parameters, current name and change
 * count as they were, and the last test adds a second thread.
 */
#include "presets/PresetManager.h"
#include "support/MalformedUtf8.h"
#include "support/ParameterHost.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
using sv::test::ParameterHost;

/** Every parameter's default in its own units. */
const std::map<std::string, float> defaults{{"program", 0.0f},
                                            {"lowpass", 7.0f},
                                            {"delay", 10.0f},
                                            {"ampl", 8.0f},
                                            {"lf", 9.0f},
                                            {"rt", 8.0f},
                                            {"hf", 8.0f},
                                            {"mix", 1.0f},
                                            {"pan", 0.0f},
                                            {"stereoWidth", 100.0f},
                                            {"inputGain", 758.0f / 1020.0f},
                                            {"outputGain", 758.0f / 1020.0f},
                                            {"sixteenBit", 1.0f},
                                            {"duckEnabled", 0.0f},
                                            {"duckRangeDb", -10.0f},
                                            {"duckThresholdDb", -20.0f},
                                            {"duckAttackMs", 10.0f},
                                            {"duckReleaseMs", 200.0f}};

// Gives each test a new host, an empty folder and a manager standing on "Init S", and counts
// change notifications in `changes`. The power, link, transformer and trueStereo toggles are
// absent from `defaults` because loading a preset leaves them alone.
class PresetManagerTest : public ::testing::Test
{
protected:
    PresetManagerTest()
    {
        // Capturing `this` is sound because the manager is a member and so can't outlive the
        // counter's owner.
        manager.setOnChange ([this] { ++changes; });
    }

    /** Moves every parameter away from its default. */
    void scramble()
    {
        host.set ("program", 4.0f);
        for (const char* id : {"lowpass", "delay", "ampl", "lf", "rt", "hf"})
            host.set (id, 2.0f);
        host.set ("mix", 0.25f);
        host.set ("pan", -0.5f);
        host.set ("stereoWidth", 150.0f);
        host.set ("inputGain", 0.5f);
        host.set ("outputGain", 0.9f);
        host.set ("sixteenBit", 0.0f);
        host.set ("duckEnabled", 1.0f);
        host.set ("duckRangeDb", -40.0f);
        host.set ("duckThresholdDb", -50.0f);
        host.set ("duckAttackMs", 300.0f);
        host.set ("duckReleaseMs", 900.0f);
        // The four kept toggles move as well. Otherwise a load that wrongly reset them would look
        // the same as one that left them alone.
        host.set ("power", 0.0f);
        host.set ("link", 0.0f);
        host.set ("transformer", 0.0f);
        host.set ("trueStereo", 1.0f);
    }

    void expectKeptTogglesScrambled()
    {
        EXPECT_EQ (host.value ("power"), 0.0f);
        EXPECT_EQ (host.value ("link"), 0.0f);
        EXPECT_EQ (host.value ("transformer"), 0.0f);
        EXPECT_EQ (host.value ("trueStereo"), 1.0f);
    }

    /** Every non-lever parameter at its default; levers and program as given. */
    void expectPreset (int program, std::initializer_list<int> steps)
    {
        auto expected = defaults;
        expected["program"] = static_cast<float> (program);
        // The steps are passed by position, so this order is the contract for each caller: {7, 39,
        // 6, ...} means lowpass 7, delay 39, ampl 6.
        const char* levers[]{"lowpass", "delay", "ampl", "lf", "rt", "hf"};
        int j = 0;
        for (int step : steps)
            expected[levers[j++]] = static_cast<float> (step);

        // The small tolerance allows for values that pass through the 0 to 1 range on their way
        // into the host.
        for (const auto& [id, value] : expected)
            EXPECT_NEAR (host.value (id.c_str()), value, 1.0e-6f) << id;
    }

    // Takes the bytes as they are, for content that need not be valid text; writePreset is for
    // proper strings. Both use EXPECT, as an ASSERT can't be used in a function that returns a
    // value.
    juce::File writeBytes (const juce::String& fileName, const std::string& bytes)
    {
        const auto file = folder.root.getChildFile (fileName);
        EXPECT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
        return file;
    }

    juce::File writePreset (const juce::String& fileName, const juce::String& text)
    {
        const auto file = folder.root.getChildFile (fileName);
        EXPECT_TRUE (file.replaceWithText (text));
        return file;
    }

    // Covers the four kept toggles too, so a test comparing after a factory load has to leave them
    // out itself.
    std::map<std::string, float> snapshot() const
    {
        std::map<std::string, float> values;
        for (const char* id : sv::params::parameterIds)
            values[id] = host.value (id);
        return values;
    }

    // The order of these members matters: the manager is built from the host's tree and the
    // folder, so it comes after them and is destroyed before them, and JUCE is up for the whole
    // time.
    juce::ScopedJuceInitialiser_GUI juce;
    ParameterHost host;
    sv::test::TemporaryFolder folder;
    sv::PresetManager manager{host.tree, folder.root};
    int changes = 0;
};

TEST_F (PresetManagerTest, NewInstanceStandsUnmodifiedOnInitS)
{
    EXPECT_EQ (manager.currentName(), "Init S");
    EXPECT_FALSE (manager.isModified());
    EXPECT_EQ (manager.factoryNames().size(), 70);
    EXPECT_TRUE (manager.userNames().isEmpty());

    // The folder appears with the first save.
    const auto later = folder.root.getChildFile ("later").getChildFile ("presets");
    sv::PresetManager fresh (host.tree, later);
    EXPECT_TRUE (fresh.userNames().isEmpty());
    EXPECT_FALSE (later.exists());
    fresh.save ("x");
    EXPECT_TRUE (later.getChildFile ("x.slvpreset").existsAsFile());
}

TEST_F (PresetManagerTest, TablePresetSetsItsStepsAndResetsAllButTheKeptToggles)
{
    scramble();
    ASSERT_TRUE (manager.load ("L RT 4.0"));

    // Table row 19 in lever order. The duck, mix, pan, width and gain values must be back at their
    // defaults, since scramble had moved them.
    expectPreset (2, {7, 39, 6, 11, 5, 3});
    expectKeptTogglesScrambled();
    EXPECT_EQ (manager.currentName(), "L RT 4.0");
    // One notification for the whole load, however many parameters it moves.
    EXPECT_EQ (changes, 1);
    EXPECT_FALSE (manager.isModified());

    // A kept toggle isn't part of what a preset sets, so switching it doesn't mark the preset as
    // modified. The tiny change of mix from 1 to 0.999 does.
    host.set ("power", 1.0f);
    EXPECT_FALSE (manager.isModified());

    host.set ("mix", 0.999f);
    EXPECT_TRUE (manager.isModified());
}

TEST_F (PresetManagerTest, InitialPresetsSetTheirProgramAndDefaultSteps)
{
    const struct
    {
        const char* name;
        // Program E starts from different lf and hf steps, 13 and 6 where the others have 9 and 8.
        // The remaining levers are the same for all five.
        int program, lf, hf;
    } cases[]{{"Init S", 0, 9, 8}, {"Init M", 1, 9, 8}, {"Init L", 2, 9, 8}, {"Init E", 3, 13, 6}, {"Init N", 4, 9, 8}};

    for (const auto& c : cases)
    {
        scramble();
        ASSERT_TRUE (manager.load (c.name));
        SCOPED_TRACE (c.name);
        expectPreset (c.program, {7, 10, 8, c.lf, 8, c.hf});
        expectKeptTogglesScrambled();
        EXPECT_FALSE (manager.isModified());
    }

    ASSERT_TRUE (manager.load ("E RT 0.4"));
    EXPECT_EQ (host.value ("lf"), 13.0f);
    EXPECT_EQ (host.value ("hf"), 6.0f);
}

TEST_F (PresetManagerTest, TwoNamesOfOneSettingGiveTheSameValues)
{
    ASSERT_TRUE (manager.load ("S Drum Room"));
    const auto drumRoom = snapshot();
    scramble();
    ASSERT_TRUE (manager.load ("S RT 1.0"));
    // The first snapshot was taken with the toggles unscrambled and loading doesn't restore them,
    // so they have to be left out here.
    for (const auto& [id, value] : drumRoom)
        if (id != "power" && id != "link" && id != "transformer" && id != "trueStereo")
            EXPECT_EQ (host.value (id.c_str()), value) << id;

    // A step of 0 must be applied like any other, not taken for a missing value.
    ASSERT_TRUE (manager.load ("N Gated"));
    EXPECT_EQ (host.value ("lf"), 0.0f);
    ASSERT_TRUE (manager.load ("L Very Large"));
    EXPECT_EQ (host.value ("ampl"), 0.0f);
    EXPECT_EQ (host.value ("hf"), 0.0f);
}

TEST_F (PresetManagerTest, SavedPresetRoundTripsThroughItsFile)
{
    scramble();
    EXPECT_TRUE (manager.save ("  My Preset  "));

    // The spaces around the name are trimmed before it becomes a file name, and the trimmed form
    // is also the current name.
    const auto file = folder.root.getChildFile ("My Preset.slvpreset");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (manager.currentName(), "My Preset");
    EXPECT_EQ (changes, 1);
    EXPECT_FALSE (manager.isModified());
    EXPECT_EQ (manager.userNames(), juce::StringArray ("My Preset"));

    const auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "STATE");
    EXPECT_EQ (xml->getIntAttribute ("stateVersion"), 2);
    // The file holds all 22 parameters, the kept toggles among them, but no "UI" child: window
    // size and calibration belong to a session and not to a preset.
    EXPECT_EQ (xml->getNumChildElements(), 22);
    EXPECT_EQ (xml->getChildByName ("UI"), nullptr);
    EXPECT_TRUE (file.loadFileAsString().startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));

    const auto saved = snapshot();
    ASSERT_TRUE (manager.load ("Init M"));
    // The file has power at 0. Setting it to 1 before the load shows that the stored value is
    // passed over. The other three toggles still have their saved values, as "Init M" didn't touch
    // them.
    host.set ("power", 1.0f);
    ASSERT_TRUE (manager.load ("My Preset"));
    for (const auto& [id, value] : saved)
        if (id != "power")
            EXPECT_NEAR (host.value (id.c_str()), value, 1.0e-6f) << id;
    EXPECT_EQ (host.value ("power"), 1.0f);
}

TEST_F (PresetManagerTest, SaveDropsCharactersAFileNameCannotHold)
{
    // Saving cleans a name and goes on, whereas loading the same text is refused. A single entry
    // in the folder also shows that no temporary file is left behind.
    EXPECT_TRUE (manager.save ("a/b:c"));
    EXPECT_TRUE (folder.root.getChildFile ("abc.slvpreset").existsAsFile());
    EXPECT_EQ (manager.currentName(), "abc");
    EXPECT_EQ (folder.root.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

TEST_F (PresetManagerTest, SaveRefusesFactoryAndEmptyNames)
{
    // Factory names are refused in any case, and the last names are empty once spaces or forbidden
    // characters are dropped.
    for (const char* name : {"init s", "INIT S", "l very large", "", "   ", "///", "::"})
    {
        EXPECT_FALSE (manager.save (name)) << name;
        EXPECT_EQ (manager.currentName(), "Init S") << name;
    }
    EXPECT_EQ (changes, 0);
    EXPECT_EQ (folder.root.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

TEST_F (PresetManagerTest, FailedSaveLeavesTheFileAndTheCurrentPreset)
{
    // Two-byte characters: the name fits the file system's limit, its temporary sibling does not.
    const auto name = juce::String::repeatedString (juce::String::charToString (0xe9), 122);
    // Makes sure that cleaning keeps the full length. A shortened name would let the save succeed
    // and the test would miss its point.
    ASSERT_EQ (sv::PresetManager::cleanName (name), name);
    const auto file = folder.root.getChildFile (name + ".slvpreset");
    {
        // Written directly, because replaceWithText would itself go through a temporary sibling
        // and fail. The inner scope closes the stream, so the text is on disk before it is read.
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        out << "<STATE><PARAM id=\"mix\" value=\"0.5\"/></STATE>";
    }
    ASSERT_TRUE (file.existsAsFile());

    EXPECT_FALSE (manager.save (name));
    EXPECT_EQ (file.loadFileAsString(), "<STATE><PARAM id=\"mix\" value=\"0.5\"/></STATE>");
    EXPECT_EQ (manager.currentName(), "Init S");
    EXPECT_EQ (changes, 0);
    EXPECT_EQ (folder.root.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

TEST_F (PresetManagerTest, SaveStopsWhenTheFolderCannotBeMade)
{
    // An ordinary file stands where a folder would be needed, so creating "presets" below it must
    // fail.
    const auto blocker = folder.root.getChildFile ("blocker");
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    sv::PresetManager blocked (host.tree, blocker.getChildFile ("presets"));
    int blockedChanges = 0;
    blocked.setOnChange ([&] { ++blockedChanges; });

    EXPECT_FALSE (blocked.save ("Mine"));
    EXPECT_EQ (blocked.currentName(), "Init S");
    EXPECT_EQ (blockedChanges, 0);
}

TEST_F (PresetManagerTest, UnsafeNamesNeverReachOutsideTheFolder)
{
    // A loadable preset just outside the folder gives "../x" something real to find. Were the name
    // let through, mix would become 0.5 or the file would be deleted. A file already there is left
    // in place and not removed at the end.
    const auto outside = folder.root.getParentDirectory().getChildFile ("x.slvpreset");
    const bool outsideExisted = outside.exists();
    if (!outsideExisted)
        ASSERT_TRUE (outside.replaceWithText ("<STATE><PARAM id=\"mix\" value=\"0.5\"/></STATE>"));

    for (const char* name : {"../x", "~/x", "/abs", "a/b", "a\\b", "c:x", "", ".", "..", "a\nb"})
    {
        SCOPED_TRACE (name);
        // Each entry point refuses for itself: the path is an empty File, the state is invalid,
        // and load and delete return false.
        EXPECT_EQ (manager.presetFile (name), juce::File());
        EXPECT_FALSE (manager.stateFor (name).isValid());
        EXPECT_FALSE (manager.load (name));
        EXPECT_FALSE (manager.deleteUserPreset (name));
    }
    EXPECT_TRUE (outside.existsAsFile());
    EXPECT_EQ (host.value ("mix"), 1.0f);
    EXPECT_EQ (changes, 0);

    // A leading tilde is a plain file name inside the folder.
    EXPECT_EQ (manager.presetFile ("~x"), juce::File (folder.root.getFullPathName() + "/~x.slvpreset"));
    EXPECT_EQ (manager.presetFile (".hidden").getParentDirectory(), folder.root);

    // The current name is just a label, which a restored session may set to anything, so it is
    // kept as given. With no state to compare against, it counts as unmodified.
    manager.setCurrentName ("../x");
    EXPECT_EQ (manager.currentName(), "../x");
    EXPECT_FALSE (manager.isModified());

    if (!outsideExisted)
        outside.deleteFile();
}

TEST_F (PresetManagerTest, UserFileOfAnOlderLayoutGainsTheDuckerDefaults)
{
    scramble();
    writePreset ("Old.slvpreset", "<STATE><PARAM id=\"rt\" value=\"3\"/></STATE>");
    ASSERT_TRUE (manager.load ("Old"));

    EXPECT_EQ (host.value ("rt"), 3.0f);
    // A file without a version gets the ducker defaults, so the scrambled ducker values are
    // replaced although the file never names them.
    EXPECT_EQ (host.value ("duckEnabled"), 0.0f);
    EXPECT_EQ (host.value ("duckRangeDb"), -10.0f);
    EXPECT_EQ (host.value ("duckThresholdDb"), -20.0f);
    EXPECT_NEAR (host.value ("duckAttackMs"), 10.0f, 1.0e-4f);
    EXPECT_NEAR (host.value ("duckReleaseMs"), 200.0f, 1.0e-4f);
    // Parameters without a child keep their values.
    EXPECT_EQ (host.value ("mix"), 0.25f);
    EXPECT_EQ (host.value ("lf"), 2.0f);
    // The comparison covers what the loaded state contains, so the scrambled mix and lf don't
    // count as changes.
    EXPECT_FALSE (manager.isModified());
}

TEST_F (PresetManagerTest, RootTagIsMatchedIgnoringCase)
{
    writePreset ("lower.slvpreset", "<state stateVersion=\"2\"><PARAM id=\"mix\" value=\"0.5\"/></state>");
    ASSERT_TRUE (manager.load ("lower"));
    EXPECT_EQ (host.value ("mix"), 0.5f);
}

TEST_F (PresetManagerTest, UnreadableFilesLoadNothing)
{
    const juce::String valid = "<STATE><PARAM id=\"mix\" value=\"0.5\"/></STATE>";
    writePreset ("root.slvpreset", "<PRESET><PARAM id=\"mix\" value=\"0.5\"/></PRESET>");
    writePreset ("garbage.slvpreset", "\x01\x02 not xml at all <<<");
    writePreset ("empty.slvpreset", "");
    // The content is valid apart from its size. The text is ASCII, so characters equal bytes, and
    // the padding brings it to 2^20 + 1 = 1048577 bytes, one over the limit.
    writePreset ("big.slvpreset", valid + juce::String::repeatedString (" ", (1 << 20) - valid.length() + 1));
    folder.root.getChildFile ("dir.slvpreset").createDirectory();
#if !defined(_WIN32) // no named pipes in Windows folders: there "fifo" is one more missing file
    // Opening a pipe that has no writer blocks, so a reader that failed to rule it out beforehand
    // would hang instead of returning false.
    ASSERT_EQ (::mkfifo (folder.root.getChildFile ("fifo.slvpreset").getFullPathName().toRawUTF8(), 0600), 0);
#endif

    for (const char* name : {"root", "garbage", "empty", "big", "dir", "fifo", "missing"})
    {
        EXPECT_FALSE (manager.stateFor (name).isValid()) << name;
        EXPECT_FALSE (manager.load (name)) << name;
    }
    EXPECT_EQ (host.value ("mix"), 1.0f);
    EXPECT_EQ (manager.currentName(), "Init S");
    EXPECT_EQ (changes, 0);

    // One byte less is within the limit.
    writePreset ("big.slvpreset", valid + juce::String::repeatedString (" ", (1 << 20) - valid.length()));
    EXPECT_TRUE (manager.load ("big"));
}

TEST_F (PresetManagerTest, FilesThatAreNotWellFormedUtf8LoadNothing)
{
    // Each text holds a mix of 0.5 before the damage. A reader that used what it had parsed so far
    // would change mix from 1.
    auto texts = sv::test::textsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<STATE stateVersion=\"2\">"
                                      "<PARAM id=\"mix\" value=\"0.5\"/><PARAM id=\"note\" value=\"Hall ",
                                      "\"/></STATE>\r\n");
    texts.push_back (sv::test::randomBytes (3000, 21));
    texts.push_back ("<STATE><PARAM id=\"mix\" value=\"0.5\"/></STATE>" + sv::test::randomBytes (3000, 22));
    for (size_t i = 0; i < texts.size(); ++i)
        writeBytes ("bad " + juce::String ((int)i) + ".slvpreset", texts[i]);
    writePreset ("good.slvpreset", "<STATE><PARAM id=\"mix\" value=\"0.25\"/></STATE>");

    // Listing goes by file name and doesn't open the files, so the damaged ones are all there,
    // plus "good".
    EXPECT_EQ (manager.userNames().size(), (int)texts.size() + 1);
    for (size_t i = 0; i < texts.size(); ++i)
    {
        const auto name = "bad " + juce::String ((int)i);
        EXPECT_FALSE (manager.stateFor (name).isValid()) << name;
        EXPECT_FALSE (manager.load (name)) << name;
    }
    EXPECT_EQ (host.value ("mix"), 1.0f);
    EXPECT_EQ (manager.currentName(), "Init S");
    EXPECT_EQ (changes, 0);

    EXPECT_TRUE (manager.load ("good"));
    EXPECT_EQ (host.value ("mix"), 0.25f);

    // Stepping passes over the unreadable files.
    manager.step (-1);
    EXPECT_EQ (manager.currentName(), "L Very Large");
}

TEST_F (PresetManagerTest, TextWithAByteOrderMarkReadsAsBefore)
{
    const std::string body = "<STATE><PARAM id=\"mix\" value=\"0.25\"/><PARAM id=\"note\" value=\"\xc3\xa9\xe2\x82\xac"
                             "\xf0\x9f\x98\x80\"/></STATE>";
    writeBytes ("utf8 mark.slvpreset", "\xef\xbb\xbf" + body);

    // The same text in UTF-16, little-endian, with its mark.
    std::string utf16 = "\xff\xfe";
    const auto text = juce::String::fromUTF8 (body.data(), (int)body.size());
    // Walks the UTF-16 code units up to the closing zero and writes the low byte first. A
    // character beyond the 16-bit range takes two units, each handled on its own.
    for (auto p = text.toUTF16().getAddress(); *p != 0; ++p)
    {
        utf16 += static_cast<char> (*p & 0xff);
        utf16 += static_cast<char> (*p >> 8);
    }
    writeBytes ("utf16 mark.slvpreset", utf16);

    // "note" is no parameter, but the state keeps it, which allows the decoded characters to be
    // compared byte for byte.
    EXPECT_EQ (manager.stateFor ("utf8 mark").getChildWithProperty ("id", "note")["value"].toString().toStdString(),
               "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80");
    for (const char* name : {"utf8 mark", "utf16 mark"})
    {
        // Back to 1 before each load, so the second file can't pass on the value the first one
        // set.
        host.set ("mix", 1.0f);
        EXPECT_TRUE (manager.load (name)) << name;
        EXPECT_EQ (host.value ("mix"), 0.25f) << name;
    }
}

TEST_F (PresetManagerTest, DocumentTypeOpensNoOtherFile)
{
    // The neighbouring files hold 0.25, a valid mix that differs from the default. If the entity
    // were resolved from either of them, it would show up as the parameter's value.
    writePreset ("secret.txt", "0.25");
    writePreset ("secret.dtd", "<!ENTITY x \"0.25\">");
    writePreset ("entity.slvpreset", "<?xml version=\"1.0\"?><!DOCTYPE STATE [<!ENTITY x SYSTEM \"secret.txt\">]>"
                                     "<STATE><PARAM id=\"mix\" value=\"&x;\"/></STATE>");
    writePreset ("external.slvpreset", "<?xml version=\"1.0\"?><!DOCTYPE STATE SYSTEM \"secret.dtd\">"
                                       "<STATE><PARAM id=\"mix\" value=\"&x;\"/></STATE>");

    for (const char* name : {"entity", "external"})
    {
        const auto state = manager.stateFor (name);
        // Refusing the document and reading it with the entity unresolved are both accepted. What
        // matters is that the neighbour's content reaches neither the state nor the parameter.
        if (state.isValid())
            EXPECT_NE (state.getChildWithProperty ("id", "mix")["value"].toString(), "0.25") << name;
        manager.load (name);
        EXPECT_NE (host.value ("mix"), 0.25f) << name;
    }
}

TEST_F (PresetManagerTest, NonFiniteValuesAreIgnored)
{
    host.set ("mix", 0.25f);
    host.set ("pan", 0.5f);
    host.set ("delay", 30.0f);
    // 1e39 is finite as a double but beyond the float maximum of about 3.4e38, so it turns
    // infinite on conversion and has to be ignored like the literal ones.
    writePreset ("nan.slvpreset", "<STATE stateVersion=\"2\"><PARAM id=\"mix\" value=\"nan\"/>"
                                  "<PARAM id=\"pan\" value=\"-inf\"/><PARAM id=\"delay\" value=\"1e39\"/>"
                                  "<PARAM id=\"rt\" value=\"5\"/><UI width=\"900\"/></STATE>");
    ASSERT_TRUE (manager.load ("nan"));

    EXPECT_EQ (host.value ("mix"), 0.25f);
    EXPECT_EQ (host.value ("pan"), 0.5f);
    EXPECT_EQ (host.value ("delay"), 30.0f);
    // The "UI" child is dropped from a preset's state, so a preset file can't bring a window width
    // with it.
    EXPECT_FALSE (manager.stateFor ("nan").getChildWithName ("UI").isValid());
    EXPECT_EQ (host.value ("rt"), 5.0f);
    EXPECT_FALSE (manager.isModified());
}

TEST_F (PresetManagerTest, UnknownNameLoadsNothing)
{
    scramble();
    const auto before = snapshot();
    EXPECT_FALSE (manager.load ("No Such Preset"));
    // The whole map is compared, so not one parameter may have moved, kept toggles included.
    EXPECT_EQ (snapshot(), before);
    EXPECT_EQ (manager.currentName(), "Init S");
    EXPECT_EQ (changes, 0);
}

TEST_F (PresetManagerTest, FactoryLookupIsCaseSensitiveButFactoryTestIsNot)
{
    EXPECT_TRUE (manager.isFactory ("init s"));
    EXPECT_TRUE (manager.isFactory ("L VERY LARGE"));
    EXPECT_FALSE (manager.isFactory ("Init X"));

    // The lookup wants the exact spelling and then turns to user files. With no such file it finds
    // nothing; once one is written, that file is what loads. Saving under this name would be
    // refused.
    EXPECT_FALSE (manager.stateFor ("init s").isValid());
    writePreset ("init s.slvpreset", "<STATE><PARAM id=\"mix\" value=\"0.5\"/></STATE>");
    const auto state = manager.stateFor ("init s");
    ASSERT_TRUE (state.isValid());
    EXPECT_EQ (static_cast<double> (state.getChildWithProperty ("id", "mix")["value"]), 0.5);
}

TEST_F (PresetManagerTest, UserNamesListPresetFilesInNaturalOrder)
{
    for (const char* fileName :
         {"a10.slvpreset", "a2.slvpreset", "B1.slvpreset", "a.b.slvpreset", "other.xml", "noext"})
        writePreset (fileName, "<STATE/>");
#if !defined(_WIN32) // Windows refuses control characters in file names
    writePreset ("tab\there.slvpreset", "<STATE/>");
#endif
    folder.root.getChildFile ("sub").createDirectory();
    writePreset ("sub/inner.slvpreset", "<STATE/>");

    // Numbers compare by value, which puts a2 before a10, and case is ignored, so B1 follows the
    // a's. Only the last extension is removed, giving "a.b". Other extensions, names with control
    // characters and subfolders are left out.
    const juce::StringArray expected{"a.b", "a2", "a10", "B1"};
    EXPECT_EQ (manager.userNames(), expected);

    // A folder that vanishes while in use gives an empty list, just like one that was never made.
    folder.root.deleteRecursively();
    EXPECT_TRUE (manager.userNames().isEmpty());
}

TEST_F (PresetManagerTest, StepWalksFactoryThenUserPresetsAndWraps)
{
    ASSERT_TRUE (manager.load ("Init N"));
    manager.step (1);
    EXPECT_EQ (manager.currentName(), "S Drum Room");

    ASSERT_TRUE (manager.load ("Init S"));
    manager.step (-1);
    EXPECT_EQ (manager.currentName(), "L Very Large");

    // A name that isn't in the list has no position to count from. Whatever the size of the step,
    // forward lands on the first preset and backward on the last.
    manager.setCurrentName ("Nowhere");
    manager.step (5);
    EXPECT_EQ (manager.currentName(), "Init S");

    manager.setCurrentName ("Nowhere");
    manager.step (-2);
    EXPECT_EQ (manager.currentName(), "L Very Large");

    // The combined list now ends with "L Very Large", "broken", "u2", "u10". Wrapping back from
    // the start gives u10, and going forward from the last factory preset has to pass over
    // "broken".
    writePreset ("u10.slvpreset", "<STATE/>");
    writePreset ("u2.slvpreset", "<STATE/>");
    writePreset ("broken.slvpreset", "not xml");

    ASSERT_TRUE (manager.load ("Init S"));
    manager.step (-1);
    EXPECT_EQ (manager.currentName(), "u10");
    manager.step (1);
    EXPECT_EQ (manager.currentName(), "Init S");

    ASSERT_TRUE (manager.load ("L Very Large"));
    manager.step (1);
    EXPECT_EQ (manager.currentName(), "u2"); // "broken" does not load

    // A step of zero doesn't reload the preset, so there is no notification either.
    const int before = changes;
    manager.step (0);
    EXPECT_EQ (manager.currentName(), "u2");
    EXPECT_EQ (changes, before);
}

TEST_F (PresetManagerTest, DeleteRemovesOnlyUserPresetFiles)
{
    manager.save ("Keep");
    manager.save ("Gone");
    host.set ("mix", 0.5f);
    const int before = changes;

    ASSERT_TRUE (manager.deleteUserPreset ("Gone"));
    EXPECT_FALSE (folder.root.getChildFile ("Gone.slvpreset").exists());
    // "Gone" was the current preset. Its name falls back to "Init S" while the parameters stay as
    // they sound, so the result counts as modified.
    EXPECT_EQ (manager.currentName(), "Init S");
    EXPECT_EQ (host.value ("mix"), 0.5f);
    EXPECT_TRUE (manager.isModified());
    EXPECT_EQ (changes, before + 1);

    ASSERT_TRUE (manager.deleteUserPreset ("Keep"));
    EXPECT_EQ (manager.currentName(), "Init S");
    // "Keep" wasn't current, yet listeners are still told, because the list of presets has
    // changed.
    EXPECT_EQ (changes, before + 2);

    folder.root.getChildFile ("dir.slvpreset").createDirectory();
    // Refused in turn: a factory name, the same in other case, a preset already deleted, a folder
    // that bears the extension, and an empty name.
    for (const char* name : {"Init S", "init s", "Keep", "dir", ""})
        EXPECT_FALSE (manager.deleteUserPreset (name)) << name;
    EXPECT_TRUE (folder.root.getChildFile ("dir.slvpreset").isDirectory());
    EXPECT_EQ (changes, before + 2);
}

TEST_F (PresetManagerTest, CurrentNameAndCallbackHoldAcrossThreads)
{
    struct Listener
    {
        std::atomic<bool> alive{true};
    };

    std::atomic<bool> stop{false};
    std::atomic<bool> listening{false};
    std::atomic<int> calls{0};
    std::atomic<int> lateCalls{0};
    std::vector<std::unique_ptr<Listener>> listeners;
    // Removes the fixture's callback, which increments a plain int and would be called from the
    // other thread here.
    manager.setOnChange ({});

    // The host's thread restores states while the message thread reads the name and editors
    // come and go. It starts once the first editor listens, so that a busy machine can't let it
    // finish before any listener was there to be called.
    std::thread restorer (
        [&]
        {
            while (!listening)
                std::this_thread::yield();
            // The two names differ in length, so a mixed read would match neither. The last pass,
            // i = 399, is odd and leaves the longer one, which the end of the test expects.
            for (int i = 0; i < 400; ++i)
                manager.setCurrentName (i % 2 == 0 ? "M Piano" : "Some user preset with a long name");
            stop = true;
        });

    int badReads = 0;
    while (!stop)
    {
        const auto name = manager.currentName();
        if (!(name == "Init S" || name == "M Piano" || name == "Some user preset with a long name"))
            ++badReads;

        // The listeners stay in the vector until the end, so a late call still finds a valid
        // `alive` flag to report. Each is allocated separately, so its address holds while the
        // vector grows.
        auto& listener = listeners.emplace_back (std::make_unique<Listener>());
        manager.setOnChange (
            [l = listener.get(), &calls, &lateCalls]
            {
                ++calls;
                if (!l->alive)
                    ++lateCalls;
            });
        listening = true;
        // Waits until this callback has run at least once or the other thread is done. Without the
        // stop test the loop would hang after the last change.
        for (const int seen = calls; calls == seen && !stop;)
            std::this_thread::yield();
        // Detaching has to wait for a call in progress, since an editor is destroyed right after
        // this. The flag is cleared only afterwards, so a call that still sees it false ran too
        // late and is counted.
        manager.setOnChange ({});
        listener->alive = false;
    }
    restorer.join();

    EXPECT_EQ (badReads, 0);
    EXPECT_EQ (lateCalls.load(), 0);
    EXPECT_GT (calls.load(), 0);
    EXPECT_EQ (manager.currentName(), "Some user preset with a long name");
}
} // namespace
