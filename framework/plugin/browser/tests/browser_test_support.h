#pragma once
// The browser's test rig: a small product (one-parameter setup, a core that confirms its
// start-up), process resources in a fresh folder with a factory database, and dialogs
// that answer from scripts and record what they were asked.

#include <juce_gui_basics/juce_gui_basics.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/plugin/browser/plugin_preset_manager_component.h"
#include "framework/plugin/core/plugin_core.h"
#include "framework/plugin/presets/plugin_resources.h"
#include "tests/support/temp_folder.h"

namespace browsertest {

// Where the next process resources live, and their slot mode.
void setResourceRoot(const juce::File& root, int numFixedSlots);

class TestSetup : public rk::PluginSetup {
 public:
  rk::Parameter* getParameter(const rk::ParameterAddress&) override { return nullptr; }
  std::unique_ptr<juce::XmlElement> createXml(int) override;
  juce::String loadFromXml(const juce::XmlElement& element, bool) override;
  Engine* getEngine() override { return nullptr; }
  int value = 0;
};

class TestCore : public rk::PluginCore {
 public:
  TestCore() { markLoaded(); }
  TestSetup& setup() const { return *static_cast<TestSetup*>(getSetup()); }
};

struct ScriptedDialogs : rk::BrowserDialogs {
  std::vector<std::string> messages;          // "title|text"
  std::vector<std::string> questions;         // "title|text|first|second"
  std::deque<bool> answers;                   // empty: the first button
  std::vector<std::string> nameTitles;        // "title|message|proposed"
  std::deque<std::optional<juce::String>> names;  // nullopt: cancelled; none queued: "OK" unchanged
  std::vector<juce::File> saveProposals;
  std::deque<juce::File> saveAnswers, openAnswers;
  std::deque<juce::Array<juce::File>> openManyAnswers;
  std::vector<juce::String> openPatterns;
  std::vector<juce::PopupMenu> menus;
  std::vector<int> menuItemHeights;
  std::deque<int> menuAnswers;
  juce::String clipboard;
  bool clipboardWorks = true;

  void showMessageBox(juce::Component*, const juce::String& title, const juce::String& text,
                      const juce::String&) override {
    messages.push_back((title + "|" + text).toStdString());
  }
  bool showOkCancelBox(juce::Component*, const juce::String& title, const juce::String& text, const juce::String& a,
                       const juce::String& b) override {
    questions.push_back((title + "|" + text + "|" + a + "|" + b).toStdString());
    if (answers.empty()) return true;
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
  }
  bool askForName(juce::Component*, const juce::String& title, const juce::String& message,
                  juce::String& name) override {
    nameTitles.push_back((title + "|" + message + "|" + name).toStdString());
    if (names.empty()) return true;
    const auto answer = names.front();
    names.pop_front();
    if (!answer) return false;
    name = *answer;
    return true;
  }
  juce::File chooseFileToSave(const juce::String&, const juce::File& initial, const juce::String&) override {
    saveProposals.push_back(initial);
    return pop(saveAnswers);
  }
  juce::File chooseFileToOpen(const juce::String&, const juce::File&, const juce::String& patterns) override {
    openPatterns.push_back(patterns);
    return pop(openAnswers);
  }
  juce::Array<juce::File> chooseFilesToOpen(const juce::String&, const juce::File&,
                                            const juce::String& patterns) override {
    openPatterns.push_back(patterns);
    if (openManyAnswers.empty()) return {};
    auto files = openManyAnswers.front();
    openManyAnswers.pop_front();
    return files;
  }
  int showMenu(const juce::PopupMenu& menu, const juce::PopupMenu::Options& options) override {
    menus.push_back(menu);
    menuItemHeights.push_back(options.getStandardItemHeight());
    if (menuAnswers.empty()) return 0;
    const int id = menuAnswers.front();
    menuAnswers.pop_front();
    return id;
  }
  juce::String getClipboardText() override { return clipboard; }
  void copyTextToClipboard(const juce::String& text) override {
    if (clipboardWorks) clipboard = text;
  }

 private:
  static juce::File pop(std::deque<juce::File>& queue) {
    if (queue.empty()) return {};
    auto f = queue.front();
    queue.pop_front();
    return f;
  }
};

// Items of a menu, submenus flattened: "id:text:enabled" ("sub:text:enabled" for a
// submenu, "-" for a separator).
std::vector<std::string> describeMenu(const juce::PopupMenu& menu);

// A mouse event on c from the main mouse source.
juce::MouseEvent mouseEvent(juce::Component& c, juce::Point<float> position, juce::ModifierKeys mods,
                            int clicks = 1);
inline juce::ModifierKeys leftButton() { return juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier); }
inline juce::ModifierKeys rightButton() { return juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier); }

// A process with resources over a fresh folder: a factory database with the banks
// "Factory A" (slots "Alpha", "Beta") and "Factory B" (empty), an empty user database,
// a core and (on demand) the browser over it with scripted dialogs.
struct Rig {
  // prepareUserFile may write the user database file before the process opens it.
  explicit Rig(int numFixedSlots = 0, bool withFactory = true,
               const std::function<void(const juce::File&)>& prepareUserFile = {});
  ~Rig();

  // The browser (or a product's subclass of it) over the core, 300 x 600.
  template <typename Browser = rk::PluginPresetManagerComponent>
  Browser& open() {
    auto* b = new Browser("presetManager", core.get(), 0);
    browser.reset(b);
    prepare();
    return *b;
  }
  void prepare();
  void close() { browser.reset(); }
  rk::PresetManager& user() const { return *rk::PluginResources::getInstance()->getUserPresetManager(); }
  rk::PresetManager& factory() const { return *rk::PluginResources::getInstance()->getFactoryPresetManager(); }
  // Adds a bank of the named slots ("" leaves a slot empty) at the end of the user database.
  void addBank(const juce::String& name, const std::vector<juce::String>& slots);
  std::vector<std::string> bankNames() const;
  std::vector<std::string> slotNames(int bank) const;
  juce::File file(const juce::String& name) const { return root.getChildFile(name); }

  testsupport::TempFolder folder;
  juce::File root;
  std::unique_ptr<TestCore> core;
  ScriptedDialogs dialogs;
  std::unique_ptr<rk::PluginPresetManagerComponent> browser;
};

// Fills a database (any mode) with a bank of the named slots at the end.
void addBank(rk::PresetManager& db, const juce::String& name, const std::vector<juce::String>& slots);

}  // namespace browsertest
