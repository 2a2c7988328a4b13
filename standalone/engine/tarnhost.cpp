/*
 * Runs audio blocks through a chain of plug-in slots, mixes the result with monitored input and
 * metronome clicks, advances the song position and answers the plug-ins' callbacks. A block enters
 * at TarnWorkThread::run and goes through process to each occupied slot in index order, with
 * channel pointers rather than samples passed along. Simple settings are atomics; the time record,
 * the click list and the beat grid are guarded by a recursive engine lock that process holds for
 * the whole block. Settings reach the record plug-ins read through writeTimeInfo. One engine
 * exists at a time, so the static callback can find it.
 */
#include "standalone/engine/tarnhost.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <new>
#include <stdexcept>

#include "standalone/engine/host_globals.h"
#include "standalone/engine/host_log.h"
#include "standalone/engine/wave_reader.h"

namespace {

std::atomic<tarnhost*> gEngine{nullptr};

// The musical position flag is absent: it is set when playing or clicking gives the position a
// meaning.
constexpr VstInt32 kInitialFlags = kVstTransportChanged | kVstTempoValid | kVstBarsValid | kVstTimeSigValid;

// Largest values a hosted plug-in may set; beyond them the grid arithmetic breaks down.
constexpr double kMaxTempo = 320.0;
constexpr int kMaxSignature = 32;

// The integer part, toward zero, as the grid arithmetic takes it.
double integerPart(double x) { return std::trunc(x); }

// Lock-free maximum. When the exchange fails, seen is reloaded and the test repeats: with a stored
// 0.5 and a value of 0.7, another thread storing 0.8 first ends the loop and 0.8 stays. NaN
// compares false and changes nothing.
void raisePeak(std::atomic<float>& peak, float value) {
  float seen = peak.load(std::memory_order_relaxed);
  while (value > seen && !peak.compare_exchange_weak(seen, value, std::memory_order_relaxed)) {
  }
}

}  // namespace

// ---- PlugSlot

PlugSlot::~PlugSlot() {
  // Waits for a processReplacing call running on another thread, which holds the same lock while
  // it uses the buffers.
  std::lock_guard<std::recursive_mutex> guard(lock);
  freeBuffers();
}

void PlugSlot::freeBuffers() {
  // Swapping with an empty vector gives the memory back, where clear() would keep the capacity.
  // The channel pointers point into storage, so they must be nulled along with it.
  std::vector<float>().swap(storage);
  std::fill(std::begin(outputs), std::end(outputs), nullptr);
  std::fill(std::begin(inputs), std::end(inputs), nullptr);
}

// Allocates before touching the old state, so a null effect or a failed allocation returns false
// and leaves the slot as it was. One block holds the inputs followed by the outputs: with 2 and 2
// channels, the outputs start at 2 * kFrames and 3 * kFrames.
bool PlugSlot::attach(AEffect* e) {
  if (!e) return false;
  std::lock_guard<std::recursive_mutex> guard(lock);
  const int ins = std::clamp<int>(e->numInputs, 0, kChainChannels);
  const int outs = std::clamp<int>(e->numOutputs, 0, kChainChannels);
  std::vector<float> buffers;
  try {
    buffers.assign(static_cast<size_t>(ins + outs) * kFrames, 0.0f);
  } catch (const std::bad_alloc&) {
    return false;
  }
  freeBuffers();
  storage.swap(buffers);
  for (int i = 0; i < ins; ++i) inputs[i] = storage.data() + static_cast<size_t>(i) * kFrames;
  for (int i = 0; i < outs; ++i) outputs[i] = storage.data() + static_cast<size_t>(ins + i) * kFrames;
  // A mono plug-in feeds both chain channels.
  if (outs == 1) outputs[1] = outputs[0];
  inputCount = ins;
  outputCount = outs;
  effect = e;
  return true;
}

VstIntPtr PlugSlot::dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
  if (!effect || !effect->dispatcher) return 0;
  return effect->dispatcher(effect, opcode, index, value, ptr, opt);
}

// A null input within inputCount is replaced by this slot's own zeroed buffer, and the pointer is
// written back into the caller's array. Other inputs are handed on uncopied, so they may be device
// buffers or the previous slot's outputs.
void PlugSlot::processReplacing(float** chainIn, int frames) {
  std::lock_guard<std::recursive_mutex> guard(lock);
  if (!effect || !effect->processReplacing) return;
  for (int i = 0; i < inputCount; ++i) {
    if (!chainIn[i]) {
      std::memset(inputs[i], 0, sizeof(float) * static_cast<size_t>(frames));
      chainIn[i] = inputs[i];
    }
  }
  effect->processReplacing(effect, chainIn, outputs, frames);
}

// ---- tarnhost

