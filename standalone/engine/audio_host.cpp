#include "standalone/engine/audio_host.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <thread>

#include "standalone/engine/host_log.h"
#include "standalone/engine/tarnhost.h"

namespace {

std::atomic<AudioHost*> gAudioHost{nullptr};
// The process-wide host this class made (user-interface thread only).
AudioHost* gOwnedHost = nullptr;

// A stop waits for the device's thread to finish its block, which takes one buffer on a
// working device; an abort takes less.
constexpr auto kStopDeadline = std::chrono::seconds(3);
constexpr auto kAbortDeadline = std::chrono::seconds(2);

// The log line of an exception, in the texts the host logs errors with.
std::string describe(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const pa::Error& e) {
    return std::string("A PortAudio error occured: ") + e.what();
  } catch (const pa::BindingError& e) {
    return std::string("A PortAudioCpp error occured: ") + e.what();
  } catch (const std::exception& e) {
    return std::string("A generic exception occured: ") + e.what();
  } catch (...) {
    return "An unknown exception occured.";
  }
}

// A call on a thread of its own, waited for with deadlines. A call that overruns keeps
// its thread, and what it uses must then stay (`leftBehind`).
class BackgroundCall {
 public:
  explicit BackgroundCall(std::function<void()> call) : shared_(std::make_shared<Shared>()) {
    std::thread([shared = shared_, call = std::move(call)] {
      std::string error;
      try {
        call();
      } catch (...) {
        error = describe(std::current_exception());
      }
      std::lock_guard<std::mutex> guard(shared->mutex);
      shared->returned = true;
      shared->error = std::move(error);
      shared->done.notify_all();
    }).detach();
  }
  // True once the call has returned, waiting at most `deadline` for it.
  bool returnsWithin(std::chrono::steady_clock::duration deadline) {
    std::unique_lock<std::mutex> lock(shared_->mutex);
    return shared_->done.wait_for(lock, deadline, [this] { return shared_->returned; });
  }
  // The log line of what it threw, empty when nothing (or while it runs).
  std::string error() {
    std::lock_guard<std::mutex> guard(shared_->mutex);
    return shared_->error;
  }

 private:
  struct Shared {
    std::mutex mutex;
    std::condition_variable done;
    bool returned = false;
    std::string error;
  };
  std::shared_ptr<Shared> shared_;
};

// What a call that never returned may still use stays for the rest of the process.
struct LeftBehind {
  std::vector<std::unique_ptr<pa::Stream>> streams;
  std::vector<std::unique_ptr<pa::Backend>> backends;
};
LeftBehind& leftBehind() {
  static LeftBehind* kept = new LeftBehind;
  return *kept;
}

AudioHost::BackendMaker& backendMaker() {
  static AudioHost::BackendMaker maker;
  return maker;
}

constexpr const char* kWdmKs = "Windows WDM-KS";
constexpr const char* kWasapi = "Windows WASAPI";

// The rate a stream asks for first.
constexpr double kDefaultSampleRate = 44100.0;

// A device's own rate that can be asked for.
bool plausibleRate(double rate) { return rate >= 1000.0 && rate <= 1000000.0; }

}  // namespace

AudioHost::AudioHost(Listener* l) : AudioHost(l, backendMaker() ? backendMaker()() : pa::makeSystemBackend()) {}

void AudioHost::setBackendMaker(BackendMaker maker) { backendMaker() = std::move(maker); }

void AudioHost::setClientName(const std::string& name) { pa::setJackClientName(name); }

AudioHost* AudioHost::createCurrent(Listener* l) {
  destroyCurrent();
  gOwnedHost = new AudioHost(l);
  return gOwnedHost;
}

void AudioHost::destroyCurrent() {
  AudioHost* owned = gOwnedHost;
  gOwnedHost = nullptr;
  delete owned;
}

AudioHost* AudioHost::rebuildCurrent(Listener* listenerIfNone) {
  AudioHost* old = current();
  Listener* l = old ? old->listener : listenerIfNone;
  TarnWorkThread* delegate = old ? old->workThread.load() : nullptr;
  if (old) {
    old->unloadDriver();
    old->setWorkThread(nullptr);
    if (old == gOwnedHost) destroyCurrent();
  }
  AudioHost* fresh = nullptr;
  try {
    fresh = createCurrent(l);
  } catch (const pa::Error& e) {
    hostLogError("A PortAudio error occured: %s", e.what());
    return nullptr;
  }
  fresh->setWorkThread(delegate);
  return fresh;
}

