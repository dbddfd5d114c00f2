/*
 * Drives the plugin's state through the same two calls a host makes, getStateInformation and
 * setStateInformation, and checks what lands in the blob and what comes back out of it. Small
 * helpers save, restore and unwrap a blob to its XML text, while others wrap hand-written text or
 * raw bytes so that damaged, older or newer layouts can be fed in. Each test builds its own
 * processors, usually moving values first so that a restore which does nothing can't pass.
 * Parameters, UI settings and the preset name travel in one XML tree, but the live parameter tree
 * never shows the UI part.
 */
#include "plugin/SolvaneProcessor.h"

#include "params/StateMigration.h"
#include "support/MalformedUtf8.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace
{
using UiProps = SolvaneProcessor::UiProps;

// Reads in the parameter's own units, such as milliseconds for the delay, not in the host's 0 to 1
// range. The id must exist, as the pointer is used without a test.
float plainValue (SolvaneProcessor& p, const char* id) { return p.parameters.getRawParameterValue (id)->load(); }

// Goes through the host-facing setter, which takes a 0 to 1 value, hence the conversion. A failed
// ASSERT leaves just this helper, so the calling test carries on with the parameter unset.
void setPlain (SolvaneProcessor& p, const char* id, float plain)
{
    auto* parameter = p.parameters.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
}

juce::MemoryBlock save (SolvaneProcessor& p)
{
    juce::MemoryBlock blob;
    p.getStateInformation (blob);
    return blob;
}

/** A blob in JUCE's binary XML form around the given text. */
juce::MemoryBlock blobOf (const juce::String& text, std::optional<int> lengthField = std::nullopt)
{
    juce::MemoryBlock blob;
    juce::MemoryOutputStream out (blob, false);
    // The stream writes integers little-endian, so this number comes out as the bytes 56 43 32 21,
    // the characters "VC2!" that the first test looks for.
    out.writeInt (0x21324356);
    // Passing a length lets a test claim a size that the text doesn't have. Without one the field
    // holds the true UTF-8 byte count.
    out.writeInt (lengthField.value_or ((int)text.getNumBytesAsUTF8()));
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    out.writeByte (0);
    // The stream may have grown the block beyond what was written. Flushing trims it, so that the
    // size handed to the processor is exactly header, text and final zero.
    out.flush();
    return blob;
}

/** A blob around raw text bytes, which need not be UTF-8. */
juce::MemoryBlock blobOfBytes (const std::string& text)
{
    juce::MemoryBlock blob;
    juce::MemoryOutputStream out (blob, false);
    out.writeInt (0x21324356);
    out.writeInt ((int)text.size());
    out.write (text.data(), text.size());
    out.writeByte (0);
    out.flush();
    return blob;
}

void restore (SolvaneProcessor& p, const juce::MemoryBlock& blob)
{
    p.setStateInformation (blob.getData(), (int)blob.getSize());
}

juce::String textOf (const juce::MemoryBlock& blob)
{
    // Skips the 4-byte magic and the 4-byte length and drops the closing zero: 4 + 4 + 1 = 9. The
    // blob must therefore be at least 9 bytes long.
    return juce::String::fromUTF8 (static_cast<const char*> (blob.getData()) + 8, (int)blob.getSize() - 9);
}

// The order matters to RoundTripBringsEverythingBack, which pairs these 22 ids with its values by
// position.
const char* const allIds[] = {"program",      "lowpass",      "delay",       "ampl",        "lf",
                              "rt",           "hf",           "mix",         "pan",         "stereoWidth",
                              "inputGain",    "outputGain",   "power",       "link",        "transformer",
                              "trueStereo",   "sixteenBit",   "duckEnabled", "duckRangeDb", "duckThresholdDb",
                              "duckAttackMs", "duckReleaseMs"};
} // namespace

