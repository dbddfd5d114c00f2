#!/usr/bin/env python3
"""The Python side of the cross-check in tests/dsp/LawReferenceTest.cpp: the reference laws
(e_law_reference.py, ml_law_reference.py, the S law of gen_score_test_data.py) and the
Python copies of the tables the C++ laws read, for the test to compare with the C++ code.

Run: python3 tools/check_laws.py SETTINGS
SETTINGS holds one setting a line, "<core> <lf> <rt> <hf>" with the core S, M, L or E.
Prints, one item a line, every number with repr (so that it reads back exactly):
- "stale <file>" for each generated file that differs from what its generator writes now;
- "table <name> <values...>" for the tables;
- for each setting, "<core> <lf> <rt> <hf>" and the reference law's coefficients:
  S: per cell gain, section count, the three sections' b0 b1 a1 (identity where unused) and
     their Q15 integers; then ap3Frac and the node-1 storage gain;
  M, L: per loop gain, shelf, pole; then the damping and the node-1 storage gain;
  E: per loop n0, n1, a, b, the pole u and the node storage gain.
"""
import os
import sys

TOOLS = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(TOOLS)
sys.path.insert(0, TOOLS)

import e_law_reference as e_ref  # noqa: E402
import gen_ml_tables  # noqa: E402
import gen_score_tables  # noqa: E402
import gen_score_test_data as s_ref  # noqa: E402
import law_tables  # noqa: E402
import ml_law_reference as ml_ref  # noqa: E402

GENERATED = [
    ("dsp/SCoreTables.h", gen_score_tables.render),
    ("dsp/MLTables.h", gen_ml_tables.render),
    ("tests/dsp/SCoreTestData.h", s_ref.render),
]


def number(v):
    return repr(float(v)) if isinstance(v, float) else str(v)


def line(*items):
    print(" ".join(number(v) if not isinstance(v, str) else v for v in items))


def tables():
    for name in ("DEVICE_RATE",):
        line("table", name, getattr(law_tables, name))
    for name in ("LAW_LF", "LAW_LF_HI", "LAW_LF_DC", "LAW_LF_K", "POLE_KNOTS", "POLE_CURVE"):
        line("table", name, *getattr(law_tables, name))
    line("table", "E_LOOP_LENGTH", *e_ref.LOOP)
    line("table", "E_SHELF_POLE", e_ref.P)
    line("table", "ML_DAMPING", *ml_ref.DAMPING)
    for key in ("M", "L"):
        s = ml_ref.SETS[key]
        line("table", key + "_LINE_DELAY", *s["lines"])
        line("table", key + "_HF_FACTOR", s["hf_factor"])
        line("table", key + "_RT_STEPS", *s["rt"])
        line("table", key + "_HF_STEPS", *s["hf"])
        line("table", key + "_DAMPING_STEP", *s["damping"])
    line("table", "S_RT_STEPS", *gen_score_tables.RT_STEPS)
    line("table", "S_HF_STEPS", *gen_score_tables.HF_STEPS)
    line("table", "S_LOOP_DELAY", *gen_score_tables.LOOP_DELAY)


def s_law(lf, rt, hf):
    cells, ap3 = s_ref.law(lf, rt, hf)
    ints, node1, _, _ = s_ref.sixteen_bit(cells, ap3)
    out = []
    for (gain, sections), q in zip(cells, ints):
        out += [gain, len(sections)]
        for section in sections + [[1.0, 0.0, 0.0]] * (3 - len(sections)):
            out += section
        for section in q + [[32768, 0, 0]] * (3 - len(q)):
            out += section
    return out + [ap3, node1]


def ml_law(program, lf, rt, hf):
    loops, damping = ml_ref.law(program, lf, rt, hf)
    out = []
    for gain, shelf, pole, _ in loops:
        out += [gain, shelf, pole]
    return out + [damping, ml_ref.node1_gain(loops)]


def e_law(lf, rt, hf):
    out = []
    for loop in e_ref.law(lf, rt, hf):
        out += loop[:6]
    return out


def main():
    for path, render in GENERATED:
        with open(os.path.join(ROOT, path), encoding="utf-8") as f:
            if f.read() != render():
                line("stale", path)
    tables()
    with open(sys.argv[1], encoding="utf-8") as f:
        for text in f:
            if not text.strip():
                continue
            core, *values = text.split()
            lf, rt, hf = (float(v) for v in values)
            if core == "S":
                result = s_law(lf, rt, hf)
            elif core in ("M", "L"):
                result = ml_law(core, lf, rt, hf)
            elif core == "E":
                result = e_law(lf, rt, hf)
            else:
                raise SystemExit("unknown core " + core)
            line(core, lf, rt, hf, *result)


if __name__ == "__main__":
    main()
