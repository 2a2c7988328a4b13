#pragma once
// Analog circuit models realised as digital sections: the passive treble/middle/bass
// tone stack (exact third-order transfer function of the network, source and load
// resistances included), and the factoring of third- and fourth-order rational
// functions into Biquad/OnePole sections through their roots. Parameter-path designs:
// no allocation, fixed-size storage. Biquad::setAnalogMatched and
// Biquad::setFromPolynomials are defined here too.

#include "dsp/biquad.h"
#include "dsp/polynomial.h"

// Analog sections chosen by a split, as loaded into the digital sections:
// biquad (N2, N1, N0, D2, D1, D0) and one-pole (num1, num0, den1, den0).
struct ToneStackSections {
  float biquad[6];
  float onePole[4];
};
// Two second-order sections (N2, N1, N0, D2, D1, D0) each.
struct FourthOrderSections {
  float first[6];
  float second[6];
};

// H(s) = V(W)/V(source) of the stack: source -Rs- In; C1 In-T; R1a T-W; R1b W-B;
// R4 In-X; C2 X-B; C3 X-M; R2 B-M; R3 M-ground; RL W-ground. Biquad plain bilinear.
void designToneStack(float Rs, float R1a, float C1, float R4, float R1b, float C2, float R2, float C3, float R3,
                     float RL, Biquad& bq, OnePole& op) noexcept;

ToneStackSections toneStackAnalog(float Rs, float R1a, float C1, float R4, float R1b, float C2, float R2, float C3,
                                  float R3, float RL) noexcept;

// numA numB / (denA denB), denominator degree 3, numerator degree 0 .. 3.
ToneStackSections toneStackSplitAnalog(const Polynomial& numA, const Polynomial& numB, const Polynomial& denA,
                                       const Polynomial& denB) noexcept;
void toneStackSplit(Biquad& bq, OnePole& op, const Polynomial& numA, const Polynomial& numB,
                    const Polynomial& denA, const Polynomial& denB, bool matched) noexcept;

// numA numB / (denA denB) as first x second (plain bilinear); denominator degree 4,
// numerator degree 0 .. 4.
// sorted: zeros and poles by ascending real part first (the matched variant).
FourthOrderSections splitFourthOrderAnalog(const Polynomial& numA, const Polynomial& numB, const Polynomial& denA,
                                           const Polynomial& denB, bool sorted) noexcept;
void splitFourthOrder(Biquad& first, Biquad& second, const Polynomial& numA, const Polynomial& numB,
                      const Polynomial& denA, const Polynomial& denB) noexcept;
void splitFourthOrderPolynomials(Biquad& first, Biquad& second, const Polynomial& num,
                                 const Polynomial& den) noexcept;
// As splitFourthOrder with zeros and poles sorted by ascending real part and the
// sections loaded through the matched design.
void splitFourthOrderMatched(Biquad& first, Biquad& second, const Polynomial& numA, const Polynomial& numB,
                             const Polynomial& denA, const Polynomial& denB) noexcept;

// (a s^2 + b s + c) / (d s^2 + e s + f) as two first-order sections.
void splitSecondOrder(OnePole& first, OnePole& second, float a, float b, float c, float d, float e,
                      float f) noexcept;

// Second-order network of seven resistances (a, b, d, e, f, h, l) and two
// capacitances (c, g); x is not used.
void designToneStack2(float a, float b, float c, float d, float e, float x, float f, float g, float h, float l,
                      Biquad& bq) noexcept;

// Fourth-order tone stacks: the network of designToneStack extended by one capacitor,
// exact transfer function (numerator with its zero at DC, denominator of degree 4)
// realised through splitFourthOrderMatched as first x second.
// 4C: C4 from M to ground; H = V(W)/V(source).
void designToneStack4C(float Rs, float R1a, float C1, float R4, float R1b, float C2, float R2, float C3, float R3,
                       float C4, float RL, Biquad& first, Biquad& second) noexcept;
// 4B: Ro from W to the output O, RL from O to ground, Cz in series with Rz from O to ground.
void designToneStack4B(float Rs, float R1a, float C1, float R4, float R1b, float C2, float R2, float C3, float R3,
                       float Ro, float Cz, float Rz, float RL, Biquad& first, Biquad& second) noexcept;
// 4A: Rv1 with Cb across it from W to the output O, Rv2 and RL from O to ground; the
// result is scaled by (Rv1 + Rv2) / (Rv2 || RL), which cancels the divider's DC loss.
void designToneStack4A(float Rs, float R1a, float C1, float R4, float R1b, float C2, float R2, float C3, float R3,
                       float Rv1, float Rv2, float Cb, float RL, Biquad& first, Biquad& second) noexcept;

// The analog transfer functions of the three networks (numerator, denominator; the
// denominator's constant term is 1).
struct ToneStack4Analog {
  Polynomial num;
  Polynomial den;
};
ToneStack4Analog toneStack4CAnalog(float Rs, float R1a, float C1, float R4, float R1b, float C2, float R2, float C3,
                                   float R3, float C4, float RL) noexcept;
ToneStack4Analog toneStack4BAnalog(float Rs, float R1a, float C1, float R4, float R1b, float C2, float R2, float C3,
                                   float R3, float Ro, float Cz, float Rz, float RL) noexcept;
ToneStack4Analog toneStack4AAnalog(float Rs, float R1a, float C1, float R4, float R1b, float C2, float R2, float C3,
                                   float R3, float Rv1, float Rv2, float Cb, float RL) noexcept;
