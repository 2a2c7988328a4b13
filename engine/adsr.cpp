/*
 * Plays a note envelope as a chain of ramps, one value per frame. AdsrEnvelope owns a single
 * RampSegment and reloads it as stages change, while countdown tells advance when the current
 * stage ends. Set the sample rate before calling configure, which turns seconds into tick counts
 * at the control rate of that moment.
 */
#include "engine/adsr.h"

#include <cmath>

float RampSegment::init(float s, float e, int32_t n, int32_t c, float sh) {
  if (n < 1) n = 1;  // a zero-length ramp would divide by zero; one step reaches the end
  start = s;
  end = e;
  count = n;
  curve = c;
  shape = sh;
  index = 0;
  step = 1.0f / static_cast<float>(n);
  if (c == 1) return shape;
  if (c == 2) {
    const float k = sh * 20.0f + 4.0f;
    shape = k;
    sigmoidOffset = 1.0f / (std::exp(k * 0.5f) + 1.0f);
    const float q = std::exp(-k * 0.5f);
    // Offset and scale stretch the sigmoid to run from 0 at t = 0 to 1 at t = 1; without them the
    // ramp would miss both ends.
    sigmoidScale = 1.0f / (1.0f / (q + 1.0f) - sigmoidOffset);
    return q + 1.0f;
  }
  return step;
}

float RampSegment::next() {
  float t = static_cast<float>(index) * step;
  // The index moves after t is taken, so a ramp of 4 steps gives t = 0, 0.25, 0.5, 0.75 and then
  // stays at 1.
  if (index < count) ++index;
  if (curve == 1) {
    t = std::pow(t, shape);
  } else if (curve == 2) {
    t = (1.0f / (std::exp((0.5f - t) * shape) + 1.0f) - sigmoidOffset) * sigmoidScale;
  }
  return start + (end - start) * t;
}

void RampSegment::hold(float value) {
  start = end = value;
  count = AdsrEnvelope::kHeldCount;
  step = 1e-9f;
  index = 0;
  curve = 0;
}

AdsrEnvelope::AdsrEnvelope() : segment(new RampSegment) { segment->hold(-1.0f); }

AdsrEnvelope::~AdsrEnvelope() { delete segment; }

void AdsrEnvelope::holdAt(float value) {
  // Leaves stage alone, so releasing() stays true after a release has run down to -1.
  segment->hold(value);
  countdown = kHeldCount;
}

void AdsrEnvelope::enterHold() {
  segment->init(0.0f, 0.0f, holdTicks, 0, 1.0f);
  stage = kHold;
  countdown = holdTicks;
}

void AdsrEnvelope::enterDecay() {
  if (decayTicks < 1) {
    holdAt(sustain);
    stage = kSustain;
  } else {
    segment->init(0.0f, sustain, decayTicks, decayCurve, decayShape);
    stage = kDecay;
    countdown = decayTicks;
  }
}

float AdsrEnvelope::start() {
  if (attackTicks > 0) {
    segment->init(-1.0f, 0.0f, attackTicks, attackCurve, attackShape);
    countdown = attackTicks;
    stage = kAttack;
  } else if (holdTicks > 0) {
    enterHold();
  } else {
    enterDecay();
  }
  return -1.0f;
}

float AdsrEnvelope::advance() {
  const int32_t k = countdown;
  countdown = k - 1;
  // With 4 ticks the fifth call lands here and loads the next stage, whose first value is the end
  // the old ramp was heading for.
  if (k <= 0) {
    switch (stage) {
      case kAttack:
        if (holdTicks > 0)
          enterHold();
        else
          enterDecay();
        break;
      case kHold:
        enterDecay();
        break;
      case kDecay:
        holdAt(sustain);
        stage = kSustain;
        break;
      default:  // the end of release, or a held value that ran for 10^9 frames
        holdAt(stage == kRelease ? -1.0f : segment->end);
        break;
    }
  }
  level = segment->next();
  return level;
}

void AdsrEnvelope::release() {
  // The ramp starts from the last level returned, so a note let go in mid-attack does not jump. A
  // second call during the release, or a release of zero ticks, goes to -1 at once.
  if (stage != kRelease && releaseTicks > 0) {
    segment->init(level, -1.0f, releaseTicks, releaseCurve, releaseShape);
    stage = kRelease;
    countdown = releaseTicks;
  } else {
    holdAt(-1.0f);
  }
}

void AdsrEnvelope::silence() { holdAt(-1.0f); }

void AdsrEnvelope::configure(float attackSeconds, int32_t aCurve, float aShape, float holdSeconds,
                             float decaySeconds, int32_t dCurve, float dShape, float sustainLevel,
                             float releaseSeconds, int32_t rCurve, float rShape) {
  // The counts truncate: 0.1 s at 2756.25 frames a second is 275 ticks. A ramp already running
  // keeps its old length.
  attackTicks = static_cast<int32_t>(controlRate * attackSeconds);
  holdTicks = static_cast<int32_t>(controlRate * holdSeconds);
  decayTicks = static_cast<int32_t>(controlRate * decaySeconds);
  releaseTicks = static_cast<int32_t>(controlRate * releaseSeconds);
  sustain = sustainLevel < -1.0f ? -1.0f : (sustainLevel > 0.0f ? 0.0f : sustainLevel);
  attackCurve = aCurve;
  decayCurve = dCurve;
  releaseCurve = rCurve;
  attackShape = aShape;
  decayShape = dShape;
  releaseShape = rShape;
}
