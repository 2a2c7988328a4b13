// The new-version prompt: when it shows, the preference keys of "Not now" and "Skip this
// version" on an injected clock, its layout with and without a change log, the safe
// download link, and the whole path from the background check to the shown prompt
// against the real local HTTPS server.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>

#include <sstream>

#include "framework/gui/editor/component_properties.h"
#include "framework/gui/editor/plugin_dialog.h"
#include "framework/gui/lookandfeel/snow_white_theme.h"
#include "framework/plugin/rpc/new_version_prompt.h"
#include "tests/support/https_test_server.h"
#include "tests/support/x11_atoms.h"

using rk::CastrellServer;
using rk::NewVersionAvailableComponent;
using testsupport::ScopedEnv;
using testsupport::TempFolder;
using testsupport::TestHttpsServer;

namespace {

// Milliseconds handed out by the injected clock. It outlives each fixture, so SetUp sets it again
// before every test.
int64_t g_now = 0;
int64_t fakeNow() { return g_now; }

// The clock and the launcher are static hooks shared by all prompts, so TearDown puts both back;
// the launcher lambda also captures the fixture and must not outlive it.
struct Prompt : ::testing::Test {
  void SetUp() override {
    CastrellServer::setClock(fakeNow);
    g_now = 1700000000000;
    // Stands in for the real dialog: it only counts, so a shown prompt stays owned by the test
    // that made it.
    NewVersionAvailableComponent::setLauncher([this](NewVersionAvailableComponent&, juce::Component*) { ++launched; });
  }
  void TearDown() override {
    NewVersionAvailableComponent::setLauncher(nullptr);
    CastrellServer::setClock(nullptr);
    CastrellServer::resetConnectionState();
  }
  // With false as the last argument the test delivers the server's answer itself through answer();
  // the background test leaves that argument at its default and waits for a real reply.
  std::unique_ptr<NewVersionAvailableComponent> make() {
    return std::make_unique<NewVersionAvailableComponent>(7, prefsFile, nullptr, false);
  }
  static NewProductVersionInfo offer(const juce::String& version, const juce::String& changelog = {},
                                     const juce::String& url = "https://www.castrell.com/download") {
    NewProductVersionInfo info;
    info.isNewVersionAvailable = true;
    info.productCode = 7;
    info.version = version;
    info.changelog = changelog;
    info.downloadUrl = juce::URL(url);
    return info;
  }
  // Answers the prompt's own server; true when it showed itself.
  static bool answer(NewVersionAvailableComponent& p, const NewProductVersionInfo& info,
                     const juce::Result& result = juce::Result::ok()) {
    // The prompt is given its own server as the sender, because it ignores an answer that comes
    // from another one.
    p.newProductVersionChecked(&p.getServer(), result, info);
    return p.isShown();
  }
  // Opens the file afresh on each call, so a test sees what the prompt has really written to disk;
  // a missing key reads as an empty string.
  juce::String stored(const juce::String& key) const {
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    return juce::PropertiesFile(prefsFile, options).getValue(key);
  }

  // Order matters: the JUCE initialiser is built first and destroyed last, around everything that
  // uses JUCE, and prefsFile takes its path from folder.
  juce::ScopedJuceInitialiser_GUI gui;
  TempFolder folder;
  juce::File prefsFile{juce::String(folder / "preferences.xml")};
  ScopedEnv host{"VELMOR_CASTRELL_HOST", "www.castrell.com"};
  int launched = 0;
};

}  // namespace

TEST_F(Prompt, skippedVersionIsNeverOfferedAgainButALaterOneIs) {
  {
    auto p = make();
    answer(*p, offer("2.0"));
    // The key joins the running version and the offered one, so an answer counts for that pair
    // alone and a later release starts with no stored answer.
    EXPECT_EQ(p->getPreferenceKey(), "nextUpdateFrom_0.20.2.5_To_2.0");
    p->buttonClicked(&p->getSkipVersionButton());
  }
  // A stored -1 means never again, where "Not now" stores a time in milliseconds.
  EXPECT_EQ(stored("nextUpdateFrom_0.20.2.5_To_2.0"), "-1");
  // A thousand days on, the skip must still hold. The LL keeps the product, 86400000000, out of
  // 32-bit int arithmetic, where it would overflow.
  g_now += 1000LL * 86400000;
  auto again = make();
  EXPECT_FALSE(answer(*again, offer("2.0")));
  EXPECT_TRUE(again->isUpdatePending());  // deletes itself
  auto later = make();
  EXPECT_TRUE(answer(*later, offer("2.1")));
  // The first 2.0 and the 2.1 offer were launched; the skipped 2.0 in between added nothing.
  EXPECT_EQ(launched, 2);
}

