// Effect state elements come from preset files: any text must restore without a crash,
// and a restored effect must write a state that reads back.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "model/preset.h"
#include "model/shared_res.h"
#include "text/base64.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SharedRes* res = [] {
    SharedRes* r = SharedRes::getInstance();
    std::atexit([] { SharedRes::deleteInstance(); });  // before JUCE's leak checks run
    return r;
  }();
  // Bytes from outside are checked before they become a string: the XML parser reads
  // past the end of malformed UTF-8.
  if (size > 0 && !juce::CharPointer_UTF8::isValidString(reinterpret_cast<const char*>(data), static_cast<int>(size)))
    return 0;
  const juce::String text = juce::String::fromUTF8(reinterpret_cast<const char*>(data), static_cast<int>(size));
  rk::Base64::decodeToBlock(text);
  // Effect states reach an effect only from a preset document, through the reader's
  // checks (JUCE's own parser loops for ever on some malformed text).
  auto element = Preset::parseDocument(text);
  if (element == nullptr) return 0;
  for (const char* id : {"TA_GLOBAL", "TA_ECHOTAPE", "TA_CABIR", "TA_HARBECK_EQ2", "TA_BIT_CRUSH2"}) {
    auto effect = res->getCatalog()->createEffect(id);
    element->setAttribute("id", id);
    for (int flags : {2, 3, 6}) effect->readState(*element, flags);
    for (int i = 0; i < effect->getNumParameters(); ++i) {
      rk::Parameter* p = effect->getParameter(i);
      p->getValueText(true);
      p->getPositionText(p->getIndexValue());
      p->getUserValue();
    }
    auto state = effect->writeState();
    auto again = res->getCatalog()->createEffect(id);
    if (again->readState(*state, 2).failed()) __builtin_trap();
  }
  return 0;
}
