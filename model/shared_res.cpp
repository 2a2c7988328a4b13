#include "model/shared_res.h"

#include "engine/effect_registry.h"
#include "model/catalog/embedded_catalog.h"

namespace {

// Published with release order so a reader on the fast path sees a fully built object.
std::atomic<SharedRes*> gInstance{nullptr};
// The last constructed instance, cleared when that object goes.
std::atomic<SharedRes*> gLastConstructed{nullptr};
bool gCreating = false;  // guarded by lock()

juce::CriticalSection& lock() {
  static juce::CriticalSection section;
  return section;
}

}  // namespace

SharedRes* SharedRes::getInstance() {
  if (SharedRes* p = gInstance.load(std::memory_order_acquire)) return p;
  const juce::ScopedLock scoped(lock());
  if (gInstance.load(std::memory_order_relaxed) == nullptr && !gCreating) {
    struct CreatingFlag {
      CreatingFlag() { gCreating = true; }
      ~CreatingFlag() { gCreating = false; }  // also when construction throws
    } flag;
    gInstance.store(new SharedRes(), std::memory_order_release);
  }
  return gInstance.load(std::memory_order_acquire);
}

SharedRes* SharedRes::getInstanceWithoutCreating() { return gInstance.load(std::memory_order_acquire); }

void SharedRes::deleteInstance() {
  const juce::ScopedLock scoped(lock());
  SharedRes* p = gInstance.exchange(nullptr, std::memory_order_acq_rel);
  delete p;
}

SharedRes::SharedRes() {
  gLastConstructed.store(this, std::memory_order_release);
  // Catalog id to engine type code, from the effect registry. Two ids name no catalog
  // entry (TA_MASTER, tube_screamer); code 10000 creates no engine effect.
  for (const DspEffectType& t : dspEffectTypes())
    for (const char* id : t.catalogIds)
      if (id) typeCodes_.emplace(id, t.code);
  const auto lookup = [this](const juce::String& id) { return getTypeCode(id); };
  if (std::unique_ptr<juce::XmlElement> root = juce::XmlDocument::parse(rk::embeddedCatalogText()))
    catalog_ = rk::PluginCatalog::fromXml(*root, lookup);
  else
    catalog_ = std::make_unique<rk::PluginCatalog>(juce::StringArray());  // never for the embedded text
  float highest = 0.0f;
  for (int i = 0; i < catalog_->getNumEffects(); ++i)
    highest = juce::jmax(highest, catalog_->getEffect(catalog_->getEffectId(i))->getProcessingWeight());
  loadCeiling_ = highest * 4.0f * 5.0f + 7.0f;
}

SharedRes::~SharedRes() {
  SharedRes* self = this;
  gInstance.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
  self = this;
  gLastConstructed.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
  typeCodes_.clear();
  catalog_.reset();
}

int SharedRes::getTypeCode(const juce::String& id) const {
  const auto it = typeCodes_.find(id);
  return it == typeCodes_.end() ? -1 : it->second;
}

int SharedRes::engineTypeOf(const juce::String& id) {
  const SharedRes* p = gLastConstructed.load(std::memory_order_acquire);
  return p == nullptr ? -1 : p->getTypeCode(id);
}