TEST_F(Prompt, notNowPostponesTheOfferByExactlyOneDay) {
  const int64_t t = g_now;
  {
    auto p = make();
    ASSERT_TRUE(answer(*p, offer("3.0")));
    p->buttonClicked(&p->getNotNowButton());
  }
  // The stored value is the moment from which the offer may show again: 1700000000000 + 86400000 =
  // 1700086400000.
  EXPECT_EQ(stored("nextUpdateFrom_0.20.2.5_To_3.0"), juce::String(t + 86400000));
  // One millisecond before the stored time the offer is still held back; at exactly that time it
  // shows, so the limit itself counts as due.
  g_now = t + 86399999;
  EXPECT_FALSE(answer(*make(), offer("3.0")));
  g_now = t + 86400000;
  EXPECT_TRUE(answer(*make(), offer("3.0")));
}

TEST_F(Prompt, failedOrEmptyAnswersAndOtherServersShowNothing) {
  auto p = make();
  CastrellServer other(CastrellServer::castrellEndpoint());
  // The offer is valid, so only the foreign sender can be the reason that nothing happens: the
  // prompt is neither shown nor set to go away and keeps waiting for its own server.
  p->newProductVersionChecked(&other, juce::Result::ok(), offer("4.0"));
  EXPECT_FALSE(p->isShown());
  EXPECT_FALSE(p->isUpdatePending());
  NewProductVersionInfo none;
  EXPECT_FALSE(answer(*p, none));
  // An answer from its own server without a new version ends the prompt's work, so its removal is
  // pending. No message loop runs here, which leaves the unique_ptr as the one that deletes it.
  EXPECT_TRUE(p->isUpdatePending());
  // The offer is complete, so this shows that a failed result outweighs whatever the info says.
  EXPECT_FALSE(answer(*make(), offer("4.0"), juce::Result::fail("No connection")));
  EXPECT_EQ(launched, 0);
}

TEST_F(Prompt, childrenAreRegisteredInTheContainerWithTheThemesTitleStyle) {
  auto p = make();
  EXPECT_EQ(p->getName(), "newVersionAvailableComponent");
  EXPECT_EQ(p->findComponent<juce::Label>("textLabel"), &p->getTextLabel());
  EXPECT_EQ(p->findComponent<juce::TextEditor>("changelogText"), &p->getChangelogText());
  EXPECT_EQ(p->findComponent<juce::TextButton>("yesButton"), &p->getYesButton());
  EXPECT_EQ(p->findComponent<juce::TextButton>("notNowButton"), &p->getNotNowButton());
  EXPECT_EQ(p->findComponent<juce::TextButton>("skipVersionButton"), &p->getSkipVersionButton());
  EXPECT_EQ(p->getNumChildComponents(), 5);
  for (int i = 0; i < p->getNumChildComponents(); ++i) EXPECT_TRUE(p->getChildComponent(i)->isVisible());

  const juce::Label& label = p->getTextLabel();
  const juce::Font& title = rk::SnowWhiteTheme::getShared().titleFont;
  EXPECT_EQ(label.getFont().getTypefaceName(), title.getTypefaceName());
  EXPECT_FLOAT_EQ(label.getFont().getHeight(), 18.0f);
  EXPECT_EQ(label.getJustificationType(), juce::Justification(juce::Justification::centredTop));
  EXPECT_EQ(label.getBorderSize(), juce::BorderSize<int>(0));
  EXPECT_FLOAT_EQ(label.getMinimumHorizontalScale(), 1.0f);
  // Both start as true, so a false afterwards must have come from the label: clicks pass through
  // the text.
  bool children = true, self = true;
  label.getInterceptsMouseClicks(self, children);
  EXPECT_FALSE(self);
  EXPECT_EQ(label.getBounds(), juce::Rectangle<int>(20, 20, 460, 60));

  juce::TextEditor& log = p->getChangelogText();
  EXPECT_TRUE(log.isMultiLine());
  EXPECT_TRUE(log.isReadOnly());
  EXPECT_EQ(log.findColour(juce::TextEditor::backgroundColourId), juce::Colours::white.withAlpha(0.1f));
  EXPECT_EQ(p->getYesButton().getButtonText(), "Yes");
  EXPECT_EQ(p->getNotNowButton().getButtonText(), "Not now");
  EXPECT_EQ(p->getSkipVersionButton().getButtonText(), "Skip this version");
  EXPECT_TRUE(p->getYesButton().isRegisteredForShortcut(juce::KeyPress(juce::KeyPress::returnKey)));
  EXPECT_TRUE(p->getNotNowButton().isRegisteredForShortcut(juce::KeyPress(juce::KeyPress::escapeKey)));
  // Across, a margin of 20 and three buttons 140 wide with gaps of 20 give x = 20, 180 and 340,
  // and a width of 340 + 140 + 20 = 500. Down, the log ends at 100 + 140 = 240, the buttons start
  // at 260, and 260 + 30 + 20 = 310 is the height.
  EXPECT_EQ(p->getSkipVersionButton().getBounds(), juce::Rectangle<int>(340, 260, 140, 30));
  EXPECT_EQ(p->getBounds(), juce::Rectangle<int>(0, 0, 500, 310));

  ASSERT_TRUE(answer(*p, offer("5.0", "Fixed")));
  EXPECT_EQ(log.findColour(juce::TextEditor::textColourId), rk::snowWhiteTextColour);
}

