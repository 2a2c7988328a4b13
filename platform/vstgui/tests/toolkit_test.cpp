// The toolkit's pictures, drawing and event routing, rendered offscreen.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <png.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/vstgui/tests/recording_listener.h"
#include "platform/vstgui/buttons.h"
#include "platform/vstgui/frame.h"
#include "platform/vstgui/param_display.h"
#include "tests/support/special_files.h"
#include "tests/support/temp_folder.h"

using namespace VSTGUI;

namespace {

// libpng calls this for each piece of output. The io pointer is the string makePng passed to
// png_set_write_fn, so the whole picture builds up in memory without a file.
void appendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::string*>(png_get_io_ptr(png));
  out->append(reinterpret_cast<const char*>(data), length);
}

// Writes a small PNG: colour type and depth as given, rows of raw sample bytes.
std::string makePng(uint32_t w, uint32_t h, int colorType, int depth, const std::vector<uint8_t>& samples,
                    const std::vector<png_color>& palette = {}, const std::vector<uint8_t>& trns = {}) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, appendBytes, nullptr);
  png_set_IHDR(png, info, w, h, depth, colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  // For a palette picture this holds one alpha per palette entry, in palette order; entries past
  // its end count as opaque.
  if (!trns.empty()) png_set_tRNS(png, info, trns.data(), static_cast<int>(trns.size()), nullptr);
  // This writes the chunks that precede the pixels, so the palette and its transparency must be
  // set by now.
  png_write_info(png, info);
  // The row length comes from the sample count, so samples must hold h equal rows and h must not
  // be zero: 16 gray bytes at h = 4 give 4 bytes a row, and one 16-bit RGB pixel gives 6.
  const size_t rowBytes = samples.size() / h;
  for (uint32_t y = 0; y < h; ++y) png_write_row(png, samples.data() + y * rowBytes);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

// Returns the bytes in storage order, which is blue, green, red, alpha; expected values below
// therefore read backwards from the RGB samples given to makePng.
std::vector<uint8_t> stored(const CBitmap& b, CCoord x, CCoord y) {
  uint8_t p[4];
  b.getStoredPixel(x, y, p);
  return {p[0], p[1], p[2], p[3]};
}

}  // namespace

TEST(Bitmap, paletteTransparencyBecomesAlphaAndPlainPaletteIsOpaque) {
  const std::vector<png_color> palette = {{255, 0, 0}, {0, 0, 255}};
  const std::vector<uint8_t> indices = {0, 1};
  CBitmap withChunk, without;
  // Index 0 (red) gets alpha 0 and index 1 (blue) alpha 255; the second picture differs only in
  // lacking the chunk.
  const std::string a = makePng(2, 1, PNG_COLOR_TYPE_PALETTE, 8, indices, palette, {0, 255});
  const std::string b = makePng(2, 1, PNG_COLOR_TYPE_PALETTE, 8, indices, palette);
  ASSERT_TRUE(withChunk.loadPng(a.data(), a.size()));
  ASSERT_TRUE(without.loadPng(b.data(), b.size()));
  // The palette entry is red, yet alpha 0 must clear the colour bytes too.
  EXPECT_EQ(stored(withChunk, 0, 0), (std::vector<uint8_t>{0, 0, 0, 0}));
  EXPECT_EQ(withChunk.getAlpha(1, 0), 255);
  EXPECT_EQ(without.getAlpha(0, 0), 255);
  EXPECT_EQ(stored(without, 0, 0), (std::vector<uint8_t>{0, 0, 254, 255}));  // (255 * 255) >> 8
}

