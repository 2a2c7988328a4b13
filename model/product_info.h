#pragma once
// The description of the product that uses the framework: maker and product names (which
// name the product's folders) and the switches of the process-wide resource object.

#include <juce_core/juce_core.h>

namespace rk {

class ProductInfo {
 public:
  ProductInfo() = default;

  ProductInfo& setMakerName(const juce::String& name);
  ProductInfo& setProductName(const juce::String& name);
  ProductInfo& setUsesDocumentsFolder(bool uses);
  ProductInfo& setPresetsPerBank(int count);
  ProductInfo& setMovesFactoryDatabase(bool moves);
  ProductInfo& setReadsInstallationInfo(bool reads);

  const juce::String& getMakerName() const { return makerName; }
  const juce::String& getProductName() const { return productName; }
  bool getUsesDocumentsFolder() const { return usesDocumentsFolder; }
  int getPresetsPerBank() const { return presetsPerBank; }
  bool getMovesFactoryDatabase() const { return movesFactoryDatabase; }
  bool getReadsInstallationInfo() const { return readsInstallationInfo; }

  // Folders named from the maker and product, under the XDG locations that stand for the
  // common documents, common application data and user application data folders. A
  // folder whose root cannot be named (no $HOME, no XDG variable) is the empty path.
  juce::File getCommonDocumentsFolder() const;  // empty unless the documents folder is used
  juce::File getCommonDataFolder() const;
  juce::File getUserDataRoot() const;
  juce::File getUserDataFolder() const;
  static juce::File getEmptyFolder() { return {}; }

 private:
  juce::String makerName{"Harbeck"};
  juce::String productName{"Zentorum"};
  bool usesDocumentsFolder = false;
  int presetsPerBank = 128;  // 0: banks of free size
  bool movesFactoryDatabase = false;
  bool readsInstallationInfo = true;
};

}  // namespace rk