TEST_F(Prompt, layoutFollowsTheChangeLogAndTheLabelNamesTheVersion) {
  auto p = make();
  // Until an answer arrives the layout keeps room for a change log.
  EXPECT_EQ(p->getChangelogText().getBounds(), juce::Rectangle<int>(20, 100, 460, 140));
  // With an empty version the label drops the brackets, and with an empty log the buttons move up
  // to y = 100, where the log was, so the height becomes 100 + 30 + 20 = 150.
  ASSERT_TRUE(answer(*p, offer("", "")));
  EXPECT_EQ(p->getTextLabel().getText(), "A new version of Zentorum is available.\n\nDo you want to download it?");
  EXPECT_FALSE(p->getChangelogText().isVisible());
  EXPECT_EQ(p->getYesButton().getBounds(), juce::Rectangle<int>(20, 100, 140, 30));
  EXPECT_EQ(p->getNotNowButton().getX(), 180);
  EXPECT_EQ(p->getSkipVersionButton().getX(), 340);
  EXPECT_EQ(p->getBounds().getWidth(), 500);
  EXPECT_EQ(p->getHeight(), 150);

  auto withLog = make();
  ASSERT_TRUE(answer(*withLog, offer("5.1", "<b>Fixed</b> things")));
  EXPECT_EQ(withLog->getTextLabel().getText(),
            "A new version of Zentorum is available (5.1).\n\nDo you want to download it?");
  EXPECT_TRUE(withLog->getChangelogText().isVisible());
  // The log is shown as plain text: tags sent by the server appear letter for letter.
  EXPECT_EQ(withLog->getChangelogText().getText(), "<b>Fixed</b> things");
  EXPECT_EQ(withLog->getSkipVersionButton().getY(), 260);
  EXPECT_EQ(withLog->getHeight(), 310);
}

