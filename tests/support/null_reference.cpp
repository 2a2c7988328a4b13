/*
 * Renders a fixed noise signal through an effect and holds the result against samples stored on
 * disk. renderStereoNoise returns left and right interleaved, the layout in which compareWithKept
 * writes, reads and indexes them. compareWithKept has two modes: with the environment variable set
 * to 1 it stores the rendering and compares nothing; otherwise it reduces the difference to one
 * figure, the largest deviation against the kept peak. The path is relative, so the working
 * directory must hold data/.
 */
#include "tests/support/null_reference.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "tests/support/signals.h"

namespace testsupport {

std::vector<float> renderStereoNoise(DspEffect& fx, const std::vector<std::pair<int, float>>& params, int frames) {
  fx.setSampleRate(48000.0f, 2, 2);
  fx.reset();
  for (const auto& [index, value] : params) fx.setParameter(index, value, 0);
  const int n = frames * kFrameSize;
  std::vector<float> l = noise(n, 0.5f, 11), r = noise(n, 0.5f, 12);
  // Bursts: loud, quiet and silent stretches, so level detectors and tails both work.
  for (int i = 0; i < n; ++i) {
    // A stretch lasts 1200 samples, 25 ms at 48 kHz, and the pattern repeats after 4800: sample
    // 1500 is scaled by 0.1, sample 3700 by 0.
    const int stretch = (i / 1200) % 4;
    const float env = stretch == 0 ? 1.0f : stretch == 1 ? 0.1f : stretch == 2 ? 0.5f : 0.0f;
    l[i] *= env;
    r[i] *= env;
  }
  std::vector<float> out(2 * static_cast<size_t>(n));
  AlignedBlock16 in[4], o[4];
  for (int f = 0; f < frames; ++f) {
    in[0].load(l.data() + f * kFrameSize);
    in[1].load(r.data() + f * kFrameSize);
    fx.process(o, in, 0);
    for (int i = 0; i < kFrameSize; ++i) {
      out[2 * (f * kFrameSize + i)] = o[0][i];
      out[2 * (f * kFrameSize + i) + 1] = o[1][i];
    }
  }
  return out;
}

NullResult compareWithKept(const std::string& name, const std::vector<float>& rendered, double limitDb) {
  NullResult result;
  const std::string path = "data/" + name + ".f32";
  const char* write = std::getenv("VELMOR_WRITE_NULL_REFERENCES");
  if (write && std::strcmp(write, "1") == 0) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(rendered.data()), static_cast<std::streamsize>(rendered.size() * 4));
    result.ok = static_cast<bool>(out);
    result.message = result.ok ? "written " + path : "cannot write " + path;
    return result;
  }
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A file that cannot be opened reads as zero bytes and is reported here too; past this point the
  // copy can rely on equal sizes.
  if (bytes.size() != rendered.size() * 4) {
    result.message = path + ": " + std::to_string(bytes.size()) + " bytes, expected " + std::to_string(rendered.size() * 4);
    return result;
  }
  std::vector<float> kept(rendered.size());
  std::memcpy(kept.data(), bytes.data(), bytes.size());
  double peakKept = 0.0, worst = 0.0;
  size_t worstAt = 0;
  for (size_t i = 0; i < kept.size(); ++i) {
    peakKept = std::max(peakKept, static_cast<double>(std::fabs(kept[i])));
    const double d = std::fabs(static_cast<double>(rendered[i]) - kept[i]);
    if (!(d <= worst)) worst = d, worstAt = i;  // a NaN counts as the worst
  }
  if (!(peakKept > 0.0)) {
    result.message = path + ": the kept output is silent";
    return result;
  }
  // A largest difference of 0.001 against a peak of 0.5 gives about -54 dB. An exact match would
  // need the logarithm of zero, so it gets -1000.
  result.residualDb = worst > 0.0 ? 20.0 * std::log10(worst / peakKept) : -1000.0;
  result.ok = result.residualDb < limitDb;
  result.message = worst > 0.0 ? name + ": residual " + std::to_string(result.residualDb) +
                                     " dB of the kept peak (at sample " + std::to_string(worstAt / 2) + ", channel " +
                                     std::to_string(worstAt % 2) + ")"
                               : name + ": exactly the kept output";
  return result;
}

}  // namespace testsupport
