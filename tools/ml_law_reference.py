#!/usr/bin/env python3
"""Prints the expected values of the M/L coefficient law used by tests/dsp/MLCoreTest.cpp:
for each case (program, lf, rt, hf) the four loops' (gain, shelf, pole), the damping and
the storage gain of node 1. Written from the law's formulas, independently of the C++ code.

Run: python3 tools/ml_law_reference.py
"""
import math

from law_tables import DEVICE_RATE, LAW_LF, LAW_LF_DC, LAW_LF_HI, LAW_LF_K, POLE_CURVE, POLE_KNOTS
from gen_ml_tables import DAMPING_TABLE as DAMPING, SETS as TABLE_SETS

SETS = {name.upper(): dict(lines=t["lineDelay"], hf_factor=t["hfFactor"], rt=t["rtSteps"], hf=t["hfSteps"],
                           damping=t["dampingStep"]) for name, t in TABLE_SETS.items()}


def lf_value(lf, table):
    if lf in LAW_LF:
        return table[LAW_LF.index(lf)]
    if lf < LAW_LF[0]:
        return table[0]
    if lf > LAW_LF[-1]:
        return table[-1]
    i = max(j for j in range(3) if LAW_LF[j] < lf)
    x0, x1 = math.log(LAW_LF[i]), math.log(LAW_LF[i + 1])
    y0, y1 = math.log(table[i]), math.log(table[i + 1])
    return math.exp(y0 + (y1 - y0) * (math.log(lf) - x0) / (x1 - x0))


def law(program, lf, rt, hf):
    s = SETS[program]
    lf, rt, hf = max(lf, 0.001), max(rt, 0.001), max(hf, 0.001)
    r = min(range(len(s["rt"])), key=lambda i: (abs(math.log(rt / s["rt"][i])), i))
    h = min(range(5), key=lambda i: (abs(hf - s["hf"][i]), i))
    damping = DAMPING[s["damping"][r * 5 + h]]
    hi, dc, k = lf_value(lf, LAW_LF_HI), lf_value(lf, LAW_LF_DC), lf_value(lf, LAW_LF_K)
    o = max(s["hf_factor"] * 0.12 / rt, hf)
    if program == "L" and rt < 2.6:
        t = min(max(math.log(rt / 2.2) / math.log(2.6 / 2.2), 0.0), 1.0)
        o = max(o, 0.4 ** (1 - t) * (0.48 / 2.6) ** t)
    r_lf = hi * rt
    a = 1 / (dc * rt) - 1 / r_lf
    loops = []
    for length in s["lines"]:
        q = -3 * length / DEVICE_RATE
        gain, shelf = 10 ** (q / r_lf), 10 ** (a * q)
        if gain * shelf < 0.18:
            gain = gain * (0.18 / (gain * shelf)) ** -0.019
            shelf = 0.18 / gain
        pole, z = 0.0, None
        if o < 1:
            e = 10 ** ((1 / o - 1) * q / rt * k)
            if e < 1:
                d = min(0.999999, e * e)
                c0 = 1 - math.cos(2 * math.pi * 6400 / DEVICE_RATE) * d
                z = (c0 - math.sqrt(c0 * c0 - (1 - d) ** 2)) / (1 - d)
                if z >= 0.856:
                    pole = 0.8465
                elif z >= 0.837:
                    pole = 0.8518362812701996
                else:
                    i = max(j for j in range(11) if POLE_KNOTS[j] <= z)
                    pole = POLE_CURVE[i] + (POLE_CURVE[i + 1] - POLE_CURVE[i]) * (z - POLE_KNOTS[i]) / (
                        POLE_KNOTS[i + 1] - POLE_KNOTS[i])
                    pole = max(pole, 0.0)
        loops.append((gain, shelf, pole, z))
    return loops, damping


def node1_gain(loops):
    p = 0.9168830593334408
    peak = 0.0
    for gain, shelf, u, _ in loops:
        b0 = gain * (shelf * (1 - p) + (1 + p)) / 2
        b1 = gain * (shelf * (1 - p) - (1 + p)) / 2
        for j in range(33):
            cw = math.cos(math.pi * j / 32)
            m = (b0 * b0 + b1 * b1 + 2 * b0 * b1 * cw) / (1 + p * p - 2 * p * cw) * (1 - u) ** 2 / (
                1 + u * u - 2 * u * cw)
            peak = max(peak, m)
    return 0.5 * max(1e-6, 1 - math.sqrt(peak))


CASES = [
    ("M", 1.0, 1.0, 0.9, "defaults"),
    ("L", 1.0, 1.0, 0.9, "defaults"),
    ("M", 0.1, 0.5, 1.0, "floor of gain x shelf, no lowpass"),
    ("M", 0.7, 0.6, 0.1, "LF interpolated, strongest damping"),
    ("M", 0.4, 5.0, 0.001, "pole clamped at 0.8465"),
    ("M", 1.0, 5.0, 0.058, "loop 0 on the top step 0.8518, the others clamped"),
    ("M", 1.0, 1.0, 0.9999, "interpolated pole below 0 raised to 0"),
    ("L", 1.0, 2.2, 0.1, "L floor of the HF ratio at rt 2.2"),
    ("L", 1.0, 2.6, 0.1, "L floor no longer applies"),
    ("L", 2.0, 20.0, 1.0, "longest L"),
]


def main():
    for program, lf, rt, hf, note in CASES:
        loops, damping = law(program, lf, rt, hf)
        print(f"// {note}; z = " + ", ".join("-" if z is None else f"{z:.4f}" for *_, z in loops))
        body = ", ".join(f"{{ {g!r}, {s!r}, {p!r} }}" for g, s, p, _ in loops)
        print(f"{{ Program::{program}, {lf!r}, {rt!r}, {hf!r}, {{ {{ {body} }} }}, {damping!r}, {node1_gain(loops)!r} }},")


if __name__ == "__main__":
    main()
