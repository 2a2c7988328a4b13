// Fourth-order tone stacks against their networks: each network is solved here on its
// own, node voltages from the nodal equations at every frequency, and compared with the
// design's analog transfer function and with its two digital sections.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <string>
#include <vector>

#include "dsp/tone_stack.h"

namespace {

using cd = std::complex<double>;

struct Part {
  int a, b;  // nodes, -1 for ground
  char kind;  // 'R' or 'C'
  double value;
};

// V(out) / V(source) of a network fed from an ideal source through rs into node 0.
cd solve(const std::vector<Part>& parts, int nodes, int out, double rs, double hz) {
  const cd s(0.0, 2 * M_PI * hz);
  std::vector<std::vector<cd>> y(nodes, std::vector<cd>(nodes + 1, 0.0));
  y[0][0] += 1.0 / rs;
  y[0][nodes] = 1.0 / rs;  // the source current
  for (const Part& p : parts) {
    const cd g = p.kind == 'C' ? s * p.value : cd(1.0 / p.value);
    if (p.a >= 0) y[p.a][p.a] += g;
    if (p.b >= 0) y[p.b][p.b] += g;
    if (p.a >= 0 && p.b >= 0) y[p.a][p.b] -= g, y[p.b][p.a] -= g;
  }
  for (int k = 0; k < nodes; ++k) {
    int piv = k;
    for (int i = k + 1; i < nodes; ++i)
      if (std::abs(y[i][k]) > std::abs(y[piv][k])) piv = i;
    std::swap(y[k], y[piv]);
    for (int i = 0; i < nodes; ++i) {
      if (i == k) continue;
      const cd f = y[i][k] / y[k][k];
      for (int j = k; j <= nodes; ++j) y[i][j] -= f * y[k][j];
    }
  }
  return y[out][nodes] / y[out][out];
}

// Node numbers: In 0, T 1, W 2, B 3, X 4, M 5, then the added nodes.
constexpr double kRs = 1000, kR1a = 110000, kC1 = 4.7e-10, kR4 = 33000, kR1b = 110000, kC2 = 2.2e-8,
                 kR2 = 511000, kC3 = 2.2e-8, kR3 = 11000;
std::vector<Part> stack() {
  return {{0, 1, 'C', kC1}, {1, 2, 'R', kR1a}, {2, 3, 'R', kR1b}, {0, 4, 'R', kR4},
          {4, 3, 'C', kC2}, {4, 5, 'C', kC3},  {3, 5, 'R', kR2},  {5, -1, 'R', kR3}};
}

cd eval(const Polynomial& p, cd s) {
  cd v = 0.0;
  for (int k = p.count - 1; k >= 0; --k) v = v * s + double(p.c[k]);
  return v;
}

struct Variant {
  std::string name;
  ToneStack4Analog analog;
  std::vector<Part> network;
  int nodes, out;
  double gain;
  void (*design)(Biquad&, Biquad&);
};

std::vector<Variant> variants() {
  std::vector<Variant> v;
  {
    auto net = stack();
    net.push_back({5, -1, 'C', 1e-8});
    net.push_back({2, -1, 'R', 940000});
    v.push_back({"4C", toneStack4CAnalog(kRs, kR1a, kC1, kR4, kR1b, kC2, kR2, kC3, kR3, 1e-8f, 940000), net, 6, 2, 1.0,
                 [](Biquad& a, Biquad& b) {
                   designToneStack4C(kRs, kR1a, kC1, kR4, kR1b, kC2, kR2, kC3, kR3, 1e-8f, 940000, a, b);
                 }});
  }
  {
    auto net = stack();
    net.push_back({2, 6, 'R', 100000});
    net.push_back({6, -1, 'R', 1e6});
    net.push_back({6, 7, 'C', 1e-9});
    net.push_back({7, -1, 'R', 10000});
    v.push_back({"4B", toneStack4BAnalog(kRs, kR1a, kC1, kR4, kR1b, kC2, kR2, kC3, kR3, 100000, 1e-9f, 10000, 1e6f),
                 net, 8, 6, 1.0, [](Biquad& a, Biquad& b) {
                   designToneStack4B(kRs, kR1a, kC1, kR4, kR1b, kC2, kR2, kC3, kR3, 100000, 1e-9f, 10000, 1e6f, a, b);
                 }});
  }
  {
    auto net = stack();
    net.push_back({2, 6, 'R', 470000});
    net.push_back({2, 6, 'C', 1e-10});
    net.push_back({6, -1, 'R', 1e6});
    net.push_back({6, -1, 'R', 1e6});
    v.push_back({"4A", toneStack4AAnalog(kRs, kR1a, kC1, kR4, kR1b, kC2, kR2, kC3, kR3, 470000, 1e6f, 1e-10f, 1e6f),
                 net, 7, 6, (470000.0 + 1e6) / 5e5, [](Biquad& a, Biquad& b) {
                   designToneStack4A(kRs, kR1a, kC1, kR4, kR1b, kC2, kR2, kC3, kR3, 470000, 1e6f, 1e-10f, 1e6f, a, b);
                 }});
  }
  return v;
}

// The analog transfer function is the network's, to float precision, from 10 Hz to 20 kHz;
// a fourth-order denominator and a zero at DC.
TEST(ToneStack4, analogFunctionIsTheNetworks) {
  for (const Variant& v : variants()) {
    EXPECT_EQ(v.analog.den.count, 5) << v.name;
    EXPECT_EQ(v.analog.num.c[0], 0.0f) << v.name;
    for (double hz = 10; hz < 20000; hz *= 1.3) {
      const cd s(0.0, 2 * M_PI * hz);
      const cd want = v.gain * solve(v.network, v.nodes, v.out, kRs, hz);
      const cd got = eval(v.analog.num, s) / eval(v.analog.den, s);
      EXPECT_NEAR(std::abs(got / want - 1.0), 0.0, 1e-4) << v.name << " at " << hz << " Hz";
    }
  }
}

// With C4 = 0 the 4C network is the three-knob stack: its function is the closed-form
// third-order one of designToneStack.
TEST(ToneStack4, withoutTheExtraCapacitorItIsTheThreeKnobStack) {
  const ToneStack4Analog h = toneStack4CAnalog(kRs, kR1a, kC1, kR4, kR1b, kC2, kR2, kC3, kR3, 0.0f, 940000);
  const ToneStackSections t = toneStackAnalog(kRs, kR1a, kC1, kR4, kR1b, kC2, kR2, kC3, kR3, 940000);
  for (double hz = 10; hz < 20000; hz *= 1.5) {
    const cd s(0.0, 2 * M_PI * hz);
    const cd third = (double(t.biquad[0]) * s * s + double(t.biquad[1]) * s + double(t.biquad[2])) /
                     (double(t.biquad[3]) * s * s + double(t.biquad[4]) * s + double(t.biquad[5])) *
                     (double(t.onePole[0]) * s + double(t.onePole[1])) / (double(t.onePole[2]) * s + double(t.onePole[3]));
    const cd got = eval(h.num, s) / eval(h.den, s);
    EXPECT_NEAR(std::abs(got / third - 1.0), 0.0, 1e-4) << hz << " Hz";
  }
}

// A digital section's response, evaluated in double (float loses the low octaves).
cd sectionAt(const Biquad& b, double hz) {
  const cd zi = std::polar(1.0, -2 * M_PI * hz / b.sampleRate);
  return (double(b.b0) + double(b.b1) * zi + double(b.b2) * zi * zi) / (1.0 - double(b.a1) * zi - double(b.a2) * zi * zi);
}

// The two matched sections follow the network's magnitude within what the matched
// second-order design allows. Measured at 48 kHz, worst of the three: 0.25 dB below
// 0.1 fs and 0.30 dB up to 0.4 fs (4B); bounds 0.3 dB and 0.35 dB.
TEST(ToneStack4, sectionsFollowTheNetwork) {
  for (const Variant& v : variants()) {
    Biquad first, second;
    first.sampleRate = second.sampleRate = 48000.0f;
    v.design(first, second);
    double worstLow = 0.0, worstHigh = 0.0;
    for (double hz = 20; hz < 0.4 * 48000; hz *= 1.2) {
      const double want = 20 * std::log10(std::abs(v.gain * solve(v.network, v.nodes, v.out, kRs, hz)));
      const double got = 20 * std::log10(std::abs(sectionAt(first, hz) * sectionAt(second, hz)));
      (hz < 4800 ? worstLow : worstHigh) = std::max(hz < 4800 ? worstLow : worstHigh, std::fabs(got - want));
    }
    std::printf("%s: worst %.3f dB below 0.1 fs, %.3f dB up to 0.4 fs\n", v.name.c_str(), worstLow, worstHigh);
    EXPECT_LT(worstLow, 0.3) << v.name;
    EXPECT_LT(worstHigh, 0.35) << v.name;
  }
}

}  // namespace
