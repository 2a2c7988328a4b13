// The update check page against a real HTTPS server on 127.0.0.1 (certificate signed by
// a test authority made for the test): the request body, every reply case's status
// text, TLS refusal, the time-out, and the waiting state's minimum on an injected clock.
#include <gtest/gtest.h>

#include <chrono>

#include "editor/controls/resizable_scroll_view.h"
#include "editor/update_check.h"
#include "editor/web_link.h"
#include "platform/vstgui/bitmap.h"
#include "platform/vstgui/param_display.h"
#include "shell/preset_pack.h"
#include "tests/support/https_test_server.h"

using namespace VSTGUI;
using testsupport::ScopedEnv;
using testsupport::TestHttpsServer;

namespace {

// The product is item 1, with the same version as the page's "2.1.4"; packs are numbered from 2.
// The text starts with & because the leading field stands before it.
const std::string kProductItem = "&platform=pc&multi=1&salt1=velmor2&version1=2.1.4&type1=SOFTWARE";

TestHttpsServer::Reply xml(const std::string& body, int status = 200) {
  return TestHttpsServer::Reply{status, body, {{"Content-Type", "text/xml"}}};
}

// Attributes and children go in verbatim, so callers must pass quoted and well-formed pieces. The
// check expects a child for the product and then one for each pack, in that order.
std::string responses(const std::string& rootAttributes, const std::vector<std::string>& children) {
  std::string out = "<?xml version=\"1.0\"?><HR_ServerResponse " + rootAttributes + ">";
  for (const std::string& c : children) out += c;
  return out + "</HR_ServerResponse>";
}

// Builds the page without a frame and gives it a sleep that only adds up, so no test really waits
// there. The page's clock stays the default unless a test sets it. The view isn't handed to a
// frame, so the destructor gives back its reference, while the page member is still alive.
struct Page {
  explicit Page(const std::vector<UpdatePackItem>& packs = {}) {
    page.setPackItems(packs);
    page.setSleep([this](uint64_t ms) { slept += ms; });
    view = page.createView(CRect(0, 0, 740, 460), nullptr, nullptr);
  }
  ~Page() { view->forget(); }
  std::string status() const { return page.statusLabel()->getText(); }

  CheckForUpdatesDialog page{nullptr, nullptr, "2.1.4"};
  CView* view = nullptr;
  uint64_t slept = 0;
};

// The order of the members matters: the server must exist first, since the variables below take
// its address and its certificate file. They have to be set before runUpdateCheck, which finds the
// service through them.
struct UpdateCheck : ::testing::Test {
  explicit UpdateCheck(TestHttpsServer::Certificate kind = TestHttpsServer::Certificate::SignedByTestCa)
      : server(kind) {}
  TestHttpsServer server;
  ScopedEnv address{"VELMOR_UPDATE_SERVICE_URL", server.url("/update/check").c_str()};
  ScopedEnv field{"VELMOR_UPDATE_LEADING_FIELD", "request=updatecheck"};
  ScopedEnv ca{"VELMOR_UPDATE_CA_FILE", server.caFile().c_str()};
};

}  // namespace

TEST_F(UpdateCheck, postsTheProductThenEachPackWithEscapedIdsAndPackedVersions) {
  // One reply child for the product and one for each of the two packs; another count would be an
  // error.
  server.setReply(xml(responses("result=\"HR_MULTI\"", {"<Response result=\"HR_OK\"/>", "<Response result=\"HR_OK\"/>",
                                                        "<Response result=\"HR_OK\"/>"})));
  // Versions hold one byte a part, written in decimal: 0x020103 is sent as 2.1.3 and 0x0A0000 as
  // 10.0.0. In the id the space and the & are escaped, so that the & can't start a new field.
  Page p({{"QPK-Tape Pack&1", 0x020103}, {"MQPK-Big", 0x0A0000}});
  p.page.runUpdateCheck();
  EXPECT_EQ(p.status(), "Velmor 2 and all preset packs are up to date!");
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].path, "/update/check");
  EXPECT_EQ(requests[0].body, "request=updatecheck" + kProductItem +
                                  "&salt2=QPK-Tape%20Pack%261&version2=2.1.3&type2=SOUNDLIB"
                                  "&salt3=MQPK-Big&version3=10.0.0&type3=SOUNDLIB");
}

