/*
 * Turns resistances, and in one case a capacitance as well, into the coefficients of four fixed
 * rational or denominator polynomials. Each function is a pure calculation that fills its own
 * struct and returns it by value, so there is no state and no call order. The sample rate does not
 * enter, so only a changed input calls for a new evaluation. Every term is a positive product:
 * with non-negative inputs no terms cancel, and D0 never falls below its constant. The constants
 * are expanded products of several parts, so altering one circuit value means deriving a whole set
 * again.
 */
#pragma once
// Committed data of our own (edit here; no tool regenerates it).
// Coefficients of the amplifier voicings' long circuit polynomials, by rising power
// of s, from the knob-derived resistances and capacitances (computed in double).

struct DualAmpTone13 {
  // The digit is the place within each set. r0 adds products such as Cb * B where D0 adds B
  // itself, so the two sets differ in scale and r0 / D0 is not a plain gain.
  double r0, r1, r2, D0, D1, D2, D3, D4;
};
// All arguments are doubles, so a swapped pair compiles silently and gives another circuit. With
// Cb = 0 both r2 and D4 vanish, and each polynomial loses one degree.
inline DualAmpTone13 computeDualAmpTone13(double B, double M, double T, double U, double Cb, double Rp) noexcept {
  DualAmpTone13 r{};
  r.r0 = 2.2e-8 * B + 4.4e-8 * M + Cb * B + Cb * M + Cb * T;
  r.r1 = 0.002068 * Cb * (B + M + T) + 4.84e-16 * B * M + 2.2e-8 * Cb * B * (M + T + U) + 4.4e-8 * Cb * M * (T + U);
  r.r2 = 2.2748e-11 * Cb * B * (M + T) + 4.84e-16 * Cb * B * M * (T + U);
  r.D0 = 1e6 + B + M + T;
  r.D1 = 2068 + 0.027368 * B + 0.049368 * M + 0.0033 * Rp + 0.005368 * T + 1e6 * Cb * (B + M + T + U) + 2.2e-8 * B * M + 3.3e-9 * B * Rp + 2.2e-8 * B * T + 3.3e-9 * M * Rp + 4.4e-8 * M * T + 3.3e-9 * Rp * T + Cb * U * (B + M + T);
  r.D2 = 2.95724e-5 * B + 6.8244e-6 * (M + Rp + T) + 2068 * Cb * (B + M + T + U) + 5.79348e-10 * B * M + 7.94244e-11 * B * Rp + 9.5348e-11 * B * T + 1.520244e-10 * M * Rp + 1.452e-10 * M * T + 6.8244e-12 * Rp * T + 0.022 * Cb * B * M + 0.0033 * Cb * B * Rp + 0.022 * Cb * B * T + 0.027368 * Cb * B * U + 7.26e-17 * B * M * Rp + 4.84e-16 * B * M * T + 7.26e-17 * B * Rp * T + 0.0033 * Cb * M * Rp + 0.044 * Cb * M * T + 0.049368 * Cb * M * U + 0.0033 * Cb * Rp * T + 0.0033 * Cb * Rp * U + 0.005368 * Cb * T * U + 1.452e-16 * M * Rp * T + 2.2e-8 * Cb * B * M * U + 3.3e-9 * Cb * B * Rp * U + 2.2e-8 * Cb * B * T * U + 3.3e-9 * Cb * M * Rp * U + 4.4e-8 * Cb * M * T * U + 3.3e-9 * Cb * Rp * T * U;
  // Terms with tiny constants are not negligible. With B, M, Rp and T all at 1e6, the 1.5972e-24
  // term gives about 1.6, while the leading 7.50684e-14 term gives only 0.225.
  r.D3 = 7.50684e-14 * B * (M + Rp + T) + 2.2748e-5 * Cb * B * M + 6.8244e-6 * Cb * B * Rp + 2.2748e-5 * Cb * B * T + 2.95724e-5 * Cb * B * U + 1.672268e-18 * B * M * Rp + 1.5972e-18 * B * M * T + 7.50684e-20 * B * Rp * T + 6.8244e-6 * Cb * (M * Rp + M * U + Rp * T + Rp * U + T * U) + 7.26e-11 * Cb * B * M * Rp + 4.84e-10 * Cb * B * M * T + 5.79348e-10 * Cb * B * M * U + 7.26e-11 * Cb * B * Rp * T + 7.94244e-11 * Cb * B * Rp * U + 9.5348e-11 * Cb * B * T * U + 1.5972e-24 * B * M * Rp * T + 1.452e-10 * Cb * M * Rp * T + 1.520244e-10 * Cb * M * Rp * U + 1.452e-10 * Cb * M * T * U + 6.8244e-12 * Cb * Rp * T * U + 7.26e-17 * Cb * B * M * Rp * U + 4.84e-16 * Cb * B * M * T * U + 7.26e-17 * Cb * B * Rp * T * U + 1.452e-16 * Cb * M * Rp * T * U;
  r.D4 = 7.50684e-14 * Cb * B * (M * Rp + M * U + Rp * T + Rp * U + T * U) + 1.5972e-18 * Cb * B * M * Rp * T + 1.672268e-18 * Cb * B * M * Rp * U + 1.5972e-18 * Cb * B * M * T * U + 7.50684e-20 * Cb * B * Rp * T * U + 1.5972e-24 * Cb * B * M * Rp * T * U;
  return r;
}

