/*
 * Opens a plug-in's editor in a bare X11 window for a set time, then optionally saves a picture of
 * it, the audio it produced and its state. Options are parsed first; the plug-in is then loaded,
 * started and given its state before the editor opens. During the wait the main thread drives the
 * editor while an optional second thread feeds the same plug-in a sine. That thread is joined
 * before its recording is read, and the picture and state are taken while the editor is still
 * open.
 */
#include "tools/vsthost/gui_mode.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/vst/vst_host.h"
#include "tools/vsthost/state_options.h"
#include "tools/vsthost/wav_file.h"

namespace {

bool writeScreenshot(Display* display, Window window, int width, int height, const std::string& path) {
  XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                            AllPlanes, ZPixmap);
  if (!image) return false;
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const unsigned long p = XGetPixel(image, x, y);
      // Rows are packed with no padding: at width 100, the pixel x=2, y=1 starts at byte (100 + 2)
      // * 3 = 306.
      uint8_t* out = &rgb[(static_cast<size_t>(y) * width + x) * 3];
      // The pixel is read as 0xRRGGBB, so 0x112233 gives the bytes 0x11, 0x22, 0x33.
      out[0] = static_cast<uint8_t>((p >> 16) & 0xFF);
      out[1] = static_cast<uint8_t>((p >> 8) & 0xFF);
      out[2] = static_cast<uint8_t>(p & 0xFF);
    }
  XDestroyImage(image);
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(width);
  png.height = static_cast<png_uint_32>(height);
  png.format = PNG_FORMAT_RGB;
  // The zero after the buffer is the row stride, which tells libpng that the rows are tightly
  // packed. libpng returns 0 on failure.
  return png_image_write_to_file(&png, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
}

// The host's audio thread while the window is open: a sine at half scale on both inputs,
// in blocks at the pace of real time, the output kept for the wave file.
class AudioThread {
 public:
  AudioThread(VstHostedPlugin& plugin, double hz, double rate, VstInt32 block)
      : plugin_(plugin), hz_(hz), rate_(rate), block_(block) {
    out_.sampleRate = rate;
    out_.channels.assign(2, {});
    // Started last, since run() uses out_ and its two channels at once.
    thread_ = std::thread([this] { run(); });
  }
  ~AudioThread() { stop(); }
  // Can be called again: after the first join the thread is no longer joinable, so the
  // destructor's call does nothing. It returns once the block in progress and its sleep are over.
  void stop() {
    running_.store(false);
    if (thread_.joinable()) thread_.join();
  }
  // Read this only after stop(), because run() appends to the same vectors without a lock.
  const WavData& output() const { return out_; }

 private:
  void run() {
    std::vector<float> in[2], out[2];
    for (auto* v : {&in[0], &in[1], &out[0], &out[1]}) v->assign(static_cast<size_t>(block_), 0.0f);
    float* ins[2] = {in[0].data(), in[1].data()};
    float* outs[2] = {out[0].data(), out[1].data()};
    const auto start = std::chrono::steady_clock::now();
    long long done = 0;
    while (running_.load()) {
      // Phase comes from the running sample count, not from i alone, so the sine continues across
      // blocks: with 512 frames, the second block starts at sample 512.
      for (VstInt32 i = 0; i < block_; ++i)
        in[0][i] = in[1][i] = static_cast<float>(0.5 * std::sin(6.283185307179586 * hz_ * static_cast<double>(done + i) / rate_));
      plugin_.process(ins, outs, block_);
      for (int c = 0; c < 2; ++c) out_.channels[c].insert(out_.channels[c].end(), out[c].begin(), out[c].end());
      done += block_;
      // The deadline is counted from the start, so sleep errors don't add up. At 44100 Hz a
      // 512-frame block lasts about 11.6 ms, and a late block is followed at once by the next
      // until the thread catches up.
      std::this_thread::sleep_until(start + std::chrono::duration<double>(static_cast<double>(done) / rate_));
    }
  }
  VstHostedPlugin& plugin_;
  double hz_, rate_;
  VstInt32 block_;
  WavData out_;
  std::atomic<bool> running_{true};
  std::thread thread_;
};

}  // namespace

