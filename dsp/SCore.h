#pragma once

#include "dsp/ProgramCore.h"

#include <array>
#include <cstdint>
#include <vector>

namespace sv::dsp
{
/** Program S, the short reverb: direct taps of the input, three all-pass diffusers and
    four comb cells with LF/HF sections, read by twenty signed taps per side. */
class SCore final : public ProgramCore
{
public:
    /** First-order section in transposed direct form II: y = b0 x + s, s = b1 x - a1 y. */
    struct Section
    {
        double b0 = 1.0;
        double b1 = 0.0;
        double a1 = 0.0;
    };

    struct Cell
    {
        double gain = 1.0;
        std::array<Section, 3> sections{};
        std::int32_t count = 1; ///< sections in use, 1..3
    };

    struct Coefs
    {
        std::array<Cell, 4> cells{};
        double ap3Frac = 0.0; ///< fraction b of the third diffuser's delay
    };

    /** Diffuser storage gain (node 0), a little above 1 - 1/sqrt 2. */
    static constexpr double diffuserNodeGain = 0.29289322;
    static constexpr double allpassGain = -0.70710678;

    SCore();

    void prepare() override;
    void reset() override;
    void setSettings (const Settings& settings) override;
    void process (const float* in, float* outL, float* outR, int n) override;

    /** The coefficient law: LF, RT (seconds) and HF values to the cells' gains and sections. */
    static Coefs law (double lf, double rt, double hf);

    std::array<std::vector<float>, 4> cellLine;
    std::vector<float> allpass1;
    std::vector<float> allpass2;
    std::vector<float> allpass3;
    std::vector<float> inputLine;
    std::array<std::array<double, 3>, 4> sectionState{};
    Coefs coefs;
    Coefs coefs16;
    double ap3Frac16 = 0.0;
    double apGain16 = 0.0;
    double ap3Rest16 = 1.0;
    double reflectionGain = 0.0;
    std::int32_t writePos = 0; ///< write position; wraps at 2048, a multiple of every memory's size

    /** An output tap: it reads cellLine[cell] at writePos - delay. */
    struct Tap
    {
        std::int32_t cell;
        std::int32_t delay;
        bool negative;
    };

    static constexpr std::array<Tap, 20> leftTaps{{
        {0, 276, true},  {0, 913, true}, {0, 971, false},  {0, 1256, true},  {0, 1514, false},
        {1, 624, true},  {1, 768, true}, {1, 826, true},   {1, 1129, true},  {1, 1449, true},
        {2, 244, false}, {2, 677, true}, {2, 1069, false}, {2, 1368, false}, {2, 1521, false},
        {3, 338, false}, {3, 797, true}, {3, 984, false},  {3, 1319, false}, {3, 1780, true},
    }};
    static constexpr std::array<Tap, 20> rightTaps{{
        {0, 608, true},  {0, 939, true}, {0, 1303, false}, {0, 1540, false}, {0, 1588, true},
        {1, 650, true},  {1, 794, true}, {1, 1155, true},  {1, 1158, true},  {1, 1781, true},
        {2, 576, false}, {2, 703, true}, {2, 1095, false}, {2, 1700, false}, {2, 1853, false},
        {3, 670, false}, {3, 823, true}, {3, 1316, false}, {3, 1345, false}, {3, 1806, true},
    }};
    static constexpr double tapGain = 0.29886218862027125;

private:
    void clearMemories();
    /** How run stores: unquantised, with the truncating quantiser, or with another rounding rule. */
    template <Storage storage> void run (const float* in, float* outL, float* outR, int n);
    /** run in AVX2's lanes, for the wide paths. */
    template <Storage storage> void runAvx2 (const float* in, float* outL, float* outR, int n);
    /** runAvx2 with eight neighbouring samples to an AVX-512 register, for the avx512 path. */
    template <Storage storage> void runAvx512 (const float* in, float* outL, float* outR, int n);
};
} // namespace sv::dsp
