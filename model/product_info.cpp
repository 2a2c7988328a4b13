/*
 * Keeps the maker and product names with a few switches, and builds folder paths from them on
 * request. The setters return the object itself, so a description can be written as one chain of
 * calls. The folder getters store nothing: each passes a platform root and the current names to
 * one helper, so a changed name shows in the next path asked for.
 */
#include "model/product_info.h"

#include "platform/os/known_folders.h"

namespace rk {

namespace {

// A root with the names below it; a name that is empty or would climb out of the root
// (a separator, "." or "..") gives the empty path rather than a folder elsewhere.
juce::File under(os::KnownFolder root, std::initializer_list<const juce::String*> names) {
  const std::string base = os::knownFolderPath(root);
  if (base.empty()) return {};
  juce::File f(juce::String::fromUTF8(base.c_str()));
  for (const juce::String* n : names) {
    // getChildFile would follow such names: ".." goes to the parent, and an absolute path replaces
    // the root. One bad name drops the whole path, so "Harbeck" with ".." gives no folder, not the
    // maker's.
    if (n->isEmpty() || *n == "." || *n == ".." || n->containsChar('/') ||
        n->containsChar('\\'))
      return {};
    f = f.getChildFile(*n);
  }
  return f;
}

}  // namespace

ProductInfo& ProductInfo::setMakerName(const juce::String& name) {
  makerName = name;
  return *this;
}
ProductInfo& ProductInfo::setProductName(const juce::String& name) {
  productName = name;
  return *this;
}
ProductInfo& ProductInfo::setUsesDocumentsFolder(bool uses) {
  usesDocumentsFolder = uses;
  return *this;
}
ProductInfo& ProductInfo::setPresetsPerBank(int count) {
  presetsPerBank = count;
  return *this;
}
ProductInfo& ProductInfo::setMovesFactoryDatabase(bool moves) {
  movesFactoryDatabase = moves;
  return *this;
}
ProductInfo& ProductInfo::setReadsInstallationInfo(bool reads) {
  readsInstallationInfo = reads;
  return *this;
}

juce::File ProductInfo::getCommonDocumentsFolder() const {
  if (!usesDocumentsFolder) return getEmptyFolder();
  return under(os::KnownFolder::Documents, {&makerName, &productName});
}
juce::File ProductInfo::getCommonDataFolder() const {
  return under(os::KnownFolder::CommonAppData, {&makerName, &productName});
}
juce::File ProductInfo::getUserDataRoot() const {
  return under(os::KnownFolder::RoamingAppData, {&makerName});
}
juce::File ProductInfo::getUserDataFolder() const {
  return under(os::KnownFolder::RoamingAppData, {&makerName, &productName});
}

}  // namespace rk
