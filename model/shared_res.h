#pragma once
// The process-wide resources of the mix model: the effect catalog parsed from the
// embedded catalog XML, the catalog-id to engine type code table and the load ceiling.
// There is at most one at a time; the first engine object acquires it
// (getInstance) and the last one releases it (deleteInstance).

#include <juce_core/juce_core.h>

#include <atomic>
#include <map>
#include <memory>

#include "model/catalog/plugin_catalog.h"

class SharedRes {
 public:
  virtual ~SharedRes();
  SharedRes(const SharedRes&) = delete;
  SharedRes& operator=(const SharedRes&) = delete;

  // The current instance, created when there is none; null only when called again
  // from inside the constructor.
  static SharedRes* getInstance();
  static SharedRes* getInstanceWithoutCreating();
  // Clears the instance pointer, then deletes the object.
  static void deleteInstance();

  const rk::PluginCatalog* getCatalog() const { return catalog_.get(); }
  // The code stored for the id; -1 for an id outside the table.
  int getTypeCode(const juce::String& id) const;
  bool hasTypeCode(const juce::String& id) const { return typeCodes_.count(id) != 0; }
  float getLoadCeiling() const { return loadCeiling_; }
  int getNumTypeCodes() const { return static_cast<int>(typeCodes_.size()); }

  // The type code through the last constructed instance that still exists; -1 when none.
  static int engineTypeOf(const juce::String& id);

 private:
  SharedRes();

  std::unique_ptr<rk::PluginCatalog> catalog_;
  float loadCeiling_ = 0.0f;
  std::map<juce::String, int> typeCodes_;
};
