#!/usr/bin/python3
"""Fits the matched-design correction tables of the second-order analog sections.

For every grid point (natural frequency F, damping D and, by numerator form, shape G
and S) the analog section is built, and the factors (w0 factor, shapeB value or
factor, invQ factor) are fitted so that the rebuilt section, after the bilinear
transform with K = 2 fs and no prewarping, follows the analog magnitude in dB up to
0.45 fs. The rebuilt section carries the analog Nyquist gain in its s^2 term, so the
digital response at z = -1 equals the analog one.

Output: float32 little-endian values, table after table, each in its grid's point
order (axis 1 slowest):
  form 0: w0, invQ                 F(51) x D(25)
  form 1: w0, shapeB, invQ         F(51) x D(31)
  form 2: w0, shapeB, invQ         F(26) x D(11)
  form 3: w0, shapeB, invQ         F(26) x G(25) x D(11)   G = 40 log10 shapeA
  form 7: w0, shapeB, invQ         F(26) x G(25) x D(11)   G = 20 log10 shapeA
  form 8: w0, shapeB, invQ         F(26) x G(25) x D(11)   G = 20 log10 shapeA
  form 6: w0, |shapeB|, invQ       F(26) x G(25) x S(13) x D(13)

Usage: gen_correction_tables.py OUTPUT.bin [--jobs N]
       gen_correction_tables.py --check COMMITTED.bin [--forms 2]
Deterministic: the same numpy on the same processor gives the same file. --check fits the
forms named (the whole file takes long) and fails unless they match their part of the
committed file within the rounding that processors differ by.
"""
import argparse
import multiprocessing as mp
import sys

import numpy as np

# Frequencies are in units of the sample rate (fs = 1), so K = 2 and the digital
# response at f equals the analog rebuilt section at Omega = 2 tan(pi f).
F_MAX = 0.45
FLOOR = 1e-7  # magnitudes below -140 dB count as silence on both sides


def axis(n, step):
    return np.arange(n) * step


FORMS = {
    # form: (F points, extra axes [(name, values)], D points, D step)
    0: (51, [], 25, 0.05),
    1: (51, [], 31, 0.05),
    2: (26, [], 11, 0.1),
    3: (26, [("G", axis(25, 2.0) - 24.0)], 11, 0.1),
    7: (26, [("G", axis(25, 2.0) - 24.0)], 11, 0.1),
    8: (26, [("G", axis(25, 2.0) - 24.0)], 11, 0.1),
    6: (26, [("G", axis(25, 2.0) - 24.0), ("S", axis(13, 0.1))], 13, 0.1),
}


def frequencies(f0):
    """Fit frequencies for a batch of natural frequencies f0 (P,) -> (P, Nf)."""
    base = np.logspace(np.log10(1e-4), np.log10(F_MAX), 160)
    near = np.outer(f0, 1.0 + np.linspace(-0.3, 0.3, 31))
    near = np.minimum(near, F_MAX)
    f = np.concatenate([np.broadcast_to(base, (len(f0), base.size)), near], axis=1)
    return np.sort(f, axis=1)


def mag2(n0, n1, n2, d0, d1, d2, om):
    """|N(j om)|^2 / |D(j om)|^2 for broadcastable coefficient arrays."""
    o2 = om * om
    num = (n0 - n2 * o2) ** 2 + (n1 * n1) * o2
    den = (d0 - d2 * o2) ** 2 + (d1 * d1) * o2
    return num / den


def db(m2):
    return 10.0 * np.log10(np.maximum(m2, FLOOR * FLOOR))