TEST_F(Prompt, yesOpensOnlyTheFirmsDownloadPageAndStoresNothing) {
  // A stub opener that logs its argument count and first argument, so the log shows that the link
  // went over as a single argument.
  testsupport::writeFileText(folder / "xdg-open", "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> \"" +
                                                      (folder / "opened.log") + "\"\n");
  ::chmod((folder / "xdg-open").c_str(), 0755);
  // The test's folder comes first in PATH, so the stub is found before an installed opener.
  ScopedEnv path("PATH", (folder.path() + ":/usr/bin:/bin").c_str());
  {
    auto bad = make();
    // A file link is refused: the label changes to another text and the opener is not run, which
    // the single line expected in the log confirms.
    ASSERT_TRUE(answer(*bad, offer("6.0", "", "file:///usr/bin/xterm")));
    bad->buttonClicked(&bad->getYesButton());
    EXPECT_NE(bad->getTextLabel().getText(), "A new version of Zentorum is available (6.0).\n\nDo you want to download it?");
    auto good = make();
    ASSERT_TRUE(answer(*good, offer("6.0", "", "https://www.castrell.com/download/6.0")));
    good->buttonClicked(&good->getYesButton());
    EXPECT_EQ(good->getTextLabel().getText(), "A new version of Zentorum is available (6.0).\n\nDo you want to download it?");
  }
  std::string log;
  // The opener runs as a separate process, so its log may appear late; the loop waits for up to
  // 100 * 20 ms = 2 s.
  for (int i = 0; i < 100 && log.empty(); ++i) {
    juce::Thread::sleep(20);
    log = testsupport::readFileText(folder / "opened.log");
  }
  EXPECT_EQ(log, "1|https://www.castrell.com/download/6.0\n");
  // Saying yes neither postpones nor skips the version, so it can be offered again.
  EXPECT_TRUE(stored("nextUpdateFrom_0.20.2.5_To_6.0").isEmpty());
  // The opener is not left as a child of ours (running or a zombie).
  errno = 0;
  // With WNOHANG, waitpid gives 0 for a child still running and a process id for one that has
  // ended; -1 with ECHILD is the result when there is no child at all.
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);

  // A system without the opener: the prompt says so instead of closing.
  ScopedEnv noOpener("PATH", (folder / "empty").c_str());
  // PATH now names only a folder that the test never creates, so even the stub cannot be found and
  // the label has to change.
  auto none = make();
  ASSERT_TRUE(answer(*none, offer("6.0", "", "https://www.castrell.com/download/6.0")));
  none->buttonClicked(&none->getYesButton());
  EXPECT_NE(none->getTextLabel().getText(), "A new version of Zentorum is available (6.0).\n\nDo you want to download it?");
}

TEST_F(Prompt, backgroundCheckTellsThePromptOnTheMessageThread) {
  CastrellServer::setClock(nullptr);
  TestHttpsServer server;
  // Replaces the fixture's host for this test; being destroyed earlier, it puts the fixture's
  // value back.
  ScopedEnv realHost("VELMOR_CASTRELL_HOST", ("127.0.0.1:" + std::to_string(server.port())).c_str());
  ScopedEnv ca("VELMOR_CASTRELL_CA_FILE", server.caFile().c_str());
  // The check makes two requests: the first is met with a bare success, and the second, whose body
  // must contain rk_m=chve, gets the version.
  server.setReplies({TestHttpsServer::Reply{200, R"({"success":true})", {}},
                     TestHttpsServer::Reply{200, R"({"success":true,"returnValue":{"new":true,"version":"7.0"}})", {}}});
  NewVersionAvailableComponent* shown = nullptr;
  NewVersionAvailableComponent::setLauncher([&](NewVersionAvailableComponent& p, juce::Component*) {
    EXPECT_TRUE(juce::MessageManager::getInstance()->isThisTheMessageThread());
    shown = &p;
  });
  // Held by a raw pointer because a prompt with nothing to show deletes itself once the message
  // loop runs; this one is shown to a launcher that takes no ownership, so the test deletes it at
  // the end.
  auto* prompt = new NewVersionAvailableComponent(7, prefsFile, nullptr);
  // The launcher is called from the message loop, so the loop has to be run here; it gives up
  // after 250 * 20 ms = 5 s.
  for (int i = 0; i < 250 && !shown; ++i) juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
  ASSERT_EQ(shown, prompt);
  EXPECT_EQ(prompt->getPreferenceKey(), "nextUpdateFrom_0.20.2.5_To_7.0");
  ASSERT_EQ(server.requests().size(), 2u);
  EXPECT_NE(server.requests()[1].body.find("rk_m=chve"), std::string::npos);
  delete prompt;
}