tarnhost::tarnhost() {
  tarnhost* expected = nullptr;
  // Claims the single engine place atomically; a second engine throws while the first one lives.
  if (!gEngine.compare_exchange_strong(expected, this)) throw std::logic_error("a host engine already exists");
  for (auto& s : slots) s.store(nullptr);
  // Stands in for null chain channels in the mix, so the sample loop needs no null test. It covers
  // the largest block process accepts.
  silence.assign(kMaxFrames, 0.0f);
  timeInfo.samplePos = 0.0;
  timeInfo.sampleRate = currentSampleRate();
  timeInfo.ppqPos = 0.0;
  timeInfo.tempo = 120.0;
  timeInfo.timeSigNumerator = 4;
  timeInfo.timeSigDenominator = 4;
  timeInfo.smpteFrameRate = 1;
  timeInfo.flags = kInitialFlags;
  flags.store(kInitialFlags);
  loadClicks();
  // Defaults are chosen after loading, because loadClicks drops indices that do not fit the list.
  // Entry 0 marks the bar start and entry 1 the other beats; a single entry serves both, and an
  // empty list leaves both at -1.
  if (clicks && !clicks->entries.empty()) {
    firstBeatClick = 0;
    otherBeatClick = clicks->entries.size() > 1 ? 1 : 0;
  }
}

tarnhost::~tarnhost() {
  {
    // A block in progress holds this lock, so it finishes before its slots and clicks are deleted.
    std::lock_guard<std::recursive_mutex> guard(lock);
    for (auto& s : slots) delete s.exchange(nullptr);
    clicks.reset();
  }
  tarnhost* self = this;
  gEngine.compare_exchange_strong(self, nullptr);
}

tarnhost* tarnhost::instance() { return gEngine.load(); }

// Changes the given bits atomically, so simultaneous changes to other bits are not lost. Only the
// atomic copy changes here; plug-ins see the result once writeTimeInfo copies it into the record.
void tarnhost::setFlag(VstInt32 flag, bool on) {
  if (on) {
    flags.fetch_or(flag);
  } else {
    flags.fetch_and(~flag);
  }
}

bool tarnhost::isPlaying() { return (flags.load() & kVstTransportPlaying) != 0; }

// ---- metronome and transport settings

bool tarnhost::isMetronomeOn() { return metronomeOn.load(); }

// The pending start makes the next block treat 0 as a jump target, which also puts a click on
// position 0. The record is reset at once for plug-ins that read it before then.
void tarnhost::restartGrid() {
  std::lock_guard<std::recursive_mutex> guard(lock);
  clickIsFirstBeat = true;
  pendingStart = 0.0;
  lastBeatPos = 0.0;
  timeInfo.ppqPos = 0.0;
}

// Switching the clicks on or off outside the song's play: the grid restarts at 0.
void tarnhost::switchClicking(bool on) {
  // While the song plays, its own position drives the grid, so neither branch moves that position
  // or withdraws its valid flag.
  if (on) {
    setFlag(kVstPpqPosValid, true);
    if (!isPlaying()) restartGrid();
  } else {
    {
      std::lock_guard<std::recursive_mutex> guard(lock);
      lastBeatPos = 0.0;
    }
    if (!isPlaying()) setFlag(kVstPpqPosValid, false);
  }
}

void tarnhost::setMetronomeOn(bool on) {
  // The grid restarts before the switch is stored, so the audio thread does not begin clicking
  // from the old position. When clicks are tied to playing, the grid is left alone.
  if (!onlyWhilePlaying.load()) switchClicking(on);
  metronomeOn.store(on);
  notifyMetronomeSwitched(on);
}

void tarnhost::setPreview(bool on) {
  // Repeating the current state must do nothing, since another "on" would restart the grid in the
  // middle of a preview.
  if (preview.load() == on) return;
  switchClicking(on);
  preview.store(on);
}

bool tarnhost::isOnlyWhilePlaying() { return onlyWhilePlaying.load(); }

void tarnhost::setOnlyWhilePlaying(bool on) {
  // These flags hold until the next processed block, which works out the position flag again from
  // playing and metronome state.
  if (on) {
    setFlag(kVstPpqPosValid, false);
    setFlag(kVstTimeSigValid, true);
  } else {
    setFlag(kVstPpqPosValid, true);
  }
  onlyWhilePlaying.store(on);
}

void tarnhost::setBeatLength(float quarters) {
  // A beat of no length would put every sample on a beat.
  if (!(quarters > 0.0f) || !std::isfinite(quarters)) return;
  beatLength.store(quarters);
}

float tarnhost::getBeatLength() { return beatLength.load(); }