TEST(UpdatePackItems, leaveOutTestPacksAndKeepListOrder) {
  PresetPack a("", "Alpha"), test("", "Beta"), c("", "Gamma");
  test.isTestPack = true;
  c.version = 0x010203;
  const auto items = updatePackItems({&a, &test, &c});
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].id, a.getIdString());
  EXPECT_EQ(items[1].id, c.getIdString());
  EXPECT_EQ(items[1].version, 0x010203u);
}

TEST_F(UpdateCheck, everyReplyGivesItsStatusText) {
  const std::string ok = "<Response result=\"HR_OK\"/>";
  struct Case {
    const char* what;
    TestHttpsServer::Reply reply;
    size_t packs;
    std::string status;
    CheckForUpdatesDialog::Outcome outcome;
  };
  using O = CheckForUpdatesDialog::Outcome;
  // The reply must hold packs + 1 children. A product error fails the check for child 1 but is
  // passed over for a pack, so child 2 with it still gives "up to date". The 404 and 500 rows
  // carry a good body, which shows that the HTTP status decides first, and the redirect is not
  // followed.
  const std::vector<Case> cases = {
      {"all ok, no packs", xml(responses("result=\"HR_MULTI\"", {ok})), 0, "You have the latest version of Velmor 2.",
       O::UpToDate},
      {"one child too many", xml(responses("result=\"HR_MULTI\"", {ok, ok})), 0,
       "Internal error - unknown server response.", O::Error},
      {"root input error", xml(responses("result=\"HR_INPUT_ERROR\"", {ok})), 0, "Internal error. Server returned error.",
       O::Error},
      {"root named otherwise", xml("<Other result=\"HR_MULTI\"><Response result=\"HR_OK\"/></Other>"), 0,
       "Unknown error response from server.", O::Error},
      {"not xml", xml("HR_MULTI"), 0, "Unknown error response from server.", O::Error},
      {"child 1 product error", xml(responses("result=\"HR_MULTI\"", {"<Response result=\"HR_PRODUCT_ERROR\"/>"})), 0,
       "Internal error. Server returned error.", O::Error},
      {"child 1 unknown result", xml(responses("result=\"HR_MULTI\"", {"<Response result=\"HR_WHAT\"/>"})), 0,
       "Unknown error response from server.", O::Error},
      {"child 1 misnamed", xml(responses("result=\"HR_MULTI\"", {"<Answer result=\"HR_OK\"/>"})), 0,
       "Internal error - unknown server response.", O::Error},
      {"child 2 product error", xml(responses("result=\"HR_MULTI\"", {ok, "<Response result=\"HR_PRODUCT_ERROR\"/>"})), 1,
       "Velmor 2 and all preset packs are up to date!", O::UpToDate},
      {"not found", xml(responses("result=\"HR_MULTI\"", {ok}), 404), 0, "Internal server error.", O::Error},
      {"server error", xml(responses("result=\"HR_MULTI\"", {ok}), 500), 0, "Internal server error.", O::Error},
      {"redirect", TestHttpsServer::Reply{302, "", {{"Location", server.url("/elsewhere")}}}, 0,
       "Internal server error.", O::Error},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    server.setReply(c.reply);
    Page p(std::vector<UpdatePackItem>(c.packs, UpdatePackItem{"QPK-P", 0x10000}));
    p.page.runUpdateCheck();
    EXPECT_EQ(p.status(), c.status);
    EXPECT_EQ(p.page.outcome(), c.outcome);
    if (c.outcome == O::Error) {
      // An error never lists updates and offers the products page.
      EXPECT_EQ(p.page.updateList(), nullptr);
      ASSERT_NE(p.page.webImage(), nullptr);
      EXPECT_EQ(p.page.webImage()->getUrl(), EditorBase35::kProductsPage);
      EXPECT_EQ(p.page.statusLabel()->getViewSize().top, 222);
      EXPECT_EQ(p.page.statusLabel()->getViewSize().bottom, 238);
      EXPECT_EQ(p.page.webImage()->getViewSize().left, p.page.statusLabel()->getViewSize().left);
    }
  }
}

