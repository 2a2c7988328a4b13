// Stand-in for libFuzzer where the compiler has none: replays the given corpus files
// and folders, then feeds mutations of them and random inputs to the target until the
// time budget (--seconds=N, default 10) is used up. A crash or trap fails the run.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

// Feeds inputs to the one entry point that the target defines, first the corpus as read and then
// generated ones. main keeps the corpus in memory and run hands each input over; mutate edits a
// copy, so the stored inputs stay unchanged. The target's return value is ignored, so a failure
// shows as the process ending before the closing message.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

std::vector<uint8_t> readFile(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void run(const std::vector<uint8_t>& in) { LLVMFuzzerTestOneInput(in.empty() ? nullptr : in.data(), in.size()); }

// Makes one to eight edits, each on the result of the last. A truncation at 0 empties the input,
// so the next edit first adds a random byte; without it the modulo would divide by zero.
std::vector<uint8_t> mutate(std::vector<uint8_t> in, std::mt19937& g) {
  std::uniform_int_distribution<int> op(0, 5);
  const int edits = 1 + int(g() % 8);
  for (int e = 0; e < edits; ++e) {
    if (in.empty()) in.push_back(uint8_t(g()));
    const size_t at = g() % in.size();
    switch (op(g)) {
      case 0: in[at] ^= uint8_t(1u << (g() % 8)); break;             // bit flip
      case 1: in[at] = uint8_t(g()); break;                          // byte
      case 2: in.resize(at); break;                                  // truncate
      case 3: in.insert(in.begin() + at, uint8_t(g())); break;       // shift by one byte
      case 4: {                                                      // a whole little-endian word
        const uint32_t w = (g() & 1) ? g() : (g() % 64);
        for (int b = 0; b < 4 && at + b < in.size(); ++b) in[at + b] = uint8_t(w >> (8 * b));
        break;
      }
      // Erases 1 to 64 bytes, clamped to the end: with 10 bytes, at = 4 and a draw of 20, min(10,
      // 25) removes bytes 4 to 9.
      default: in.erase(in.begin() + at, in.begin() + std::min(in.size(), at + 1 + g() % 64)); break;
    }
  }
  return in;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 10.0;
  std::vector<std::vector<uint8_t>> corpus;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--seconds=", 10) == 0) {
      seconds = std::atof(argv[i] + 10);
      continue;
    }
    const std::filesystem::path p(argv[i]);
    if (std::filesystem::is_directory(p)) {
      for (const auto& e : std::filesystem::directory_iterator(p))
        if (e.is_regular_file()) corpus.push_back(readFile(e.path()));
    } else if (std::filesystem::is_regular_file(p)) {
      corpus.push_back(readFile(p));
    }
  }
  for (const auto& c : corpus) run(c);
  std::mt19937 g(20261215u);
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  long runs = 0;
  while (std::chrono::steady_clock::now() < until) {
    // The clock is read once per 64 runs, so slow inputs can overrun the budget by the rest of a
    // batch.
    for (int k = 0; k < 64; ++k, ++runs) {
      // About one input in eight is random bytes; with an empty corpus every one is, which also
      // avoids a modulo by zero.
      if (!corpus.empty() && (g() % 8) != 0) {
        run(mutate(corpus[g() % corpus.size()], g));
      } else {
        std::vector<uint8_t> r(g() % 4096);
        for (auto& b : r) b = uint8_t(g());
        run(r);
      }
    }
  }
  std::printf("fuzz driver: %zu corpus inputs, %ld generated inputs, no failure\n", corpus.size(), runs);
  return 0;
}