AudioHost::AudioHost(Listener* l, std::unique_ptr<pa::Backend> b) : listener(l), backend(std::move(b)) {
  hostLogMessage("AudioHost: Creating new audio host");
  // A PortAudio that cannot start is the creator's to report (the program tells the user
  // and ends).
  backend->initialize();
  outputStorage.assign(static_cast<size_t>(kOutputs) * kMaxFrames, 0.0f);
  for (int i = 0; i < kOutputs; ++i) {
    outputBufferPointers[i] = outputStorage.data() + static_cast<size_t>(i) * kMaxFrames;
    outputEnabled[i].store(i < 2);
    outputRoute[i].store(i & 1);
  }
  backend->setDeviceLostHandler([this] { onDeviceLost(); });
  gAudioHost.store(this);
}

AudioHost::~AudioHost() {
  // The stream ends before anything it reads is destroyed, and the engine stops seeing
  // this host before its members go.
  unloadDriver();
  workThread.store(nullptr);
  backend->setDeviceLostHandler({});
  AudioHost* self = this;
  gAudioHost.compare_exchange_strong(self, nullptr);
  if (gOwnedHost == this) gOwnedHost = nullptr;
  if (streamAbandoned) {
    // A call into PortAudio still runs: PortAudio stays as it is until the program ends.
    hostLogError("PortAudio is left as it is: an audio stream would not end");
    leftBehind().backends.push_back(std::move(backend));
    return;
  }
  try {
    backend->terminate();
  } catch (const std::exception& e) {
    hostLogError("A PortAudio error occured: %s", e.what());
  }
}

AudioHost* AudioHost::current() { return gAudioHost.load(); }

void AudioHost::onDeviceLost() {
  if (deviceLost.exchange(true)) return;
  if (listener) listener->audioDeviceStopped();
}

bool AudioHost::endStream() {
  // Stopping drops the connections of the stream's ports (JACK); a reopen of the same
  // devices makes them again.
  keptConnections = backend->portConnections();
  keptConnectionsFor = hostApiName + '\n' + outputDeviceName + '\n' + inputDeviceName;
  pa::Stream* s = stream.get();
  BackgroundCall stopping([s] { s->stop(); });
  if (stopping.returnsWithin(kStopDeadline)) {
    const std::string error = stopping.error();
    if (error.empty()) return true;
    hostLogError("%s", error.c_str());
  } else {
    hostLogError("The audio stream did not stop in time: aborting it");
  }
  BackgroundCall aborting([s] { s->abort(); });
  const bool aborted = aborting.returnsWithin(kAbortDeadline);
  if (aborted && !aborting.error().empty()) hostLogError("%s", aborting.error().c_str());
  // The stream goes only once no call into it runs any more (an abort ends a stop that
  // waits for the device).
  if (aborted && stopping.returnsWithin(kAbortDeadline)) return true;
  hostLogError("The audio stream did not end: it is left behind");
  leftBehind().streams.push_back(std::move(stream));
  streamAbandoned = true;
  return false;
}

void AudioHost::startStream() {
  stream->start();
  if (keptConnectionsFor == hostApiName + '\n' + outputDeviceName + '\n' + inputDeviceName) {
    backend->restorePortConnections(keptConnections);
  }
}

void AudioHost::restartOutdatedBackend() {
  // Once a server it listed has ended, PortAudio starts again at each open until one
  // succeeds: a restart while the server is still away lists none of its devices, and
  // PortAudio then no longer counts as outdated.
  if (backend->outdated()) backendOutdated = true;
  if (streamAbandoned || !(deviceLost.load() || backendOutdated)) return;
  unloadDriver();
  if (streamAbandoned) return;
  hostLogMessage("AudioHost: Starting PortAudio again");
  try {
    backend->terminate();
    backend->initialize();
  } catch (...) {
    hostLogError("%s", describe(std::current_exception()).c_str());
  }
}

bool AudioHost::unloadDriver() {
  if (!stream) return true;
  // A suspended stream has ended already.
  if (!suspended && !endStream()) return true;
  {
    // A stop woken on a server that ended does not wait for the device's thread, which
    // may still be in its last block: the block holds this lock throughout.
    std::lock_guard<std::recursive_mutex> lastBlockEnded(callbackLock);
  }
  try {
    stream->close();
  } catch (...) {
    hostLogError("%s", describe(std::current_exception()).c_str());
  }
  stream.reset();
  return true;
}

