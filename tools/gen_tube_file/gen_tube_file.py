#!/usr/bin/python3
"""Writes the file-driven triode stage's curve file and its directory.

For each of the 17 circuits (plate load Rl, unbypassed cathode resistor Rk), 6 supply
steps and 10 load steps, the plate voltage is solved against the grid input voltage on
the stage's load line: at rest on the DC load line (supply Vb through Rl), driven on the
AC load line (Rl in parallel with the load Rload, the coupling capacitor holding the
quiescent voltage), with the cathode current through Rk. The triode is a Koren-type
model with the amplification factor mu = 96 of the stage's small-signal calculator:

    E1 = Vp / Kp * ln(1 + exp(Kp * (1/mu + Vgk / sqrt(Kvb + Vp^2))))
    Ip = 2 * E1^Ex / Kg1   (E1 >= 0)

Ex = 1.5 is the three-halves law; Kg1, Kp and Kvb were fitted (--fit) so the
quiescent plate voltages and stage gains over all rows come close to 133.48 .. 427.5 V
and 1.122 .. 43.38 (about 1 % off at the ends).

Each row's curve is n cubic Hermite segments of width m/4 V from -12 V upward, through
the solved plate voltage and its slope at every knot; each segment is stored as
(c3, c2, c1, c0) in the distance from its start, little-endian float32. The width code
m is the finest of 1, 2, 4, 8 whose 190 segments reach the input at which the grid meets
the cathode; a last, constant segment holds the end value (the stage answers the last
segment's start value above its top, so the curve stays continuous there). The rows' segment counts are then widened evenly (more input range, same
width) so the file holds exactly TOTAL_BYTES. A row's representative supply is the
middle of its step, 240 + 40 s V, and its load 100 k (j + 1).

Gain = |dVp/dVin| at rest; input capacitance = Cgk + (gain + 1) Cgp with 2.3 pF and
2.4 pF (the Miller capacitance of the triode calculators); quiescent = the rest
plate voltage.

Usage: gen_tube_file.py [--fit] CURVE.bin DIRECTORY.cpp TEST_POINTS.h
"""
import struct
import sys

import numpy as np

MU = 96.0
EX = 1.5
# Fitted with --fit.
KG1, KP, KVB = 2211.754038198502, 683.5751037689862, 139.0070666523753
CGK, CGP = 2.3e-12, 2.4e-12

CIRCUITS = ([(100000.0, r) for r in (820, 1000, 1500, 2200, 2700, 3300, 4700, 10000, 22000, 39000)]
            + [(150000.0, 1500.0), (150000.0, 2200.0)]
            + [(220000.0, r) for r in (1500, 1800, 2200, 2700, 3300)])
SUPPLIES = [240.0 + 40.0 * s for s in range(6)]
LOADS = [1e5 * (j + 1) for j in range(10)]
START = -12.0
NMIN, NMAX = 95, 190
TOTAL_BYTES = 2403888


def rows():
    """(Rl, Rk, Vb, Rload) of every row in row order."""
    r = []
    for rl, rk in CIRCUITS:
        for vb in SUPPLIES:
            for rload in LOADS:
                r.append((rl, float(rk), vb, rload))
    return np.array(r)


def plate_current(vgk, vp, p):
    kg1, kp, kvb = p
    vp = np.maximum(vp, 0.0)
    e1 = vp / kp * np.logaddexp(0.0, kp * (1.0 / MU + vgk / np.sqrt(kvb + vp * vp)))
    return 2.0 * np.power(e1, EX) / kg1


def solve_plate(vin, veq, req, rk, p):
    """Plate voltage on the load line (Veq through Req) with cathode resistor Rk; arrays
    broadcast. The residual rises with Vp, so bisection on [0, Veq] converges."""
    vin, veq, req, rk = np.broadcast_arrays(*(np.asarray(a, float) for a in (vin, veq, req, rk)))
    lo = np.zeros(vin.shape)
    hi = veq.copy()
    for _ in range(64):
        mid = 0.5 * (lo + hi)
        i = (veq - mid) / req
        up = plate_current(vin - rk * i, mid, p) > i
        hi = np.where(up, mid, hi)
        lo = np.where(up, lo, mid)
    return 0.5 * (lo + hi)


