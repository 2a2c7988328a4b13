// Synthesises the metronome's 22 click samples: eleven pairs of short decaying tones, the
// hard one of each pair brighter (more overtones, a noise transient, a faster decay) than
// the soft one. Pairs 1 to 8 are 16-bit PCM WAVE files at 44100 Hz; pair 9 is stored in the
// packed form with bit-packed segments, pair 10 packed and differential, pair 11 a 24-bit
// WAVE at 48000 Hz that the engine resamples when it loads it.
//
// Usage: velmor_gen_clicks <output folder>. The output is the same on every run.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "standalone/engine/packed_array.h"
#include "standalone/engine/wave_reader.h"

namespace {

struct Voice {
  double frequency;
  double decayMs;
  double overtones;  // weight of the 2nd, 3rd and 5th partials
  double noise;      // level of the noise transient
  double peak;
};

std::vector<float> synthesise(const Voice& v, int rate) {
  const int length = static_cast<int>(rate * (v.decayMs * 7.0) / 1000.0);
  std::vector<float> out(static_cast<size_t>(length));
  uint32_t seed = 0x1234567u;
  const double tau = v.decayMs / 1000.0;
  double largest = 0.0;
  std::vector<double> raw(static_cast<size_t>(length));
  for (int i = 0; i < length; ++i) {
    const double t = static_cast<double>(i) / rate;
    const double attack = 1.0 - std::exp(-t / 0.0004);
    const double envelope = attack * std::exp(-t / tau);
    const double w = 2.0 * M_PI * v.frequency * t;
    double x = std::sin(w) + v.overtones * (0.6 * std::sin(2.0 * w) + 0.4 * std::sin(3.0 * w) + 0.25 * std::sin(5.0 * w));
    seed = seed * 1664525u + 1013904223u;
    const double white = static_cast<double>(seed >> 8) / 8388608.0 - 1.0;
    x += v.noise * white * std::exp(-t / 0.002);
    raw[static_cast<size_t>(i)] = x * envelope;
    largest = std::max(largest, std::fabs(raw[static_cast<size_t>(i)]));
  }
  for (int i = 0; i < length; ++i) out[static_cast<size_t>(i)] = static_cast<float>(raw[static_cast<size_t>(i)] / largest * v.peak);
  return out;
}

void put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>& b, uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}

bool writePcm(const std::string& path, const std::vector<float>& s, int rate, int bits) {
  const int bytes = bits / 8;
  std::vector<uint8_t> b;
  const uint32_t dataSize = static_cast<uint32_t>(s.size() * bytes);
  b.insert(b.end(), {'R', 'I', 'F', 'F'});
  put32(b, 36 + dataSize);
  b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  put32(b, 16);
  put16(b, 1);
  put16(b, 1);
  put32(b, static_cast<uint32_t>(rate));
  put32(b, static_cast<uint32_t>(rate * bytes));
  put16(b, static_cast<uint32_t>(bytes));
  put16(b, static_cast<uint32_t>(bits));
  b.insert(b.end(), {'d', 'a', 't', 'a'});
  put32(b, dataSize);
  const double scale = std::ldexp(1.0, bits - 1);
  for (float x : s) {
    const int64_t q = std::clamp<int64_t>(std::llround(x * scale), static_cast<int64_t>(-scale), static_cast<int64_t>(scale) - 1);
    for (int k = 0; k < bytes; ++k) b.push_back(static_cast<uint8_t>(static_cast<uint64_t>(q) >> (8 * k)));
  }
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  for (int pair = 1; pair <= 11; ++pair) {
    const double base = 700.0 * std::pow(2.0, (pair - 1) / 5.0);
    const Voice hard{base * 1.5, 9.0, 0.8, 0.5, 0.9};
    const Voice soft{base, 16.0, 0.1, 0.0, 0.7};
    const Voice* voices[2] = {&hard, &soft};
    const char* suffix[2] = {"_Hard", "_Soft"};
    for (int k = 0; k < 2; ++k) {
      const std::string path = folder + "/Click" + std::to_string(pair) + suffix[k] + ".wav";
      const int rate = pair == 11 ? 48000 : 44100;
      const std::vector<float> s = synthesise(*voices[k], rate);
      bool ok;
      if (pair == 9 || pair == 10) {
        PackedArray packed;
        packed.width = 16;
        packed.flags = pair == 9 ? PackedArray::kBitPacked : (PackedArray::kBitPacked | PackedArray::kDifferential);
        packed.pack(s.data(), static_cast<int>(s.size()), 2048);
        ok = writePackedWaveFile(path, packed, rate, 1);
      } else {
        ok = writePcm(path, s, rate, pair == 11 ? 24 : 16);
      }
      if (!ok) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return 1;
      }
    }
  }
  return 0;
}
