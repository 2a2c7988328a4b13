// The older new-version check against a real HTTPS server on 127.0.0.1 (a test authority
// signed its certificate): the request's fields in the POST body, the reply's cases, the
// refused links and transports, the next-check-time rules on an injected clock, and the
// prompt's real windows under a bare X server with their buttons, keys and texts.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <map>

#include "framework/plugin/legacy/legacy_update_server.h"
#include "framework/plugin/rpc/castrell_server.h"
#include "tests/support/https_test_server.h"
#include "tests/support/x11_atoms.h"

using rk::CastrellServer;
using rk::legacy::UpdateServer;
using testsupport::ScopedEnv;
using testsupport::TempFolder;
using testsupport::TestHttpsServer;
using Reply = TestHttpsServer::Reply;

namespace {

// Milliseconds, as the one-day delay of 86400000 shows. Tests that install fakeNow() see time
// stand still at this value, so exact comparisons hold.
int64_t g_now = 0;
int64_t fakeNow() { return g_now; }

Reply xml(const std::string& body) { return Reply{200, body, {{"Content-Type", "text/xml"}}}; }

// The form fields of a request body, in order.
std::vector<std::pair<juce::String, juce::String>> formFields(const std::string& body) {
  // Splitting comes before unescaping, so an escaped "&" or "=" inside a value can't be taken for
  // a separator. removeEscapeChars() turns a bare "+" into a space; a token such as tok+/=
  // therefore only survives if the sender escaped its plus sign.
  std::vector<std::pair<juce::String, juce::String>> out;
  for (const auto& field : juce::StringArray::fromTokens(juce::String(body), "&", "")) {
    out.emplace_back(juce::URL::removeEscapeChars(field.upToFirstOccurrenceOf("=", false, false)),
                     juce::URL::removeEscapeChars(field.fromFirstOccurrenceOf("=", false, false)));
  }
  return out;
}

// Members are built in the order of declaration, and the server must come first: both environment
// variables and the updater take their port, file or address from it.
struct LegacyUpdate : ::testing::Test {
  explicit LegacyUpdate(TestHttpsServer::Certificate kind = TestHttpsServer::Certificate::SignedByTestCa)
      : server(kind) {}
  // Only sets the time. A test that depends on it must also call
  // CastrellServer::setClock(fakeNow).
  void SetUp() override { g_now = 1700000000000; }
  // The clock is set through a static call and outlives the fixture, so it is reset here even for
  // tests that left it alone.
  void TearDown() override { CastrellServer::setClock(nullptr); }
  std::string origin() const { return "https://127.0.0.1:" + std::to_string(server.port()); }
  // Builds a link with the same host and port as the test server, the kind that the reply tests
  // expect to be accepted.
  juce::String firmLink(const std::string& path) const { return origin() + path; }
  // Passes whole paths for the plugin and the host so that the request test can see the folders
  // being dropped, and a token whose characters all need escaping in a form body.
  bool check(juce::URL& url, juce::String* log, juce::String& error) {
    return updates.checkNewVersion(7, "1.2.3", true, false, "Linux", "/home/someone/.vst/Velmor.so",
                                   "/opt/Some Host/bin/host", true, "tok+/=", url, log, &error);
  }

  juce::ScopedJuceInitialiser_GUI gui;
  TestHttpsServer server;
  ScopedEnv host{"VELMOR_CASTRELL_HOST", ("127.0.0.1:" + std::to_string(server.port())).c_str()};
  ScopedEnv ca{"VELMOR_CASTRELL_CA_FILE", server.caFile().c_str()};
  UpdateServer updates{juce::URL(juce::String(server.url("/legacy/update.php")))};
};

}  // namespace

