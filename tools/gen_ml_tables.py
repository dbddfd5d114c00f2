#!/usr/bin/env python3
"""Generates dsp/MLTables.h: the medium (M) and long (L) table sets of the M/L core.

Every table is fixed except the L output kernel, which this script designs:
61 taps, the fixed peak 0.7844150293051666 at index 30 with its neighbours
0.11490629254295931 (29) and 0.1179929394997612 (31); the other 58 taps are the
minimum-weighted-norm solution (tap n weighted by 1 / w(n)^2 with the envelope
w(n) = exp(-(|n - 30| - 2) / 3), so the taps die away from the peak) of three linear
conditions:
- DC gain 1.0010224812306077 (the M kernel's DC gain, +0.0089 dB);
- at 13 kHz, gain 10^(-5.6/20) (-5.6 dB) with the phase of the three fixed taps there.
The taps fall off smoothly away from the peak and the magnitude falls monotonically
from DC to the device Nyquist frequency.

Run: python3 tools/gen_ml_tables.py
"""
import cmath
import math
import os

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TARGET = os.path.join(ROOT, "dsp", "MLTables.h")

from law_tables import DEVICE_RATE, LAW_LF, LAW_LF_DC, LAW_LF_HI, LAW_LF_K, POLE_CURVE, POLE_KNOTS

DAMPING_TABLE = [0.0, 0.169859, 0.329683, 0.499595]

KERNEL_M = [
    -4.989340981245022e-05, 0.0002491341086161353, -0.0006215585878436365, 0.0011038948018116386,
    -0.0015423654658445088, 0.0022815752084922743, -0.003490566875341733, 0.005911678953626998,
    -0.009018136363787742, 0.020724620341476742, 0.9549383618892973, 0.0237732407902359,
    0.01060072407837316, -0.006165722052915296, 0.004232887018579289, -0.0029500754979690028,
    0.0018037570402606351, -0.0011671216913673073, 0.000616266300099038, -0.00022577588857066025,
    1.7556533190898628e-05,
]

# Output taps: (line, sign) shared by both sets; delays per set.
TAP_L = [(2, 1), (0, -1), (3, 1), (1, -1), (2, -1), (1, -1), (3, -1), (1, -1), (0, -1), (0, 1),
         (3, 1), (2, 1), (1, -1), (0, -1), (3, 1), (2, 1), (1, -1), (0, 1), (2, 1), (3, -1)]
TAP_R = [(2, 1), (0, -1), (1, -1), (3, 1), (2, -1), (1, -1), (3, -1), (0, -1), (2, 1), (1, -1),
         (1, -1), (0, 1), (3, 1), (3, 1), (0, 1), (0, -1), (2, 1), (1, -1), (3, -1), (2, 1)]


def damping_rows(rows, rt_count):
    return [v for row in rows for v in row] + [0] * (5 * (rt_count - len(rows)))