bool AudioHost::openNewDev(const char* hostApi, const char* outputDevice, const char* inputDevice, int frames,
                           int outputChannels, int* asioChannelSelectors) {
  if (stream) {
    hostLogMessage("Unloading previous audio driver");
    if (hostApiName == kWdmKs) {
      try {
        stream->abort();
        stream->close();
      } catch (const std::exception& e) {
        hostLogError("A PortAudio error occured: %s", e.what());
      }
      stream.reset();
    } else {
      unloadDriver();
    }
  }
  restartOutdatedBackend();
  // Written only while no stream plays: the callback reads them.
  routedChannelCount = 0;
  streamInputCount = 0;
  std::string api = hostApi ? hostApi : "";
  std::string out = outputDevice ? outputDevice : "";
  std::string in = inputDevice ? inputDevice : "";
  hostLogMessage("--Opening %s device \"%s\"--", api.c_str(), out.c_str());
  bufferSize = std::clamp(frames, kMinFrames, kMaxFrames);

  try {
    if (out.empty()) {
      const int d = backend->defaultOutputDevice();
      if (d >= 0) out = backend->device(d).name;
    }
    if (in.empty()) {
      const int d = backend->defaultInputDevice();
      if (d >= 0) in = backend->device(d).name;
    }
    if (api.empty()) {
      const int a = backend->defaultHostApi();
      if (a >= 0) api = backend->hostApi(a).name;
    }
    hostApiName = api;
    outputDeviceName = out;
    inputDeviceName = in;

    const int outIndex = findDevice(api.c_str(), out.c_str(), true);
    if (outIndex < 0) {
      deviceOutputCount = 0;
      return false;
    }
    const pa::DeviceInfo outInfo = backend->device(outIndex);
    const pa::HostApiInfo apiInfo = backend->hostApi(outInfo.hostApi);
    deviceOutputCount = outInfo.maxOutputChannels;
    outputDeviceName = outInfo.name;
    hostApiName = apiInfo.name;
    double rate = kDefaultSampleRate;
    pa::StreamSide outSide;
    outSide.device = outIndex;
    outSide.channelCount = outInfo.maxOutputChannels;
    outSide.suggestedLatency = outInfo.defaultLowOutputLatency;
    const bool asio = apiInfo.typeId == pa::kHostApiTypeAsio;
    if (asio) {
      rate = plausibleRate(outInfo.defaultSampleRate) ? outInfo.defaultSampleRate : kDefaultSampleRate;
      bufferSize = std::clamp(backend->asioPreferredBufferSize(outIndex), kMinFrames, kMaxFrames);
      // One driver serves both directions.
      in = outInfo.name;
      inputDeviceName = in;
      if (asioChannelSelectors && outputChannels > 0) {
        asioStreamInfo = pa::AsioStreamInfo{};
        asioStreamInfo.flags = pa::kAsioUseChannelSelectors;
        asioStreamInfo.channelSelectors = asioChannelSelectors;
        outSide.channelCount = outputChannels;
        outSide.hostApiSpecificStreamInfo = &asioStreamInfo;
      }
    }

    const int inIndex = findDevice(api.c_str(), in.c_str(), false);
    pa::StreamSide inSide;
    if (inIndex >= 0) {
      const pa::DeviceInfo inInfo = backend->device(inIndex);
      inSide.device = inIndex;
      inSide.channelCount = inInfo.maxInputChannels;
      inSide.suggestedLatency = inInfo.defaultLowInputLatency;
      inputDeviceName = inInfo.name;
    }
    const bool duplex = inIndex >= 0 && hostApiName != kWasapi;
    // A device that cannot run at the default rate (a JACK server runs at its own only)
    // runs at its own.
    if (!asio && !backend->isFormatSupported(duplex ? &inSide : nullptr, &outSide, rate) &&
        plausibleRate(outInfo.defaultSampleRate)) {
      rate = outInfo.defaultSampleRate;
    }
    stream = backend->openStream(duplex ? &inSide : nullptr, &outSide, rate, static_cast<unsigned long>(bufferSize),
                                 &AudioHost::streamEntry, this);
    if (listener) listener->sampleRateChanged(rate);
    routedChannelCount = outputChannels != -1 ? outputChannels : std::min(deviceOutputCount, kOutputs);
    streamInputCount = duplex ? inSide.channelCount : 0;
    hostLogMessage("Starting new audio stream");
    if (!suspended) startStream();
    inputLatencyMs = stream->inputLatency() * 1000.0;
    outputLatencyMs = stream->outputLatency() * 1000.0;
    bufferDurationMs = bufferSize * 1000.0 / rate;
  } catch (const pa::Error& e) {
    hostLogError("A PortAudio error occured: %s", e.what());
    hostLogError("Error: Audio device not started");
    stream.reset();
    routedChannelCount = 0;
    streamInputCount = 0;
    return false;
  } catch (const pa::BindingError& e) {
    hostLogError("A PortAudioCpp error occured: %s", e.what());
    hostLogError("Error: Audio device not started");
    stream.reset();
    routedChannelCount = 0;
    streamInputCount = 0;
    return false;
  } catch (const std::exception& e) {
    hostLogError("A generic exception occured: %s", e.what());
    hostLogError("Error: Audio device not started");
    stream.reset();
    routedChannelCount = 0;
    streamInputCount = 0;
    return false;
  } catch (...) {
    hostLogError("An unknown exception occured.");
    hostLogError("Error: Audio device not started");
    stream.reset();
    routedChannelCount = 0;
    streamInputCount = 0;
    return false;
  }
  hostLogMessage("Success: Audio device started");
  // Until a device opens after a loss, each open starts PortAudio again (the server may
  // come back later).
  deviceLost.store(false);
  backendOutdated = false;
  return true;
}

