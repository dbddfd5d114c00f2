#!/usr/bin/env python3
"""Generates tests/dsp/SCoreTestData.h: expected S-law coefficients, their Q15 copies and
network outputs, computed here independently of the C++ code.

Run: python3 tools/gen_score_test_data.py   (after tools/gen_score_tables.py)
"""
import math
import os
import struct
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import gen_score_tables as tables  # noqa: E402

TARGET = os.path.join(ROOT, "tests", "dsp", "SCoreTestData.h")
DEVICE_RATE = 19200000000 / 728 / 1000
T = tables.build()

LAW_CASES = [
    (1.0, 1.0, 1.0),
    (0.1, 0.3, 0.2),
    (0.4, 1.4, 0.6),
    (0.25, 0.7, 0.5),
    (2.0, 2.5, 0.4),
    (0.05, 25.0, 1.5),
    (0.15, 0.5, 0.35),
    (3.0, 0.01, 0.005),
    (1.0, 1.0000005, 0.9),
    (1.0, 1.000002, 0.9),
    (0.7, 1.8, 0.9),
    (1.5, 0.45, 0.25),
    (0.1, 2.2, 0.6),
    (0.4, 0.6, 0.4),
]


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def shelf(k):
    return [(k * 0.08311694066655917 + 1.9168830593334407) / 2, (k * 0.08311694066655917 - 1.9168830593334407) / 2,
            -0.9168830593334408]


def pole_of(z):
    if z >= 0.856:
        return 0.8465
    if z >= 0.837:
        return tables.POLE_CURVE[-1]
    knots, curve = tables.POLE_KNOTS, tables.POLE_CURVE
    j = next(j for j, knot in enumerate(knots) if knot >= z)
    u = curve[j - 1] + (z - knots[j - 1]) / (knots[j] - knots[j - 1]) * (curve[j] - curve[j - 1])
    return max(u, 0.0)


