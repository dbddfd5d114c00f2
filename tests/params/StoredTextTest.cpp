#include "params/StoredText.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
bool wellFormed (const std::string& bytes) { return sv::params::isWellFormedUtf8 (bytes.data(), bytes.size()); }

TEST (StoredText, AcceptsEveryCodePointRangeUpToItsLimits)
{
    // U+007F, U+0080, U+07FF, U+0800, U+D7FF, U+E000, U+FFFF, U+10000, U+10FFFF.
    for (const char* bytes : {"\x7f", "\xc2\x80", "\xdf\xbf", "\xe0\xa0\x80", "\xed\x9f\xbf", "\xee\x80\x80",
                              "\xef\xbf\xbf", "\xf0\x90\x80\x80", "\xf4\x8f\xbf\xbf", ""})
        EXPECT_TRUE (wellFormed (bytes)) << testing::PrintToString (std::string (bytes));
}

TEST (StoredText, RefusesTheNeighboursOfEachLimit)
{
    // Overlong forms just below each length, the surrogates, U+110000 and the bytes never used.
    for (const char* bytes : {"\xc0\x80", "\xc1\xbf", "\xe0\x9f\xbf", "\xf0\x8f\xbf\xbf", "\xed\xa0\x80",
                              "\xed\xbf\xbf", "\xf4\x90\x80\x80", "\xf5\x80\x80\x80", "\xfe", "\xff", "\x80", "\xc2",
                              "\xc2\x41", "\xe2\x82", "\xe2\x82\x41", "\xf0\x9f\x98", "\xf0\x9f\x98\x41"})
        EXPECT_FALSE (wellFormed (bytes)) << testing::PrintToString (std::string (bytes));
}

TEST (StoredText, StopsAtTheFirstZeroByteAndAtTheGivenSize)
{
    const std::string bytes ("ab\0\xff", 4);
    EXPECT_TRUE (wellFormed (bytes));
    EXPECT_EQ (sv::params::utf8Text (bytes.data(), bytes.size()), juce::String ("ab"));

    // A sequence cut by the size is truncated, whatever follows in memory.
    const std::string euro = "\xe2\x82\xac";
    EXPECT_FALSE (sv::params::isWellFormedUtf8 (euro.data(), 2));
    EXPECT_FALSE (sv::params::utf8Text (euro.data(), 2).has_value());
    EXPECT_EQ (sv::params::utf8Text (euro.data(), 3), juce::String::fromUTF8 ("\xe2\x82\xac"));
    EXPECT_EQ (sv::params::utf8Text (nullptr, 0), juce::String());
}
} // namespace
