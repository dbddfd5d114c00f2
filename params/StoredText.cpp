/*
 * Turns raw bytes into a JUCE string only after checking that they are well-formed UTF-8. The
 * check and the conversion both stop at the first zero byte, found by the same helper, so the
 * bytes that were checked are the bytes that are converted. Malformed input gives no value, while
 * empty input gives an empty string, so a caller can tell the two apart.
 */
#include "params/StoredText.h"

#include <cstring>
#include <limits>

namespace sv::params
{
namespace
{
bool isContinuation (unsigned char byte) noexcept { return (byte & 0xc0) == 0x80; }

std::size_t lengthUpToZero (const void* data, std::size_t size) noexcept
{
    const auto* zero = static_cast<const unsigned char*> (std::memchr (data, 0, size));
    return zero != nullptr ? static_cast<std::size_t> (zero - static_cast<const unsigned char*> (data)) : size;
}
} // namespace

bool isWellFormedUtf8 (const void* data, std::size_t size) noexcept
{
    // Null counts as empty text only with size 0, and returning here keeps it away from memchr.
    if (data == nullptr)
        return size == 0;

    const auto* bytes = static_cast<const unsigned char*> (data);
    const std::size_t end = lengthUpToZero (data, size);

    for (std::size_t i = 0; i < end;)
    {
        const unsigned char lead = bytes[i];
        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        // The allowed range of the second byte narrows after E0, ED, F0 and F4, which
        // excludes overlong forms, surrogates and code points above U+10FFFF.
        std::size_t extra = 0;
        unsigned char low = 0x80, high = 0xbf;
        // Leads 80 to C1 and F5 to FF match no branch and are refused.
        if (lead >= 0xc2 && lead <= 0xdf)
            extra = 1;
        else if (lead >= 0xe0 && lead <= 0xef)
        {
            extra = 2;
            if (lead == 0xe0)
                low = 0xa0;
            else if (lead == 0xed)
                high = 0x9f;
        }
        else if (lead >= 0xf0 && lead <= 0xf4)
        {
            extra = 3;
            if (lead == 0xf0)
                low = 0x90;
            else if (lead == 0xf4)
                high = 0x8f;
        }
        else
            return false;

        // The last byte of the sequence, i + extra, must lie before end. With end 5 and i 3 a
        // three-byte lead is refused before bytes[5] is read.
        if (end - i <= extra)
            return false;
        if (bytes[i + 1] < low || bytes[i + 1] > high)
            return false;
        for (std::size_t k = 2; k <= extra; ++k)
            if (!isContinuation (bytes[i + k]))
                return false;

        i += extra + 1;
    }

    return true;
}

std::optional<juce::String> utf8Text (const void* data, std::size_t size)
{
    if (!isWellFormedUtf8 (data, size))
        return std::nullopt;

    const std::size_t length = data != nullptr ? lengthUpToZero (data, size) : 0;
    if (length == 0)
        return juce::String();
    // fromUTF8 takes its byte count as an int, which could not hold a longer length.
    if (length > static_cast<std::size_t> (std::numeric_limits<int>::max()))
        return std::nullopt;

    return juce::String::fromUTF8 (static_cast<const char*> (data), static_cast<int> (length));
}
} // namespace sv::params
