#pragma once
// The effect interface every slot effect implements, its parameter descriptors, and the
// base of the effects described by a table: the descriptor the info record reports, the
// one parameter prologue and the one normalised setter.

#include <cstddef>
#include <cstdint>
#include <new>

#include "dsp/frame.h"

// One row of an effect's static descriptor table: how normalised 0..1 maps to native, and
// the native value a new slot starts from: the catalog's default where an entry names the
// row (the first entry's, for a table several entries share), else the value the effect
// is constructed with.
struct DspParamDesc {
  int32_t kind;
  float min;
  float max;
  float defaultValue;
  const char* name;
  const char* unit;  // may be null

  static float toNative(const DspParamDesc& row, float normalised);
  // Clamps native in place as the kind says, then returns its normalised value.
  static float clampToNormalised(const DspParamDesc& row, float& native);
};

// True when a table has exactly `count` rows. A descriptor table is defined without a bound
// and checked against its enum's count, so a row left out fails to compile instead of
// reading as a row of zeros.
template <size_t N>
constexpr bool dspRowCountIs(const DspParamDesc (&)[N], int count) {
  return static_cast<int>(N) == count;
}
// True when every row of a table built row by row was filled in (has a name).
constexpr bool dspRowsNamed(const DspParamDesc* table, int count) {
  for (int i = 0; i < count; ++i)
    if (table[i].name == nullptr) return false;
  return true;
}

enum DspScaleKind : int32_t {
  kScaleLinear = 0,
  kScaleLog = 1,
  kScaleChoice = 2,
  kScaleLinearOff = 3,
  kScaleLogEnds = 4,
  kScaleBipolarLog = 5,
  kScaleReversedLog = 6,
  kScaleRatio = 7,
  kScaleFader = 8,
};

constexpr float kDspOffValue = -1000.0f;  // native "off" of kinds 3 and 8
constexpr int32_t kDspDefaultWeight = 16384;

struct DspEffectInfo {
  const DspParamDesc* params = nullptr;
  int32_t paramCount = 0;
  int32_t group = 0;
  uint8_t stereoCapable = 0;
  int32_t latency = 0;
  int32_t weight = kDspDefaultWeight;
  int32_t furtherCount = 0;  // a count some effects give beside the latency; the engine does not read it
};

class DspEffect {
 public:
  DspEffect() = default;
  virtual ~DspEffect();
  DspEffect(const DspEffect&) = delete;
  DspEffect& operator=(const DspEffect&) = delete;

  // The 21 operations, in the order of their slots.
  virtual void reset() = 0;
  virtual void setSampleRate(float sampleRate, int32_t inChannels, int32_t outChannels);
  virtual int32_t getInfo(DspEffectInfo* info);
  virtual float setParameterNormalised(int32_t index, float normalised, int32_t convertOnly) = 0;
  virtual float setParameter(int32_t index, float native, int32_t convertOnly) = 0;
  virtual void reservedA();
  virtual void setRawData(int32_t index, const void* words, int32_t wordCount);
  virtual void setSongPosition(double wholeNotes);
  virtual void setTempo(float bpm);
  virtual void idle();
  virtual void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount) = 0;
  virtual void getDisplayData(int32_t kind, int32_t index, float* data);
  virtual float getValue(int32_t which);
  virtual float getMeter(int32_t kind, int32_t a, int32_t b, int32_t c);
  virtual void setPower(int32_t on);
  virtual void setMode(int32_t mode);
  virtual float reservedB(double value);
  virtual void reservedC();
  virtual void reservedD();
  virtual void elapse(int32_t milliseconds);

  // Reads the descriptor count once after creation and allocates the value cache.
  void prepareInfo();

  // True when index names a row of this effect's table.
  bool hasParameter(int32_t index) const { return index >= 0 && index < paramCount; }

  int32_t power = 1;
  int32_t mode = 0;
  float* valueCache = nullptr;  // last normalised value the engine applied; -1 = never set
  int32_t paramCount = 0;
};

// A group, latency or further count the info record leaves as the caller preset it.
constexpr int32_t kDspLeaveAsPreset = INT32_MIN;

// What an effect's info record reports: its descriptor table and row count, its group,
// the stereo byte, the latency, the further count and what it adds to the default weight.
struct DspDescriptor {
  const DspParamDesc* params = nullptr;
  int32_t rows = 0;
  int32_t group = 0;
  uint8_t stereoCapable = 0;
  int32_t latency = 0;
  int32_t furtherCount = kDspLeaveAsPreset;
  int32_t weightAdd = 0;
};

// Fills the record from the descriptor (the weight is added to the record's own); returns 1.
int32_t dspFillInfo(DspEffectInfo* info, const DspDescriptor& d);

// The parameter prologue: the index is checked before any row is read (outside the table:
// not valid); a NaN counts as the row's minimum, since it would pass every clamp; then the
// value is clamped through the row and normalised.
struct DspClamped {
  bool valid = false;
  float normalised = 0.0f;
  float value = 0.0f;  // the clamped native value
};
DspClamped dspClampRow(const DspParamDesc* table, int32_t rows, int32_t index, float native);

// The native value of a normalised one through the row; a NaN counts as 0, an index
// outside the table gives 0.
float dspRowToNative(const DspParamDesc* table, int32_t rows, int32_t index, float normalised);

// The normalised setter: the native value through the row (as dspRowToNative), applied
// through setParameter unless convertOnly.
float dspStandardSetNormalised(DspEffect& fx, const DspParamDesc* table, int32_t rows,
                               int32_t index, float normalised, int32_t convertOnly);

// The base of the effects described by a table: it carries the descriptor, reports it
// as the info record and converts normalised values through it. An effect whose latency
// or table changes with a setting updates `descriptor`.
class DspTableEffect : public DspEffect {
 public:
  explicit DspTableEffect(const DspDescriptor& d) noexcept : descriptor(d) {}
  int32_t getInfo(DspEffectInfo* info) override;
  float setParameterNormalised(int32_t index, float normalised, int32_t convertOnly) override;

  // The prologue of setParameter for a row of this effect's table.
  DspClamped clampRow(int32_t index, float native) const {
    return dspClampRow(descriptor.params, descriptor.rows, index, native);
  }

  DspDescriptor descriptor;
};

// A new effect, or null when it (or a buffer its constructor allocates) cannot be
// allocated.
template <class T, class... Args>
DspEffect* dspCreateOrNull(Args... args) {
  try {
    return new T(args...);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// Plain stateless bases of the amplifier stages: their operations belong to the
// amplifier effects.
class DspObject {
 public:
  virtual ~DspObject() = default;
};
