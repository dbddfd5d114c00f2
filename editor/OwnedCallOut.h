#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace sv::ui
{
/** A call-out box owned by its holder with the content it shows. The box is a modal child
    of the parent; a click outside or Escape dismisses it, and the holder deletes both box and
    content when it is dismissed, when another opens, and at once when the holder goes. */
class OwnedCallOut
{
public:
    OwnedCallOut();
    ~OwnedCallOut();

    /** Shows content in a box pointing at area (in the parent's coordinates). */
    void open (std::unique_ptr<juce::Component> content, juce::Rectangle<int> area, juce::Component& parent);
    /** Removes the box and its content now. */
    void close();

    bool isOpen() const noexcept { return box != nullptr; }
    juce::CallOutBox* getBox() const noexcept { return box.get(); }
    juce::Component* getContent() const noexcept { return content.get(); }

private:
    std::unique_ptr<juce::Component> content;
    std::unique_ptr<juce::CallOutBox> box;

    JUCE_DECLARE_WEAK_REFERENCEABLE (OwnedCallOut)
    JUCE_DECLARE_NON_COPYABLE (OwnedCallOut)
};
} // namespace sv::ui
