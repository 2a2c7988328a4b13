#pragma once
// The host side of our AAX layer: loading a plug-in library and its exports, and the
// host parts of one effect instance: a controller with stems, rate, latency and
// automation, a transport whose answers the host sets, MIDI nodes it feeds and reads,
// and the render context built from the component's description.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/aax/acf_glue.h"
#include "platform/aax/effect_gui.h"
#include "platform/aax/effect_parameters.h"
#include "platform/aax/midi_transport.h"

class AaxLibrary {
 public:
  // None when the library cannot be loaded or lacks an export; `error` says why.
  static std::unique_ptr<AaxLibrary> load(const std::string& path, std::string* error = nullptr);
  ~AaxLibrary();
  AaxLibrary(const AaxLibrary&) = delete;
  AaxLibrary& operator=(const AaxLibrary&) = delete;

  AcfRegisterPluginProc registerPlugin = nullptr;
  AcfRegisterComponentProc registerComponent = nullptr;
  AcfGetClassFactoryProc getClassFactory = nullptr;
  AcfCanUnloadNowProc canUnloadNow = nullptr;
  AcfStartupProc startup = nullptr;
  AcfShutdownProc shutdown = nullptr;
  AcfGetSDKVersionProc getSDKVersion = nullptr;

 private:
  explicit AaxLibrary(void* handle) : handle_(handle) {}
  void* handle_;
};

struct AaxAutomationEvent {
  char kind;  // 's' set, 't' touch, 'r' release
  std::string id;
  double value;
};

class AaxHostController final : public AAX_IController, public AAX_IAutomationDelegate {
 public:
  int32_t inputStem = kAaxStemStereo;
  int32_t outputStem = kAaxStemStereo;
  double sampleRate = 48000.0;
  int32_t latency = -1;  // the last latency the instance reported
  int32_t latencyReports = 0;
  std::vector<AaxAutomationEvent> automation;
  // When set, a set request comes back as the host's update, as a host does.
  AAX_CEffectParameters* applyTo = nullptr;

  AAX_Result GetInputStemFormat(int32_t* format) const override;
  AAX_Result GetOutputStemFormat(int32_t* format) const override;
  AAX_Result GetSampleRate(double* rate) const override;
  AAX_Result SetSignalLatency(int32_t samples) override;
  AAX_IAutomationDelegate* GetAutomationDelegate() override { return this; }
  AAX_Result PostSetValueRequest(const char* id, double value) override;
  AAX_Result PostTouchRequest(const char* id) override;
  AAX_Result PostReleaseRequest(const char* id) override;
};

// Each answer with its own success flag, as DAE hosts report them.
class AaxHostTransport final : public AAX_ITransport {
 public:
  bool playing = false;
  bool tempoOk = true;
  double tempo = 120.0;
  bool ticksPerBeatOk = true;
  int32_t ticksPerBeat = 960000;
  bool ticksPerQuarterOk = true;
  uint32_t ticksPerQuarter = 960000;
  bool locationOk = true;
  int64_t location = 0;
  bool tickOk = true;
  int64_t tick = 0;
  bool loopOk = true;
  bool looping = false;
  int64_t loopStart = 0, loopEnd = 0;
  bool meterOk = true;
  int32_t numerator = 4, denominator = 4;
  bool barBeatOk = true;
  int32_t bars = 1, beats = 1;
  int64_t displayTicks = 0;
  mutable int64_t tickQueriedAt = -1, barBeatQueriedAt = -1;

  AAX_Result IsTransportPlaying(bool* p) const override;
  AAX_Result GetCurrentTempo(double* bpm) const override;
  AAX_Result GetCurrentTicksPerBeat(int32_t* ticks) const override;
  AAX_Result GetTicksPerQuarter(uint32_t* ticks) const override;
  AAX_Result GetCurrentNativeSampleLocation(int64_t* sample) const override;
  AAX_Result GetCustomTickPosition(int64_t* ticks, int64_t sampleLocation) const override;
  AAX_Result GetCurrentLoopPosition(bool* isLooping, int64_t* startTick, int64_t* endTick) const override;
  AAX_Result GetCurrentMeter(int32_t* num, int32_t* den) const override;
  AAX_Result GetBarBeatPosition(int32_t* b, int32_t* bt, int64_t* ticks, int64_t sampleLocation) const override;
};

class AaxHostMidiNode final : public AAX_IMIDINode {
 public:
  AaxHostMidiNode();
  // Packets for the next render (input nodes).
  std::vector<AAX_CMidiPacket> incoming;
  // What the plug-in posted (room kept so posting does not allocate).
  std::vector<AAX_CMidiPacket> posted;
  // Posts beyond this many in one node's life are refused.
  size_t acceptAtMost = 1024;
  AaxHostTransport* transport = nullptr;

  AAX_CMidiStream* GetNodeBuffer() override;
  AAX_Result PostMIDIPacket(AAX_CMidiPacket* packet) override;
  AAX_ITransport* GetTransport() override { return transport; }

 private:
  AAX_CMidiStream stream_{};
};

// One instance as the host runs it: its effect-parameters object from the effect's
// factory, initialised with the controller, and a context laid out as the component
// describes it.
class AaxHostInstance {
 public:
  // None when the effect has no factory or component, or its initialisation fails.
  static std::unique_ptr<AaxHostInstance> create(const AAX_CEffectDescriptor& effect, int32_t inputStem,
                                                 int32_t outputStem, double sampleRate = 48000.0,
                                                 AAX_Result* initResult = nullptr);
  ~AaxHostInstance();

  AAX_CEffectParameters& parameters() { return *parameters_; }
  AaxHostController& controller() { return controller_; }
  AaxHostTransport& transport() { return transport_; }
  AaxHostMidiNode& midiInput() { return midiIn_; }
  AaxHostMidiNode& midiOutput() { return midiOut_; }
  const AAX_CComponentDescriptor& component() const { return *component_; }
  AAX_Context& context() { return context_; }

  // One render call of this instance through the component's native procedure.
  void render(float* const* inputs, float* const* outputs, int32_t frames);
  // The GUI from the effect's factory, initialised on this instance; none without one.
  std::unique_ptr<AAX_CEffectGUI> createGUI() const;

 private:
  AaxHostInstance() = default;
  const AAX_CEffectDescriptor* effect_ = nullptr;
  const AAX_CComponentDescriptor* component_ = nullptr;
  AaxHostController controller_;
  AaxHostTransport transport_;
  AaxHostMidiNode midiIn_, midiOut_, globalMidi_, transportNode_;
  std::unique_ptr<AAX_CEffectParameters> parameters_;
  AAX_Context context_{};
  int32_t frames_ = 0;
  int64_t clock_ = 0;
  std::vector<uint64_t> privateData_;
  std::vector<uint64_t> placeholders_;
  std::vector<float> meters_;
  float* const* inputs_ = nullptr;
  float* const* outputs_ = nullptr;
};
