#pragma once
// A thin C++ binding over PortAudio 19's C API, as the standalone program's audio host
// uses it: host APIs and devices, 32-bit float non-interleaved callback streams, their
// latencies, and the ASIO extensions. The host reaches PortAudio only through
// `pa::Backend`, so tests can put a backend of their own (with host APIs this platform
// lacks, such as ASIO) in its place.

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/portaudio/jack_client.h"

namespace pa {

inline constexpr int kUnanticipatedHostError = -9999;

// A PortAudio error (the library's error code and text). An unanticipated host error
// also carries what the host API itself reported: its error code and text (the text may
// be empty).
class Error : public std::runtime_error {
 public:
  Error(int code, const std::string& text, long hostCode = 0, std::string hostText = {})
      : std::runtime_error(text), code_(code), hostCode_(hostCode), hostText_(std::move(hostText)) {}
  int code() const { return code_; }
  long hostErrorCode() const { return hostCode_; }
  const std::string& hostErrorText() const { return hostText_; }

 private:
  int code_;
  long hostCode_;
  std::string hostText_;
};

// A misuse of the binding itself (the object-oriented binding's own exception).
class BindingError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct HostApiInfo {
  std::string name;
  int typeId = 0;  // PortAudio's host API type (ASIO is 3)
};

struct DeviceInfo {
  std::string name;
  int hostApi = -1;  // index into the host API list
  int maxInputChannels = 0;
  int maxOutputChannels = 0;
  double defaultLowInputLatency = 0.0;   // seconds
  double defaultLowOutputLatency = 0.0;  // seconds
  double defaultSampleRate = 44100.0;
};

// One direction of a stream: 32-bit float, non-interleaved.
struct StreamSide {
  int device = -1;
  int channelCount = 0;
  double suggestedLatency = 0.0;
  void* hostApiSpecificStreamInfo = nullptr;
};

// Called on the audio thread with one pointer per channel; answers 0 to continue.
using StreamCallback = int (*)(const float* const* inputs, float* const* outputs, unsigned long frames,
                               void* user);

class Stream {
 public:
  virtual ~Stream() = default;
  virtual void start() = 0;
  virtual void stop() = 0;
  virtual void abort() = 0;
  virtual void close() = 0;
  virtual double inputLatency() = 0;   // seconds
  virtual double outputLatency() = 0;  // seconds
};

class Backend {
 public:
  virtual ~Backend() = default;
  virtual void initialize() = 0;
  virtual void terminate() = 0;
  virtual int hostApiCount() = 0;
  virtual HostApiInfo hostApi(int index) = 0;
  virtual int defaultHostApi() = 0;
  virtual int deviceCount() = 0;
  virtual DeviceInfo device(int index) = 0;
  virtual int defaultInputDevice() = 0;   // -1 when none
  virtual int defaultOutputDevice() = 0;  // -1 when none
  // Whether a stream of these sides (input may be null) can run at this rate: asked before
  // opening, since a device such as a JACK server runs at one rate only.
  virtual bool isFormatSupported(const StreamSide* input, const StreamSide* output, double sampleRate) = 0;
  // Opens a stream; input may be null (output only). Throws Error on failure.
  virtual std::unique_ptr<Stream> openStream(const StreamSide* input, const StreamSide* output, double sampleRate,
                                             unsigned long framesPerBuffer, StreamCallback callback,
                                             void* user) = 0;

  // Whether the devices it lists are gone for good (the JACK server it knew ended): only
  // a new initialisation sees the devices as they are now.
  virtual bool outdated();
  // Told, on a thread of the audio system, when a stream's device stopped by itself
  // (its server ended, the device went away); an empty handler hears nothing more.
  // Setting it waits for a notice in progress.
  virtual void setDeviceLostHandler(std::function<void()> handler);
  // The connections of the program's ports where the host API has them (JACK), and
  // making again those of them that are missing.
  virtual std::vector<jack::PortConnection> portConnections();
  virtual void restorePortConnections(const std::vector<jack::PortConnection>& connections);

  // ASIO extensions (asio_facade.h): only a backend with an ASIO host API answers them.
  virtual std::string asioChannelName(int device, bool input, int channel);
  virtual int asioPreferredBufferSize(int device);
  virtual bool asioShowControlPanel(int device, void* systemWindow);
};

// The backend over the PortAudio library of this system.
std::unique_ptr<Backend> makeSystemBackend();
// The name the system backends give the program on a JACK server (PortAudio's own,
// "PortAudio", while none is set); a backend takes it when it initialises.
void setJackClientName(const std::string& name);

}  // namespace pa
