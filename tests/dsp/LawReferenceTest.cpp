/*
 * Compares the C++ decay laws and tables with the numbers a Python script prints, one line per
 * table or lever setting. reference() writes the settings to a temporary file, runs the script,
 * sorts its output by the first word and keeps the result for later calls. casesOf() checks the
 * shape of that result, so that the law tests can walk each row with fixed offsets. Those tests
 * feed a row's own lf, rt and hf to the C++ side and compare the numbers that follow.
 */
#include "dsp/DecayLaw.h"
#include "dsp/ECore.h"
#include "dsp/ETables.h"
#include "dsp/MLCore.h"
#include "dsp/MLTables.h"
#include "dsp/SCore.h"
#include "dsp/SCoreTables.h"
#include "params/Levers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <unistd.h>
#endif

// The Python references of the laws (tools/*law_reference.py, the S law of
// tools/gen_score_test_data.py) and their tables (tools/law_tables.py and the generators) against
// the C++ code: the hand-written tables exactly, the generated headers as their generators write
// them now, and the laws over every lever setting of S, M, L and E and between. Runs
// tools/check_laws.py with python3. The Windows build runs its tests under Wine, without
// python3: there this cross-check is left to the Linux builds.

#if !defined(_WIN32)
namespace
{
using sv::dsp::ECore;
using sv::dsp::MLCore;
using sv::dsp::SCore;
using sv::dsp::Settings;
using sv::params::Program;

struct Reference
{
    std::vector<std::string> problems; ///< stale generated files, or a script that failed
    std::map<std::string, std::vector<double>> tables;
    std::vector<std::vector<double>> laws[4]; ///< by core S, M, L, E: lf, rt, hf, then the values
};

// These names are also the first words of the script's result lines, and their order gives the
// index into Reference::laws. For M and L the indexes 1 and 2 double as the program numbers handed
// to MLCore.
constexpr const char* coreNames[4]{"S", "M", "L", "E"};

// Returns one flat list of lf, rt, hf triples, so readers step by three. After the lever grid come
// 7 x 9 x 6 = 378 geometrically spaced points: lf from 0.05 to 2.5, rt from 0.15 to 30 and hf from
// 0.003 to 1.5.
std::vector<double> settingsOf (int core)
{
    const auto& rtSteps = core == 0   ? sv::params::rtStepsS
                          : core == 1 ? sv::params::rtStepsM
                          : core == 2 ? sv::params::rtStepsL
                                      : sv::params::rtStepsE;
    std::vector<double> out;
    for (double lf : sv::params::lfStepsX)
        for (double rt : rtSteps)
            for (int h = 0; h < 10; ++h)
                out.insert (out.end(), {lf, rt, (h + 1) * 0.1});
    // Between and beyond the steps, within the range where the references' functions are defined.
    for (int i = 0; i < 7; ++i)
        for (int j = 0; j < 9; ++j)
            for (int h = 0; h < 6; ++h)
                out.insert (out.end(), {0.05 * std::pow (50.0, i / 6.0), 0.15 * std::pow (200.0, j / 8.0),
                                        0.003 * std::pow (500.0, h / 5.0)});
    return out;
}

/** Runs the Python side for the settings of one core (none for -1), once per test program. */
const Reference& reference (int only = -1)
{
    static std::map<int, Reference> results;
    if (const auto found = results.find (only); found != results.end())
        return found->second;
    // The entry exists before the run, so a failed run is kept as well: the script is not started
    // again and later callers get the same problem text. References into a std::map stay valid
    // when entries for other cores are added.
    auto& r = results[only];

    // ctest runs the tests side by side, each in a process of its own.
    const std::string settingsPath =
        testing::TempDir() + "law_reference_" + std::to_string (getpid()) + "_" + std::to_string (only) + ".txt";
    {
        // The enclosing block closes the file, and so flushes it, before the script opens it. For
        // -1 the file stays empty.
        std::ofstream file (settingsPath);
        char text[128];
        if (only >= 0)
        {
            const auto s = settingsOf (only);
            for (size_t i = 0; i < s.size(); i += 3)
            {
                // 17 significant digits bring a double back exactly, so both sides compute from
                // the same setting.
                std::snprintf (text, sizeof text, "%s %.17g %.17g %.17g\n", coreNames[only], s[i], s[i + 1], s[i + 2]);
                file << text;
            }
        }
    }
    // Error output joins the normal output, so a Python traceback ends up in the failure message.
    const std::string command =
        std::string ("python3 '") + SV_SOURCE_DIR + "/tools/check_laws.py' '" + settingsPath + "' 2>&1";
    std::string output;
    // Stays -1 if popen fails, which the check below then reports like a failed script.
    int status = -1;
    if (FILE* pipe = popen (command.c_str(), "r"))
    {
        char buffer[4096];
        size_t got;
        while ((got = std::fread (buffer, 1, sizeof buffer, pipe)) > 0)
            output.append (buffer, got);
        status = pclose (pipe);
    }
    // Removed before the status is looked at, so a failed run leaves no file behind either.
    std::remove (settingsPath.c_str());
    if (status != 0)
    {
        r.problems.push_back ("tools/check_laws.py did not run to its end:\n" + output);
        return r;
    }

    std::istringstream lines (output);
    std::string line;
    while (std::getline (lines, line))
    {
        // A line begins with "stale", "table" or a core name. Other lines match no branch and are
        // dropped.
        std::istringstream words (line);
        std::string head, name, word;
        words >> head;
        if (head == "stale")
        {
            words >> name;
            r.problems.push_back (name + " is not what its generator writes now: regenerate it (tools/)");
            continue;
        }
        if (head == "table")
            words >> name;
        std::vector<double> values;
        while (words >> word)
            values.push_back (std::strtod (word.c_str(), nullptr));
        if (head == "table")
            r.tables[name] = values;
        for (int core = 0; core < 4; ++core)
            if (head == coreNames[core])
                r.laws[core].push_back (values);
    }
    return r;
}

// The ASSERTs return from this function only, so one missing or wrongly sized table does not keep
// the caller from checking the rest. Single constants are passed as arrays of one element.
template <typename Array> void expectTable (const std::string& name, const Array& cpp)
{
    const auto& tables = reference().tables;
    const auto found = tables.find (name);
    ASSERT_NE (found, tables.end()) << name;
    ASSERT_EQ (found->second.size(), cpp.size()) << name;
    for (size_t i = 0; i < cpp.size(); ++i)
        EXPECT_EQ (found->second[i], (double)cpp[i]) << name << "[" << i << "]";
}

/** A coefficient as close as two evaluations of one formula get: the references are written
    from the law's formulas, not in the C++ code's order of operations. */
bool close (double a, double b) { return std::abs (a - b) <= 1e-12 * std::max (1.0, std::abs (b)); }

// The tolerance is absolute up to magnitude 1 and relative above it: 1e-12 for 0.5, 2e-11 for 20.
// A NaN on either side fails. The macro evaluates its arguments more than once, so they must have
// no side effects.
#define EXPECT_CLOSE(cpp, python) EXPECT_TRUE (close (cpp, python)) << #cpp << " = " << (cpp) << ", Python " << (python)

/** The reference's results for one core: per setting lf, rt and hf, then `values` numbers. */
std::vector<std::vector<double>> casesOf (int core, size_t values)
{
    const auto& cases = reference (core).laws[core];
    for (const auto& problem : reference (core).problems)
        ADD_FAILURE() << problem;
    EXPECT_EQ (cases.size() * 3, settingsOf (core).size()) << coreNames[core];
    // One row of the wrong width empties the whole result, because the callers' offsets would read
    // wrong numbers or run past its end.
    for (const auto& c : cases)
        if (c.size() != 3 + values)
        {
            ADD_FAILURE() << coreNames[core] << ": " << c.size() - 3 << " values, not " << values;
            return {};
        }
    return cases;
}
} // namespace

