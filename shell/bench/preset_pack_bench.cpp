// Pack discovery over a full pack folder: 50 packs of 400 preset documents of about
// 5 KB each, every document read and turned into a browser entry. Reports the time
// per discovery and the resident memory the library holds afterwards.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "shell/preset_pack.h"
#include "tests/support/archive_builder.h"
#include "tests/support/temp_folder.h"

namespace {

using testsupport::ArchiveNode;

constexpr int kPacks = 50;
constexpr int kPresetsPerPack = 400;

// Reads the VmRSS line of this process from Linux's status file. The value is in kilobytes; atol
// skips the padding after the colon and stops at the unit. Without the file the result is 0.
long residentKilobytes() {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return 0;
  char line[256];
  long kb = 0;
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, "VmRSS:", 6) == 0) kb = std::atol(line + 6);
  std::fclose(f);
  return kb;
}

// Builds the same text for the same arguments on every run, so timings stay comparable. The index
// varies parameter values, instrument and genre; the pack number appears only in the Producer tag.
std::string presetText(int pack, int index) {
  static const char* const kInstruments[] = {"Kick", "Snare", "Vocals", "Guitar Electric", "Bass", "Piano", "Strings"};
  std::string t = "<preset format_version=\"6\" information=\"\"><channels>";
  for (int c = 0; c < 4; ++c) {
    t += "<channel><slots>";
    for (int s = 0; s < 5; ++s) {
      // Channels 2 and 3 fill only their first two slots. Of the 20 slots, 14 hold an effect with
      // five parameters and 6 hold the dummy.
      if (c >= 2 && s >= 2) {
        t += "<effect id=\"TA_DUMMY\"><parameters/></effect>";
        continue;
      }
      t += s % 2 ? "<effect id=\"TA_HARBECK_COMPR\"><parameters>" : "<effect id=\"TA_HARBECK_EQ2\"><parameters>";
      for (const char* p : {"low_gain", "low_freq", "mid1_gain", "high_gain", "high_freq"})
        t += std::string("<parameter name=\"") + p + "\" user_value=\"" + std::to_string(index % 17) + ".25\"/>";
      t += "</parameters></effect>";
    }
    t += "</slots></channel>";
  }
  // Instrument and genre repeat with periods 7 and 11, so a pair returns after 77 presets. Index
  // 20 gives Strings and Genre 9.
  t += "</channels><reserved_tags><tag name=\"Instrument\" value=\"" + std::string(kInstruments[index % 7]) +
       "\"/><tag name=\"Type\" value=\"Insert\"/><tag name=\"Genre\" value=\"Genre " + std::to_string(index % 11) +
       "\"/><tag name=\"Producer\" value=\"Producer " + std::to_string(pack) + "\"/></reserved_tags>";
  t += "<xfader value=\"0.5\" label=\"Shape\"><interpolation param=\"0;0;low_gain\" min=\"0.2\" max=\"0.8\"/>"
       "<interpolation param=\"0;2;high_gain\" min=\"0.2\" max=\"0.8\"/></xfader>"
       "<xfader value=\"0.5\" label=\"Blend\"><interpolation param=\"0;1;threshold\" min=\"0.2\" max=\"0.8\"/></xfader>";
  return t + "</preset>";
}

// Members are built in declaration order: dir must exist before the paths made from it, and packs
// before the variable that takes its c_str. The constructor body then writes the archives.
struct Folder {
  testsupport::TempFolder dir;
  testsupport::ScopedEnv home{"HOME", dir.path().c_str()};
  testsupport::ScopedEnv config{"XDG_CONFIG_HOME", (dir / "config").c_str()};
  testsupport::ScopedEnv data{"XDG_DATA_HOME", (dir / "data").c_str()};
  std::string packs = dir.path() + "/packs/";
  testsupport::ScopedEnv folder{"VELMOR_PACK_FOLDER", packs.c_str()};
  size_t documentBytes = 0;

  Folder() {
    ::mkdir(packs.c_str(), 0755);
    for (int p = 0; p < kPacks; ++p) {
      testsupport::ArchiveSpec spec;
      spec.userHeader = "QPK2";
      std::vector<ArchiveNode> groups;
      for (int g = 0; g < 8; ++g) {
        std::vector<ArchiveNode> files;
        // Deals the presets out by remainder: group 3 gets 3, 11, 19 and so on up to 395, which
        // makes 50 documents in each of the 8 groups.
        for (int i = g; i < kPresetsPerPack; i += 8) {
          std::string text = presetText(p, i);
          // The size must be added before the next line moves the text away.
          documentBytes += text.size();
          files.push_back(ArchiveNode::file("Preset " + std::to_string(i), std::move(text)));
        }
        groups.push_back(ArchiveNode::dir("Group " + std::to_string(g), std::move(files)));
      }
      spec.root = {ArchiveNode::file("name", "Pack " + std::to_string(p)), ArchiveNode::file("v", "2.0.0"),
                   ArchiveNode::file("req", "2.1.4"), ArchiveNode::file("i", "P" + std::to_string(p)),
                   ArchiveNode::dir("Presets", std::move(groups))};
      testsupport::writeArchive(packs + "pack" + std::to_string(p) + ".hrfs", spec);
    }
  }
};

