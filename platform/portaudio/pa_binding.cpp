/*
 * Puts PortAudio behind the Backend and Stream interfaces and turns its error codes into
 * exceptions. A backend must be initialised before it can list devices or open streams; until then
 * queries answer as if there were nothing, and opening throws. Audio runs from PortAudio through a
 * static entry function to the caller's callback, with the stream object as user data. Loss of a
 * device travels the other way: PortAudio's finished notice and the JACK server listener both end
 * in one signal, which the backend shares with its streams. Calls that may wait for the audio
 * thread go through the JACK layer, so that they return even after the server ended.
 */
#include "platform/portaudio/pa_binding.h"

#include <pa_jack.h>
#include <portaudio.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <mutex>

// The header repeats this code so that its users need not include portaudio.h; the build stops
// here if the two ever differ.
static_assert(pa::kUnanticipatedHostError == paUnanticipatedHostError);

namespace pa {

// These are the answers of a backend that does not override them. Asking for ASIO data throws,
// while the control panel and the device-loss functions quietly do nothing.
std::string Backend::asioChannelName(int, bool, int) {
  throw Error(paInvalidHostApi, "no ASIO host API on this system");
}

int Backend::asioPreferredBufferSize(int) { throw Error(paInvalidHostApi, "no ASIO host API on this system"); }

bool Backend::asioShowControlPanel(int, void*) { return false; }

bool Backend::outdated() { return false; }

void Backend::setDeviceLostHandler(std::function<void()>) {}

std::vector<jack::PortConnection> Backend::portConnections() { return {}; }

void Backend::restorePortConnections(const std::vector<jack::PortConnection>&) {}

namespace {

// PortAudio keeps the pointer it is given, so every name given lives as long as the
// program; the last one is in use.
std::deque<std::string>& jackClientNames() {
  // Growing a deque at its end leaves existing elements where they are, so pointers from c_str()
  // stay valid. The deque is never deleted, which keeps them valid during the program's exit too.
  static std::deque<std::string>* names = new std::deque<std::string>;
  return *names;
}

const char* jackClientName() {
  // An empty last name counts as none set, so setting one brings back the default.
  const std::deque<std::string>& names = jackClientNames();
  return names.empty() || names.back().empty() ? "PortAudio" : names.back().c_str();
}

// The device-lost handler of a backend, shared with its streams and its JACK listener,
// which may outlive it on other threads.
class LostSignal {
 public:
  void set(std::function<void()> handler) {
    std::lock_guard<std::mutex> guard(mutex_);
    handler_ = std::move(handler);
  }
  void fire() {
    // The handler runs with the mutex held, which is why set() waits for a notice in progress. The
    // handler must therefore not set a handler itself. It may also run inside a JACK listener,
    // where calls into the JACK layer are forbidden.
    std::lock_guard<std::mutex> guard(mutex_);
    if (handler_) handler_();
  }

 private:
  std::mutex mutex_;
  std::function<void()> handler_;
};

// Turns each PortAudio result other than paNoError into an Error. The texts are copied into the
// exception, so it does not depend on PortAudio's storage.
void check(PaError e) {
  if (e == paNoError) return;
  if (e == paUnanticipatedHostError) {
    // Read at once: the next failing call of any host API replaces it.
    const PaHostErrorInfo* info = Pa_GetLastHostErrorInfo();
    throw Error(e, Pa_GetErrorText(e), info ? info->errorCode : 0, info && info->errorText ? info->errorText : "");
  }
  throw Error(e, Pa_GetErrorText(e));
}

class SystemStream : public Stream {
 public:
  SystemStream(PaStream* s, StreamCallback callback, void* user, std::shared_ptr<LostSignal> lost)
      : stream_(s), callback_(callback), user_(user), lost_(std::move(lost)) {}
  ~SystemStream() override {
    // Set before closing, so that the finished notice is not taken for a lost device. The result
    // of the close is dropped, because a destructor must not throw; close() reports it.
    stopping_.store(true);
    stopListening();
    if (stream_) jack::whileWakingWaiters([this] { return static_cast<int>(Pa_CloseStream(stream_)); });
  }
  void start() override {
    // Cleared before the start, since the stream may end on another thread before Pa_StartStream
    // has returned.
    stopping_.store(false);
    check(Pa_StartStream(stream_));
  }
  // Stopping, aborting and closing wait for PortAudio's audio thread; on a JACK server
  // that ended that thread is gone, and those waits are woken.
  void stop() override {
    stopping_.store(true);
    check(jack::whileWakingWaiters([this] { return static_cast<int>(Pa_StopStream(stream_)); }));
  }
  void abort() override {
    stopping_.store(true);
    check(jack::whileWakingWaiters([this] { return static_cast<int>(Pa_AbortStream(stream_)); }));
  }
  void close() override {
    if (!stream_) return;
    stopping_.store(true);
    stopListening();
    PaStream* s = stream_;
    // Forgotten before the close is tried: if check() throws, neither a second close() nor the
    // destructor closes the same stream again.
    stream_ = nullptr;
    check(jack::whileWakingWaiters([s] { return static_cast<int>(Pa_CloseStream(s)); }));
  }
  double inputLatency() override {
    const PaStreamInfo* info = stream_ ? Pa_GetStreamInfo(stream_) : nullptr;
    return info ? info->inputLatency : 0.0;
  }
  double outputLatency() override {
    const PaStreamInfo* info = stream_ ? Pa_GetStreamInfo(stream_) : nullptr;
    return info ? info->outputLatency : 0.0;
  }