TEST (State, BlobIsJuceBinaryXmlInTheDefaultTextFormat)
{
    SolvaneProcessor p;
    const auto blob = save (p);
    // Stops here on a short blob, because the unsigned subtractions below would wrap round and the
    // indexing would run outside the data.
    ASSERT_GT (blob.getSize(), 9u);
    const auto* bytes = static_cast<const unsigned char*> (blob.getData());
    EXPECT_EQ (std::memcmp (bytes, "VC2!", 4), 0);
    // Puts the little-endian length together byte by byte, so the result doesn't depend on the
    // byte order or alignment rules of the machine. Bytes 2c 01 00 00 give 0x2c + 0x100 = 300.
    const auto length = (juce::uint32)bytes[4] | ((juce::uint32)bytes[5] << 8) | ((juce::uint32)bytes[6] << 16) |
                        ((juce::uint32)bytes[7] << 24);
    EXPECT_EQ (length, blob.getSize() - 9);
    EXPECT_EQ (bytes[blob.getSize() - 1], 0);

    const auto text = textOf (blob);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<STATE"))
        << text.substring (0, 80);
    EXPECT_TRUE (text.contains ("\r\n  <PARAM"));
    // Once each "\r\n" pair is taken out no "\n" may remain, which means that no line ends in a
    // bare line feed.
    EXPECT_FALSE (text.containsChar ('\n') && text.replace ("\r\n", "").containsChar ('\n'));

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "STATE");
    EXPECT_EQ (xml->getIntAttribute ("stateVersion"), 2);
    // The 22 parameters plus the one "UI" child.
    EXPECT_EQ (xml->getNumChildElements(), 23);
    auto* ui = xml->getChildByName ("UI");
    ASSERT_NE (ui, nullptr);
    EXPECT_EQ (ui->getStringAttribute ("preset"), "Init S");
}

// The version property and the "UI" child belong to the saved copy. If saving wrote them into the
// live tree, they would be there for whatever else reads that tree.
TEST (State, SavingLeavesTheLiveTreeAlone)
{
    SolvaneProcessor p;
    (void)save (p);
    EXPECT_FALSE (p.parameters.state.hasProperty (sv::params::stateVersionProperty));
    EXPECT_FALSE (p.parameters.state.getChildWithName (UiProps::node).isValid());
}

TEST (State, RoundTripBringsEverythingBack)
{
    SolvaneProcessor a;
    // Entry i belongs to allIds[i], so an id added there needs its value at the same place here.
    const float values[] = {3, 2, 456, 6, 14, 11, 3, 0.25f, 0.7f, 40, 0.3f, 0.9f, 0, 0, 0, 1, 0, 1, -45, -60, 120, 850};
    for (size_t i = 0; i < std::size (allIds); ++i)
        setPlain (a, allIds[i], values[i]);
    a.setMeterCal (4);
    a.setUiWidth (1800);
    a.setTooltipsOn (true);
    a.presetManager.setCurrentName ("L Very Large");

    SolvaneProcessor b;
    restore (b, save (a));
    // Compares the two processors with each other rather than with the table, since setting a
    // value passes through the 0 to 1 range and may round it. The restore itself has to be exact,
    // so there is no tolerance.
    for (size_t i = 0; i < std::size (allIds); ++i)
        EXPECT_EQ (plainValue (b, allIds[i]), plainValue (a, allIds[i])) << allIds[i];
    EXPECT_EQ (b.meterCalIndex.load(), 4);
    // The gain has to follow the restored index. It is a separate atomic, and 0.56300855 is the
    // value for calibration 4.
    EXPECT_EQ (b.fullScaleGain.load(), 0.56300855f);
    EXPECT_EQ (b.getUiWidth(), 1800);
    EXPECT_TRUE (b.tooltipsOn());
    EXPECT_EQ (b.presetManager.currentName(), "L Very Large");
}

