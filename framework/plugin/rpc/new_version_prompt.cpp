/*
 * Turns the answer of a background version check into an on-screen offer. The constructor builds
 * the widgets and registers the prompt with its own server object, so the answer comes back
 * through newProductVersionChecked, which either schedules the prompt's deletion or fills in the
 * texts and hands it to the launcher. A postponing or skipping click is stored under a key made
 * from the offered version, and the next check reads it before anything is shown. Except for the
 * dialog's own deletion of its content, the prompt goes through the async updater, so it is not
 * destroyed inside a callback that still uses it.
 */
#include "framework/plugin/rpc/new_version_prompt.h"

#include "framework/gui/editor/component_properties.h"
#include "framework/gui/editor/plugin_dialog.h"
#include "framework/gui/lookandfeel/snow_white_theme.h"
#include "framework/gui/widgets/modal_exit.h"
#include "platform/os/crash_handler.h"

namespace rk {
namespace {

const char* const kFirstText = "A new version of Zentorum is available.\n\nDo you want to download it?";
const char* const kBadLinkText = "The download address sent by the server is not one of Castrell's.";

// One launcher for the whole process, created on first use. An empty function stands for the
// default dialog.
NewVersionAvailableComponent::Launcher& launcher() {
  static NewVersionAvailableComponent::Launcher l;
  return l;
}

// The button is returned unowned; the constructor passes it to addComponent, and the container
// deletes it.
juce::TextButton* makeButton(const juce::String& name, const juce::String& text) {
  auto* button = new juce::TextButton(name);
  button->setButtonText(text);
  return button;
}

// The dialog owns the prompt from now on and deletes it when its modal state ends; the
// callback's later deletion covers a dialog that lets its content go.
void launchDialog(NewVersionAvailableComponent& prompt, juce::Component* parent) {
  // The pointer turns null once the dialog has deleted the prompt, so the callback does not touch
  // a destroyed object.
  juce::Component::SafePointer<NewVersionAvailableComponent> safe(&prompt);
  PluginDialog::launch(NewVersionAvailableComponent::kDialogTitle, juce::DocumentWindow::closeButton, &prompt,
                       NewVersionAvailableComponent::kModalId, parent,
                       juce::ModalCallbackFunction::create([safe](int) {
                         if (safe != nullptr) safe->triggerAsyncUpdate();
                       }));
}

}  // namespace

void NewVersionAvailableComponent::setLauncher(Launcher l) { launcher() = std::move(l); }

void NewVersionAvailableComponent::checkForNewVersion(int productCode, const juce::File& preferencesFile,
                                                      juce::Component* parent) {
  new NewVersionAvailableComponent(productCode, preferencesFile, parent);
}

NewVersionAvailableComponent::NewVersionAvailableComponent(int productCode, const juce::File& preferencesFile,
                                                           juce::Component* parent, bool startCheck)
    : ComponentContainer("newVersionAvailableComponent", true, true),
      parent_(parent),
      server_(CastrellServer::castrellEndpoint()) {
  juce::PropertiesFile::Options options;
  options.storageFormat = juce::PropertiesFile::storeAsXML;
  options.millisecondsBeforeSaving = -1;  // written when the prompt goes
  preferences_ = std::make_unique<juce::PropertiesFile>(preferencesFile, options);

  TextStyle title;
  title.font = SnowWhiteTheme::getShared().titleFont;
  title.justification = juce::Justification::centredTop;
  title.interceptsMouseClicks = false;
  title.border = juce::BorderSize<int>(0);
  title.minimumHorizontalScale = 1.0f;
  textLabel_ = createLabel("textLabel", kFirstText, title);
  textLabel_->setBounds(20, 20, 460, 60);
  addComponent(textLabel_, true);

  changelogText_ = new juce::TextEditor("changelogText");
  changelogText_->setColour(juce::TextEditor::backgroundColourId, juce::Colours::white.withAlpha(0.1f));
  changelogText_->setScrollBarThickness(15);
  changelogText_->setMultiLine(true, true);
  changelogText_->setReadOnly(true);
  changelogText_->setBounds(20, textLabel_->getBottom() + 20, 460, 140);
  addComponent(changelogText_, true);

  yesButton_ = makeButton("yesButton", "Yes");
  // Return and Escape act as clicks on their buttons and so take the same path through
  // buttonClicked.
  yesButton_->addShortcut(juce::KeyPress(juce::KeyPress::returnKey));
  notNowButton_ = makeButton("notNowButton", "Not now");
  notNowButton_->addShortcut(juce::KeyPress(juce::KeyPress::escapeKey));
  skipVersionButton_ = makeButton("skipVersionButton", "Skip this version");
  for (juce::TextButton* b : {yesButton_, notNowButton_, skipVersionButton_}) {
    b->addListener(this);
    addComponent(b, true);
  }
  placeButtons(changelogText_->getBottom() + 20);

  server_.addListener(this);
  // Started last, because the answer arrives through the listener registered just above. The task
  // uses server_ without owning it, so the prompt has to live until the answer has come.
  if (startCheck) server_.startNewProductVersionCheck(productCode, true);
}

NewVersionAvailableComponent::~NewVersionAvailableComponent() {
  // Without this a pending update could call handleAsyncUpdate on an object that the dialog has
  // already deleted.
  cancelPendingUpdate();
  server_.removeListener(this);
}

// The buttons stand at x 20, 180 and 340, ending at 480 in a width of 500. Below a change log top
// is 240 + 20 = 260 and the prompt is 310 high; without one top is 100 and the height 150.
void NewVersionAvailableComponent::placeButtons(int top) {
  yesButton_->setBounds(20, top, 140, 30);
  notNowButton_->setBounds(yesButton_->getRight() + 20, top, 140, 30);
  skipVersionButton_->setBounds(notNowButton_->getRight() + 20, top, 140, 30);
  setSize(500, skipVersionButton_->getBottom() + 20);
}

void NewVersionAvailableComponent::newProductVersionChecked(CastrellServer* server, const juce::Result& result,
                                                            const NewProductVersionInfo& info) {
  if (server != &server_) return;
  if (result.failed() || !info.isNewVersionAvailable) {
    // Deletion is deferred because this call comes from inside server_'s walk over its listeners,
    // and server_ is a member of this object.
    deleteLater();
    return;
  }
  preferenceKey_ = kPreferencePrefix + info.version;
  // A missing entry reads as 0, a time long past, so the offer is shown. A negative value means
  // skipped for good; a positive one is the time in milliseconds from which the offer may return.
  const int64_t stored = preferences_->getValue(preferenceKey_).getLargeIntValue();
  if (stored < 0 || CastrellServer::currentTimeMillis() < stored) {
    deleteLater();
    return;
  }
  info_ = info;
  if (info.version.isNotEmpty())
    textLabel_->setText("A new version of Zentorum is available (" + info.version + ").\n\nDo you want to download it?",
                        juce::dontSendNotification);
  if (info.changelog.isNotEmpty()) {
    // The colour has to be set before the text, as a TextEditor applies it only to text inserted
    // afterwards.
    changelogText_->setColour(juce::TextEditor::textColourId, snowWhiteTextColour);
    changelogText_->setText(info.changelog, false);  // plain text, never markup
    changelogText_->setVisible(true);
    placeButtons(changelogText_->getBottom() + 20);
  } else {
    changelogText_->setVisible(false);
    // The hidden editor's place is closed up by moving the buttons to its top edge.
    placeButtons(changelogText_->getY());
  }
  shown_ = true;
  if (launcher())
    launcher()(*this, parent_.get());
  else
    launchDialog(*this, parent_.get());
}

void NewVersionAvailableComponent::buttonClicked(juce::Button* button) {
  if (button == yesButton_) {
    // Only a download page on the firm's own https site is opened, never a local file
    // or another program; xdg-open gets it as one argument, not through a shell.
    const juce::String address = info_.downloadUrl.toString(true);
    // The link is checked first, so the opener is not started for a refused address. On failure
    // the prompt stays open with the other two answers still available, and nothing is stored.
    if (!CastrellServer::isFirmLink(info_.downloadUrl) || !os::spawnFolderOpener("xdg-open", address.toRawUTF8())) {
      textLabel_->setText(kBadLinkText, juce::dontSendNotification);
      return;
    }
  } else if (button == notNowButton_) {
    // A click at time 1000 stores 86401000; a check at 86400999 stays silent, one at 86401000
    // offers again.
    preferences_->setValue(preferenceKey_, juce::String(CastrellServer::currentTimeMillis() + kPostponeMs));
  } else if (button == skipVersionButton_) {
    preferences_->setValue(preferenceKey_, -1);
  } else {
    return;
  }
  // Ends the dialog and with it the prompt's life. "Yes" arrives here without storing anything, so
  // a later check offers the same version again.
  exitCurrentModalState(1);
}

// Requires a prompt created with new, and nothing may use it after this call.
void NewVersionAvailableComponent::handleAsyncUpdate() { delete this; }

}  // namespace rk