TEST_F(UpdateCheck, updatesAreListedUnderTheirHeadingWithASafeDownloadLink) {
  const std::string update1 = "<Response result=\"HR_UPDATE\" name=\"Velmor 2\" version=\"2.2.0\"/>";
  // No version attribute: the line then shows the name alone.
  const std::string update2 = "<Response result=\"HR_UPDATE\" name=\"Tape Pack\"/>";
  struct Case {
    std::string rootUrl;
    std::string opened;
  };
  // Only the https address is used as the link; a file or http address and an empty one fall back
  // to the products page, so a reply can't make the page open a local program.
  for (const Case& c : {Case{"https://dl.example.com/velmor", "https://dl.example.com/velmor"},
                        Case{"file:///bin/sh", EditorBase35::kProductsPage},
                        Case{"http://dl.example.com/velmor", EditorBase35::kProductsPage},
                        Case{"", EditorBase35::kProductsPage}}) {
    SCOPED_TRACE(c.rootUrl);
    server.setReply(xml(responses("result=\"HR_MULTI\" url=\"" + c.rootUrl + "\"", {update1, update2})));
    Page p({{"QPK-Tape", 0x10000}});
    p.page.runUpdateCheck();
    EXPECT_EQ(p.page.outcome(), CheckForUpdatesDialog::Outcome::UpdatesListed);
    EXPECT_EQ(p.status(), "New updates are available:");
    EXPECT_EQ(p.page.shownUpdateLines(), (std::vector<std::string>{"Velmor 2 version 2.2.0", "Tape Pack"}));
    ASSERT_NE(p.page.webImage(), nullptr);
    EXPECT_EQ(p.page.webImage()->getUrl(), c.opened);
    // The list's content ends at its last line: (2, 18)-(.., 33).
    EXPECT_EQ(p.page.updateList()->getContainerSize().bottom, 33);
  }

  // One update gives the singular heading; with no packs, one child is the right count.
  server.setReply(xml(responses("result=\"HR_MULTI\"", {update1})));
  Page one;
  one.page.runUpdateCheck();
  EXPECT_EQ(one.status(), "A new update is available:");
}

TEST_F(UpdateCheck, onlyHttpsToTheServiceIsSpoken) {
  // Replaces the fixture's address by plain http to the same port, so the server's counter would
  // show any attempt; 0 connections means the refusal comes before connecting.
  ScopedEnv plain("VELMOR_UPDATE_SERVICE_URL", ("http://127.0.0.1:" + std::to_string(server.port()) + "/u").c_str());
  Page p;
  p.page.runUpdateCheck();
  EXPECT_EQ(p.status(), "Couldn't initialize internet connection.");
  EXPECT_EQ(server.connections(), 0);
}

namespace {
struct RogueUpdateCheck : UpdateCheck {
  RogueUpdateCheck() : UpdateCheck(TestHttpsServer::Certificate::SelfSigned) {}
};
}  // namespace

