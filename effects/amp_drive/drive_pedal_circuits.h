#pragma once
// The drive pedal's fourteen circuits as records: for each model its knob table, its
// clipper, its make-up level, the filter sections the circuit fixes, and the law of each
// knob with the parts that law reads. The laws are the few shapes the circuits share;
// where a tone network comes as its expanded transfer function of the knob, the law is
// that function. drive_pedal.cpp designs from them; drive_pedal_circuits.cpp holds them.

#include <array>
#include <cstdint>
#include <variant>

namespace drivepedal {

// The cascades around the clipper: before it (A), the tone stage (B), the equaliser (C).
enum class Cascade : uint8_t { kPre, kTone, kEq };
using enum Cascade;

enum class Knobs : uint8_t {
  kThree,    // Drive, Tone, Level
  kFive,     // Drive, Low, Level, High, Mid
  kFour,     // the first four of the five
  kSustain,  // Sustain, Mellow-Brite, Volume, Octave/Sustain
};

struct Clipper {
  int32_t curve = 2;
  float upper = 1.0f, lower = -1.0f, upperKnee = 0.4f, lowerKnee = -0.4f;
};

// A section the circuit fixes, designed whenever the rate changes.
struct Fixed {
  enum Design : uint8_t {
    kNone,
    // first order
    kHighpass,        // v[0] Hz
    kLowpassMatched,  // v[0] Hz
    kHighShelf,       // v[0] Hz, linear gain v[1]
    kLowShelf,        // v[0] Hz, linear gain v[1]
    kMatched,         // matched H(s) = (v0 s + v1) / (v2 s + v3)
    // second order
    kHighpass2,   // v[0] Hz, damping v[1]
    kPeak,        // v[0] dB at v[1] Hz, quality v[2]
    kTwoMatched,  // the matched product of two first-order H(s), v[0..7]
    kAnalog,      // H(s) = (n2 s^2 + n1 s + n0) / (d2 s^2 + d1 s + d0)
  };
  Design design = kNone;
  Cascade cascade = kPre;
  int8_t stage = 0;
  float v[8] = {};
  double analog[6] = {};
};

// The drive knob's gain laws (G is the clipper's drive gain, x the knob 0..1).
// An op amp's gain: G = (pot t15(x) + series) / ground; a capacitor across the feedback
// makes a matched low-pass at 1 / (2 pi C R) in stage A3 (none when 0).
struct ResistorRatio {
  float potOhms, seriesOhms, groundOhms;
  double feedbackFarads = 0.0;
};
// G = scale dB(perX x + at0); with trackHz, stage A2 is a high-pass at trackHz times
// dB(perX x + at0), never below floorHz.
struct DecibelLaw {
  float scale, perX, at0;
  float trackHz = 0.0f, floorHz = 0.0f;
};
// G = scale base^x.
struct PowerLaw {
  float scale, base;
};
// G = scale (x / (pole - x) + 1).
struct PoleLaw {
  float scale, pole;
};
// The drive pot R (pot taper(x) + series) in an op amp's feedback over two RC legs to
// ground, with a capacitor across R: the network into `stage` of A and its gain
// c = R / divider; then a first-order low-pass of the bridging capacitor into A2
// (at 1 / (6.283 C R) Hz, or matched at 1 / (C R) rad/s); G = gainScale c.
struct TwoLegFeedback {
  double potOhms;
  bool t70Taper;  // else t15
  double seriesOhms, dividerOhms;
  double legOhmsA, legFaradsA, legOhmsB, legFaradsB;
  double faradsProduct;  // legFaradsA legFaradsB, as the circuit gives it
  double timeSum;        // legOhmsA legFaradsA + legOhmsB legFaradsB, s, as the circuit gives it
  int8_t stage;
  double bridgeFarads;
  bool matchedLowpass;
  double gainScale;
};
// The drive pot turned backwards (pot (1 - x) + series) against a feedback resistor:
// k = 1 + feedback / R; a first-order shelf of R and C into A0; G = gainScale k.
struct FeedbackPot {
  double potOhms, seriesOhms, feedbackOhms, farads, gainScale;
};
using GainLaw = std::variant<ResistorRatio, DecibelLaw, PowerLaw, PoleLaw, TwoLegFeedback, FeedbackPot>;

// Corners the drive knob moves besides its gain.
// A first-order high- or low-pass (plain bilinear) at at0Hz + perXHz x.
struct SweptCorner {
  bool highpass;
  Cascade cascade;
  int8_t stage;
  float at0Hz, perXHz;
};
// A fixed pole and one at w = 1 / ((perX x + at0) seconds) rad/s (at most ceiling) in
// stage `stage` of A: the low-pass p w / ((s + p)(s + w)), or the band-pass
// w s / ((s + p)(s + w)).
struct SweptPoles {
  int8_t stage;
  double perX, at0, seconds, ceiling, pole;
  bool bandpass;
};
using Sweep = std::variant<std::monostate, SweptCorner, SweptPoles>;

// The tone and the third and fourth knobs' laws.
struct NoLaw {};
// a (x + b) + c.
struct Line {
  float a, b, c;
  float at(float x) const noexcept { return a * (x + b) + c; }
};
// A first-order high shelf at hz with gain 10^(decades (x - 0.5)).
struct ShelfLaw {
  Cascade cascade;
  int8_t stage;
  float hz, decades;
};
struct PeakLaw {
  Cascade cascade;
  int8_t stage;
  Line dB;
  float hz;
  Line q;
};
// A 100 k pot in two 22 k arms: its share p from the knob, Rg = 100 k p and
// Rh = 100 k (1 - p), the cross products P = (Rh + 22 k) Rg and Q = (Rg + 22 k) Rh, and
// the network between them: second order ((P + k) a s^2 + (b P + d) s + 100 k) over the
// same in Q, or first order (a (P + k) s + 100 k) over the same in Q.
struct PotPairLaw {
  enum Share : uint8_t {
    kCentred,  // (1 +- (0.85 |2x - 1|)^e) / 2, the sign of x - 0.5
    kStop,     // x, stopping at e
    kTravel,   // e (x - 0.5) + 0.5
  };
  Cascade cascade;
  int8_t stage;
  Share share;
  double e;  // the exponent, stop or travel (a float where the circuit gives a float)
  bool secondOrder;
  double k, a, b, d;
};
// A pot turned backwards (pot t70((1 - x)^0.4) + series) into a load with a capacitor:
// 1 / (C R s + R + load) times the load, a first-order low-pass into the stage.
struct PotIntoLoad {
  Cascade cascade;
  int8_t stage;
  double potOhms, seriesOhms, loadOhms, capTimesLoad;
};
// A tone network as its expanded transfer function of the knob.
struct Network {
  Cascade cascade;
  int8_t stage;
  std::array<double, 6> (*at)(float x);  // n2, n1, n0, d2, d1, d0
};
struct OctaveSwitch {};  // the rectifier in the path above the centre
using KnobLaw = std::variant<NoLaw, ShelfLaw, PeakLaw, PotPairLaw, PotIntoLoad, Network, OctaveSwitch>;

struct Circuit {
  const char* name;
  Knobs knobs;
  Clipper clipper;
  bool cleanMix;   // the unclipped signal is added to the clipped one
  bool biasShift;  // the clipped side shifts its own bias
  float level;     // the output's make-up gain
  Fixed fixed[8];
  GainLaw drive;
  Sweep sweeps[2];
  KnobLaw tone, control3, control4;
};

// The record of a model (0 to 13).
const Circuit& circuitOf(int model);

}  // namespace drivepedal
