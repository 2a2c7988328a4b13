/*
 * Implements a recording VST plug-in for tests of the wrappers. makeFakePlugin creates one FakeLog
 * that the plug-in, its editor and its FakeWrapped adapter share, and keeps it in fakeLogs so that
 * a test can read it after the plug-in is gone. FakePlug copies fakeSetup while it is constructed,
 * so a test has to fill in the setup before the wrapper makes the plug-in. Calls then arrive
 * through the AEffect or the adapter and leave their arguments in the log.
 */
#include "wrappers/common/testing/fake_plugin.h"

#include <algorithm>

namespace wrappertest {

namespace {

// Not owned. The destructor of the plug-in it points to resets it, while the end of an older
// plug-in leaves it alone.
AEffect* lastEffect = nullptr;

class FakeEditor : public AEffEditor {
 public:
  FakeEditor(AudioEffect* fx, std::shared_ptr<FakeLog> log, ERect rect) : AEffEditor(fx), log_(std::move(log)), rect_(rect) {}
  // Hands out the address of its own member, so a caller that writes through the pointer changes
  // what the next call reports.
  bool getRect(ERect** rect) override {
    *rect = &rect_;
    return true;
  }
  bool open(void* window) override {
    AEffEditor::open(window);
    log_->editorParent = window;
    ++log_->editorOpens;
    return true;
  }
  void close() override {
    AEffEditor::close();
    ++log_->editorCloses;
  }
  void idle() override { ++log_->editorIdles; }

 private:
  std::shared_ptr<FakeLog> log_;
  ERect rect_;
};

class FakePlug : public AudioEffectX {
 public:
  FakePlug(audioMasterCallback host, std::shared_ptr<FakeLog> log)
      : AudioEffectX(host, 1, 4), log_(std::move(log)), setup_(fakeSetup()) {
    setUniqueID(vstFourCC("vlor"));
    setNumInputs(2);
    setNumOutputs(setup_.outputs);
    canProcessReplacing();
    programsAreChunks();
    setInitialDelay(setup_.latency);
    if (setup_.instrument) isSynth(true);
    for (int i = 0; i < 4; ++i) values_[i] = setup_.values[i];
    // Read before the wrapper can link the effect to its owner, so the host queries that follow
    // test the answers given while the plug-in is still being made.
    log_->resvd1AtConstruction = cEffect.resvd1;
    log_->hostVersion = getMasterVersion();
    char text[65] = {};
    getHostVendorString(text);
    log_->hostVendor = text;
    // Zeroed again so that a host that writes nothing leaves an empty product name, not the vendor
    // text.
    std::memset(text, 0, sizeof(text));
    getHostProductString(text);
    log_->hostProduct = text;
    setEditor(new FakeEditor(this, log_, setup_.editorRect));
  }
  ~FakePlug() override {
    log_->closed = true;
    if (lastEffect == &cEffect) lastEffect = nullptr;
  }
  VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) override {
    // Recorded before it is passed on, so effClose is in the log by the time the plug-in goes.
    log_->dispatched.push_back(Call{opcode, index, value, opt});
    return AudioEffectX::dispatcher(opcode, index, value, ptr, opt);
  }
  void processReplacing(float** inputs, float** outputs, VstInt32 frames) override {
    // Quiet mode copies channel 0 and counts, without growing a vector of the log. The time
    // request and the MIDI output still run.
    if (log_->quiet) {
      ++log_->quietRenders;
      for (VstInt32 i = 0; i < frames; ++i) outputs[0][i] = inputs[0][i];
      getTimeInfo(0x600);
      sendMidi();
      return;
    }
    log_->renders.push_back(frames);
    // Reads 32 pointers from each array whatever the number of outputs, so outside quiet mode the
    // caller must pass arrays that long.
    for (int i = 0; i < 32; ++i) {
      log_->lastInputs[i] = inputs[i];
      log_->lastOutputs[i] = outputs[i];
    }
    // A trace of the plug-in's own time request, as the product makes one per block.
    getTimeInfo(0x600);
    sendMidi();
  }
  void setParameter(VstInt32 index, float value) override {
    // The log takes every index, but only 0 to 3 change a stored value, so a test can also see
    // writes beyond the range.
    log_->parameters.emplace_back(index, value);
    if (index >= 0 && index < 4) values_[index] = value;
  }
  float getParameter(VstInt32 index) override { return index >= 0 && index < 4 ? values_[index] : 0.0f; }
  VstInt32 getChunk(void** data, bool) override {
    // The copy lives in a member so that the returned pointer outlasts the call; the next getChunk
    // replaces it. The default chunk is 11 bytes, ten of text and a zero.
    chunk_ = setup_.chunk;
    *data = chunk_.data();
    return static_cast<VstInt32>(chunk_.size());
  }
  VstInt32 setChunk(void* data, VstInt32 size, bool) override {
    log_->chunkSet = true;
    // The explicit size keeps zero bytes inside the chunk.
    log_->chunkReceived.assign(static_cast<const char*>(data), static_cast<size_t>(size));
    return 1;
  }
  bool setSpeakerArrangement(VstSpeakerArrangement* in, VstSpeakerArrangement* out) override {
    log_->arrangementIn[0] = in->type;
    log_->arrangementIn[1] = in->numChannels;
    log_->arrangementOut[0] = out->type;
    log_->arrangementOut[1] = out->numChannels;
    // Checks the whole speakers array, not only the channels in use, so one stray byte in an
    // unused entry makes the result false.
    bool zero = true;
    for (const VstSpeakerArrangement* a : {in, out}) {
      const auto* bytes = reinterpret_cast<const uint8_t*>(a->speakers);
      for (size_t i = 0; i < sizeof(a->speakers); ++i) zero = zero && bytes[i] == 0;
    }
    log_->arrangementZeroed = zero;
    return true;
  }
  bool getOutputProperties(VstInt32 index, VstPinProperties* pin) override {
    // firstPinStereo has three cases: negative fails the query, 0 reports a mono pin and a
    // positive value a stereo one.
    if (index != 0 || setup_.firstPinStereo < 0) return false;
    std::strcpy(pin->label, "Out");
    pin->flags = kVstPinIsActive | (setup_.firstPinStereo ? kVstPinIsStereo : 0);
    return true;
  }
  VstInt32 canDo(char* text) override {
    if (std::strcmp(text, "bypass") == 0) return setup_.bypassCapability;
    if (std::strcmp(text, "receiveVstMidiEvent") == 0) return setup_.receivesMidi ? 1 : -1;
    if (std::strcmp(text, "sendVstMidiEvent") == 0) return setup_.sendsMidi ? 1 : -1;
    return 0;
  }