def plate_slope(vin, vp, veq, req, rk, p):
    """dVp/dVin by implicit differentiation of the load-line residual."""
    i = (veq - vp) / req
    vgk = vin - rk * i
    h = 1e-4
    gm = (plate_current(vgk + h, vp, p) - plate_current(vgk - h, vp, p)) / (2 * h)
    gp = (plate_current(vgk, vp + h, p) - plate_current(vgk, vp - h, p)) / (2 * h)
    return -gm / (gm * rk / req + gp + 1.0 / req)


class Stage:
    """The load lines of all rows (arrays over rows)."""

    def __init__(self, p):
        self.p = p
        r = rows()
        self.rl, self.rk, self.vb, self.rload = r.T
        self.vq = solve_plate(0.0, self.vb, self.rl, self.rk, p)
        self.veq = (self.vb * self.rload + self.vq * self.rl) / (self.rl + self.rload)
        self.req = self.rl * self.rload / (self.rl + self.rload)
        self.gain = -plate_slope(0.0, self.vq, self.veq, self.req, self.rk, p)

    def plate(self, vin, idx=slice(None)):
        vin = np.asarray(vin, float)
        pad = (slice(None),) + (None,) * (vin.ndim - 1)
        sel = lambda a: a[idx][pad] if vin.ndim > 1 else a[idx]
        return solve_plate(vin, sel(self.veq), sel(self.req), sel(self.rk), self.p)

    def slope(self, vin, vp, idx=slice(None)):
        pad = (slice(None),) + (None,) * (np.ndim(vin) - 1)
        sel = lambda a: a[idx][pad]
        return plate_slope(vin, vp, sel(self.veq), sel(self.req), sel(self.rk), self.p)

    def grid_meets_cathode(self):
        """Input at which Vgk reaches 0 (grid conduction starts): Vgk rises with Vin."""
        lo = np.full(self.vb.shape, START)
        hi = np.full(self.vb.shape, 2000.0)
        for _ in range(50):
            mid = 0.5 * (lo + hi)
            vp = solve_plate(mid, self.veq, self.req, self.rk, self.p)
            vgk = mid - self.rk * (self.veq - vp) / self.req
            up = vgk > 0
            hi = np.where(up, mid, hi)
            lo = np.where(up, lo, mid)
        return 0.5 * (lo + hi)


def fit():
    from scipy.optimize import least_squares

    def residual(x):
        s = Stage(tuple(x))
        return [np.log(s.vq.min() / 133.48), np.log(s.vq.max() / 427.5),
                np.log(s.gain.min() / 1.122), np.log(s.gain.max() / 43.38)]

    r = least_squares(residual, [KG1, KP, KVB], x_scale=[1000.0, 600.0, 300.0],
                      bounds=([100.0, 50.0, 50.0], [10000.0, 5000.0, 5000.0]))
    print("Kg1, Kp, Kvb =", list(r.x), "residuals", list(r.fun))
    return tuple(r.x)


def layout(s):
    """Width code and segment count per row, the counts summing to TOTAL_BYTES / 16."""
    span = s.grid_meets_cathode() - START
    codes = np.array([next((m for m in (1, 2, 4, 8) if np.ceil(a / (m * 0.25)) + 1 <= NMAX), 8) for a in span])
    width = codes * 0.25
    target = TOTAL_BYTES // 16

    def counts(f):
        return np.clip(np.ceil(f * span / width) + 1, NMIN, NMAX).astype(int)

    if counts(1.0).sum() > target:
        return codes, counts(1.0)  # cannot shrink without losing range: report the total
    lo, hi = 1.0, 100.0
    for _ in range(100):
        mid = 0.5 * (lo + hi)
        lo, hi = (mid, hi) if counts(mid).sum() <= target else (lo, mid)
    n = counts(lo)
    k = 0
    while n.sum() < target:  # the last few one at a time, to rows with room
        if n[k] < NMAX:
            n[k] += 1
        k = (k + 1) % len(n)
    return codes, n


def hermite_segments(y, dy, w):
    """Cubic per knot interval through the end values and slopes, in the local distance."""
    y0, y1, m0, m1 = y[:-1], y[1:], dy[:-1], dy[1:]
    d = (y1 - y0) / w
    c2 = (3 * d - 2 * m0 - m1) / w
    c3 = (m0 + m1 - 2 * d) / (w * w)
    return np.stack([c3, c2, m0, y0], axis=1)