TEST_F(LegacyUpdate, requestIsOnePostWithItsFieldsInTheBodyInOrderAndFileNamesOnly) {
  server.setReply(xml("<r c=\"0\" e=\"none\"/>"));
  juce::URL url;
  juce::String error;
  EXPECT_FALSE(check(url, nullptr, error));
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  // Nothing in the address: the token and the names travel only in the body.
  EXPECT_EQ(requests[0].path, "/legacy/update.php");
  // Vector equality makes the order count as well as the contents. Flags travel as 1 or 0, and
  // /opt/Some Host/bin/host shrinks to host, so neither the user's folder nor the space in the
  // path is sent.
  const std::vector<std::pair<juce::String, juce::String>> expected = {
      {"m", "cnv"}, {"i", "7"},        {"v", "1.2.3"},   {"w", "1"}, {"b", "0"},
      {"os", "Linux"}, {"pp", "Velmor.so"}, {"hp", "host"}, {"a", "1"}, {"rt", "tok+/="}};
  EXPECT_EQ(formFields(requests[0].body), expected);
}

// Each row lists the replies to serve, in order, and the result to expect. The requests column
// counts that row alone: 1 for the check, 2 when the change log is fetched as well. A dropped
// connection also counts 1, so the POST isn't repeated.
TEST_F(LegacyUpdate, replyCasesGiveTheirResultErrorLinkAndChangeLog) {
  struct Case {
    const char* name;
    std::vector<Reply> replies;
    bool offered;
    juce::String error, link, log;
    size_t requests;
  };
  const juce::String dl = firmLink("/download/2.0"), logLink = firmLink("/log.txt");
  // 100 bytes over the limit, so the expected log is a strict prefix and a missing cap would show.
  const std::string bigLog(CastrellServer::kMaxChangelogBytes + 100, 'x');
  const std::vector<Case> cases = {
      {"server says no", {xml("<r c=\"0\" e=\"Your version is current\"/>")}, false, "Your version is current", "", "", 1},
      {"no message", {xml("<r c=\"false\"/>")}, false, "", "", "", 1},
      {"wrong root", {xml("<reply c=\"1\" u=\"" + dl.toStdString() + "\"/>")}, false,
       "Procedure error, contact Castrell", "", "", 1},
      {"malformed", {xml("<r c=\"1\" u=")}, false, "Connection error", "", "", 1},
      {"empty", {xml("")}, false, "Connection error", "", "", 1},
      {"server failure", {Reply{500, "<r c=\"1\"/>", {}}}, false, "Connection error", "", "", 1},
      {"dropped", {Reply{200, "", {}, 0, true}}, false, "Connection error", "", "", 1},
      {"offer without log", {xml("<r c=\"1\" u=\"" + dl.toStdString() + "\"/>")}, true, "", dl, "", 1},
      {"offer with log",
       {xml("<r c=\"1\" u=\"" + dl.toStdString() + "\" log=\"" + logLink.toStdString() + "\"/>"),
        Reply{200, "Fixed <b>things</b>", {}}},
       true, "", dl, "Fixed <b>things</b>", 2},
      {"log is capped",
       {xml("<r c=\"1\" u=\"" + dl.toStdString() + "\" log=\"" + logLink.toStdString() + "\"/>"),
        Reply{200, bigLog, {}}},
       true, "", dl, juce::String(bigLog.substr(0, CastrellServer::kMaxChangelogBytes)), 2},
      {"log elsewhere is not fetched",
       {xml("<r c=\"1\" u=\"" + dl.toStdString() + "\" log=\"https://elsewhere.example/log.txt\"/>")}, true, "", dl,
       "", 1},
      {"plain http log is not fetched",
       {xml("<r c=\"1\" u=\"" + dl.toStdString() + "\" log=\"http://127.0.0.1:" + std::to_string(server.port()) +
            "/log.txt\"/>")},
       true, "", dl, "", 1},
      {"download elsewhere is refused",
       {xml("<r c=\"1\" u=\"https://elsewhere.example/download\"/>")}, false, "Procedure error, contact Castrell", "",
       "", 1},
      {"download over http is refused",
       {xml("<r c=\"1\" u=\"http://127.0.0.1:" + std::to_string(server.port()) + "/download\"/>")}, false,
       "Procedure error, contact Castrell", "", "", 1},
      {"download as a file is refused", {xml("<r c=\"1\" u=\"file:///usr/bin/xterm\"/>")}, false,
       "Procedure error, contact Castrell", "", "", 1},
  };
  // The server keeps its requests across rows, so each count is measured from the total reached by
  // the rows before.
  size_t seen = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.setReplies(c.replies);
    juce::URL url;
    // Starts with a marker because an offer without a fetched log must overwrite it with an empty
    // string, not leave the caller's old text.
    juce::String log = "unchanged", error;
    EXPECT_EQ(check(url, &log, error), c.offered);
    if (c.offered) {
      EXPECT_EQ(url.toString(true), c.link);
      EXPECT_EQ(log, c.log);
    } else {
      EXPECT_EQ(error, c.error);
      // A refused link must not reach the caller, even though the reply itself said that a new
      // version exists.
      EXPECT_TRUE(url.isEmpty());
    }
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), seen + c.requests);
    // The second request is the change log, fetched with GET from the path named in the reply.
    if (c.requests == 2) {
      EXPECT_EQ(requests.back().method, "GET");
      EXPECT_EQ(requests.back().path, "/log.txt");
    }
    seen = requests.size();
  }
}

