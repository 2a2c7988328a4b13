#include "model/shared_res.h"

#include "model/catalog/embedded_catalog.h"

namespace {

struct IdCode {
  const char* id;
  int code;
};

// Catalog id to engine type code, in the order of insertion. Two ids name no catalog
// entry (TA_MASTER, tube_screamer); code 10000 creates no engine effect.
constexpr IdCode kTypeCodes[] = {
    {"TA_DUMMY", 94},
    {"TA_MASTER", 10000},
    {"TA_GLOBAL", 10000},
    {"TA_HARBECK_EQ2", 185},
    {"TA_HARBECK_CASTRELL", 183},
    {"TA_HARBECK_LPFHPF", 180},
    {"TA_HARBECK_LPFHPF_MS", 310},
    {"TA_HARBECK_COMPR", 182},
    {"TA_HARBECK_COMPRMS", 311},
    {"TA_HARBECK_LIMITER", 188},
    {"TA_HARBECK_LIMITERMS", 312},
    {"TA_HARBECK_TAPESIM", 189},
    {"TA_HARBECK_CHORUS", 23},
    {"TA_TRANSIENT_DESIGNER", 186},
    {"TA_FREQ_GATE", 187},
    {"TA_BIT_CRUSH", 184},
    {"TA_BIT_CRUSH2", 330},
    {"TA_REVHALL", 127},
    {"TA_REVINVERSE", 128},
    {"TA_REVIR", 319},
    {"TA_ECHOTAPE", 131},
    {"TA_ECHOFILTER", 133},
    {"tube_screamer", 0},
    {"TA_DIST", 16},
    {"TA_CENTAUR", 196},
    {"TA_GUITAR_AMP", 280},
    {"TA_MESA_50CAL_CLEAN", 71},
    {"TA_MESA_50CAL_LEAD", 71},
    {"TA_SVT_CL", 157},
    {"TA_BIGM", 9},
    {"TA_FUZZRACE", 6},
    {"TA_VB2", 40},
    {"TA_AUTOWAH", 100},
    {"TA_BASS8X10", 282},
    {"TA_BASS1x15", 284},
    {"TA_METALPLANET", 4},
    {"TA_DEESSER", 283},
    {"TA_LESLIE", 158},
    {"TA_LESLIE2", 159},
    {"TA_OCTAVER2", 145},
    {"TA_PHASE90", 53},
    {"TA_FLANGER", 32},
    {"TA_TREMOLO", 60},
    {"TA_REVROOM", 126},
    {"TA_REVPLATE", 125},
    {"TA_REVSPRING", 129},
    {"TA_HRSPACER", 285},
    {"TA_MULTIBANDCOMPR", 286},
    {"TA_MULTIBANDCOMPRTHRESHOLD", 313},
    {"TA_MASTERLIMITER", 287},
    {"TA_MASTERLIMITERTHRESHOLD", 314},
    {"TA_HREXCITER", 288},
    {"TA_HRFILTER", 289},
    {"TA_OUTPUT", 144},
    {"TA_CABIR", 290},
    {"TA_ADASTD1", 291},
    {"TA_TCPRE", 292},
    {"TA_AMSRMX16ECHO", 294},
    {"TA_AMSRMX16NONLIN", 295},
    {"TA_DBX180A", 296},
    {"TA_DOLBY361", 297},
    {"TA_DOLBY361MOD", 297},
    {"TA_SRSWOW", 315},
    {"TA_HARBECK_EQ2_MS", 316},
    {"TA_HR_MATCHINGEQ", 317},
    {"TA_POG2", 318},
    {"TA_LIMITER143", 320},
    {"TA_LABSERIES5CLEAN", 321},
    {"TA_LABSERIES5DIST", 322},
    {"TA_TWEED_DELUXE", 323},
    {"TA_SAMPLE_PLAYER", 326},
    {"TA_SOLINA_MOD", 328},
    {"TA_DIMENSIOND", 327},
    {"TA_CULTURE_VULTURE", 329},
    {"TA_SAMPLE_PICKER", 202},
    {"TA_FAIRCHILD670", 404},
    {"TA_1176", 406},
    {"TA_EQ84", 332},
    {"TA_SLKSCOMPRESSOR", 333},
    {"TA_CEB3", 197},
    {"TA_BASSAMP1", 335},
    {"TA_BASSAMP2", 336},
    {"TA_BASSAMP3", 337},
    {"TA_LA2A", 298},
    {"TA_ALPHAOMEGA", 506},
    {"TA_MSUPERBASS", 71},
    {"TA_MSUPERLEAD", 71},
};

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
  for (const IdCode& e : kTypeCodes) typeCodes_.emplace(e.id, e.code);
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
