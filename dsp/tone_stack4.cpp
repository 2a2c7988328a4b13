// Fourth-order tone stacks. Their expanded coefficient lists are long; they are the
// polynomials of nodal analysis, so they are computed that way: the determinant of the
// nodal admittance matrix (and of the matrix with the output column replaced by the
// source current) is a polynomial in s of degree at most the number of capacitors, and
// its coefficients follow exactly from its values at eight points on a circle in the s
// plane (a discrete Fourier transform). Double precision throughout, fixed-size storage.

#include <cmath>
#include <complex>
#include <utility>

#include "dsp/tone_stack.h"

namespace {

using cd = std::complex<double>;

constexpr int kMaxNodes = 8;
constexpr int kMaxElements = 16;
constexpr int kPoints = 8;  // more than the degree (4): no aliasing of the coefficients
constexpr int kGround = -1;

struct Element {
  int a, b;  // nodes; kGround for ground
  bool capacitor;
  double value;  // ohm or farad
};

struct Network {
  int nodes = 0;
  int input = 0;   // the node the source feeds through Rs
  int output = 0;  // the node whose voltage is the output
  double sourceConductance = 0.0;
  Element elements[kMaxElements];
  int count = 0;
  void add(int a, int b, bool capacitor, double value) { elements[count++] = {a, b, capacitor, value}; }
};

// Determinant of an n x n complex matrix (row-major, kMaxNodes wide) by elimination with
// partial pivoting.
cd determinant(cd m[kMaxNodes][kMaxNodes], int n) {
  cd det = 1.0;
  for (int k = 0; k < n; ++k) {
    int pivot = k;
    for (int i = k + 1; i < n; ++i)
      if (std::abs(m[i][k]) > std::abs(m[pivot][k])) pivot = i;
    if (m[pivot][k] == 0.0) return 0.0;
    if (pivot != k) {
      for (int j = 0; j < n; ++j) std::swap(m[k][j], m[pivot][j]);
      det = -det;
    }
    det *= m[k][k];
    for (int i = k + 1; i < n; ++i) {
      const cd f = m[i][k] / m[k][k];
      for (int j = k; j < n; ++j) m[i][j] -= f * m[k][j];
    }
  }
  return det;
}

// det Y(s) and det of Y(s) with the output column replaced by the source current (for a
// source of 1 V): the denominator and numerator of V(output)/V(source).
void evaluate(const Network& net, cd s, cd& numerator, cd& denominator) {
  cd y[kMaxNodes][kMaxNodes] = {};
  y[net.input][net.input] += net.sourceConductance;
  for (int e = 0; e < net.count; ++e) {
    const Element& el = net.elements[e];
    const cd g = el.capacitor ? s * el.value : cd(1.0 / el.value);
    if (el.a != kGround) y[el.a][el.a] += g;
    if (el.b != kGround) y[el.b][el.b] += g;
    if (el.a != kGround && el.b != kGround) {
      y[el.a][el.b] -= g;
      y[el.b][el.a] -= g;
    }
  }
  cd replaced[kMaxNodes][kMaxNodes];
  for (int i = 0; i < net.nodes; ++i)
    for (int j = 0; j < net.nodes; ++j) replaced[i][j] = j == net.output ? cd(0.0) : y[i][j];
  replaced[net.input][net.output] = net.sourceConductance;
  numerator = determinant(replaced, net.nodes);
  denominator = determinant(y, net.nodes);
}

ToneStack4Analog analyse(const Network& net, double scale) {
  cd num[kPoints], den[kPoints];
  for (int k = 0; k < kPoints; ++k)
    evaluate(net, std::polar(1.0, 2.0 * M_PI * k / kPoints) * (2.0 * M_PI * 1000.0), num[k], den[k]);
  double n[kPoints], d[kPoints];
  double radius = 1.0;
  for (int m = 0; m < kPoints; ++m) {
    cd sn = 0.0, sd = 0.0;
    for (int k = 0; k < kPoints; ++k) {
      const cd w = std::polar(1.0, -2.0 * M_PI * k * m / kPoints);
      sn += num[k] * w;
      sd += den[k] * w;
    }
    n[m] = sn.real() / kPoints / radius;
    d[m] = sd.real() / kPoints / radius;
    radius *= 2.0 * M_PI * 1000.0;
  }
  ToneStack4Analog out;
  // Every path from the source to the output crosses a capacitor: the zero at DC is exact.
  n[0] = 0.0;
  for (int m = 0; m <= 4; ++m) {
    out.num.c[m] = static_cast<float>(scale * n[m] / d[0]);
    out.den.c[m] = static_cast<float>(d[m] / d[0]);
  }
  out.num.count = 5;
  out.den.count = 5;
  out.num.trimDegree();
  out.den.trimDegree();
  return out;
}

enum Node { kIn, kT, kW, kB, kX, kM, kO, kZ };

// The stack of designToneStack without its load: the load depends on the variant.
Network baseStack(float Rs, float R1a, float C1, float R4, float R1b, float C2, float R2, float C3, float R3) {
  Network net;
  net.input = kIn;
  net.sourceConductance = 1.0 / Rs;
  net.add(kIn, kT, true, C1);
  net.add(kT, kW, false, R1a);
  net.add(kW, kB, false, R1b);
  net.add(kIn, kX, false, R4);
  net.add(kX, kB, true, C2);
  net.add(kX, kM, true, C3);
  net.add(kB, kM, false, R2);
  net.add(kM, kGround, false, R3);
  return net;
}

Polynomial one() {
  Polynomial p;
  p.set(1.0f);
  return p;
}

void split(const ToneStack4Analog& h, Biquad& first, Biquad& second) noexcept {
  splitFourthOrderMatched(first, second, h.num, one(), h.den, one());
}

}  // namespace