TEST_F(LegacyUpdate, onlyHttpsIsSpoken) {
  // Uses the live server's port, so a client that did try plain HTTP would find something
  // listening there.
  UpdateServer plain(juce::URL("http://127.0.0.1:" + juce::String(server.port()) + "/legacy/update.php"));
  juce::URL url;
  juce::String error;
  EXPECT_FALSE(plain.checkNewVersion(7, "1", true, true, "Linux", "a", "b", false, "", url, nullptr, &error));
  EXPECT_EQ(error, "Connection error");
  // The error text alone would also fit a failed handshake. Zero connections shows that the
  // address was turned down before any socket was opened.
  EXPECT_EQ(server.connections(), 0);
}

namespace {
// Changes only the certificate, so a different outcome from the other tests is due to trust alone.
struct LegacyUpdateSelfSigned : LegacyUpdate {
  LegacyUpdateSelfSigned() : LegacyUpdate(TestHttpsServer::Certificate::SelfSigned) {}
};
}  // namespace

TEST_F(LegacyUpdateSelfSigned, anUnverifiedCertificateIsAConnectionError) {
  // The reply would be a valid offer, so the check can only fail because of the certificate.
  server.setReply(xml("<r c=\"1\" u=\"" + firmLink("/dl").toStdString() + "\"/>"));
  juce::URL url;
  juce::String error;
  EXPECT_FALSE(check(url, nullptr, error));
  EXPECT_EQ(error, "Connection error");
  // The connection ends before the POST is sent, so the token in its body never reaches a server
  // that couldn't prove itself.
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(LegacyUpdate, nextCheckTimeDecidesWhetherTheServerIsAsked) {
  CastrellServer::setClock(fakeNow);
  server.setReply(xml("<r c=\"0\" e=\"current\"/>"));
  int open = 0;
  juce::MemoryBlock noToken;
  // Here requests is a running total over the rows, not a count for each: it stays 0 for the two
  // rows that ask nothing, then grows to 1 and 2.
  struct Case {
    int64_t next;
    int64_t returned;
    size_t requests;
  };
  // One millisecond ahead and "never again" ask nothing and answer the time; due or
  // past times ask, and a failed check answers 0 and keeps the time.
  const std::vector<Case> cases = {{g_now + 1, g_now, 0}, {-1, g_now, 0}, {g_now, 0, 1}, {g_now - 5000, 0, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.next);
    int64_t next = c.next;
    // The null parent and look-and-feel are enough because no row gets as far as a window, which
    // the last two expectations confirm.
    EXPECT_EQ(updates.runNewVersionCheck(nullptr, 7, "1.0", next, false, noToken, nullptr, open), c.returned);
    EXPECT_EQ(next, c.next);
    EXPECT_EQ(server.requests().size(), c.requests);
    EXPECT_EQ(open, 0);
    EXPECT_EQ(juce::Component::getCurrentlyModalComponent(), nullptr);
  }
}

TEST_F(LegacyUpdate, theTokenIsTheBlocksBase64CutTo255Characters) {
  CastrellServer::setClock(fakeNow);
  server.setReply(xml("<r c=\"0\"/>"));
  int open = 0;
  juce::MemoryBlock block;
  // Three 0xfb bytes encode to +/v7, so 300 bytes give 400 characters, well over the limit of 255.
  // Both + and / also have to survive the form encoding.
  for (int i = 0; i < 300; ++i) block.append("\xfb", 1);
  // Zero is long past, so the check is due. It stays zero after the refusal, which is why the
  // second call asks the server again.
  int64_t next = 0;
  updates.runNewVersionCheck(nullptr, 9, "3.1", next, true, block, nullptr, open);
  juce::MemoryBlock none;
  updates.runNewVersionCheck(nullptr, 9, "3.1", next, true, none, nullptr, open);
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  std::map<juce::String, juce::String> first, second;
  for (const auto& [k, v] : formFields(requests[0].body)) first[k] = v;
  for (const auto& [k, v] : formFields(requests[1].body)) second[k] = v;
  // 64 groups of four make 256 characters; the cut removes the last one.
  EXPECT_EQ(first["rt"], juce::String::repeatedString("+/v7", 64).substring(0, 255));
  EXPECT_EQ(second["rt"], "");
  EXPECT_EQ(first["w"], "1");
  EXPECT_EQ(first["b"], "1");
  EXPECT_EQ(first["a"], "1");
  EXPECT_EQ(first["i"], "9");
  EXPECT_EQ(first["v"], "3.1");
  EXPECT_EQ(first["os"], CastrellServer::operatingSystemName());
  // No paths were passed to this call, so the updater finds the module and host names itself,
  // again without folders.
  EXPECT_EQ(first["pp"], CastrellServer::moduleFileName());
  EXPECT_FALSE(first["pp"].containsChar('/'));
  EXPECT_EQ(first["hp"], CastrellServer::hostFileName());
  EXPECT_FALSE(first["hp"].containsChar('/'));
}

// ---- the prompt's real windows

namespace {

// Copied out while the window is up, since the script's next step may close it. openDialogs is the
// caller's counter as it stood at that moment.
struct SeenWindow {
  juce::String title, message, text;
  juce::StringArray buttons;
  int openDialogs = 0;
};

// Each time a new modal alert window is up, notes what it shows and acts on it with the
// next step of the script: the caption of a button to click, or "<return>"/"<escape>".
struct ModalScript : juce::Timer {
  ModalScript(std::vector<juce::String> steps, const int* openDialogs) : steps_(std::move(steps)), open_(openDialogs) {
    // Must be running before the check starts: that call doesn't return until its windows are
    // closed, and only these timer callbacks, delivered while it waits, can press anything.
    startTimer(30);
  }
  void timerCallback() override {
    auto* window = dynamic_cast<juce::AlertWindow*>(juce::Component::getCurrentlyModalComponent());
    // A window stays modal over many ticks. Skipping the one already handled gives each window
    // exactly one step of the script.
    if (!window || window == last_.getComponent()) return;
    last_ = window;
    SeenWindow s;
    s.title = window->getName();
    // JUCE keeps the message only in the accessible description, "<title>. <message>".
    s.message = window->getDescription().fromFirstOccurrenceOf(s.title + ". ", false, false);
    s.openDialogs = *open_;
    for (auto* child : window->getChildren()) {
      if (auto* b = dynamic_cast<juce::TextButton*>(child)) s.buttons.add(b->getButtonText());
      if (auto* e = dynamic_cast<juce::TextEditor*>(child)) s.text = e->getText();
    }
    // Both pictures depend on how many windows were recorded before this one, so they have to be
    // taken before push_back() below.
    if (!snapshotPath.isEmpty() && seen.empty())
      writePng(window, snapshotPath);
    if (!snapshotPath2.isEmpty() && seen.size() == 1) writePng(window, snapshotPath2);
    seen.push_back(s);
    // An unplanned window is closed here, as the check would otherwise wait on it. It has already
    // been recorded, so the tests' window count fails.
    if (step_ >= steps_.size()) {
      window->exitModalState(-99);
      return;
    }
    const juce::String action = steps_[step_++];
    // keyPressed() is public in Component but not in AlertWindow, hence the call through the base
    // class.
    juce::Component* asComponent = window;
    if (action == "<return>") {
      asComponent->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    } else if (action == "<escape>") {
      asComponent->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
    } else {
      // The step must equal the button's whole caption. With no match nothing is pressed, and
      // later ticks skip this window.
      for (auto* child : window->getChildren())
        if (auto* b = dynamic_cast<juce::TextButton*>(child); b && b->getButtonText() == action) b->triggerClick();
    }
  }
  static void writePng(juce::Component* c, const juce::String& path) {
    const juce::Image image = c->createComponentSnapshot(c->getLocalBounds());
    juce::File file(path);
    // A JUCE FileOutputStream continues at the end of an existing file, so an old picture has to
    // be deleted first.
    file.deleteFile();
    juce::FileOutputStream out(file);
    juce::PNGImageFormat().writeImageToStream(image, out);
  }

  std::vector<SeenWindow> seen;
  // An empty path means that no picture is taken.
  juce::String snapshotPath, snapshotPath2;

 private:
  std::vector<juce::String> steps_;
  // Points at the counter that the check itself changes, so each tick reads its current value.
  const int* open_;
  size_t step_ = 0;
  // Null once that window is gone, so a new one at the same address counts as new.
  juce::Component::SafePointer<juce::Component> last_;
};

// Adds what a real prompt needs: a display, a fake link opener, a parent component and a
// look-and-feel. openDialogs is shared by the check, which counts in it, and the script, which
// reads it.
struct LegacyUpdatePrompt : LegacyUpdate {
  void SetUp() override {
    LegacyUpdate::SetUp();
    // Skipping in SetUp() also keeps the test body from running, so no prompt is attempted without
    // a display.
    if (!velmor::test::prepareX11ForJuceWindows()) GTEST_SKIP() << "needs a display (run under xvfb-run)";
    CastrellServer::setClock(fakeNow);
    // A stand-in for the desktop's opener that notes what it was asked to open.
    testsupport::writeFileText(folder / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"" +
                                                        (folder / "opened.log") + "\"\n");
    ::chmod((folder / "xdg-open").c_str(), 0755);
    // The folder comes first in the search path, so the script written above is found before a
    // real xdg-open.
    path = std::make_unique<ScopedEnv>("PATH", (folder.path() + ":/usr/bin:/bin").c_str());
  }
  // The opener is a separate process and may write its line after the check has returned. This
  // polls up to 100 times at 20 ms, about two seconds, and returns an empty string if nothing
  // came. The script appends, so a link opened twice would give two lines.
  std::string opened() {
    std::string log;
    for (int i = 0; i < 100 && log.empty(); ++i) {
      juce::Thread::sleep(20);
      log = testsupport::readFileText(folder / "opened.log");
    }
    return log;
  }
  // With a log, the first reply answers the POST and the second the GET that follows it. The
  // markup in the text lets a test check that it is displayed literally.
  void offer(bool withLog) {
    const std::string dl = origin() + "/download/2.0";
    if (withLog)
      server.setReplies({xml("<r c=\"1\" u=\"" + dl + "\" log=\"" + origin() + "/log.txt\"/>"),
                         Reply{200, "2.0: faster\n<script>not run</script>", {}}});
    else
      server.setReply(xml("<r c=\"1\" u=\"" + dl + "\"/>"));
  }
  // Runs one due check through the script; the windows it saw.
  std::vector<SeenWindow> run(const std::vector<juce::String>& steps, int64_t& next, const juce::String& shot1 = {},
                              const juce::String& shot2 = {}) {
    ModalScript script(steps, &openDialogs);
    script.snapshotPath = shot1;
    script.snapshotPath2 = shot2;
    juce::MemoryBlock token("abc", 3);
    // The result is 0 whichever button was used; the user's choice shows only in next, which the
    // call may change, and in the opened link.
    EXPECT_EQ(updates.runNewVersionCheck(&parent, 7, "1.0", next, false, token, &lookAndFeel, openDialogs), 0);
    EXPECT_EQ(openDialogs, 0);
    return script.seen;
  }

  TempFolder folder;
  std::unique_ptr<ScopedEnv> path;
  juce::Component parent{"parent"};
  juce::LookAndFeel_V4 lookAndFeel;
  int openDialogs = 0;
};

// StringArray comparison respects order, so these also fix the order of the buttons. The fourth
// one appears only when a change log was fetched.
const juce::StringArray kThreeButtons{"Yes", "Not now", "Ignore for this version"};
const juce::StringArray kFourButtons{"Yes", "Not now", "Ignore for this version", "View changelog"};

}  // namespace

TEST_F(LegacyUpdatePrompt, escapeIsNotNowAndRemindsADayAfterTheCheck) {
  offer(false);
  int64_t next = g_now - 10;
  const auto seen = run({"<escape>"}, next);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].title, "New version available");
  EXPECT_EQ(seen[0].message, "A new version is available, do you want to download it?");
  EXPECT_EQ(seen[0].buttons, kThreeButtons);
  EXPECT_EQ(seen[0].openDialogs, 1);
  // The day is 24 * 60 * 60 * 1000 ms, counted from the time of the check. Counting from the old
  // due time would give a result 10 ms smaller.
  EXPECT_EQ(next, g_now + 86400000);
}

