/*
 * Synthesises an organ from looped wheel recordings. A key event changes key states, from which
 * computeLevels derives target levels for the wheels, including contact loading, crosstalk and
 * percussion; renderFrame then glides towards those targets, sums the resampled wheels, adds
 * percussion and key click, and runs the sum through the output filters and clipper. Everything
 * works in 16-sample frames, and the renderer class at the end adapts these to requests of any
 * length. Loading frees and replaces data that rendering reads, so the two must not run at the
 * same time.
 */
#include "engine/tonewheel_organ.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/wave_file.h"

namespace {

// At an output rate of 44100 Hz and a rate factor of 1, two recorded samples are used for each
// output sample.
constexpr float kRecordingRate = 88200.0f;
constexpr float kInv91 = 0.010989011f;

// Two resistances in parallel: 100 and 100 give 50. Two zeros give 0 instead of a division by
// zero.
float parallel(float a, float b) {
  const float s = a + b;
  return s > 0.0f ? a * b / s : 0.0f;
}

// Channel 0 of a wave file as floats (4-byte data taken as stored floats); non-finite
// samples become 0. False when the file cannot be read.
bool readWaveSamples(const std::string& path, std::vector<float>& samples) {
  WavFile wav;
  if (wav.openRead(path.c_str()) != 0) return false;
  const int32_t frames = wav.frameCount;
  const int32_t frameBytes = wav.bytesPerSample * wav.channels;
  std::vector<unsigned char> raw(static_cast<size_t>(frames) * static_cast<size_t>(frameBytes));
  if (wav.readFrames(raw.data(), frames) != 1) return false;
  samples.resize(static_cast<size_t>(frames));
  for (int32_t i = 0; i < frames; ++i) {
    const unsigned char* p = raw.data() + static_cast<size_t>(i) * static_cast<size_t>(frameBytes);
    float v;
    if (wav.bytesPerSample == 4) {
      std::memcpy(&v, p, 4);
    } else if (wav.bytesPerSample == 3) {
      // The three bytes are placed at the top of a 32-bit word so that the shift back down copies
      // the sign bit: 00 00 80 becomes -8388608, which scales to -1.0.
      int32_t s = static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 8 | static_cast<uint32_t>(p[1]) << 16 |
                                       static_cast<uint32_t>(p[2]) << 24) >> 8;
      v = static_cast<float>(s) * (1.0f / 8388608.0f);
    } else {
      const int16_t s = static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8));
      v = static_cast<float>(s) * (1.0f / 32768.0f);
    }
    samples[static_cast<size_t>(i)] = std::isfinite(v) ? v : 0.0f;
  }
  return true;
}

// The caller owns the result and must release it with alignedFree. It is null if the allocation
// fails, and v must hold at least count samples.
float* alignedCopy(const std::vector<float>& v, size_t count) {
  auto* p = static_cast<float*>(alignedAlloc(std::max<size_t>(count, 1) * sizeof(float), 16));
  if (p) std::memcpy(p, v.data(), count * sizeof(float));
  return p;
}

bool readTextFile(const std::string& path, std::string& text) {
  std::FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return false;
  char buf[4096];
  size_t n;
  text.clear();
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  std::fclose(f);
  return true;
}

// Blank lines are kept as empty strings, because load uses the line number as the wheel number in
// the leakage table. A final line without a newline counts too.
std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t from = 0;
  while (from < text.size()) {
    size_t end = text.find('\n', from);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(from, end - from);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    from = end + 1;
  }
  return lines;
}

// The numbers of one line whose fields are separated by ',' or ';' (spaces allowed);
// parsing stops at the first field that is not a number.
std::vector<double> parseFields(const std::string& line) {
  std::vector<double> values;
  const char* p = line.c_str();
  while (*p) {
    char* end = nullptr;
    // strtod also accepts "inf" and "nan", so callers have to check the values themselves.
    const double v = std::strtod(p, &end);
    if (end == p) break;
    values.push_back(v);
    p = end;
    while (*p == ' ' || *p == '\t') ++p;
    // Without a separator the rest of the line is dropped: "3 4" yields only 3, while "3 ;4"
    // yields both.
    if (*p != ',' && *p != ';') break;
    ++p;
  }
  return values;
}

