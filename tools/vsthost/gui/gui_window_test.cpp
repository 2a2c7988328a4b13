// The plug-in's editor in a real X11 window (run under xvfb-run): vsthost opens it over
// the factory pack, pumps its idle and takes a screenshot; with audio running, a click
// synthesised through XTest on a preset row loads that preset, which the audio and the
// saved state show.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Last: Xlib's macros (None, Bool, Status) would clash with the test framework's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include "tests/support/program_path.h"


namespace {

namespace fs = std::filesystem;

// A private home and pack folder holding the factory pack, for every plug-in vsthost runs.
class GuiEnvironment : public ::testing::Test {
 protected:
  GuiEnvironment() {
    root_ = fs::path(::testing::TempDir()) / ("velmor-gui-" + std::to_string(::getpid()));
    fs::create_directories(root_ / "packs");
    fs::create_directories(root_ / "config");
    fs::copy_file(testsupport::programPath(VELMOR_FACTORY_PACK_FILE), root_ / "packs/Core.hrfs", fs::copy_options::overwrite_existing);
    env_ = "HOME='" + root_.string() + "' XDG_CONFIG_HOME='" + (root_ / "config").string() + "' VELMOR_PACK_FOLDER='" +
           (root_ / "packs").string() + "/' ";
  }
  ~GuiEnvironment() override { fs::remove_all(root_); }
  std::string command(const std::string& options) const {
    return env_ + "'" + testsupport::programPath(VELMOR_VSTHOST) + "' '" + testsupport::programPath(VELMOR_PLUGIN) + "' --gui " + options;
  }
  std::string file(const char* name) const { return (root_ / name).string(); }
  // The text of every file below the private home that contains `key`.
  std::string filesWith(const std::string& key) const {
    std::string all;
    for (const auto& entry : fs::recursive_directory_iterator(root_)) {
      if (!entry.is_regular_file() || entry.path().extension() == ".hrfs") continue;
      std::ifstream in(entry.path(), std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      if (text.str().find(key) != std::string::npos) all += text.str();
    }
    return all;
  }

 private:
  fs::path root_;
  std::string env_;
};

std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
  pclose(pipe);
  return out;
}

struct Picture {
  unsigned width = 0, height = 0;
  std::vector<uint8_t> rgb;
  const uint8_t* at(unsigned x, unsigned y) const { return &rgb[(y * width + x) * 3]; }
};

bool readPicture(const std::string& path, Picture& picture) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGB;
  picture.rgb.resize(PNG_IMAGE_SIZE(image));
  picture.width = image.width;
  picture.height = image.height;
  return png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr) != 0;
}

// The list of presets below its header: rows of 17 pixels (16 and a line) from y = 192,
// names from x = 12 (filters shown at their default height).
constexpr unsigned kRowTop = 192, kRowHeight = 17, kNameLeft = 12;

// Light text pixels of one list row.
int textPixels(const Picture& p, unsigned row) {
  int n = 0;
  for (unsigned y = kRowTop + row * kRowHeight + 2; y < kRowTop + (row + 1) * kRowHeight - 2; ++y)
    for (unsigned x = kNameLeft; x < kNameLeft + 140; ++x)
      if (p.at(x, y)[0] > 150 && p.at(x, y)[1] > 150 && p.at(x, y)[2] > 150) ++n;
  return n;
}

TEST_F(GuiEnvironment, theWindowListsTheFactoryPresets) {
  const std::string shot = file("editor.png");
  const std::string out = run(command("--seconds 0.8 --screenshot '" + shot + "'"));
  EXPECT_NE(out.find("editor 740x460"), std::string::npos) << out;
  Picture p;
  ASSERT_TRUE(readPicture(shot, p)) << out;
  ASSERT_EQ(p.width, 740u);
  ASSERT_EQ(p.height, 460u);
  // Not the host window's black: the editor drew into its child window.
  const uint8_t* corner = p.at(5, 455);
  EXPECT_GT(corner[0] + corner[1] + corner[2], 30);
  // The selected first row ("-None", the default preset) is lit, warmer than grey.
  const uint8_t* selected = p.at(150, kRowTop + kRowHeight / 2);
  const uint8_t* plain = p.at(150, kRowTop + kRowHeight + kRowHeight / 2);
  EXPECT_GT(selected[0], 150);
  EXPECT_GT(selected[0], selected[2] + 10);
  EXPECT_GT(selected[0], plain[0] + 60);
  // Several further rows carry a name in light text.
  for (unsigned row = 1; row < 7; ++row) EXPECT_GT(textPixels(p, row), 20) << "row " << row;
}


// The screen (the host window sits at the root's origin; no window manager), read back.
bool grabScreen(Display* display, Picture& p, const std::string& saveAs) {
  XImage* image = XGetImage(display, DefaultRootWindow(display), 0, 0, 740, 460, AllPlanes, ZPixmap);
  if (!image) return false;
  p.width = 740;
  p.height = 460;
  p.rgb.resize(740 * 460 * 3);
  for (unsigned y = 0; y < 460; ++y)
    for (unsigned x = 0; x < 740; ++x) {
      const unsigned long pixel = XGetPixel(image, static_cast<int>(x), static_cast<int>(y));
      uint8_t* to = &p.rgb[(y * 740 + x) * 3];
      to[0] = static_cast<uint8_t>(pixel >> 16);
      to[1] = static_cast<uint8_t>(pixel >> 8);
      to[2] = static_cast<uint8_t>(pixel);
    }
  XDestroyImage(image);
  if (saveAs.empty()) return true;
  png_image out{};
  out.version = PNG_IMAGE_VERSION;
  out.width = 740;
  out.height = 460;
  out.format = PNG_FORMAT_RGB;
  return png_image_write_to_file(&out, saveAs.c_str(), 0, p.rgb.data(), 0, nullptr) != 0;
}