TEST (State, UiSettingsStayOutOfTheParameterTree)
{
    SolvaneProcessor p;
    EXPECT_EQ (p.getUiWidth(), 1398);
    EXPECT_FALSE (p.tooltipsOn());

    // The order of these three calls is the order of the attributes expected in the saved text
    // below.
    p.setUiWidth (1700);
    p.setMeterCal (4);
    p.setTooltipsOn (true);
    EXPECT_FALSE (p.parameters.state.getChildWithName (UiProps::node).isValid());
    EXPECT_EQ (p.getUiWidth(), 1700);
    EXPECT_TRUE (p.tooltipsOn());

    // Saved as the editor and the menu wrote them: in the order first set, the preset last.
    const auto text = textOf (save (p));
    EXPECT_TRUE (text.contains ("<UI width=\"1700\" meterCal=\"4\" tooltipsOn=\"1\" preset=\"Init S\"/>")) << text;

    // A restored state keeps its "UI" child whole and in its place, and saves it back the same.
    SolvaneProcessor b;
    // The "UI" child stands before the parameter and carries an attribute, "later", that the
    // processor has no setter for, so both position and unknown content are put to the test.
    restore (b, blobOf ("<STATE stateVersion=\"2\"><UI preset=\"M Piano\" later=\"kept\" tooltipsOn=\"0\" "
                        "width=\"900\"/><PARAM id=\"rt\" value=\"4\"/></STATE>"));
    EXPECT_FALSE (b.parameters.state.getChildWithName (UiProps::node).isValid());
    EXPECT_EQ (b.getUiWidth(), 900);
    // One setter replaces a value the child already has, the other adds one it lacks. The first
    // must stay in third place and the second must go to the end.
    b.setTooltipsOn (true);
    b.setMeterCal (1);
    const auto xml = juce::parseXML (textOf (save (b)));
    ASSERT_NE (xml, nullptr);
    // Still child 0, although the save has parameters to write that the restored text didn't
    // mention.
    auto* ui = xml->getChildElement (0);
    ASSERT_NE (ui, nullptr);
    EXPECT_EQ (ui->getTagName(), "UI");
    const char* order[] = {"preset", "later", "tooltipsOn", "width", "meterCal"};
    const char* values[] = {"M Piano", "kept", "1", "900", "1"};
    ASSERT_EQ (ui->getNumAttributes(), 5);
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ (ui->getAttributeName (i), order[i]);
        EXPECT_EQ (ui->getAttributeValue (i), values[i]);
    }
}

// Byte equality demands more than equal values: the order of children and attributes, the number
// formatting and the version must survive too. A host comparing blobs would otherwise see a change
// where there was none.
TEST (State, SavingARestoredStateGivesItsBytesBack)
{
    SolvaneProcessor a;
    setPlain (a, "rt", 11.0f);
    a.setUiWidth (1500);
    a.setMeterCal (0);
    a.setTooltipsOn (true);
    const auto blob = save (a);

    SolvaneProcessor b;
    restore (b, blob);
    EXPECT_EQ (save (b), blob);

    // An older state gains the ducker after its "UI" child, which keeps its place.
    SolvaneProcessor c;
    restore (c, blobOf ("<STATE><PARAM id=\"rt\" value=\"4\"/><UI width=\"1000\"/><PARAM id=\"hf\" value=\"2\"/>"
                        "</STATE>"));
    const auto xml = juce::parseXML (textOf (save (c)));
    ASSERT_NE (xml, nullptr);
    // The children came in as rt, UI, hf, so "UI" has index 1 and must keep it even though more
    // parameters are added.
    ASSERT_NE (xml->getChildElement (1), nullptr);
    EXPECT_EQ (xml->getChildElement (1)->getTagName(), "UI");
    EXPECT_EQ (xml->getChildElement (1)->getStringAttribute ("width"), "1000");
}

TEST (State, SavingWhileTheEditorSetsItsSettingsReadsWholeValues)
{
    SolvaneProcessor p;
    std::atomic<bool> stop{false};
    // A plain int is enough: the host thread alone writes it, and the test reads it after join.
    int badSaves = 0;

    // The host's thread saves while the message thread resizes, switches tooltips and calibrates.
    std::thread host (
        [&]
        {
            while (!stop)
            {
                juce::MemoryBlock blob;
                p.getStateInformation (blob);
                const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int)blob.getSize());
                // A blob that can't be read back and one without a "UI" child are both counted as
                // bad, so each save must be complete whatever the other thread is doing.
                auto* ui = xml != nullptr ? xml->getChildByName ("UI") : nullptr;
                if (ui == nullptr)
                {
                    ++badSaves;
                    continue;
                }
                // Until the first setter has run the child has no width or calibration. The
                // fallbacks lie inside the accepted ranges, so such an early save isn't counted as
                // bad.
                const int width = ui->getIntAttribute ("width", 1000);
                const int cal = ui->getIntAttribute ("meterCal", 0);
                if (width < 1000 || width >= 1100 || cal < 0 || cal > 5)
                    ++badSaves;
            }
        });

    for (int i = 0; i < 3000; ++i)
    {
        // Widths run from 1000 to 1099 and calibrations from 0 to 5, which are the bounds tested
        // on the other thread. A number outside them can't be one that was set here.
        p.setUiWidth (1000 + i % 100);
        p.setTooltipsOn (i % 2 == 0);
        p.setMeterCal (i % 6);
    }
    stop = true;
    host.join();

    EXPECT_EQ (badSaves, 0);
    // The last pass has i = 2999: 2999 % 100 = 99 gives width 1099, and an odd i leaves the
    // tooltips off.
    EXPECT_EQ (p.getUiWidth(), 1099);
    EXPECT_FALSE (p.tooltipsOn());
}

