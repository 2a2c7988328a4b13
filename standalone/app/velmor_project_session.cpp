/*
 * Translates between the live rack and the project data that is saved and loaded. For saving,
 * values are read from the engine, the slots and the plug-ins' bank chunks. For loading, restore
 * empties the rack, sets the engine and adds the effects one by one, then brings the channel
 * strip, the title and the windows into line. An AudioSuspension holds the engine's delegate back
 * during that rebuild, so no audio block runs through a half-built rack.
 */
#include "standalone/app/velmor_project_session.h"

#include "platform/vst/aeffect.h"
#include "standalone/engine/audio_host.h"
#include "standalone/engine/tarnhost.h"
#include "standalone/strip/channel_strip.h"

namespace velmor {

// Without an audio host or a delegate nothing is taken and audio_ stays null, so the destructor
// gives nothing back. A suspension made while another holds the delegate therefore cannot return
// it too early.
AudioSuspension::AudioSuspension(AudioHost* audio) {
  if (!audio || !audio->getWorkThread()) return;
  work_ = audio->getWorkThread();
  // Returns once a block that began with the delegate has ended.
  audio->setWorkThread(nullptr);
  audio_ = audio;
}

AudioSuspension::~AudioSuspension() {
  if (audio_) audio_->setWorkThread(work_);
}

// The plug-in sets the pointer to a buffer of its own and returns the size in bytes. The bytes are
// copied with that explicit length, so zeros inside the chunk are kept and the result does not
// depend on the plug-in's buffer.
std::string bankChunk(AEffect* effect) {
  if (!effect) return {};
  void* data = nullptr;
  const VstIntPtr size = effect->dispatcher(effect, effGetChunk, 0, 0, &data, 0.0f);
  if (size <= 0 || !data) return {};
  return std::string(static_cast<const char*>(data), static_cast<size_t>(size));
}

host::ProjectMaster RackProjectSession::master() const {
  host::ProjectMaster m;
  rack_.framePosition(m.x, m.y);
  tarnhost* e = rack_.engine();
  // Without an engine only the window position is filled in; the rest keeps its defaults.
  if (!e) return m;
  host::ProjectV1Settings& t = m.transport;
  t.tempo = e->getTempo();
  t.timeSigNum = e->getTimeSigNumerator();
  t.timeSigDenum = e->getTimeSigDenominator();
  t.clickDelta = e->getBeatLength();
  t.click1 = e->getFirstBeatClickName();
  t.click2 = e->getOtherBeatClickName();
  t.click1Vol = e->getFirstBeatVolume();
  t.click2Vol = e->getOtherBeatVolume();
  m.metronomeVolume = e->getMetronomeVolume();
  m.metronomeOn = e->isMetronomeOn();
  m.masterVolume = e->getMasterVolume();
  m.mute = e->getMute();
  return m;
}

int RackProjectSession::effectCount() const { return rack_.slotCount(); }

std::string RackProjectSession::effectChunk(int slot) { return bankChunk(rack_.slotEffect(slot)); }

bool RackProjectSession::effectBypassed(int slot) const { return rack_.slotBypassed(slot); }

host::ProjectWindow RackProjectSession::effectWindow(int slot) const { return rack_.slotWindow(slot); }

void RackProjectSession::applyMaster(const host::ProjectMaster& m) {
  tarnhost* e = rack_.engine();
  if (!e) return;
  const host::ProjectV1Settings& t = m.transport;
  // The reset signature first: a numerator or denominator alone keeps the beat length.
  e->setTimeSignature(4, 4);
  e->setTempo(t.tempo);
  e->setTimeSigNumerator(t.timeSigNum);
  e->setTimeSigDenominator(t.timeSigDenum);
  // Follows the signature and the tempo, so the stored beat length is the one that stays.
  e->setBeatLength(t.clickDelta);
  // Projects name their clicks, so the names are looked up again in the list of the running
  // engine.
  e->setFirstBeatClick(static_cast<size_t>(e->findClickIndex(t.click1)));
  e->setOtherBeatClick(static_cast<size_t>(e->findClickIndex(t.click2)));
  e->setFirstBeatVolume(t.click1Vol);
  e->setOtherBeatVolume(t.click2Vol);
  e->setMetronomeVolume(m.metronomeVolume);
  e->setMetronomeOn(m.metronomeOn);
  e->setMute(m.mute);
  e->setMasterVolume(m.masterVolume);
}

void RackProjectSession::updateChannelStrip() {
  VelmorChannelStrip* strip = rack_.channelStrip();
  tarnhost* e = rack_.engine();
  if (!strip || !e) return;
  // The strip refuses what it does not offer and gives its own value back to the rack.
  strip->setTempo(e->getTempo());
  strip->setTimeSignature(e->getTimeSigNumerator(), e->getTimeSigDenominator());
  strip->setMetronome(e->isMetronomeOn());
  strip->setMetronomeVolume(e->getMetronomeVolume());
  strip->setMute(e->getMute());
  strip->setMasterVolume(e->getMasterVolume());
}

void RackProjectSession::restore(const host::ProjectMaster& m, const std::vector<host::ProjectFileEffect>& effects) {
  // Declared first and so destroyed last: the delegate returns only after the windows are shown
  // and the menu item is set, or when an exception leaves the function.
  const AudioSuspension pause(audio_);
  rack_.removeAllSlots();
  rack_.resetCascade();
  applyMaster(m);
  for (const host::ProjectFileEffect& fileEffect : effects) {
    if (rack_.slotCount() >= host::kMaxProjectEffects) break;
    // An effect that cannot be created is left out and the later ones move up. If the second of
    // three fails, the third lands in slot 1, which is why the slot comes from the count and not
    // from the position in the file.
    if (!rack_.appendSlot()) continue;
    const int slot = rack_.slotCount() - 1;
    if (fileEffect.chunk && !fileEffect.chunk->empty()) {
      // The plug-in copies what it keeps; the bytes are ours again after the call.
      std::string bytes = *fileEffect.chunk;
      AEffect* effect = rack_.slotEffect(slot);
      effect->dispatcher(effect, effSetChunk, 0, static_cast<VstIntPtr>(bytes.size()), bytes.data(), 0.0f);
    }
    if (fileEffect.bypassed) rack_.setBypass(slot, true);
    // Tests whether a coordinate was stored, not its value, so a stored 0 counts. A missing one is
    // taken from the window's present place: with only y = 200 stored and the window at (460, 25),
    // it moves to (460, 200).
    if (fileEffect.x || fileEffect.y) {
      const host::ProjectWindow at = rack_.slotWindow(slot);
      rack_.moveSlotWindow(slot, fileEffect.x.value_or(at.x), fileEffect.y.value_or(at.y));
    }
    // Must follow the move, because closing writes the window's place into the slot, where a later
    // save finds it.
    if (!fileEffect.shown) rack_.closeSlotWindow(slot);
  }
  updateChannelStrip();
  rack_.updateTitle();
  rack_.moveFrame(m.x, m.y);
  rack_.showRack();
  // The windows that are left are still hidden, though slotWindow reports them as shown; they
  // appear only after the main window.
  for (int i = 0; i < rack_.slotCount(); ++i)
    if (rack_.slotWindow(i).shown) rack_.showEffect(i);
  rack_.enableAddEffect(rack_.slotCount() < host::kMaxProjectEffects);
}

}  // namespace velmor
