// Pack archives come from disk: any bytes must open as a pack (or fail with a code),
// scan and load presets without a crash, an endless walk or a read past the data.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "model/engine_bridge.h"
#include "shell/preset_pack.h"
#include "shell/support/dlx_file_system.h"
#include "shell/support/trace_log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static int fd = [] {
    setWriteableComFolder("/proc/velmor-fuzz-no-folder");  // reports go nowhere
    return ::memfd_create("pack_fuzz", 0);
  }();
  static const std::string path = "/proc/self/fd/" + std::to_string(fd);
  if (fd < 0 || ::ftruncate(fd, 0) != 0) return 0;
  if (size > 0 && ::pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) return 0;

  PresetPack pack("&" + path);
  {
    DLXFileSystem archive(path);
    if (!archive.isValid()) return 0;
    pack.setUserHeader(archive.userHeader.get(), archive.userHeaderLength);
  }
  if (!pack.open()) return 0;
  AttributeTable table;
  std::vector<PresetPack*> scanned{&pack};
  if (pack.subPacks) {
    scanned.clear();
    for (const auto& s : *pack.subPacks) scanned.push_back(s.get());
  }
  for (PresetPack* p : scanned) {
    p->beginPresetScan();
    std::string presetPath, name;
    const char* text = nullptr;
    size_t length = 0;
    int count = 0;
    while (p->nextPreset(presetPath, name, text, length) && ++count < 10000) {
      if (text[length] != 0) __builtin_trap();
      readPresetEntry(table, p, presetPath, name, text, length);
      // A preset loaded after the scan goes through the engine's document check again.
      p->loadPreset([](const char* t) {
        Preset* preset = presetFromText(t);
        releasePreset(preset);
        return preset ? 1.0f : 0.0f;
      }, presetPath);
    }
    p->endPresetScan();
  }
  return 0;
}
