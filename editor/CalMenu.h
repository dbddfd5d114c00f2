#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class SolvaneProcessor;

namespace sv::ui
{
/** The meter calibration menu: the header "0 VU reads" and one item per calibration (id =
    index + 1), the default marked "  (default)", the item of tickedIndex ticked. */
juce::PopupMenu calMenu (int tickedIndex);

/** The CAL button's label for a calibration index: "CAL -18". */
juce::String calLabel (int index);

/** Applies a menu result: a chosen id sets the processor's calibration (capped at the last)
    and returns true; a dismissed menu (id 0 or less) changes nothing and returns false. */
bool applyCalChoice (SolvaneProcessor& processor, int menuResult);

/** Opens the menu at the CAL button, ticked from the processor's calibration. A choice is
    applied and then onChosen gets the index read back; nothing happens once the button (and
    with it its editor) is gone. */
void showCalMenu (SolvaneProcessor& processor, juce::Component& calButton, std::function<void (int index)> onChosen);

} // namespace sv::ui
