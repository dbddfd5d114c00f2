/*
 * Resolves a preset name to a tree of parameter values, applies it to the plug-in's parameters and
 * remembers it as the current preset. A name goes through stateFor, which builds a factory tree or
 * parses a user file into the same shape, so applyState and isModified treat both alike. Whatever
 * makes a preset current ends in storeCurrent, which swaps name and tree together under one lock
 * and then runs the change callback under another. The power, link, transformer and trueStereo
 * values are written to files but skipped when loading and comparing.
 */
#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <shlobj.h>
#endif

#include "presets/PresetManager.h"

#include "params/Program.h"
#include "params/StateMigration.h"
#include "params/StoredText.h"
#include "presets/FactoryPresetTable.h"

#include <cmath>
#include <filesystem>
#include <system_error>

namespace sv
{
namespace presets
{
namespace
{
#if defined(_WIN32)
juce::File roamingApplicationData()
{
    // Zero-filled with one spare element, so the text is terminated whatever the call writes.
    wchar_t path[MAX_PATH + 1]{};
    if (SHGetSpecialFolderPathW (nullptr, path, CSIDL_APPDATA, FALSE))
        return juce::File (juce::String (path));
    return {};
}
#endif
} // namespace

Platform currentPlatform() noexcept
{
#if JUCE_MAC
    return Platform::MacOS;
#elif JUCE_WINDOWS
    return Platform::Windows;
#else
    return Platform::Linux;
#endif
}

juce::File presetFolderFor (Platform platform, const juce::File& applicationData)
{
    // On macOS JUCE's application-data directory is ~/Library, so the extra two levels lead to
    // ~/Library/Audio/Presets.
    auto base = applicationData;
    if (platform == Platform::MacOS)
        base = base.getChildFile ("Audio").getChildFile ("Presets");
    return base.getChildFile ("Hollenby").getChildFile ("SOLVANE");
}

juce::File defaultPresetFolder()
{
#if defined(_WIN32)
    return presetFolderFor (Platform::Windows, roamingApplicationData());
#else
    return presetFolderFor (currentPlatform(),
                            juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory));
#endif
}

bool isWindowsDeviceName (const juce::String& name)
{
    // Windows maps these to devices whatever follows the first dot, and ignores trailing blanks.
    const auto base = name.upToFirstOccurrenceOf (".", false, false).trimCharactersAtEnd (" ").toUpperCase();

    for (const auto* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
        if (base == device)
            return true;

    if (base.length() == 4 && (base.startsWith ("COM") || base.startsWith ("LPT")))
    {
        // Besides 0 to 9, the superscripts ¹, ² and ³ (0xb9, 0xb2, 0xb3) count as port digits. For
        // example "com1 .x" is cut to "com1 ", trimmed and raised to "COM1", and its last
        // character '1' makes it a device name.
        const auto digit = base[3];
        return (digit >= '0' && digit <= '9') || digit == 0xb9 || digit == 0xb2 || digit == 0xb3;
    }

    return false;
}

bool isSafePresetName (const juce::String& name, Platform platform)
{
    if (name.isEmpty() || name == "." || name == "..")
        return false;

    for (auto c : name)
        if (c < 0x20 || c == 0x7f || c == '/' || c == '\\' || c == ':')
            return false;

    // The device test depends on the platform passed in, not on the build, so "con" passes for
    // macOS and Linux.
    return platform != Platform::Windows || !isWindowsDeviceName (name);
}
} // namespace presets

namespace
{
const juce::Identifier idProperty{"id"};
const juce::Identifier valueProperty{"value"};

/** Stored with every preset but never applied by one, nor compared. */
bool isKeptToggle (const juce::String& id)
{
    return id == "power" || id == "link" || id == "transformer" || id == "trueStereo";
}

void removeChildrenWithoutId (juce::ValueTree& tree)
{
    // Runs backwards because removing a child shifts the later ones down, and a forward loop would
    // skip the one after each removal.
    for (int i = tree.getNumChildren(); --i >= 0;)
        if (!tree.getChild (i).hasProperty (idProperty))
            tree.removeChild (i, nullptr);
}

void setStep (juce::ValueTree& state, const char* id, int step)
{
    // A state without a child for this id is left as it is; no child is added.
    auto child = state.getChildWithProperty (idProperty, juce::String (id));
    if (child.isValid())
        child.setProperty (valueProperty, step, nullptr);
}

std::filesystem::path nativePath (const juce::File& file)
{
    return std::filesystem::path (reinterpret_cast<const char8_t*> (file.getFullPathName().toRawUTF8()));
}

/** The text of a regular file of a sane size; empty for anything else. */
juce::String readPresetText (const juce::File& file)
{
    std::error_code error;
    // Tested before opening, since a directory, pipe or device under a preset's name is not a file
    // to read. The error_code overload reports failure without throwing.
    if (!std::filesystem::is_regular_file (nativePath (file), error) || error)
        return {};

    if (file.getSize() > presets::maxPresetFileBytes)
        return {};

    juce::FileInputStream in (file);
    if (!in.openedOk())
        return {};

    // The size can change between the test and the read.
    juce::MemoryBlock data;
    // Asks for one byte more than the limit, so a file that has grown gives 1048577 bytes and is
    // refused instead of being cut off and parsed.
    in.readIntoMemoryBlock (data, presets::maxPresetFileBytes + 1);
    if (data.getSize() > static_cast<size_t> (presets::maxPresetFileBytes))
        return {};

    // Text with a UTF-16 byte-order mark reads as JUCE reads it; everything else must be
    // well-formed UTF-8, with or without its byte-order mark.
    const auto* bytes = static_cast<const juce::uint8*> (data.getData());
    auto size = data.getSize();
    if (size >= 2 && (juce::CharPointer_UTF16::isByteOrderMarkBigEndian (bytes) ||
                      juce::CharPointer_UTF16::isByteOrderMarkLittleEndian (bytes)))
        return juce::String::createStringFromData (bytes, static_cast<int> (size));

    if (size >= 3 && juce::CharPointer_UTF8::isByteOrderMark (bytes))
    {
        // Steps over the three-byte mark so that it does not become part of the XML text.
        // Malformed UTF-8 then ends as an empty string, which stateFor treats as no preset.
        bytes += 3;
        size -= 3;
    }
    return params::utf8Text (bytes, size).value_or (juce::String());
}

/** A parameter's current value in its own units, snapped to its range. */
float currentValue (const juce::RangedAudioParameter& parameter)
{
    const auto& range = parameter.getNormalisableRange();
    // getValue is normalised to 0..1, while presets store real units, so the value is converted
    // before isModified compares the two.
    return range.snapToLegalValue (parameter.convertFrom0to1 (parameter.getValue()));
}
} // namespace

PresetManager::PresetManager (juce::AudioProcessorValueTreeState& parameterTree, juce::File userFolder)
    : parameters (parameterTree), folder (std::move (userFolder)), presetName (factoryName (0))
{
    // factoryState copies the parameter tree here, so the parameters must already exist when the
    // manager is constructed.
    presetState = stateFor (presetName);
}

void PresetManager::setOnChange (std::function<void()> callback)
{
    // notifyChange holds the same lock while the callback runs. Once this returns, no other thread
    // is still inside the old callback, so its owner can clear it and then go away. The callback
    // must not wait for a thread that is itself waiting here.
    const juce::ScopedLock sl (callbackLock);
    onChange = std::move (callback);
}

juce::StringArray PresetManager::factoryNames() const
{
    juce::StringArray names;
    // The position in this list is the index that factoryName, factoryProgram and factoryState
    // take, so the order must stay the same in all of them.
    for (int i = 0; i < params::programCount + static_cast<int> (presets::factoryPresets.size()); ++i)
        names.add (factoryName (i));
    return names;
}

juce::StringArray PresetManager::userNames() const
{
    juce::StringArray names;
    if (!folder.isDirectory())
        return names;

    for (const auto& file :
         folder.findChildFiles (juce::File::findFiles, false, juce::String ("*") + presets::presetExtension))
    {
        // A name that could not be loaded or deleted again is not offered.
        const auto name = file.getFileNameWithoutExtension();
        if (presetFile (name) != juce::File())
            names.add (name);
    }

    names.sortNatural();
    return names;
}

juce::File PresetManager::presetFile (const juce::String& name) const
{
    if (!presets::isSafePresetName (name, presets::currentPlatform()))
        return {};

    // The "./" keeps a leading "~" from reading as a home folder.
    const auto fileName = name + presets::presetExtension;
    const auto file = folder.getChildFile ("./" + fileName);
    // Checks the resolved path: the file must sit directly in the folder and keep its exact name,
    // otherwise the name is refused. Loading, saving and deleting all get their path here.
    if (file.getParentDirectory() != folder || file.getFileName() != fileName)
        return {};

    return file;
}

bool PresetManager::isFactory (const juce::String& name) const { return factoryNames().contains (name, true); }

juce::ValueTree PresetManager::stateFor (const juce::String& name) const
{
    // Factory names match by exact case and come first, so a user file with an identical name is
    // never reached.
    const int factoryIndex = factoryNames().indexOf (name, false);
    if (factoryIndex >= 0)
        return factoryState (factoryIndex);

    const auto file = presetFile (name);
    if (file == juce::File())
        return {};

    // Parsed from text, so that a document type cannot make the parser open other files.
    const auto text = readPresetText (file);
    if (text.isEmpty())
        return {};

    juce::XmlDocument document (text);
    const auto xml = document.getDocumentElement();
    // The root tag must be the parameter tree's own type, so other well-formed XML is not taken
    // for a preset.
    if (xml == nullptr || !xml->getTagName().equalsIgnoreCase (parameters.state.getType().toString()))
        return {};

    auto tree = juce::ValueTree::fromXml (*xml);
    // Migration comes first, so the two filters below work on the migrated tree.
    params::migrateState (tree);
    params::dropNonFiniteValues (tree);
    removeChildrenWithoutId (tree);
    return tree;
}

// For a name that resolves to nothing, the name is still kept with an invalid tree, and isModified
// then returns false.
void PresetManager::setCurrentName (const juce::String& name) { storeCurrent (name, stateFor (name)); }

bool PresetManager::load (const juce::String& name)
{
    const auto state = stateFor (name);
    if (!state.isValid())
        return false;

    // Parameters change before the preset becomes current, so the callback sees values that
    // already match the new name. A failed lookup returns above with nothing changed.
    applyState (state);
    storeCurrent (name, state);
    return true;
}

bool PresetManager::save (const juce::String& name)
{
    const auto clean = cleanName (name);
    const auto file = presetFile (clean);
    // Factory names are refused whatever their case, so "init s" cannot be saved as a near twin of
    // "Init S".
    if (file == juce::File() || isFactory (clean))
        return false;

    if (!folder.createDirectory().wasOk())
        return false;

    auto tree = parameters.copyState();
    removeChildrenWithoutId (tree);
    // Marks the file with the current state version, beside the values it describes, for the
    // migration that runs when it is read back.
    tree.setProperty (params::stateVersionProperty, params::currentStateVersion, nullptr);

    // Written to a temporary sibling that replaces the target only when complete.
    const auto xml = tree.createXml();
    if (xml == nullptr || !xml->writeTo (file))
        return false;

    storeCurrent (clean, tree);
    return true;
}

void PresetManager::step (int direction)
{
    const auto list = allNames();
    const int n = list.size();
    if (n == 0 || direction == 0)
        return;

    const int delta = direction > 0 ? 1 : -1;
    const int current = list.indexOf (currentName(), false);
    // When the current name is not in the list, the start is chosen so that the first try lands on
    // an end: forwards from n - 1 gives 0, backwards from 0 gives n - 1.
    const int start = current >= 0 ? current : (delta > 0 ? n - 1 : 0);

    for (int tries = 1; tries <= n; ++tries)
    {
        // Adding n before the second remainder keeps the index positive. With n = 70, start 0 and
        // delta -1, the first try gives -1, then 69. Presets that fail to load are passed over,
        // and after n tries every entry, the starting one last, has been tried once.
        const int index = ((start + delta * tries) % n + n) % n;
        if (load (list[index]))
            return;
    }
}

bool PresetManager::deleteUserPreset (const juce::String& name)
{
    if (isFactory (name))
        return false;

    const auto file = presetFile (name);
    if (file == juce::File() || !file.existsAsFile() || !file.deleteFile())
        return false;

    // Falling back to the first factory preset leaves the parameters alone, so they may then count
    // as modified. setCurrentName notifies by itself; the other branch notifies because the list
    // of user presets has changed.
    if (currentName() == name)
        setCurrentName (factoryName (0));
    else
        notifyChange();
    return true;
}

juce::String PresetManager::currentName() const
{
    const juce::ScopedLock sl (lock);
    return presetName;
}

bool PresetManager::isModified() const
{
    juce::ValueTree state;
    {
        const juce::ScopedLock sl (lock);
        // Copies only a reference to the shared tree, so the lock is held briefly. Reading it
        // unlocked relies on a tree not being edited once storeCurrent has it.
        state = presetState;
    }

    if (!state.isValid())
        return false;

    for (const auto& child : state)
    {
        const auto id = child[idProperty].toString();
        if (isKeptToggle (id) || !child.hasProperty (valueProperty))
            continue;

        const auto* parameter = parameters.getParameter (id);
        if (parameter == nullptr)
            continue;

        const auto stored = static_cast<float> (child[valueProperty]);
        // The tolerance absorbs rounding from the trip through the normalised range. Parameters
        // that the preset does not list are not compared.
        if (std::abs (currentValue (*parameter) - stored) > 1.0e-4f)
            return true;
    }

    return false;
}

juce::String PresetManager::cleanName (const juce::String& name)
{
    // Trimmed again because removing characters can expose a blank: "/ Hall" becomes " Hall", then
    // "Hall".
    return juce::File::createLegalFileName (name.trim()).trim();
}

juce::String PresetManager::factoryName (int index)
{
    if (index < params::programCount)
        return juce::String ("Init ") + "SMLEN"[index];
    // Table rows follow the Init presets, so index programCount is row 0.
    return presets::factoryPresets[static_cast<size_t> (index - params::programCount)].name;
}

int PresetManager::factoryProgram (int index)
{
    if (index < params::programCount)
        return index;
    return presets::factoryPresets[static_cast<size_t> (index - params::programCount)].program;
}

juce::ValueTree PresetManager::factoryState (int index) const
{
    const int program = factoryProgram (index);
    // Starts from the live state, so the kept toggles carry their present values while the loop
    // below resets the other parameters to their defaults.
    auto state = parameters.copyState();

    for (auto* p : parameters.processor.getParameters())
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (parameter == nullptr || isKeptToggle (parameter->getParameterID()))
            continue;

        auto child = state.getChildWithProperty (idProperty, parameter->getParameterID());
        if (child.isValid())
            child.setProperty (valueProperty,
                               static_cast<double> (parameter->convertFrom0to1 (parameter->getDefaultValue())),
                               nullptr);
    }

