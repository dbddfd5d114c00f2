#pragma once

// Kept free of JUCE: plain tables and arithmetic the audio thread uses.

#include "params/Program.h"

#include <array>

namespace sv::params
{
/** The six levers, in the order of their parameters. */
enum class Joy : int
{
    Lowpass = 0,
    Delay = 1,
    Ampl = 2,
    LF = 3,
    RT = 4,
    HF = 5
};

inline constexpr int joyCount = 6;

/** Lowpass cutoff by step, in kHz; the top step (12) means no lowpass. */
inline constexpr std::array<double, 8> lowpassStepsKHz{2.0, 3.0, 4.0, 5.0, 6.0, 8.0, 10.0, 12.0};

/** LF multiplier by step in S, M, L and E. */
inline constexpr std::array<double, 16> lfStepsX{0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8,
                                                 0.9, 1.0, 1.1, 1.2, 1.3, 1.5, 1.8, 2.0};

/** Early RT by LF step in N, in seconds. */
inline constexpr std::array<double, 16> nEarlySteps{-3.0, -2.0, -1.0, -0.7, -0.5, -0.2, 0.1, 0.2,
                                                    0.3,  0.5,  0.7,  1.0,  1.5,  2.0,  3.0, 10.0};

/** Decay time by RT step, in seconds, one table per program (N has none). */
inline constexpr std::array<double, 16> rtStepsS{0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9,
                                                 1.0, 1.2, 1.4, 1.6, 1.8, 2.0, 2.2, 2.5};
inline constexpr std::array<double, 16> rtStepsM{0.5, 0.6, 0.7, 0.8, 0.9, 1.0, 1.2, 1.3,
                                                 1.5, 1.8, 2.2, 2.6, 3.0, 3.5, 4.0, 5.0};
inline constexpr std::array<double, 16> rtStepsL{2.0, 2.2, 2.6, 3.1,  3.6,  4.0,  4.5,  5.2,
                                                 6.0, 6.9, 8.0, 10.0, 12.0, 15.0, 17.0, 20.0};
inline constexpr std::array<double, 16> rtStepsE{0.4, 0.6, 0.8, 1.0, 1.2, 1.5, 1.8, 2.0,
                                                 2.2, 2.5, 2.8, 3.0, 3.3, 3.6, 4.0, 4.5};

using RtTable = std::array<double, 16>;

/** Worth of one amplitude step: percent in S, M, L and E, seconds of span in N. */
inline constexpr double amplStepPercent = 10.0;
inline constexpr double amplStepSecondsN = 0.05;

/** Parameter ID of a lever ("lowpass", "delay", "ampl", "lf", "rt", "hf"). */
const char* joyId (Joy joy) noexcept;
/** Highest step of a lever's parameter. */
int joyMaxStep (Joy joy) noexcept;
/** Default step of a lever's parameter. */
int joyDefaultStep (Joy joy) noexcept;
/** Highest usable step of a lever in a program: HF stops at 9 outside N. */
int joyMaxStepFor (Program program, Joy joy) noexcept;
/** A step clamped to 0..joyMaxStepFor. */
int clampStep (Program program, Joy joy, int step) noexcept;

/** The RT table of a program; S's for S and for any value without one. */
const RtTable& rtStepsFor (Program program) noexcept;

/** What a (clamped) step is worth in a program, in the lever's unit there; 0 for RT in N. */
double stepValue (Program program, Joy joy, int step) noexcept;

/** The step whose value lies nearest x (by ratio for RT outside N); ties go to the lower step. */
int nearestStep (Program program, Joy joy, double x) noexcept;

/** Result of matching a typed value to a lever step. */
struct StepMatch
{
    bool found = false;
    int step = 0;
};

/** Matches a typed value to a step: exact (within 1e-4) for every lever but RT, which snaps
    any value inside the program's RT range; nothing for RT in N or a non-finite value. */
StepMatch snapToStep (Program program, Joy joy, double x) noexcept;
} // namespace sv::params