int AudioHost::findDevice(const char* hostApi, const char* device, bool output) {
  const int n = backend->deviceCount();
  for (int i = 0; i < n; ++i) {
    const pa::DeviceInfo d = backend->device(i);
    if (d.name != device) continue;
    if (d.hostApi < 0 || backend->hostApi(d.hostApi).name != hostApi) continue;
    if ((output ? d.maxOutputChannels : d.maxInputChannels) < 1) continue;
    return i;
  }
  return -1;
}

void AudioHost::start() {
  if (!suspended) return;
  // A device that stopped by itself starts only when it is opened again.
  if (stream && !deviceLost.load()) {
    try {
      startStream();
    } catch (...) {
      hostLogError("%s", describe(std::current_exception()).c_str());
    }
  }
  suspended = false;
}

void AudioHost::stop() {
  if (suspended) return;
  if (stream) endStream();
  suspended = true;
}

void AudioHost::setWorkThread(TarnWorkThread* w) {
  workThread.store(w);
  // The callback runs its whole block under this lock.
  std::lock_guard<std::recursive_mutex> blockEnded(callbackLock);
}

bool AudioHost::isOutputEnabled(int i) const { return i >= 0 && i < kOutputs && outputEnabled[i].load(); }

void AudioHost::setOutputEnabled(int i, bool enabled) {
  if (i < 0 || i >= kOutputs) return;
  outputEnabled[i].store(enabled);
  recomputeRoutes();
}

void AudioHost::setOutputRoute(int i, int deviceChannel) {
  if (i < 0 || i >= kOutputs) return;
  std::lock_guard<std::recursive_mutex> guard(callbackLock);
  outputRoute[i].store(deviceChannel);
  recomputeRoutes();
}

int AudioHost::getOutputRoute(int i) const { return i >= 0 && i < kOutputs ? outputRoute[i].load() : 0; }

void AudioHost::recomputeRoutes() {
  bool distinct = true;
  for (int i = 0; i < kOutputs && distinct; ++i) {
    if (!outputEnabled[i].load()) continue;
    for (int j = i + 1; j < kOutputs; ++j) {
      if (outputEnabled[j].load() && outputRoute[j].load() == outputRoute[i].load()) {
        distinct = false;
        break;
      }
    }
  }
  routesDistinct.store(distinct);
}

int AudioHost::getHostApiCount() { return backend->hostApiCount(); }

std::string AudioHost::getHostApiName(int index) {
  if (index < 0 || index >= backend->hostApiCount()) return "";
  return backend->hostApi(index).name;
}

void AudioHost::getInputChannelNames(const char* hostApi, const char* device, std::vector<std::string>& names) {
  const int d = findDevice(hostApi ? hostApi : "", device ? device : "", false);
  if (d < 0) return;
  const pa::DeviceInfo info = backend->device(d);
  const bool asio = backend->hostApi(info.hostApi).typeId == pa::kHostApiTypeAsio;
  for (int c = 0; c < info.maxInputChannels; ++c) {
    char text[320];
    if (asio) {
      std::snprintf(text, sizeof(text), "%s - (%i)", backend->asioChannelName(d, true, c).c_str(), c + 1);
    } else {
      std::snprintf(text, sizeof(text), "Input %i", c + 1);
    }
    names.emplace_back(text);
  }
}

void AudioHost::getOutputChannelNames(const char* hostApi, const char* device, std::vector<std::string>& names) {
  const int d = findDevice(hostApi ? hostApi : "", device ? device : "", true);
  if (d < 0) return;
  const pa::DeviceInfo info = backend->device(d);
  const bool asio = backend->hostApi(info.hostApi).typeId == pa::kHostApiTypeAsio;
  for (int c = 0; c < info.maxOutputChannels; ++c) {
    char text[320];
    if (asio) {
      std::snprintf(text, sizeof(text), "%s - (%i)", backend->asioChannelName(d, false, c).c_str(), c + 1);
    } else {
      std::snprintf(text, sizeof(text), "Output %i", c + 1);
    }
    names.emplace_back(text);
  }
}

