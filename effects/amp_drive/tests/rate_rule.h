#pragma once
// Measurements for the rate rule of the amplifier and drive effects: an effect made
// through the factory at a rate with its settings, then the level and distortion of a
// sine, the time an envelope takes after a level step, and the rate and depth of a
// modulated tone. Each figure is in seconds, Hz or dB, so that rates compare directly.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "dsp/effect.h"
#include "engine/factory.h"
#include "tests/support/effect_render.h"
#include "tests/support/signals.h"

namespace raterule {

constexpr double kPi = 3.14159265358979323846;

struct Setting {
  int32_t row;
  float native;
};

// How an effect reaches its rate: the host's rate first and then the settings, or as a
// preset load builds it, the settings at the engine's construction rate (44.1 kHz) and
// then the host's rate and a reset.
enum class Order { kRateFirst, kAsPresetLoad };
constexpr Order kOrders[] = {Order::kRateFirst, Order::kAsPresetLoad};
inline const char* orderName(Order o) { return o == Order::kRateFirst ? "rate first" : "as a preset load"; }

// The effect of `code` at fs, mono, with its settings and, when given, an impulse as its
// raw data (handed over with the settings).
inline std::unique_ptr<DspEffect> makeAt(int code, float fs, const std::vector<Setting>& settings,
                                         const std::vector<float>& raw = {}, Order order = Order::kRateFirst) {
  std::unique_ptr<DspEffect> fx(dspCreateEffect(code));
  if (!fx) return fx;
  fx->prepareInfo();
  fx->reset();
  fx->setSampleRate(order == Order::kRateFirst ? fs : 44100.0f, 1, 1);
  for (const Setting& s : settings) fx->setParameter(s.row, s.native, 0);
  if (!raw.empty()) fx->setRawData(0, raw.data(), static_cast<int32_t>(raw.size()));
  if (order == Order::kAsPresetLoad) {
    fx->setSampleRate(fs, 1, 1);
    fx->reset();
  }
  return fx;
}

inline std::vector<float> tone(double seconds, double fs, double hz, double amplitude) {
  return testsupport::sine(static_cast<int>(seconds * fs), hz, fs, static_cast<float>(amplitude));
}

// The amplitude of the line at hz in y[from, to), under a four-term Blackman-Harris
// window (side lobes 92 dB down, so neighbouring lines do not leak in).
double lineAmplitude(const std::vector<float>& y, size_t from, size_t to, double hz, double fs);

struct ToneFigures {
  double levelDb;  // RMS of the output
  double thd;      // harmonics 2 to 9 below 20 kHz against the fundamental (ratio)
};

// A sine at hz and `amplitude` for `settle` seconds, then `span` seconds measured.
ToneFigures toneFigures(DspEffect& fx, double fs, double hz, double amplitude, double settle = 1.0,
                        double span = 0.5);

// The gain (output against input, dB) over 5 ms windows ending every 0.5 ms.
constexpr double kGainWindow = 0.005, kGainHop = 0.0005;
std::vector<double> gainTrack(const std::vector<float>& x, const std::vector<float>& y, double fs);

struct StepFigures {
  double change;   // dB from just after the step to the settled gain
  double halfway;  // seconds from the step until the gain has come half that way; -1: never
};

// A 1 kHz tone at `quiet` dBFS, at `loud` from 1 s to 3 s, then quiet again until 6 s
// (after half a second of silence). The envelope after the step up (up) or down (!up)
// is followed from `start` seconds after the step, where the effect's own delay and its
// filters' ringing have passed, to the mean of the segment's last 200 ms.
StepFigures stepFigures(DspEffect& fx, double fs, bool up, double quiet = -40.0, double loud = -6.0,
                        double start = 0.01);

struct ModulationFigures {
  double levelDb;   // RMS of the output
  double amDb;      // envelope, 99th against 1st percentile
  double fmCents;   // half the span of the pitch, 1st to 99th percentile, where the tone is present
  double amRateHz;  // the strongest line of the envelope from 0.2 to 20 Hz
  double fmRateHz;  // the same of the pitch
};

// A tone at hz (-12 dBFS) for `settle` seconds, then `span` seconds demodulated: the
// complex envelope at hz, averaged over 4 ms, read every millisecond.
ModulationFigures modulationFigures(DspEffect& fx, double fs, double hz, double settle = 5.0,
                                    double span = 4.0);

}  // namespace raterule