ToneStack4Analog toneStack4CAnalog(float Rs, float R1a, float C1, float R4, float R1b, float C2, float R2, float C3,
                                   float R3, float C4, float RL) noexcept {
  Network net = baseStack(Rs, R1a, C1, R4, R1b, C2, R2, C3, R3);
  net.add(kM, kGround, true, C4);
  net.add(kW, kGround, false, RL);
  net.nodes = 6;
  net.output = kW;
  return analyse(net, 1.0);
}

ToneStack4Analog toneStack4BAnalog(float Rs, float R1a, float C1, float R4, float R1b, float C2, float R2, float C3,
                                   float R3, float Ro, float Cz, float Rz, float RL) noexcept {
  Network net = baseStack(Rs, R1a, C1, R4, R1b, C2, R2, C3, R3);
  net.add(kW, kO, false, Ro);
  net.add(kO, kGround, false, RL);
  net.add(kO, kZ, true, Cz);
  net.add(kZ, kGround, false, Rz);
  net.nodes = 8;
  net.output = kO;
  return analyse(net, 1.0);
}

ToneStack4Analog toneStack4AAnalog(float Rs, float R1a, float C1, float R4, float R1b, float C2, float R2, float C3,
                                   float R3, float Rv1, float Rv2, float Cb, float RL) noexcept {
  Network net = baseStack(Rs, R1a, C1, R4, R1b, C2, R2, C3, R3);
  net.add(kW, kO, false, Rv1);
  net.add(kW, kO, true, Cb);
  net.add(kO, kGround, false, Rv2);
  net.add(kO, kGround, false, RL);
  net.nodes = 7;
  net.output = kO;
  const double parallel = double(Rv2) * RL / (double(Rv2) + RL);
  return analyse(net, (double(Rv1) + Rv2) / parallel);
}

void designToneStack4C(float Rs, float R1a, float C1, float R4, float R1b, float C2, float R2, float C3, float R3,
                       float C4, float RL, Biquad& first, Biquad& second) noexcept {
  split(toneStack4CAnalog(Rs, R1a, C1, R4, R1b, C2, R2, C3, R3, C4, RL), first, second);
}

void designToneStack4B(float Rs, float R1a, float C1, float R4, float R1b, float C2, float R2, float C3, float R3,
                       float Ro, float Cz, float Rz, float RL, Biquad& first, Biquad& second) noexcept {
  split(toneStack4BAnalog(Rs, R1a, C1, R4, R1b, C2, R2, C3, R3, Ro, Cz, Rz, RL), first, second);
}

void designToneStack4A(float Rs, float R1a, float C1, float R4, float R1b, float C2, float R2, float C3, float R3,
                       float Rv1, float Rv2, float Cb, float RL, Biquad& first, Biquad& second) noexcept {
  split(toneStack4AAnalog(Rs, R1a, C1, R4, R1b, C2, R2, C3, R3, Rv1, Rv2, Cb, RL), first, second);
}
