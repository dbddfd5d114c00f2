/*
 * Renders a fixed noise burst through the reverb engine for five programs, three sample rates and
 * sixteenBit on and off, and checks the fingerprint of each result against a stored one.
 * renderFingerprint() builds a fresh engine per combination, so no state passes from one to the
 * next. The test then looks for the table row with the same program, rate and bit setting, or
 * prints such rows when SV_PRINT_GOLDEN is set.
 */
#include "dsp/ReverbEngine.h"
#include "support/Fingerprint.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

// Fingerprints of the engine's exact output: any change to the arithmetic of the
// converters, the cores or the output path changes them. Only when a change of results
// is meant, regenerate: SV_PRINT_GOLDEN=1 sv_dsp_tests --gtest_filter=EngineGolden.*
// > tests/dsp/EngineGoldenTable.inc (keep only the printed table lines).

namespace
{
std::uint64_t renderFingerprint (int program, double rate, bool sixteenBit)
{
    sv::dsp::ReverbEngine engine;
    engine.prepare (rate, 512);
    sv::dsp::Settings s;
    s.program = program;
    s.sixteenBit = sixteenBit;
    s.lowpassKHz = 8.0;
    s.delayMs = 25.0;
    if (program == 4)
    {
        s.ampl = 0.4;
        s.lf = 0.2;
        s.rt = 0.0;
        s.hf = 1.0;
    }
    engine.setSettings (s);
    engine.setFullScale (0.35523435f);
    engine.reset();

    const auto n = (size_t)(rate * 0.75);
    auto in = sv::test::noise (n, 0.3f, 17u + (unsigned)program);
    for (size_t i = n / 3; i < n; ++i)
        in[i] = 0.0f; // a burst, then the tail
    std::vector<float> left (n), right (n);
    // At 44100 Hz n is 33075, so 64 full blocks are followed by one of 307 samples: the
    // fingerprint covers a short block too.
    for (size_t pos = 0; pos < n; pos += 512)
    {
        const auto m = (int)std::min<size_t> (512, n - pos);
        engine.process (in.data() + pos, left.data() + pos, right.data() + pos, m);
    }
    sv::test::Fingerprint f;
    for (size_t i = 0; i < n; ++i)
    {
        // Left and right go in by turns, so this order is part of each stored value.
        f.add (left[i]);
        f.add (right[i]);
    }
    return f.value();
}

struct Golden
{
    int program;
    double rate;
    bool sixteenBit;
    std::uint64_t value;
};

const Golden goldens[] = {
#include "EngineGoldenTable.inc"
};
} // namespace

TEST (EngineGolden, OutputIsUnchanged)
{
    // Whatever the variable holds, its presence alone selects printing, and then nothing is
    // compared.
    const bool print = std::getenv ("SV_PRINT_GOLDEN") != nullptr;
    for (int program = 0; program < 5; ++program)
        for (double rate : {44100.0, 48000.0, 96000.0})
            for (bool sixteen : {false, true})
            {
                const auto value = renderFingerprint (program, rate, sixteen);
                if (print)
                {
                    std::printf ("    { %d, %.1f, %s, 0x%016llxull },\n", program, rate, sixteen ? "true" : "false",
                                 (unsigned long long)value);
                    continue;
                }
                // A combination without a row has to fail rather than pass unchecked.
                bool found = false;
                for (const auto& g : goldens)
                    if (g.program == program && g.rate == rate && g.sixteenBit == sixteen)
                    {
                        found = true;
                        EXPECT_EQ (value, g.value)
                            << "program " << program << " rate " << rate << " 16-bit " << sixteen;
                    }
                EXPECT_TRUE (found) << "program " << program << " rate " << rate;
            }
}
