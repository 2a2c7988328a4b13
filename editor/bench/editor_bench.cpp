// Speed of the editor's pictures and drawing: decoding a pack picture of window size
// (target 10 ms) and a full offscreen redraw of the window (target 16 ms).
#include <benchmark/benchmark.h>

#include "editor/controls/dlx_bitmap.h"
#include "editor/controls/hover_buttons.h"
#include "editor/controls/label.h"
#include "editor/velmor_frame.h"
#include "editor/embedded_skin.h"

using namespace VSTGUI;

static void BM_DecodePackPicture740x460(benchmark::State& state) {
  registerVelmorSkin();
  PictureStream stream;
  // The file is read once here, so the loop times decoding from memory and freeing the bitmap, not
  // the lookup.
  if (!openPictureStream(stream, CResourceDescription("Background.png"), nullptr)) {
    state.SkipWithError("no background picture");
    return;
  }
  for (auto _ : state) {
    CDLXBitmap bitmap(stream.bytes.data(), stream.bytes.size());
    benchmark::DoNotOptimize(bitmap.getWidth());
  }
}
BENCHMARK(BM_DecodePackPicture740x460)->Unit(benchmark::kMillisecond);

static void BM_FullWindowRedraw(benchmark::State& state) {
  registerVelmorSkin();
  CVelmorFrame frame(CRect(0, 0, 740, 460), nullptr, nullptr);
  auto* background = new CBitmap(CResourceDescription("Background.png"));
  frame.setBackground(background);
  // Gives up this function's own reference now that the frame has been handed the picture.
  background->forget();
  auto* knob = new CBitmap(CResourceDescription("ShapeKnob.png"));
  for (int i = 0; i < 40; ++i) {
    // Labels are 12 high at a pitch of 7, so neighbours overlap by 5 and the last one ends at 325,
    // inside the window.
    auto* label = new Label(CRect(10, 40 + i * 7, 500, 52 + i * 7), "Preset name with some words in it");
    label->setFontColor(MakeCColor(230, 230, 230));
    frame.addView(label);
  }
  for (int i = 0; i < 23; ++i) {
    // Five buttons per row, each 44 x 92 at a pitch of 40 x 80, so they overlap slightly. Button
    // 22 lands in column 2, row 4 and ends at y = 452, within the 460 of the frame.
    auto* button = new CHoverOnOffButton(CRect(520 + (i % 5) * 40, 40 + (i / 5) * 80, 564 + (i % 5) * 40, 132 + (i / 5) * 80),
                                         nullptr, i, knob);
    frame.addView(button);
  }
  // Released only after the loop, since each of the 23 buttons is constructed with this same
  // bitmap.
  knob->forget();
  for (auto _ : state) benchmark::DoNotOptimize(frame.redraw(true));
}
BENCHMARK(BM_FullWindowRedraw)->Unit(benchmark::kMillisecond);