void tarnhost::setTimeSigNumerator(int numerator) {
  if (numerator < 1 || numerator > kMaxSignature) return;
  timeSigNumerator.store(numerator);
  // Bar length is counted in quarter notes: 6/8 gives 6 * 4 / 8 = 3. The beat length is left
  // unchanged here, unlike in setTimeSignature.
  barLength.store(static_cast<float>(numerator) * 4.0f / static_cast<float>(timeSigDenominator.load()));
}

void tarnhost::setTimeSigDenominator(int denominator) {
  if (denominator < 1 || denominator > kMaxSignature) return;
  timeSigDenominator.store(denominator);
  barLength.store(static_cast<float>(timeSigNumerator.load()) * 4.0f / static_cast<float>(denominator));
}

int tarnhost::getTimeSigNumerator() { return timeSigNumerator.load(); }
int tarnhost::getTimeSigDenominator() { return timeSigDenominator.load(); }

// Both numbers are checked before anything is stored, so a bad pair changes nothing. The lock
// keeps a block from seeing half of the change; 6/8 sets a beat of 0.5 and a bar of 3 quarters.
void tarnhost::setTimeSignature(int numerator, int denominator) {
  if (numerator < 1 || numerator > kMaxSignature || denominator < 1 || denominator > kMaxSignature) return;
  std::lock_guard<std::recursive_mutex> guard(lock);
  timeSigNumerator.store(numerator);
  timeSigDenominator.store(denominator);
  beatLength.store(4.0f / static_cast<float>(denominator));
  barLength.store(static_cast<float>(numerator) * 4.0f / static_cast<float>(denominator));
}

void tarnhost::setFirstBeatClick(size_t index) {
  std::lock_guard<std::recursive_mutex> guard(lock);
  // An index outside the list, or no list at all, becomes -1, meaning no click. Name lookups rely
  // on this rule: a value of 0 or more is always a valid entry of an existing list.
  firstBeatClick = clicks && index < clicks->entries.size() ? static_cast<int>(index) : -1;
}

void tarnhost::setOtherBeatClick(size_t index) {
  std::lock_guard<std::recursive_mutex> guard(lock);
  otherBeatClick = clicks && index < clicks->entries.size() ? static_cast<int>(index) : -1;
}

std::string tarnhost::getFirstBeatClickName() {
  std::lock_guard<std::recursive_mutex> guard(lock);
  return firstBeatClick >= 0 ? clicks->entries[static_cast<size_t>(firstBeatClick)].name : std::string();
}

std::string tarnhost::getOtherBeatClickName() {
  std::lock_guard<std::recursive_mutex> guard(lock);
  return otherBeatClick >= 0 ? clicks->entries[static_cast<size_t>(otherBeatClick)].name : std::string();
}

void tarnhost::setFirstBeatVolume(float volume) { firstBeatVolume.store(volume); }
void tarnhost::setOtherBeatVolume(float volume) { otherBeatVolume.store(volume); }
float tarnhost::getFirstBeatVolume() { return firstBeatVolume.load(); }
float tarnhost::getOtherBeatVolume() { return otherBeatVolume.load(); }

size_t tarnhost::getClickCount() {
  std::lock_guard<std::recursive_mutex> guard(lock);
  return clicks ? clicks->entries.size() : 0;
}

std::string tarnhost::getClickName(size_t index) {
  std::lock_guard<std::recursive_mutex> guard(lock);
  return clicks && index < clicks->entries.size() ? clicks->entries[index].name : std::string();
}

// An unknown name and a missing list both give 0, the same answer as the first entry, so the
// result does not tell whether the name was found.
int tarnhost::findClickIndex(const std::string& name) {
  std::lock_guard<std::recursive_mutex> guard(lock);
  if (!clicks) return 0;
  for (size_t i = 0; i < clicks->entries.size(); ++i) {
    if (clicks->entries[i].name == name) return static_cast<int>(i);
  }
  return 0;
}

void tarnhost::setMetronomeVolume(float volume) { metronomeVolume.store(volume); }
float tarnhost::getMetronomeVolume() { return metronomeVolume.load(); }

double tarnhost::getTempo() { return tempo.load(); }

void tarnhost::setTempo(double bpm) {
  tempo.store(bpm);
  std::lock_guard<std::recursive_mutex> guard(lock);
  // The record is updated under the lock, so the tempo cannot change between two calculations of
  // one block. process divides by it, so it must be above 0.
  writeTimeInfo();
}

// Plug-ins may ask for the record at any time, also while no stream runs: the transport
// settings reach it at once, under the engine lock, as a block's start takes them.
void tarnhost::writeTimeInfo() {
  timeInfo.tempo = tempo.load();
  timeInfo.timeSigNumerator = timeSigNumerator.load();
  timeInfo.timeSigDenominator = timeSigDenominator.load();
  timeInfo.flags = flags.load();
}

void tarnhost::setMultiOut(bool on) {
  std::lock_guard<std::recursive_mutex> guard(lock);
  multiOut.store(on);
}

