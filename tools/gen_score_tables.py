#!/usr/bin/env python3
"""Generates dsp/SCoreTables.h: the correction tables of the S program's coefficient law.

Keys: RT class f 0..7, LF class g 0..3, HF class h 0..3; cell key J = g * 32 + f * 4 + h,
fold key F = f * 4 + g.

Rows not measured on the unit are filled by rule:
- cellPoles: the HF pole the law computes off its steps, evaluated at the class centres
  (lf = lawLf[g], rt = rtSteps[f], hf = hfSteps[h]) and rounded to 6 decimals; 0 where
  cellPolesOn is 0 (hf = 1 has no lowpass). Row J 0 holds the measured poles.
- cellLoopGainDb, cellLoopDcDb: no correction (0 dB), except the measured row J 0.

Run: python3 tools/gen_score_tables.py
"""
import math
import os

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TARGET = os.path.join(ROOT, "dsp", "SCoreTables.h")

from law_tables import DEVICE_RATE, LAW_LF, LAW_LF_DC, LAW_LF_HI, LAW_LF_K, POLE_CURVE, POLE_KNOTS

RT_STEPS = [0.3, 0.6, 0.8, 1.0, 1.4, 1.8, 2.2, 2.5]
HF_STEPS = [0.2, 0.4, 0.6, 1.0]
LOOP_DELAY = [1321, 1389, 1461, 1587]
FOLD_GAMMA = [-0.02, -0.02, -0.02, -0.03, -0.03, -0.03, -0.03, -0.03]
FOLD_LF_DC_KNOT1 = [0.414, 0.41375, 0.41375, 0.413875, 0.414, 0.414, 0.414, 0.414]
FOLD_LF_RT_A = {
    1: [-0.013050203335662093, -0.013537900683037627, -0.01399336400972152, -0.014136877162543023,
        -0.013768332038545323, -0.013747287112080028, -0.013747287112080028, -0.013747287112080028],
    3: [0.003371365880746238, 0.0037088312423539166, 0.003585363793584486, 0.003653331395136302,
        0.003546061007066839, 0.0035848402666780283, 0.0034867483007242554, 0.0037160011011636335],
}
FOLD_LF_RT_B = {
    1: [0.007250112964256718, 0.007521055935020903, 0.007774091116511955, 0.007853820645857235,
        0.007649073354747402, 0.007637381728933349, 0.007637381728933349, 0.007637381728933349],
    3: [-0.0011146254865790318, -0.0012895017885069559, -0.0012297751148957817, -0.001252257422105437,
        -0.0012349082872346979, -0.0012398146398579322, -0.0010925920071191931, -0.0013828933057534992],
}
CELL_DC_G0 = [
    [0.1342, 0.1342, 0.1344, 0.134],
    [0.1312, 0.1312, 0.1316, 0.1308],
    [0.1332, 0.1334, 0.1328, 0.1326],
    [0.1328, 0.133, 0.1328, 0.133],
    [0.133, 0.1328, 0.1334, 0.1336],
    [0.1342, 0.134, 0.1342, 0.1342],
    [0.1324, 0.1324, 0.1324, 0.1324],
    [0.1318, 0.1318, 0.132, 0.132],
]
CELL_GAMMA_G0 = [-0.04, -0.03, -0.03, -0.03, -0.03, -0.02, -0.05, -0.05]
CELL_DC_MIN_G0 = [0.185, 0.185, 0.185, 0.185, 0.175, 0.19, 0.17, 0.17]
CELL_BETA_G0 = [0.019, 0.019, 0.019, 0.019, 0.019, 0.019, 0.0, 0.0]
CELL_FLOOR_F0 = [None, 0.184531, 0.184543, 0.184596, 0.174694, 0.189578, 0.189578, 0.189578]
AP230_STEP = [
    [3, 3, 2, 0],
    [3, 2, 1, 0],
    [2, 1, 0, 0],
    [1, 0, 0, 0],
    [0, 0, 0, 0],
    [0, 0, 0, 0],
    [0, 0, 0, 0],
    [0, 0, 0, 0],
]
AP230_B_STEPS = [0.0006883655763122664, 0.169859, 0.329683, 0.499595]

