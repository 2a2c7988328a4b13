#pragma once
// Per-frame note envelope: attack, optional hold, decay, sustain and release, each a
// ramp segment. Levels run from -1 (silent) to 0 (full); the owner maps them to gain.

#include <cstdint>

// One ramp: linear, power curve or normalised sigmoid from start to end in count steps.
struct RampSegment {
  float start = -1.0f;
  float end = -1.0f;
  float shape = 1.0f;
  float sigmoidOffset = 0.0f;
  float sigmoidScale = 1.0f;
  float step = 1e-9f;
  int32_t count = 1000000000;
  int32_t index = 0;
  int32_t curve = 0;  // 0 linear, 1 power, 2 sigmoid

  float init(float start, float end, int32_t count, int32_t curve, float shape);
  float next();
  void hold(float value);  // a held value: start = end = value over 10^9 steps
};

class AdsrEnvelope {
 public:
  static constexpr int32_t kHeldCount = 1000000000;

  AdsrEnvelope();
  ~AdsrEnvelope();
  AdsrEnvelope(const AdsrEnvelope&) = delete;
  AdsrEnvelope& operator=(const AdsrEnvelope&) = delete;

  float start();    // note on; returns -1
  float advance();  // one frame; returns the level
  void release();   // note off
  void silence();   // hold at -1
  void setSampleRate(float fs) { controlRate = fs * 0.0625f; }
  void configure(float attackSeconds, int32_t attackCurve, float attackShape, float holdSeconds,
                 float decaySeconds, int32_t decayCurve, float decayShape, float sustainLevel,
                 float releaseSeconds, int32_t releaseCurve, float releaseShape);

  bool releasing() const { return stage == kRelease; }

  enum Stage : int32_t { kAttack = 0, kHold = 1, kDecay = 2, kSustain = 3, kRelease = 4 };

  RampSegment* segment;
  float controlRate = 2756.25f;
  int32_t attackTicks = 275;
  int32_t holdTicks = 0;
  int32_t decayTicks = 1378;
  int32_t releaseTicks = 8268;
  int32_t attackCurve = 0, decayCurve = 0, releaseCurve = 0;
  float attackShape = 1.0f, decayShape = 1.0f, releaseShape = 1.0f;
  float sustain = 0.0f;
  int32_t stage = kAttack;
  int32_t countdown = kHeldCount;
  float level = -1.0f;

 private:
  void holdAt(float value);
  void enterHold();
  void enterDecay();
};
