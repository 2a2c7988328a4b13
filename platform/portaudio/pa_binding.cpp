#include "platform/portaudio/pa_binding.h"

#include <portaudio.h>

#include <algorithm>

static_assert(pa::kUnanticipatedHostError == paUnanticipatedHostError);

namespace pa {

std::string Backend::asioChannelName(int, bool, int) {
  throw Error(paInvalidHostApi, "no ASIO host API on this system");
}

int Backend::asioPreferredBufferSize(int) { throw Error(paInvalidHostApi, "no ASIO host API on this system"); }

bool Backend::asioShowControlPanel(int, void*) { return false; }

namespace {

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
  SystemStream(PaStream* s, StreamCallback callback, void* user) : stream_(s), callback_(callback), user_(user) {}
  ~SystemStream() override {
    if (stream_) Pa_CloseStream(stream_);
  }
  void start() override { check(Pa_StartStream(stream_)); }
  void stop() override { check(Pa_StopStream(stream_)); }
  void abort() override { check(Pa_AbortStream(stream_)); }
  void close() override {
    if (!stream_) return;
    PaStream* s = stream_;
    stream_ = nullptr;
    check(Pa_CloseStream(s));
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
    return self->callback_(static_cast<const float* const*>(input), static_cast<float* const*>(output), frames,
                           self->user_) == 0
               ? paContinue
               : paComplete;
  }
  void setStream(PaStream* s) { stream_ = s; }

 private:
  PaStream* stream_;
  StreamCallback callback_;
  void* user_;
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
    if (initialised_) Pa_Terminate();
  }
  void initialize() override {
    if (initialised_) return;
    check(Pa_Initialize());
    initialised_ = true;
  }
  void terminate() override {
    if (!initialised_) return;
    initialised_ = false;
    check(Pa_Terminate());
  }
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
    auto made = std::make_unique<SystemStream>(nullptr, callback, user);
    PaStream* s = nullptr;
    check(Pa_OpenStream(&s, params(input, in), params(output, out), sampleRate, framesPerBuffer, paNoFlag,
                        &SystemStream::entry, made.get()));
    made->setStream(s);
    return made;
  }

 private:
  bool initialised_ = false;
};

}  // namespace

std::unique_ptr<Backend> makeSystemBackend() { return std::make_unique<SystemBackend>(); }

}  // namespace pa
