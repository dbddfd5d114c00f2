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
    auto ui = copy.getOrCreateChildWithName (UiProps::node, nullptr);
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
    parameters.replaceState (tree);

    const auto ui = tree.getChildWithName (UiProps::node);
    applyMeterCal ((int)ui.getProperty (UiProps::meterCal, sv::design::defaultMeterCal));
    presetManager.setCurrentName (ui.getProperty (UiProps::preset, initialPresetName).toString());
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
    auto ui = parameters.state.getOrCreateChildWithName (UiProps::node, nullptr);
    ui.setProperty (UiProps::meterCal, meterCalIndex.load (std::memory_order_relaxed), nullptr);
}
