// Reading a settings store of 200,000 keys: the parse of a changed file, and the read of
// an unchanged one (which shares the tree parsed before).

#include <benchmark/benchmark.h>

#include <string>

#include "platform/os/posix_file.h"
#include "platform/os/registry_store.h"
#include "tests/support/temp_folder.h"

namespace {

std::string manyKeys() {
  std::string text = "VelmorRegistry 1\nkey /\n";
  for (int i = 0; i < 200000; ++i)
    text += "key /SOFTWARE/k" + std::to_string(i) + "\nsz Value " + std::to_string(i) + "\n";
  return text;
}

void ParseOf200000Keys(benchmark::State& state) {
  const std::string text = manyKeys();
  for (auto _ : state) {
    os::RegKey root;
    benchmark::DoNotOptimize(os::parseRegistry(text, root));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(ParseOf200000Keys)->Unit(benchmark::kMillisecond);

// Through the store file: each iteration a new content (a first read), or the same one.
void StoreReadOf200000Keys(benchmark::State& state) {
  const bool changed = state.range(0) != 0;
  testsupport::TempFolder dir;
  testsupport::ScopedEnv user("XDG_CONFIG_HOME", dir.path().c_str());
  os::makeFolders(dir / "Harbeck", 0700);
  std::string text = manyKeys();
  os::writeFileAtomically(dir / "Harbeck/registry.conf", text, 0600);
  os::RegistryTransaction::open(os::RegistryRoot::CurrentUser, false);  // the first read parses
  int round = 0;
  for (auto _ : state) {
    if (changed) {
      state.PauseTiming();
      text += "sz Round " + std::to_string(++round) + "\n";
      os::writeFileAtomically(dir / "Harbeck/registry.conf", text, 0600);
      state.ResumeTiming();
    }
    auto t = os::RegistryTransaction::open(os::RegistryRoot::CurrentUser, false);
    benchmark::DoNotOptimize(t->root().subkeys.size());
  }
}
BENCHMARK(StoreReadOf200000Keys)->Arg(1)->Arg(0)->ArgNames({"changed"})->Unit(benchmark::kMicrosecond);

}  // namespace
