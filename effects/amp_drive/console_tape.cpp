/*
 * Chains an input console, a tape stage and a bus console, and translates one parameter table into
 * settings of those three. process passes the signal between out and the local buffer, applying
 * the mix gain after the tape and feeding a separate tape meter before that gain. The console and
 * tape switches are stored apart from the effect's overall power and combined with it whenever
 * either changes. meterValue holds the tape meter's last level, so whatever moves that meter must
 * refresh it for getValue.
 */
#include "effects/amp_drive/console_tape.h"

#include <algorithm>
#include <cmath>

#include "dsp/effect_params.h"

const DspParamDesc ConsoleTapeEffect::kParams[] = {
    {kScaleChoice, 0, 1, 1, "Console Power", nullptr},
    {kScaleChoice, 0, 2, 0, "Console model", nullptr},
    {kScaleLinear, -6, 6, 0, "Input Trim", "dB"},
    {kScaleChoice, 0, 1, 0, "Mic Pre On/Off", nullptr},
    {kScaleLinearOff, -24, 6, 0, "Mix Level", "dB"},
    {kScaleChoice, 0, 1, 1, "Tolerance On/Off", nullptr},
    {kScaleChoice, 0, 15, 0, "Instance count", nullptr},
    {kScaleChoice, 0, 1, 0, "Meter Input VU/PPM", nullptr},
    {kScaleChoice, 0, 1, 0, "Meter Output VU/PPM", nullptr},
    {kScaleChoice, 0, 1, 1, "Tape Power", nullptr},
    {kScaleLinear, -24, 24, 0, "Rec Level", "dB"},
    {kScaleLinear, -24, 24, 0, "Play Back Level", "dB"},
    {kScaleChoice, 0, 2, 0, "Tape Speed", nullptr},
    {kScaleChoice, 0, 1, 0, "Bias", nullptr},
    {kScaleLinear, 0, 100, 0, "Wow Flutter", nullptr},
    {kScaleChoice, 0, 1, 0, "Meter Tape VU/PPM", nullptr},
    {kScaleChoice, 0, 1, 0, "Meter Tape In/Out", nullptr},
    {kScaleLinear, -36, 0, -14, "Meter calibration", "dB"},
    {kScaleLinear, 0, 24, 6.0206f, "Fondo scala meter", "dB"},
    {kScaleChoice, 0, 1, 0, "Oversampling", nullptr}};
static_assert(dspRowCountIs(ConsoleTapeEffect::kParams, ConsoleTapeEffect::kRowCount));

namespace {
// These are row numbers in the tables of the inner effects, not in the one above; the first two
// match kPower and kChannelBus of the console. The bare numbers passed to the inner setParameter
// calls below follow the same numbering.
constexpr int32_t kConsolePowerRow = 6;
constexpr int32_t kConsoleModeRow = 7;
constexpr int32_t kTapeOversamplingRow = 9;

// The floor turns a level of zero into -600 dB instead of minus infinity.
float decibels(float level) { return 20.0f * std::log10(std::max(level, 1e-30f)); }
}  // namespace

ConsoleTapeEffect::ConsoleTapeEffect() : DspTableEffect({.params = kParams, .rows = kRows, .group = 1}) {
  tapeMeter.setFastRelease(0);
  tape.setParameter(4, 0.0f, 0);
  // The two consoles are the same class and differ by this mode: the first works as a channel, the
  // second as a mix bus. No row of this effect's table reaches the setting, so it has to be made
  // here.
  inputConsole.setParameterNormalised(kConsoleModeRow, 0.0f, 0);
  busConsole.setParameterNormalised(kConsoleModeRow, 1.0f, 0);
}

void ConsoleTapeEffect::reset() {
  inputConsole.reset();
  tape.reset();
  busConsole.reset();
  tapeMeter.reset();
  meterValue = 0.0f;
}

void ConsoleTapeEffect::setSampleRate(float fs, int32_t inChannels, int32_t outChannels) {
  // The limited count is handed on, so the stages and the loops in process agree on how many
  // channels carry signal.
  channels = std::clamp(inChannels, 1, 2);
  inputConsole.setSampleRate(fs, channels, outChannels);
  tape.setSampleRate(fs, channels, outChannels);
  busConsole.setSampleRate(fs, channels, outChannels);
  if (fs > 0.0f) tapeMeter.setSampleRate(fs);
}

int32_t ConsoleTapeEffect::getInfo(DspEffectInfo* info) {
  // The latency follows the oversampling; the descriptor itself is left alone, since
  // the engine may ask from another thread.
  DspDescriptor d = descriptor;
  d.latency = oversampling ? 4 : 0;
  return dspFillInfo(info, d);
}

// Sends the stored switches through setParameter again so that each is combined with the new
// power. The switches themselves keep their values: a tape that was switched off stays off when
// the effect's power returns.
void ConsoleTapeEffect::setPower(int32_t on) {
  power = on;
  setParameter(0, static_cast<float>(consolePower), 0);
  setParameter(9, static_cast<float>(tapePower), 0);
}