struct AmpModelTone33 {
  // N and D use the digit as the power of s, so N stops at the third power and D at the fourth.
  double N0, N1, N2, N3, D0, D1, D2, D3, D4;
};
// Bd is a factor of every N term, so Bd = 0 silences the whole numerator, while D0 stays at
// 1430000. Bd = 570000 gives N0 = 15390 and D0 = 2000000. Bu is a factor of all of D4, so Bu = 0
// leaves a cubic denominator.
inline AmpModelTone33 computeAmpModelTone33(double Bu, double Bd, double Tu, double Tl) noexcept {
  AmpModelTone33 r{};
  r.N0 = 0.027 * Bd;
  r.N1 = 8.91e-5 * Bd + 1.1e-10 * Bd * Bu + 5.4e-11 * Bd * Tl + 2.7e-10 * Bd * Tu;
  r.N2 = 3.63e-13 * Bd * Bu + 1.782e-13 * Bd * Tl + 2.2e-19 * Bd * Bu * Tl + 1.1e-18 * Bd * Bu * Tu + 5.4e-19 * Bd * Tl * Tu;
  r.N3 = 7.26e-22 * Bd * Bu * Tl + 2.2e-27 * Bd * Bu * Tl * Tu;
  r.D0 = 1430000 + Bd;
  r.D1 = 5440.4 + 0.04565 * Bd + 0.03146 * Bu + 0.00286 * Tl + 0.0143 * Tu + 2.2e-8 * Bd * Bu + 2e-9 * Bd * Tl + 1e-8 * Bd * Tu;
  r.D2 = 4.86768 + 1.182288e-4 * Bd + 9.2004e-5 * Bu + 1.03488e-5 * Tl + 1.8104e-5 * Tu + 2.9282e-10 * Bd * Bu + 8.598e-11 * Bd * Tl + 4.235e-10 * Bd * Tu + 6.292e-11 * Bu * Tl + 3.146e-10 * Bu * Tu + 2.86e-11 * Tl * Tu + 4.4e-17 * Bd * Bu * Tl + 2.2e-16 * Bd * Bu * Tu + 2e-17 * Bd * Tl * Tu;
  r.D3 = 7.128e-4 + 2.4948e-8 * Bd + 3.16624e-8 * Bu + 7.8408e-9 * Tl + 2.8728e-9 * Tu + 5.99984e-13 * Bd * Bu + 2.03148e-13 * Bd * Tl + 1.00548e-13 * Bd * Tu + 1.72304e-13 * Bu * Tl + 1.2144e-13 * Bu * Tu + 3.0888e-14 * Tl * Tu + 4.686e-19 * Bd * Bu * Tl + 2.2022e-18 * Bd * Bu * Tu + 7.938e-19 * Bd * Tl * Tu + 6.292e-19 * Bu * Tl * Tu + 4.4e-25 * Bd * Bu * Tl * Tu;
  r.D4 = 2.904e-12 * Bu + 1.0164e-16 * Bd * Bu + 3.1944e-17 * Bu * Tl + 1.1704e-17 * Bu * Tu + 8.2764e-22 * Bd * Bu * Tl + 4.0964e-22 * Bd * Bu * Tu + 1.2584e-22 * Bu * Tl * Tu + 3.234e-27 * Bd * Bu * Tl * Tu;
  return r;
}