MEASURED_POLES_J0 = [0.767053, 0.788558, 0.809077, 0.83723]
MEASURED_LOOP_GAIN_DB_J0 = [-0.01571, -0.00639, -0.00887, 0.01122]
MEASURED_LOOP_DC_DB_J0 = [-0.00049, -0.01309, -0.02279, -0.03432]
# Tabulated pole where z lies above the curve's top.
POLE_TOP = 0.8465


def cell_key(g, f, h):
    return g * 32 + f * 4 + h


def computed_pole(g, f, h, cell):
    rt = RT_STEPS[f]
    v = HF_STEPS[h]
    k = LAW_LF_K[g]
    e = 1 / max(0.12 / rt, v) - 1
    q = -3 * (LOOP_DELAY[cell] / DEVICE_RATE)
    d = min(0.999999, (10 ** (q / rt * k * e)) ** 2)
    c0 = 1 - 0.046060390040852286 * d
    z = (c0 - math.sqrt(c0 * c0 - (1 - d) ** 2)) / (1 - d)
    if z >= 0.856:
        u = POLE_TOP
    elif z >= 0.837:
        u = POLE_CURVE[-1]
    else:
        j = next(j for j, knot in enumerate(POLE_KNOTS) if knot >= z)
        u = POLE_CURVE[j - 1] + (z - POLE_KNOTS[j - 1]) / (POLE_KNOTS[j] - POLE_KNOTS[j - 1]) * (
            POLE_CURVE[j] - POLE_CURVE[j - 1])
    return round(max(u, 0.0), 6)


