#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

namespace sv::test
{
/** How many components are modal now, and the one on top. */
inline int modalCount() { return juce::ModalComponentManager::getInstance()->getNumModalComponents(); }
inline juce::Component* topModal() { return juce::Component::getCurrentlyModalComponent(); }

/** A key arriving at a window through its peer, as the X events of a real one do. */
inline void press (juce::Component& window, const juce::KeyPress& key)
{
    ASSERT_NE (window.getPeer(), nullptr);
    window.getPeer()->handleKeyPress (key);
}

inline void typeText (juce::Component& window, const juce::String& text)
{
    for (auto c : text)
        press (window, juce::KeyPress (c, {}, c));
}
} // namespace sv::test
