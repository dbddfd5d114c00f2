/*
 * Lists the calibrations in a popup, turns the picked item back into a calibration index and
 * stores it in the processor. The menu opens without blocking, so the choice is applied later in a
 * callback. Item ids run one ahead of the index, because JUCE reports 0 for a menu dismissed
 * without a choice.
 */
#include "editor/CalMenu.h"

#include "plugin/MeterCalibration.h"
#include "plugin/SolvaneProcessor.h"

namespace sv::ui
{
juce::PopupMenu calMenu (int tickedIndex)
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("0 VU reads");
    for (int i = 0; i < sv::design::meterCalCount; ++i)
    {
        auto text = juce::String ((double)sv::design::meterCalDbFs[i], 0) + " dBFS";
        if (i == sv::design::defaultMeterCal)
            text << "  (default)";
        menu.addItem (i + 1, text, true, i == tickedIndex);
    }
    return menu;
}

juce::String calLabel (int index)
{
    return "CAL " + juce::String ((double)sv::design::meterCalDbFs[sv::design::clampMeterCal (index)], 0);
}

bool applyCalChoice (SolvaneProcessor& processor, int menuResult)
{
    if (menuResult <= 0)
        return false;
    // Id 1 becomes index 0, and an id past the end lands on the last calibration.
    processor.setMeterCal (juce::jmin (menuResult - 1, sv::design::meterCalCount - 1));
    return true;
}

void showCalMenu (SolvaneProcessor& processor, juce::Component& calButton, std::function<void (int index)> onChosen)
{
    juce::Component::SafePointer<juce::Component> button (&calButton);
    calMenu (processor.meterCalIndex.load (std::memory_order_relaxed))
        .showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&calButton).withMinimumWidth (180),
                        [button, &processor, onChosen = std::move (onChosen)] (int id)
                        {
                            // The button dies with the editor, before the processor can go.
                            if (button == nullptr || !applyCalChoice (processor, id))
                                return;
                            // The caller gets the index the processor now holds, not one worked
                            // out from the menu id.
                            if (onChosen != nullptr)
                                onChosen (processor.meterCalIndex.load (std::memory_order_relaxed));
                        });
}

} // namespace sv::ui