TEST (LawReference, GeneratedFilesAreWhatTheirGeneratorsWrite)
{
    // Without a core the script gets no settings, so this run yields only the problems and the
    // tables.
    for (const auto& problem : reference().problems)
        ADD_FAILURE() << problem;
}

TEST (LawReference, TablesAgreeWithThePythonCopies)
{
    namespace e = sv::dsp::gen::e;
    expectTable ("DEVICE_RATE", std::array<double, 1>{sv::dsp::deviceRate});
    expectTable ("LAW_LF", e::lawLf);
    expectTable ("LAW_LF_HI", e::lawLf_hi);
    expectTable ("LAW_LF_DC", e::lawLf_dc);
    expectTable ("LAW_LF_K", e::lawLf_k);
    expectTable ("POLE_KNOTS", e::poleKnots);
    expectTable ("POLE_CURVE", e::poleCurve);
    expectTable ("E_LOOP_LENGTH", e::loopLength);
    expectTable ("E_SHELF_POLE", std::array<double, 1>{sv::dsp::decay::shelfPole});
    expectTable ("ML_DAMPING", sv::dsp::gen::ml::dampingTable);
    for (bool isLong : {false, true})
    {
        const auto& t = MLCore::tables (isLong);
        const std::string key = isLong ? "L" : "M";
        expectTable (key + "_LINE_DELAY", t.lineDelay);
        expectTable (key + "_HF_FACTOR", std::array<double, 1>{(double)t.hfFactor});
        expectTable (key + "_RT_STEPS", std::vector<double> (t.rtSteps.begin(), t.rtSteps.end()));
        expectTable (key + "_HF_STEPS", std::vector<double> (t.hfSteps.begin(), t.hfSteps.end()));
        expectTable (key + "_DAMPING_STEP", std::vector<double> (t.dampingStep.begin(), t.dampingStep.end()));
    }
    expectTable ("S_RT_STEPS", sv::dsp::gen::s::rtSteps);
    expectTable ("S_HF_STEPS", sv::dsp::gen::s::hfSteps);
    expectTable ("S_LOOP_DELAY", sv::dsp::gen::s::loopDelay);
}

