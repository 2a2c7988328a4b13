// The plug-in's editor in a real X11 window (run under xvfb-run): vsthost opens it, pumps
// its idle and takes a screenshot; the window has the editor's size and shows its
// pictures and text.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
  pclose(pipe);
  return out;
}

}  // namespace

TEST(GuiWindow, editorOpensInTheHostWindowAndDraws) {
  const std::string shot = ::testing::TempDir() + "/velmor-editor.png";
  std::remove(shot.c_str());
  const std::string out =
      run(std::string("'") + VELMOR_VSTHOST + "' '" + VELMOR_PLUGIN + "' --gui --seconds 0.5 --screenshot '" + shot + "'");
  EXPECT_NE(out.find("editor 740x460"), std::string::npos) << out;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, shot.c_str())) << out;
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
  ASSERT_EQ(image.width, 740u);
  ASSERT_EQ(image.height, 460u);
  auto at = [&](unsigned x, unsigned y) { return &rgb[(y * image.width + x) * 3]; };
  // Not the host window's black: the editor drew into its child window.
  const uint8_t* corner = at(5, 455);
  EXPECT_GT(corner[0] + corner[1] + corner[2], 30);
  // The product name's light text in the top left.
  int bright = 0;
  for (unsigned y = 8; y < 32; ++y)
    for (unsigned x = 16; x < 120; ++x)
      if (at(x, y)[0] > 180) ++bright;
  EXPECT_GT(bright, 20);
}
