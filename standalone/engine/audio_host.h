#pragma once
// The standalone program's link to the sound card: lists host APIs, devices and channels,
// opens one duplex (or output-only) PortAudio stream, and in its callback lets the engine's
// process delegate fill 32 output buffers, which it copies or sums into the device's
// output channels by a routing table. One exists at a time; `AudioHost::current` names it.
// The process-wide host belongs to this class (`createCurrent`, `rebuildCurrent`,
// `destroyCurrent`); a host made with a constructor belongs to its maker.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/portaudio/asio_facade.h"
#include "platform/portaudio/pa_binding.h"

class TarnWorkThread;

class AudioHost {
 public:
  static constexpr int kOutputs = 32;
  static constexpr int kMaxFrames = 2048;
  static constexpr int kMinFrames = 64;

  class Listener {
   public:
    virtual ~Listener() = default;
    virtual void sampleRateChanged(double rate) = 0;
    virtual double getSampleRate() = 0;
    // The stream's device stopped by itself (its server ended, it went away). Called
    // once per loss on a thread of the audio system, never the user interface's.
    virtual void audioDeviceStopped() {}
  };

  // Over PortAudio of this system. Throws pa::Error when PortAudio cannot be initialised.
  explicit AudioHost(Listener* listener);
  // Over the given backend (tests put fake host APIs here).
  AudioHost(Listener* listener, std::unique_ptr<pa::Backend> backend);
  ~AudioHost();
  AudioHost(const AudioHost&) = delete;
  AudioHost& operator=(const AudioHost&) = delete;

  // The process-wide audio host, or none.
  static AudioHost* current();
  // Makes the process-wide host, which this class owns, in place of the one it had.
  // Throws pa::Error when PortAudio cannot be initialised (there is then none).
  static AudioHost* createCurrent(Listener* listener);
  // Ends and destroys the process-wide host this class owns.
  static void destroyCurrent();
  // The name the program has on a JACK server, for the hosts made after.
  static void setClientName(const std::string& name);

  // Where `AudioHost(Listener*)` takes its backend from: PortAudio of this system unless a
  // test names a maker of its own (an empty maker restores the system's).
  using BackendMaker = std::function<std::unique_ptr<pa::Backend>()>;
  static void setBackendMaker(BackendMaker maker);

  // Replaces the process-wide audio host by a new one with the same listener and process
  // delegate, so that PortAudio starts afresh: the old stream has stopped and the old host
  // is gone before the new one initialises PortAudio. The new host has its default routes
  // and no stream. Answers the new host (also a host when there was none before); none
  // when PortAudio does not start again. A current host of another owner is left to it
  // (its stream ended).
  static AudioHost* rebuildCurrent(Listener* listenerIfNone = nullptr);

  bool openNewDev(const char* hostApi, const char* outputDevice, const char* inputDevice, int bufferSize,
                  int outputChannels, int* asioChannelSelectors);
  // Ends the stream: a stop that does not return in time is followed by an abort, and a
  // stream whose abort does not return either is left behind (never closed, PortAudio
  // never terminated), so the caller is never held for long.
  bool unloadDriver();
  void start();
  void stop();
  // When it returns, a block that began with the previous delegate has ended.
  void setWorkThread(TarnWorkThread* workThread);
  TarnWorkThread* getWorkThread() const { return workThread.load(); }
  Listener* getListener() const { return listener; }

  bool isOutputEnabled(int i) const;
  void setOutputEnabled(int i, bool enabled);
  void setOutputRoute(int i, int deviceChannel);
  int getOutputRoute(int i) const;

  void getInputChannelNames(const char* hostApi, const char* device, std::vector<std::string>& names);
  void getOutputChannelNames(const char* hostApi, const char* device, std::vector<std::string>& names);
  int getInputChannelCount(const char* hostApi, const char* device);
  int getOutputChannelCount(const char* hostApi, const char* device);
  int getInputChannelCount();
  int getOutputChannelCount();
  void getInputDeviceNames(int hostApiIndex, std::vector<std::string>& names);
  void getOutputDeviceNames(int hostApiIndex, std::vector<std::string>& names);
  std::string getHostApiName(int index);
  std::string getHostApiName() const { return hostApiName; }
  int getHostApiCount();
  const std::string& getInputDeviceName() const { return inputDeviceName; }
  const std::string& getOutputDeviceName() const { return outputDeviceName; }
  bool isSuspended() const { return suspended; }
  bool isStreamOpen() const { return stream != nullptr; }
  // The device stopped by itself (see Listener::audioDeviceStopped) and none opened since.
  bool isDeviceLost() const { return deviceLost.load(); }
  // A stream would not end and was left behind.
  bool hasAbandonedStream() const { return streamAbandoned; }
  // Whether a device of the ASIO host API type has this name and at least one output.
  bool hasAsioDevice(const char* device);
  // Opens the control panel of the ASIO driver of that device; false without one.
  bool showAsioControlPanel(const char* device, void* systemWindow);

  int getBufferSize() const { return bufferSize; }
  double getBufferDurationMs() const { return bufferDurationMs; }
  int getSampleRate();
  int getRoutedChannelCount() const { return routedChannelCount; }
  int getDeviceOutputCount() const { return deviceOutputCount; }
  bool areRoutesDistinct() const { return routesDistinct.load(); }
  // The engine output buffers (32 x 2048 floats).
  float* const* getOutputBuffers() { return outputBufferPointers; }

  double inputLatencyMs = 0.0;
  double outputLatencyMs = 0.0;

  // The stream callback's body (public for the benchmark, which drives it without a
  // device): fills `outputs` (deviceOutputCount channels) for `frames` frames.
  void streamCallback(const float* const* inputs, float* const* outputs, unsigned long frames);

 private:
  static int streamEntry(const float* const* inputs, float* const* outputs, unsigned long frames, void* user);
  void onDeviceLost();
  // Stop, else abort, else leave the stream behind; false when it was left behind.
  bool endStream();
  void startStream();
  // PortAudio initialised again when what it lists is gone (a JACK server restarted).
  void restartOutdatedBackend();
  void recomputeRoutes();
  int findDevice(const char* hostApi, const char* device, bool output);
  int findAsioDevice(const char* device);

  Listener* listener;
  std::unique_ptr<pa::Backend> backend;
  std::unique_ptr<pa::Stream> stream;
  pa::AsioStreamInfo asioStreamInfo;
  std::string inputDeviceName, outputDeviceName, hostApiName;
  int bufferSize = 512;
  std::atomic<TarnWorkThread*> workThread{nullptr};
  std::vector<float> outputStorage;
  float* outputBufferPointers[kOutputs];
  std::atomic<bool> outputEnabled[kOutputs];
  std::atomic<int> outputRoute[kOutputs];
  std::atomic<bool> routesDistinct{true};
  int routedChannelCount = 0;
  int streamInputCount = 0;  // the open stream's input channels (0 output-only)
  int deviceOutputCount = 0;
  bool suspended = false;
  std::atomic<bool> deviceLost{false};
  bool streamAbandoned = false;
  bool backendOutdated = false;  // a server PortAudio listed ended; no device opened since
  // The connections of the stream's ports, made again when the same devices reopen.
  std::vector<pa::jack::PortConnection> keptConnections;
  std::string keptConnectionsFor;
  double bufferDurationMs = 0.0;
  std::recursive_mutex callbackLock;
};