TEST_F(RogueUpdateCheck, certificateTheTrustedAuthorityDidNotSignIsRefused) {
  // The reply itself is a good one, so nothing but the certificate can make the check fail.
  server.setReply(xml(responses("result=\"HR_MULTI\"", {"<Response result=\"HR_OK\"/>"})));
  Page p;
  p.page.runUpdateCheck();
  EXPECT_EQ(p.status(), "Couldn't establish internet connection.");
  EXPECT_TRUE(server.requests().empty());
  // One connection but no request: the refusal falls in the TLS handshake, before the body with
  // the pack ids is sent.
  EXPECT_EQ(server.connections(), 1);
}

TEST_F(UpdateCheck, stalledServiceEndsInTheTimeoutText) {
  auto stalled = xml(responses("result=\"HR_MULTI\"", {"<Response result=\"HR_OK\"/>"}));
  // Longer than both the 1 s time-out and the 2.5 s bound below, so waiting for the reply would
  // fail the test.
  stalled.delaySeconds = 4;
  server.setReply(stalled);
  Page p;
  p.page.setTimeoutSeconds(1);
  const auto start = std::chrono::steady_clock::now();
  p.page.runUpdateCheck();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(p.status(), "Connection timeout reached.");
  EXPECT_LT(seconds, 1.5 + 1.0);  // the time-out plus the half second, with room for a busy machine
}

TEST_F(UpdateCheck, waitingStateLastsAtLeastItsMinimumAndNeverLonger) {
  server.setReply(xml(responses("result=\"HR_MULTI\"", {"<Response result=\"HR_OK\"/>"})));
  struct Case {
    uint64_t took, sleep;
  };
  // The sleep fills up to 500 ms: 100 taken leaves 400, 499 leaves 1. From 500 on it must be 0; a
  // bare unsigned 500 - 25000 would wrap to a huge wait.
  for (const Case& c : {Case{100, 400}, Case{0, 500}, Case{499, 1}, Case{500, 0}, Case{25000, 0}}) {
    SCOPED_TRACE(c.took);
    Page p;
    // The first reading gives the start and the second the end; the index stops at the last entry,
    // so further readings repeat the end time.
    std::vector<uint64_t> times = {10000, 10000 + c.took};
    size_t next = 0;
    p.page.setClock([&] { return times[std::min(next++, times.size() - 1)]; });
    p.page.runUpdateCheck();
    EXPECT_EQ(p.slept, c.sleep);
  }
}

TEST(UpdateCheckLayout, statusIconAndTextAreCentredInTheBand) {
  Page p;
  // A status text of 20 characters with a 32-pixel icon: icon at 316, text from 357.
  CBitmap* icon = new CBitmap(32, 20);
  p.page.statusIcon()->setBackground(icon);
  // Drops the creator's reference; the icon view holds its own.
  icon->forget();
  p.page.statusLabel()->setText("12345678901234567890");
  p.page.centreStatus();
  // The icon ends at 348 and the text starts 9 pixels after it, at 357.
  EXPECT_EQ(p.page.statusIcon()->getViewSize().left, 316);
  EXPECT_EQ(p.page.statusIcon()->getViewSize().right, 348);
  EXPECT_EQ(p.page.statusLabel()->getViewSize().left, 357);
  EXPECT_EQ(p.page.statusLabel()->getViewSize().right, 598);
  EXPECT_EQ(p.status(), "12345678901234567890");
}

TEST(UpdateCheckPage, closeButtonClosesAndNothingElseDoes) {
  Page p;
  // A plain control will do, as valueChanged goes by the tag and the value: 0, the release, closes
  // with 2, and the press returns 0.
  CControl close(CRect(0, 0, 1, 1), nullptr, CheckForUpdatesDialog::kCloseTag);
  close.setValue(0);
  EXPECT_EQ(p.page.valueChanged(&close), 2);
  close.setValue(1);
  EXPECT_EQ(p.page.valueChanged(&close), 0);
  CControl other(CRect(0, 0, 1, 1), nullptr, 801);
  EXPECT_EQ(p.page.valueChanged(&other), 0);
  EXPECT_EQ(p.status(), "Checking for updates...");
}
