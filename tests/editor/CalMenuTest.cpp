/*
 * Checks the meter calibration menu from building it to saving the choice. calMenu turns an index
 * into a ticked list, applyCalChoice takes the chosen item's id back to the processor, and the
 * result is read from the processor's atomics, its label and the state it saves. Item ids are the
 * index plus one, which leaves 0 free for a dismissed menu.
 */
#include "editor/CalMenu.h"

#include "plugin/MeterCalibration.h"
#include "plugin/SolvaneProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
struct Item
{
    int id;
    juce::String text;
    bool enabled, ticked, header;
};

// Copies the top-level items in order, the section header included, so choice i is found at
// position i + 1.
std::vector<Item> walk (const juce::PopupMenu& menu)
{
    std::vector<Item> items;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& i = it.getItem();
        items.push_back ({i.itemID, i.text, i.isEnabled, i.isTicked, i.isSectionHeader});
    }
    return items;
}

// Counts property changes. A ValueTree listener also hears changes in the tree's children, so
// hooking it to the root covers the "UI" node.
struct Counter : juce::ValueTree::Listener
{
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { ++changes; }
    int changes = 0;
};

struct CalMenuTest : ::testing::Test
{
    /** The "UI" child of the state the processor saves. */
    juce::ValueTree ui()
    {
        // Goes through the saved blob and not the live tree, so the tests see what a host would
        // store. If there is no such node the result is an invalid tree, which has no properties.
        juce::MemoryBlock blob;
        processor.getStateInformation (blob);
        const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int)blob.getSize());
        return xml != nullptr ? juce::ValueTree::fromXml (*xml).getChildWithName (SolvaneProcessor::UiProps::node)
                              : juce::ValueTree();
    }

    // Declared before the processor so that JUCE is running when the processor is built and shuts
    // down after it is destroyed.
    juce::ScopedJuceInitialiser_GUI gui;
    SolvaneProcessor processor;
};

TEST_F (CalMenuTest, HeaderAndSixItemsWithTheDefaultMarked)
{
    const auto items = walk (sv::ui::calMenu (2));
    ASSERT_EQ (items.size(), 7u);
    EXPECT_TRUE (items[0].header);
    EXPECT_EQ (items[0].text, "0 VU reads");
    const char* texts[] = {"-24 dBFS", "-20 dBFS", "-18 dBFS  (default)", "-16 dBFS", "-14 dBFS", "-12 dBFS"};
    for (int i = 0; i < 6; ++i)
    {
        const auto& item = items[(size_t)i + 1];
        EXPECT_EQ (item.id, i + 1);
        EXPECT_EQ (item.text, texts[i]);
        EXPECT_TRUE (item.enabled);
        EXPECT_EQ (item.ticked, i == 2) << i;
        EXPECT_FALSE (item.header);
    }
}

TEST_F (CalMenuTest, TickFollowsTheIndexGiven)
{
    for (int ticked = 0; ticked < 6; ++ticked)
    {
        const auto items = walk (sv::ui::calMenu (ticked));
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ (items[(size_t)i + 1].ticked, i == ticked);
    }
}

TEST_F (CalMenuTest, EveryChoiceSetsIndexGainStateAndLabel)
{
    const char* labels[] = {"CAL -24", "CAL -20", "CAL -18", "CAL -16", "CAL -14", "CAL -12"};
    // Ids 1 to 6 map to indices 0 to 5; id 7 would be 6 and is held at 5.
    for (int id = 1; id <= 7; ++id)
    {
        ASSERT_TRUE (sv::ui::applyCalChoice (processor, id));
        const int index = std::min (id - 1, 5); // an id past the last is capped
        EXPECT_EQ (processor.meterCalIndex.load(), index);
        EXPECT_EQ (processor.fullScaleGain.load(), sv::design::fullScaleGainFor (index));
        EXPECT_EQ ((int)ui().getProperty (SolvaneProcessor::UiProps::meterCal), index);
        EXPECT_EQ (sv::ui::calLabel (processor.meterCalIndex.load()), labels[index]);
    }
    // The loop ends on index 5. Its gain was compared with fullScaleGainFor alone, so this pins it
    // to a separate calculation: 0.50119 x 1.41421 = 0.70879.
    EXPECT_NEAR (processor.fullScaleGain.load(), std::pow (10.0, -6.0 / 20.0) * std::sqrt (2.0), 1e-6);
    EXPECT_NEAR (processor.fullScaleGain.load(), 0.70879, 1e-5);
}

TEST_F (CalMenuTest, DismissedMenuChangesNothing)
{
    // Set before the listener is added, so that this change is not counted.
    processor.setMeterCal (4);
    Counter counter;
    processor.parameters.state.addListener (&counter);
    for (int id : {0, -1})
        EXPECT_FALSE (sv::ui::applyCalChoice (processor, id));
    EXPECT_EQ (processor.meterCalIndex.load(), 4);
    EXPECT_EQ (counter.changes, 0);
    // The counter is a local and the processor outlives it, so it must be unhooked before it goes
    // out of scope.
    processor.parameters.state.removeListener (&counter);
}

TEST_F (CalMenuTest, SameChoiceAgainTellsNoListener)
{
    ASSERT_TRUE (sv::ui::applyCalChoice (processor, 3));
    Counter counter;
    processor.parameters.state.addListener (&counter);
    // Returns true although nothing changes: the result tells whether an item was chosen, not
    // whether the value moved.
    ASSERT_TRUE (sv::ui::applyCalChoice (processor, 3));
    EXPECT_EQ (processor.meterCalIndex.load(), 2);
    EXPECT_EQ (counter.changes, 0);
    processor.parameters.state.removeListener (&counter);
}

TEST_F (CalMenuTest, SavedStateGainsTheChoice)
{
    // A fresh processor saves no calibration property, so the one read below comes from the
    // choice.
    ASSERT_FALSE (ui().hasProperty (SolvaneProcessor::UiProps::meterCal));
    ASSERT_TRUE (sv::ui::applyCalChoice (processor, 6));
    EXPECT_EQ ((int)ui().getProperty (SolvaneProcessor::UiProps::meterCal), 5);
}
} // namespace