void tarnhost::setProcessing(bool on) {
  std::lock_guard<std::recursive_mutex> guard(lock);
  processingEnabled.store(on);
}

void tarnhost::setInputChannels(int left, int right) {
  inputChannelLeft.store(left);
  inputChannelRight.store(right);
}

void tarnhost::setSampleRate(double rate) {
  {
    std::lock_guard<std::recursive_mutex> guard(lock);
    timeInfo.sampleRate = rate;
  }
  // Called after the lock is released, so file reading does not hold up audio. The clicks are
  // matched to currentSampleRate(), not to the argument, so that function must already report the
  // new rate.
  loadClicks();
}

// ---- clicks

void tarnhost::loadClicks() {
  // The current choices are noted first, the files are loaded without the lock, and the lists are
  // then exchanged under it.
  int first = -1;
  int other = -1;
  {
    std::lock_guard<std::recursive_mutex> guard(lock);
    first = firstBeatClick;
    other = otherBeatClick;
  }
  // The new list is built aside while the audio thread may still read the old one.
  auto fresh = std::make_unique<ClickList>();
  const std::string folder = programFolder();
  if (!folder.empty()) {
    const float rate = currentSampleRate();
    // Names run Click1_Hard, Click1_Soft, Click2_Hard and so on. Files that fail to load are
    // skipped, so a click's index is its place in the list, not this counter.
    for (int i = 0; i < kClickCount; ++i) {
      const std::string name =
          "Click" + std::to_string(i / 2 + 1) + ((i % 2) == 0 ? "_Hard" : "_Soft");
      std::unique_ptr<Farray> samples =
          loadWaveFile(folder + "/Clicks/" + name + ".wav", nullptr, kWaveFirstChannelOnly, 0);
      if (!samples) continue;
      // The ratio is file rate over engine rate: 44100 to 22050 gives 2. With an engine rate of 0
      // or less the click keeps its own rate.
      if (static_cast<float>(samples->sampleRate) != rate && rate > 0.0f) {
        // A click that cannot be brought to the rate is left out, as an unreadable one.
        if (!samples->resample(static_cast<float>(samples->sampleRate) / rate)) continue;
        samples->sampleRate = static_cast<int32_t>(rate);
        samples->playbackRatio = 1.0f;
      }
      fresh->entries.push_back(TarnClick{std::move(samples), name});
    }
  }
  // Declared outside the locked block so that the old samples are freed after the lock is
  // released, without keeping the audio thread waiting.
  std::unique_ptr<ClickList> old;
  {
    std::lock_guard<std::recursive_mutex> guard(lock);
    old = std::move(clicks);
    clicks = std::move(fresh);
    const int n = static_cast<int>(clicks->entries.size());
    // An earlier choice survives a reload if its index still fits. The play position is reset
    // below because it counted samples of the old click.
    firstBeatClick = first >= 0 && first < n ? first : -1;
    otherBeatClick = other >= 0 && other < n ? other : -1;
    clickActive = false;
    clickPosition = 0;
  }
}

// The caller must hold the engine lock for as long as it uses the pointer, since loadClicks may
// replace the list.
const Farray* tarnhost::clickAt(int index) const {
  if (index < 0 || !clicks || index >= static_cast<int>(clicks->entries.size())) return nullptr;
  return clicks->entries[static_cast<size_t>(index)].samples.get();
}

// ---- slots

bool tarnhost::insertPlug(AEffect* effect, int slot) {
  // The slot must be empty beforehand: the store replaces the pointer without deleting a previous
  // occupant.
  if (slot < 0 || slot >= kSlots) return false;
  auto made = std::make_unique<PlugSlot>();
  made->attach(effect);
  // Built completely, then published with one store: the audio thread sees the empty
  // index or the whole slot.
  slots[slot].store(made.release());
  return true;
}

void tarnhost::removePlug(int slot) {
  if (slot < 0 || slot >= kSlots) return;
  std::lock_guard<std::recursive_mutex> guard(lock);
  // process holds the same lock for its whole block, so it cannot be using the slot being deleted.
  // The gap stays; erasePlug is the one that closes it.
  delete slots[slot].exchange(nullptr);
}

void tarnhost::erasePlug(int slot) {
  if (slot < 0 || slot >= kSlots) return;
  std::lock_guard<std::recursive_mutex> guard(lock);
  delete slots[slot].exchange(nullptr);
  // Erasing slot 1 of A B C D gives A C D and an empty end. The last slot is cleared so that its
  // pointer does not appear twice.
  for (int i = slot; i + 1 < kSlots; ++i) slots[i].store(slots[i + 1].load());
  slots[kSlots - 1].store(nullptr);
}