TEST(Bitmap, premultipliesWithTheIntegerRuleAndClearsTransparentPixels) {
  const std::string png = makePng(2, 1, PNG_COLOR_TYPE_RGBA, 8, {200, 100, 50, 128, 9, 9, 9, 0});
  CBitmap b;
  ASSERT_TRUE(b.loadPng(png.data(), png.size()));
  // Each channel becomes (c * 128) >> 8: 200 gives 100, 100 gives 50 and 50 gives 25, stored blue
  // first.
  EXPECT_EQ(stored(b, 0, 0), (std::vector<uint8_t>{25, 50, 100, 128}));
  EXPECT_EQ(stored(b, 1, 0), (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST(Bitmap, sixteenBitRgbDecodesToEightBitsOpaque) {
  // PNG stores 16-bit samples high byte first, so red is 0x1234 and only 0x12 survives: (18 * 255)
  // >> 8 = 17, or 0x11.
  const std::string png = makePng(1, 1, PNG_COLOR_TYPE_RGB, 16, {0x12, 0x34, 0x80, 0x00, 0xFF, 0xFF});
  CBitmap b;
  ASSERT_TRUE(b.loadPng(png.data(), png.size()));
  EXPECT_EQ(stored(b, 0, 0), (std::vector<uint8_t>{0xFE, 0x7F, 0x11, 0xFF}));  // high bytes, premultiplied by 255
}

TEST(Bitmap, refusesDamagedAndOversizedPictures) {
  std::string png = makePng(4, 4, PNG_COLOR_TYPE_GRAY, 8, std::vector<uint8_t>(16, 7));
  CBitmap b;
  // Half the stream ends too early. A failed load must also leave the bitmap empty, hence the
  // width check.
  EXPECT_FALSE(b.loadPng(png.data(), png.size() / 2));
  EXPECT_EQ(b.getWidth(), 0);
  EXPECT_FALSE(b.loadPng("not a png", 9));
  // A header claiming 100000 x 100000 pixels (IHDR width/height patched, CRC left wrong:
  // refused either way, before anything that size is allocated).
  const uint8_t huge[4] = {0x00, 0x01, 0x86, 0xA0};
  // The width starts at byte 16, after the 8-byte signature and the header chunk's 4-byte length
  // and 4-byte type; the height follows at 20. The four bytes are big-endian: 0x000186A0 is
  // 100000.
  std::memcpy(&png[16], huge, 4);
  std::memcpy(&png[20], huge, 4);
  EXPECT_FALSE(b.loadPng(png.data(), png.size()));
  EXPECT_FALSE(b.isLoaded());
}

TEST(Bitmap, resourceLookupTriesTheSkinFolderThenTheTable) {
  // Static storage keeps pointers into the table and its bytes valid after the test returns.
  static const unsigned char bytes[] = {1, 2, 3};
  static const CResourceEntry table[] = {{"Knob.png", 7, bytes, sizeof bytes}};
  registerResourceTable(table, 1);
  PictureStream stream;
  // The skin folder does not exist, so the lookup by number has to fall through to the table entry
  // with id 7.
  ASSERT_TRUE(openPictureStream(stream, CResourceDescription(7), "/nonexistent-skin"));
  EXPECT_EQ(stream.bytes.size(), 3u);
  EXPECT_TRUE(openPictureStream(stream, CResourceDescription("Knob.png"), nullptr));
  EXPECT_FALSE(openPictureStream(stream, CResourceDescription("Missing.png"), nullptr));
}

// A FIFO (or a folder) in the skin folder in place of a picture is passed over for the
// built-in one, without waiting on it.
TEST(Bitmap, skinFolderPicturesAreReadOnlyFromFiles) {
  // Both names have the same built-in bytes, so reading 4, 5 back proves the fallback was used.
  static const unsigned char bytes[] = {4, 5};
  static const CResourceEntry table[] = {{"Fifo.png", 0, bytes, sizeof bytes}, {"Folder.png", 0, bytes, sizeof bytes}};
  registerResourceTable(table, 2);
  testsupport::TempFolder skin;
  ASSERT_TRUE(testsupport::makeFifo(skin / "Fifo.png"));
  ASSERT_EQ(::mkdir((skin / "Folder.png").c_str(), 0700), 0);
  testsupport::writeFileText(skin / "Own.png", "own");
  testsupport::FifoReleaser release(skin / "Fifo.png");
  // One stream serves all three lookups, so each open must replace what the previous one left:
  // "own" may not follow the built-in bytes.
  PictureStream stream;
  for (const char* name : {"Fifo.png", "Folder.png"}) {
    ASSERT_TRUE(openPictureStream(stream, CResourceDescription(name), skin.path().c_str())) << name;
    EXPECT_EQ(stream.bytes, std::string("\x04\x05", 2)) << name;
    // An empty source path tells a built-in picture from one read out of the skin folder.
    EXPECT_TRUE(stream.sourcePath.empty()) << name;
  }
  // The counterpart: an ordinary file in the same folder is still read, so the folder as a whole
  // is not being ignored.
  ASSERT_TRUE(openPictureStream(stream, CResourceDescription("Own.png"), skin.path().c_str()));
  EXPECT_EQ(stream.bytes, "own");
  EXPECT_EQ(release.releases(), 0) << "a picture read waited on the FIFO";
}

TEST(Frame, rendersNestedViewsOffscreenAtTheirPlaces) {
  // With a null parent window the frame draws only into its back buffer, which the test samples
  // after redraw.
  CFrame frame(CRect(0, 0, 60, 40), nullptr, nullptr);
  frame.setBackgroundColor(MakeCColor(0, 0, 255));
  auto* box = new CViewContainer(CRect(10, 10, 50, 30));
  box->setBackgroundColor(MakeCColor(255, 0, 0));
  frame.addView(box);
  // Child rectangles are relative to the parent: 5..15 inside a box at 10 lands at 15..25 in the
  // frame.
  auto* text = new CTextLabel(CRect(5, 5, 15, 15), "");
  text->setBackColor(MakeCColor(0, 255, 0));
  text->setFrameColor(MakeCColor(0, 255, 0));
  box->addView(text);
  frame.redraw(true);
  uint8_t p[4];
  frame.getBackBuffer().getStoredPixel(2, 2, p);
  EXPECT_EQ(p[0], 255);  // blue background
  // Inside the box but short of the label, which starts at 15. Filled colours keep the full 255,
  // unlike loaded pictures, whose premultiplying yields 254.
  frame.getBackBuffer().getStoredPixel(12, 12, p);
  EXPECT_EQ(p[2], 255);  // red container
  frame.getBackBuffer().getStoredPixel(20, 20, p);
  EXPECT_EQ(p[1], 255);  // green label at (10 + 5 .. 10 + 15)
  EXPECT_TRUE(frame.getBackBuffer().savePng(::testing::TempDir() + "/frame.png"));
}


TEST(Frame, routesClicksInParentCoordinatesAndTracksHover) {
  CFrame frame(CRect(0, 0, 100, 100), nullptr, nullptr);
  RecordingListener listener;
  auto* box = new CViewContainer(CRect(20, 20, 80, 80));
  frame.addView(box);
  auto* toggle = new COnOffButton(CRect(10, 10, 30, 30), &listener, 5, nullptr);
  box->addView(toggle);
  // The button covers 30..50 in the frame, its own 10..30 shifted by the box's 20. The first point
  // is in the box but beside the button; the second is on the button.
  CPoint miss(25, 25), hit(35, 35);
  EXPECT_EQ(frame.onMouseDown(miss, kLButton), kMouseEventNotHandled);
  // The button finishes its work on the press, so the value and the begin of the edit are recorded
  // without any mouse-up being sent.
  EXPECT_EQ(frame.onMouseDown(hit, kLButton), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
  EXPECT_EQ(listener.values, std::vector<float>{1.0f});
  EXPECT_EQ(listener.begins, 1);
  frame.onMouseMoved(hit, 0);
  EXPECT_EQ(frame.getMouseOverView(), toggle);
  CPoint away(5, 5);
  frame.onMouseMoved(away, 0);
  EXPECT_EQ(frame.getMouseOverView(), nullptr);
}

TEST(Frame, modalViewTakesAllEventsAndTimersRunOnTheInjectedClock) {
  // Declared before the frame because the tick source captures it by reference; it must outlive
  // the frame.
  uint32_t now = 1000;
  CFrame frame(CRect(0, 0, 100, 100), nullptr, nullptr);
  frame.setTickSource([&] { return now; });
  RecordingListener listener;
  frame.addView(new COnOffButton(CRect(0, 0, 50, 50), &listener, 1, nullptr));
  auto* page = new CViewContainer(CRect(60, 60, 100, 100));
  ASSERT_TRUE(frame.setModalView(page));
  CViewContainer second(CRect(0, 0, 1, 1));
  EXPECT_FALSE(frame.setModalView(&second));  // one at a time
  second.remember();  // stays on the stack
  // This point lies on the button but outside the modal page at 60..100, so the press must not
  // reach the listener.
  CPoint under(10, 10);
  frame.onMouseDown(under, kLButton);
  EXPECT_TRUE(listener.values.empty());
  int fired = 0;
  CVSTGUITimer timer([&](CVSTGUITimer*) { ++fired; }, 80);
  timer.start();
  frame.idle();
  // The timer started at 1000 with 80 ms to run: at 1079 it must stay quiet, and at 1080 it fires
  // exactly once.
  now += 79;
  frame.idle();
  EXPECT_EQ(fired, 0);
  now += 1;
  frame.idle();
  EXPECT_EQ(fired, 1);
}