// Returns 0 on success, 1 when a step fails and 2 for an unknown option. The caller must supply
// argv[1]; options are read from argv[3] on.
int runGuiMode(int argc, char** argv) {
  const std::string pluginPath = argv[1];
  double seconds = 1.0;
  std::string screenshot, outPath, chunkPath;
  double sineHz = 0.0;
  StateOptions state;
  for (int i = 3; i < argc; ++i) {
    const std::string arg = argv[i];
    int exitCode = 0;
    const StateOption stateOption = parseStateOption(argc, argv, i, state, exitCode);
    if (stateOption == StateOption::Failed) return exitCode;
    if (stateOption == StateOption::Taken) continue;
    if (arg == "--seconds" && i + 1 < argc) {
      seconds = std::atof(argv[++i]);
      // Text that isn't a number becomes 0 through atof and so falls back to one second, as does
      // 600 or more.
      if (!(seconds > 0.0 && seconds < 600.0)) seconds = 1.0;
    } else if (arg == "--screenshot" && i + 1 < argc) {
      screenshot = argv[++i];
    } else if (arg == "--sine" && i + 1 < argc) {
      sineHz = std::atof(argv[++i]);
      // Zero means no audio thread, and then --out writes nothing.
      if (!(sineHz > 0.0 && sineHz < 20000.0)) sineHz = 0.0;
    } else if (arg == "--out" && i + 1 < argc) {
      outPath = argv[++i];
    } else if (arg == "--save-chunk" && i + 1 < argc) {
      chunkPath = argv[++i];
    } else {
      std::fprintf(stderr, "vsthost: unknown --gui option %s\n", arg.c_str());
      return 2;
    }
  }
  std::string error;
  // Declared before the plug-in so that it is destroyed after it: the plug-in's code lives in this
  // library.
  std::unique_ptr<VstLibrary> library = VstLibrary::load(pluginPath, &error);
  if (!library) {
    std::fprintf(stderr, "vsthost: %s\n", error.c_str());
    return 1;
  }
  VstHostedPlugin plugin;
  if (!plugin.create(library->entry(), &error)) {
    std::fprintf(stderr, "vsthost: %s\n", error.c_str());
    return 1;
  }
  AEffect* fx = plugin.effect();
  if (!(fx->flags & effFlagsHasEditor)) {
    std::fprintf(stderr, "vsthost: the plug-in has no editor\n");
    return 1;
  }
  plugin.start(44100.0, 512);
  std::string selected;
  if (!applyStateOptions(plugin, state, selected)) {
    plugin.close();
    return 1;
  }
  ERect* rect = nullptr;
  fx->dispatcher(fx, effEditGetRect, 0, 0, &rect, 0.0f);
  if (!rect || rect->right <= rect->left || rect->bottom <= rect->top) {
    std::fprintf(stderr, "vsthost: the editor gives no size\n");
    return 1;
  }
  const int width = rect->right - rect->left, height = rect->bottom - rect->top;
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "vsthost: no X display\n");
    return 1;
  }
  const int screen = DefaultScreen(display);
  Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, static_cast<unsigned>(width),
                                      static_cast<unsigned>(height), 0, BlackPixel(display, screen),
                                      BlackPixel(display, screen));
  XStoreName(display, window, "vsthost");
  XMapWindow(display, window);
  // Xlib buffers requests, so the sync makes sure the server has created the window before its ID
  // is handed to the editor.
  XSync(display, False);
  std::printf("editor %dx%d\n", width, height);
  fx->dispatcher(fx, effEditOpen, 0, 0, reinterpret_cast<void*>(window), 0.0f);
  std::fflush(stdout);
  std::unique_ptr<AudioThread> audio;
  if (sineHz > 0.0) audio = std::make_unique<AudioThread>(plugin, sineHz, 44100.0, 512);
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < until) {
    fx->dispatcher(fx, effEditIdle, 0, 0, nullptr, 0.0f);
    // XNextEvent blocks on an empty queue, hence the XPending test. The events are discarded;
    // removing them just keeps the queue from growing.
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (audio) audio->stop();
  XSync(display, False);
  // The size is asked for again because the window may no longer have the size it was created
  // with.
  XWindowAttributes attributes{};
  XGetWindowAttributes(display, window, &attributes);
  int status = 0;
  if (!screenshot.empty()) {
    if (writeScreenshot(display, window, attributes.width, attributes.height, screenshot)) {
      std::printf("screenshot %dx%d %s\n", attributes.width, attributes.height, screenshot.c_str());
    } else {
      std::fprintf(stderr, "vsthost: screenshot failed\n");
      status = 1;
    }
  }
  if (audio && !outPath.empty()) {
    std::string error;
    if (!writeWav(outPath, audio->output(), &error)) {
      std::fprintf(stderr, "vsthost: %s\n", error.c_str());
      status = 1;
    }
  }
  if (!chunkPath.empty()) std::ofstream(chunkPath, std::ios::binary) << currentChunk(plugin);
  // The editor closes before the window it was opened in is destroyed.
  fx->dispatcher(fx, effEditClose, 0, 0, nullptr, 0.0f);
  XDestroyWindow(display, window);
  XCloseDisplay(display);
  plugin.close();
  return status;
}

// Fetches the plug-in's state through effGetChunk, which yields a pointer and a byte count, and
// copies it into a string. An empty string means that no data came back, or only zero bytes.
std::string currentChunk(VstHostedPlugin& plugin) {
  void* data = nullptr;
  const VstIntPtr size = plugin.dispatch(effGetChunk, 0, 0, &data);
  if (size <= 0 || !data) return {};
  // Trailing zero bytes are dropped: five bytes holding "abc" and two zeros become "abc". Zeros
  // inside the data stay.
  std::string text(static_cast<const char*>(data), static_cast<size_t>(size));
  while (!text.empty() && text.back() == 0) text.pop_back();
  return text;
}