void tarnhost::moveSlot(int from, int to) {
  if (from < 0 || from >= kSlots || to < 0 || to >= kSlots || from == to) return;
  std::lock_guard<std::recursive_mutex> guard(lock);
  // Slots between the two places shift by one toward the gap: in A B C D, moving 0 to 2 gives B C
  // A D, and moving 2 to 0 gives C A B D. No slot is rebuilt.
  PlugSlot* moving = slots[from].load();
  if (from < to) {
    for (int i = from; i < to; ++i) slots[i].store(slots[i + 1].load());
  } else {
    for (int i = from; i > to; --i) slots[i].store(slots[i - 1].load());
  }
  slots[to].store(moving);
}

int tarnhost::findSlot(AEffect* effect) {
  // Without this test a null effect would match a slot that has none attached. The -1 may be
  // passed straight to getSlot, which answers it with null.
  if (!effect) return -1;
  for (int i = 0; i < kSlots; ++i) {
    PlugSlot* s = slots[i].load();
    if (s && s->getEffect() == effect) return i;
  }
  return -1;
}

PlugSlot* tarnhost::getSlot(int slot) { return slot >= 0 && slot < kSlots ? slots[slot].load() : nullptr; }

bool tarnhost::keyDown(int slot, const TarnKeyEvent& event) {
  PlugSlot* s = getSlot(slot);
  // Keys are withheld while the plug-in has an edit gesture open, as reported through
  // audioMasterBeginEdit and audioMasterEndEdit.
  if (!s || !s->getEffect() || s->isInEditGesture()) return false;
  VstIntPtr vstKey = 0;
  switch (event.key) {
    case TarnKey::Tab: vstKey = 2; break;
    case TarnKey::Space: vstKey = 7; break;
    case TarnKey::Delete: vstKey = 22; break;
    case TarnKey::Left: vstKey = 11; break;
    case TarnKey::Up: vstKey = 12; break;
    case TarnKey::Right: vstKey = 13; break;
    case TarnKey::Down: vstKey = 14; break;
    case TarnKey::Other: vstKey = 0; break;
  }
  // The modifiers are a sum of bit values carried in the float argument: shift with control gives
  // 1 + 12 = 13.
  float modifiers = 0.0f;
  if (event.shift) modifiers += 1.0f;
  if (event.alt) modifiers += 2.0f;
  if (event.control) modifiers += 4.0f + 8.0f;
  return s->dispatch(effEditKeyDown, event.keyCode, vstKey, nullptr, modifiers) == 1;
}

// ---- the audio block

void tarnhost::passThruEffect(PlugSlot* slot, float** chainIn, int frames) {
  // A standard exception ends this slot's work only; process carries on with the output pointers
  // the slot has.
  try {
    slot->processReplacing(chainIn, frames);
  } catch (const std::exception& e) {
    hostLogError("Serious error in EffProcessReplacing(): %s", e.what());
  }
}

