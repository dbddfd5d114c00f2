#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace sv
{
/** The two byte orders in which VST3 hosts store a class ID. */
enum class ClassIdLayout
{
    bigEndian, ///< the four words big-endian in order (macOS, Linux)
    com        ///< COM-compatible (Windows): first word and both halves of the second little-endian
};

using ClassId = std::array<std::uint8_t, 16>;

/** The big-endian word of a four-character code. */
constexpr std::uint32_t fourCharCode (const char (&code)[5]) noexcept
{
    return (std::uint32_t) (unsigned char)code[0] << 24 | (std::uint32_t) (unsigned char)code[1] << 16 |
           (std::uint32_t) (unsigned char)code[2] << 8 | (std::uint32_t) (unsigned char)code[3];
}

/** The 16 bytes of the class ID made of four 32-bit words, in the given layout. */
ClassId classIdBytes (std::uint32_t w1, std::uint32_t w2, std::uint32_t w3, std::uint32_t w4,
                      ClassIdLayout layout) noexcept;

/** The processor component's class ID ("Audio Module Class"). */
ClassId componentClassId (ClassIdLayout layout) noexcept;
/** The edit controller's class ID ("Component Controller Class"). */
ClassId controllerClassId (ClassIdLayout layout) noexcept;

/** The layout of the platform this is built for. */
constexpr ClassIdLayout nativeClassIdLayout() noexcept
{
#if defined(_WIN32)
    return ClassIdLayout::com;
#else
    return ClassIdLayout::bigEndian;
#endif
}
} // namespace sv
