#pragma once

#include <array>
#include <cstdint>

/** Tables of program E. The LF law and the HF pole curve also serve the S and M/L cores, through
    dsp/DecayLaw.h. tools/law_tables.py holds the Python copy of those two, and
    tests/dsp/LawReferenceTest.cpp checks that both say the same. */
namespace sv::dsp::gen::e
{
inline constexpr std::array<std::int32_t, 3> loopLength { 2215, 2507, 2776 };
inline constexpr std::array<std::int32_t, 3> staticReadDelay { 2223, 805, 1802 };
inline constexpr std::array<double, 3> staticReadGain { 0.33298906056049404, 0.4095579759500827,
                                                        -0.40765573568928287 };

/** LF knots of the decay law, with the law's values at each knot. */
inline constexpr std::array<double, 4> lawLf { 0.1, 0.4, 1.0, 2.0 };
inline constexpr std::array<double, 4> lawLf_hi { 1.2783508116981972, 1.093372780354935, 0.9998194025464138,
                                                  0.9581847990316312 };
inline constexpr std::array<double, 4> lawLf_dc { 0.1316968735558009, 0.4117976095296744, 1.0,
                                                  1.9472063351128865 };
inline constexpr std::array<double, 4> lawLf_k { 0.9157226895053105, 0.9349017560487375, 0.9670420914598243,
                                                 0.9868520298244732 };

/** HF pole curve: the damping pole wanted (knots) to the one-pole coefficient that gives it. */
inline constexpr std::array<double, 12> poleKnots { 0.0,  0.15, 0.25, 0.35, 0.45, 0.55,
                                                    0.62, 0.68, 0.74, 0.78, 0.81, 0.837 };
inline constexpr std::array<double, 12> poleCurve {
    -0.0016495078469104115, 0.14998737390957562, 0.25195983818089585, 0.352527826662676,
    0.4497657370075301,     0.5469861301116571,  0.618157806375804,   0.6845222835753436,
    0.7558718504867115,     0.804547790130373,   0.8353203262787443,  0.8518362812701996
};

/** A read of a loop line whose delay follows a slow triangle of +-32 samples. */
struct MovingTap
{
    std::int32_t centre;
    std::int32_t line;
    bool pair; ///< reads the sample one older for the left lane
    double gainRight;
    double gainLeft;
    double initialPhase;
    double increment;
};

inline constexpr std::array<MovingTap, 9> movingTaps { {
    { 641, 0, false, 0.28353676014298984, -0.3274641145782631, 0.04097352393619469, 1.6140823665308018e-05 },
    { 1205, 2, false, 0.32190681731769205, -0.29912759621890056, 0.8132702392002724, 1.0830508417792572e-05 },
    { 1416, 1, true, -0.30448415235133797, -0.34427301380856484, 0.6066357757671799, 2.9622541214727835e-05 },
    { 1462, 0, false, -0.27178373832287217, 0.33170333654345613, 0.5436249914654229, 2.5779981432665732e-05 },
    { 1879, 0, true, 0.3024689960643335, 0.3245310241815971, 0.8158535541215322, 3.0090478992613278e-05 },
    { 2086, 1, false, -0.30523105702601505, 0.33773767670944016, 0.8574042765875693, 1.0541378976692651e-05 },
    { 2392, 2, true, 0.3237742641236318, 0.34617370688039734, 0.7296554464299441, 1.1188177877540368e-05 },
    { 2550, 1, false, -0.23373178458820187, 0.26647776148993213, 0.8631789223498866, 1.4167090748159406e-05 },
    { 2814, 2, false, 0.2684209273340573, -0.2888303943383309, 0.2997118905373848, 2.1837272077747936e-05 },
} };
} // namespace sv::dsp::gen::e