// Polls the screen until `ready` holds (generous: the window may be slow under load).
template <typename Ready>
bool waitForScreen(Display* display, Picture& p, Ready ready, const std::string& saveAs = "") {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(8);
  while (std::chrono::steady_clock::now() < until) {
    if (grabScreen(display, p, "") && ready(p)) return saveAs.empty() || grabScreen(display, p, saveAs);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

void moveTo(Display* display, int x, int y) {
  XTestFakeMotionEvent(display, -1, x, y, 0);
  XFlush(display);
}

void clickAt(Display* display, int x, int y) {
  moveTo(display, x, y);
  XTestFakeButtonEvent(display, 1, True, 0);
  XTestFakeButtonEvent(display, 1, False, 20);
  XFlush(display);
}

// The option menu's pop-up fill.
bool isMenuFill(const Picture& p, unsigned x, unsigned y) {
  const uint8_t* c = p.at(x, y);
  return c[0] == 40 && c[1] == 42 && c[2] == 48;
}

// The main menu's list hangs from its button at (712, 10, 732, 30), 18-pixel rows from
// y 30, kept inside the window's right edge; its left edge is found on the screen.
constexpr int kMenuTop = 30, kMenuRow = 18;
int menuRowY(int row) { return kMenuTop + row * kMenuRow + kMenuRow / 2; }
unsigned listLeft(const Picture& p, unsigned y) {
  unsigned x = 736;
  while (x > 0 && isMenuFill(p, x - 1, y)) --x;
  return x;
}

// vsthost showing the window for a while, and an X connection with XTest to drive it; the
// start waits until the editor has drawn into its window.
struct LiveWindow {
  FILE* host = nullptr;
  Display* display = nullptr;
  std::string out;

  bool start(const std::string& command) {
    host = popen(command.c_str(), "r");
    char line[256];
    if (!host || !std::fgets(line, sizeof line, host)) return false;
    out = line;
    display = XOpenDisplay(nullptr);
    int event, error, major, minor;
    if (!display || !XTestQueryExtension(display, &event, &error, &major, &minor)) return false;
    Picture drawn;
    return waitForScreen(display, drawn, [](const Picture& s) {
      const uint8_t* corner = s.at(5, 455);
      return corner[0] + corner[1] + corner[2] > 30;
    });
  }
  // Waits for vsthost to end: its exit status.
  int finish() {
    if (display) XCloseDisplay(display);
    display = nullptr;
    char line[256];
    while (std::fgets(line, sizeof line, host)) out += line;
    const int status = pclose(host);
    host = nullptr;
    return status;
  }
  ~LiveWindow() {
    if (host) finish();
  }
};

// "Knob Mode" (row 9) opens on hover, to the left since the right has no room; its
// "Linear" entry reaches the editor, which stores the mode. "Browser Columns" (row 8)
// opens on a click, and its entry "FXs" takes that column out of the list.
TEST_F(GuiEnvironment, theMainMenusSubmenusOpenAndTheirChoicesApply) {
  LiveWindow window;
  ASSERT_TRUE(window.start(command("--seconds 14"))) << window.out;
  Display* display = window.display;
  const std::string shots = ::testing::TempDir();
  Picture p;
  clickAt(display, 722, 20);
  ASSERT_TRUE(waitForScreen(display, p, [](const Picture& s) { return isMenuFill(s, 735, menuRowY(1) - 4); },
                            shots + "/menu-main.png"));
  const unsigned left = listLeft(p, static_cast<unsigned>(menuRowY(1) - 4));
  ASSERT_GT(left, 400u);
  // Hover on "Knob Mode": its list opens left of the main list, level with the row.
  moveTo(display, static_cast<int>(left) + 40, menuRowY(9));
  const unsigned subX = left - 30;
  ASSERT_TRUE(waitForScreen(display, p, [&](const Picture& s) { return isMenuFill(s, subX, menuRowY(9) + 2 * kMenuRow + 7); },
                            shots + "/menu-knob-mode.png"));
  clickAt(display, static_cast<int>(subX), menuRowY(9) + 2 * kMenuRow);  // "Linear"
  ASSERT_TRUE(waitForScreen(display, p, [&](const Picture& s) { return !isMenuFill(s, subX, menuRowY(9) + 2 * kMenuRow + 7); }));

  clickAt(display, 722, 20);
  ASSERT_TRUE(waitForScreen(display, p, [](const Picture& s) { return isMenuFill(s, 735, menuRowY(1) - 4); }));
  // Move along the main list's left part (over no submenu row) and click "Browser Columns".
  moveTo(display, static_cast<int>(left) + 40, menuRowY(6));
  clickAt(display, static_cast<int>(left) + 40, menuRowY(8));
  // "Browser Columns" lists every column but "Name", sorted: its first entry is "FXs",
  // shown by default, which the choice removes.
  ASSERT_TRUE(waitForScreen(display, p, [&](const Picture& s) { return isMenuFill(s, subX, menuRowY(8) + 7); },
                            shots + "/menu-browser-columns.png"));
  clickAt(display, static_cast<int>(subX), menuRowY(8));  // its first entry
  ASSERT_TRUE(waitForScreen(display, p, [&](const Picture& s) { return !isMenuFill(s, subX, menuRowY(8) + 7); },
                            shots + "/menu-after-column.png"));
  EXPECT_EQ(window.finish(), 0) << window.out;
  const std::string store = filesWith("KnobMode");
  EXPECT_NE(store.find("KnobMode 2\n"), std::string::npos) << store;  // linear
  const size_t columns = store.find("BrowserColumns ");
  ASSERT_NE(columns, std::string::npos) << store;
  const std::string shown = store.substr(columns, store.find('\n', columns) - columns);
  EXPECT_NE(shown.find("Genre,"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("FXs,"), std::string::npos) << shown;
}

// A filter-area height stored by an earlier process is where a new process's window
// puts the divider: with 24 pixels the list's selected first row rises by 106 pixels.
TEST_F(GuiEnvironment, aNewProcessOpensWithTheStoredFilterHeight) {
  fs::create_directories(file("config/Harbeck"));
  std::ofstream(file("config/Harbeck/registry.conf"))
      << "VelmorRegistry 1\nkey /\nkey /SOFTWARE\nkey /SOFTWARE/Harbeck\nkey /SOFTWARE/Harbeck/Velmor2\n"
         "sz FiltersHeight 24\n";
  const std::string shot = ::testing::TempDir() + "/filters-height-24.png";
  const std::string out = run(command("--seconds 0.8 --screenshot '" + shot + "'"));
  Picture p;
  ASSERT_TRUE(readPicture(shot, p)) << out;
  const unsigned risen = kRowTop - 106 + kRowHeight / 2;
  const uint8_t* selected = p.at(150, risen);
  EXPECT_GT(selected[0], 150);
  EXPECT_GT(selected[0], selected[2] + 10);
  const uint8_t* below = p.at(150, kRowTop + kRowHeight / 2);  // no longer the lit row
  EXPECT_LT(below[0], 150);
}

// Pixels of the rectangle that differ clearly between two screens.
int changedPixels(const Picture& a, const Picture& b, unsigned left, unsigned top, unsigned right, unsigned bottom) {
  int n = 0;
  for (unsigned y = top; y < bottom; ++y)
    for (unsigned x = left; x < right; ++x) {
      const uint8_t *p = a.at(x, y), *q = b.at(x, y);
      if (std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 60) ++n;
    }
  return n;
}

// Dragging each knob shows its value in a floater inside the window: Shape and Blend
// (knobs from y 360 to the window's bottom at 452) above themselves, Input and Output
// above theirs (y 343 to 369). A press left of the centre, then a sweep up over the top,
// turns the knob in every knob mode. A preset is loaded first, so the macros take part.
TEST_F(GuiEnvironment, draggingEachKnobShowsItsValueInsideTheWindow) {
  LiveWindow window;
  ASSERT_TRUE(window.start(command("--seconds 12"))) << window.out;
  Display* display = window.display;
  // A preset with effects ("Acoustic Sparkle", row 1): the macro knobs take part.
  clickAt(display, 60, static_cast<int>(kRowTop + kRowHeight + kRowHeight / 2));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const struct {
    const char* name;
    int cx, cy, radius;
    unsigned floaterTop;  // the floater's 16-pixel band above the knob
  } knobs[] = {{"shape", 195, 406, 30, 332}, {"blend", 328, 406, 30, 332}, {"input", 104, 356, 10, 315},
               {"output", 418, 356, 10, 315}};
  for (const auto& k : knobs) {
    Picture before, during;
    moveTo(display, 600, 440);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(grabScreen(display, before, ""));
    moveTo(display, k.cx - k.radius, k.cy);
    XTestFakeButtonEvent(display, 1, True, 0);
    XFlush(display);
    for (int step = 1; step <= 10; ++step) {
      const double a = 3.14159265 * (1.0 - 0.5 * step / 10.0);  // from 9 o'clock to 12
      moveTo(display, k.cx + static_cast<int>(k.radius * std::cos(a)), k.cy - static_cast<int>(k.radius * std::sin(a)));
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const unsigned left = static_cast<unsigned>(k.cx - 15), right = static_cast<unsigned>(k.cx + 15);
    const bool shown = waitForScreen(
        display, during,
        [&](const Picture& s) { return changedPixels(before, s, left, k.floaterTop + 2, right, k.floaterTop + 14) > 20; },
        ::testing::TempDir() + "/floater-" + k.name + ".png");
    XTestFakeButtonEvent(display, 1, False, 0);
    XFlush(display);
    EXPECT_TRUE(shown) << k.name;
  }
  EXPECT_EQ(window.finish(), 0) << window.out;
}

// The menu is prepared as it opens: after the filters were hidden with the button above
// the list (at 293, 19), the menu's entry 6 reads differently ("Show Preset Filters").
TEST_F(GuiEnvironment, theMainMenuIsPreparedBeforeItShows) {
  LiveWindow window;
  ASSERT_TRUE(window.start(command("--seconds 8"))) << window.out;
  Display* display = window.display;
  const auto menuShown = [](const Picture& s) { return isMenuFill(s, 735, menuRowY(1) - 4); };
  Picture hide, show, screen;
  clickAt(display, 722, 20);
  ASSERT_TRUE(waitForScreen(display, hide, menuShown, ::testing::TempDir() + "/menu-filters-shown.png"));
  const unsigned left = listLeft(hide, static_cast<unsigned>(menuRowY(1) - 4));
  clickAt(display, 300, 440);  // outside the list: it closes
  ASSERT_TRUE(waitForScreen(display, screen, [&](const Picture& s) { return !menuShown(s); }));
  const Picture withFilters = screen;
  clickAt(display, 293, 19);
  ASSERT_TRUE(waitForScreen(display, screen, [&](const Picture& s) {
    return changedPixels(withFilters, s, 12, 60, 500, 160) > 2000;  // the list moved up
  }));
  clickAt(display, 722, 20);
  ASSERT_TRUE(waitForScreen(display, show, menuShown, ::testing::TempDir() + "/menu-filters-hidden.png"));
  const unsigned top = static_cast<unsigned>(kMenuTop + 6 * kMenuRow);
  EXPECT_GT(changedPixels(hide, show, left + 14, top + 2, left + 60, top + kMenuRow - 2), 20);
  EXPECT_EQ(window.finish(), 0) << window.out;
}

// A right click at the point.
void rightClickAt(Display* display, int x, int y) {
  moveTo(display, x, y);
  XTestFakeButtonEvent(display, 3, True, 0);
  XTestFakeButtonEvent(display, 3, False, 20);
  XFlush(display);
}

// A right click on the list's header pops up the column menu at the click, its entries
// sorted and without "Name": every shown column carries a check mark, "Producer" (not
// shown by default, entry 4) none.
TEST_F(GuiEnvironment, theHeadersColumnMenuMarksTheShownColumns) {
  LiveWindow window;
  ASSERT_TRUE(window.start(command("--seconds 6"))) << window.out;
  Display* display = window.display;
  const int x = 60, y = static_cast<int>(kRowTop) - 9;
  rightClickAt(display, x, y);
  Picture p;
  ASSERT_TRUE(waitForScreen(display, p, [&](const Picture& s) { return isMenuFill(s, x + 100, y + 4); },
                            ::testing::TempDir() + "/menu-header-columns.png"));
  const auto marked = [&](int entry) {
    int light = 0;
    for (int yy = y + entry * kMenuRow + 3; yy < y + (entry + 1) * kMenuRow - 3; ++yy)
      for (int xx = x + 2; xx < x + 15; ++xx)
        if (p.at(static_cast<unsigned>(xx), static_cast<unsigned>(yy))[0] > 150) ++light;
    return light > 4;
  };
  const char* entries[] = {"FXs", "Genre", "Instrument", "Preset Pack", "Producer", "Type"};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(marked(i), i != 4) << entries[i];
  EXPECT_EQ(window.finish(), 0) << window.out;
}

// After "+ Fav" has added the loaded preset, a click on the Favorites tab shows the
// favourites: the list changes to the single new favourite, whose row is lit.
TEST_F(GuiEnvironment, theFavoritesTabOpensAfterAFavouriteWasAdded) {
  LiveWindow window;
  ASSERT_TRUE(window.start(command("--seconds 10"))) << window.out;
  Display* display = window.display;
  const std::string shots = ::testing::TempDir();
  clickAt(display, 60, static_cast<int>(kRowTop + kRowHeight + kRowHeight / 2));  // "Acoustic Sparkle"
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  Picture before, screen;
  // As a user does: the pointer rests on each button (its tooltip shows) before the click.
  moveTo(display, 378, 358);  // "+ Fav"
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  clickAt(display, 378, 358);
  ASSERT_TRUE(grabScreen(display, before, shots + "/favorite-added.png"));
  moveTo(display, 230, 28);  // the Favorites tab
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  ASSERT_TRUE(grabScreen(display, before, shots + "/favorites-tab-hover.png"));
  clickAt(display, 230, 28);
  // One row left: the list's lower rows turn to the empty list's fill.
  EXPECT_TRUE(waitForScreen(
      display, screen,
      [&](const Picture& s) { return changedPixels(before, s, 12, kRowTop + 2 * kRowHeight, 480, 300) > 2000; },
      shots + "/favorites-tab.png"));
  EXPECT_EQ(window.finish(), 0) << window.out;
}

// "Producer" chosen in the header's column menu adds that column to the list: the list
// is laid out again with it scrolled into view, so the header row changes where the
// new column stands.
TEST_F(GuiEnvironment, aColumnAddedThroughTheHeaderIsScrolledIntoView) {
  LiveWindow window;
  ASSERT_TRUE(window.start(command("--seconds 6"))) << window.out;
  Display* display = window.display;
  const int x = 60, y = static_cast<int>(kRowTop) - 9;
  Picture before, p;
  ASSERT_TRUE(grabScreen(display, before, ::testing::TempDir() + "/columns-before.png"));
  rightClickAt(display, x, y);
  ASSERT_TRUE(waitForScreen(display, p, [&](const Picture& s) { return isMenuFill(s, x + 100, y + 4); }));
  clickAt(display, x + 40, y + 4 * kMenuRow + kMenuRow / 2);  // "Producer"
  ASSERT_TRUE(waitForScreen(display, p, [&](const Picture& s) { return !isMenuFill(s, x + 100, y + 4); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  ASSERT_TRUE(grabScreen(display, p, ::testing::TempDir() + "/columns-producer-added.png"));
  // The header row and the rows below it are drawn anew.
  EXPECT_GT(changedPixels(before, p, 12, kRowTop - 16, 500, kRowTop - 2), 100);
  EXPECT_EQ(window.finish(), 0) << window.out;
  const std::string store = filesWith("BrowserColumns ");
  EXPECT_NE(store.find("Producer"), std::string::npos) << store;
}

// WCAG relative luminance of a drawn pixel, and the contrast of two.
double luminance(const uint8_t* c) {
  const auto channel = [](uint8_t v) {
    const double s = v / 255.0;
    return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(c[0]) + 0.7152 * channel(c[1]) + 0.0722 * channel(c[2]);
}
double contrast(const uint8_t* a, const uint8_t* b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The contrast of a text against what it is drawn on: the box's commonest colour is the
// ground, the pixel farthest from it the text's own colour (glyph cores are not blended).
double textContrast(const Picture& p, unsigned left, unsigned top, unsigned right, unsigned bottom) {
  std::vector<std::pair<uint32_t, int>> counts;
  for (unsigned y = top; y < bottom; ++y)
    for (unsigned x = left; x < right; ++x) {
      const uint8_t* c = p.at(x, y);
      const uint32_t key = (uint32_t(c[0]) << 16) | (uint32_t(c[1]) << 8) | c[2];
      auto it = std::find_if(counts.begin(), counts.end(), [&](const auto& e) { return e.first == key; });
      if (it == counts.end()) counts.push_back({key, 1}); else ++it->second;
    }
  const auto ground = std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
  const uint8_t g[3] = {uint8_t(ground->first >> 16), uint8_t(ground->first >> 8), uint8_t(ground->first)};
  double best = 1.0;
  for (unsigned y = top; y < bottom; ++y)
    for (unsigned x = left; x < right; ++x) best = std::max(best, contrast(g, p.at(x, y)));
  return best;
}

double meanLuminance(const Picture& p, unsigned left, unsigned top, unsigned right, unsigned bottom) {
  double sum = 0;
  for (unsigned y = top; y < bottom; ++y)
    for (unsigned x = left; x < right; ++x) sum += luminance(p.at(x, y));
  return sum / ((right - left) * (bottom - top));
}

void typeText(Display* display, const char* text) {
  for (const char* c = text; *c; ++c) {
    const char name[2] = {*c, 0};
    const KeyCode code = XKeysymToKeycode(display, XStringToKeysym(name));
    XTestFakeKeyEvent(display, code, True, 0);
    XTestFakeKeyEvent(display, code, False, 10);
  }
  XFlush(display);
}

// "Snare Crack" uses a reverb and a compressor: their devices in the studio picture light
// up against the default preset's screen, the pedals stay as they were; the pack's
// picture area is no black square.
TEST_F(GuiEnvironment, theStudioPictureLightsThePresetsDevices) {
  const std::string none = file("none.png"), snare = ::testing::TempDir() + "/studio-snare-crack.png";
  run(command("--seconds 0.8 --screenshot '" + none + "'"));
  const std::string out = run(command("--seconds 0.8 --preset Core 'Drums/Snare Crack' --screenshot '" + snare + "'"));
  Picture off, on;
  ASSERT_TRUE(readPicture(none, off)) << out;
  ASSERT_TRUE(readPicture(snare, on)) << out;
  const struct {
    const char* name;
    unsigned left, top, right, bottom;
    bool lit;
  } devices[] = {{"reverb", 625, 113, 705, 135, true}, {"compressor", 531, 210, 635, 234, true},
                 {"wah", 522, 401, 554, 451, false},   {"tremolo", 717, 424, 739, 456, false},
                 {"cabinet", 667, 284, 731, 342, false}};
  for (const auto& d : devices) {
    const double before = meanLuminance(off, d.left, d.top, d.right, d.bottom);
    const double after = meanLuminance(on, d.left, d.top, d.right, d.bottom);
    if (d.lit) EXPECT_GT(after, before * 1.5) << d.name << ": " << before << " -> " << after;
    else EXPECT_NEAR(after, before, before * 0.02) << d.name;
  }
  for (const Picture* p : {&off, &on}) {
    const uint8_t* pack = p->at(620, 270);  // the studio's panel, or the pack's own picture
    EXPECT_GT(pack[0] + pack[1] + pack[2], 60);
  }
  // With "-None" the macro knobs show no pointer (they do nothing, they are not at their
  // minimum) and their text plates are unlit.
  int pointer = 0;
  for (unsigned y = 392; y < 420; ++y)
    for (unsigned x = 181; x < 209; ++x)
      if (off.at(x, y)[0] > 200 && off.at(x, y)[1] > 200 && off.at(x, y)[2] > 200) ++pointer;
  EXPECT_EQ(pointer, 0);
  EXPECT_LT(off.at(90, 415)[0], 90);
  EXPECT_GT(on.at(90, 415)[0], 200);
}

// The loaded preset's row is the lit one, wholly in view: after the state was restored
// (a preset far down the list) and after a filter moved the rows.
TEST_F(GuiEnvironment, theLoadedPresetsRowIsLitAndInView) {
  LiveWindow window;
  ASSERT_TRUE(window.start(command("--seconds 6 --preset Core 'Keyboards/Piano Hall'"))) << window.out;
  Display* display = window.display;
  // The lit rows' band at x 150: its first and last line; the list shows rows down to y 318.
  const auto litBand = [](const Picture& s, unsigned& first, unsigned& last) {
    first = last = 0;
    for (unsigned y = kRowTop; y < 320; ++y) {
      const uint8_t* c = s.at(150, y);
      if (c[0] == 191 && c[1] == 185 && c[2] == 169) {
        if (!first) first = y;
        last = y;
      }
    }
    return first != 0;
  };
  Picture p;
  unsigned first = 0, last = 0;
  ASSERT_TRUE(grabScreen(display, p, ::testing::TempDir() + "/list-restored.png"));
  ASSERT_TRUE(litBand(p, first, last));
  EXPECT_GE(last - first + 1, kRowHeight - 1) << first << ".." << last;
  EXPECT_LE(last, 318u);
  clickAt(display, 30, 112);  // the filter value "Keyboards": Piano Hall moves up to the fourth row
  ASSERT_TRUE(waitForScreen(display, p, [&](const Picture& s) { return litBand(s, first, last) && first < 250; },
                            ::testing::TempDir() + "/list-filtered.png"));
  EXPECT_GE(last - first + 1, kRowHeight - 1);
  EXPECT_GT(first, kRowTop + 2) << "the first row is not the loaded preset";
  EXPECT_LE(last, 318u) << "the loaded row is wholly in view";
  EXPECT_EQ(window.finish(), 0) << window.out;
}

// A list that cannot scroll shows no thumb: the filter column "Type" (three values)
// beside "Instrument Group", which scrolls and has one.
TEST_F(GuiEnvironment, onlyListsThatScrollShowAThumb) {
  const std::string shot = ::testing::TempDir() + "/scrollbars.png";
  const std::string out = run(command("--seconds 0.8 --screenshot '" + shot + "'"));
  Picture p;
  ASSERT_TRUE(readPicture(shot, p)) << out;
  const auto thumbPixels = [&](unsigned left, unsigned right) {
    int n = 0;
    for (unsigned y = 58; y < 160; ++y)
      for (unsigned x = left; x < right; ++x)
        if (p.at(x, y)[0] > 120 && p.at(x, y)[0] < 200 && std::abs(p.at(x, y)[0] - p.at(x, y)[2]) < 30) ++n;
    return n;
  };
  EXPECT_GT(thumbPixels(102, 112), 100);
  EXPECT_EQ(thumbPixels(300, 311), 0);
}

// Texts a user must read: the loaded preset's name, the macro labels, the typed search
// text and a filter's count badges reach 4.5:1 against what they are drawn on.
TEST_F(GuiEnvironment, keyTextsAreLegible) {
  LiveWindow window;
  ASSERT_TRUE(window.start(command("--seconds 8 --preset Core 'Drums/Snare Crack'"))) << window.out;
  Display* display = window.display;
  Picture p;
  clickAt(display, 30, 80);  // the filter value "Drums"
  clickAt(display, 400, 21);  // the search field
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  typeText(display, "snare");
  ASSERT_TRUE(waitForScreen(display, p, [](const Picture& s) { return textContrast(s, 336, 14, 420, 27) > 3.0; },
                            ::testing::TempDir() + "/texts.png"));
  const struct {
    const char* name;
    unsigned left, top, right, bottom;
  } texts[] = {{"preset name", 200, 352, 320, 364}, {"shape label", 42, 394, 145, 406}, {"blend label", 378, 394, 481, 406},
               {"search text", 336, 14, 420, 27},   {"total badge", 310, 12, 326, 28},  {"column badge", 84, 44, 108, 55},
               {"Favorites tab", 198, 20, 264, 36}, {"add favourite", 350, 346, 394, 368}, {"tuner button", 532, 12, 568, 27}};
  for (const auto& t : texts) EXPECT_GE(textContrast(p, t.left, t.top, t.right, t.bottom), 4.5) << t.name;
  EXPECT_EQ(window.finish(), 0) << window.out;
}

// The Shape knob at 0.2 (set after the preset: vsthost applies --param last): its lit arc
// ends where its pointer points, a little before 9 o'clock.
TEST_F(GuiEnvironment, aKnobsArcEndsAtItsPointer) {
  for (const char* value : {"0.2", "0.5", "0.8"}) {
    const std::string shot = ::testing::TempDir() + "/knob-" + value + ".png";
    const std::string out =
        run(command(std::string("--seconds 0.8 --preset Core 'Drums/Snare Crack' --param 0=") + value + " --screenshot '" + shot + "'"));
    Picture p;
    ASSERT_TRUE(readPicture(shot, p)) << out;
    const double cx = 195.5, cy = 406.5, pi = 3.14159265358979;
    // Angles clockwise from 12 o'clock, from -135 (7:30) to +135 (4:30) degrees; from
    // y 370 down (the preset name's plate lies above).
    double arcEnd = -200, pointer = 0, pointerWeight = 0;
    for (unsigned y = 370; y < 452; ++y)
      for (unsigned x = 149; x < 241; ++x) {
        const uint8_t* c = p.at(x, y);
        const double dx = x + 0.5 - cx, dy = y + 0.5 - cy, r = std::hypot(dx, dy);
        const double angle = std::atan2(dx, -dy) * 180 / pi;
        if (r > 30 && r < 40 && c[0] > 180 && c[1] > 120 && c[1] < 190 && c[2] < 90) arcEnd = std::max(arcEnd, angle);
        if (r > 6 && r < 18 && c[0] > 200 && c[1] > 200 && c[2] > 200) pointer += angle, pointerWeight += 1;
      }
    ASSERT_GT(pointerWeight, 5) << value;
    pointer /= pointerWeight;
    const double expected = -135 + 270 * std::atof(value);
    EXPECT_NEAR(pointer, expected, 8) << value;
    EXPECT_NEAR(arcEnd, pointer, 8) << value;
  }
}

// A 452 Hz sine shows A, +47 cents: the needle stands near the scale's right end, the
// cents carry a plus.
TEST_F(GuiEnvironment, theTunerShowsSignedCentsOverTheWholeScale) {
  LiveWindow window;
  ASSERT_TRUE(window.start(command("--seconds 8 --sine 452"))) << window.out;
  Display* display = window.display;
  clickAt(display, 550, 20);
  Picture p;
  // Page coordinates lie 30 pixels below the window's (the page is centred in it).
  const auto needleAt = [](const Picture& s, unsigned x) {
    int n = 0;
    for (unsigned y = 112 + 30 + 10; y < 112 + 30 + 70; ++y)
      if (s.at(x, y)[0] > 180 && s.at(x, y)[2] < 100) ++n;
    return n > 40;
  };
  ASSERT_TRUE(waitForScreen(display, p, [&](const Picture& s) { return needleAt(s, 503) || needleAt(s, 504); },
                            ::testing::TempDir() + "/tuner-452.png"));
  int plus = 0;  // the plus's upright bar, at 473 + 6..10, 345..361 on the page
  for (unsigned y = 346 + 30; y < 360 + 30; ++y)
    if (p.at(481, y)[0] > 200) ++plus;
  EXPECT_GT(plus, 10);
  // The needle ends above the in-tune lamp (page y 211 to 223): it never runs through it.
  for (unsigned x = 500; x < 508; ++x)
    for (unsigned y = 200 + 30; y < 262 + 30; ++y) EXPECT_FALSE(p.at(x, y)[0] > 180 && p.at(x, y)[2] < 100) << x << "," << y;
  EXPECT_EQ(window.finish(), 0) << window.out;
}

// The main menu lights the row under the pointer; "Online Support" with no browser to open
// and "Operation Manual" with no manual say so in an alert page.
TEST_F(GuiEnvironment, theMainMenuLightsItsRowsAndSupportSaysWhenNothingOpens) {
  LiveWindow window;
  ASSERT_TRUE(window.start(command("--seconds 8"))) << window.out;
  Display* display = window.display;
  Picture p;
  clickAt(display, 722, 20);
  ASSERT_TRUE(waitForScreen(display, p, [](const Picture& s) { return isMenuFill(s, 735, menuRowY(1) - 4); }));
  const unsigned left = listLeft(p, static_cast<unsigned>(menuRowY(1) - 4));
  moveTo(display, static_cast<int>(left) + 40, menuRowY(3));
  ASSERT_TRUE(waitForScreen(display, p, [&](const Picture& s) {
    const uint8_t* c = s.at(left + 6, static_cast<unsigned>(menuRowY(3)));
    return c[0] == 74 && c[1] == 80 && c[2] == 94;
  }, ::testing::TempDir() + "/menu-hover.png"));
  if (std::system("command -v xdg-open >/dev/null 2>&1") != 0) {
    const Picture before = p;
    clickAt(display, static_cast<int>(left) + 40, menuRowY(3));
    // The alert's light box over the list.
    EXPECT_TRUE(waitForScreen(display, p, [](const Picture& s) { return s.at(390, 200)[0] > 200; },
                              ::testing::TempDir() + "/alert-support.png"));
    clickAt(display, 369, 309);  // the alert's OK
    ASSERT_TRUE(waitForScreen(display, p, [](const Picture& s) { return s.at(390, 200)[0] < 200; }));
    // "Operation Manual": no manual is installed here.
    clickAt(display, 722, 20);
    ASSERT_TRUE(waitForScreen(display, p, [](const Picture& s) { return isMenuFill(s, 735, menuRowY(1) - 4); }));
    clickAt(display, static_cast<int>(left) + 40, menuRowY(2));
    EXPECT_TRUE(waitForScreen(display, p, [](const Picture& s) { return s.at(390, 200)[0] > 200; },
                              ::testing::TempDir() + "/alert-manual.png"));
  }
  EXPECT_EQ(window.finish(), 0) << window.out;
}

// Every page a user can open, at the window's size, each saved for a look: About, the
// update check, the favourites' pop-up after a favourite was added. Each shows its light
// box or list where the window was, and closes again.
TEST_F(GuiEnvironment, eachPageOpensInsideTheWindowAndCloses) {
  LiveWindow window;
  ASSERT_TRUE(window.start(command("--seconds 16 --preset Core 'Drums/Snare Crack'"))) << window.out;
  Display* display = window.display;
  const std::string shots = ::testing::TempDir();
  Picture p, start;
  ASSERT_TRUE(grabScreen(display, start, ""));
  const auto lightBox = [](const Picture& s) { return s.at(390, 200)[0] > 200 && s.at(390, 200)[1] > 190; };
  const auto openFromMenu = [&](int row, const std::string& shot) {
    clickAt(display, 722, 20);
    if (!waitForScreen(display, p, [](const Picture& s) { return isMenuFill(s, 735, menuRowY(1) - 4); })) return false;
    const unsigned left = listLeft(p, static_cast<unsigned>(menuRowY(1) - 4));
    clickAt(display, static_cast<int>(left) + 40, menuRowY(row));
    return waitForScreen(display, p, lightBox, shots + "/" + shot);
  };
  ASSERT_TRUE(openFromMenu(0, "page-about.png"));
  clickAt(display, 580, 106);  // its close button
  EXPECT_TRUE(waitForScreen(display, p, [&](const Picture& s) { return !lightBox(s); }));
  ASSERT_TRUE(openFromMenu(4, "page-update-check.png"));
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the check's answer
  ASSERT_TRUE(grabScreen(display, p, shots + "/page-update-check-answer.png"));
  clickAt(display, 580, 132);
  EXPECT_TRUE(waitForScreen(display, p, [&](const Picture& s) { return !lightBox(s); }));
  // Add the loaded preset as a favourite, then open the favourites' pop-up from its button.
  clickAt(display, 378, 358);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  clickAt(display, 378, 358);
  const bool popped = waitForScreen(display, p, [](const Picture& s) { return isMenuFill(s, 361, 386); });
  grabScreen(display, p, shots + "/popup-favourites.png");
  EXPECT_TRUE(popped);
  clickAt(display, 300, 440);
  EXPECT_EQ(window.finish(), 0) << window.out;
}

// The part of a signal the best-fitting sine at `hz` does not explain, and its level.
struct SineFit {
  double residual = 0;
  double rmsDb = -200;
};
SineFit fitSine(const std::vector<float>& x, size_t from, size_t to, double hz, double rate) {
  double ss = 0, sc = 0, cc = 0, xs = 0, xc = 0, xx = 0;
  for (size_t i = from; i < to; ++i) {
    const double s = std::sin(6.283185307179586 * hz * i / rate), c = std::cos(6.283185307179586 * hz * i / rate);
    ss += s * s, sc += s * c, cc += c * c, xs += x[i] * s, xc += x[i] * c, xx += double(x[i]) * x[i];
  }
  const double det = ss * cc - sc * sc;
  const double a = (xs * cc - xc * sc) / det, b = (xc * ss - xs * sc) / det;
  const double explained = a * xs + b * xc;
  SineFit fit;
  fit.residual = xx > 0 ? 1.0 - explained / xx : 0.0;
  fit.rmsDb = 10.0 * std::log10(std::max(1e-20, xx / double(to - from)));
  return fit;
}

// The first channel of a 32-bit float wave file vsthost wrote.
std::vector<float> readFirstChannel(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<float> samples;
  const size_t data = bytes.find("data");
  if (data == std::string::npos) return samples;
  const size_t begin = data + 8;
  for (size_t at = begin; at + 8 <= bytes.size(); at += 8) {
    float v;
    std::memcpy(&v, bytes.data() + at, 4);
    samples.push_back(v);
  }
  return samples;
}

TEST_F(GuiEnvironment, aClickOnAPresetRowWithAudioRunningLoadsIt) {
  const std::string wav = file("out.wav"), chunk = file("state.txt");
  FILE* host = popen(command("--seconds 3.5 --sine 220 --out '" + wav + "' --save-chunk '" + chunk + "'").c_str(), "r");
  ASSERT_NE(host, nullptr);
  char line[256];
  ASSERT_NE(std::fgets(line, sizeof line, host), nullptr);
  EXPECT_EQ(std::string(line).rfind("editor 740x460", 0), 0u) << line;
  // Audio runs for a while, then the row of "Crunch Rhythm" (row 5, names sorted) is
  // clicked where the host window sits (at the root's origin; no window manager).
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  int event, error, major, minor;
  ASSERT_TRUE(XTestQueryExtension(display, &event, &error, &major, &minor));
  clickAt(display, 60, static_cast<int>(kRowTop + 5 * kRowHeight + kRowHeight / 2));
  XCloseDisplay(display);
  std::string out = line;
  while (std::fgets(line, sizeof line, host)) out += line;
  EXPECT_EQ(pclose(host), 0) << out;

  std::ifstream state(chunk);
  std::stringstream text;
  text << state.rdbuf();
  EXPECT_NE(text.str().find("Preset \"Core\" \"Guitars/Crunch Rhythm\""), std::string::npos) << text.str();

  const std::vector<float> x = readFirstChannel(wav);
  const double rate = 44100.0;
  ASSERT_GT(x.size(), static_cast<size_t>(3.0 * rate)) << out;
  // Before the click (0.3-1.0 s): the default preset passes the sine through. The last
  // second: the crunch amplifier's drive adds harmonics the sine does not explain.
  const SineFit before = fitSine(x, size_t(0.3 * rate), size_t(1.0 * rate), 220.0, rate);
  const SineFit after = fitSine(x, x.size() - size_t(1.0 * rate), x.size(), 220.0, rate);
  std::printf("unexplained by the sine: before %.5f (%.1f dB), after %.5f (%.1f dB)\n", before.residual, before.rmsDb,
              after.residual, after.rmsDb);
  EXPECT_LT(before.residual, 0.01) << "before " << before.residual << " at " << before.rmsDb << " dB";
  EXPECT_GT(after.residual, 0.05) << "after " << after.residual << " at " << after.rmsDb << " dB";
}

}  // namespace
