#include "editor/TipWindow.h"

namespace sv::ui
{
TipWindow::TipWindow (juce::Component& parent, juce::Component& button, std::function<bool()> isOn, int delayMs)
    : juce::TooltipWindow (&parent, delayMs), helpButton (&button), helpIsOn (std::move (isOn))
{
}

TipWindow::~TipWindow() = default;

juce::String TipWindow::getTipFor (juce::Component& c)
{
    if (&c == helpButton.getComponent() || (helpIsOn != nullptr && helpIsOn()))
        return frameworkTip (c);
    return {};
}

juce::String TipWindow::frameworkTip (juce::Component& c)
{
#if JUCE_LINUX || JUCE_BSD
    // The window asks only for components under the mouse in its own parent's window, so the
    // pointer resting on the panel is what counts, as it does for an embedded view elsewhere.
    if (juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown())
        return {};
    if (auto* client = dynamic_cast<juce::TooltipClient*> (&c))
        if (!c.isCurrentlyBlockedByAnotherModalComponent())
            return client->getTooltip();
    return {};
#else
    return juce::TooltipWindow::getTipFor (c);
#endif
}
} // namespace sv::ui