// Two numbers per line, one line per wheel; lines that do not parse keep the defaults.
template <typename Store>
bool readPairs(const std::string& path, Store store) {
  std::FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return false;
  for (int w = 0; w < TonewheelOrgan::kWheels; ++w) {
    float a, b;
    // The first line without two numbers ends the reading, so that wheel and those after it keep
    // their values. The numbers must be separated by white space; a comma between them ends it as
    // well. A pair that is not finite skips just its own wheel.
    if (std::fscanf(f, "%f %f\n", &a, &b) != 2) break;
    if (std::isfinite(a) && std::isfinite(b)) store(w, a, b);
  }
  std::fclose(f);
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Tonewheel

Tonewheel::Tonewheel() {
  resampler.setInputCapacity(kInputFloats, kFrameSize);
  resampler.position = 0.25f;
  input_ = static_cast<float*>(alignedAlloc(sizeof(float) * kInputFloats, 16));
  if (!input_) throw std::bad_alloc();
  std::memset(input_, 0, sizeof(float) * kInputFloats);
}

Tonewheel::~Tonewheel() {
  setRecordings(nullptr, nullptr, 0);
  alignedFree(input_);
}

// Takes ownership of both buffers, which must come from alignedAlloc, and frees the previous pair.
// A wheel has both recordings or neither: if one is null or the length is not positive, both are
// freed and the wheel falls silent.
void Tonewheel::setRecordings(float* fund, float* harm, int32_t samples) {
  alignedFree(fundamental);
  alignedFree(harmonic);
  if (!fund || !harm || samples <= 0) {
    alignedFree(fund);
    alignedFree(harm);
    fund = harm = nullptr;
    samples = 0;
  }
  fundamental = fund;
  harmonic = harm;
  length = samples;
  readIndex = 0;
}

void Tonewheel::setSampleRate(float fs) {
  sampleRateHz = fs;
  // The filter is ticked once per frame, not once per sample, so it is designed for the frame
  // rate.
  wobbleFilter.sampleRate = fs / static_cast<float>(kFrameSize);
  wobbleFilter.setLowpass(50.0f);
  // A new wobble target is drawn about every 55 ms: 48000 * 0.055 / 16 = 165 frames. The minimum
  // of 1 keeps the division in render valid.
  wobblePeriod = std::max(1, static_cast<int32_t>(fs * 0.055f * 0.0625f));
}

void Tonewheel::render(AlignedBlock16& out, float toneAmount) noexcept {
  if (++wobbleCount >= wobblePeriod) {
    wobbleCount = 0;
    const float r = dspRandom();
    // The slope is chosen so that wobble reaches the random target in a straight line after
    // wobblePeriod frames.
    wobbleSlope = (r * wobbleScale * wobbleDepth - wobble) / static_cast<float>(wobblePeriod);
  }
  wobble += wobbleSlope;
  const float w = wobbleFilter.tick(wobble);
  // This comes after the wobble update, so a wheel without recordings still draws its random
  // numbers and keeps its wobble moving.
  if (!fundamental) {
    out.clear();
    return;
  }
  resampler.setRatio((rateFactor + w) * kRecordingRate / sampleRateHz);
  const int n = resampler.computeConsumed16();
  // New samples go in from the fifth float on, while processLinear is given the buffer from its
  // start, with the four floats in front.
  float* dst = input_ + 4;
  int32_t i = readIndex;
  for (int k = 0; k < n; ++k) {
    // One index reads both recordings, so they stay in phase and the harmonic one must be at least
    // as long as the fundamental. The index wraps at length, which loops the recording.
    dst[k] = toneAmount * harmonic[i] + fundamental[i];
    if (++i >= length) i = 0;
  }
  readIndex = i;
  resampler.processLinear(out.data, input_, kFrameSize);
}

// ---------------------------------------------------------------------------------------
// TonewheelOrgan

TonewheelOrgan::TonewheelOrgan() {
  // The pointers are cleared first so that the catch block can delete them all: deleting null does
  // nothing. The destructor does not run when a constructor throws, so this cleanup has to be done
  // here.
  for (auto*& w : wheels_) w = nullptr;
  for (auto*& c : clickData) c = nullptr;
  try {
    for (auto*& w : wheels_) w = new Tonewheel();
  } catch (...) {
    for (auto* w : wheels_) delete w;
    throw;
  }
  for (int k = 0; k < kKeys; ++k) {
    keyState[k] = 0;
    for (int j = 0; j < kDrawbars; ++j) {
      keyWheel[k][j] = -1;
      keyContact[k][j] = 0.0f;
    }
  }
  for (int w = 0; w < kWheels; ++w) {
    sourceLevel[w] = 0.0f;
    driveLevel[w] = w < 12 ? 1.4f : 7.0f;
    for (int d = 0; d < kWheels; ++d) crosstalkGain[w][d] = 0.0f;
    levelTarget[w] = level[w] = 1e-5f;
    toneTarget[w] = tone[w] = 1.0f;
    percTarget[w] = perc[w] = 0.0f;
  }
  for (int c = 0; c < kClicks; ++c) clickLength[c] = 0;
  for (float& d : drawbar) d = 1.0f;
  // Raw values that give the initial state.
  for (float& p : params) p = 0.0f;
  for (int j = 0; j < kDrawbars; ++j) params[j] = 1.0f;
  params[9] = 1.0f;
  params[11] = tonePosition;
  params[12] = crosstalk;
  params[14] = 0.5f;
  params[16] = brightness;
  // The inverse of the doubling in setParameter, so that getParameter returns the raw value which
  // would give the current state.
  params[22] = clickLevel * 0.5f;
  std::memset(clickInput_, 0, sizeof clickInput_);
  clickResampler.setInputCapacity(Tonewheel::kInputFloats, kFrameSize);
  clipper_.configure(1, 1.25f, -1.25f, 1.1f, -1.1f);
  setSampleRate(44100.0f);
}

TonewheelOrgan::~TonewheelOrgan() {
  for (auto* w : wheels_) delete w;
  for (auto* c : clickData) alignedFree(c);
}

void TonewheelOrgan::setSampleRate(float fs) {
  // Written this way round, the test also rejects NaN.
  if (!(fs > 0.0f)) return;
  sampleRate_ = fs;
  for (auto* w : wheels_) w->setSampleRate(fs);
  // The sections need the new rate before the calls below, which compute their coefficients.
  for (OnePole* s : {&highpass_, &highShelf_, &lowShelf_, &loadSection_}) s->sampleRate = fs;
  for (Biquad* s : {&fixedA_, &fixedB_, &toneSection_, &peakLow_, &peakHigh_, &percBand_, &percPeak_})
    s->sampleRate = fs;
  highpass_.setHighpass(3.8f);
  highShelf_.setHighShelf(10000.0f, 1.4f);
  lowShelf_.setLowShelf(40.0f, 1.08f);
  loadSection_.setAnalog(629.296f, 662200.0f, 264.88f, 662200.0f);
  fixedA_.setAnalog(1.0f, 5050.5054f, 6376900.0f, 1.0f, 773.4313f, 89277.05f);
  fixedB_.setAnalog(0.44736844f, 9569.378f, 43976924.0f, 1.0f, 127940.19f, 3141192960.0f);
  peakLow_.setPeak(4.3f, 158.0f, 0.4f);
  peakHigh_.setPeak(-6.1f, 2500.0f, 0.55f);
  percBand_.setFromTwoFirstOrder(0.0f, 31415.0f, 1.0f, 31415.0f, 1.0f, 0.0f, 1.0f, 1382.26f);
  percPeak_.setPeak(7.0f, 850.0f, 0.7f);
  // The length of one frame in seconds; renderPercussion divides it by a decay time to get the
  // envelope step.
  percRate_ = static_cast<float>(kFrameSize) / fs;
  clickResampler.setRatio(44100.0f / fs);
  designTone();
}

// a and b are the two parts of a 400000 total split by the tone position: position 0 gives a =
// 297000 and b = 103000, position 1 gives 3000 and 397000. Because D and E weigh a and b equally,
// they stay constant, and the position acts only through A and B.
void TonewheelOrgan::designTone() noexcept {
  const float a = ((1.0f - tonePosition) * 0.98f + 0.01f) * 300000.0f;
  const float b = 400000.0f - a;
  const float C = 390000.0f, F = 662200.0f;
  if (toneSwitch) {
    const float A = 2.97414e-8f * b;
    const float B = 3.9e-4f * b + 29.7414f;
    const float D = 2.9860463e-8f * b + 6.543108e-5f + 2.9860463e-8f * a;
    const float E = 6.622e-4f * b + 394.27646f + 6.622e-4f * a;
    toneSection_.setAnalog(A, B, C, D, E, F);
  } else {
    const float B = 3.9e-4f * b;
    const float E = 6.622e-4f * b + 364.416f + 6.622e-4f * a;
    toneSection_.setAnalog(0.0f, B, C, 0.0f, E, F);
  }
}

// Returns 0 on success and -1 when a required file cannot be read. The steps replace the old data
// one after another, so a failure part way leaves a mixture of new and old. Missing wheel
// recordings are no failure; they only silence that wheel.
int32_t TonewheelOrgan::load(const char* folder) {
  if (!folder) return -1;
  const std::string dir(folder);
  // Recording names count from 1, click names from 0.
  auto file = [&dir](const char* fmt, int n) {
    char name[32];
    std::snprintf(name, sizeof name, fmt, n);
    return dir + "/" + name;
  };

  if (!readPairs(dir + "/resamp_fact.csv", [this](int w, float rate, float depth) {
        wheels_[w]->rateFactor = rate;
        wheels_[w]->wobbleDepth = depth;
      }))
    return -1;

  std::vector<float> fund, harm;
  for (int w = 0; w < kWheels; ++w) {
    Tonewheel& wheel = *wheels_[w];
    const bool ok = readWaveSamples(file("TW%02d_fund.wav", w + 1), fund) &&
                    readWaveSamples(file("TW%02d_harm.wav", w + 1), harm) && harm.size() >= fund.size();
    if (!ok) {
      wheel.setRecordings(nullptr, nullptr, 0);
      continue;
    }
    // Both copies get the fundamental's length, so any surplus of the harmonic recording is cut.
    // If either copy fails, setRecordings frees the other.
    wheel.setRecordings(alignedCopy(fund, fund.size()), alignedCopy(harm, fund.size()),
                        static_cast<int32_t>(fund.size()));
  }

  if (!readPairs(dir + "/PA_levels.csv", [this](int w, float lv, float) { sourceLevel[w] = std::max(lv, 0.0f); }))
    return -1;

  for (int w = 0; w < kWheels; ++w) driveLevel[w] = w < 12 ? 1.4f : 7.0f;
  keyCount = 0;
  for (int k = 0; k < kKeys; ++k)
    for (int j = 0; j < kDrawbars; ++j) {
      keyWheel[k][j] = -1;
      keyContact[k][j] = 0.0f;
    }

  std::string text;
  if (!readTextFile(dir + "/connection_matrix.csv", text)) return -1;
  for (const std::string& line : splitLines(text)) {
    // The table ends at the first line that does not start with a digit, so a heading or a blank
    // line stops the reading.
    if (keyCount >= kKeys || line.empty() || line[0] < '0' || line[0] > '9') break;
    const std::vector<double> v = parseFields(line);
    // Each drawbar takes two fields, a wheel number counted from 1 and a contact value: a line
    // starting "13,100" connects the first drawbar to wheel index 12.
    for (int j = 0; j < kDrawbars && 2 * j + 1 < static_cast<int>(v.size()); ++j) {
      const double wheel = v[2 * j], contact = v[2 * j + 1];
      // A contact to a wheel that does not exist, or with no usable value, is left open.
      if (!(wheel >= 1.0 && wheel <= kWheels) || wheel != std::floor(wheel)) continue;
      if (!(contact >= 0.0 && contact < 1e30)) continue;
      keyWheel[keyCount][j] = static_cast<int32_t>(wheel) - 1;
      keyContact[keyCount][j] = static_cast<float>(contact);
    }
    ++keyCount;
  }

  if (!readTextFile(dir + "/inharmonic_leackage.csv", text)) return -1;
  {
    const std::vector<std::string> lines = splitLines(text);
    for (int s = 0; s < kWheels && s < static_cast<int>(lines.size()); ++s) {
      const std::vector<double> v = parseFields(lines[static_cast<size_t>(s)]);
      // Rows are the source wheels and columns the receiving ones. Values are in decibels: -20
      // becomes a gain of 0.1.
      for (int d = 0; d < kWheels && d < static_cast<int>(v.size()); ++d)
        crosstalkGain[s][d] = std::isfinite(v[static_cast<size_t>(d)])
                                  ? static_cast<float>(std::pow(10.0, v[static_cast<size_t>(d)] / 20.0))
                                  : 0.0f;
    }
  }

  for (int c = 0; c < kClicks; ++c) {
    if (!readWaveSamples(file("onclick%02d.wav", c), fund)) return -1;
    // The new click is copied before the old one is freed, so a failed allocation leaves the old
    // click in place.
    float* data = alignedCopy(fund, fund.size());
    if (!data) return -1;
    alignedFree(clickData[c]);
    clickData[c] = data;
    clickLength[c] = static_cast<int32_t>(fund.size());
  }
  clickActive = 0;
  // The key table and source levels have changed, so targets computed from the old ones no longer
  // apply.
  computeLevels();
  return 0;
}

void TonewheelOrgan::setParameter(int index, float x) {
  if (index < 0 || index >= kParams) return;
  params[index] = x;
  if (index < kDrawbars) {
    // The cube gives finer control at low settings: 0.5 becomes 0.125. The raw value stays in
    // params.
    drawbar[index] = x * x * x;
    computeLevels();
    return;
  }
  switch (index) {
    case 9: volumeTarget = x; break;
    case 10: toneSwitch = x > 0.5f; designTone(); break;
    case 11: tonePosition = x; designTone(); break;
    case 12: crosstalk = x; computeLevels(); break;
    case 13:
      // The first twelve wheels keep the scale they have; this parameter acts on the rest.
      for (int w = 12; w < kWheels; ++w) wheels_[w]->wobbleScale = 3.0f * x;
      break;
    // The range is -24 to +24 dB: 0.5 gives 1 and 1.0 gives about 15.85. outputStage divides by
    // this gain before the clipper, so higher values mean less clipping.
    case 14: driveGain = std::pow(10.0f, (2.0f * x - 1.0f) * 24.0f / 20.0f); break;
    case 15: loadImpedance = x; break;
    case 16: brightness = x; break;
    case 17: crosstalkBrightness = x; break;
    case 18: percOn = x > 0.5f; break;
    case 19: percSoft = x > 0.5f; break;
    case 20: percFast = x > 0.5f; break;
    case 21: percThird = x >= 0.5f; computePercussionWheels(); break;
    case 22: clickLevel = 2.0f * x; break;
    case 23: percShape = 0.5f * x; break;
    case 24: percSpread = 0.5f * x; break;
    default: break;
  }
}

float TonewheelOrgan::getParameter(int index) const {
  return index >= 0 && index < kParams ? params[index] : 0.0f;
}

// Marks the wheels that feed the percussion and returns whether any key is down. percNorm lowers
// the percussion as keys are added: with percSpread at 0.5, two keys give 1 / 1.5 = 0.67.
bool TonewheelOrgan::computePercussionWheels() noexcept {
  for (float& p : percTarget) p = 0.0f;
  const int j = percThird ? 4 : 3;  // the fourth drawbar, or the fifth for the third harmonic
  int pressed = 0;
  for (int k = 0; k < kKeys; ++k) {
    if (keyState[k] != 2) continue;
    ++pressed;
    if (k < keyCount && keyWheel[k][j] >= 0) percTarget[keyWheel[k][j]] = 1.0f;
  }
  percNorm = pressed >= 1 ? 1.0f / (static_cast<float>(pressed - 1) * percSpread + 1.0f) : 1.0f;
  return pressed > 0;
}

// Turns key states, drawbars and the loaded tables into target levels. It has to run after a
// change to any of them; renderFrame only glides towards what is stored here.
void TonewheelOrgan::computeLevels() noexcept {
  float z[kWheels], z2[kWheels];
  for (int w = 0; w < kWheels; ++w) {
    z[w] = z2[w] = 1e6f;
    levelTarget[w] = 1e-5f;
  }
  for (int k = 0; k < keyCount; ++k) {
    if (keyState[k] != 2) continue;
    for (int j = 0; j < kDrawbars; ++j) {
      const int w = keyWheel[k][j];
      if (w < 0) continue;
      const float r = keyContact[k][j];
      levelTarget[w] += driveLevel[w] * drawbar[j] * 1.5f / (r + 1.5f);
      z[w] = parallel(z[w], r);
      // A drawbar pushed in raises the effective resistance, so its contacts load the output less.
      // The 1e-6 prevents a division by zero when the drawbar is at 0.
      z2[w] = parallel(z2[w], r / (drawbar[j] + 1e-6f));
    }
  }
  float load = 1e7f;
  for (int w = 0; w < kWheels; ++w) {
    const float sum = sourceLevel[w] + z[w];
    // A voltage divider: more contacts on a wheel mean less level for each. With a source value of
    // 50, one contact of 100 gives about 0.67 and two give about 0.5.
    const float d = sum > 0.0f ? z[w] / sum : 1.0f;
    levelTarget[w] *= d;
    const float inv = d > 1e-30f ? 1.0f / d : 1e30f;
    // The heavier the loading, the more of the harmonic recording is mixed in. With d = 0.5, wheel
    // 0 and brightness 1, t is 2 and the tone target 2, below the cap of 3.6. Higher wheels have
    // up to about 0.3 taken off first.
    const float t = std::max(inv - 0.3f * static_cast<float>(w) * kInv91, 1.0f);
    toneTarget[w] = std::min((t - 1.0f) * brightness + 1.0f, (brightness + 1.0f) * 1.8f);
    load = parallel(load, sourceLevel[w] + z2[w]);
  }
  float leak[kWheels];
  // Leakage is summed in a separate array and added afterwards, so leaked sound does not leak
  // again and the wheel order does not matter.
  for (int d = 0; d < kWheels; ++d) leak[d] = 0.0f;
  for (int s = 0; s < kWheels; ++s) {
    const float src = levelTarget[s] * ((toneTarget[s] - 1.0f) * crosstalkBrightness + 1.0f);
    for (int d = 0; d < kWheels; ++d) leak[d] += src * crosstalkGain[s][d];
  }
  for (int d = 0; d < kWheels; ++d) levelTarget[d] += crosstalk * leak[d];
  const float total = load + loadImpedance;
  loadFactor = total > 0.0f ? load / total : 1.0f;
  for (float& l : levelTarget) l *= loadFactor;
  const bool anyDown = percOn ? computePercussionWheels() : false;
  // The envelope is reset only when no key is down or percussion is off. Keys added while others
  // are held join the decay already under way, so the percussion sounds afresh only after all keys
  // have been released.
  if (!percOn || !anyDown) {
    percEnvelope = 1.0f;
    percActive = 0;
  } else {
    percActive = 1;
  }
  float sum = 0.0f;
  for (float d : drawbar) sum += d;
  drawbarSum = 0.2f * sum;
}

// An event is four integers: the first is nonzero for a press, the second is the key, and the
// fourth is the sample offset that the renderer uses. Levels are computed once after the whole
// batch, from the final key states, so a key released and pressed again in one batch counts as
// held.
bool TonewheelOrgan::applyEvents(int eventCount, const int32_t* events) noexcept {
  bool any = false;
  for (int e = 0; e < eventCount; ++e) {
    const int32_t* ev = events + 4 * e;
    const int32_t key = ev[1];
    if (key < 0 || key >= kKeys) continue;  // no such key
    any = true;
    if (ev[0] != 0) {
      keyState[key] = 2;
      // This call is made only to advance dspRandomState, which then selects one of the click
      // recordings.
      dspRandom();
      clickPosition = 0;
      clickActive = 1;
      clickIndex = static_cast<int32_t>((dspRandomState & 0x7FFFFFFFu) % kClicks);
    } else {
      keyState[key] = 0;
    }
  }
  if (any) computeLevels();
  return any;
}

// Wheels are rendered even at a negligible level so that their read positions keep moving and a
// new note enters at the wheel's current phase, not at the start of the recording.
void TonewheelOrgan::renderFrame(AlignedBlock16& out, int eventCount, const int32_t* events) noexcept {
  if (eventCount > 0 && events) applyEvents(eventCount, events);
  AlignedBlock16 percFrame, wheelFrame;
  out.clear();
  percFrame.clear();
  for (int w = 0; w < kWheels; ++w) {
    // Gains change once per frame, which softens the steps: from 0 to 1 the level goes 0.3, 0.51,
    // 0.657 and so on.
    level[w] += (levelTarget[w] - level[w]) * 0.3f;
    tone[w] += (toneTarget[w] - tone[w]) * 0.3f;
    perc[w] += (percTarget[w] - perc[w]) * 0.25f;
    wheels_[w]->render(wheelFrame, tone[w]);
    const float pg = loadFactor * perc[w] * percNorm;
    for (int i = 0; i < kFrameSize; ++i) {
      out.data[i] += wheelFrame.data[i] * level[w];
      percFrame.data[i] += wheelFrame.data[i] * pg;
    }
  }
  // Percussion runs before the click because renderClick tests the envelope that it has just
  // lowered. Both are added before the output stage, so they pass through its filters and clipper
  // as well.
  renderPercussion(out, percFrame);
  renderClick(out);
  outputStage(out);
}

void TonewheelOrgan::renderPercussion(AlignedBlock16& out, AlignedBlock16& s) noexcept {
  if (!percOn || !percActive) return;
  // The decay time is 0.18 s or 0.6 s per unit of envelope. The first half takes 0.09 s or 0.3 s,
  // and the second is a little slower because of the 0.82 factor.
  const float rate = percRate_ / (percFast ? 0.18f : 0.6f);
  float gain;
  if (percEnvelope > 0.5f) {
    percEnvelope -= rate;
    // The two branches meet at 0.5, where 0.5 - 0.25 equals 0.5 * 0.5, so the gain does not jump
    // between them.
    gain = percEnvelope - 0.25f;
  } else {
    percEnvelope = std::max(percEnvelope - 0.82f * rate, 0.0f);
    gain = percEnvelope * percEnvelope;
  }
  if (!(gain > 0.0f)) return;
  if (percShape > 0.0f) {
    for (int i = 0; i < kFrameSize; ++i) {
      const float s0 = s.data[i];
      float v = s0 + percShape * s0 * s0;
      // With percShape 0.5 and an input of 1, the first step gives 1.5 and this one adds 0.375,
      // for 1.875. Small signals pass almost unchanged.
      v += percShape * (percShape * s0 * s0) * v;
      s.data[i] = v;
    }
  }
  percBand_.processInPlace(s.data);
  percPeak_.processInPlace(s.data);
  const float target = gain * (percSoft ? 0.36f : 1.0f);
  const float step = (target - percGain) * (1.0f / kFrameSize);
  // The gain ramps across the frame from the last value and reaches the target on the final
  // sample, which avoids steps at frame borders.
  for (int i = 0; i < kFrameSize; ++i) out.data[i] += s.data[i] * (percGain + step * static_cast<float>(i + 1));
  percGain = target;
}

void TonewheelOrgan::renderClick(AlignedBlock16& out) noexcept {
  if (!clickActive) return;
  const float* data = clickData[clickIndex];
  const int32_t len = data ? clickLength[clickIndex] : 0;
  const int n = clickResampler.computeConsumed16();
  float* dst = clickInput_ + 4;
  int32_t pos = clickPosition;
  // Beyond the end of the recording zeros are fed in, so the last frame fades into silence. A
  // missing recording has length 0 and ends after one silent frame.
  for (int k = 0; k < n; ++k, ++pos) dst[k] = pos < len ? data[pos] : 0.0f;
  clickPosition = pos;
  if (pos >= len) clickActive = 0;
  AlignedBlock16 frame;
  clickResampler.processLinear(frame.data, clickInput_, kFrameSize);
  // The envelope stays above 0.95 for only about 9 ms in fast and 30 ms in slow mode, so this
  // lower click level applies to the start of a percussive note.
  const bool percSounding = percOn && percActive && percEnvelope > 0.95f;
  const float g = percSounding ? clickLevel * (percSoft ? 0.144f : 0.4f) * loadFactor * percNorm
                               : clickLevel * drawbarSum;
  for (int i = 0; i < kFrameSize; ++i) out.data[i] += frame.data[i] * g;
}

void TonewheelOrgan::outputStage(AlignedBlock16& out) noexcept {
  AlignedBlock16 f;
  // The filtered copy is blended with the direct signal: volume 1 passes only the direct one,
  // volume 0 only the filtered one. The two filters run at any volume, so their state is current
  // when the volume moves.
  fixedA_.process(f.data, out.data);
  fixedB_.processInPlace(f.data);
  volume += (volumeTarget - volume) * 0.04f;
  // Ends the glide towards zero, which would otherwise go on through ever smaller values.
  if (std::fabs(volume) < 1e-6f) volume = 0.0f;
  const float wet = 1.0f - volume;
  for (int i = 0; i < kFrameSize; ++i) out.data[i] += (f.data[i] - out.data[i]) * wet;
  highShelf_.processInPlace(out.data);
  lowShelf_.processInPlace(out.data);
  toneSection_.processInPlace(out.data);
  peakLow_.processInPlace(out.data);
  peakHigh_.processInPlace(out.data);
  loadSection_.processInPlace(out.data);
  // Dividing before the clipper and multiplying back afterwards changes how hard the signal is
  // clipped while keeping its level roughly the same.
  const float inv = 1.0f / driveGain;
  for (int i = 0; i < kFrameSize; ++i) out.data[i] *= inv;
  clipper_.process(out);
  // The small square term makes the wave uneven: 1 becomes 1.012 and -1 becomes -0.988. This adds
  // a constant offset, which the high-pass that follows removes, so the order matters.
  for (int i = 0; i < kFrameSize; ++i) out.data[i] += 0.012f * out.data[i] * out.data[i];
  highpass_.processInPlace(out.data);
  const float post = driveGain * 0.6f;
  for (int i = 0; i < kFrameSize; ++i) out.data[i] *= post;
}

// ---------------------------------------------------------------------------------------
// TonewheelOrganRenderer

TonewheelOrganRenderer::TonewheelOrganRenderer() : organ_(new TonewheelOrgan()) { frame_.clear(); }
TonewheelOrganRenderer::~TonewheelOrganRenderer() { delete organ_; }

void TonewheelOrganRenderer::setSampleRate(float fs) {
  if (organ_) organ_->setSampleRate(fs);
}
int32_t TonewheelOrganRenderer::load(const char* folder) { return organ_ ? organ_->load(folder) : -1; }
void TonewheelOrganRenderer::setParameter(int index, float value) {
  if (organ_) organ_->setParameter(index, value);
}
float TonewheelOrganRenderer::getParameter(int index) const { return organ_ ? organ_->getParameter(index) : 0.0f; }

// Fills count samples from 16-sample frames and keeps the unused end of the last one for the next
// call. With 5 samples pending and count 64, frames start at 5, 21, 37 and 53; the last supplies
// 11 samples and leaves 5. Events must be sorted by offset, since the scan stops at the first one
// that lies beyond the frame.
void TonewheelOrganRenderer::render(float* out, int count, int eventCount, const int32_t* events) noexcept {
  if (!organ_ || count < 0) return;
  if (!events) eventCount = 0;
  int written = std::min(pending, count);
  if (written > 0) std::memcpy(out, frame_.data + (kFrameSize - pending), sizeof(float) * static_cast<size_t>(written));
  pending -= written;
  int next = 0;
  while (written < count) {
    int end = next;
    while (end < eventCount && events[4 * end + 3] < written + kFrameSize) ++end;
    // Events that fall inside a frame take effect at its start, so their timing is accurate to 16
    // samples.
    organ_->renderFrame(frame_, end - next, events + 4 * next);
    next = end;
    const int n = std::min(kFrameSize, count - written);
    std::memcpy(out + written, frame_.data, sizeof(float) * static_cast<size_t>(n));
    written += n;
    pending = kFrameSize - n;
  }
  // Events beyond the rendered frames still count (a lost key-up would hold a note); they
  // take effect with the next frame.
  if (next < eventCount) organ_->applyEvents(eventCount - next, events + 4 * next);
}
