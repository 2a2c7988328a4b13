#pragma once
// A PortAudio backend of the test's own: host APIs this platform lacks (ASIO, WASAPI,
// WDM-KS), devices of any channel count and of fixed rates, streams that record how they
// were opened and whose callback the test drives, devices the test takes away, and stops
// that never return until the test lets them.

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <atomic>

#include "platform/portaudio/asio_facade.h"
#include "platform/portaudio/pa_binding.h"

namespace enginetest {

// A call that does not return until the test releases it (or the gate goes).
class Gate {
 public:
  void wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    ++waiting_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return open_; });
    --waiting_;
  }
  void open() {
    std::lock_guard<std::mutex> guard(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  int waiting() {
    std::lock_guard<std::mutex> guard(mutex_);
    return waiting_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
  int waiting_ = 0;
};

struct FakeStreamLog {
  int opened = 0;
  std::atomic<int> started{0};
  std::atomic<int> stopped{0};
  std::atomic<int> aborted{0};
  int closed = 0;
  int initialized = 0;
  int terminated = 0;
  // Stops (and aborts) that hang until the gate opens; the gate outlives the host. An
  // abort that returns opens the gate when it ends the stop it interrupts.
  bool stopHangs = false;
  bool abortHangs = false;
  bool abortEndsStop = true;
  std::shared_ptr<Gate> gate = std::make_shared<Gate>();
  bool hadInput = false;
  int outputChannels = 0;
  int inputChannels = 0;
  double sampleRate = 0.0;
  unsigned long framesPerBuffer = 0;
  void* outputHostInfo = nullptr;
  pa::StreamCallback callback = nullptr;
  void* user = nullptr;
  std::vector<double> ratesAsked;  // by isFormatSupported, in order
};

class FakeBackend : public pa::Backend {
 public:
  struct Devices {
    std::vector<pa::HostApiInfo> apis{{"ALSA", 8}};
    std::vector<pa::DeviceInfo> devices{{"default", 0, 2, 2, 0.005, 0.010, 44100.0}};
    int defaultApi = 0;
    int defaultInput = 0;
    int defaultOutput = 0;
    int asioPreferredBuffer = 256;
    bool failOpen = false;
    // The rates a device runs at, by device index (as a JACK server runs at its own rate
    // only); a device not named here runs at any rate.
    std::map<int, std::vector<double>> rates;
  };

  explicit FakeBackend(Devices d, std::shared_ptr<FakeStreamLog> log = std::make_shared<FakeStreamLog>())
      : d_(std::move(d)), log_(std::move(log)) {}

  void initialize() override { ++log_->initialized; }
  void terminate() override { ++log_->terminated; }
  void setDeviceLostHandler(std::function<void()> handler) override {
    std::lock_guard<std::mutex> guard(lostMutex_);
    lost_ = std::move(handler);
  }
  // The device goes, as a server that ends takes it (on a thread of the test's choice).
  void loseDevice() {
    std::lock_guard<std::mutex> guard(lostMutex_);
    if (lost_) lost_();
  }
  int hostApiCount() override { return static_cast<int>(d_.apis.size()); }
  pa::HostApiInfo hostApi(int i) override { return d_.apis.at(static_cast<size_t>(i)); }
  int defaultHostApi() override { return d_.defaultApi; }
  int deviceCount() override { return static_cast<int>(d_.devices.size()); }
  pa::DeviceInfo device(int i) override { return d_.devices.at(static_cast<size_t>(i)); }
  int defaultInputDevice() override { return d_.defaultInput; }
  int defaultOutputDevice() override { return d_.defaultOutput; }

  class FakeStream : public pa::Stream {
   public:
    explicit FakeStream(std::shared_ptr<FakeStreamLog> log) : log_(std::move(log)) {}
    void start() override { ++log_->started; }
    void stop() override {
      ++log_->stopped;
      if (log_->stopHangs) log_->gate->wait();
    }
    void abort() override {
      ++log_->aborted;
      if (log_->abortHangs) {
        log_->gate->wait();
      } else if (log_->abortEndsStop) {
        log_->gate->open();
      }
    }
    void close() override { ++log_->closed; }
    double inputLatency() override { return 0.0125; }
    double outputLatency() override { return 0.025; }

   private:
    std::shared_ptr<FakeStreamLog> log_;
  };

  bool isFormatSupported(const pa::StreamSide* input, const pa::StreamSide* output, double rate) override {
    log_->ratesAsked.push_back(rate);
    return runsAt(input, rate) && runsAt(output, rate);
  }

  std::unique_ptr<pa::Stream> openStream(const pa::StreamSide* input, const pa::StreamSide* output, double rate,
                                         unsigned long frames, pa::StreamCallback callback, void* user) override {
    if (d_.failOpen || !runsAt(input, rate) || !runsAt(output, rate)) throw pa::Error(-9997, "Invalid sample rate");
    ++log_->opened;
    log_->hadInput = input != nullptr;
    log_->inputChannels = input ? input->channelCount : 0;
    log_->outputChannels = output ? output->channelCount : 0;
    log_->outputHostInfo = output ? output->hostApiSpecificStreamInfo : nullptr;
    log_->sampleRate = rate;
    log_->framesPerBuffer = frames;
    log_->callback = callback;
    log_->user = user;
    return std::make_unique<FakeStream>(log_);
  }

  std::string asioChannelName(int device, bool input, int channel) override {
    if (d_.apis.at(static_cast<size_t>(d_.devices.at(static_cast<size_t>(device)).hostApi)).typeId !=
        pa::kHostApiTypeAsio) {
      return pa::Backend::asioChannelName(device, input, channel);
    }
    return std::string(input ? "In " : "Out ") + std::to_string(channel);
  }
  int asioPreferredBufferSize(int) override { return d_.asioPreferredBuffer; }
  bool asioShowControlPanel(int, void*) override {
    ++controlPanels;
    return true;
  }

  int controlPanels = 0;

 private:
  bool runsAt(const pa::StreamSide* side, double rate) const {
    if (!side) return true;
    const auto fixed = d_.rates.find(side->device);
    return fixed == d_.rates.end() ||
           std::find(fixed->second.begin(), fixed->second.end(), rate) != fixed->second.end();
  }

  Devices d_;
  std::shared_ptr<FakeStreamLog> log_;
  std::mutex lostMutex_;
  std::function<void()> lost_;
};

}  // namespace enginetest