def main():
    args = sys.argv[1:]
    p = (KG1, KP, KVB)
    if args and args[0] == "--fit":
        p = fit()
        args = args[1:]
    curve_path, directory_path, points_path = args
    s = Stage(p)
    codes, counts = layout(s)
    blob = bytearray()
    directory = []
    worst = (0.0, -1)
    points = []
    for r in range(len(counts)):
        n, w = int(counts[r]), codes[r] * 0.25
        knots = START + w * np.arange(n)
        y = s.plate(knots[None, :], [r])[0]
        dy = s.slope(knots[None, :], y[None, :], [r])[0]
        # The last segment holds the curve's end value: the stage answers its start value
        # above the top, so the curve stays continuous there.
        seg = np.vstack([hermite_segments(y, dy, w), [0.0, 0.0, 0.0, y[-1]]])
        knots = np.append(knots, START + w * n)
        seg32 = seg.astype("<f4")
        # Accuracy of the stored (float32) curve between the knots.
        mids = START + w * (np.arange(n - 1) + np.array([[0.25], [0.5], [0.75]]))
        exact = s.plate(mids.reshape(1, -1), [r]).reshape(mids.shape)
        u = (mids - knots[:-2]).astype(np.float32)
        c = seg32.astype(np.float64)
        approx = ((c[:-1, 0] * u + c[:-1, 1]) * u + c[:-1, 2]) * u + c[:-1, 3]
        err = float(np.abs(approx - exact).max())
        worst = max(worst, (err, r))
        directory.append((len(blob), n, int(codes[r]), float(s.gain[r]),
                          CGK + (float(s.gain[r]) + 1.0) * CGP, float(s.vq[r])))
        if r in CHECK_ROWS:
            top = START + (n - 1) * w
            for x in np.linspace(START + 0.1, top - 0.1, 9):
                points.append((r, float(x), float(s.plate(np.array([[x]]), [r])[0, 0])))
        blob += seg32.tobytes()
    with open(curve_path, "wb") as f:
        f.write(blob)
    write_directory(directory_path, directory, len(blob))
    write_points(points_path, points)
    g = np.array([d[3] for d in directory])
    q = np.array([d[5] for d in directory])
    cin = np.array([d[4] for d in directory])
    print(f"bytes {len(blob)}; n {counts.min()}..{counts.max()}; m {sorted(set(codes.tolist()))}")
    print(f"gain {g.min():.4f}..{g.max():.4f}; Cin {cin.min():.4g}..{cin.max():.4g}; "
          f"Vq {q.min():.3f}..{q.max():.3f}")
    print(f"largest fit error {worst[0]:.3g} V (row {worst[1]})")


# Rows whose solved points the tests check the curve against: the extreme circuits at
# the extreme supplies and loads, and one in the middle.
CHECK_ROWS = (0, 59, 545, 599, 720, 1019)


def write_directory(path, directory, total):
    with open(path, "w") as out:
        out.write("// Generated by tools/gen_tube_file/gen_tube_file.py: do not edit.\n")
        out.write('#include "dsp/tube_file_stage.h"\n\n')
        out.write("// offset, segments, width code, gain, input capacitance, quiescent plate voltage\n")
        out.write("const TubeFileRow kTubeFileDirectory[kTubeFileRows] = {\n")
        for i, (off, n, m, g, c, q) in enumerate(directory):
            out.write(f"    {{{off}, {n}, {m}, {f32(g)}, {f32(c)}, {f32(q)}}},  // {i}\n")
        out.write("};\n\n")
        out.write(f"const int64_t kTubeFileBytes = {total};\n")


def write_points(path, points):
    with open(path, "w") as out:
        out.write("#pragma once\n")
        out.write("// Generated by tools/gen_tube_file/gen_tube_file.py: do not edit.\n")
        out.write("// Plate voltages solved on the load line: row, grid input (V), plate voltage (V).\n\n")
        out.write("struct TubeFilePoint {\n  int row;\n  float input;\n  float plate;\n};\n\n")
        out.write("inline constexpr TubeFilePoint kTubeFilePoints[] = {\n")
        for r, x, v in points:
            out.write(f"    {{{r}, {f32(x)}, {f32(v)}}},\n")
        out.write("};\n")


def f32(v):
    return repr(float(np.float32(v))) + "f"


if __name__ == "__main__":
    main()