def law(lf, rt, hf, trace=None):
    lf = min(max(lf, 0.1), 2.0)
    rt = min(max(rt, 0.05), 20.0)
    hf = min(max(hf, 0.01), 1.0)
    g = 0 if lf < 0.2 else 1 if lf < 0.6324555320336759 else 2 if lf < 1.4142135623730951 else 3
    bounds = [0.4242640687119285, 0.6928203230275509, 0.8944271909999159, 1.1832159566199232, 1.5874507866387544,
              1.98997487421324, 2.345207879911715]
    f = next((i for i, b in enumerate(bounds) if rt < b), 7)
    h = 0 if hf < 0.30000000000000004 else 1 if hf < 0.5 else 2 if hf < 0.8 else 3
    rt_steps, hf_steps, knots = tables.RT_STEPS, tables.HF_STEPS, tables.LAW_LF
    rt_on = abs(rt - rt_steps[f]) <= 1e-6 * rt_steps[f]
    if rt_on:
        rt = rt_steps[f]
    hf_on = abs(hf - hf_steps[h]) <= 1e-6 * hf_steps[h]
    v = hf_steps[h] if hf_on else hf
    lf_on = abs(lf - knots[g]) <= 1e-6 * knots[g]
    all_on = rt_on and hf_on and lf_on
    J = g * 32 + f * 4 + h
    F = f * 4 + g
    kind = T["cellKind"][J]
    dc_knots = list(tables.LAW_LF_DC)
    for k in range(4):
        if T["foldLfRtClip"][f * 4 + k]:
            dc_knots[k] = T["foldLfDc"][f][k]
    if kind == 1:
        dc_knots[0] = T["cellDc"][J]
        gamma, A, beta, late = T["cellGamma"][J], T["cellDcMin"][J], T["cellBeta"][J], T["cellGammaDc"][J] != 0
    else:
        gamma, A, beta, late = tables.FOLD_GAMMA[f], 0.18, 0.019, True
    if lf_on:
        hi, dc, k = tables.LAW_LF_HI[g], dc_knots[g], tables.LAW_LF_K[g]
    else:
        s = 0 if lf <= 0.4 else 2 if lf > 1 else 1

        def interp(y):
            return math.exp(math.log(y[s]) + (math.log(lf) - math.log(knots[s])) / (
                math.log(knots[s + 1]) - math.log(knots[s])) * (math.log(y[s + 1]) - math.log(y[s])))

        hi, dc, k = interp(tables.LAW_LF_HI), interp(dc_knots), interp(tables.LAW_LF_K)
    r_lf = rt * hi
    a = -1 / r_lf + 1 / (rt * dc)
    e = 1 / max(0.12 / rt, v) - 1
    cells = []
    branches = set()
    for i in range(4):
        L = tables.LOOP_DELAY[i]
        Tl = L / DEVICE_RATE
        Q = -3 * Tl
        sections = []
        R = 10 ** (Q / r_lf)
        if hi > dc and kind == 2:
            branches.add("floorCurve")
            S = 20 * math.log10(R * 10 ** (a * Q))
            U = 20 * math.log10(T["cellFloorF0"][J])
            C = T["cellFloorC"][J]
            X = S - U + C
            W = math.exp(-max(X, 0) / T["cellFloorTau"][J])
            sections.append(shelf(10 ** ((W * C + max(U - C, S)) / 20) / R))
        elif hi != dc:
            s = 10 ** (a * Q)
            G = gamma * 60 * Tl / r_lf
            below = A > R * s
            if below:
                branches.add("floorA")
                R = R * (A / (R * s)) ** (-beta)
                if gamma != 0 and not late:
                    R = R * 10 ** (G / 20)
            sections.append(shelf(max(A / R, s)))
            if below and gamma != 0 and late:
                R = R * 10 ** (G / 20)
        if v < 1:
            if all_on and T["cellPolesOn"][J]:
                branches.add("tablePole")
                u = T["cellPoles"][J][i]
            else:
                d = min(0.999999, (10 ** (Q / rt * k * e)) ** 2)
                c0 = 1 - 0.046060390040852286 * d
                z = (c0 - math.sqrt(c0 * c0 - (1 - d) ** 2)) / (1 - d)
                u = pole_of(z)
            sections.append([1 - u, 0.0, -u])
        if T["foldLfRtOn"][F]:
            branches.add("foldLfRt")
            V = T["foldLfRtB"][F] * rt + T["foldLfRtA"][F]
            if T["foldLfRtA"][F] * V <= 0 and T["foldLfRtClip"][F]:
                V = 0
            R = R * 10 ** (V * (60 / r_lf) * L / (20 * DEVICE_RATE))
        sections.append(shelf(10 ** (T["cellLoopDcDb"][J][i] / 20)))
        cells.append((R * 10 ** (T["cellLoopGainDb"][J][i] / 20), sections))
    ap3 = tables.AP230_B_STEPS[T["ap230Step"][f * 4 + h]]
    if trace is not None:
        trace.update(branches=branches, J=J, kind=kind)
    return cells, ap3


def q15int(x):
    return int(math.floor(abs(x) * 32768 + 0.5)) * (1 if x >= 0 else -1)


def sixteen_bit(cells, ap3):
    """The Q15 copy: integers of each cell's sections (gain folded into section 0) and the node-1 gain."""
    out = []
    total = 0.0
    for gain, sections in cells:
        secs = [list(s) for s in sections]
        secs[0][0] *= gain
        secs[0][1] *= gain
        peak = 0.0
        for j in range(33):
            c = math.cos(3.141592653589793 * j / 32)
            m = 1.0
            for b0, b1, a1 in secs:
                m *= (b0 * b0 + b1 * b1 + 2 * b0 * b1 * c) / (1 + a1 * a1 + 2 * a1 * c)
            peak = max(peak, m)
        total += 1 / max(1e-6, 1 - math.sqrt(peak))
        out.append([[q15int(x) for x in s] for s in secs])
    node1 = 1 / total if total > 0 else 1.0
    return out, node1, q15int(ap3), q15int(1 - ap3)


def round8(v):
    m, e = math.frexp(v)
    return math.ldexp(math.floor(m * 256 + 0.5) / 256, e)


