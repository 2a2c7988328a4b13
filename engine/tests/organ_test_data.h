#pragma once
// A small synthetic data folder for the tonewheel organ, written by the test itself:
// wheel n (1-based) records a pure sine of (5 + n) x 20 Hz at 88.2 kHz in a 50 ms loop, so
// at rate factor 1 it sounds at that frequency and repeats every 2205 samples at 44.1 kHz.
// Key k connects drawbar j to wheel 1 + (k + 10 j) mod 91 with contact value 1.5.

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/wave_file.h"

namespace organdata {

constexpr int kWheels = 91;
constexpr int kLoop = 4410;  // 50 ms at 88.2 kHz

inline double wheelHz(int wheel1) { return (5.0 + wheel1) * 20.0; }
inline int keyWheel(int key, int drawbar) { return 1 + (key + 10 * drawbar) % kWheels; }

inline void writeFloatWave(const std::string& path, int rate, const std::vector<float>& samples) {
  WavFile wav;
  if (wav.openWrite(path.c_str(), rate, 1, 4, static_cast<int32_t>(samples.size())) != 0) return;
  wav.writeFrames(samples.data(), static_cast<int32_t>(samples.size()));
  wav.close();
}

inline void writeText(const std::string& path, const std::string& text) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return;
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

struct Folder {
  std::vector<float> rateFactor = std::vector<float>(kWheels, 1.0f);
  std::vector<float> wobbleDepth = std::vector<float>(kWheels, 0.0f);
  float amplitude = 0.01f;
  int keys = 61;
  bool writeWheels = true;
  std::string matrix;  // connection matrix text; empty: the wiring described above
  double leakDb = -200.0;
  // Crosstalk entries that differ from leakDb: {source wheel, destination wheel, dB}, 1-based.
  struct Leak {
    int source, destination;
    double db;
  };
  std::vector<Leak> leaks;

  void write(const std::string& dir) const {
    std::string text;
    char line[128];
    for (int w = 0; w < kWheels; ++w) {
      std::snprintf(line, sizeof line, "%.6f %.6f\n", rateFactor[static_cast<size_t>(w)],
                    wobbleDepth[static_cast<size_t>(w)]);
      text += line;
    }
    writeText(dir + "/resamp_fact.csv", text);
    text.clear();
    for (int w = 0; w < kWheels; ++w) text += "0.0 0.0\n";
    writeText(dir + "/PA_levels.csv", text);
    if (matrix.empty()) {
      text.clear();
      for (int k = 0; k < keys; ++k) {
        for (int j = 0; j < 9; ++j) {
          std::snprintf(line, sizeof line, "%s%d,1.5", j ? ";" : "", keyWheel(k, j));
          text += line;
        }
        text += "\n";
      }
      writeText(dir + "/connection_matrix.csv", text);
    } else {
      writeText(dir + "/connection_matrix.csv", matrix);
    }
    text.clear();
    for (int s = 0; s < kWheels; ++s) {
      for (int d = 0; d < kWheels; ++d) {
        double v = leakDb;
        for (const Leak& l : leaks)
          if (l.source == s + 1 && l.destination == d + 1) v = l.db;
        std::snprintf(line, sizeof line, "%s%g", d ? "," : "", v);
        text += line;
      }
      text += "\n";
    }
    writeText(dir + "/inharmonic_leackage.csv", text);
    if (writeWheels) {
      std::vector<float> fund(kLoop), harm(kLoop, 0.0f);
      for (int w = 1; w <= kWheels; ++w) {
        for (int i = 0; i < kLoop; ++i)
          fund[static_cast<size_t>(i)] =
              amplitude * static_cast<float>(std::sin(2.0 * M_PI * wheelHz(w) * i / 88200.0));
        char name[32];
        std::snprintf(name, sizeof name, "/TW%02d_fund.wav", w);
        writeFloatWave(dir + name, 88200, fund);
        std::snprintf(name, sizeof name, "/TW%02d_harm.wav", w);
        writeFloatWave(dir + name, 88200, harm);
      }
    }
    // Clicks: one short decaying burst at 44.1 kHz in all seven files, so that a test does
    // not depend on which one a key picks.
    std::vector<float> click(64);
    for (int c = 0; c < 7; ++c) {
      for (int i = 0; i < 64; ++i)
        click[static_cast<size_t>(i)] = 0.2f * static_cast<float>(std::exp(-i / 12.0) * std::cos(0.7 * i));
      char name[32];
      std::snprintf(name, sizeof name, "/onclick%02d.wav", c);
      writeFloatWave(dir + name, 44100, click);
    }
  }
};

}  // namespace organdata