TEST_F(LegacyUpdatePrompt, eachButtonHasItsResult) {
  struct Case {
    const char* step;
    int64_t next;  // expected afterwards; 0 = unchanged
    bool opens;
  };
  // Return acts as "Yes". Both leave the due time alone, so the next check asks again, whereas
  // "Ignore for this version" stores the -1 that stops further checks.
  const std::vector<Case> cases = {{"Not now", g_now + 86400000, false},
                                   {"Ignore for this version", -1, false},
                                   {"Yes", 0, true},
                                   {"<return>", 0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    offer(false);
    // Cleared for each case, or the line from an earlier "Yes" would be taken for this one's.
    testsupport::writeFileText(folder / "opened.log", "");
    int64_t next = g_now;
    const auto seen = run({c.step}, next);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(next, c.next == 0 ? g_now : c.next);
    if (c.opens) EXPECT_EQ(opened(), origin() + "/download/2.0\n");
    else EXPECT_EQ(testsupport::readFileText(folder / "opened.log"), "");
  }
}

TEST_F(LegacyUpdatePrompt, changeLogShowsAsTextAndDoneReturnsToTheSamePrompt) {
  offer(true);
  int64_t next = g_now;
  const juce::String shots = juce::String(folder.path());
  // With this variable set, the pictures go to that folder and outlast the test; otherwise they
  // land in its temporary folder.
  const char* keep = std::getenv("VELMOR_SCREENSHOT_DIR");
  const juce::String dir = keep ? juce::String(keep) : shots;
  // Three steps for three windows: open the log, close it with Return, which presses its single
  // "Done" button, then answer the prompt that comes back.
  const auto seen = run({"View changelog", "<return>", "Ignore for this version"}, next,
                        dir + "/legacy_update_prompt.png", dir + "/legacy_update_changelog.png");
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].buttons, kFourButtons);
  EXPECT_EQ(seen[1].title, "Changelog");
  // The log isn't in the message but in the window's text editor, where its tags stay plain
  // characters.
  EXPECT_EQ(seen[1].message, "");
  EXPECT_EQ(seen[1].buttons, juce::StringArray{"Done"});
  EXPECT_EQ(seen[1].text, "2.0: faster\n<script>not run</script>");
  // Still 1 with the change log up, so the counter stands for the whole prompt, not for each
  // window it shows.
  EXPECT_EQ(seen[1].openDialogs, 1);
  EXPECT_EQ(seen[2].title, "New version available");
  EXPECT_EQ(seen[2].buttons, kFourButtons);
  EXPECT_EQ(next, -1);
  EXPECT_TRUE(juce::File(dir + "/legacy_update_prompt.png").existsAsFile());
}