 private:
  // Builds the list in members, not on the stack, so the pointers the host receives outlast the
  // call until a later render rewrites them.
  void sendMidi() {
    if (setup_.midiToSend.empty()) return;
    // events_ and list_ hold eight entries, so further events in the setup are not sent.
    const size_t n = std::min<size_t>(setup_.midiToSend.size(), 8);
    for (size_t i = 0; i < n; ++i) {
      const std::vector<int>& m = setup_.midiToSend[i];
      VstMidiEvent& e = events_[i];
      e = VstMidiEvent{};
      e.type = kVstMidiType;
      e.byteSize = sizeof(VstMidiEvent);
      // The fourth number is the frame offset, so an entry needs at least four: {144, 60, 100, 32}
      // is a note-on at frame 32.
      e.deltaFrames = m[3];
      for (int b = 0; b < 3; ++b) e.midiData[b] = static_cast<char>(m[static_cast<size_t>(b)]);
      list_.events[i] = reinterpret_cast<VstEvent*>(&e);
    }
    list_.numEvents = static_cast<VstInt32>(n);
    sendVstEventsToHost(reinterpret_cast<VstEvents*>(&list_));
  }

  std::shared_ptr<FakeLog> log_;
  FakeSetup setup_;
  float values_[4] = {};
  VstMidiEvent events_[8] = {};
  VstEventsBlock<8> list_{};
  std::string chunk_;
};

class FakeWrapped : public wrappers::WrappedPlugin {
 public:
  FakeWrapped(FakePlug* plug, std::shared_ptr<FakeLog> log) : plug_(plug), log_(std::move(log)) {}
  AEffect* effect() override { return plug_->getAeffect(); }
  AEffEditor* editor() override { return plug_->getEditor(); }
  void editorDraw(ERect* area) override { log_->draws.push_back(*area); }
  void editorSetParameter(VstInt32 index, float value) override { log_->editorValues.emplace_back(index, value); }
  void fileDrop(int32_t x, int32_t y, intptr_t item1, intptr_t item2, intptr_t, intptr_t) override {
    // The test must pass a character pointer as item1 and its length as item2.
    log_->fileDrops.emplace_back(x, y, std::string(reinterpret_cast<const char*>(item1), static_cast<size_t>(item2)));
  }
  bool dataDrop(int32_t x, int32_t y, const void* data) override {
    // The pointer must lead to a std::vector<uint8_t>; only its size is kept.
    log_->dataDrops.emplace_back(x, y, static_cast<const std::vector<uint8_t>*>(data)->size());
    return log_->dataDrops.size() < 2;  // the second one is refused
  }
  void midiEvent(int status, int data1, int data2, VstInt32 offset) override {
    if (log_->quiet) {
      ++log_->quietMidi;
      return;
    }
    log_->midi.push_back({status, data1, data2, offset});
  }

 private:
  // Not owned: close() ends the plug-in, and effect() and editor() must not be called after that.
  FakePlug* plug_;
  std::shared_ptr<FakeLog> log_;
};

}  // namespace

FakeSetup& fakeSetup() {
  // One instance for the whole program, so changes stay in force for later tests until they are
  // undone.
  static FakeSetup setup;
  return setup;
}

std::vector<std::shared_ptr<FakeLog>>& fakeLogs() {
  static std::vector<std::shared_ptr<FakeLog>> logs;
  return logs;
}

std::unique_ptr<wrappers::WrappedPlugin> makeFakePlugin(audioMasterCallback host) {
  auto log = std::make_shared<FakeLog>();
  // Set before the plug-in exists, because the plug-in and the adapter read the flag from the log.
  log->quiet = fakeSetup().quiet;
  fakeLogs().push_back(log);
  auto* plug = new FakePlug(host, log);
  lastEffect = plug->getAeffect();
  return std::make_unique<FakeWrapped>(plug, log);
}

AEffect* lastFakeEffect() { return lastEffect; }

}  // namespace wrappertest
