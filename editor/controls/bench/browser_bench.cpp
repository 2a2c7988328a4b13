// Drawing a screenful of the preset list and laying out a long list.
#include <benchmark/benchmark.h>

#include "../tests/browser_test_support.h"
#include "platform/vstgui/frame.h"

using namespace VSTGUI;

namespace {

// 7 columns of 60 pixels and 20 visible rows of 16 + a line, with the editor's style.
struct Table {
  browser_test::ScriptedListener listener;
  CFrame frame{CRect(0, 0, 460, 400), nullptr, nullptr};
  VelmorDataBrowser* browser;
  explicit Table(int32_t rows) {
    listener.rows = rows;
    listener.widths.assign(7, 60);
    browser = new VelmorDataBrowser(CRect(0, 0, 440, 20 + 20 * 17 + 8), &frame, &listener, 0x3EC, 8);
    frame.addView(browser);
  }
};

void BM_DrawTwentyRowsBySevenColumns(benchmark::State& state) {
  Table table(200);
  COffscreenContext context(460, 400);
  const CRect all = table.browser->getViewSize();
  for (auto _ : state) {
    table.browser->drawRect(&context, all);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DrawTwentyRowsBySevenColumns)->Unit(benchmark::kMillisecond);

void BM_LayoutTenThousandRows(benchmark::State& state) {
  Table table(10000);
  for (auto _ : state) {
    table.browser->recalculateLayout(true);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_LayoutTenThousandRows)->Unit(benchmark::kMicrosecond);

}  // namespace