def build():
    t = {}
    t["foldLfDc"] = [[FOLD_LF_DC_KNOT1[f] if k == 1 else 0.0 for k in range(4)] for f in range(8)]
    t["foldLfRtClip"] = [1 if i % 4 == 1 else 0 for i in range(32)]
    t["foldLfRtOn"] = [1 if (i % 4) in (1, 3) else 0 for i in range(32)]
    t["foldLfRtA"] = [FOLD_LF_RT_A[i % 4][i // 4] if (i % 4) in (1, 3) else 0.0 for i in range(32)]
    t["foldLfRtB"] = [FOLD_LF_RT_B[i % 4][i // 4] if (i % 4) in (1, 3) else 0.0 for i in range(32)]

    kind = [0] * 128
    gamma_dc = [0] * 128
    dc = [0.0] * 128
    gamma = [0.0] * 128
    dc_min = [0.0] * 128
    beta = [0.0] * 128
    floor_c = [0.0] * 128
    floor_tau = [0.0] * 128
    floor_f0 = [0.0] * 128
    poles_on = [0] * 128
    poles = [[0.0] * 4 for _ in range(128)]
    loop_gain_db = [[0.0] * 4 for _ in range(128)]
    loop_dc_db = [[0.0] * 4 for _ in range(128)]
    for g in range(4):
        for f in range(8):
            for h in range(4):
                j = cell_key(g, f, h)
                if g == 0 or (g == 1 and f == 0):
                    kind[j] = 1
                elif g == 1:
                    kind[j] = 2
                gamma_dc[j] = 0 if kind[j] == 1 else 1
                if g == 0:
                    dc[j] = CELL_DC_G0[f][h]
                    gamma[j] = CELL_GAMMA_G0[f]
                    dc_min[j] = CELL_DC_MIN_G0[f]
                    beta[j] = CELL_BETA_G0[f]
                elif g == 1 and f == 0:
                    dc[j] = 0.13
                    gamma[j] = -0.03
                    dc_min[j] = 0.185
                    beta[j] = 0.0
                if kind[j] == 2:
                    floor_c[j] = 0.50616
                    floor_tau[j] = 1.73989
                    floor_f0[j] = CELL_FLOOR_F0[f]
                poles_on[j] = 1 if h < 3 else 0
                if poles_on[j]:
                    poles[j] = [computed_pole(g, f, h, i) for i in range(4)]
    poles[0] = list(MEASURED_POLES_J0)
    loop_gain_db[0] = list(MEASURED_LOOP_GAIN_DB_J0)
    loop_dc_db[0] = list(MEASURED_LOOP_DC_DB_J0)

    t.update(cellKind=kind, cellGammaDc=gamma_dc, cellDc=dc, cellGamma=gamma, cellDcMin=dc_min, cellBeta=beta,
             cellFloorC=floor_c, cellFloorTau=floor_tau, cellFloorF0=floor_f0, cellPolesOn=poles_on,
             cellPoles=poles, cellLoopGainDb=loop_gain_db, cellLoopDcDb=loop_dc_db)
    t["ap230Step"] = [AP230_STEP[i // 4][i % 4] for i in range(32)]
    return t


def number(v):
    if isinstance(v, int):
        return str(v)
    text = repr(float(v))
    return text if ("e" in text or "." in text) else text + ".0"


def flat(name, ctype, values, per_line=8):
    lines = []
    for i in range(0, len(values), per_line):
        lines.append("    " + ", ".join(number(v) for v in values[i:i + per_line]) + ",")
    return "inline constexpr std::array<{}, {}> {} {{\n{}\n}};\n".format(ctype, len(values), name, "\n".join(lines))


def nested(name, ctype, rows):
    width = len(rows[0])
    body = "\n".join("    std::array<{}, {}> {{ {} }},".format(ctype, width, ", ".join(number(v) for v in row))
                     for row in rows)
    return "inline constexpr std::array<std::array<{}, {}>, {}> {} {{ {{\n{}\n}} }};\n".format(
        ctype, width, len(rows), name, body)


def render():
    """The text of dsp/SCoreTables.h."""
    t = build()
    out = ["// Generated by tools/gen_score_tables.py; do not edit. Regenerate: python3 tools/gen_score_tables.py",
           "#pragma once", "", "#include <array>", "#include <cstdint>", "",
           "// The shared LF law and HF pole curve (sv::dsp::gen::e) are in dsp/ETables.h.", ""]
    out.append("/** Correction tables of the S law. Keys: RT class f, LF class g, HF class h;")
    out.append("    J = g * 32 + f * 4 + h, F = f * 4 + g. */")
    out.append("namespace sv::dsp::gen::s\n{")
    out.append(flat("rtSteps", "double", RT_STEPS))
    out.append(flat("hfSteps", "double", HF_STEPS))
    out.append(flat("loopDelay", "std::int32_t", LOOP_DELAY))
    out.append(flat("foldGamma", "double", FOLD_GAMMA))
    out.append(nested("foldLfDc", "double", t["foldLfDc"]))
    for name in ("foldLfRtClip", "foldLfRtOn"):
        out.append(flat(name, "std::int32_t", t[name], 16))
    for name in ("foldLfRtA", "foldLfRtB"):
        out.append(flat(name, "double", t[name], 4))
    for name in ("cellKind", "cellGammaDc"):
        out.append(flat(name, "std::int32_t", t[name], 16))
    for name in ("cellDc", "cellGamma", "cellDcMin", "cellBeta", "cellFloorC", "cellFloorTau", "cellFloorF0"):
        out.append(flat(name, "double", t[name], 8))
    out.append(flat("cellPolesOn", "std::int32_t", t["cellPolesOn"], 16))
    for name in ("cellPoles", "cellLoopGainDb", "cellLoopDcDb"):
        out.append(nested(name, "double", t[name]))
    out.append(flat("ap230Step", "std::int32_t", t["ap230Step"], 16))
    out.append(flat("ap230BSteps", "double", AP230_B_STEPS))
    out.append("} // namespace sv::dsp::gen::s")
    return "\n".join(out) + "\n"


def main():
    with open(TARGET, "w", encoding="utf-8", newline="\n") as f:
        f.write(render())


if __name__ == "__main__":
    main()
