// The channel strip's drawing: a full redraw of the whole strip (target: under 5 ms)
// and the meters' periodic update, which redraws only the meters' area (the counter
// "area" is the number of pixels redrawn per update; the meters cover 2 x 16 x 110).
#include <benchmark/benchmark.h>

#include <cstdint>

#include "standalone/strip/channel_strip_editor.h"

namespace {

struct QuietHandler : VelmorChannelStripHandler {
  float peak = 0.0f;
  void addEffect(int) override {}
  void removeEffect(int) override {}
  void setBypass(int, bool) override {}
  void showEffect(int) override {}
  void moveEffect(int, int) override {}
  void setTempo(double) override {}
  void setMetronomeOn(bool) override {}
  void setMetronomeVolume(float) override {}
  void setTimeSignature(int, int) override {}
  void setMasterVolume(float) override {}
  void setMute(bool) override {}
  float getPeakLeft() override { return peak; }
  float getPeakRight() override { return peak * 0.5f; }
  void resetPeakLeft() override {}
  void resetPeakRight() override {}
};

struct NoWindow : ChannelStripParent {
  void* nativeWindow() override { return nullptr; }
  void setClientSize(int, int) override {}
};

struct Strip {
  QuietHandler handler;
  NoWindow parent;
  uint32_t now = 100000;
  VelmorChannelStripEditor* editor = nullptr;
  Strip() {
    handler.createChannelStrip(parent, [this] { return now; });
    editor = handler.getChannelStripEditor();
    for (int i = 0; i < 5; ++i) editor->addSlot(i);
    editor->setSlotPresetName(0, "Vocal Air");
    editor->setSlotBypass(2, true);
    editor->activate();
    editor->getFrame()->redraw(true);
  }
};

void BM_FullRedraw(benchmark::State& state) {
  Strip strip;
  VSTGUI::CFrame* frame = strip.editor->getFrame();
  for (auto _ : state) {
    const VSTGUI::CRect area = frame->redraw(true);
    benchmark::DoNotOptimize(area);
  }
}
BENCHMARK(BM_FullRedraw)->Unit(benchmark::kMillisecond);

void BM_MeterUpdate(benchmark::State& state) {
  Strip strip;
  VSTGUI::CFrame* frame = strip.editor->getFrame();
  int64_t pixels = 0, updates = 0;
  for (auto _ : state) {
    // Alternate between a loud block and silence, so every update changes the images.
    strip.handler.peak = (updates & 1) ? 0.0f : 0.9f;
    strip.now += 60;
    strip.editor->idleView();
    const VSTGUI::CRect area = frame->redraw(false);
    pixels += static_cast<int64_t>(area.width()) * area.height();
    ++updates;
  }
  state.counters["area"] = benchmark::Counter(static_cast<double>(pixels) / static_cast<double>(updates));
}
BENCHMARK(BM_MeterUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace
