#include "framework/plugin/rpc/new_version_prompt.h"

#include "platform/os/crash_handler.h"

namespace rk {
namespace {

const char* const kFirstText = "A new version of Zentorum is available.\n\nDo you want to download it?";
const char* const kBadLinkText = "The download address sent by the server is not one of Castrell's.";
const juce::Colour kChangelogTextColour(0xfff4f6f8);  // the light text of the dark dialog theme

NewVersionAvailableComponent::Launcher& launcher() {
  static NewVersionAvailableComponent::Launcher l;
  return l;
}

void launchDialog(NewVersionAvailableComponent& prompt, juce::Component* parent) {
  juce::DialogWindow::LaunchOptions options;
  options.dialogTitle = "New version available";
  options.content.setNonOwned(&prompt);
  options.componentToCentreAround = parent;
  options.useNativeTitleBar = false;
  options.resizable = false;
  if (juce::DialogWindow* window = options.create()) {
    window->setTitleBarButtonsRequired(juce::DocumentWindow::closeButton, false);
    juce::Component::SafePointer<NewVersionAvailableComponent> safe(&prompt);
    window->enterModalState(true, juce::ModalCallbackFunction::create([safe](int) {
                              if (safe) safe->triggerAsyncUpdate();
                            }),
                            true);
  }
}

// Ends the innermost modal state (the prompt's dialog) with result 1.
void endModalState() {
  if (juce::Component* modal = juce::Component::getCurrentlyModalComponent()) modal->exitModalState(1);
}

}  // namespace

void NewVersionAvailableComponent::setLauncher(Launcher l) { launcher() = std::move(l); }

void NewVersionAvailableComponent::checkForNewVersion(int productCode, const juce::File& preferencesFile,
                                                      juce::Component* parent) {
  new NewVersionAvailableComponent(productCode, preferencesFile, parent);
}

NewVersionAvailableComponent::NewVersionAvailableComponent(int productCode, const juce::File& preferencesFile,
                                                           juce::Component* parent, bool startCheck)
    : juce::Component("newVersionAvailableComponent"), parent_(parent), server_(CastrellServer::castrellEndpoint()) {
  juce::PropertiesFile::Options options;
  options.storageFormat = juce::PropertiesFile::storeAsXML;
  options.millisecondsBeforeSaving = -1;  // written when the prompt goes
  preferences_ = std::make_unique<juce::PropertiesFile>(preferencesFile, options);

  textLabel_.setName("textLabel");
  textLabel_.setFont(juce::Font(17.0f, juce::Font::bold));
  textLabel_.setJustificationType(juce::Justification::centredTop);
  textLabel_.setInterceptsMouseClicks(false, false);
  textLabel_.setBorderSize(juce::BorderSize<int>(0));
  textLabel_.setMinimumHorizontalScale(1.0f);
  textLabel_.setBounds(20, 20, 460, 60);
  textLabel_.setText(kFirstText, juce::dontSendNotification);
  addAndMakeVisible(textLabel_);

  changelogText_.setName("changelogText");
  changelogText_.setColour(juce::TextEditor::backgroundColourId, juce::Colours::white.withAlpha(0.1f));
  changelogText_.setScrollBarThickness(15);
  changelogText_.setMultiLine(true, true);
  changelogText_.setReadOnly(true);
  changelogText_.setBounds(20, textLabel_.getBottom() + 20, 460, 140);
  addAndMakeVisible(changelogText_);

  yesButton_.setName("yesButton");
  yesButton_.setButtonText("Yes");
  yesButton_.addShortcut(juce::KeyPress(juce::KeyPress::returnKey));
  notNowButton_.setName("notNowButton");
  notNowButton_.setButtonText("Not now");
  notNowButton_.addShortcut(juce::KeyPress(juce::KeyPress::escapeKey));
  skipVersionButton_.setName("skipVersionButton");
  skipVersionButton_.setButtonText("Skip this version");
  for (juce::TextButton* b : {&yesButton_, &notNowButton_, &skipVersionButton_}) {
    b->addListener(this);
    addAndMakeVisible(b);
  }
  placeButtons(changelogText_.getBottom() + 20);

  server_.addListener(this);
  if (startCheck) server_.startNewProductVersionCheck(productCode, true);
}

NewVersionAvailableComponent::~NewVersionAvailableComponent() {
  cancelPendingUpdate();
  server_.removeListener(this);
}

void NewVersionAvailableComponent::placeButtons(int top) {
  yesButton_.setBounds(20, top, 140, 30);
  notNowButton_.setBounds(yesButton_.getRight() + 20, top, 140, 30);
  skipVersionButton_.setBounds(notNowButton_.getRight() + 20, top, 140, 30);
  setSize(500, skipVersionButton_.getBottom() + 20);
}

void NewVersionAvailableComponent::newProductVersionChecked(CastrellServer* server, const juce::Result& result,
                                                            const NewProductVersionInfo& info) {
  if (server != &server_) return;
  if (result.failed() || !info.isNewVersionAvailable) {
    deleteLater();
    return;
  }
  preferenceKey_ = kPreferencePrefix + info.version;
  const int64_t stored = preferences_->getValue(preferenceKey_).getLargeIntValue();
  if (stored < 0 || CastrellServer::currentTimeMillis() < stored) {
    deleteLater();
    return;
  }
  info_ = info;
  if (info.version.isNotEmpty())
    textLabel_.setText("A new version of Zentorum is available (" + info.version + ").\n\nDo you want to download it?",
                       juce::dontSendNotification);
  if (info.changelog.isNotEmpty()) {
    changelogText_.setColour(juce::TextEditor::textColourId, kChangelogTextColour);
    changelogText_.setText(info.changelog, false);  // plain text, never markup
    changelogText_.setVisible(true);
    placeButtons(changelogText_.getBottom() + 20);
  } else {
    changelogText_.setVisible(false);
    placeButtons(changelogText_.getY());
  }
  shown_ = true;
  if (launcher())
    launcher()(*this, parent_.get());
  else
    launchDialog(*this, parent_.get());
}

void NewVersionAvailableComponent::buttonClicked(juce::Button* button) {
  if (button == &yesButton_) {
    // Only a download page on the firm's own https site is opened, never a local file
    // or another program; xdg-open gets it as one argument, not through a shell.
    const juce::String address = info_.downloadUrl.toString(true);
    if (!CastrellServer::isFirmLink(info_.downloadUrl) || !os::spawnFolderOpener("xdg-open", address.toRawUTF8())) {
      textLabel_.setText(kBadLinkText, juce::dontSendNotification);
      return;
    }
  } else if (button == &notNowButton_) {
    preferences_->setValue(preferenceKey_, juce::String(CastrellServer::currentTimeMillis() + kPostponeMs));
  } else if (button == &skipVersionButton_) {
    preferences_->setValue(preferenceKey_, -1);
  } else {
    return;
  }
  endModalState();
}

void NewVersionAvailableComponent::handleAsyncUpdate() { delete this; }

}  // namespace rk