SETS = {
    "m": {
        "lineDelay": [2641, 2775, 2919, 3171],
        "hfFactor": 2,
        "diffuserDelay": [42, 144, 460],
        "clusterLDelay": [0, 108, 388, 576], "clusterLSign": [1, 1, 1, -1],
        "clusterRDelay": [0, 285, 388, 704], "clusterRSign": [1, 1, -1, 1],
        "tapLDelay": [480, 543, 667, 1239, 1344, 1526, 1584, 1644, 1816, 1934,
                      1960, 2128, 2249, 2504, 2629, 2728, 2889, 3020, 3033, 3550],
        "tapRDelay": [1141, 1204, 1290, 1328, 1395, 1577, 1635, 1867, 2179, 2300,
                      2305, 2595, 2621, 2680, 3071, 3165, 3389, 3550, 3601, 3694],
        "rtSteps": [0.6, 0.8, 1.2, 1.8, 2.6, 3.0, 4.0, 5.0],
        "hfSteps": [0.1, 0.2, 0.4, 0.7, 0.9],
        "dampingStep": damping_rows([[3, 3, 3, 2, 1], [3, 3, 2, 1, 0], [3, 2, 1, 0, 0], [1, 1, 0, 0, 0]], 8),
    },
    "l": {
        "lineDelay": [5279, 5547, 5837, 6339],
        "hfFactor": 4,
        "diffuserDelay": [82, 286, 918],
        "clusterLDelay": [0, 216, 776, 1152], "clusterLSign": [1, 1, 1, -1],
        "clusterRDelay": [0, 570, 776, 1407], "clusterRSign": [1, 1, -1, 1],
        "tapLDelay": [952, 1078, 1326, 2469, 2679, 3043, 3159, 3280, 3623, 3860,
                      3912, 4247, 4489, 5000, 5249, 5448, 5769, 6030, 6059, 7090],
        "tapRDelay": [2272, 2398, 2570, 2646, 2780, 3144, 3260, 3724, 4348, 4590,
                      4600, 5180, 5232, 5350, 6131, 6320, 6768, 7089, 7191, 7379],
        "rtSteps": [2.2, 2.6, 3.6, 4.5, 6.0, 8.0, 10.0, 15.0, 20.0],
        "hfSteps": [0.1, 0.3, 0.5, 0.8, 1.0],
        "dampingStep": damping_rows([[3, 3, 3, 1, 0], [3, 3, 2, 0, 0], [2, 1, 0, 0, 0], [1, 0, 0, 0, 0]], 9),
    },
}


def solve3(a, b):
    """Gaussian elimination with partial pivoting for a 3 x 3 system."""
    m = [row[:] + [rhs] for row, rhs in zip(a, b)]
    for c in range(3):
        p = max(range(c, 3), key=lambda r: abs(m[r][c]))
        m[c], m[p] = m[p], m[c]
        for r in range(c + 1, 3):
            f = m[r][c] / m[c][c]
            for k in range(c, 4):
                m[r][k] -= f * m[c][k]
    x = [0.0] * 3
    for r in (2, 1, 0):
        x[r] = (m[r][3] - sum(m[r][k] * x[k] for k in range(r + 1, 3))) / m[r][r]
    return x


def response(kernel, freq):
    w = 2.0 * math.pi * freq / DEVICE_RATE
    return sum(h * cmath.exp(-1j * w * n) for n, h in enumerate(kernel))


def design_l_kernel():
    length, centre = 61, 30
    fixed = {29: 0.11490629254295931, 30: 0.7844150293051666, 31: 0.1179929394997612}
    w13 = 2.0 * math.pi * 13000.0 / DEVICE_RATE
    dc_target = sum(KERNEL_M)
    hf_target = 10.0 ** (-5.6 / 20.0)

    # Conditions on the response relative to the centre: H(w) e^{j w centre}.
    fixed_hf = sum(h * cmath.exp(-1j * w13 * (n - centre)) for n, h in fixed.items())
    target_hf = hf_target * fixed_hf / abs(fixed_hf)
    rhs = [dc_target - sum(fixed.values()), target_hf.real - fixed_hf.real, target_hf.imag - fixed_hf.imag]

    free = [n for n in range(length) if n not in fixed]
    rows = [[1.0 for n in free],
            [math.cos(w13 * (n - centre)) for n in free],
            [-math.sin(w13 * (n - centre)) for n in free]]
    weight = [math.exp(-(abs(n - centre) - 2) / 3.0) ** 2 for n in free]
    gram = [[sum(weight[i] * rows[a][i] * rows[b][i] for i in range(len(free))) for b in range(3)] for a in range(3)]
    lam = solve3(gram, rhs)
    kernel = [0.0] * length
    for n, h in fixed.items():
        kernel[n] = h
    for i, n in enumerate(free):
        kernel[n] = weight[i] * sum(lam[a] * rows[a][i] for a in range(3))
    return kernel


