// The plug-in's editor in a real X11 window (run under xvfb-run): vsthost opens it over
// the factory pack, pumps its idle and takes a screenshot; with audio running, a click
// synthesised through XTest on a preset row loads that preset, which the audio and the
// saved state show.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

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
#include <X11/extensions/XTest.h>

namespace {

namespace fs = std::filesystem;

// A private home and pack folder holding the factory pack, for every plug-in vsthost runs.
class GuiEnvironment : public ::testing::Test {
 protected:
  GuiEnvironment() {
    root_ = fs::path(::testing::TempDir()) / ("velmor-gui-" + std::to_string(::getpid()));
    fs::create_directories(root_ / "packs");
    fs::create_directories(root_ / "config");
    fs::copy_file(VELMOR_FACTORY_PACK_FILE, root_ / "packs/Core.hrfs", fs::copy_options::overwrite_existing);
    env_ = "HOME='" + root_.string() + "' XDG_CONFIG_HOME='" + (root_ / "config").string() + "' VELMOR_PACK_FOLDER='" +
           (root_ / "packs").string() + "/' ";
  }
  ~GuiEnvironment() override { fs::remove_all(root_); }
  std::string command(const std::string& options) const {
    return env_ + "'" + VELMOR_VSTHOST + "' '" + VELMOR_PLUGIN + "' --gui " + options;
  }
  std::string file(const char* name) const { return (root_ / name).string(); }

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
  XTestFakeMotionEvent(display, -1, 60, static_cast<int>(kRowTop + 5 * kRowHeight + kRowHeight / 2), 0);
  XTestFakeButtonEvent(display, 1, True, 0);
  XTestFakeButtonEvent(display, 1, False, 20);
  XFlush(display);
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
