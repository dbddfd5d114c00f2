#pragma once

#include <cstdint>
#include <cstring>

namespace sv::test
{
/** FNV-1a over the bit patterns of float samples: equal only for bit-identical audio. */
class Fingerprint
{
public:
    void add (float x) noexcept
    {
        std::uint32_t bits;
        std::memcpy (&bits, &x, sizeof bits);
        for (int b = 0; b < 4; ++b)
        {
            hash ^= (bits >> (8 * b)) & 0xffu;
            hash *= 1099511628211ull;
        }
    }

    std::uint64_t value() const noexcept { return hash; }

private:
    std::uint64_t hash = 1469598103934665603ull;
};
} // namespace sv::test