    setStep (state, "program", program);

    // Must come before the table row is written: an Init preset keeps these two steps, while a
    // table preset with this program replaces them with its own lf and hf.
    if (program == static_cast<int> (params::Program::E))
    {
        setStep (state, "lf", 13); // 1.5 x, the step nearest 1.49
        setStep (state, "hf", 6);  // 0.7 x, the step nearest 0.69
    }

    if (index >= params::programCount)
    {
        const auto& row = presets::factoryPresets[static_cast<size_t> (index - params::programCount)];
        setStep (state, "lowpass", row.lowpass);
        setStep (state, "delay", row.delay);
        setStep (state, "ampl", row.ampl);
        setStep (state, "lf", row.lf);
        setStep (state, "rt", row.rt);
        setStep (state, "hf", row.hf);
    }

    removeChildrenWithoutId (state);
    return state;
}

juce::StringArray PresetManager::allNames() const
{
    auto names = factoryNames();
    names.addArray (userNames());
    return names;
}

void PresetManager::applyState (const juce::ValueTree& state)
{
    for (const auto& child : state)
    {
        // Unknown ids and children without a value are skipped, and a parameter the preset does
        // not mention keeps its present value.
        const auto id = child[idProperty].toString();
        if (isKeptToggle (id) || !child.hasProperty (valueProperty))
            continue;

        auto* parameter = parameters.getParameter (id);
        if (parameter == nullptr)
            continue;

        const auto value = static_cast<float> (child[valueProperty]);
        const auto& range = parameter->getNormalisableRange();
        // The gesture pair tells the host where the change starts and ends, so it can record it as
        // it would a user's move.
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (range.snapToLegalValue (value)));
        parameter->endChangeGesture();
    }
}

void PresetManager::storeCurrent (const juce::String& name, const juce::ValueTree& state)
{
    {
        const juce::ScopedLock sl (lock);
        presetName = name;
        presetState = state;
    }
    // Called after the inner scope has released the lock, so other threads can read the current
    // preset while the callback runs.
    notifyChange();
}

void PresetManager::notifyChange()
{
    const juce::ScopedLock sl (callbackLock);
    if (onChange)
        onChange();
}
} // namespace sv
