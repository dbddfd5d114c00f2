#include "dsp/MLCore.h"

#include "dsp/MLTables.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sv::dsp
{
namespace
{
namespace ml = gen::ml;

constexpr MLCore::TableSet tm{
    ml::m::lineDelay,     ml::m::hfFactor,     ml::m::diffuserDelay, ml::m::clusterLDelay, ml::m::clusterLSign,
    ml::m::clusterRDelay, ml::m::clusterRSign, ml::m::tapLDelay,     ml::m::tapRDelay,     ml::tapLSign,
    ml::tapRSign,         ml::tapLLoop,        ml::tapRLoop,         ml::m::kernel,        ml::m::rtSteps,
    ml::m::hfSteps,       ml::m::dampingStep,
};

constexpr MLCore::TableSet tl{
    ml::l::lineDelay,     ml::l::hfFactor,     ml::l::diffuserDelay, ml::l::clusterLDelay, ml::l::clusterLSign,
    ml::l::clusterRDelay, ml::l::clusterRSign, ml::l::tapLDelay,     ml::l::tapRDelay,     ml::tapLSign,
    ml::tapRSign,         ml::tapLLoop,        ml::tapRLoop,         ml::l::kernel,        ml::l::rtSteps,
    ml::l::hfSteps,       ml::l::dampingStep,
};

static_assert (ml::m::kernel.size() <= MLCore::outHistorySize && ml::l::kernel.size() <= MLCore::outHistorySize);
static_assert (ml::m::dampingStep.size() == ml::m::rtSteps.size() * 5);
static_assert (ml::l::dampingStep.size() == ml::l::rtSteps.size() * 5);

constexpr double loopOutGainM = 0.29649947753396033;
constexpr double loopOutGainL = 0.2981350144470712;
constexpr double rotationDepth = 0.18384776310850237; // 0.13 sqrt 2 rad
constexpr double cos6400 = 0.046060390040852286;      // cos (2 pi 6400 Hz / deviceRate)

constexpr int lineMask = MLCore::lineSize - 1;
constexpr int diffuserMask = MLCore::diffuserSize - 1;
constexpr int ringMask = MLCore::inputRingSize - 1;
constexpr int historyMask = MLCore::outHistorySize - 1;

/** An LF law value: the knot's value on a knot, the end values outside, log-log in between. */
double lfLaw (double lf, const std::array<double, 4>& values)
{
    const auto& knots = ml::lawLf;
    for (size_t i = 0; i < knots.size(); ++i)
        if (lf == knots[i])
            return values[i];
    if (lf < knots.front())
        return values.front();
    if (lf > knots.back())
        return values.back();
    size_t i = 0;
    while (i + 2 < knots.size() && lf > knots[i + 1])
        ++i;
    const double t = (std::log (lf) - std::log (knots[i])) / (std::log (knots[i + 1]) - std::log (knots[i]));
    return std::exp (std::log (values[i]) + (std::log (values[i + 1]) - std::log (values[i])) * t);
}

double poleFromZ (double z)
{
    if (z >= 0.856)
        return 0.8465;
    if (z >= 0.837)
        return 0.8518362812701996;
    const auto& knots = ml::poleKnots;
    const auto& curve = ml::poleCurve;
    size_t i = 0;
    while (i + 2 < knots.size() && knots[i + 1] <= z)
        ++i;
    const double pole = curve[i] + (curve[i + 1] - curve[i]) * (z - knots[i]) / (knots[i + 1] - knots[i]);
    return std::max (pole, 0.0);
}

double atLeast (double v, double floor) { return v > floor ? v : floor; }
} // namespace

MLCore::MLCore (int program) : isLong (program == (int)sv::params::Program::L)
{
    applyCoefs (law (isLong ? sv::params::Program::L : sv::params::Program::M, 1.0, 1.0, 0.9));
}

const MLCore::TableSet& MLCore::tables (bool longSet) { return longSet ? tl : tm; }

MLCore::Coefs MLCore::law (sv::params::Program program, double lf, double rt, double hf)
{
    const auto& t = tables (program == sv::params::Program::L);
    lf = atLeast (lf, 0.001);
    rt = atLeast (rt, 0.001);
    hf = atLeast (hf, 0.001);

    Coefs c;

    size_t r = 0;
    for (size_t i = 1; i < t.rtSteps.size(); ++i)
        if (std::abs (std::log (rt / t.rtSteps[i])) < std::abs (std::log (rt / t.rtSteps[r])))
            r = i;
    size_t h = 0;
    for (size_t i = 1; i < t.hfSteps.size(); ++i)
        if (std::abs (hf - t.hfSteps[i]) < std::abs (hf - t.hfSteps[h]))
            h = i;
    c.damping = ml::dampingTable[(size_t)t.dampingStep[r * 5 + h]];

    const double hi = lfLaw (lf, ml::lawLf_hi);
    const double dc = lfLaw (lf, ml::lawLf_dc);
    const double k = lfLaw (lf, ml::lawLf_k);

    double o = std::max (t.hfFactor * 0.12 / rt, hf);
    if (program == sv::params::Program::L && rt < 2.6)
    {
        const double f = std::clamp (std::log (rt / 2.2) / std::log (2.6 / 2.2), 0.0, 1.0);
        o = std::max (o, std::pow (0.4, 1.0 - f) * std::pow (0.48 / 2.6, f));
    }

    const double rLf = hi * rt;
    const double a = 1.0 / (dc * rt) - 1.0 / rLf;

    for (size_t i = 0; i < 4; ++i)
    {
        auto& loop = c.loops[i];
        const double q = -3.0 * t.lineDelay[i] / deviceRate;
        loop.gain = std::pow (10.0, q / rLf);
        loop.shelf = std::pow (10.0, a * q);
        if (loop.gain * loop.shelf < 0.18)
        {
            loop.gain = loop.gain * std::pow (0.18 / (loop.gain * loop.shelf), -0.019);
            loop.shelf = 0.18 / loop.gain;
        }
        loop.pole = 0.0;
        if (o < 1.0)
        {
            const double e = std::pow (10.0, (1.0 / o - 1.0) * q / rt * k);
            if (e < 1.0)
            {
                const double d = std::min (0.999999, e * e);
                const double c0 = 1.0 - cos6400 * d;
                const double z = (c0 - std::sqrt (c0 * c0 - (1.0 - d) * (1.0 - d))) / (1.0 - d);
                loop.pole = poleFromZ (z);
            }
        }
    }
    return c;
}

void MLCore::applyCoefs (const Coefs& c)
{
    damping = c.damping;
    coefs = c.loops;

    double peak = 0.0;
    for (size_t i = 0; i < 4; ++i)
    {
        const double gain = c.loops[i].gain;
        const double s = c.loops[i].shelf;
        const double u = c.loops[i].pole;
        const double b0s = (s * 0.08311694066655917 + 1.9168830593334407) / 2.0;
        const double b1s = (s * 0.08311694066655917 - 1.9168830593334407) / 2.0;

        auto& b = biquad[i];
        b.n0 = gain * (1.0 - u) * b0s;
        b.n1 = gain * (1.0 - u) * b1s;
        b.a1 = -(u + shelfPole);
        b.a2 = u * shelfPole;

        auto& cs = cascade[i];
        cs.c0 = gain * b0s;
        cs.c1 = gain * b1s;
        cs.p = shelfPole;
        cs.u = u;

        for (int j = 0; j <= 32; ++j)
        {
            const double cw = std::cos (std::numbers::pi * j / 32.0);
            const double m = (cs.c0 * cs.c0 + cs.c1 * cs.c1 + 2.0 * cs.c0 * cs.c1 * cw) /
                             (1.84067454449265 - 1.8337661186668817 * cw) * ((1.0 - u) * (1.0 - u)) /
                             (1.0 + u * u - 2.0 * u * cw);
            peak = std::max (peak, m);
        }
    }
    setNodeGain (1, 0.5 * std::max (1e-6, 1.0 - std::sqrt (peak)));
    setNodeGain (0, diffuserNodeGain);
}

void MLCore::prepare()
{
    lines.assign ((size_t)lineStride * 4, 0.0f);
    diffuser1.assign (diffuserSize, 0.0f);
    diffuser2.assign (diffuserSize, 0.0f);
    diffuser3.assign (diffuserSize, 0.0f);
    inputRing.assign (inputRingSize, 0.0f);
    outHistoryL.assign (outHistorySize * 2, 0.0);
    outHistoryR.assign (outHistorySize * 2, 0.0);
    reset();
}

void MLCore::reset()
{
    for (auto* v : {&lines, &diffuser1, &diffuser2, &diffuser3, &inputRing})
        std::fill (v->begin(), v->end(), 0.0f);
    std::fill (outHistoryL.begin(), outHistoryL.end(), 0.0);
    std::fill (outHistoryR.begin(), outHistoryR.end(), 0.0);
    for (auto& b : biquad)
        b.s1 = b.s2 = 0.0;
    for (auto& c : cascade)
        c.y1 = 0.0;
    history.fill ({});
    writePos = 0;
    oscRunning = modulate;
    oscSin = 0.0;
    oscCos = 1.0;
    oscAngle = 0.0;
}

void MLCore::setSettings (const Settings& settings)
{
    lf = settings.lf;
    rt = settings.rt;
    hf = settings.hf;
    amplGain = 1.135 * settings.ampl / 90.0;
    loopOutGain = isLong ? loopOutGainL : loopOutGainM;

    const bool wasSixteenBit = sixteenBit;
    sixteenBit = settings.sixteenBit;
    applyCoefs (law (isLong ? sv::params::Program::L : sv::params::Program::M, settings.lf, settings.rt, settings.hf));

    if (wasSixteenBit != sixteenBit)
    {
        for (size_t i = 0; i < 4; ++i)
        {
            const auto& h = history[i];
            auto& b = biquad[i];
            b.s1 = b.n1 * h.x1 - b.a1 * h.y1 - b.a2 * h.y2;
            b.s2 = -b.a2 * h.y1;
            auto& c = cascade[i];
            c.y1 = c.u < 1.0 ? (h.y1 - c.u * h.y2) / (1.0 - c.u) : 0.0;
        }
    }
}

void MLCore::process (const float* in, float* outL, float* outR, int n)
{
    if (n <= 0)
        return;
    if (lines.empty())
    {
        std::fill (outL, outL + n, 0.0f);
        std::fill (outR, outR + n, 0.0f);
        return;
    }
    const auto runFor = [&]<bool longSet>()
    { withStorage ([&]<Storage storage>() { run<storage, longSet> (in, outL, outR, n); }); };
    if (isLong)
        runFor.template operator()<true>();
    else
        runFor.template operator()<false>();
}

template <MLCore::Storage storage, bool longSet> void MLCore::run (const float* in, float* outL, float* outR, int n)
{
    constexpr const TableSet& t = longSet ? tl : tm;
    const NodeScale diffuserScale = nodeScale[0];
    const NodeScale loopScale = nodeScale[1];
    const auto store = [this] (double v, int node, const NodeScale& scale) -> double
    {
        if constexpr (storage == Storage::truncated)
            return truncateToStep (v, scale);
        else if constexpr (storage == Storage::rounded)
            return quantise (v, node);
        else
            return v;
    };

    const int d1 = t.diffuserDelay[0];
    const int d2 = t.diffuserDelay[1];
    const int d3 = t.diffuserDelay[2];
    const double f = damping;
    const double fRest = 1.0 - f;
    const double ampl = amplGain;
    const double outGain = loopOutGain;
    const auto kernelLength = (int)t.kernel.size();
    const double* const kernel = t.kernel.data();
    float* const line[4] = {lines.data(), lines.data() + lineStride, lines.data() + 2 * lineStride,
                            lines.data() + 3 * lineStride};
    float* const ring = inputRing.data();
    float* const dif1 = diffuser1.data();
    float* const dif2 = diffuser2.data();
    float* const dif3 = diffuser3.data();

    // The signs as doubles, as the products with the taps' values use them.
    double clusterLSign[4], clusterRSign[4], tapLSign[20], tapRSign[20];
    for (size_t j = 0; j < 4; ++j)
    {
        clusterLSign[j] = t.clusterLSign[j];
        clusterRSign[j] = t.clusterRSign[j];
    }
    for (size_t j = 0; j < 20; ++j)
    {
        tapLSign[j] = t.tapLSign[j];
        tapRSign[j] = t.tapRSign[j];
    }

    // Each chunk runs in three passes over its samples (diffusers and clusters, loops, output
    // taps and kernel), so that the independent work of neighbouring samples overlaps; the
    // shortest output tap (480) is longer than a chunk.
    constexpr int chunk = 128;
    double diffused[chunk];
    double clusterL[chunk];
    double clusterR[chunk];
    // The kernel inputs: the outputs before the chunk, then the chunk's own.
    double historyL[outHistorySize + chunk];
    double historyR[outHistorySize + chunk];
    double outputL[chunk];
    double outputR[chunk];
    double cosPhis[chunk];
    double sinPhis[chunk];

    for (int start = 0; start < n; start += chunk)
    {
        const int count = std::min (chunk, n - start);
        const int first = writePos;

        // The rotation of this sample: the oscillator steps only while it runs.
        const auto rotation = [this] (double& cosPhi, double& sinPhi)
        {
            if (oscRunning)
            {
                const double s = oscSin * oscStepCos + oscCos * oscStepSin;
                const double c = oscCos * oscStepCos - oscSin * oscStepSin;
                const double norm = 1.5 - 0.5 * (s * s + c * c);
                oscSin = s * norm;
                oscCos = c * norm;
                const double phi = rotationDepth * oscSin;
                oscAngle = phi;
                const double p2 = phi * phi;
                cosPhi =
                    1.0 +
                    p2 * (-1.0 / 2.0 +
                          p2 * (1.0 / 24.0 + p2 * (-1.0 / 720.0 +
                                                   p2 * (1.0 / 40320.0 + p2 * (-1.0 / 3628800.0 + p2 / 479001600.0)))));
                sinPhi =
                    phi *
                    (1.0 + p2 * (-1.0 / 6.0 +
                                 p2 * (1.0 / 120.0 + p2 * (-1.0 / 5040.0 + p2 * (1.0 / 362880.0 - p2 / 39916800.0)))));
            }
        };
        // Each diffuser reads its own memory further back than it writes, so it runs as a pass of its own.
        for (int i = 0; i < count; ++i)
        {
            const int m = (first + i) & lineMask;
            const float xs = in[start + i];
            const double x = xs;
            ring[(size_t)(m & ringMask)] = xs;

            const double r1 = dif1[(size_t)((m - d1) & diffuserMask)];
            const double v1 = x - g * r1;
            dif1[(size_t)(m & diffuserMask)] = (float)store (v1, 0, diffuserScale);
            diffused[i] = r1 + g * v1;

            double cL = 0.0;
            double cR = 0.0;
            for (size_t j = 0; j < 4; ++j)
            {
                cL += clusterLSign[j] * (double)ring[(size_t)((m - t.clusterLDelay[j]) & ringMask)];
                cR += clusterRSign[j] * (double)ring[(size_t)((m - t.clusterRDelay[j]) & ringMask)];
            }
            clusterL[i] = cL;
            clusterR[i] = cR;

            // The rotations do not depend on the signal.
            cosPhis[i] = 1.0;
            sinPhis[i] = 0.0;
            rotation (cosPhis[i], sinPhis[i]);
        }
        for (int i = 0; i < count; ++i)
        {
            const int m = (first + i) & lineMask;
            const double r2 = dif2[(size_t)((m - d2) & diffuserMask)];
            const double v2 = diffused[i] - g * r2;
            dif2[(size_t)(m & diffuserMask)] = (float)store (v2, 0, diffuserScale);
            diffused[i] = r2 + g * v2;
        }
        for (int i = 0; i < count; ++i)
        {
            const int m = (first + i) & lineMask;
            const double r3 =
                f * dif3[(size_t)((m - d3 - 1) & diffuserMask)] + fRest * dif3[(size_t)((m - d3) & diffuserMask)];
            const double v3 = diffused[i] - g * r3;
            dif3[(size_t)(m & diffuserMask)] = (float)store (v3, 0, diffuserScale);
            diffused[i] = r3 + g * v3;
        }

#if defined(SV_SSE2)
        // Loops 0 and 1, and 2 and 3, as the two lanes of one pair each.
        if constexpr (storage != Storage::rounded)
        {
            const auto lanes = [] (double a, double b) { return _mm_setr_pd (a, b); };
            const __m128d reciprocal = _mm_set1_pd (loopScale.reciprocal);
            const __m128d step = _mm_set1_pd (loopScale.step);
            const __m128d gPair = _mm_set1_pd (g);
            const __m128d gSigned = lanes (g, -g);
            const Biquad& bq0 = biquad[0];
            const Biquad& bq1 = biquad[1];
            const Biquad& bq2 = biquad[2];
            const Biquad& bq3 = biquad[3];
            const Cascade& cs0 = cascade[0];
            const Cascade& cs1 = cascade[1];
            const Cascade& cs2 = cascade[2];
            const Cascade& cs3 = cascade[3];
            const __m128d n0A = lanes (bq0.n0, bq1.n0), n0B = lanes (bq2.n0, bq3.n0);
            const __m128d n1A = lanes (bq0.n1, bq1.n1), n1B = lanes (bq2.n1, bq3.n1);
            const __m128d a1A = lanes (bq0.a1, bq1.a1), a1B = lanes (bq2.a1, bq3.a1);
            const __m128d negA2A = lanes (-bq0.a2, -bq1.a2), negA2B = lanes (-bq2.a2, -bq3.a2);
            const __m128d c0A = lanes (cs0.c0, cs1.c0), c0B = lanes (cs2.c0, cs3.c0);
            const __m128d c1A = lanes (cs0.c1, cs1.c1), c1B = lanes (cs2.c1, cs3.c1);
            const __m128d pA = lanes (cs0.p, cs1.p), pB = lanes (cs2.p, cs3.p);
            const __m128d uA = lanes (cs0.u, cs1.u), uB = lanes (cs2.u, cs3.u);
            const __m128d restA = lanes (1.0 - cs0.u, 1.0 - cs1.u), restB = lanes (1.0 - cs2.u, 1.0 - cs3.u);
            __m128d s1A = lanes (bq0.s1, bq1.s1), s1B = lanes (bq2.s1, bq3.s1);
            __m128d s2A = lanes (bq0.s2, bq1.s2), s2B = lanes (bq2.s2, bq3.s2);
            __m128d yA = lanes (cs0.y1, cs1.y1), yB = lanes (cs2.y1, cs3.y1);
            __m128d x1A = lanes (history[0].x1, history[1].x1), x1B = lanes (history[2].x1, history[3].x1);
            __m128d hy1A = lanes (history[0].y1, history[1].y1), hy1B = lanes (history[2].y1, history[3].y1);
            __m128d hy2A = lanes (history[0].y2, history[1].y2), hy2B = lanes (history[2].y2, history[3].y2);

            if constexpr (storage == Storage::truncated)
            {
                // Skewed by one sample: step i runs the shelves of sample i and the rest of sample
                // i - 1, which are independent of each other.
                for (int i = 0; i <= count; ++i)
                {
                    if (i > 0)
                    {
                        const int j = i - 1;
                        const int m = (first + j) & lineMask;
                        const __m128d lA = truncateToStep2 (_mm_add_pd (_mm_mul_pd (restA, yA), _mm_mul_pd (uA, hy1A)),
                                                            reciprocal, step);
                        const __m128d lB = truncateToStep2 (_mm_add_pd (_mm_mul_pd (restB, yB), _mm_mul_pd (uB, hy1B)),
                                                            reciprocal, step);
                        hy2A = hy1A;
                        hy2B = hy1B;
                        hy1A = lA;
                        hy1B = lB;
                        const __m128d ps = _mm_mul_pd (gSigned, _mm_add_pd (lA, lB));
                        const __m128d qr = _mm_mul_pd (gPair, _mm_sub_pd (lA, lB));
                        const __m128d rp = _mm_shuffle_pd (qr, ps, 1);
                        const __m128d sq = _mm_shuffle_pd (ps, qr, 1);
                        const __m128d y3 = _mm_set1_pd (diffused[j]);
                        const __m128d c = _mm_set1_pd (cosPhis[j]);
                        const __m128d sn = _mm_set1_pd (sinPhis[j]);
                        const __m128d v01 = truncateToStep2 (
                            _mm_add_pd (_mm_add_pd (y3, _mm_mul_pd (rp, c)), _mm_mul_pd (sq, sn)), reciprocal, step);
                        const __m128d v23 = truncateToStep2 (
                            _mm_sub_pd (_mm_add_pd (y3, _mm_mul_pd (sq, c)), _mm_mul_pd (rp, sn)), reciprocal, step);
                        line[0][m] = (float)_mm_cvtsd_f64 (v01);
                        line[1][m] = (float)_mm_cvtsd_f64 (_mm_unpackhi_pd (v01, v01));
                        line[2][m] = (float)_mm_cvtsd_f64 (v23);
                        line[3][m] = (float)_mm_cvtsd_f64 (_mm_unpackhi_pd (v23, v23));
                    }
                    if (i < count)
                    {
                        const int m = (first + i) & lineMask;
                        const __m128d wA =
                            lanes (line[0][(m - t.lineDelay[0]) & lineMask], line[1][(m - t.lineDelay[1]) & lineMask]);
                        const __m128d wB =
                            lanes (line[2][(m - t.lineDelay[2]) & lineMask], line[3][(m - t.lineDelay[3]) & lineMask]);
                        yA = truncateToStep2 (
                            _mm_add_pd (_mm_add_pd (_mm_mul_pd (c0A, wA), _mm_mul_pd (c1A, x1A)), _mm_mul_pd (pA, yA)),
                            reciprocal, step);
                        yB = truncateToStep2 (
                            _mm_add_pd (_mm_add_pd (_mm_mul_pd (c0B, wB), _mm_mul_pd (c1B, x1B)), _mm_mul_pd (pB, yB)),
                            reciprocal, step);
                        x1A = wA;
                        x1B = wB;
                    }
                }
            }
            else
            {
                for (int i = 0; i < count; ++i)
                {
                    const int m = (first + i) & lineMask;
                    const __m128d wA =
                        lanes (line[0][(m - t.lineDelay[0]) & lineMask], line[1][(m - t.lineDelay[1]) & lineMask]);
                    const __m128d wB =
                        lanes (line[2][(m - t.lineDelay[2]) & lineMask], line[3][(m - t.lineDelay[3]) & lineMask]);
                    __m128d lA, lB;
                    if constexpr (storage == Storage::exact)
                    {
                        lA = _mm_add_pd (_mm_mul_pd (n0A, wA), s1A);
                        lB = _mm_add_pd (_mm_mul_pd (n0B, wB), s1B);
                        s1A = _mm_add_pd (_mm_sub_pd (_mm_mul_pd (n1A, wA), _mm_mul_pd (a1A, lA)), s2A);
                        s1B = _mm_add_pd (_mm_sub_pd (_mm_mul_pd (n1B, wB), _mm_mul_pd (a1B, lB)), s2B);
                        s2A = _mm_mul_pd (negA2A, lA);
                        s2B = _mm_mul_pd (negA2B, lB);
                    }
                    else
                    {
                        yA = truncateToStep2 (
                            _mm_add_pd (_mm_add_pd (_mm_mul_pd (c0A, wA), _mm_mul_pd (c1A, x1A)), _mm_mul_pd (pA, yA)),
                            reciprocal, step);
                        yB = truncateToStep2 (
                            _mm_add_pd (_mm_add_pd (_mm_mul_pd (c0B, wB), _mm_mul_pd (c1B, x1B)), _mm_mul_pd (pB, yB)),
                            reciprocal, step);
                        lA = truncateToStep2 (_mm_add_pd (_mm_mul_pd (restA, yA), _mm_mul_pd (uA, hy1A)), reciprocal,
                                              step);
                        lB = truncateToStep2 (_mm_add_pd (_mm_mul_pd (restB, yB), _mm_mul_pd (uB, hy1B)), reciprocal,
                                              step);
                    }
                    hy2A = hy1A;
                    hy2B = hy1B;
                    hy1A = lA;
                    hy1B = lB;
                    x1A = wA;
                    x1B = wB;

                    const double cosPhi = cosPhis[i];
                    const double sinPhi = sinPhis[i];

                    // (p, s) and (qd, r) of the butterfly, then the lines' pairs (0, 1) and (2, 3).
                    const __m128d ps = _mm_mul_pd (gSigned, _mm_add_pd (lA, lB));
                    const __m128d qr = _mm_mul_pd (gPair, _mm_sub_pd (lA, lB));
                    const __m128d rp = _mm_shuffle_pd (qr, ps, 1);
                    const __m128d sq = _mm_shuffle_pd (ps, qr, 1);
                    const __m128d y3 = _mm_set1_pd (diffused[i]);
                    const __m128d c = _mm_set1_pd (cosPhi);
                    const __m128d sn = _mm_set1_pd (sinPhi);
                    __m128d v01 = _mm_add_pd (_mm_add_pd (y3, _mm_mul_pd (rp, c)), _mm_mul_pd (sq, sn));
                    __m128d v23 = _mm_sub_pd (_mm_add_pd (y3, _mm_mul_pd (sq, c)), _mm_mul_pd (rp, sn));
                    if constexpr (storage == Storage::truncated)
                    {
                        v01 = truncateToStep2 (v01, reciprocal, step);
                        v23 = truncateToStep2 (v23, reciprocal, step);
                    }
                    line[0][m] = (float)_mm_cvtsd_f64 (v01);
                    line[1][m] = (float)_mm_cvtsd_f64 (_mm_unpackhi_pd (v01, v01));
                    line[2][m] = (float)_mm_cvtsd_f64 (v23);
                    line[3][m] = (float)_mm_cvtsd_f64 (_mm_unpackhi_pd (v23, v23));
                }
            }

            const auto split = [] (__m128d v, double& a, double& b)
            {
                _mm_storel_pd (&a, v);
                _mm_storeh_pd (&b, v);
            };
            if constexpr (storage == Storage::exact)
            {
                split (s1A, biquad[0].s1, biquad[1].s1);
                split (s1B, biquad[2].s1, biquad[3].s1);
                split (s2A, biquad[0].s2, biquad[1].s2);
                split (s2B, biquad[2].s2, biquad[3].s2);
            }
            else
            {
                split (yA, cascade[0].y1, cascade[1].y1);
                split (yB, cascade[2].y1, cascade[3].y1);
            }
            split (x1A, history[0].x1, history[1].x1);
            split (x1B, history[2].x1, history[3].x1);
            split (hy1A, history[0].y1, history[1].y1);
            split (hy1B, history[2].y1, history[3].y1);
            split (hy2A, history[0].y2, history[1].y2);
            split (hy2B, history[2].y2, history[3].y2);
        }
        else
#endif
        {
            for (int i = 0; i < count; ++i)
            {
                const int m = (first + i) & lineMask;
                double l[4];
                for (size_t k = 0; k < 4; ++k)
                {
                    const double w = line[k][(m - t.lineDelay[k]) & lineMask];
                    auto& h = history[k];
                    if constexpr (storage == Storage::exact)
                    {
                        auto& b = biquad[k];
                        l[k] = b.n0 * w + b.s1;
                        b.s1 = b.n1 * w - b.a1 * l[k] + b.s2;
                        b.s2 = -b.a2 * l[k];
                    }
                    else
                    {
                        auto& c = cascade[k];
                        const double shelved = store (c.c0 * w + c.c1 * h.x1 + c.p * c.y1, 1, loopScale);
                        c.y1 = shelved;
                        l[k] = store ((1.0 - c.u) * shelved + c.u * h.y1, 1, loopScale);
                    }
                    h.y2 = h.y1;
                    h.y1 = l[k];
                    h.x1 = w;
                }

                const double cosPhi = cosPhis[i];
                const double sinPhi = sinPhis[i];

                const double y3 = diffused[i];
                const double p = g * (l[0] + l[2]);
                const double qd = g * (l[0] - l[2]);
                const double r = g * (l[1] - l[3]);
                const double s = -g * (l[1] + l[3]);
                line[0][m] = (float)store (y3 + r * cosPhi + s * sinPhi, 1, loopScale);
                line[1][m] = (float)store (y3 + p * cosPhi + qd * sinPhi, 1, loopScale);
                line[2][m] = (float)store (y3 + s * cosPhi - r * sinPhi, 1, loopScale);
                line[3][m] = (float)store (y3 + qd * cosPhi - p * sinPhi, 1, loopScale);
            }
        }

        // The kernel's inputs before the chunk, oldest first, ending with the newest.
        const int hpFirst = first & historyMask;
        for (int k = 0; k < outHistorySize; ++k)
        {
            historyL[k] = outHistoryL[(size_t)(hpFirst + k)];
            historyR[k] = outHistoryR[(size_t)(hpFirst + k)];
        }
        int i = 0;
#if defined(SV_SSE2)
        for (float* const l : line)
            std::copy (l, l + linePadding, l + lineSize);
        for (; i + 4 <= count; i += 4)
        {
            const int m = (first + i) & lineMask;
            __m128d l01 = _mm_setzero_pd(), l23 = _mm_setzero_pd(), r01 = _mm_setzero_pd(), r23 = _mm_setzero_pd();
#pragma GCC unroll 20
            for (size_t j = 0; j < 20; ++j)
            {
                const __m128 vl = _mm_loadu_ps (line[t.tapLLoop[j]] + ((m - t.tapLDelay[j]) & lineMask));
                const __m128 vr = _mm_loadu_ps (line[t.tapRLoop[j]] + ((m - t.tapRDelay[j]) & lineMask));
                const __m128d sl = _mm_set1_pd (tapLSign[j]);
                const __m128d sr = _mm_set1_pd (tapRSign[j]);
                l01 = _mm_add_pd (l01, _mm_mul_pd (sl, _mm_cvtps_pd (vl)));
                l23 = _mm_add_pd (l23, _mm_mul_pd (sl, _mm_cvtps_pd (_mm_movehl_ps (vl, vl))));
                r01 = _mm_add_pd (r01, _mm_mul_pd (sr, _mm_cvtps_pd (vr)));
                r23 = _mm_add_pd (r23, _mm_mul_pd (sr, _mm_cvtps_pd (_mm_movehl_ps (vr, vr))));
            }
            const __m128d a = _mm_set1_pd (ampl);
            const __m128d o = _mm_set1_pd (outGain);
            const __m128d vL01 = _mm_add_pd (_mm_mul_pd (_mm_loadu_pd (clusterL + i), a), _mm_mul_pd (o, l01));
            const __m128d vL23 = _mm_add_pd (_mm_mul_pd (_mm_loadu_pd (clusterL + i + 2), a), _mm_mul_pd (o, l23));
            const __m128d vR01 = _mm_add_pd (_mm_mul_pd (_mm_loadu_pd (clusterR + i), a), _mm_mul_pd (o, r01));
            const __m128d vR23 = _mm_add_pd (_mm_mul_pd (_mm_loadu_pd (clusterR + i + 2), a), _mm_mul_pd (o, r23));
            _mm_storeu_pd (historyL + outHistorySize + i, vL01);
            _mm_storeu_pd (historyL + outHistorySize + i + 2, vL23);
            _mm_storeu_pd (historyR + outHistorySize + i, vR01);
            _mm_storeu_pd (historyR + outHistorySize + i + 2, vR23);
        }
        for (int k = 0; k < i; ++k)
        {
            const int hp = (first + k) & historyMask;
            outHistoryL[(size_t)hp] = outHistoryL[(size_t)(hp + outHistorySize)] = historyL[outHistorySize + k];
            outHistoryR[(size_t)hp] = outHistoryR[(size_t)(hp + outHistorySize)] = historyR[outHistorySize + k];
        }
#endif
        for (; i < count; ++i)
        {
            const int m = (first + i) & lineMask;
            double tapsL = 0.0;
            double tapsR = 0.0;
#pragma GCC unroll 20
            for (size_t j = 0; j < 20; ++j)
            {
                tapsL += tapLSign[j] * (double)line[t.tapLLoop[j]][(m - t.tapLDelay[j]) & lineMask];
                tapsR += tapRSign[j] * (double)line[t.tapRLoop[j]][(m - t.tapRDelay[j]) & lineMask];
            }
            const double vL = clusterL[i] * ampl + outGain * tapsL;
            const double vR = clusterR[i] * ampl + outGain * tapsR;
            const int hp = m & historyMask;
            outHistoryL[(size_t)hp] = outHistoryL[(size_t)(hp + outHistorySize)] = vL;
            outHistoryR[(size_t)hp] = outHistoryR[(size_t)(hp + outHistorySize)] = vR;
            historyL[outHistorySize + i] = vL;
            historyR[outHistorySize + i] = vR;
        }

        applyKernel (kernel, kernelLength, historyL + outHistorySize, outputL, count);
        applyKernel (kernel, kernelLength, historyR + outHistorySize, outputR, count);
        for (int i = 0; i < count; ++i)
        {
            outL[start + i] = (float)outputL[i];
            outR[start + i] = (float)outputR[i];
        }

        writePos = (first + count) & lineMask;
    }
}
} // namespace sv::dsp