void tarnhost::process(float** outputs, float** deviceInputs, int inputCount, int frames,
                       OutputMask enabledOutputs) {
  if (!processingEnabled.load()) return;
  // The lock is recursive because a plug-in may call the host from inside its own processing,
  // where a tempo, start or stop message takes it again on this thread.
  std::lock_guard<std::recursive_mutex> guard(lock);
  positionJumped = false;
  const int n = std::clamp(frames, 0, kMaxFrames);

  // Settings changed between blocks reach the record the plug-ins read.
  writeTimeInfo();
  const double T = timeInfo.tempo;
  const double R = timeInfo.sampleRate;
  // Length of the block in quarter notes: 480 frames at 120 bpm and 48000 Hz give 480 * 120 /
  // (48000 * 60) = 0.02.
  const double blockQuarters = static_cast<double>(n) * T / (R * 60.0);
  const float beat = beatLength.load();
  const float bar = barLength.load();

  // A negative value means no jump is waiting. A start exactly on a beat moves the last beat back
  // by one so that it clicks at once: start 4 with beat 1 gives 3. A start at 4.5 gives 4, so the
  // next click comes at 5.
  if (pendingStart >= 0.0) {
    timeInfo.ppqPos = pendingStart;
    positionJumped = true;
    lastBeatPos = static_cast<float>(integerPart(pendingStart / beat)) * beat;
    if (lastBeatPos == pendingStart) lastBeatPos -= beat;
    pendingStart = -1.0;
  }

  // A channel the device does not have feeds silence (the chain zeroes a missing input).
  auto deviceInput = [&](int channel) -> float* {
    return deviceInputs && channel >= 0 && channel < inputCount ? deviceInputs[channel] : nullptr;
  };
  chainInputs[0] = deviceInput(inputChannelLeft.load());
  chainInputs[1] = deviceInput(inputChannelRight.load());

  // The chain offers 32 channels; the ones no plug-in or input fills are null.
  std::fill(std::begin(chain), std::end(chain), nullptr);
  chain[0] = chainInputs[0];
  chain[1] = chainInputs[1];
  for (auto& s : slots) {
    PlugSlot* slot = s.load();
    if (!slot) continue;
    passThruEffect(slot, chain, n);
    // Only pointers move. The slot's outputs replace the whole chain, and channels it does not
    // provide become null for the next slot.
    std::copy_n(slot->getOutputs(), PlugSlot::kChainChannels, chain);
  }

  const bool playing = (timeInfo.flags & kVstTransportPlaying) != 0;
  const bool metro = metronomeOn.load();
  const bool prev = preview.load();
  const bool clicking = (metro && (playing || !onlyWhilePlaying.load())) || prev;
  const double ppq = timeInfo.ppqPos;
  if (clicking && ppq + blockQuarters > lastBeatPos + beat) {
    // Takes the beat nearest the block start. With beat 1, bar 4, last beat 3 and a block from
    // 3.99 to 4.01, this gives 4, equal to the next bar. If the block starts at exactly 4, the
    // next bar is 8 and the second comparison finds the bar start. The click begins at the block's
    // first frame.
    const double beatPos = static_cast<float>(integerPart(ppq / beat + 0.5)) * beat;
    lastBeatPos = beatPos;
    const double nextBar = static_cast<float>(integerPart(ppq / bar)) * bar + bar;
    clickIsFirstBeat = beatPos == nextBar || beatPos == static_cast<float>(nextBar - bar);
    clickPosition = 0;
    clickActive = true;
  } else if ((metro || prev) && positionJumped && (ppq + blockQuarters > lastBeatPos + beat || ppq < beat)) {
    // Reached, for example, by a jump to 0.3 with beat 1: no new beat is crossed, but the position
    // lies within the first beat. A click already sounding keeps its place.
    if (!clickActive) clickPosition = 0;
    clickActive = true;
  }

  const bool ppqValid = (metro && !onlyWhilePlaying.load()) || playing;
  setFlag(kVstPpqPosValid, ppqValid);
  // Written to the record as well as the atomic flags, because the record was copied before this
  // value was known.
  timeInfo.flags = ppqValid ? (timeInfo.flags | kVstPpqPosValid) : (timeInfo.flags & ~kVstPpqPosValid);

  // The output mix.
  const bool perChannel = multiOut.load() && multiOutAllowed;
  const bool muted = mute.load();
  // Both inputs must exist, as the loop reads them unchecked. chainInputs still shows which are
  // missing, since the zeroed substitutes are written into chain only.
  const bool monitor = inputMonitor.load() && chainInputs[0] && chainInputs[1];
  const float volume = masterVolume.load();
  const bool sounding = (metro || prev) && clickActive;
  const Farray* firstClick = clickAt(firstBeatClick);
  const Farray* otherClick = clickAt(otherBeatClick);
  const float firstGain = firstBeatVolume.load() * metronomeVolume.load();
  const float otherGain = otherBeatVolume.load() * metronomeVolume.load();
  float peaks[2] = {0.0f, 0.0f};
  if (outputs) {
    for (int i = 0; i < kOutputBuffers; ++i) {
      // Disabled outputs are left untouched, while a null buffer ends the mix for the outputs
      // after it too.
      if ((enabledOutputs >> i & 1u) == 0) continue;
      float* out = outputs[i];
      if (!out) break;
      const float* source = perChannel ? chain[i] : chain[i & 1];
      if (!source) source = silence.data();
      const float* monitorSource = chainInputs[i & 1];
      float largest = 0.0f;
      for (int j = 0; j < n; ++j) {
        float sum = 0.0f;
        if (!muted) {
          sum = source[j];
          if (monitor) sum += monitorSource[j];
          sum *= volume;
          // Measured before the click is added, so the meters show the plug-ins and monitored
          // input alone, and nothing when muted.
          largest = std::max(largest, std::fabs(sum));
        }
        if (sounding) {
          const uint32_t k = static_cast<uint32_t>(clickPosition + j);
          // Mute and master volume do not affect clicks. A bar start without a click of its own
          // falls through to the other beat's click.
          if (clickIsFirstBeat && firstClick) {
            if (k < firstClick->count) sum += firstClick->samples[k] * firstGain;
          } else if (otherClick && k < otherClick->count) {
            sum += otherClick->samples[k] * otherGain;
          }
        }
        out[j] = sum;
      }
      peaks[i & 1] = std::max(peaks[i & 1], largest);
    }
  }
  raisePeak(peakLeft, peaks[0]);
  raisePeak(peakRight, peaks[1]);

  if (metro || prev) {
    // Advanced once after the outputs are mixed, since each of them reads the same stretch of the
    // click. With 480-frame blocks, a 1000-sample click ends after the third.
    clickPosition += n;
    const Farray* soundingClick = clickIsFirstBeat ? firstClick : otherClick;
    if (soundingClick && static_cast<uint32_t>(clickPosition) >= soundingClick->count) {
      clickActive = false;
      clickPosition = 0;
    }
  }

  if (playing || metro || prev) {
    timeInfo.ppqPos += blockQuarters;
    const double q = timeInfo.ppqPos;
    // Derived from the musical position and the current tempo rather than counted, so a tempo
    // change moves it. At 120 bpm and 44100 Hz, 2 quarters give 44100; the half rounds to the
    // nearest sample.
    timeInfo.samplePos = integerPart(60.0 / T * q * R + (q < 0.0 ? -0.5 : 0.5));
    const float signatureBar =
        static_cast<float>(timeInfo.timeSigNumerator) * 4.0f / static_cast<float>(timeInfo.timeSigDenominator);
    // In 3/4, position 7.5 lies in the bar that starts at trunc(7.5 / 3) * 3 = 6.
    timeInfo.barStartPos = static_cast<float>(integerPart(q / signatureBar)) * signatureBar;
  }

  setFlag(kVstTransportChanged, false);
  timeInfo.flags &= ~kVstTransportChanged;
}

