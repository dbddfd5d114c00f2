// Each core has more than one code path for the same arithmetic: a two-lane and a one-lane
// 16-bit network, and four-sample and one-sample output taps. Every pair must agree bit for bit.

#include "dsp/ECore.h"
#include "dsp/MLCore.h"
#include "dsp/NCore.h"
#include "dsp/SCore.h"
#include "params/Levers.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <memory>
#include <vector>

namespace
{
using sv::dsp::ProgramCore;
using sv::dsp::Settings;

struct PathCase
{
    int program;
    bool sixteenBit;
    double ampl, lf, rt, hf;
    int advance;       ///< given to setAdvance, or -1
    bool setFullScale; ///< the processor's default converter full scale, else 1
};

std::unique_ptr<ProgramCore> makeCore (int program)
{
    switch (program)
    {
    case 0:
        return std::make_unique<sv::dsp::SCore>();
    case 1:
        return std::make_unique<sv::dsp::MLCore> (1);
    case 2:
        return std::make_unique<sv::dsp::MLCore> (2);
    case 3:
        return std::make_unique<sv::dsp::ECore>();
    default:
        return std::make_unique<sv::dsp::NCore>();
    }
}

void setUp (ProgramCore& core, const PathCase& c)
{
    Settings s;
    s.program = c.program;
    s.sixteenBit = c.sixteenBit;
    s.ampl = c.ampl;
    s.lf = c.lf;
    s.rt = c.rt;
    s.hf = c.hf;
    if (c.setFullScale)
        core.setStorageFullScale ((double)0.35523435f);
    core.prepare();
    core.setSettings (s);
    if (c.advance >= 0)
        core.setAdvance (c.advance);
}

void expectBitIdentical (const sv::test::StereoBuffers& a, const sv::test::StereoBuffers& b, int program)
{
    for (size_t i = 0; i < a.left.size(); ++i)
    {
        ASSERT_EQ (std::bit_cast<std::uint32_t> (a.left[i]), std::bit_cast<std::uint32_t> (b.left[i]))
            << "program " << program << " sample " << i;
        ASSERT_EQ (std::bit_cast<std::uint32_t> (a.right[i]), std::bit_cast<std::uint32_t> (b.right[i]))
            << "program " << program << " sample " << i;
    }
}
} // namespace

TEST (CorePaths, OneLaneAndTwoLaneSixteenBitNetworksAgree)
{
    // Rounding rule 3 truncates like rule 1 but takes the one-lane path of the 16-bit network.
    const PathCase cases[] = {
        {0, true, 80.0, 1.0, 1.0, 0.9, -1, true}, {0, true, 80.0, 0.15, 3.0, 0.4, -1, true},
        {0, true, 80.0, 1.8, 0.3, 1.0, -1, true}, {1, true, 80.0, 1.0, 1.0, 0.9, -1, true},
        {1, true, 80.0, 0.3, 5.0, 0.5, -1, true}, {2, true, 80.0, 1.0, 1.0, 0.9, -1, true},
        {2, true, 80.0, 0.3, 5.0, 0.5, -1, true}, {3, true, 80.0, 1.0, 1.0, 0.9, 40, true},
        {3, true, 80.0, 0.2, 4.0, 0.3, 40, true}, {4, true, 0.4, 1.0, 0.0, 0.6, 20, true},
        {4, true, 0.3, -2.0, 0.0, 0.0, 20, true},
    };
    const auto in = sv::test::noise (6000, 0.5f, 5);
    for (const auto& c : cases)
    {
        auto twoLanes = makeCore (c.program);
        auto oneLane = makeCore (c.program);
        oneLane->rounding = 3;
        setUp (*twoLanes, c);
        setUp (*oneLane, c);
        expectBitIdentical (sv::test::runCoreInBlocks (*twoLanes, in, {300}),
                            sv::test::runCoreInBlocks (*oneLane, in, {300}), c.program);
    }
}

TEST (CorePaths, SingleSampleBlocksMatchLongBlocks)
{
    // Blocks of one sample take the one-sample output taps; long blocks take four samples at a time.
    const double lf = sv::params::lfStepsX[4], hf = 0.7;
    for (const bool sixteenBit : {true, false})
    {
        const PathCase cases[] = {
            {0, sixteenBit, 80.0, 1.0, 1.0, 0.9, -1, true},
            {1, sixteenBit, 80.0, lf, sv::params::rtStepsM[12], hf, -1, true},
            {2, sixteenBit, 80.0, lf, sv::params::rtStepsL[12], hf, -1, true},
            {4, sixteenBit, 0.45, 0.7, 0.0, 0.8, 40, false},
        };
        const auto in = sv::test::noise (6000, 0.5f, 9);
        for (const auto& c : cases)
        {
            auto single = makeCore (c.program);
            auto blocks = makeCore (c.program);
            setUp (*single, c);
            setUp (*blocks, c);
            expectBitIdentical (sv::test::runCoreInBlocks (*single, in, {1}),
                                sv::test::runCoreInBlocks (*blocks, in, {c.program == 0 ? 301 : 6000}), c.program);
        }
    }
}

TEST (CorePaths, MovingTapsInRunsMatchOneSampleBlocksOverAWholeCycle)
{
    // Long blocks read each moving tap in runs of one delay, found by bisection between the wraps of
    // its phase and its turns at 0.5; blocks of one sample take the delay of every sample. Over the
    // slowest tap's whole cycle every tap wraps and turns.
    const auto in = sv::test::noise (100000, 0.5f, 13);
    for (const bool sixteenBit : {true, false})
    {
        const PathCase c{3, sixteenBit, 80.0, 1.0, 1.0, 0.9, 54, true};
        auto single = makeCore (c.program);
        auto blocks = makeCore (c.program);
        setUp (*single, c);
        setUp (*blocks, c);
        expectBitIdentical (sv::test::runCoreInBlocks (*single, in, {1}),
                            sv::test::runCoreInBlocks (*blocks, in, {512, 77, 128}), c.program);
    }
}