TEST (LawReference, SLawAgreesWithThePythonReference)
{
    SCore core;
    // A cell takes 20 numbers: gain, count, then three sections of b0, b1 and a1, first plain and
    // then for 16 bits. Four cells and two closing values make 82, after the three settings.
    for (const auto& c : casesOf (0, 4 * (2 + 9 + 9) + 2))
    {
        SCOPED_TRACE (testing::Message() << "lf " << c[0] << " rt " << c[1] << " hf " << c[2]);
        const auto coefs = SCore::law (c[0], c[1], c[2]);
        Settings s;
        s.lf = c[0];
        s.rt = c[1];
        s.hf = c[2];
        // The plain coefficients come from the static law(); the 16-bit set and the node gain are
        // read from a core that has taken the same settings.
        core.setSettings (s);
        size_t k = 3;
        for (size_t i = 0; i < 4; ++i)
        {
            const auto& cell = coefs.cells[i];
            EXPECT_CLOSE (cell.gain, c[k]);
            EXPECT_EQ (cell.count, (int)c[k + 1]);
            k += 2;
            for (const auto& section : cell.sections)
            {
                EXPECT_CLOSE (section.b0, c[k]);
                EXPECT_CLOSE (section.b1, c[k + 1]);
                EXPECT_CLOSE (section.a1, c[k + 2]);
                k += 3;
            }
            for (const auto& section : core.coefs16.cells[i].sections)
            {
                // The reference holds these as counts of 1/32768. Scaling by a power of two adds
                // no rounding, so they can be compared exactly.
                EXPECT_EQ (section.b0 * 32768.0, c[k]);
                EXPECT_EQ (section.b1 * 32768.0, c[k + 1]);
                EXPECT_EQ (section.a1 * 32768.0, c[k + 2]);
                k += 3;
            }
        }
        EXPECT_EQ (coefs.ap3Frac, c[k]);
        EXPECT_TRUE (std::abs (core.nodeGain[1] - c[k + 1]) <= 1e-9 * c[k + 1]) << core.nodeGain[1] << " " << c[k + 1];
        // Stops after the first setting with a failure instead of repeating it for hundreds more.
        // Problems already reported by casesOf() count here too.
        if (HasFailure())
            return;
    }
}

TEST (LawReference, MLLawAgreesWithThePythonReference)
{
    for (int program : {1, 2})
    {
        MLCore core (program);
        for (const auto& c : casesOf (program, 4 * 3 + 2))
        {
            SCOPED_TRACE (testing::Message()
                          << "program " << program << " lf " << c[0] << " rt " << c[1] << " hf " << c[2]);
            const auto coefs = MLCore::law (program == 2 ? Program::L : Program::M, c[0], c[1], c[2]);
            for (size_t i = 0; i < 4; ++i)
            {
                // Loop i starts at 3 + 3i, so loop 3 reads c[12] to c[14], with the damping at 15
                // and the node gain at 16.
                EXPECT_CLOSE (coefs.loops[i].gain, c[3 + 3 * i]);
                EXPECT_CLOSE (coefs.loops[i].shelf, c[4 + 3 * i]);
                EXPECT_CLOSE (coefs.loops[i].pole, c[5 + 3 * i]);
            }
            EXPECT_EQ (coefs.damping, c[15]);
            // The node gain is not part of law()'s result; it is read from the core once the
            // coefficients are applied.
            core.applyCoefs (coefs);
            EXPECT_TRUE (std::abs (core.nodeGain[1] - c[16]) <= 1e-9 * c[16]) << core.nodeGain[1] << " " << c[16];
            if (HasFailure())
                return;
        }
    }
}

TEST (LawReference, ELawAgreesWithThePythonReference)
{
    ECore core;
    for (const auto& c : casesOf (3, 3 * 6))
    {
        SCOPED_TRACE (testing::Message() << "lf " << c[0] << " rt " << c[1] << " hf " << c[2]);
        Settings s;
        s.program = 3;
        s.lf = c[0];
        s.rt = c[1];
        s.hf = c[2];
        core.setSettings (s);
        for (size_t i = 0; i < 3; ++i)
        {
            // Six numbers per loop after the three settings: loop 2 covers c[15] to c[20], the end
            // of the row. The node gains of the three loops sit at indexes 3 to 5.
            const double* r = &c[3 + 6 * i];
            EXPECT_CLOSE (core.loopFilter[i].n0, r[0]);
            EXPECT_CLOSE (core.loopFilter[i].n1, r[1]);
            EXPECT_CLOSE (core.loopFilter[i].a, r[2]);
            EXPECT_CLOSE (core.loopFilter[i].b, r[3]);
            EXPECT_CLOSE (core.loopCascade[i].u, r[4]);
            EXPECT_TRUE (std::abs (core.nodeGain[3 + i] - r[5]) <= 1e-9 * r[5]) << core.nodeGain[3 + i] << " " << r[5];
        }
        if (HasFailure())
            return;
    }
}
#endif
