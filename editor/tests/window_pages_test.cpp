// The window's pages over the editor: About with the installed packs and the maker's
// link, the tuner, the update check (waiting, a silent server, a failure) and the alert.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "editor/dialog_pages.h"
#include "editor/tests/editor_window_fixture.h"
#include "editor/tuner_page.h"
#include "editor/update_check.h"
#include "editor/velmor_editor.h"
#include "editor/web_link.h"
#include "platform/vstgui/option_menu.h"
#include "shell/velmor_plug.h"
#include "tests/support/https_test_server.h"

using namespace VSTGUI;
using editortest::EditorWindow;
using editortest::NoticeEditor;

namespace {

// Presses and releases the left button over the middle of `view`, through the frame.
void clickThroughFrame(VelmorEditor& e, CView* view) {
  const CRect r = view->getViewSize();
  CPoint where((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  // The view's rectangle is relative to its parent container, while the frame expects its own
  // coordinates, so the middle is converted in place first.
  view->localToFrame(where);
  // Each event gets its own copy, so a handler that changes its point cannot move the release away
  // from the press.
  CPoint down = where, up = where;
  e.getFrame()->onMouseDown(down, kLButton);
  e.getFrame()->onMouseUp(up, kLButton);
}

// The page's control of `tag` (its close button: 800).
CControl* pageControl(VelmorEditor& e, int32_t tag) {
  // With no page shown the modal view is null and the cast gives null too. Only the page's direct
  // children are searched, not views nested in them.
  auto* page = dynamic_cast<CViewContainer*>(e.getFrame()->getModalView());
  if (!page) return nullptr;
  for (int32_t i = 0; i < page->getNbViews(); ++i)
    if (auto* c = dynamic_cast<CControl*>(page->getView(i)); c && c->getTag() == tag) return c;
  return nullptr;
}

// The page drawn over the window, kept for a look (the test's temporary folder).
void savePage(VelmorEditor& e, const std::string& name) {
  CFrame* frame = e.getFrame();
  // Drawn again first, so that the back buffer holds the page's present state when it is saved.
  frame->redraw(true);
  EXPECT_TRUE(frame->getBackBuffer().savePng(::testing::TempDir() + "/page-" + name + ".png"));
}

TEST_F(EditorWindow, aboutFromTheMainMenuOpensThePageListingThePacksWithTheMakersLink) {
  installPacks();
  VelmorPlug& p = make();
  NoticeEditor& e = open(p);
  e.mainMenu()->choose(0);
  auto* about = dynamic_cast<AboutDialog*>(e.currentPage());
  ASSERT_NE(about, nullptr);
  // The page must be the frame's modal view as well as the editor's current page, since
  // pageControl() finds its buttons through the frame.
  EXPECT_EQ(e.getFrame()->getModalView(), e.pageView());
  std::vector<std::string> lines;
  // The lines of text are labels inside the scroll area's container; views of other kinds there
  // are skipped.
  CViewContainer* text = about->getTextArea()->getScrollContainer();
  for (int32_t i = 0; i < text->getNbViews(); ++i)
    if (auto* label = dynamic_cast<CTextLabel*>(text->getView(i))) lines.emplace_back(label->getText());
  // Stops the test here if the list is short, because fixed positions are read next.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "Plug-in version 2.1.4 [64-bit VST]");
  EXPECT_EQ(lines[1], "ADD-ON PRESET PACKS");
  // The pack is looked for at any position, as only the first two lines have a fixed place.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Test Pack version 2.0.0"), lines.end());
  CWebLink* link = about->getWebLink();
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->getViewSize(), CRect(433, 238, 545, 256));
  EXPECT_EQ(link->getUrl(), AboutDialog::kMakerWebSite);
  savePage(e, "about");
  // The close button's release closes the page.
  clickThroughFrame(e, pageControl(e, kPageCloseTag));
  EXPECT_EQ(e.currentPage(), nullptr);
  EXPECT_EQ(e.getFrame()->getModalView(), nullptr);
  e.close();
}

TEST_F(EditorWindow, theTunerButtonOpensTheTunerPageAndItsCloseButtonStopsTheEngineTuner) {
  installPacks();
  VelmorPlug& p = make();
  NoticeEditor& e = open(p);
  // Goes through the frame like a real click, so the button's place and the frame's mouse handling
  // are tested along with the page.
  clickThroughFrame(e, e.controlForTag(editortag::kTuner));
  auto* tuner = dynamic_cast<VelmorTunerDialog*>(e.currentPage());
  ASSERT_NE(tuner, nullptr);
  // Opening the page is what switches the engine's tuner on; no other call here does it.
  EXPECT_TRUE(p.isTunerActive());
  EXPECT_EQ(std::string(tuner->getFrequencyEdit()->getText()), "440.0");
  // A restored reference reaches the shown page: at once on this thread, at the next
  // idle from a host thread.
  p.setTunerReference(432.0f);
  p.refreshEditorTuner();
  EXPECT_EQ(std::string(tuner->getFrequencyEdit()->getText()), "432.0");
  p.setTunerReference(415.5f);
  // Joining at once means the request has been made before the next check, so the old text there
  // shows that the page was not changed from the other thread.
  std::thread([&] { p.refreshEditorTuner(); }).join();
  EXPECT_EQ(std::string(tuner->getFrequencyEdit()->getText()), "432.0");
  // The waiting 415.5 is taken over here, on the thread that owns the window.
  e.idle();
  EXPECT_EQ(std::string(tuner->getFrequencyEdit()->getText()), "415.5");
  savePage(e, "tuner");
  clickThroughFrame(e, pageControl(e, VelmorTunerDialog::kCloseTag));
  EXPECT_EQ(e.currentPage(), nullptr);
  EXPECT_FALSE(p.isTunerActive());
  // Closing the window with the page shown stops it too.
  clickThroughFrame(e, e.controlForTag(editortag::kTuner));
  ASSERT_NE(dynamic_cast<VelmorTunerDialog*>(e.currentPage()), nullptr);
  EXPECT_TRUE(p.isTunerActive());
  // No close button is pressed this time: closing the window has to end the page and the tuner
  // with it.
  e.close();
  EXPECT_FALSE(p.isTunerActive());
}

TEST_F(EditorWindow, checkForUpdatesShowsTheWaitingPageAndTheNextIdleRunsTheCheckOnce) {
  installPacks();
  testsupport::TestHttpsServer server;
  testsupport::ScopedEnv address{"VELMOR_UPDATE_SERVICE_URL", server.url("/update/check").c_str()};
  testsupport::ScopedEnv field{"VELMOR_UPDATE_LEADING_FIELD", "request=updatecheck"};
  testsupport::ScopedEnv ca{"VELMOR_UPDATE_CA_FILE", server.caFile().c_str()};
  VelmorPlug& p = make();
  NoticeEditor& e = open(p);
  // A newer product; every installed pack up to date.
  const size_t items = 1 + updatePackItems(presetLibrary().packData.packs).size();
  std::string reply = "<?xml version=\"1.0\"?><HR_ServerResponse result=\"HR_MULTI\" "
                      "url=\"https://www.velmor-audio.com/download/\">"
                      "<Response result=\"HR_UPDATE\" name=\"Velmor 2\" version=\"2.2.0\"/>";
  // Starts at 1 because the product's own response is already in the text. With two packs, items
  // is 3 and two HR_OK entries follow.
  for (size_t i = 1; i < items; ++i) reply += "<Response result=\"HR_OK\"/>";
  // Set before the menu entry is chosen, so the reply is ready whenever the request arrives.
  server.setReply({200, reply + "</HR_ServerResponse>", {{"Content-Type", "text/xml"}}});

  e.mainMenu()->choose(4);
  auto* check = dynamic_cast<CheckForUpdatesDialog*>(e.currentPage());
  ASSERT_NE(check, nullptr);
  EXPECT_EQ(check->outcome(), CheckForUpdatesDialog::Outcome::Waiting);
  EXPECT_EQ(std::string(check->statusLabel()->getText()), "Checking for updates...");
  savePage(e, "update-waiting");
  EXPECT_TRUE(server.requests().empty()) << "the check waits for the next idle";
  // The exchange runs beside the window's idle; the outcome shows at an idle after it.
  for (int i = 0; i < 3000 && check->outcome() == CheckForUpdatesDialog::Outcome::Waiting; ++i) {
    // Each round lets the window pick up a finished exchange, then pauses 10 ms, which limits the
    // wait to about 30 seconds.
    e.idle();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(check->outcome(), CheckForUpdatesDialog::Outcome::UpdatesListed);
  EXPECT_EQ(std::string(check->statusLabel()->getText()), "A new update is available:");
  // Only the product is listed: the packs' HR_OK entries add no lines.
  EXPECT_EQ(check->shownUpdateLines(), std::vector<std::string>{"Velmor 2 version 2.2.0"});
  ASSERT_NE(check->webImage(), nullptr);
  // The link's address is the url attribute of the reply's root element.
  EXPECT_EQ(check->webImage()->getUrl(), "https://www.velmor-audio.com/download/");
  savePage(e, "update-listed");
  // An idle after the outcome is shown must not start a second exchange.
  e.idle();
  EXPECT_EQ(server.requests().size(), 1u) << "one check per page";
  e.close();
}

// A server that takes the request and then says nothing: the window keeps idling with
// the waiting page instead of freezing for the transfer's time-out, and closing the page
// ends the exchange.
TEST_F(EditorWindow, aSilentUpdateServerNeverHoldsUpTheWindow) {
  installPacks();
  testsupport::TestHttpsServer server;
  testsupport::ScopedEnv address{"VELMOR_UPDATE_SERVICE_URL", server.url("/update/check").c_str()};
  testsupport::ScopedEnv ca{"VELMOR_UPDATE_CA_FILE", server.caFile().c_str()};
  server.setReply({200, "", {}, 120.0});
  VelmorPlug& p = make();
  NoticeEditor& e = open(p);
  e.mainMenu()->choose(4);
  auto* check = dynamic_cast<CheckForUpdatesDialog*>(e.currentPage());
  ASSERT_NE(check, nullptr);
  int idles = 0;
  // Runs until the request has reached the server, checking on each round that the page still
  // waits. An early error would therefore fail here and not pass for silence.
  for (; idles < 3000 && server.requests().empty(); ++idles) {
    e.idle();
    EXPECT_EQ(check->outcome(), CheckForUpdatesDialog::Outcome::Waiting);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(server.requests().size(), 1u) << "the request reached the server while the window idled";
  // More idles while the exchange is open: each has to return without waiting for the server, and
  // none may change the page.
  for (int i = 0; i < 20; ++i) e.idle();
  EXPECT_EQ(check->outcome(), CheckForUpdatesDialog::Outcome::Waiting);
  EXPECT_EQ(std::string(check->statusLabel()->getText()), "Checking for updates...");
  // The exchange is still unanswered here, so this also covers closing the window in the middle of
  // one.
  e.close();
}

TEST_F(EditorWindow, aFailedUpdateCheckShowsItsErrorAndTheProductsPageLink) {
  installPacks();
  // Nothing listens on port 1 of this machine.
  testsupport::ScopedEnv address{"VELMOR_UPDATE_SERVICE_URL", "https://127.0.0.1:1/update/check"};
  VelmorPlug& p = make();
  NoticeEditor& e = open(p);
  e.mainMenu()->choose(4);
  auto* check = dynamic_cast<CheckForUpdatesDialog*>(e.currentPage());
  ASSERT_NE(check, nullptr);
  // Ends as soon as the outcome changes, so a quickly refused connection costs only a few rounds;
  // the limit is again about 30 seconds.
  for (int i = 0; i < 3000 && check->outcome() == CheckForUpdatesDialog::Outcome::Waiting; ++i) {
    e.idle();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(check->outcome(), CheckForUpdatesDialog::Outcome::Error);
  EXPECT_EQ(std::string(check->statusLabel()->getText()), "Couldn't establish internet connection.");
  ASSERT_NE(check->webImage(), nullptr);
  // No reply means no address from the server, so the link falls back to the editor's constant.
  EXPECT_EQ(check->webImage()->getUrl(), EditorBase35::kProductsPage);
  savePage(e, "update-error");
  e.close();
}

TEST_F(EditorWindow, aNoticeOpensTheAlertPageThatItsOkButtonCloses) {
  installPacks();
  VelmorPlug& p = make();
  NoticeEditor& e = open(p);
  // Switched on before the state is restored, because the notice comes from that restore.
  e.alertPages = true;
  // The state names a preset called "Gone", which the library cannot find, and that leads to the
  // notice.
  const std::string state = "V 1\nPreset \"TST\" \"Gone\"\n";
  // The size counts the closing zero as well, hence the + 1.
  p.setChunk(const_cast<char*>(state.c_str()), static_cast<VstInt32>(state.size() + 1));
  // The page is looked for only after an idle, which gives the interface its turn following the
  // restore.
  e.idle();
  auto* alert = dynamic_cast<AlertDialog*>(e.currentPage());
  ASSERT_NE(alert, nullptr);
  // Guards the back() call below, which needs at least one notice.
  ASSERT_FALSE(e.notices.empty());
  EXPECT_EQ(alert->message(), e.notices.back());
  EXPECT_NE(alert->message().find("\"Gone\" was not found"), std::string::npos);
  savePage(e, "alert");
  // The alert's button has the same tag as the About page's close button, so the same lookup finds
  // it.
  clickThroughFrame(e, pageControl(e, kPageCloseTag));
  EXPECT_EQ(e.currentPage(), nullptr);
  e.close();
}

}  // namespace
