/*
 * Maps lever steps to their values in each program and typed values back to steps. stepValue is
 * the base: nearestStep and snapToStep search by calling it for each usable step, so both follow
 * its tables and formulas.
 */
#include "params/Levers.h"

#include <algorithm>
#include <cmath>

namespace sv::params
{
namespace
{
// Clamping keeps the table lookups in bounds even for a Joy cast from a stray integer.
int joyIndex (Joy joy) noexcept { return std::clamp (static_cast<int> (joy), 0, joyCount - 1); }
} // namespace

const char* joyId (Joy joy) noexcept
{
    static constexpr std::array<const char*, joyCount> ids{"lowpass", "delay", "ampl", "lf", "rt", "hf"};
    return ids[(size_t)joyIndex (joy)];
}

int joyMaxStep (Joy joy) noexcept
{
    static constexpr std::array<int, joyCount> maxima{7, 999, 10, 15, 15, 10};
    return maxima[(size_t)joyIndex (joy)];
}

int joyDefaultStep (Joy joy) noexcept
{
    static constexpr std::array<int, joyCount> defaults{7, 10, 8, 9, 8, 8};
    return defaults[(size_t)joyIndex (joy)];
}

int joyMaxStepFor (Program program, Joy joy) noexcept
{
    // Step 10 exists for N, where it is worth 2.0; elsewhere HF ends at step 9, worth 1.0.
    if (joy == Joy::HF && program != Program::N)
        return 9;
    return joyMaxStep (joy);
}

int clampStep (Program program, Joy joy, int step) noexcept
{
    return std::clamp (step, 0, joyMaxStepFor (program, joy));
}

const RtTable& rtStepsFor (Program program) noexcept
{
    switch (program)
    {
    case Program::M:
        return rtStepsM;
    case Program::L:
        return rtStepsL;
    case Program::E:
        return rtStepsE;
    default:
        return rtStepsS;
    }
}

double stepValue (Program program, Joy joy, int step) noexcept
{
    // The clamp must come before the table lookups, which do not check their index.
    const auto s = clampStep (program, joy, step);
    const auto i = (size_t)s;
    const bool n = program == Program::N;

    switch (joy)
    {
    case Joy::Lowpass:
        return lowpassStepsKHz[i];
    case Joy::Delay:
        return (double)s;
    case Joy::Ampl:
        return (double)s * (n ? amplStepSecondsN : amplStepPercent);
    case Joy::LF:
        return n ? nEarlySteps[i] : lfStepsX[i];
    case Joy::RT:
        return n ? 0.0 : rtStepsFor (program)[i];
    case Joy::HF:
        return n ? (double)s * 0.2 : (double)(s + 1) * 0.1;
    }
    return 0.0;
}

int nearestStep (Program program, Joy joy, double x) noexcept
{
    // The ratio suits the widening RT steps: in L, 18.45 goes to 20 rather than 17, though 17 is
    // closer by difference. The logarithm needs x above 0.
    const bool byRatio = joy == Joy::RT && program != Program::N && x > 0.0;
    const auto distance = [&] (int s)
    {
        const auto v = stepValue (program, joy, s);
        return byRatio ? std::abs (std::log (v / x)) : std::abs (v - x);
    };

    int best = 0;
    auto bestDistance = distance (0);
    for (int s = 1; s <= joyMaxStepFor (program, joy); ++s)
    {
        const auto d = distance (s);
        // Strictly less, so the lower step keeps a tie.
        if (d < bestDistance)
        {
            best = s;
            bestDistance = d;
        }
    }
    return best;
}

StepMatch snapToStep (Program program, Joy joy, double x) noexcept
{
    if (!std::isfinite (x))
        return {};

    if (joy == Joy::RT)
    {
        if (program == Program::N)
            return {};
        const auto& table = rtStepsFor (program);
        // Outside the table a value is refused, not pulled to the end: 2.6 in S fails because the
        // table stops at 2.5.
        if (x < table.front() - 1e-9 || x > table.back() + 1e-9)
            return {};
        return {true, nearestStep (program, joy, x)};
    }

    // Computed values are rarely exact: 3 * 0.1 is not quite 0.3 in doubles, hence the tolerance.
    for (int s = 0; s <= joyMaxStepFor (program, joy); ++s)
        if (std::abs (stepValue (program, joy, s) - x) <= 1e-4)
            return {true, s};
    return {};
}
} // namespace sv::params
