#pragma once

#include "dsp/DecayLaw.h"
#include "dsp/ProgramCore.h"
#include "params/Program.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace sv::dsp
{
/** Programs M and L, the medium and long reverbs: an input ring with four cluster taps per
    side, three all-pass diffusers, four delay lines in a slowly rotating 1/sqrt 2 butterfly
    matrix with a loop gain, low shelf and lowpass per line, twenty signed taps per side and
    a short output kernel. One class, two table sets. */
class MLCore final : public ProgramCore
{
public:
    /** The delay lengths, taps, kernel and law steps of one program. */
    struct TableSet
    {
        std::array<std::int32_t, 4> lineDelay;
        std::int32_t hfFactor;
        std::array<std::int32_t, 3> diffuserDelay;
        std::array<std::int32_t, 4> clusterLDelay;
        std::array<std::int32_t, 4> clusterLSign;
        std::array<std::int32_t, 4> clusterRDelay;
        std::array<std::int32_t, 4> clusterRSign;
        std::array<std::int32_t, 20> tapLDelay;
        std::array<std::int32_t, 20> tapRDelay;
        std::array<std::int32_t, 20> tapLSign;
        std::array<std::int32_t, 20> tapRSign;
        std::array<std::int32_t, 20> tapLLoop;
        std::array<std::int32_t, 20> tapRLoop;
        std::span<const double> kernel;
        std::span<const double> rtSteps;
        std::span<const double> hfSteps;
        std::span<const std::int32_t> dampingStep; ///< indexed by RT step * 5 + HF step
    };

    struct Loop
    {
        double gain = 1.0;  ///< loop gain
        double shelf = 1.0; ///< DC gain of the low shelf
        double pole = 0.0;  ///< pole of the one-pole lowpass, 0 for none
    };

    /** The law's result. */
    struct Coefs
    {
        std::array<Loop, 4> loops{};
        double damping = 0.0;
    };

    /** A loop's filter as one second-order section (transposed direct form II). */
    struct Biquad
    {
        double n0 = 0.0, n1 = 0.0, a1 = 0.0, a2 = 0.0, s1 = 0.0, s2 = 0.0;
    };

    /** A loop's filter as shelf then lowpass, each of first order. */
    struct Cascade
    {
        double c0 = 0.0, c1 = 0.0, p = 0.0, u = 0.0, y1 = 0.0;
    };

    /** A loop's last input, last output and the output before it. */
    struct History
    {
        double x1 = 0.0, y1 = 0.0, y2 = 0.0;
    };

    static constexpr int lineSize = 8192;
    /** Each line is followed by copies of its first samples, so that neighbouring taps read as one run. */
    static constexpr int linePadding = 7;
    static constexpr int lineStride = lineSize + linePadding;
    static constexpr int diffuserSize = 1024;
    static constexpr int inputRingSize = 2048;
    static constexpr int outHistorySize = 64;
    /** Pole of the loops' low shelf. */
    static constexpr double shelfPole = decay::shelfPole;
    /** The all-pass coefficient and the butterfly scale. */
    static constexpr double g = 0.7071067811865475;
    static constexpr double diffuserNodeGain = 0.29289321881345254;

    /** Program 2 makes the L instance, any other the M instance. */
    explicit MLCore (int program);

    void prepare() override;
    void reset() override;
    void setSettings (const Settings& settings) override;
    void process (const float* in, float* outL, float* outR, int n) override;

    /** The coefficient law: LF multiplier, RT seconds and HF ratio to the four loops. */
    static Coefs law (sv::params::Program program, double lf, double rt, double hf);
    /** Installs a coefficient set and the storage gains that follow from it. */
    void applyCoefs (const Coefs& c);
    /** The M set (false) or the L set (true). */
    static const TableSet& tables (bool isLong);

    bool isLong = false;
    double lf = 1.0;
    double rt = 1.0;
    double hf = 0.9;
    double amplGain = 80.0 / 90.0;
    double loopOutGain = 1.0;
    std::array<Loop, 4> coefs{};
    double damping = 0.0;             ///< fraction of the third diffuser's extra sample of delay
    std::array<Biquad, 4> biquad{};   ///< used while the 16-bit switch is off
    std::array<Cascade, 4> cascade{}; ///< used while the switch is on
    std::array<History, 4> history{}; ///< kept in both modes
    std::vector<float> lines;         ///< line k at k * lineStride
    std::vector<float> diffuser1;
    std::vector<float> diffuser2;
    std::vector<float> diffuser3;
    std::vector<float> inputRing;
    std::vector<double> outHistoryL; ///< each value at i and i + 64, so the kernel reads one run
    std::vector<double> outHistoryR;
    std::int32_t writePos = 0; ///< wraps at lineSize, a multiple of every memory's size
    bool oscRunning = false;
    double oscSin = 0.0;
    double oscCos = 1.0;
    double oscAngle = 0.0;
    double oscStepSin = 0.0001977370763161125; ///< sin and cos of 2 pi 0.83 Hz / deviceRate
    double oscStepCos = 0.9999999804500241;

private:
    /** How run stores: unquantised, with the truncating quantiser, or with another rounding rule. */
    template <Storage storage, bool longSet> void run (const float* in, float* outL, float* outR, int n);
    /** run in AVX2's lanes, for the wide paths. */
    template <Storage storage, bool longSet> void runAvx2 (const float* in, float* outL, float* outR, int n);
    /** runAvx2 with eight neighbouring samples to an AVX-512 register, for the avx512 path. */
    template <Storage storage, bool longSet> void runAvx512 (const float* in, float* outL, float* outR, int n);
};
} // namespace sv::dsp
