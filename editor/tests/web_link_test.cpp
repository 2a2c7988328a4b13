// Web links: the scheme rule, the press-and-release rule and what is finally handed to
// xdg-open (a stand-in on PATH records its arguments).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "editor/editor_base.h"
#include "editor/web_link.h"
#include "tests/support/temp_folder.h"

using namespace VSTGUI;
using testsupport::ScopedEnv;
using testsupport::TempFolder;

namespace {

// Drives link views through their mouse handlers and reads back, from a log file, what the shell
// script found first on PATH was started with. The fixture writes that script into a temporary
// folder. The log is the only channel from the started process to the test, so the click tests
// poll for its lines instead of reading them once. The scheme and copy tests need no fixture. The
// editor declared here builds no views and is only handed to the links.
class TestEditor : public EditorBase35 {
 public:
  TestEditor() : EditorBase35(nullptr, 0) {}
  void buildView() override {}
};

struct Links : ::testing::Test {
  void SetUp() override {
    // Appending keeps the lines of earlier clicks, so counts add up within one test. Writing "$#"
    // as well shows whether the address arrived as a single argument.
    testsupport::writeFileText(folder / "xdg-open", "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> \"" + log + "\"\n");
    ::chmod((folder / "xdg-open").c_str(), 0755);
  }
  // The lines xdg-open was started with ("argument count|first argument"), once `count`
  // arrived or after a short wait.
  std::vector<std::string> opened(size_t count) {
    std::vector<std::string> lines;
    for (int i = 0; i < 100; ++i) {
      // The whole log is read again on each round, so the lines of the round before must go or
      // they would count twice.
      lines.clear();
      std::istringstream in(testsupport::readFileText(log));
      for (std::string line; std::getline(in, line);) lines.push_back(line);
      // With a count of 0 there is nothing to wait for, so ten pauses of 20 ms pass first, giving
      // an unwanted start time to show. Otherwise the wait ends after about two seconds, and the
      // caller gets whatever lines there are.
      if (lines.size() >= count && (count > 0 || i >= 10)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return lines;
  }

  // Declared first because the log path and PATH below are both built from it; members are
  // initialised in this order.
  TempFolder folder;
  std::string log = folder / "opened.log";
  ScopedEnv path{"PATH", (folder.path() + ":/usr/bin:/bin").c_str()};
  TestEditor editor;
  CPoint inside{15, 15}, outside{50, 50};
};

}  // namespace

TEST(WebLinkScheme, isAddedOnlyWhenThereIsNone) {
  const std::pair<std::string, std::string> cases[] = {
      {"www.velmor-audio.com/support", "https://www.velmor-audio.com/support"},
      {"localhost:8080/page", "https://localhost:8080/page"},
      {"https://www.velmor-audio.com/", "https://www.velmor-audio.com/"},
      {"http://www.velmor-audio.com/", "http://www.velmor-audio.com/"},
      {"mailto:support@velmor-audio.com", "mailto:support@velmor-audio.com"},
      {"ftp://files.example.com/a", "ftp://files.example.com/a"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(withLinkScheme(in), out) << in;
    // Applying the rule to its own result must change nothing, so an address can pass through it
    // more than once.
    EXPECT_EQ(withLinkScheme(withLinkScheme(in)), out) << in;
  }
}

TEST_F(Links, pressAndReleaseInsideOpensTheAddressOnceWithItsScheme) {
  CWebImage image(CRect(10, 10, 20, 20), nullptr, &editor, "www.velmor-audio.com/news");
  // The second round shows that a finished click leaves the image ready for the next one.
  for (int click = 0; click < 2; ++click) {
    image.onMouseDown(inside, kLButton);
    image.onMouseUp(inside, kLButton);
  }
  EXPECT_EQ(image.getUrl(), "https://www.velmor-audio.com/news");
  EXPECT_EQ(opened(2), (std::vector<std::string>{"1|https://www.velmor-audio.com/news",
                                                 "1|https://www.velmor-audio.com/news"}));
}

TEST_F(Links, leavingBeforeReleaseOrReleasingWithoutPressOpensNothing) {
  CWebImage image(CRect(10, 10, 20, 20), nullptr, &editor, "https://www.velmor-audio.com/");
  image.onMouseDown(inside, kLButton);
  // Leaving with the button held must cancel the press.
  image.onMouseMoved(outside, kLButton);
  image.onMouseUp(outside, kLButton);
  image.onMouseMoved(inside, 0);  // pressed elsewhere, released here
  image.onMouseUp(inside, kLButton);
  image.onMouseDown(inside, kRButton);  // not the left button
  image.onMouseUp(inside, kRButton);
  EXPECT_TRUE(opened(0).empty());
}

TEST_F(Links, textLinkOpensItsTextAndMailGoesToTheMailHandler) {
  CWebLink text(CRect(10, 10, 20, 20), "https://www.velmor-audio.com/a", &editor);
  // Without a separate address the shown text serves as one.
  EXPECT_EQ(text.getUrl(), "https://www.velmor-audio.com/a");
  text.onMouseDown(inside, kLButton);
  text.onMouseUp(inside, kLButton);
  EXPECT_EQ(opened(1).back(), "1|https://www.velmor-audio.com/a");

  CWebLink mail(CRect(10, 10, 20, 20), "Write to us", &editor, "mailto:support@velmor-audio.com");
  mail.onMouseDown(inside, kLButton);
  mail.onMouseUp(inside, kLButton);
  // The log still holds the first link's line, so the wait is for two and the newest is last.
  EXPECT_EQ(opened(2).back(), "1|mailto:support@velmor-audio.com");

  // A web address in the clear is not opened; the products page is shown instead.
  CWebLink plain(CRect(10, 10, 20, 20), "http://www.velmor-audio.com/a", &editor);
  plain.onMouseDown(inside, kLButton);
  plain.onMouseUp(inside, kLButton);
  EXPECT_EQ(opened(3).back(), std::string("1|") + EditorBase35::kProductsPage);

  CWebLink none(CRect(10, 10, 20, 20), nullptr, &editor);
  EXPECT_TRUE(none.getUrl().empty());
  none.onMouseDown(inside, kLButton);
  none.onMouseUp(inside, kLButton);
  EXPECT_EQ(opened(3).size(), 3u);
}

TEST(WebImage, copiesEveryFieldAndNamesItsTypes) {
  CWebImage image(CRect(1, 2, 3, 4), nullptr, nullptr, "https://a.example/");
  image.setTransparency(true);
  std::unique_ptr<CWebImage> copy(image.newCopy());
  EXPECT_EQ(copy->getUrl(), "https://a.example/");
  EXPECT_TRUE(copy->getTransparency());
  EXPECT_EQ(copy->getViewSize(), image.getViewSize());
  for (const char* type : {"CWebImage", "CCursorImage", "CControl", "CView"}) EXPECT_TRUE(image.isTypeOf(type)) << type;
  EXPECT_FALSE(image.isTypeOf("CWebLink"));
  // The pointer gives up the copy before forget() drops its reference; keeping it would destroy
  // the object twice.
  copy.release()->forget();
}