float ConsoleTapeEffect::setParameter(int32_t index, float native, int32_t convertOnly) {
  const DspClamped p = dspClampRow(kParams, kRows, index, native);
  if (!p.valid || convertOnly) return p.normalised;
  const float x = p.value;
  // For rows where the input and bus consoles must stay alike.
  auto bothConsoles = [&](int32_t row, float v) {
    inputConsole.setParameter(row, v, 0);
    busConsole.setParameter(row, v, 0);
  };
  switch (index) {
    case kConsolePower:
      consolePower = x > 0.5f;
      consoleActive = consolePower && power;
      bothConsoles(kConsolePowerRow, consoleActive ? 1.0f : 0.0f);
      break;
    case kConsoleModel: bothConsoles(0, x); break;
    case kInputTrim:
      // One trim control sets two console rows: the mix level in full and the input trim at a
      // third. At +6 dB the input console gets a mix level of 6 and a trim of 2, so it is driven
      // harder as well as made louder.
      inputConsole.setParameter(2, x, 0);
      inputConsole.setParameter(1, x / 3.0f, 0);
      break;
    // Row 2 is the bus console's mix level. A bus leaves it out of its input gain, so the 6 dB act
    // through the error path, the drive limit and the tolerance gain.
    case kMicPreOnOff: busConsole.setParameter(2, x >= 0.5f ? 6.0f : 0.0f, 0); break;
    case kMixLevel:
      // The bus console's own trim is held at zero, and the level is applied by mixGain between
      // tape and bus.
      busConsole.setParameter(1, 0.0f, 0);
      mixGain.set(dbToGain(x));  // the off position gives silence
      break;
    case kToleranceOnOff: bothConsoles(3, x); break;
    case kInstanceCount: bothConsoles(5, x); break;
    case kMeterInputVUPPM: inputConsole.setParameter(4, x, 0); break;
    case kMeterOutputVUPPM: busConsole.setParameter(4, x, 0); break;
    case kTapePower:
      tapePower = x > 0.5f;
      tape.setPower(tapePower && power);
      break;
    case kRecLevel: tape.setParameter(0, x, 0); break;
    case kPlayBackLevel: tape.setParameter(1, x, 0); break;
    case kTapeSpeed: tape.setParameter(2, x, 0); break;
    case kBias: tape.setParameter(3, x, 0); break;
    case kWowFlutter: tape.setParameter(6, x, 0); break;
    case kMeterTapeVUPPM:
      tape.setParameter(5, x, 0);
      tapeMeter.setFastRelease(x >= 0.5f);
      break;
    case kMeterTapeInOut: meterFromOutput = x > 0.5f; break;
    case kMeterCalibration:
      // The tape meter and those of the three stages get the same calibration, so their readings
      // stay comparable.
      tapeMeter.setThresholdDb(x);
      inputConsole.setParameter(8, x, 0);
      tape.setParameter(7, x, 0);
      busConsole.setParameter(8, x, 0);
      break;
    case kFondoScalaMeter:
      tapeMeter.setOutputGainDb(x);
      inputConsole.setParameter(9, x, 0);
      tape.setParameter(8, x, 0);
      busConsole.setParameter(9, x, 0);
      break;
    case kOversampling:
      // The flag is kept here as well because getInfo derives the reported latency from it.
      oversampling = x > 0.5f;
      tape.setParameterNormalised(kTapeOversamplingRow, p.normalised, 0);
      break;
    default: break;
  }
  return p.normalised;
}

void ConsoleTapeEffect::process(AlignedBlock16* out, const AlignedBlock16* in, int32_t) {
  // Stepped even while the consoles are off, so the gain has settled by the time they return.
  const float mix = mixGain.step();
  inputConsole.process(out, in, 0);
  // The tape writes to local, leaving out free to receive the bus console's result.
  tape.process(local, out, 0);
  if (tape.power) {
    if (channels == 2)
      tapeMeter.processStereoFrame(local);
    else
      tapeMeter.processFrame(local[0]);
  } else {
    // With the tape off, the meter falls back instead of showing the signal that passes by.
    tapeMeter.decayFrame();
  }
  meterValue = tapeMeter.level;
  // The mix level counts only while the consoles are active; the factor 1.02, about 0.17 dB,
  // applies in either case.
  const float g = 1.02f * (consoleActive ? mix : 1.0f);
  for (int ch = 0; ch < channels; ++ch) local[ch] *= g;
  busConsole.process(out, local, 0);
}

float ConsoleTapeEffect::getValue(int32_t which) {
  switch (which) {
    case 0: return std::max(inputConsole.getValue(0), inputConsole.getValue(1));
    // The switch chooses between this effect's own meter, a linear level converted here, and the
    // tape stage's readings. Cases 3 and 4 give each of them regardless of the switch.
    case 1:
      return meterFromOutput ? decibels(meterValue) : std::max(tape.getValue(0), tape.getValue(1));
    case 2: return std::max(busConsole.getValue(0), busConsole.getValue(1));
    case 3: return std::max(tape.getValue(0), tape.getValue(1));
    case 4: return decibels(meterValue);
    default: return 0.0f;
  }
}

void ConsoleTapeEffect::elapse(int32_t milliseconds) {
  tapeMeter.releaseMs(static_cast<float>(milliseconds));
  // getValue reads the stored copy, so without this line the display would stay at the level of
  // the last processed frame.
  meterValue = tapeMeter.level;
  inputConsole.elapse(milliseconds);
  tape.elapse(milliseconds);
  busConsole.elapse(milliseconds);
}

DspEffect* createConsoleTapeEffect() { return new ConsoleTapeEffect(); }
