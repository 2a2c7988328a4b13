// Hostile catalog and effect-state documents: any bytes read as a catalog or as an
// effect state, or are refused, without a crash or a read outside a list; every query
// answers, and an effect of a catalog that reads writes a state that reads again.

#include <cstddef>
#include <cstdint>
#include <set>

#include "framework/plugin/legacy/catalog.h"
#include "text/document_text.h"

namespace {

using namespace rk::legacy;

const char* kKnownCatalog = R"(<catalog>
  <category name="dyn" label="Dynamics"/>
  <entry id="TA_ALL" category="dyn">
    <param type="engine_continuous" name="gain" unit="dB" default="-3" automation="0"/>
    <param type="bool" name="power" default="1"/>
    <param type="engine_bool" name="mono" engine_index="2"/>
    <param type="engine_discrete" name="mode" default="1"><position label="a"/><position label="b"/></param>
    <param type="engine_list" name="pitch"><position label="-" user_value="-12"/>
      <position label="+" user_value="12"/></param>
    <param type="engine_syncable" name="rate" unit="Hz"><position label="1/4"/><position label="1/8"/></param>
    <param type="engine_raw" name="ir" hash="MD5" default="YWJj"/>
    <param type="string" name="text" default="t" constant="1"/>
  </entry>
</catalog>)";

// Every getter and every text of every value kind, with label indices in and out of range.
void touch(const Effect& effect) {
  for (int i = 0; i < effect.getNumParameters(); ++i) {
    const Parameter* p = effect.getParameter(i);
    for (int kind = -1; kind <= 9; ++kind) {
      p->getFloat(kind);
      p->getInt(kind);
      p->getBool(kind);
      juce::MemoryBlock data;
      p->getData(kind, data);
      for (int index : {-1, 0, 1, 1000}) {
        juce::String text;
        p->getText(kind, text, index);
      }
    }
  }
  for (int g = 0; g < effect.getNumGroups(); ++g) effect.getGroup(g)->parameterNames.size();
}

bool hasUniqueNames(const Effect& effect) {
  std::set<juce::String> names;
  for (int i = 0; i < effect.getNumParameters(); ++i)
    if (!names.insert(effect.getParameter(i)->getName()).second) return false;
  return true;
}

void readState(const juce::XmlElement& state, const Catalog& catalog) {
  for (const bool skipConstant : {false, true})
    for (const bool onlyKnown : {false, true}) {
      int code = 0;
      if (auto effect = Catalog::createEffectFromStateXml(state, catalog, &code, skipConstant, onlyKnown)) {
        touch(*effect);
        // Values from outside may be anything; the state they give must read again (one
        // name then means one parameter).
        auto again = effect->createStateXml();
        if (hasUniqueNames(*effect) && Catalog::createEffectFromStateXml(*again, catalog, &code, false, false) == nullptr)
          __builtin_trap();
      } else if (code == 0) {
        __builtin_trap();  // a refusal always names its reason
      }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::unique_ptr<Catalog> known = Catalog::createFromXmlText(kKnownCatalog);
  if (known == nullptr) __builtin_trap();
  // Bytes from outside are checked before they become a string.
  const char* bytes = reinterpret_cast<const char*>(data);
  if (size > 0 && !velmor::isStrictUtf8(bytes, size)) return 0;
  const juce::String text = juce::String::fromUTF8(bytes, static_cast<int>(size));
  const auto root = velmor::parseCheckedXml(text, velmor::kMaxOutsideXmlDepth, nullptr);
  if (root == nullptr) return 0;

  // As an effect state against a fixed catalog.
  readState(*root, *known);
  for (const auto* child : root->getChildIterator()) readState(*child, *known);

  // As a catalog: every entry answers, and its instances round-trip their state.
  const auto catalog = Catalog::createFromXml(*root);
  const Effect* owner = nullptr;
  const Parameter* parameter = nullptr;
  for (int index = -1; index <= catalog->getMaxAutomationIndex() && index < 4096; ++index)
    if (catalog->findAutomatedParameter(index, owner, parameter) && catalog->getEffect(owner->getId()) != owner)
      __builtin_trap();
  for (int i = 0; i < catalog->getNumEffects(); ++i) {
    const juce::String id = catalog->getEffectId(i);
    const Effect* entry = catalog->getEffect(id);
    if (entry == nullptr) __builtin_trap();
    touch(*entry);
    auto instance = catalog->createEffect(id);
    const auto state = instance->createStateXml();
    // A state names its effect, so an entry without an id has no state that reads.
    if (id.isNotEmpty() && hasUniqueNames(*instance) && Catalog::createEffectFromStateXml(*state, *catalog, nullptr, false, false) == nullptr)
      __builtin_trap();
    readState(*state, *catalog);
  }
  while (catalog->getNumEffects() > 0) catalog->removeEffect(catalog->getEffectId(0));
  return 0;
}