void BM_DiscoverFiftyPacks(benchmark::State& state) {
  // Being static, the folder with its 20,000 documents is built once, before the timed loop, and
  // not again if the function is called more than once.
  static Folder folder;
  long residentAfter = 0;
  size_t heapBefore = 0;
  size_t heapAfter = 0;
  int64_t entries = 0;
  int64_t reads = 0;
  for (auto _ : state) {
    // Taken anew in each pass, after the previous pass has destroyed its library, so the
    // difference covers one library. The counters below show the last pass.
    heapBefore = mallinfo2().uordblks;
    auto library = std::make_unique<PresetPackLibrary>();
    loadPresetPacks(*library);
    // Both readings come while the library is still alive; after the closing brace its memory
    // would already be released.
    residentAfter = residentKilobytes();
    heapAfter = mallinfo2().uordblks;
    entries = static_cast<int64_t>(library->presetEntries.size());
    reads = library->documentsRead;
    benchmark::DoNotOptimize(library.get());
  }
  state.counters["entries"] = static_cast<double>(entries);
  state.counters["documents_read"] = static_cast<double>(reads);
  // Divides the bytes gathered while building the archives by 20,000 documents; it does not depend
  // on what the library read.
  state.counters["mean_document_bytes"] = static_cast<double>(folder.documentBytes) / (kPacks * kPresetsPerPack);
  // What the library with its packs and entries holds, and the whole process.
  state.counters["library_heap_MB"] = static_cast<double>(heapAfter - heapBefore) / (1024.0 * 1024.0);
  state.counters["resident_MB"] = static_cast<double>(residentAfter) / 1024.0;
}
BENCHMARK(BM_DiscoverFiftyPacks)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

namespace {

// The reading alone: every document of every pack through the preset scan, unparsed.
void BM_ScanFiftyPacksUnparsed(benchmark::State& state) {
  // This function has its own static folder, so the benchmark can also run by itself when the
  // other one is filtered out.
  static Folder folder;
  for (auto _ : state) {
    // Adding up the sizes gives the loop a result to hand to DoNotOptimize; the text itself is not
    // looked at here.
    size_t bytes = 0;
    for (int p = 0; p < kPacks; ++p) {
      PresetPack pack("&" + folder.packs + "pack" + std::to_string(p) + ".hrfs", "P");
      pack.beginPresetScan();
      std::string path, name;
      const char* text = nullptr;
      size_t size = 0;
      while (pack.nextPreset(path, name, text, size)) bytes += size;
      pack.endPresetScan();
    }
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(BM_ScanFiftyPacksUnparsed)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

namespace {

// Since 7919 and 100000 share no factor, 100,000 consecutive indices give 100,000 different names
// in scattered order: 1 gives User 7919 and 13 gives User 2947. The largest product used here,
// 99999 * 7919, still fits a 32-bit int.
std::string presetWithTags(int first, int count) {
  std::string text = "<preset format_version=\"6\"><channels><channel><slots><effect id=\"TA_HARBECK_EQ2\"/>"
                     "</slots></channel></channels><reserved_tags>";
  for (int i = first; i < first + count; ++i)
    text += "<tag name=\"User " + std::to_string((i * 7919) % 100000) + "\" value=\"v\"/>";
  return text + "</reserved_tags></preset>";
}

// A preset with 100,000 user tags, the first 1,000 of them read (target 400 ms; the
// quadratic key interning took 110 s).
void BM_ReadPresetWithHundredThousandTags(benchmark::State& state) {
  const std::string text = presetWithTags(0, 100000);
  for (auto _ : state) {
    // A fresh table in each pass makes the keys new again; a reused one would already hold them
    // after the first pass.
    AttributeTable table;
    auto entry = readPresetEntry(table, nullptr, "P/Many", "Many", text.data(), text.size());
    benchmark::DoNotOptimize(entry);
    benchmark::DoNotOptimize(table.keys().size());
  }
}
BENCHMARK(BM_ReadPresetWithHundredThousandTags)->Unit(benchmark::kMillisecond)->Iterations(3);

// 100 presets of 1,000 tags each, 100,000 keys in one table (target 400 ms).
void BM_InternHundredThousandKeysOverAHundredPresets(benchmark::State& state) {
  std::vector<std::string> texts;
  // Each preset starts 1,000 indices after the one before, so no tag name occurs in two presets
  // and every one adds new keys to the shared table.
  for (int p = 0; p < 100; ++p) texts.push_back(presetWithTags(p * 1000, 1000));
  for (auto _ : state) {
    AttributeTable table;
    std::vector<std::unique_ptr<PresetEntry>> entries;
    for (const std::string& text : texts)
      entries.push_back(readPresetEntry(table, nullptr, "P/Many", "Many", text.data(), text.size()));
    benchmark::DoNotOptimize(table.keys().size());
  }
}
BENCHMARK(BM_InternHundredThousandKeysOverAHundredPresets)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
