#pragma once
// A VST 2 plug-in that records what a wrapper sends it, with an editor of a chosen
// size, for the wrappers' bridge tests. Its record outlives it (the plug-in goes at effClose).

#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "platform/vst/audio_effect.h"
#include "wrappers/common/wrapped_plugin.h"

namespace wrappertest {

struct Call {
  VstInt32 opcode;
  VstInt32 index;
  VstIntPtr value;
  float opt;
};

struct FakeLog {
  std::vector<Call> dispatched;
  std::vector<std::pair<VstInt32, float>> parameters;
  std::vector<VstInt32> renders;  // frames of each processReplacing call
  float* lastInputs[32] = {};
  float* lastOutputs[32] = {};
  std::string chunkReceived;
  bool chunkSet = false;
  int32_t arrangementIn[2] = {-9, -9};   // type, channels
  int32_t arrangementOut[2] = {-9, -9};
  bool arrangementZeroed = false;
  std::string hostVendor, hostProduct;
  VstInt32 hostVersion = 0;
  std::vector<std::vector<int>> midi;  // status, data1, data2, offset
  std::vector<std::pair<VstInt32, float>> editorValues;
  std::vector<ERect> draws;
  void* editorParent = nullptr;
  int editorOpens = 0, editorCloses = 0, editorIdles = 0;
  std::vector<std::tuple<int32_t, int32_t, std::string>> fileDrops;
  std::vector<std::tuple<int32_t, int32_t, size_t>> dataDrops;  // x, y, bytes
  bool closed = false;
  // Quiet plug-ins only count their renders and MIDI events, so they allocate nothing.
  bool quiet = false;
  int quietRenders = 0, quietMidi = 0;
  VstIntPtr resvd1AtConstruction = -1;

  int count(VstInt32 opcode) const {
    int n = 0;
    for (const Call& c : dispatched) n += c.opcode == opcode;
    return n;
  }
};

// What the next plug-in made will be like.
struct FakeSetup {
  float values[4] = {0.5f, 0.5f, 0.75f, 0.75f};
  std::string chunk = std::string("state text", 10) + '\0';
  bool receivesMidi = false;
  bool sendsMidi = false;
  VstInt32 latency = 0;
  ERect editorRect{0, 0, 400, 600};
  bool quiet = false;
  // The answer to the capability query "bypass".
  VstInt32 bypassCapability = 0;
  VstInt32 outputs = 2;
  bool instrument = false;
  // What its first output pin reports; none: the query fails.
  int firstPinStereo = -1;
  // MIDI events (status, data1, data2, delta frames) it sends to its host in every render.
  std::vector<std::vector<int>> midiToSend;
};

FakeSetup& fakeSetup();
// Every plug-in made, in order.
std::vector<std::shared_ptr<FakeLog>>& fakeLogs();
// The factory the wrapper uses for them.
std::unique_ptr<wrappers::WrappedPlugin> makeFakePlugin(audioMasterCallback host);
// The AEffect of the last plug-in made while it lives.
AEffect* lastFakeEffect();

}  // namespace wrappertest
