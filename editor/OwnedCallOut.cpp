/*
 * Shows one call-out box at a time and owns both it and its content. Opening, dismissal and
 * destruction all go through close(), which may be called when nothing is open.
 */
#include "editor/OwnedCallOut.h"

namespace sv::ui
{
OwnedCallOut::OwnedCallOut() = default;

OwnedCallOut::~OwnedCallOut() { close(); }

void OwnedCallOut::open (std::unique_ptr<juce::Component> newContent, juce::Rectangle<int> area,
                         juce::Component& parent)
{
    close();
    content = std::move (newContent);
    box = std::make_unique<juce::CallOutBox> (*content, area, &parent);

    // The callback may run after this holder or the box is gone; both pointers then read null.
    juce::WeakReference<OwnedCallOut> self (this);
    juce::Component::SafePointer<juce::CallOutBox> shown (box.get());
    box->enterModalState (true,
                          juce::ModalCallbackFunction::create (
                              [self, shown] (int)
                              {
                                  // Only the box still shown is removed, not a newer one.
                                  if (self != nullptr && shown != nullptr && self->box.get() == shown)
                                      self->close();
                              }),
                          false);
}

void OwnedCallOut::close()
{
    // With false, a box lying beneath another modal component counts too.
    if (box != nullptr && box->isCurrentlyModal (false))
        box->exitModalState (0);
    // The box refers to the content, so it must go first.
    box.reset();
    content.reset();
}
} // namespace sv::ui
