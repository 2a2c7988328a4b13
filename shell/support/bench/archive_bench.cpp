// Reading one preset out of a large pack: open the archive cold, look the entry up
// and read it whole. The archive (10,000 entries, about 100 MB) is built once.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "shell/support/dlx_file_system.h"
#include "tests/support/archive_builder.h"
#include "tests/support/temp_folder.h"

namespace {

using testsupport::ArchiveNode;

constexpr int kFolders = 100;
constexpr int kFilesPerFolder = 100;
constexpr size_t kEntrySize = 10 * 1024;
constexpr size_t kTargetSize = 20 * 1024;

// nested: 100 folders of 100 files under "Presets"; flat: 10,000 files in the root.
const std::string& archivePath(bool nested) {
  // Both statics last for the whole process: each layout is built on its first use and later calls
  // return the stored path, while the folder object stays alive for as long as the archives are
  // needed.
  static testsupport::TempFolder folder;
  static std::string paths[2];
  std::string& path = paths[nested ? 1 : 0];
  if (path.empty()) {
    testsupport::ArchiveSpec spec;
    spec.userHeader = "QPK2";
    std::string data(kEntrySize, 'p');
    std::vector<ArchiveNode> folders;
    for (int f = 0; f < kFolders; ++f) {
      std::vector<ArchiveNode> files;
      for (int i = 0; i < kFilesPerFolder; ++i) {
        // The last file of the last folder is the one being read. Its size of 20 KB differs from
        // the 10 KB of the others, so the size check in readOne() notices a lookup that lands on
        // another entry.
        bool target = f == kFolders - 1 && i == kFilesPerFolder - 1;
        files.push_back(ArchiveNode::file("Preset " + std::to_string(i), target ? std::string(kTargetSize, 't') : data));
      }
      if (nested) folders.push_back(ArchiveNode::dir("Folder " + std::to_string(f), std::move(files)));
      else
        for (ArchiveNode& n : files) {
          // The folder number moves into the file name, which keeps the 10,000 names distinct in a
          // single root: "Folder 99 Preset 99" is the flat twin of "Presets/Folder 99/Preset 99".
          n.name = "Folder " + std::to_string(f) + " " + n.name;
          folders.push_back(std::move(n));
        }
    }
    if (nested) spec.root = {ArchiveNode::file("name", "Bench"), ArchiveNode::dir("Presets", std::move(folders))};
    else spec.root = std::move(folders);
    path = folder / (nested ? "nested.hrfs" : "flat.hrfs");
    testsupport::writeArchive(path, spec);
  }
  return path;
}

void readOne(benchmark::State& state, bool nested) {
  // The archive is built here, before the timed loop. The file system object is made inside the
  // loop instead, so each iteration pays for opening the archive, finding the entry and reading
  // it.
  const std::string& path = archivePath(nested);
  const char* entry = nested ? "Presets/Folder 99/Preset 99" : "Folder 99 Preset 99";
  for (auto _ : state) {
    DLXFileSystem fs(path);
    uint32_t size = 0;
    GFSBuffer data = fs.readAll(fs.find(entry), &size);
    if (!data || size != kTargetSize) state.SkipWithError("entry not read");
    benchmark::DoNotOptimize(data.get());
  }
}

void BM_archiveColdOpenReadLastEntryNested(benchmark::State& state) { readOne(state, true); }
void BM_archiveColdOpenReadLastEntryFlat(benchmark::State& state) { readOne(state, false); }

}  // namespace

BENCHMARK(BM_archiveColdOpenReadLastEntryNested)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_archiveColdOpenReadLastEntryFlat)->Unit(benchmark::kMillisecond);
