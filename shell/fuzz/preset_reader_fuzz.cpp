// Preset documents come from pack archives: any bytes must go through the document
// reader, the entry reader and the XML model without a crash, and a document the model
// accepts must read back from its own output.
#include <cstddef>
#include <cstdint>
#include <string>

#include "shell/preset_document_reader.h"
#include "shell/preset_entry.h"
#include "shell/preset_pack.h"
#include "shell/support/trace_log.h"
#include "shell/support/xml_document.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool once = [] {
    setWriteableComFolder("/proc/velmor-fuzz-no-folder");  // reports go nowhere
    return true;
  }();
  (void)once;
  static AttributeTable table;
  static PresetPack first("&fuzz", "FZ");
  static bool header = [] {
    const char kind[4] = {'Q', 'P', 'K', 0};
    first.setUserHeader(kind, 4);
    return true;
  }();
  (void)header;

  const char* text = reinterpret_cast<const char*>(data);
  CastrellPresetParser parser(text, size);
  if (parser.isPreset) {
    parser.listCategories();
    parser.effectDescription();
    parser.shapeDescription();
    parser.blendDescription();
    parser.hasBlend();
  }
  if (auto entry = readPresetEntry(table, &first, "p", std::string(text, size > 64 ? 64 : size), text, size)) {
    if (entry->categoryGroupCount < 0 || entry->categoryGroupCount > 32) __builtin_trap();
  }
  XML::Document doc(text, size);
  if (doc.isValid()) {
    XML::Document again(doc.toString(true, " "));
    if (!again.isValid()) __builtin_trap();
  }
  return 0;
}
