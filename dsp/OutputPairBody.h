#pragma once

#include "dsp/OutputPair.h"

// The output pair's kernel, written once over three lane types that each unit defines in an
// unnamed namespace (so that every instance stays inside the unit built for its instruction
// set):
// - P, two doubles (one section or one saturator, both channels);
// - Q, four doubles (two sections, both channels; or two samples of both channels);
// - F, four floats (two samples of both channels, interleaved).
// Every operation is the IEEE operation per lane; lanes never mix, so each kernel gives the
// bits of the one-sample steps. The body calls no function shared with other units.

namespace sv::dsp::outputpair
{
template <class P, class Q, class F>
void runWith (OutputPairState& s, float* wetLeft, float* wetRight, const float* amount, int n) noexcept
{
    constexpr int sections = OutputPairState::sections;
    // At step t, section k works on sample t - k: the five sections of one step are independent,
    // and the cascade's output at step t is sample t - lag. Steps below lag and from n on run
    // only the sections that have a sample; the others run two sections to a Q.
    constexpr int lag = sections - 1;
    constexpr int span = 128;
    static_assert (sections == 5, "the wide steps hold sections 0-1 and 2-3 in Q, section 4 in P");

    double x[span][2];
    double in[span + lag][2], flux[span + lag][2];
    double pipe[sections][2] = {}; // pipe[k]: the input of section k at the next step (k >= 1)

    const F inv = F::fill (s.invFullScale[0], s.invFullScale[1]);
    const P fluxGain = P::load (s.fluxGain), pole = P::load (s.pole), hpGain = P::load (s.hpGain);
    P lastIn = P::load (s.lastIn), hp = P::load (s.hp), fl = P::load (s.flux);

    int base = 0; // the sample whose saturator values sit at in[0], flux[0]
    const auto emit = [&] (P y, int j) noexcept
    {
        const P v = P::throughFloat (y, inv);
        hp = hpGain * (v - lastIn) + pole * hp;
        lastIn = v;
        fl = pole * fl + fluxGain * hp;
        v.store (in[j - base]);
        fl.store (flux[j - base]);
    };

    const auto edgeStep = [&] (int t, int start) noexcept
    {
        for (int k = lag; k >= 0; --k)
        {
            const int j = t - k;
            if (j < 0 || j >= n)
                continue;
            const P y = P::load (k == 0 ? x[t - start] : pipe[k]);
            const P out = P::load (s.b0[k]) * y + P::load (s.z1[k]);
            (P::load (s.b1[k]) * y - P::load (s.a1[k]) * out + P::load (s.z2[k])).store (s.z1[k]);
            (P::load (s.b2[k]) * y - P::load (s.a2[k]) * out).store (s.z2[k]);
            if (k < lag)
                out.store (pipe[k + 1]);
            else
                emit (out, j);
        }
    };

    const auto wideSteps = [&] (int t, int end, int start) noexcept
    {
        const Q b0a = Q::load (s.b0[0]), b1a = Q::load (s.b1[0]), b2a = Q::load (s.b2[0]);
        const Q a1a = Q::load (s.a1[0]), a2a = Q::load (s.a2[0]);
        const Q b0b = Q::load (s.b0[2]), b1b = Q::load (s.b1[2]), b2b = Q::load (s.b2[2]);
        const Q a1b = Q::load (s.a1[2]), a2b = Q::load (s.a2[2]);
        const P b0c = P::load (s.b0[4]), b1c = P::load (s.b1[4]), b2c = P::load (s.b2[4]);
        const P a1c = P::load (s.a1[4]), a2c = P::load (s.a2[4]);
        Q z1a = Q::load (s.z1[0]), z2a = Q::load (s.z2[0]);
        Q z1b = Q::load (s.z1[2]), z2b = Q::load (s.z2[2]);
        P z1c = P::load (s.z1[4]), z2c = P::load (s.z2[4]);
        Q pa = Q::load (pipe[1]), pb = Q::load (pipe[3]);
        for (; t < end; ++t)
        {
            const Q ya = Q::join (P::load (x[t - start]), pa.lo());
            const Q yb = Q::join (pa.hi(), pb.lo());
            const P yc = pb.hi();
            const Q oa = b0a * ya + z1a;
            z1a = b1a * ya - a1a * oa + z2a;
            z2a = b2a * ya - a2a * oa;
            const Q ob = b0b * yb + z1b;
            z1b = b1b * yb - a1b * ob + z2b;
            z2b = b2b * yb - a2b * ob;
            const P oc = b0c * yc + z1c;
            z1c = b1c * yc - a1c * oc + z2c;
            z2c = b2c * yc - a2c * oc;
            pa = oa;
            pb = ob;
            emit (oc, t - lag);
        }
        z1a.store (s.z1[0]);
        z2a.store (s.z2[0]);
        z1b.store (s.z1[2]);
        z2b.store (s.z2[2]);
        z1c.store (s.z1[4]);
        z2c.store (s.z2[4]);
        pa.store (pipe[1]);
        pb.store (pipe[3]);
    };

    const P squareCoef = P::load (s.squareCoef), cubeCoef = P::load (s.cubeCoef);
    const Q squareCoefs = Q::join (squareCoef, squareCoef), cubeCoefs = Q::join (cubeCoef, cubeCoef);
    const F fullScale = F::fill (s.fullScale[0], s.fullScale[1]);
    const float fsL = s.fullScale[0], fsR = s.fullScale[1];

    for (int start = 0; start < n; start += span)
    {
        const int end = n - start < span ? n : start + span;

        int t = start;
        for (; t + 2 <= end; t += 2)
            Q::widen (F::interleave (wetLeft + t, wetRight + t).finiteOrZero()).store (x[t - start]);
        for (; t < end; ++t)
            P::finiteOrZero (wetLeft[t], wetRight[t]).store (x[t - start]);

        base = start - lag;
        t = start;
        for (; t < end && t < lag; ++t)
            edgeStep (t, start);
        if (t < end)
            wideSteps (t, end, start);
        t = end;
        if (end == n)
            for (; t < n + lag; ++t)
                edgeStep (t, start);

        // The shaping of the samples this span emitted, two at a time.
        int j = base > 0 ? base : 0;
        const int emitted = end == n ? n : end - lag;
        for (; j + 2 <= emitted; j += 2)
        {
            const Q v = Q::load (in[j - base]);
            const Q f = Q::clampFlux (Q::load (flux[j - base]));
            const Q y = v - (squareCoefs * f * Q::magnitude (f) + cubeCoefs * f * f * f);
            const F w = F::interleave (wetLeft + j, wetRight + j);
            const F out = w + F::duplicate (amount + j) * (fullScale * F::narrow (y) - w);
            out.deinterleave (wetLeft + j, wetRight + j);
        }
        for (; j < emitted; ++j)
        {
            const P v = P::load (in[j - base]);
            const P f = P::clampFlux (P::load (flux[j - base]));
            const P y = v - (squareCoef * f * P::magnitude (f) + cubeCoef * f * f * f);
            const float yl = fsL * (float)y.low();
            const float yr = fsR * (float)y.high();
            wetLeft[j] = wetLeft[j] + amount[j] * (yl - wetLeft[j]);
            wetRight[j] = wetRight[j] + amount[j] * (yr - wetRight[j]);
        }
    }

    lastIn.store (s.lastIn);
    hp.store (s.hp);
    fl.store (s.flux);
}
} // namespace sv::dsp::outputpair