TEST (State, UnreadableBlobsChangeNothing)
{
    SolvaneProcessor p;
    // Parameter, calibration and preset name are each moved first, so a refused blob that still
    // resets any of them to its default is noticed.
    setPlain (p, "rt", 12.0f);
    p.setMeterCal (5);
    p.presetManager.setCurrentName ("E Sm Warm");
    const auto good = save (p);

    std::vector<juce::MemoryBlock> bad;
    bad.emplace_back (good.getData(), 8);    // header only
    // The text itself would parse. It is the length field that must get the blob refused, here and
    // in the next case.
    bad.push_back (blobOf ("<STATE/>", 0));  // length 0
    bad.push_back (blobOf ("<STATE/>", -5)); // negative length
    bad.push_back (blobOf ("this is not xml"));
    bad.push_back (blobOf ("<OTHER stateVersion=\"2\"/>")); // wrong root
    bad.push_back (blobOf (""));                            // empty text
    // Works on a copy, because the good blob is needed again below. Everything but its first byte
    // stays valid, so the magic is the single reason to refuse it.
    auto wrongMagic = good;
    static_cast<char*> (wrongMagic.getData())[0] = 'X';
    bad.push_back (wrongMagic);
    for (size_t i = 0; i < bad.size(); ++i)
    {
        // The same processor takes the cases one after another, so damage from one would still
        // show in the next.
        restore (p, bad[i]);
        ASSERT_EQ (plainValue (p, "rt"), 12.0f) << "case " << i;
        EXPECT_EQ (p.meterCalIndex.load(), 5);
        EXPECT_EQ (p.presetManager.currentName(), "E Sm Warm");
    }
    // A null pointer with a size that looks plausible, then a real pointer with fewer bytes than
    // the magic needs. Neither may be read as a blob.
    p.setStateInformation (nullptr, 100);
    p.setStateInformation (good.getData(), 3);
    EXPECT_EQ (plainValue (p, "rt"), 12.0f);
}

TEST (State, TextThatIsNotWellFormedUtf8ChangesNothing)
{
    SolvaneProcessor p;
    setPlain (p, "rt", 12.0f);
    p.setMeterCal (5);
    p.presetManager.setCurrentName ("E Sm Warm");

    // Each damage inside a state that would otherwise restore rt 4, calibration 1 and its name.
    auto texts = sv::test::textsWith ("<STATE stateVersion=\"2\"><PARAM id=\"rt\" value=\"4\"/><UI meterCal=\"1\" "
                                      "preset=\"Hall ",
                                      "\"/></STATE>");
    texts.push_back (sv::test::randomBytes (3000, 11));
    // A complete state comes first and noise follows it. A reader that stopped at the closing tag
    // would accept it and set rt to 4, so the whole text has to be checked.
    texts.push_back ("<STATE stateVersion=\"2\"><PARAM id=\"rt\" value=\"4\"/></STATE>" +
                     sv::test::randomBytes (3000, 12));

    for (size_t i = 0; i < texts.size(); ++i)
    {
        restore (p, blobOfBytes (texts[i]));
        ASSERT_EQ (plainValue (p, "rt"), 12.0f) << "case " << i;
        EXPECT_EQ (p.meterCalIndex.load(), 5) << "case " << i;
        EXPECT_EQ (p.presetManager.currentName(), "E Sm Warm") << "case " << i;
        // Saving after each refusal must still give readable XML, which shows that no damaged
        // bytes were taken into what gets saved.
        EXPECT_NE (juce::parseXML (textOf (save (p))), nullptr) << "case " << i;
    }
}

