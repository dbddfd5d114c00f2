#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <optional>

namespace sv::params
{
/** Whether the bytes are well-formed UTF-8 up to the first zero byte or the end: no stray
    continuation bytes, no truncated or overlong sequences, no surrogates, nothing above
    U+10FFFF. JUCE's string constructors overrun their buffers on malformed UTF-8, so no byte
    read from a file or a host reaches them unchecked. */
bool isWellFormedUtf8 (const void* data, std::size_t size) noexcept;

/** The text of the bytes up to the first zero byte or the end, or nothing when they are not
    well-formed UTF-8. */
std::optional<juce::String> utf8Text (const void* data, std::size_t size);
} // namespace sv::params