class Batch:
    """Analog sections of one form for a batch of grid points (normalised numerators)."""

    def __init__(self, form, F, D, G=None, S=None):
        self.form = form
        f0 = 1000.0 ** (F - 1.0)
        self.w0 = 2.0 * np.pi * f0
        self.invQ = 10.0 ** (2.0 * D) / 10.0
        w0 = self.w0
        z = np.zeros_like(w0)
        if form == 0:
            n = (z, z, np.ones_like(w0))
        elif form == 1:
            n = (w0 * w0, z, z)
        elif form == 2:
            n = (z, w0, z)
        elif form == 3:
            a = 10.0 ** (G / 40.0)
            n = (w0 * w0, z, a * a)
        elif form == 7:
            a = 10.0 ** (G / 20.0)
            n = (w0 * w0, a * w0, z)
        elif form == 8:
            a = 10.0 ** (G / 20.0)
            n = (z, a * w0, np.ones_like(w0))
        else:
            a = 10.0 ** (G / 40.0)
            b = 10.0 ** (2.0 * S) / 10.0
            self.shapeB = b
            n = (w0 * w0, a * b * w0, a * a)
        self.num = n
        self.den = (w0 * w0, self.invQ * w0, np.ones_like(w0))
        wN = np.pi
        self.nyquistGain = np.sqrt(mag2(*n, *self.den, wN))
        self.f = frequencies(f0)
        om = 2.0 * np.pi * self.f
        self.target = db(mag2(*(c[:, None] for c in n), *(c[:, None] for c in self.den), om))
        self.omd = 2.0 * np.tan(np.pi * self.f)
        # Errors count fully down to 50 dB below the section's largest level and fade
        # out below: a fraction of a dB at -100 dB is inaudible, and the section has too
        # few degrees of freedom to hold the far stop band and the pass band at once.
        level = self.target - np.max(self.target, axis=1, keepdims=True)
        self.weight = np.clip(10.0 ** ((level + 50.0) / 40.0), 0.03, 1.0)
        self.audible = level >= -50.0

    def nparams(self):
        return 2 if self.form == 0 else 3

    def rebuilt(self, p):
        """Coefficients of the rebuilt section for parameters p (P, m)."""
        wf = np.exp(p[:, 0])
        qf = np.exp(p[:, -1])
        w0 = self.w0 * wf
        invQ = self.invQ * qf
        g = self.nyquistGain
        z = np.zeros_like(w0)
        if self.form == 0:
            n1 = z
        elif self.form == 6:
            n1 = np.sqrt(g) * self.shapeB * np.exp(p[:, 1]) * w0
        else:
            n1 = np.sqrt(g) * p[:, 1] * w0
        n0 = w0 * w0 if self.form in (1, 3, 6, 7) else z
        n2 = g
        return (n0, n1, n2), (w0 * w0, invQ * w0, np.ones_like(w0))

    def factors(self, p):
        """Table values from parameters: w0 factor, shapeB value or factor, invQ factor."""
        out = [np.exp(p[:, 0])]
        if self.form == 6:
            out.append(np.exp(p[:, 1]))
        elif self.form != 0:
            out.append(np.abs(p[:, 1]))
        out.append(np.exp(p[:, -1]))
        return out

    def error(self, p):
        n, d = self.rebuilt(p)
        m = mag2(*(c[:, None] for c in n), *(c[:, None] for c in d), self.omd)
        return db(m) - self.target


REG = 0.02  # dB per unit of log factor: keeps ill-conditioned points near 1


def residual(batch, p, power):
    e = batch.error(p) * batch.weight
    if power != 2:
        e = np.sign(e) * np.abs(e) ** (power / 2.0)
    reg = [REG * p[:, 0], REG * p[:, -1]]
    return np.concatenate([e] + [r[:, None] for r in reg], axis=1)


def levenberg_marquardt(batch, p, power, iterations=80):
    lam = np.full(p.shape[0], 1e-3)
    r = residual(batch, p, power)
    cost = np.sum(r * r, axis=1)
    m = p.shape[1]
    h = 1e-6
    for _ in range(iterations):
        J = np.empty(r.shape + (m,))
        for k in range(m):
            q = p.copy()
            q[:, k] += h
            J[:, :, k] = (residual(batch, q, power) - r) / h
        JtJ = np.einsum("pik,pil->pkl", J, J)
        Jtr = np.einsum("pik,pi->pk", J, r)
        diag = np.einsum("pkk->pk", JtJ)
        A = JtJ + lam[:, None, None] * (np.eye(m)[None] * (diag[:, :, None] + 1e-9))
        step = -np.linalg.solve(A, Jtr[:, :, None])[:, :, 0]
        step = np.clip(step, -0.5, 0.5)
        q = p + step
        q[:, 0] = np.clip(q[:, 0], -5.0, 5.0)
        q[:, -1] = np.clip(q[:, -1], -6.0, 6.0)
        rq = residual(batch, q, power)
        cq = np.sum(rq * rq, axis=1)
        better = np.isfinite(cq) & (cq < cost)
        p = np.where(better[:, None], q, p)
        r = np.where(better[:, None], rq, r)
        cost = np.where(better, cq, cost)
        lam = np.where(better, lam * 0.3, lam * 4.0)
        lam = np.clip(lam, 1e-9, 1e9)
    return p, cost


def starts(batch):
    """Starting points: no correction, with shapeB keeping the low-frequency numerator."""
    P = batch.w0.size
    res = []
    if batch.form == 0:
        res.append(np.zeros((P, 2)))
        return res
    g = np.sqrt(batch.nyquistGain)
    n1 = batch.num[1]
    for s in (1.0, 0.5, 2.0):
        p = np.zeros((P, 3))
        if batch.form == 6:
            p[:, 1] = np.log(s)
        else:
            keep = n1 / (g * batch.w0)
            p[:, 1] = np.where(keep > 0, keep * s, 2.5 * s)
        res.append(p)
    return res