def check_kernel(kernel, peak):
    assert max(range(len(kernel)), key=lambda n: abs(kernel[n])) == peak
    mags = [abs(response(kernel, f)) for f in range(0, 13187, 50)]
    assert all(b <= a + 1e-12 for a, b in zip(mags, mags[1:])), "magnitude not monotonic"


def fmt(v):
    return repr(float(v)) if isinstance(v, float) else str(v)


def array(name, values, kind, per_line=6, indent="    "):
    lines = [f"{indent}inline constexpr std::array<{kind}, {len(values)}> {name} {{"]
    for i in range(0, len(values), per_line):
        lines.append(indent + "    " + ", ".join(fmt(v) for v in values[i:i + per_line]) + ",")
    lines.append(indent + "};")
    return "\n".join(lines)


def render():
    """The text of dsp/MLTables.h."""
    kernel_l = design_l_kernel()
    check_kernel(KERNEL_M, 10)
    check_kernel(kernel_l, 30)
    SETS["m"]["kernel"] = KERNEL_M
    SETS["l"]["kernel"] = kernel_l

    out = ["// Generated by tools/gen_ml_tables.py; do not edit. Regenerate: python3 tools/gen_ml_tables.py",
           "#pragma once", "", "#include \"dsp/ETables.h\"", "", "#include <array>", "#include <cstdint>", "",
           "/** Tables of the M and L programs: the damping fractions and one set per program.",
           "    The LF law and HF pole curve are the ones the S and E laws use. */",
           "namespace sv::dsp::gen::ml", "{"]
    for name in ("lawLf", "lawLf_hi", "lawLf_dc", "lawLf_k", "poleKnots", "poleCurve"):
        out.append(f"using gen::e::{name};")
    out.append(array("dampingTable", DAMPING_TABLE, "double", indent=""))
    for key, s in SETS.items():
        out.append("")
        out.append(f"/** Program {key.upper()}. */")
        out.append(f"namespace {key}")
        out.append("{")
        for name in ("lineDelay", "diffuserDelay", "clusterLDelay", "clusterLSign", "clusterRDelay",
                     "clusterRSign", "tapLDelay", "tapRDelay"):
            out.append(array(name, s[name], "std::int32_t", 10, indent=""))
        out.append(f"inline constexpr std::int32_t hfFactor = {s['hfFactor']};")
        out.append(array("kernel", s["kernel"], "double", 4, indent=""))
        out.append(array("rtSteps", s["rtSteps"], "double", 10, indent=""))
        out.append(array("hfSteps", s["hfSteps"], "double", 10, indent=""))
        out.append(array("dampingStep", s["dampingStep"], "std::int32_t", 5, indent=""))
        out.append(f"}} // namespace {key}")
    out.append("")
    out.append("/** Output taps, the same for both programs: line and sign of each tap. */")
    out.append(array("tapLLoop", [t[0] for t in TAP_L], "std::int32_t", 10, indent=""))
    out.append(array("tapLSign", [t[1] for t in TAP_L], "std::int32_t", 10, indent=""))
    out.append(array("tapRLoop", [t[0] for t in TAP_R], "std::int32_t", 10, indent=""))
    out.append(array("tapRSign", [t[1] for t in TAP_R], "std::int32_t", 10, indent=""))
    out.append("} // namespace sv::dsp::gen::ml")
    out.append("")
    return "\n".join(out)


def main():
    with open(TARGET, "w", encoding="utf-8") as f:
        f.write(render())

    for name, k in (("M", KERNEL_M), ("L", SETS["l"]["kernel"])):
        dc = abs(response(k, 0.0))
        hf = abs(response(k, 13000.0))
        print(f"{name}: DC {20 * math.log10(dc):+.4f} dB (sum {sum(k):.6f}), 13 kHz {20 * math.log10(hf):+.3f} dB")


if __name__ == "__main__":
    main()
