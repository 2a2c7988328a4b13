#!/usr/bin/python3
"""Lower bound of the matched second-order design's error, independent of the tables.

For each section the analog_filter test measures (fs = 48 kHz; low-pass, high-pass,
band-pass, peak +-12 dB; natural frequency 48 Hz .. 9 kHz; several dampings), the
rebuilt section's free values (w0 factor, shape value, invQ factor; the s^2 term is
the analog Nyquist gain) are searched globally for the smallest largest error in dB at
levels within 60 dB of the peak, separately up to 0.3 fs and up to 0.45 fs. No table
can do better than these optima; comparing them with the test's measured errors shows
what interpolation between grid points adds.

Usage: fit_bound.py [--jobs N]
"""
import argparse
import multiprocessing as mp

import numpy as np
from scipy.optimize import differential_evolution, minimize

FS = 48000.0


def mag(n, d, om):
    o2 = om * om
    return np.sqrt(((n[0] - n[2] * o2) ** 2 + n[1] ** 2 * o2) / ((d[0] - d[2] * o2) ** 2 + d[1] ** 2 * o2))


def section(kind, hz, invQ, peak_db):
    w = 2 * np.pi * hz
    num, den = [0.0, 0.0, 0.0], [w * w, invQ * w, 1.0]
    if kind == "low-pass":
        num[0] = w * w
    elif kind == "high-pass":
        num[2] = 1.0
    elif kind == "band-pass":
        num[1] = invQ * w
    else:  # a cut is the inverse of the boost of opposite gain
        G = 10 ** (abs(peak_db) / 20)
        num = [w * w, invQ * w, 1.0]
        (num if peak_db > 0 else den)[1] *= G
    return num, den


def error_function(kind, hz, invQ, peak_db, edge):
    num, den = section(kind, hz, invQ, peak_db)
    w0 = np.sqrt(den[0])
    gain = {"high-pass": num[2], "band-pass": num[1] / w0}.get(kind, num[0] / den[0])
    g = mag([c / gain for c in num], den, np.pi * FS)
    hzs = np.concatenate([FS * 1e-4 * (0.45 / 1e-4) ** (np.arange(100) / 99.0), hz * (1 + 0.03 * np.arange(-8, 9))])
    ref = 20 * np.log10(mag(num, den, 2 * np.pi * hzs))
    keep = (ref >= ref.max() - 60) & (hzs <= edge * FS)
    hzs, ref = hzs[keep], ref[keep]
    om = 2 * FS * np.tan(np.pi * hzs / FS)  # the bilinear image of each frequency

    def err(p):
        W = w0 * np.exp(p[0])
        n1 = 0.0 if kind == "high-pass" else np.sqrt(g) * p[1] * W
        n0 = W * W if kind in ("low-pass", "peak") else 0.0
        d1 = den[1] / w0 * np.exp(p[2]) * W
        return np.max(np.abs(20 * np.log10(mag([n0 * gain, n1 * gain, g * gain], [W * W, d1, 1.0], om)) - ref))

    return err


def best(case):
    out = []
    for edge in (0.3, 0.45):
        e = error_function(*case, edge)
        r = differential_evolution(e, [(-1.5, 1.5), (-30, 30), (-4, 4)], seed=1, tol=1e-8, maxiter=600,
                                   popsize=25, polish=False)
        r2 = minimize(e, r.x, method="Nelder-Mead", options=dict(xatol=1e-9, fatol=1e-9, maxiter=4000))
        out.append(min(r.fun, r2.fun))
    return case + tuple(out)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--jobs", type=int, default=3)
    a = ap.parse_args()
    cases = [(kind, hz, q, pk)
             for kind, mq in (("low-pass", 30.0), ("high-pass", 25.0), ("band-pass", 10.0), ("peak", 6.0))
             for hz in (48.0, 200.0, 1000.0, 3000.0, 6000.0, 9000.0)
             for q in (0.1, 0.3, 0.707, 1.414, 4.0, mq)
             for pk in (12.0, -12.0) if kind == "peak" or pk > 0]
    with mp.Pool(a.jobs) as pool:
        rows = pool.map(best, cases)
    for kind in ("low-pass", "high-pass", "band-pass", "peak"):
        rs = [r for r in rows if r[0] == kind]
        a3, a45 = max(rs, key=lambda r: r[4]), max(rs, key=lambda r: r[5])
        print(f"{kind:9s} best possible: {a3[4]:.3f} dB to 0.3 fs (f0 {a3[1]:.0f} Hz, invQ {a3[2]}), "
              f"{a45[5]:.3f} dB to 0.45 fs (f0 {a45[1]:.0f} Hz, invQ {a45[2]})")
    print(f"sections that no table brings within 0.5 dB: {sum(r[4] > 0.5 for r in rows)} to 0.3 fs, "
          f"{sum(r[5] > 0.5 for r in rows)} to 0.45 fs, of {len(rows)}")


if __name__ == "__main__":
    main()