TEST (State, WellFormedMultiByteTextReadsAsBefore)
{
    // Two-, three- and four-byte characters and the highest code point below each limit.
    const std::string name = "Hall \xc3\xa9\xdf\xbf \xe2\x82\xac\xed\x9f\xbf\xee\x80\x80\xef\xbf\xbf "
                             "\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf";
    SolvaneProcessor p;
    restore (p, blobOfBytes ("<STATE stateVersion=\"2\"><PARAM id=\"rt\" value=\"4\"/><UI preset=\"" + name +
                             "\"/></STATE>"));
    EXPECT_EQ (plainValue (p, "rt"), 4.0f);
    // The expected text is built with fromUTF8 and a byte count, since a juce::String made
    // straight from a char pointer isn't meant for bytes above ASCII.
    EXPECT_EQ (p.presetManager.currentName(), juce::String::fromUTF8 (name.data(), (int)name.size()));

    SolvaneProcessor b;
    restore (b, save (p));
    // After one more save and restore the name is compared as raw bytes, so a character that was
    // replaced or normalised on the way would fail.
    EXPECT_EQ (b.presetManager.currentName().toStdString(), name);
}

// A length that is too large is tolerated, unlike the zero and negative ones above: the reader
// takes the bytes that are there, and this text is complete.
TEST (State, LengthBeyondTheDataIsCutToIt)
{
    SolvaneProcessor p;
    restore (p, blobOf ("<STATE stateVersion=\"2\"><PARAM id=\"rt\" value=\"4\"/></STATE>", 100000));
    EXPECT_EQ (plainValue (p, "rt"), 4.0f);
}

TEST (State, SingleLineBlobsAndLowerCaseRootRead)
{
    SolvaneProcessor a;
    setPlain (a, "delay", 321.0f);
    juce::MemoryBlock oneLine;
    // copyState first brings pending parameter values into the tree, so the delay just set is in
    // the XML. JUCE's own writer then puts it on a single line, unlike the multi-line form the
    // processor saves.
    juce::AudioProcessor::copyXmlToBinary (*a.parameters.copyState().createXml(), oneLine);

    SolvaneProcessor b;
    restore (b, oneLine);
    EXPECT_EQ (plainValue (b, "delay"), 321.0f);

    // The same processor still holds 321, so reading 77 proves that the lower-case root was
    // accepted rather than skipped.
    restore (b, blobOf ("<state stateVersion=\"2\"><PARAM id=\"delay\" value=\"77\"/></state>"));
    EXPECT_EQ (plainValue (b, "delay"), 77.0f);
}

TEST (State, MissingUiGivesDefaultCalibrationAndPreset)
{
    SolvaneProcessor p;
    // Calibration and name start away from their defaults. Index 2 and "Init S" below can
    // therefore come only from the restore, which resets what the state doesn't mention.
    p.setMeterCal (0);
    p.presetManager.setCurrentName ("M Piano");
    restore (p, blobOf ("<STATE stateVersion=\"2\"><PARAM id=\"rt\" value=\"4\"/></STATE>"));
    EXPECT_EQ (p.meterCalIndex.load(), 2);
    EXPECT_EQ (p.fullScaleGain.load(), 0.35523435f);
    EXPECT_EQ (p.presetManager.currentName(), "Init S");
}

TEST (State, RestoredCalibrationIsClamped)
{
    const struct
    {
        const char* meterCal;
        int index;
    } cases[] = {{"9", 5}, {"-3", 0}, {"1", 1}};
    // A new processor for each case keeps one index from passing for the next. 9 comes down to 5,
    // -3 goes up to 0 and 1 is kept as it is.
    for (const auto& c : cases)
    {
        SolvaneProcessor p;
        restore (p, blobOf (juce::String ("<STATE stateVersion=\"2\"><UI meterCal=\"") + c.meterCal + "\"/></STATE>"));
        EXPECT_EQ (p.meterCalIndex.load(), c.index) << c.meterCal;
    }
}

