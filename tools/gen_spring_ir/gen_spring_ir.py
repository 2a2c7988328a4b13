#!/usr/bin/python3
"""Synthesises the spring reverb's four impulse responses and writes them as raw
little-endian float32 (4 models x 12288 samples at 44100 Hz, model m at float 12288 m).

Each response is a dispersive chirp train: a spring carries a pulse to its far end and
back again and again, and its dispersion spreads every round trip into a chirp whose
frequencies arrive at different times, the spread growing with each trip. The arrivals
are built in the frequency domain (a group delay that rises with frequency), band-limited
to the spring's range and decayed per trip, then placed and scaled so that each model's
largest sample sits at its stated position with its stated value. Deterministic.

    gen_spring_ir.py OUTPUT.bin
"""
import sys

import numpy as np

FS = 44100.0
LENGTH = 12288
USED = 8192  # samples the convolver uses at Tension 1: the energy belongs here

# Per model: largest sample (index, value), round-trip time (s), dispersion (s of extra
# delay at the top of the band per trip), decay per trip, band edges (Hz), seed.
MODELS = [
    dict(peak=(49, 0.348), trip=0.0293, spread=0.0042, decay=0.62, band=(90.0, 4200.0), seed=11),
    dict(peak=(52, 0.950), trip=0.0347, spread=0.0030, decay=0.55, band=(120.0, 5200.0), seed=23),
    dict(peak=(427, 0.400), trip=0.0411, spread=0.0061, decay=0.66, band=(70.0, 3600.0), seed=37),
    dict(peak=(280, -0.441), trip=0.0238, spread=0.0050, decay=0.70, band=(150.0, 3000.0), seed=41),
]


def chirp_train(trip, spread, decay, band, seed):
    n = 1 << 15
    f = np.fft.rfftfreq(n, 1.0 / FS)
    lo, hi = band
    # Smooth band: second-order edges on both sides.
    mag = 1.0 / np.sqrt(1.0 + (lo / np.maximum(f, 1.0)) ** 4) / np.sqrt(1.0 + (f / hi) ** 4)
    spectrum = np.zeros_like(f, dtype=complex)
    trips = int(0.26 * FS / (trip * FS)) + 1
    for k in range(trips):
        t0 = 0.002 + k * trip
        d = spread * (k + 1)  # the chirp widens with every round trip
        # Group delay t0 + d (f / hi)^0.5: the phase is minus 2 pi times its integral.
        phase = -2.0 * np.pi * (t0 * f + d * hi * (2.0 / 3.0) * (f / hi) ** 1.5)
        spectrum += (decay ** k) * mag * np.exp(1j * phase)
    h = np.fft.irfft(spectrum, n)
    rng = np.random.default_rng(seed)
    # A faint diffuse part between the arrivals, decaying with the trips.
    t = np.arange(n) / FS
    envelope = np.exp(np.log(decay) * t / trip)
    h += 0.02 * np.max(np.abs(h)) * rng.standard_normal(n) * envelope
    return h


def model(peak, trip, spread, decay, band, seed):
    index, value = peak
    h = chirp_train(trip, spread, decay, band, seed)
    # Place the largest sample at its index (zeros before it, or drop leading samples).
    at = int(np.argmax(np.abs(h)))
    if at < index:
        h = np.concatenate([np.zeros(index - at), h])
    else:
        h = h[at - index:]
    h = h[:LENGTH].copy()
    # Fade the last part to silence so the stored response ends cleanly.
    fade = LENGTH - USED
    h[USED:] *= np.cos(0.5 * np.pi * np.arange(fade) / fade) ** 2
    h *= value / h[index]
    # Keep that sample the unique largest one.
    limit = 0.98 * abs(value)
    others = np.arange(LENGTH) != index
    h[others] = np.clip(h[others], -limit, limit)
    h = h.astype(np.float32)
    h[index] = np.float32(value)
    return h


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    data = np.concatenate([model(**m) for m in MODELS]).astype("<f4")
    assert data.size == 4 * LENGTH
    data.tofile(sys.argv[1])


if __name__ == "__main__":
    main()