// The real dialog on a bare X server: the plug-in dialog owns the prompt, is recognised by
// its modal id, offers only a close button, and each way of closing it deletes the prompt.
struct PromptDialog : Prompt {
  void SetUp() override {
    Prompt::SetUp();
    // The base SetUp has just installed the counting launcher; null brings back the one that opens
    // the real dialog.
    NewVersionAvailableComponent::setLauncher(nullptr);
    if (!velmor::test::prepareX11ForJuceWindows()) GTEST_SKIP() << "needs a display";
  }
  // Runs the message loop until done() holds or about 2 s have passed. It does not report a
  // timeout, so callers check the condition again afterwards.
  static void pumpUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 100 && !done(); ++i) juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
  }
  // Shows a prompt for the version in a real dialog; the dialog is the current modal window.
  rk::PluginDialog* show(const juce::String& version, juce::Component::SafePointer<NewVersionAvailableComponent>& out,
                         juce::Component* parent = nullptr) {
    auto* p = new NewVersionAvailableComponent(7, prefsFile, parent, false);
    // The dialog owns the prompt, so the caller gets a SafePointer, which turns null when the
    // prompt is deleted.
    out = p;
    p->newProductVersionChecked(&p->getServer(), juce::Result::ok(), offer(version));
    // Null when no modal component is up or it is of another type, which callers must check first.
    return dynamic_cast<rk::PluginDialog*>(juce::Component::getCurrentlyModalComponent());
  }
};

TEST_F(PromptDialog, showsInAPluginDialogWithModalIdFiveAndOnlyACloseButton) {
  juce::Component parent("parent");
  parent.setBounds(300, 200, 800, 600);
  parent.addToDesktop(0);
  juce::Component::SafePointer<NewVersionAvailableComponent> prompt;
  juce::Component::SafePointer<rk::PluginDialog> dialog = show("8.0", prompt, &parent);
  ASSERT_NE(dialog.getComponent(), nullptr);
  EXPECT_TRUE(rk::hasModalId(juce::Component::getCurrentlyModalComponent(), 5));
  EXPECT_EQ(dialog->getName(), "New version available");
  EXPECT_EQ(dialog->getContentComponent(), prompt.getComponent());
  // The dialog is centred on the parent, here at (300 + 400, 200 + 300) = (700, 500).
  EXPECT_EQ(dialog->getBounds().getCentre(), parent.getBounds().getCentre());
  const int style = dialog->getDesktopWindowStyleFlags();
  EXPECT_NE(style & juce::ComponentPeer::windowHasCloseButton, 0);
  EXPECT_EQ(style & (juce::ComponentPeer::windowHasMinimiseButton | juce::ComponentPeer::windowHasMaximiseButton), 0);

  // The title bar's close button: the prompt goes and nothing is stored.
  dialog->closeButtonPressed();
  // Closing takes effect in the message loop, so both pointers are watched while it runs.
  pumpUntil([&] { return dialog == nullptr && prompt == nullptr; });
  EXPECT_EQ(dialog.getComponent(), nullptr);
  EXPECT_EQ(prompt.getComponent(), nullptr);
  EXPECT_TRUE(stored("nextUpdateFrom_0.20.2.5_To_8.0").isEmpty());
}

TEST_F(PromptDialog, answerButtonsCloseTheDialogWithResultOneAndKeepTheAnswer) {
  const int64_t t = g_now;
  juce::Component::SafePointer<NewVersionAvailableComponent> prompt;
  juce::Component::SafePointer<rk::PluginDialog> dialog = show("9.0", prompt);
  ASSERT_NE(dialog.getComponent(), nullptr);
  int result = -1;
  // The callback receives the value the modal state ends with; result starts at -1, so a 1 can
  // only come from there.
  juce::ModalComponentManager::getInstance()->attachCallback(
      dialog, juce::ModalCallbackFunction::create([&result](int r) { result = r; }));
  // triggerClick posts the click instead of running it at once, so nothing has changed until the
  // loop is pumped.
  prompt->getNotNowButton().triggerClick();
  pumpUntil([&] { return dialog == nullptr && prompt == nullptr; });
  EXPECT_EQ(prompt.getComponent(), nullptr);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(stored("nextUpdateFrom_0.20.2.5_To_9.0"), juce::String(t + 86400000));

  // Both pointers are null by now and are used again for a second dialog.
  dialog = show("9.1", prompt);
  ASSERT_NE(dialog.getComponent(), nullptr);
  prompt->getSkipVersionButton().triggerClick();
  pumpUntil([&] { return dialog == nullptr && prompt == nullptr; });
  EXPECT_EQ(prompt.getComponent(), nullptr);
  EXPECT_EQ(stored("nextUpdateFrom_0.20.2.5_To_9.1"), "-1");
  EXPECT_EQ(juce::Component::getCurrentlyModalComponent(), nullptr);
}