class Quantiser:
    def __init__(self, full_scale, gain):
        self.step = round8(full_scale / (gain * 32768))
        self.recip = 1 / self.step

    def __call__(self, x):
        u = x * self.recip
        q = math.trunc(u + 1e-9 if u >= 0 else u - 1e-9)
        return min(max(q, -32768), 32767) * self.step


def run_network(lf, rt, hf, ampl, sixteen, signal, full_scale=1.0):
    cells, ap3 = law(lf, rt, hf)
    refl = ampl / 90
    if sixteen:
        ints, node1, b16, rest16 = sixteen_bit(cells, ap3)
        cells = [(1.0, [[x / 32768 for x in s] for s in secs]) for secs in ints]
        c, b, rest = -23170 / 32768, b16 / 32768, rest16 / 32768
        q0 = Quantiser(full_scale, 0.29289322)
        q1 = Quantiser(full_scale, node1)
    else:
        c, b, rest = -0.70710678, ap3, 1 - ap3
        q0 = q1 = None

    def store(x, q):
        return f32(q(x) if q else x)

    lines = [[0.0] * 2048 for _ in range(4)]
    ap1, ap2, ap3m, inp = [0.0] * 32, [0.0] * 128, [0.0] * 256, [0.0] * 512
    states = [[0.0] * 3 for _ in range(4)]
    left_taps = [[(276, -1), (913, -1), (971, 1), (1256, -1), (1514, 1)],
                 [(624, -1), (768, -1), (826, -1), (1129, -1), (1449, -1)],
                 [(244, 1), (677, -1), (1069, 1), (1368, 1), (1521, 1)],
                 [(338, 1), (797, -1), (984, 1), (1319, 1), (1780, -1)]]
    right_taps = [[(608, -1), (939, -1), (1303, 1), (1540, 1), (1588, -1)],
                  [(650, -1), (794, -1), (1155, -1), (1158, -1), (1781, -1)],
                  [(576, 1), (703, -1), (1095, 1), (1700, 1), (1853, 1)],
                  [(670, 1), (823, -1), (1316, 1), (1345, 1), (1806, -1)]]
    out_l, out_r = [], []
    for w, x in enumerate(signal):
        x = f32(x)
        inp[w % 512] = x
        m1 = ap1[(w - 20) % 32]
        v1 = store(c * m1 + x, q0)
        ap1[w % 32] = v1
        y1 = m1 - c * v1
        m2 = ap2[(w - 72) % 128]
        v2 = store(c * m2 + y1, q0)
        ap2[w % 128] = v2
        y2 = m2 - c * v2
        m3 = b * ap3m[(w - 231) % 256] + rest * ap3m[(w - 230) % 256]
        v3 = store(c * m3 + y2, q0)
        ap3m[w % 256] = v3
        y3 = m3 - c * v3
        for j in range(4):
            gain, secs = cells[j]
            t = lines[j][(w - tables.LOOP_DELAY[j]) % 2048] * gain
            for si, (b0, b1, a1) in enumerate(secs):
                y = b0 * t + states[j][si]
                if q1:
                    y = q1(y)
                states[j][si] = b1 * t - a1 * y
                t = y
            lines[j][w % 2048] = store(t + y3, q1)

        def taps(table):
            total = 0.0
            for cell, row in enumerate(table):
                for delay, sign in row:
                    value = lines[cell][(w - delay) % 2048]
                    total = total + value if sign > 0 else total - value
            return total

        def tin(d):
            return inp[(w - d) % 512]

        out_l.append(f32(0.29886218862027125 * taps(left_taps) + refl * (
            1.1354864367986472 * x + 1.135576579188382 * tin(54) + 1.1359310233429878 * tin(194)
            - 1.1358567503254904 * tin(288))))
        out_r.append(f32(0.29886218862027125 * taps(right_taps) + refl * (
            1.1351933353598644 * x + 1.1356925425670752 * tin(143) - 1.1360599868393364 * tin(194)
            + 1.1358747731544803 * tin(353))))
    return out_l, out_r


def test_signal(count):
    """A decaying pseudo-random burst, then silence: exercises every path, deterministic."""
    state = 12345
    out = []
    for i in range(count):
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        r = (state / 0x7FFFFFFF) * 2 - 1
        out.append(f32(0.5 * r if i < 400 else 0.0))
    return out


