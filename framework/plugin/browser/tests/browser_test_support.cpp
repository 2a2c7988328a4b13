/*
 * Builds the small plugin process that the browser tests run in. The Rig constructor writes the
 * database files, stores the folder and slot mode in two file-level variables and then creates the
 * core. initialisePluginProcess() takes its settings from those variables, so they must be stored
 * before it runs. Further helpers fill databases and turn menus, banks and slots into plain
 * strings that tests can compare.
 */
#include "framework/plugin/browser/tests/browser_test_support.h"

namespace browsertest {

namespace {

// File-level because initialisePluginProcess() has no parameters to receive them; each new Rig
// overwrites both.
juce::File resourceRoot;
int fixedSlots = 0;

}  // namespace

void setResourceRoot(const juce::File& root, int numFixedSlots) {
  resourceRoot = root;
  fixedSlots = numFixedSlots;
}

std::unique_ptr<juce::XmlElement> TestSetup::createXml(int) {
  auto xml = std::make_unique<juce::XmlElement>("testSetup");
  xml->setAttribute("value", value);
  return xml;
}

juce::String TestSetup::loadFromXml(const juce::XmlElement& element, bool) {
  // The returned text is the error, and an empty one means success. A wrong tag leaves value
  // untouched.
  if (!element.hasTagName("testSetup")) return "not a test setup";
  value = element.getIntAttribute("value");
  return {};
}

std::vector<std::string> describeMenu(const juce::PopupMenu& menu) {
  std::vector<std::string> items;
  for (juce::PopupMenu::MenuItemIterator it(menu, true); it.next();) {
    const auto& item = it.getItem();
    if (item.isSeparator) {
      items.push_back("-");
      continue;
    }
    const std::string id = item.subMenu != nullptr ? "sub" : std::to_string(item.itemID);
    // An enabled item 3 called "Copy" becomes "3:Copy:1".
    items.push_back(id + ":" + item.text.toStdString() + ":" + (item.isEnabled ? "1" : "0"));
  }
  return items;
}

juce::MouseEvent mouseEvent(juce::Component& c, juce::Point<float> position, juce::ModifierKeys mods, int clicks) {
  const auto now = juce::Time::getCurrentTime();
  return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                          juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, position,
                          now, clicks, false);
}

void addBank(rk::PresetManager& db, const juce::String& name, const std::vector<juce::String>& slots) {
  // The count before the insertion is the index of the bank appended next.
  const int bank = db.getNumBanks();
  db.insertNewBank(bank, name, {}, true);
  for (int s = 0; s < (int)slots.size(); ++s) {
    // Without fixed slots the new bank gets its slots one by one. This comes before the check for
    // an empty name, so an unnamed slot still takes its place.
    if (!db.hasFixedSlots()) db.insertEmptyPreset(bank, s, true);
    if (slots[(size_t)s].isEmpty()) continue;
    // Content is derived from the name, so a test can tell which preset it got: "Alpha" stores the
    // 16 bytes of "content of Alpha".
    const juce::String content = "content of " + slots[(size_t)s];
    db.setPresetContent(bank, s, juce::MemoryBlock(content.toRawUTF8(), content.getNumBytesAsUTF8()), true);
    db.renamePreset(bank, s, slots[(size_t)s], true);
  }
}

Rig::Rig(int numFixedSlots, bool withFactory, const std::function<void(const juce::File&)>& prepareUserFile)
    : root(juce::String(folder.path())) {
  const juce::File common = root.getChildFile("common/Harbeck/Zentorum");
  common.createDirectory();
  if (withFactory) {
    const juce::File factoryFile = common.getChildFile("factory-presets.db");
    rk::PresetManager::createDatabase(factoryFile);
    rk::PresetManager factory(rk::PluginResources::kProductName, numFixedSlots, factoryFile);
    factory.open(true, false);
    // Qualified because the member Rig::addBank(), which fills the user database, hides the free
    // function here.
    browsertest::addBank(factory, "Factory A", {"Alpha", "Beta"});
    browsertest::addBank(factory, "Factory B", {});
    factory.close(false);
  }
  if (prepareUserFile) {
    const juce::File userFolder = root.getChildFile("user/Harbeck/Zentorum");
    userFolder.createDirectory();
    prepareUserFile(userFolder.getChildFile("presets.db"));
  }
  // Has to come before the core is created, so that the process resources find this folder and
  // slot mode.
  setResourceRoot(root, numFixedSlots);
  core = std::make_unique<TestCore>();
}

Rig::~Rig() {
  // The browser was given a raw pointer to the core, so it has to go first.
  browser.reset();
  core.reset();
}

void Rig::prepare() {
  // Scripted answers replace real modal windows, which would wait for a user.
  browser->setDialogs(&dialogs);
  browser->setSize(300, 600);
}

void Rig::addBank(const juce::String& name, const std::vector<juce::String>& slots) {
  browsertest::addBank(user(), name, slots);
}

std::vector<std::string> Rig::bankNames() const {
  std::vector<std::string> names;
  for (int b = 0; b < user().getNumBanks(); ++b) names.push_back(user().getBankName(b).toStdString());
  return names;
}

std::vector<std::string> Rig::slotNames(int bank) const {
  std::vector<std::string> names;
  for (int s = 0; s < user().getNumPresets(bank); ++s)
    names.push_back(user().isPresetEmpty(bank, s) ? "<empty>" : user().getPresetName(bank, s).toStdString());
  return names;
}

}  // namespace browsertest

namespace rk {

void initialisePluginProcess() {
  PluginResources::Settings s;
  // These two names and the bases below must match the paths the Rig constructor writes to, such
  // as common/Harbeck/Zentorum, or the prepared databases would not be found.
  s.product.companyFolderName = "Harbeck";
  s.product.productFolderName = "Zentorum";
  s.product.commonDataBase = browsertest::resourceRoot.getChildFile("common");
  s.product.userDataBase = browsertest::resourceRoot.getChildFile("user");
  s.product.commonDocumentsBase = browsertest::resourceRoot.getChildFile("docs");
  s.numFixedPresetSlots = browsertest::fixedSlots;
  (new PluginResources(s))->initialise();
}

PluginSetup* createPluginSetup() { return new browsertest::TestSetup(); }

}  // namespace rk