struct AmpModelTone34 {
  // Same layout as the set above but a separate type, so the compiler keeps the two from being
  // interchanged.
  double N0, N1, N2, N3, D0, D1, D2, D3, D4;
};
// The argument order differs from the function above: here Tl comes before Tu. The numerator
// vanishes only when Bb and Tl are both 0, since each N term holds at least one of them. D4 needs
// both Bb and Mm to be nonzero.
inline AmpModelTone34 computeAmpModelTone34(double Tl, double Tu, double Bb, double Mm) noexcept {
  AmpModelTone34 r{};
  r.N0 = 0.02247 * Bb + 4.7e-4 * Tl;
  r.N1 = 1.15808e-6 * (Bb + Tl) + 4.9434e-10 * Bb * Mm + 1.128e-11 * Bb * Tl + 1.034e-11 * Bb * Tu + 1.034e-11 * Mm * Tl;
  r.N2 = 1.273888e-14 * Bb * Mm + 1.505504e-14 * Bb * Tl + 1.273888e-14 * Mm * Tl + 2.4816e-19 * Bb * Mm * Tl + 2.2748e-19 * Bb * Mm * Tu;
  r.N3 = 2.547776e-23 * Bb * Mm * Tl;
  r.D0 = 1000000 + Bb + Tl;
  r.D1 = 4687.5 + 0.0291575 * Bb + 0.022 * Mm + 0.0051575 * Tl + 4.7e-4 * Tu + 2.2e-8 * Bb * Mm + 2.4e-8 * Bb * Tl + 4.7e-10 * Bb * Tu + 2.2e-8 * Mm * Tl + 4.7e-10 * Tl * Tu;
  r.D2 = 0.057904 + 6.2411986e-5 * Bb + 5.1821e-5 * Mm + 2.249984e-6 * Tl + 2.19208e-6 * Tu + 5.90161e-10 * Bb * Mm + 7.2476e-11 * Bb * Tl + 1.347208e-11 * Bb * Tu + 6.2161e-11 * Mm * Tl + 1.034e-11 * Mm * Tu + 2.19208e-12 * Tl * Tu + 5.28e-16 * Bb * Mm * Tl + 1.034e-17 * Bb * Mm * Tu + 1.128e-17 * Bb * Tl * Tu + 1.034e-17 * Mm * Tl * Tu;
  r.D3 = 7.52752e-10 * Bb + 6.36944e-10 * Mm + 1.1701782e-13 * Bb * Mm + 2.9249793e-14 * Bb * Tl + 2.849704e-14 * Bb * Tu + 2.4749823e-14 * Mm * Tl + 2.411288e-14 * Mm * Tu + 3.63176e-19 * Bb * Mm * Tl + 2.7227288e-19 * Bb * Mm * Tu + 2.849704e-20 * Bb * Tl * Tu + 2.411288e-20 * Mm * Tl * Tu + 2.4816e-25 * Bb * Mm * Tl * Tu;
  r.D4 = 1.273888e-18 * Bb * Mm + 4.949965e-23 * Bb * Mm * Tl + 4.822576e-23 * Bb * Mm * Tu + 4.822576e-29 * Bb * Mm * Tl * Tu;
  return r;
}

struct BassTubeLowHigh {
  // Denominator only, by rising power of s.
  double D0, D1, D2, D3, D4;
};
// Only Le moves D0, and D1 sees Hc and Hd just as their sum, so exchanging those two first shows
// in D2. With Lb and Le both 0, D3 and D4 vanish and a quadratic remains.
inline BassTubeLowHigh computeBassTubeLowHigh(double Lb, double Le, double Hc, double Hd) noexcept {
  BassTubeLowHigh r{};
  r.D0 = 2200 + Le;
  r.D1 = 1.887952 + 1.496e-5 * (Hc + Hd) + 4.0716e-4 * Lb + 6.1116e-4 * Le + 6.8e-9 * (Hc + Hd) * Le + 3.98e-8 * Lb * Le;
  r.D2 = 1.52592e-9 * Hc + 1.1312154e-8 * Hd + 6.230242e-8 * (Lb + Le) + 1.01728e-13 * Hc * Hd + 4.9368e-13 * Hc * Lb + 1.18728e-12 * Hc * Le + 2.768688e-12 * Hd * Lb + 3.462288e-12 * Hd * Le + 3.120876e-11 * Lb * Le + 4.624e-17 * Hc * Hd * Le + 2.244e-16 * Hc * Lb * Le + 2.7064e-16 * Hd * Lb * Le;
  r.D3 = 5.035536e-17 * Hc * (Lb + Le) + 3.7330108e-16 * Hd * (Lb + Le) + 2.0559798e-15 * Lb * Le + 3.357024e-21 * Hc * Hd * (Lb + Le) + 3.918024e-20 * Hc * Lb * Le + 1.8933077e-19 * Hd * Lb * Le + 1.52592e-24 * Hc * Hd * Lb * Le;
  r.D4 = (1.23189355e-23 * Hd + 1.6617268e-24 * Hc + 1.1078179e-28 * Hc * Hd) * Lb * Le;
  return r;
}
