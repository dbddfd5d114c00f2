/*
 * Saves and restores the processor's state as a small binary header followed by the parameter tree
 * as XML, and keeps the editor's settings beside it. On saving, a copy of the UI tree is put back
 * among the parameters' children; on loading, it is taken out again before the parameters are
 * replaced. The UI tree and its index are shared under uiLock, while the meter calibration also
 * goes to two atomics that the audio code reads without the lock.
 */
#include "plugin/SolvaneProcessor.h"

#include "params/StateMigration.h"
#include "params/StoredText.h"
#include "plugin/MeterCalibration.h"

#include <algorithm>

namespace
{
// JUCE's binary XML form: the magic "VC2!", the text length, the text, a zero byte.
constexpr juce::uint32 blobMagic = 0x21324356;
constexpr int blobHeaderBytes = 8;

const juce::String initialPresetName = "Init S";
} // namespace

void SolvaneProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto copy = parameters.copyState();
    juce::ValueTree ui;
    {
        const juce::ScopedLock sl (uiLock);
        ui = uiSettings.createCopy();
        copy.addChild (ui, uiIndex, nullptr);
    }
    // The ui handle and the child added to copy share one node, so setting the name here also
    // changes the tree about to be written, while uiSettings stays untouched.
    ui.setProperty (UiProps::preset, presetManager.currentName(), nullptr);
    copy.setProperty (sv::params::stateVersionProperty, sv::params::currentStateVersion, nullptr);

    const auto xml = copy.createXml();
    if (xml == nullptr)
        return;

    // Written here rather than with copyXmlToBinary, which this JUCE writes as one line:
    // the text keeps the default format (XML header, lines wrapped at 60, "\r\n").
    const auto text = xml->toString();
    const auto textBytes = text.getNumBytesAsUTF8();
    destData.reset();
    juce::MemoryOutputStream out (destData, false);
    out.writeInt ((int)blobMagic);
    out.writeInt ((int)textBytes);
    out.write (text.toRawUTF8(), textBytes);
    out.writeByte (0);
}

void SolvaneProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Every early return down to the tree check comes before the first change, so unreadable data
    // leaves the present state as it was.
    if (data == nullptr || sizeInBytes <= blobHeaderBytes)
        return;

    const auto* bytes = static_cast<const juce::uint8*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != blobMagic)
        return;
    const auto length = (juce::int32)juce::ByteOrder::littleEndianInt (bytes + 4);
    if (length <= 0)
        return;

    // A length beyond the data is cut to it; text that is not well-formed UTF-8 is unreadable.
    const auto textBytes = (size_t)std::min (length, sizeInBytes - blobHeaderBytes);
    // For example, a stated length of 500 in a blob of 108 bytes leaves 100 bytes of text to read.
    const auto text = sv::params::utf8Text (bytes + blobHeaderBytes, textBytes);
    if (!text.has_value())
        return;

    const auto xml = juce::XmlDocument::parse (*text);
    if (xml == nullptr || !xml->getTagName().equalsIgnoreCase (parameters.state.getType().toString()))
        return;

    auto tree = juce::ValueTree::fromXml (*xml);
    if (!tree.isValid())
        return;
    sv::params::migrateState (tree);
    sv::params::dropNonFiniteValues (tree);

    // The "UI" child stays with the processor, and goes back to its place when saved.
    auto ui = tree.getChildWithName (UiProps::node);
    // Without a UI child the index is -1, with which addChild appends on the next save, and the
    // properties read below take their defaults.
    const int index = tree.indexOf (ui);
    const int meterCal = ui.getProperty (UiProps::meterCal, sv::design::defaultMeterCal);
    const auto presetName = ui.getProperty (UiProps::preset, initialPresetName).toString();
    // Detached before replaceState, so the parameter tree does not carry a second UI child when
    // the state is saved again.
    tree.removeChild (ui, nullptr);
    parameters.replaceState (tree);
    {
        const juce::ScopedLock sl (uiLock);
        uiSettings = ui.isValid() ? ui : juce::ValueTree (UiProps::node);
        uiIndex = index;
    }

    applyMeterCal (meterCal);
    presetManager.setCurrentName (presetName);
}

void SolvaneProcessor::applyMeterCal (int index) noexcept
{
    const int i = sv::design::clampMeterCal (index);
    meterCalIndex.store (i, std::memory_order_relaxed);
    fullScaleGain.store (sv::design::fullScaleGainFor (i), std::memory_order_relaxed);
}

void SolvaneProcessor::setMeterCal (int index)
{
    applyMeterCal (index);
    // Stores the clamped index read back from the atomic, not the caller's argument.
    setUiSetting (UiProps::meterCal, meterCalIndex.load (std::memory_order_relaxed));
}

int SolvaneProcessor::getUiWidth() const
{
    const juce::ScopedLock sl (uiLock);
    return (int)uiSettings.getProperty (UiProps::width, defaultUiWidth);
}

void SolvaneProcessor::setUiWidth (int width) { setUiSetting (UiProps::width, width); }

bool SolvaneProcessor::tooltipsOn() const
{
    const juce::ScopedLock sl (uiLock);
    return (bool)uiSettings.getProperty (UiProps::tooltipsOn, false);
}

void SolvaneProcessor::setTooltipsOn (bool on) { setUiSetting (UiProps::tooltipsOn, on); }

void SolvaneProcessor::setUiSetting (const juce::Identifier& key, const juce::var& value)
{
    const juce::ScopedLock sl (uiLock);
    uiSettings.setProperty (key, value, nullptr);
}