TEST (State, OlderStatesGainTheDuckerAtItsDefaults)
{
    SolvaneProcessor p;
    // All five ducker values leave their defaults, so finding the defaults afterwards shows that
    // the restore put them there.
    setPlain (p, "duckEnabled", 1.0f);
    setPlain (p, "duckRangeDb", -50.0f);
    setPlain (p, "duckThresholdDb", -70.0f);
    setPlain (p, "duckAttackMs", 500.0f);
    setPlain (p, "duckReleaseMs", 900.0f);

    restore (p, blobOf ("<STATE><PARAM id=\"rt\" value=\"2\"/></STATE>"));
    EXPECT_EQ (plainValue (p, "duckEnabled"), 0.0f);
    EXPECT_EQ (plainValue (p, "duckRangeDb"), -10.0f);
    EXPECT_EQ (plainValue (p, "duckThresholdDb"), -20.0f);
    EXPECT_EQ (plainValue (p, "duckAttackMs"), 10.0f);
    EXPECT_EQ (plainValue (p, "duckReleaseMs"), 200.0f);
    // The tree is brought up to version 2 along with the added parameters, although the blob
    // carried no version at all.
    EXPECT_EQ ((int)p.parameters.state.getProperty (sv::params::stateVersionProperty), 2);

    // An older state that already holds one ducker value: the upgrade fills in what is missing and
    // leaves the -30 alone.
    restore (p, blobOf ("<STATE stateVersion=\"1\"><PARAM id=\"duckRangeDb\" value=\"-30\"/></STATE>"));
    EXPECT_EQ (plainValue (p, "duckRangeDb"), -30.0f);
    EXPECT_EQ (plainValue (p, "duckThresholdDb"), -20.0f);

    // A later layout is read as it is; what it lacks reads as missing, as in any state.
    restore (p, blobOf ("<STATE stateVersion=\"3\"><PARAM id=\"rt\" value=\"9\"/></STATE>"));
    EXPECT_EQ (plainValue (p, "rt"), 9.0f);
    EXPECT_EQ ((int)p.parameters.state.getProperty (sv::params::stateVersionProperty), 3);
}

TEST (State, NonFiniteValuesReadAsMissing)
{
    // A parameter without a value in a restored state takes its default.
    SolvaneProcessor p;
    // Neither start value is the default, which tells "takes its default" apart from "keeps what
    // it had". A preset file behaves the other way: there a non-finite value leaves the parameter
    // as it was.
    setPlain (p, "mix", 0.4f);
    setPlain (p, "rt", 3.0f);
    restore (p, blobOf ("<STATE stateVersion=\"2\"><PARAM id=\"mix\" value=\"nan\"/><PARAM id=\"rt\" value=\"inf\"/>"
                        "<PARAM id=\"hf\" value=\"5\"/></STATE>"));
    EXPECT_EQ (plainValue (p, "mix"), 1.0f);
    EXPECT_EQ (plainValue (p, "rt"), 8.0f);
    EXPECT_EQ (plainValue (p, "hf"), 5.0f);
    EXPECT_TRUE (std::isfinite (plainValue (p, "mix")));
}

TEST (State, SetMeterCalStoresTheClampedIndex)
{
    SolvaneProcessor p;
    EXPECT_EQ (p.meterCalIndex.load(), 2);
    EXPECT_EQ (p.fullScaleGain.load(), 0.35523435f);
    // Reads the calibration from a fresh save and gives -1 if the attribute isn't there. It relies
    // on the save having a "UI" child.
    const auto savedCal = [&p]
    {
        const auto xml = juce::parseXML (textOf (save (p)));
        return xml->getChildByName ("UI")->getIntAttribute ("meterCal", -1);
    };
    // The index in use is 2, yet nothing is saved for it: the attribute appears once a calibration
    // has been set.
    EXPECT_EQ (savedCal(), -1);
    p.setMeterCal (4);
    EXPECT_EQ (p.meterCalIndex.load(), 4);
    EXPECT_EQ (p.fullScaleGain.load(), 0.56300855f);
    EXPECT_EQ (savedCal(), 4);
    p.setMeterCal (7);
    EXPECT_EQ (p.meterCalIndex.load(), 5);
    // What is saved is the clamped 5 and not the 7 asked for, so live and saved values agree.
    EXPECT_EQ (savedCal(), 5);
}