// ---- frame notifications

void tarnhost::notifyMetronomeSwitched(bool on) {
  HostFrameInterface* f = frame.load();
  if (!f) return;
  if (f->onUiThread()) {
    f->onMetronomeSwitched(on);
  } else {
    // The task keeps the bare frame pointer, so the frame must outlive the tasks posted to it.
    f->postToUiThread([f, on] { f->onMetronomeSwitched(on); });
  }
}

void tarnhost::notifyVendorMessage(AEffect* effect, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
  HostFrameInterface* f = frame.load();
  if (!f) return;
  if (f->onUiThread()) {
    f->onPlugVendorMessage(effect, audioMasterVendorSpecific, index, value, ptr, opt);
    return;
  }
  // The pointer is valid only during this call; the one text message is copied.
  std::string text;
  const bool hasText = index == tarnFourCC("harb") && value == tarnFourCC("pres") && ptr;
  // At most 1024 characters are copied. Other messages posted to the UI thread arrive with a null
  // pointer.
  if (hasText) text.assign(static_cast<const char*>(ptr), strnlen(static_cast<const char*>(ptr), 1024));
  f->postToUiThread([f, effect, index, value, opt, hasText, text] {
    f->onPlugVendorMessage(effect, audioMasterVendorSpecific, index, value,
                           hasText ? const_cast<char*>(text.c_str()) : nullptr, opt);
  });
}

// ---- host callback

VstIntPtr tarnhost::HostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                 float opt) {
  tarnhost* engine = instance();
  if (!engine) {
    hostLogError("Host error: no host present");
    return 0;
  }
  return engine->dispatchHostCallback(effect, opcode, index, value, ptr, opt);
}

namespace {

// Copies text and its NUL into a plug-in's string buffer of the VST size.
void copyHostString(void* ptr, const std::string& text, size_t capacity) {
  if (!ptr) return;
  // The capacity includes the ending NUL and must be at least 1: with 64, a 70-character text is
  // cut to 63.
  const size_t n = std::min(text.size(), capacity - 1);
  std::memcpy(ptr, text.data(), n);
  static_cast<char*>(ptr)[n] = 0;
}

}  // namespace