def fit_slice(batch, previous):
    """Best of several starts (and the previous slice's solution), least squares then a
    high power that approximates the largest error."""
    candidates = starts(batch)
    if previous is not None:
        candidates.append(previous.copy())
    best_p, best_c = None, None
    for p0 in candidates:
        p, _ = levenberg_marquardt(batch, p0, 2, 60)
        p, _ = levenberg_marquardt(batch, p, 8, 40)
        c = np.max(np.abs(batch.error(p)) * batch.audible, axis=1)
        if best_p is None:
            best_p, best_c = p, c
        else:
            take = c < best_c
            best_p = np.where(take[:, None], p, best_p)
            best_c = np.where(take, c, best_c)
    return best_p, best_c


def fit_form_part(args):
    """Fits one form for one value of the first extra axis (or the whole form)."""
    form, extra_index = args
    nF, extras, nD, dstep = FORMS[form]
    Fs = axis(nF, 1.0 / (nF - 1))
    Ds = axis(nD, dstep)
    grids = [e[1] if i else e[1][[extra_index]] for i, e in enumerate(extras)]
    mesh = np.meshgrid(*grids, Ds, indexing="ij")
    flat = [m.ravel() for m in mesh]
    previous = None
    values = []
    worst = []
    for F in Fs:
        Fa = np.full(flat[-1].shape, F)
        kw = {}
        for (name, _), v in zip(extras, flat[:-1]):
            kw[name] = v
        batch = Batch(form, Fa, flat[-1], **kw)
        p, c = fit_slice(batch, previous)
        previous = p
        values.append(np.stack(batch.factors(p)))
        worst.append(c)
    # (F, tables, rest) -> (tables, F, rest)
    return np.stack(values, axis=1), np.stack(worst)


def fit_form(form, pool):
    nF, extras, nD, _ = FORMS[form]
    if extras:
        parts = pool.map(fit_form_part, [(form, i) for i in range(len(extras[0][1]))])
        # each part: (tables, F, rest) for one first-extra value; stack on axis 2
        vals = np.stack([p[0] for p in parts], axis=2)
        worst = np.stack([p[1] for p in parts], axis=1)
    else:
        vals, worst = fit_form_part((form, 0))
    return vals.reshape(vals.shape[0], -1), worst


def form_sizes():
    """Values of each form in the file, in file order."""
    sizes = {}
    for form, (nF, extras, nD, _) in FORMS.items():
        points = nF * nD
        for _, values in extras:
            points *= len(values)
        sizes[form] = points * (2 if form == 0 else 3)
    return sizes


def check(committed, forms, pool):
    sizes = form_sizes()
    stored = np.fromfile(committed, dtype="<f4")
    if stored.size != sum(sizes.values()):
        print(f"{committed}: {stored.size} values, the forms make {sum(sizes.values())}", file=sys.stderr)
        return 1
    offsets, at = {}, 0
    for form in FORMS:
        offsets[form] = at
        at += sizes[form]
    faults = 0
    for form in forms:
        vals, _ = fit_form(form, pool)
        fitted = vals.astype("<f4").ravel()
        kept = stored[offsets[form]:offsets[form] + sizes[form]]
        # numpy picks its kernels by processor, so machines fit values a few roundings
        # apart: the same rule as the other generators' checks (cmake/compare_numeric.py).
        floor = 1e-7 * float(np.max(np.abs(kept)))
        close = np.abs(fitted - kept) <= 1e-5 * np.maximum(np.abs(fitted), np.abs(kept)) + floor
        differ = np.flatnonzero(~close)
        if differ.size:
            faults += 1
            print(f"form {form}: {differ.size} of {fitted.size} values differ from {committed} "
                  f"(first at {differ[0]}: fitted {fitted[differ[0]]!r}, stored {kept[differ[0]]!r})",
                  file=sys.stderr)
        else:
            print(f"form {form}: all {fitted.size} values as stored", file=sys.stderr)
    return 1 if faults else 0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("output", nargs="?")
    ap.add_argument("--jobs", type=int, default=mp.cpu_count())
    ap.add_argument("--forms", default=None)
    ap.add_argument("--check", metavar="COMMITTED")
    a = ap.parse_args()
    if (a.output is None) == (a.check is None):
        ap.error("give an output file or --check with the committed file")
    default = "2" if a.check else "0,1,2,3,7,8,6"
    forms = [int(x) for x in (a.forms or default).split(",")]
    with mp.Pool(a.jobs) as pool:
        if a.check:
            sys.exit(check(a.check, forms, pool))
        chunks = []
        for form in forms:
            vals, worst = fit_form(form, pool)
            print(f"form {form}: {vals.shape[1]} points x {vals.shape[0]} tables, "
                  f"largest fit error within 50 dB of the peak {np.max(worst):.3f} dB, "
                  f"99th percentile {np.percentile(worst, 99):.3f} dB", file=sys.stderr)
            chunks.append(vals.astype("<f4").ravel())
    np.concatenate(chunks).tofile(a.output)


if __name__ == "__main__":
    main()
