// The plug-in's tuner (on and off, the note against the user's reference pitch) and
// its reads of the engine's input meters.

#include <algorithm>
#include <cmath>

#include "shell/editor_seam.h"
#include "shell/engine_holder.h"
#include "shell/velmor_plug.h"

namespace {

constexpr float kTunerLowest = 410.0f;
constexpr float kTunerHighest = 470.0f;

}  // namespace

void VelmorPlug::tunerOn() {
  // The flag outlives the engine: switchPreset reads it to turn the tuner on in each replacement
  // it builds.
  tunerActive.store(true);
  if (EngineHolder* holder = engineHolder.load()) holder->setTuner(true);
}

void VelmorPlug::tunerOff() {
  tunerActive.store(false);
  if (EngineHolder* holder = engineHolder.load()) holder->setTuner(false);
}

float VelmorPlug::getTunerNote() {
  EngineHolder* holder = engineHolder.load();
  // -1 stands for no note; noteAgainstReference passes it through unchanged.
  if (!holder || bypassed.load()) return -1.0f;
  return noteAgainstReference(holder->tunerPitch(), tunerReference.load());
}

float noteAgainstReference(float note, float reference) {
  if (reference == VelmorPlug::kTunerA4 || note <= -0.5f) return note;
  // Goes from semitones to Hz and back, counting from the new reference: with a reference 1 %
  // above kTunerA4, note 69 reads about 68.83.
  const float hz = VelmorPlug::kTunerA4 * std::pow(2.0f, (note - 69.0f) / 12.0f);
  return 69.0f + 12.0f * (std::log(hz / reference) / 0.6931472f);
}

void VelmorPlug::setTunerReference(float hz) {
  // Written as a negated test so that NaN is refused along with zero and negatives; the old
  // reference then stays.
  if (!(hz > 1e-7f)) return;
  if (std::fabs(hz - kTunerA4) <= 1e-7f) {
    tunerReference.store(kTunerA4);
    return;
  }
  // Out-of-range values are pulled in, not refused: 300 becomes 410 and 500 becomes 470.
  tunerReference.store(std::clamp(hz, kTunerLowest, kTunerHighest));
}

void VelmorPlug::refreshEditorTuner() {
  if (VelmorEditorSeam* e = editorSeam()) e->refreshTunerPage();
}

float VelmorPlug::getEngineMeter() {
  EngineHolder* holder = engineHolder.load();
  // Without an engine the meter reads as silence.
  return holder ? holder->meter(bridge::kMeterInputLeft) : bridge::kSilentDb;
}

float VelmorPlug::getSecondEngineMeter() {
  EngineHolder* holder = engineHolder.load();
  return holder ? holder->meter(bridge::kMeterInputRight) : bridge::kSilentDb;
}