VstIntPtr tarnhost::dispatchHostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                         void* ptr, float opt) {
  if (this != instance()) return 0;
  switch (opcode) {
    case audioMasterVersion:
      return 2400;
    case audioMasterIdle:
      if (effect && effect->dispatcher) effect->dispatcher(effect, effEditIdle, 0, 0, nullptr, 0.0f);
      return 0;
    case 6:  // audioMasterWantMidi
      return 1;
    case audioMasterGetTime:
      // Hands out the live record, not a copy, so later updates show through the same pointer.
      return reinterpret_cast<VstIntPtr>(&timeInfo);
    case audioMasterNeedIdle:
      return 1;
    case audioMasterSizeWindow: {
      const int s = findSlot(effect);
      if (s < 0) return 0;
      if (HostFrameInterface* f = frame.load()) {
        const int width = index;
        const int height = static_cast<int>(value);
        if (f->onUiThread()) {
          f->sizeWindow(s, width, height);
        } else {
          f->postToUiThread([f, s, width, height] { f->sizeWindow(s, width, height); });
        }
      }
      return 1;
    }
    case audioMasterGetVendorString:
      copyHostString(ptr, "Harbeck", kVstMaxVendorStrLen);
      return 1;
    case audioMasterGetProductString: {
      std::string name = applicationName();
      if (name.empty()) name = programFileStem();
      copyHostString(ptr, name, kVstMaxProductStrLen);
      return 1;
    }
    case audioMasterGetVendorVersion:
      return 1;
    case audioMasterVendorSpecific: {
      // The engine acts first and its result is what the plug-in gets; the frame is merely
      // informed afterwards.
      const VstIntPtr result = vendorSpecific(effect, index, value, ptr, opt);
      notifyVendorMessage(effect, index, value, ptr, opt);
      return result;
    }
    case audioMasterCanDo: {
      if (!ptr) return 0;
      const char* text = static_cast<const char*>(ptr);
      // The effect windows hand typed keys to the plug-in themselves, after the shortcuts.
      if (std::strcmp(text, "sizeWindow") == 0 || std::strcmp(text, "sendVstKeysToEditor") == 0) return 1;
      // These two texts report a state instead of asking about an ability: the slot remembers it,
      // and the answer is still 0.
      const bool started = std::strcmp(text, "BatterowStarted") == 0;
      if (started || std::strcmp(text, "BatterowStopped") == 0) {
        if (PlugSlot* s = getSlot(findSlot(effect))) s->drumSamplerStarted.store(started);
      }
      return 0;
    }
    case audioMasterBeginEdit:
    case audioMasterEndEdit:
      if (PlugSlot* s = getSlot(findSlot(effect))) s->inEditGesture.store(opcode == audioMasterBeginEdit);
      return 0;
    default:
      return 0;
  }
}

VstIntPtr tarnhost::vendorSpecific(AEffect* /*effect*/, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
  if (index != tarnFourCC("harb")) return 0;
  if (value == tarnFourCC("aset")) {
    if (HostFrameInterface* f = frame.load()) {
      // A modal dialog that may rebuild the audio host cannot run inside its callback.
      if (f->onUiThread()) {
        f->showAudioSettings(0);
      } else {
        f->postToUiThread([f] { f->showAudioSettings(0); });
      }
    }
    return 0;
  }
  if (value == tarnFourCC("metr")) {
    // A non-null pointer makes this a question about the metronome; otherwise opt switches it on
    // or off.
    if (ptr) return metronomeOn.load() ? 1 : 0;
    setMetronomeOn(opt != 0.0f);
    return 0;
  }
  if (value == tarnFourCC("smvl")) {
    if (std::isfinite(opt)) metronomeVolume.store(opt);
    return 0;
  }
  if (value == tarnFourCC("splp")) {
    if (!std::isfinite(opt)) return 0;
    std::lock_guard<std::recursive_mutex> guard(lock);
    // Taken up at the start of the next block. A negative value triggers no jump, so playing goes
    // on from the present position.
    pendingStart = opt;
    setFlag(kVstTransportPlaying | kVstPpqPosValid, true);
    timeInfo.flags |= kVstTransportPlaying | kVstPpqPosValid;
    return 0;
  }
  if (value == tarnFourCC("stop")) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    setFlag(kVstTransportPlaying, false);
    // A metronome that is on keeps the position valid after the song stops. The position itself is
    // not reset.
    if (!metronomeOn.load()) setFlag(kVstPpqPosValid, false);
    writeTimeInfo();
    return 0;
  }
  if (value == tarnFourCC("temp")) {
    if (opt > 0.0f && opt <= kMaxTempo) setTempo(opt);
    return 0;
  }
  if (value == tarnFourCC("tsdn")) {
    if (!std::isfinite(opt)) return 0;
    // Adding 0.1 absorbs small float errors without rounding halves up: 3.95 becomes 4 but 3.5
    // becomes 3. The numerator below rounds to nearest, so 3.5 becomes 4.
    const double d = integerPart(static_cast<double>(opt) + 0.1);
    if (d < 1.0 || d > kMaxSignature) return 0;
    setBeatLength(4.0f / static_cast<float>(d));
    setTimeSigDenominator(static_cast<int>(d));
    return 0;
  }
  if (value == tarnFourCC("tsnm")) {
    if (!std::isfinite(opt)) return 0;
    const double num = integerPart(static_cast<double>(opt) + 0.5);
    if (num < 1.0 || num > kMaxSignature) return 0;
    setTimeSigNumerator(static_cast<int>(num));
    return 0;
  }
  return 0;
}

// ---- process delegate

bool TarnWorkThread::run(float** outs, float** ins, int insCount, int frameCount, int channels,
                         OutputMask enabledOuts) {
  outputs = outs;
  inputs = ins;
  inputCount = insCount;
  frames = frameCount;
  channelCount = channels;
  enabledOutputs = enabledOuts;
  // When disabled or without a host, the output buffers are left as they came, and the result is
  // still true.
  if (enabled.load() && host) host->process(outs, ins, insCount, frameCount, enabledOuts);
  return true;
}
