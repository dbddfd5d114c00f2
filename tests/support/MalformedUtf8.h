#pragma once

#include <cstddef>
#include <random>
#include <string>
#include <vector>

namespace sv::test
{
/** A byte sequence that is not well-formed UTF-8. */
struct Utf8Damage
{
    const char* name;
    std::string bytes;
    /** Truncated sequences are tried at the very end of the text as well. */
    bool truncated = false;
};

inline std::vector<Utf8Damage> utf8Damages()
{
    std::vector<Utf8Damage> damages{
        {"lone continuation byte", "\x80"},
        {"continuation after ASCII", "a\xbf"},
        {"truncated 2-byte", "\xc3", true},
        {"truncated 3-byte", "\xe2\x82", true},
        {"truncated 4-byte", "\xf0\x9f\x98", true},
        {"lead byte alone before ASCII", "\xe0x"},
        {"overlong NUL", "\xc0\x80"},
        {"overlong 2-byte", "\xc1\xbf"},
        {"overlong 3-byte", "\xe0\x80\xaf"},
        {"overlong 4-byte", "\xf0\x80\x80\xaf"},
        {"high surrogate", "\xed\xa0\x80"},
        {"low surrogate", "\xed\xbf\xbf"},
        {"above U+10FFFF", "\xf4\x90\x80\x80"},
    };
    for (int byte = 0xf5; byte <= 0xff; ++byte)
        damages.push_back ({"byte F5..FF", std::string (1, static_cast<char> (byte)) + "\x80\x80\x80"});
    return damages;
}

/** The text with each damage inside it, and a truncated sequence also at its end. */
inline std::vector<std::string> textsWith (const std::string& before, const std::string& after)
{
    std::vector<std::string> texts;
    for (const auto& damage : utf8Damages())
    {
        texts.push_back (before + damage.bytes + after);
        if (damage.truncated)
            texts.push_back (before + after + damage.bytes);
    }
    return texts;
}

/** Seeded random bytes without a zero byte. */
inline std::string randomBytes (std::size_t size, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_int_distribution<int> byte (1, 255);
    std::string text (size, ' ');
    for (auto& c : text)
        c = static_cast<char> (byte (random));
    return text;
}
} // namespace sv::test
