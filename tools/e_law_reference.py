#!/usr/bin/env python3
"""Reference values of the program E coefficient law for tests/dsp/ECoreTest.cpp.

Prints, for each case (lf, rt, hf), the three loops' filter (n0, n1, a, b), their lowpass
pole u and their storage node gains, as C++ initialisers.
Run: python3 tools/e_law_reference.py
"""
import math

from law_tables import DEVICE_RATE as FS, LAW_LF as LF, LAW_LF_DC as DC, LAW_LF_HI as HI, LAW_LF_K as K, \
    POLE_CURVE as CURVE, POLE_KNOTS as KNOTS

LOOP = [2215, 2507, 2776]
P = 0.9168830593334408


def clamp(x, lo, hi):
    return min(max(x, lo), hi)


def lf_law(lf):
    if lf <= LF[0]:
        return HI[0], DC[0], K[0]
    if lf >= LF[-1]:
        return HI[-1], DC[-1], K[-1]
    j = next(i for i, v in enumerate(LF) if v >= lf)
    t = math.log(lf / LF[j - 1]) / math.log(LF[j] / LF[j - 1])
    return tuple(math.exp(math.log(v[j - 1]) + t * math.log(v[j] / v[j - 1])) for v in (HI, DC, K))


def pole(z):
    if z >= 0.856:
        return 0.8465, "top"
    if z >= 0.837:
        return 0.8518362812701996, "flat"
    j = next(i for i, v in enumerate(KNOTS) if v >= z)
    t = (z - KNOTS[j - 1]) / (KNOTS[j] - KNOTS[j - 1])
    return max(0.0, CURVE[j - 1] + t * (CURVE[j] - CURVE[j - 1])), "curve"


def law(lf, rt, hf):
    rt, hf, lf = clamp(rt, 0.4, 5), clamp(hf, 0.01, 100), clamp(lf, 0.01, 100)
    o = max(0.24 / rt, hf)
    hi, dc, k = lf_law(lf)
    loops = []
    for n in LOOP:
        q = -3 * n / FS
        gain = 10 ** (q / (hi * rt))
        shelf = 10 ** ((1 / (dc * rt) - 1 / (hi * rt)) * q)
        floor = gain * shelf < 0.18
        if floor:
            gain = gain * (0.18 / (gain * shelf)) ** -0.019
            shelf = 0.18 / gain
        u, branch = 0.0, "none"
        if o < 1:
            e = 10 ** (q / rt * k * (1 / o - 1))
            if e < 1:
                d = min(0.999999, e * e)
                c = 1 - 0.046060390040852286 * d
                z = (c - math.sqrt(c * c - (1 - d) ** 2)) / (1 - d)
                u, branch = pole(z)
        b0 = (shelf * 0.08311694066655917 + 1.9168830593334407) / 2
        b1 = (shelf * 0.08311694066655917 - 1.9168830593334407) / 2
        c0, c1 = gain * b0, gain * b1
        m = 0.0
        for j in range(33):
            w = math.cos(math.pi * j / 32)
            m = max(m, (c0 * c0 + c1 * c1 + 2 * c0 * c1 * w) / (1 + P * P - 2 * P * w)
                    * (1 - u) ** 2 / (1 + u * u - 2 * u * w))
        loops.append((gain * (1 - u) * b0, gain * (1 - u) * b1, u + P, -u * P, u,
                      max(1e-6, 1 - math.sqrt(m)), floor, branch))
    return loops


CASES = [(1.0, 1.0, 0.9), (1.0, 0.4, 1.0), (0.1, 4.5, 0.1), (2.0, 2.0, 0.5), (0.5, 1.5, 0.3),
         (0.01, 0.1, 0.8), (100.0, 10.0, 0.6), (0.01, 1.0, 0.05), (0.01, 2.0, 0.01)]

if __name__ == "__main__":
    for lf, rt, hf in CASES:
        print("    { %r, %r, %r, {" % (lf, rt, hf))
        for l in law(lf, rt, hf):
            print("        { %r, %r, %r, %r, %r, %r }, // %s%s" % (l[0], l[1], l[2], l[3], l[4], l[5],
                  "floor, " if l[6] else "", l[7]))
        print("    } },")