NETWORK_CASES = [
    # lf, rt, hf, ampl, sixteenBit
    (1.0, 1.0, 0.9, 80.0, False),
    (1.0, 1.0, 0.9, 80.0, True),
    (0.1, 0.3, 0.2, 100.0, True),
    (2.0, 2.5, 0.4, 30.0, False),
]
NETWORK_LENGTH = 6000
CHECK_EVERY = 37


def number(v):
    text = repr(float(v))
    return text if ("e" in text or "." in text or "inf" in text) else text + ".0"


def render():
    """The text of tests/dsp/SCoreTestData.h."""
    out = ["// Generated by tools/gen_score_test_data.py; do not edit. Regenerate: python3 tools/gen_score_test_data.py",
           "#pragma once", "", "#include <array>", "", "namespace scoretest", "{"]
    out.append("struct LawSection { double b0, b1, a1; };")
    out.append("struct LawCell { double gain; int count; std::array<LawSection, 3> sections; "
               "std::array<std::array<int, 3>, 3> q15; };")
    out.append("struct LawCase { double lf, rt, hf; std::array<LawCell, 4> cells; double ap3Frac; "
               "int ap3Frac16, ap3Rest16; double node1Gain; const char* branches; };")
    out.append("")
    out.append("inline const LawCase lawCases[] = {")
    for lf, rt, hf in LAW_CASES:
        trace = {}
        cells, ap3 = law(lf, rt, hf, trace)
        ints, node1, b16, rest16 = sixteen_bit(cells, ap3)
        cell_text = []
        for (gain, secs), qs in zip(cells, ints):
            padded = secs + [[1.0, 0.0, 0.0]] * (3 - len(secs))
            qpad = qs + [[32768, 0, 0]] * (3 - len(qs))
            cell_text.append("{ %s, %d, { { %s } }, { { %s } } }" % (
                number(gain), len(secs), ", ".join("{ %s }" % ", ".join(number(x) for x in s) for s in padded),
                ", ".join("{ %s }" % ", ".join(str(x) for x in s) for s in qpad)))
        out.append("    { %s, %s, %s, { {\n        %s } },\n      %s, %d, %d, %s, \"%s\" }," % (
            number(lf), number(rt), number(hf), ",\n        ".join(cell_text), number(ap3), b16, rest16,
            number(node1), " ".join(sorted(trace["branches"]))))
    out.append("};")
    out.append("")
    out.append("inline constexpr int networkLength = %d;" % NETWORK_LENGTH)
    out.append("inline constexpr int checkEvery = %d;" % CHECK_EVERY)
    out.append("struct NetworkCase { double lf, rt, hf, ampl; bool sixteenBit; "
               "std::array<float, %d> left, right; };" % len(range(0, NETWORK_LENGTH, CHECK_EVERY)))
    out.append("/** The input: 400 samples of a seeded burst at 0.5, then silence. */")
    out.append("inline const std::array<float, %d> networkInput { %s };" % (
        NETWORK_LENGTH, ", ".join(number(x) + "f" for x in test_signal(NETWORK_LENGTH))))
    out.append("inline const NetworkCase networkCases[] = {")
    signal = test_signal(NETWORK_LENGTH)
    for lf, rt, hf, ampl, sixteen in NETWORK_CASES:
        left, right = run_network(lf, rt, hf, ampl, sixteen, signal)
        pick = range(0, NETWORK_LENGTH, CHECK_EVERY)
        out.append("    { %s, %s, %s, %s, %s,\n      { %s },\n      { %s } }," % (
            number(lf), number(rt), number(hf), number(ampl), "true" if sixteen else "false",
            ", ".join(number(left[i]) + "f" for i in pick), ", ".join(number(right[i]) + "f" for i in pick)))
    out.append("};")
    out.append("} // namespace scoretest")
    return "\n".join(out) + "\n"


def main():
    with open(TARGET, "w", encoding="utf-8", newline="\n") as f:
        f.write(render())


if __name__ == "__main__":
    main()