int AudioHost::getInputChannelCount(const char* hostApi, const char* device) {
  const int d = findDevice(hostApi ? hostApi : "", device ? device : "", false);
  return d < 0 ? 0 : backend->device(d).maxInputChannels;
}

int AudioHost::getOutputChannelCount(const char* hostApi, const char* device) {
  const int d = findDevice(hostApi ? hostApi : "", device ? device : "", true);
  return d < 0 ? 0 : backend->device(d).maxOutputChannels;
}

int AudioHost::getInputChannelCount() { return getInputChannelCount(hostApiName.c_str(), inputDeviceName.c_str()); }

int AudioHost::getOutputChannelCount() {
  return getOutputChannelCount(hostApiName.c_str(), outputDeviceName.c_str());
}

void AudioHost::getInputDeviceNames(int hostApiIndex, std::vector<std::string>& names) {
  const int n = backend->deviceCount();
  for (int i = 0; i < n; ++i) {
    const pa::DeviceInfo d = backend->device(i);
    if (d.hostApi == hostApiIndex && d.maxInputChannels > 0) names.push_back(d.name);
  }
}

void AudioHost::getOutputDeviceNames(int hostApiIndex, std::vector<std::string>& names) {
  const int n = backend->deviceCount();
  for (int i = 0; i < n; ++i) {
    const pa::DeviceInfo d = backend->device(i);
    if (d.hostApi == hostApiIndex && d.maxOutputChannels > 0) names.push_back(d.name);
  }
}

int AudioHost::findAsioDevice(const char* device) {
  const int n = backend->deviceCount();
  for (int i = 0; i < n; ++i) {
    const pa::DeviceInfo d = backend->device(i);
    if (d.hostApi < 0 || backend->hostApi(d.hostApi).typeId != pa::kHostApiTypeAsio) continue;
    if (d.name == (device ? device : "") && d.maxOutputChannels >= 1) return i;
  }
  return -1;
}

bool AudioHost::hasAsioDevice(const char* device) { return findAsioDevice(device) >= 0; }

bool AudioHost::showAsioControlPanel(const char* device, void* systemWindow) {
  const int d = findAsioDevice(device);
  if (d < 0) return false;
  return backend->asioShowControlPanel(d, systemWindow);
}

int AudioHost::getSampleRate() { return listener ? static_cast<int>(listener->getSampleRate()) : -1; }

int AudioHost::streamEntry(const float* const* inputs, float* const* outputs, unsigned long frames, void* user) {
  // Nothing may unwind into PortAudio's C frames: an escaping exception ends the program
  // through the crash guard's terminate handler.
  try {
    static_cast<AudioHost*>(user)->streamCallback(inputs, outputs, frames);
  } catch (...) {
    std::terminate();
  }
  return 0;
}

void AudioHost::streamCallback(const float* const* inputs, float* const* outputs, unsigned long frameCount) {
  std::lock_guard<std::recursive_mutex> guard(callbackLock);
  const int frames = static_cast<int>(std::min<unsigned long>(frameCount, kMaxFrames));
  TarnWorkThread* delegate = workThread.load();
  const int channels = deviceOutputCount;
  // Every device channel is cleared, also those beyond the 32 the routing reaches.
  for (int c = 0; c < channels; ++c) {
    if (outputs[c]) std::memset(outputs[c], 0, sizeof(float) * frameCount);
  }
  if (!delegate) return;
  // One reading of the enables serves the engine and the routing below, so an output the
  // user interface switches during the block is either filled and routed or neither.
  OutputMask enabled = 0;
  for (int i = 0; i < kOutputs; ++i) {
    if (outputEnabled[i].load()) enabled |= OutputMask{1} << i;
  }
  delegate->run(outputBufferPointers, const_cast<float**>(inputs), inputs ? streamInputCount : 0, frames,
                routedChannelCount, enabled);
  const bool distinct = routesDistinct.load();
  for (int i = 0; i < kOutputs; ++i) {
    if ((enabled >> i & 1u) == 0) continue;
    const int route = outputRoute[i].load();
    if (route < 0 || route >= channels || !outputs[route]) continue;
    const float* source = outputBufferPointers[i];
    float* target = outputs[route];
    if (distinct) {
      std::memcpy(target, source, sizeof(float) * static_cast<size_t>(frames));
    } else {
      for (int j = 0; j < frames; ++j) target[j] += source[j];
    }
  }
}
