/*
 * Builds the two 16-byte VST3 class IDs from four 32-bit words each. Both share the first word,
 * the manufacturer code and the plugin code and differ in the second word alone. Hosts identify
 * the classes by these bytes, so changing a word makes them different classes to a host.
 */
#include "plugin/ClassIds.h"

namespace sv
{
namespace
{
constexpr std::uint32_t manufacturerCode = fourCharCode ("Hwnb");
constexpr std::uint32_t pluginCode = fourCharCode ("Slv1");

void putBigEndian (ClassId& id, int at, std::uint32_t word) noexcept
{
    for (int i = 0; i < 4; ++i)
        id[(std::size_t) (at + i)] = (std::uint8_t) (word >> (24 - 8 * i));
}
} // namespace

ClassId classIdBytes (std::uint32_t w1, std::uint32_t w2, std::uint32_t w3, std::uint32_t w4,
                      ClassIdLayout layout) noexcept
{
    ClassId id{};
    if (layout == ClassIdLayout::com)
    {
        // 0xABCDEF01 is stored as 01 EF CD AB.
        id[0] = (std::uint8_t)w1;
        id[1] = (std::uint8_t) (w1 >> 8);
        id[2] = (std::uint8_t) (w1 >> 16);
        id[3] = (std::uint8_t) (w1 >> 24);
        // The upper half comes first, each half low byte first: 0x9182FAEB is stored as 82 91 EB
        // FA, against 91 82 FA EB in the big-endian layout.
        id[4] = (std::uint8_t) (w2 >> 16);
        id[5] = (std::uint8_t) (w2 >> 24);
        id[6] = (std::uint8_t)w2;
        id[7] = (std::uint8_t) (w2 >> 8);
    }
    else
    {
        putBigEndian (id, 0, w1);
        putBigEndian (id, 4, w2);
    }
    putBigEndian (id, 8, w3);
    putBigEndian (id, 12, w4);
    return id;
}

ClassId componentClassId (ClassIdLayout layout) noexcept
{
    return classIdBytes (0xABCDEF01u, 0x9182FAEBu, manufacturerCode, pluginCode, layout);
}

ClassId controllerClassId (ClassIdLayout layout) noexcept
{
    return classIdBytes (0xABCDEF01u, 0x1234ABCDu, manufacturerCode, pluginCode, layout);
}
} // namespace sv