  static int entry(const void* input, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
                   PaStreamCallbackFlags, void* user) {
    auto* self = static_cast<SystemStream*>(user);
    // The format asked for is non-interleaved, so both buffers are arrays with one pointer per
    // channel. An answer of 0 continues; another, say 1, becomes paComplete and lets the stream
    // run out.
    return self->callback_(static_cast<const float* const*>(input), static_cast<float* const*>(output), frames,
                           self->user_) == 0
               ? paContinue
               : paComplete;
  }
  // A stream that ends without being asked (its device failed) has lost its device.
  static void finished(void* user) {
    auto* self = static_cast<SystemStream*>(user);
    if (!self->stopping_.load()) self->lost_->fire();
  }
  // A stream on a JACK server loses its device when the server ends.
  void setStream(PaStream* s, bool onJack) {
    stream_ = s;
    Pa_SetStreamFinishedCallback(s, &SystemStream::finished);
    // The listener holds the signal itself and not the stream. The finished notice and the
    // listeners of several streams can each fire it, so the handler must bear more than one call
    // for one loss.
    if (onJack) lostListener_ = jack::addServerLostListener([lost = lost_] { lost->fire(); });
  }

 private:
  void stopListening() {
    if (lostListener_) jack::removeServerLostListener(lostListener_);
    lostListener_ = 0;
  }

