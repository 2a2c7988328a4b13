// Prints the effect registry for the catalog generator (make_catalog.py): the index the
// catalog's power switches carry, then every type with its family and catalog ids, and
// each of its descriptor rows (kind, range, default, unit, name), one line each.
#include <charconv>
#include <cstdio>
#include <string>

#include "engine/dsp_engine.h"
#include "engine/effect_registry.h"

namespace {
// The shortest text that reads back as the same float.
std::string number(float v) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, v).ptr;
  return std::string(text, end);
}
}  // namespace

int main() {
  std::printf("slot-power\t%d\n", DspEngine::slotControlIndex(DspEngine::kSlotPower));
  for (const DspEffectType& t : dspEffectTypes()) {
    std::printf("type\t%d\t%s", t.code, dspFamilyName(t.family));
    for (const char* id : t.catalogIds)
      if (id) std::printf("\t%s", id);
    std::printf("\n");
    for (int i = 0; i < t.table.count; ++i) {
      const DspParamDesc& r = t.table.params[i];
      std::printf("row\t%d\t%d\t%s\t%s\t%s\t%s\t%s\n", i, r.kind, number(r.min).c_str(), number(r.max).c_str(),
                  number(r.defaultValue).c_str(), r.unit ? r.unit : "", r.name);
    }
  }
  return 0;
}