  PaStream* stream_;
  StreamCallback callback_;
  void* user_;
  std::shared_ptr<LostSignal> lost_;
  std::atomic<bool> stopping_{true};
  int lostListener_ = 0;
};

// One side of a stream as PortAudio takes it; null for a side the stream does not have.
PaStreamParameters* params(const StreamSide* side, PaStreamParameters& p) {
  if (!side) return nullptr;
  p.device = side->device;
  p.channelCount = side->channelCount;
  p.sampleFormat = paFloat32 | paNonInterleaved;
  p.suggestedLatency = side->suggestedLatency;
  p.hostApiSpecificStreamInfo = side->hostApiSpecificStreamInfo;
  return &p;
}

class SystemBackend : public Backend {
 public:
  ~SystemBackend() override {
    if (initialised_) jack::whileWakingWaiters([] { return static_cast<int>(Pa_Terminate()); });
  }
  void initialize() override {
    if (initialised_) return;
    // PortAudio opens its JACK client during Pa_Initialize, so the name has to be given first. A
    // name set later waits for the next initialisation.
    PaJack_SetClientName(jackClientName());
    check(Pa_Initialize());
    initialised_ = true;
  }
  void terminate() override {
    if (!initialised_) return;
    // Cleared first, so that the destructor does not terminate a second time if check() throws.
    initialised_ = false;
    // Streams still open are aborted first, which waits as a stop does.
    check(jack::whileWakingWaiters([] { return static_cast<int>(Pa_Terminate()); }));
  }
  bool outdated() override { return initialised_ && jack::serverLost(); }
  void setDeviceLostHandler(std::function<void()> handler) override { lost_->set(std::move(handler)); }
  std::vector<jack::PortConnection> portConnections() override { return jack::portConnections(); }
  void restorePortConnections(const std::vector<jack::PortConnection>& connections) override {
    jack::restorePortConnections(connections);
  }
  // PortAudio reports failure as a negative count; clamping makes that an empty list, so a loop
  // over the host APIs simply does not run.
  int hostApiCount() override { return initialised_ ? std::max(0, static_cast<int>(Pa_GetHostApiCount())) : 0; }
  HostApiInfo hostApi(int index) override {
    const PaHostApiInfo* info = initialised_ ? Pa_GetHostApiInfo(index) : nullptr;
    if (!info) throw BindingError("no such host API");
    return HostApiInfo{info->name ? info->name : "", static_cast<int>(info->type)};
  }
  int defaultHostApi() override { return initialised_ ? static_cast<int>(Pa_GetDefaultHostApi()) : -1; }
  int deviceCount() override { return initialised_ ? std::max(0, static_cast<int>(Pa_GetDeviceCount())) : 0; }
  DeviceInfo device(int index) override {
    const PaDeviceInfo* info = initialised_ ? Pa_GetDeviceInfo(index) : nullptr;
    if (!info) throw BindingError("no such device");
    // The name is copied, so the answer stays usable after PortAudio has terminated and freed its
    // own list.
    DeviceInfo d;
    d.name = info->name ? info->name : "";
    d.hostApi = info->hostApi;
    d.maxInputChannels = info->maxInputChannels;
    d.maxOutputChannels = info->maxOutputChannels;
    d.defaultLowInputLatency = info->defaultLowInputLatency;
    d.defaultLowOutputLatency = info->defaultLowOutputLatency;
    d.defaultSampleRate = info->defaultSampleRate;
    return d;
  }
  int defaultInputDevice() override {
    const PaDeviceIndex d = initialised_ ? Pa_GetDefaultInputDevice() : paNoDevice;
    return d == paNoDevice ? -1 : d;
  }
  int defaultOutputDevice() override {
    const PaDeviceIndex d = initialised_ ? Pa_GetDefaultOutputDevice() : paNoDevice;
    return d == paNoDevice ? -1 : d;
  }
  bool isFormatSupported(const StreamSide* input, const StreamSide* output, double sampleRate) override {
    if (!initialised_) return false;
    PaStreamParameters in{}, out{};
    return Pa_IsFormatSupported(params(input, in), params(output, out), sampleRate) == paFormatIsSupported;
  }
  std::unique_ptr<Stream> openStream(const StreamSide* input, const StreamSide* output, double sampleRate,
                                     unsigned long framesPerBuffer, StreamCallback callback, void* user) override {
    if (!initialised_) throw BindingError("PortAudio is not initialised");
    PaStreamParameters in{}, out{};
    // Made before the stream because PortAudio needs its address as user data; moving the
    // unique_ptr out later does not change that address. If opening fails, the object still holds
    // a null stream and its destructor closes nothing.
    auto made = std::make_unique<SystemStream>(nullptr, callback, user, lost_);
    PaStream* s = nullptr;
    check(Pa_OpenStream(&s, params(input, in), params(output, out), sampleRate, framesPerBuffer, paNoFlag,
                        &SystemStream::entry, made.get()));
    // The output side decides which host API the stream belongs to, and the input side does so
    // only when there is no output.
    const PaDeviceInfo* device = Pa_GetDeviceInfo(output ? output->device : input ? input->device : paNoDevice);
    const PaHostApiInfo* api = device ? Pa_GetHostApiInfo(device->hostApi) : nullptr;
    made->setStream(s, api && api->type == paJACK);
    // Ports keep their names from one stream to the next.
    jack::numberPortsFromZero();
    return made;
  }

 private:
  std::shared_ptr<LostSignal> lost_ = std::make_shared<LostSignal>();
  bool initialised_ = false;
};

}  // namespace

std::unique_ptr<Backend> makeSystemBackend() { return std::make_unique<SystemBackend>(); }

void setJackClientName(const std::string& name) { jackClientNames().push_back(name); }

}  // namespace pa
