// Runs a chain of effects over a generated stereo signal and prints its levels: a
// quick check that the engine builds and processes.

#include <cmath>
#include <cstdio>

#include "engine/chain.h"
#include "engine/factory.h"

namespace {
class DeletingSink : public DspEngineBase {
 public:
  void retireEffect(DspEffect* fx) override { delete fx; }
};

// Silence has no finite logarithm, so it is reported as -200 dB.
double toDb(double v) { return v > 0 ? 20.0 * std::log10(v) : -200.0; }
}  // namespace

int main() {
  const float fs = 48000.0f;
  DspChain chain;
  chain.setSampleRate(fs, 2, 2);
  const int codes[] = {94, 185, 182, 202, 144};
  for (int i = 0; i < 5; ++i) chain.insertSlot(codes[i], i, 0);
  chain.setSampleRate(fs, 2, 2);
  for (int i = 0; i < 5; ++i) chain.setSlotEnabled(i, true);

  AlignedBlock16 in[2], out[2];
  double peakIn = 0, peakOut = 0, sumIn = 0, sumOut = 0;
  // 48000 / 16 makes 3000 blocks.
  const int frames = static_cast<int>(fs) / 16;  // one second
  long n = 0;
  for (int f = 0; f < frames; ++f) {
    // The sample counter n runs on across blocks, which keeps both sines continuous, and ends as
    // the number of samples per channel.
    for (int k = 0; k < 16; ++k, ++n) {
      in[0][k] = 0.5f * std::sin(2.0 * M_PI * 440.0 * n / fs);
      in[1][k] = 0.25f * std::sin(2.0 * M_PI * 660.0 * n / fs);
    }
    chain.process(out, in, 0, nullptr);
    for (int c = 0; c < 2; ++c)
      for (int k = 0; k < 16; ++k) {
        peakIn = std::fmax(peakIn, std::fabs(in[c][k]));
        peakOut = std::fmax(peakOut, std::fabs(out[c][k]));
        // Both channels go into one sum, so the mean is taken later over 2n values. For the input
        // that is (0.125 + 0.03125) / 2 = 0.078125, an rms of about -11.07 dBFS.
        sumIn += in[c][k] * in[c][k];
        // Summing starts with the first block, so any delay at the start of the chain counts in
        // the output level.
        sumOut += out[c][k] * out[c][k];
      }
  }
  std::printf("Velmor engine demo: %d slots, %.0f Hz, %d frames of 16 samples\n", chain.getSlotCount(), fs, frames);
  std::printf("chain latency: %d samples\n", chain.latency());
  std::printf("input:  peak %.2f dBFS, rms %.2f dBFS\n", toDb(peakIn), toDb(std::sqrt(sumIn / (2.0 * n))));
  std::printf("output: peak %.2f dBFS, rms %.2f dBFS\n", toDb(peakOut), toDb(std::sqrt(sumOut / (2.0 * n))));
  // The type comes from the codes array, which matches the slots because code i was inserted at
  // index i.
  for (int i = 0; i < chain.getSlotCount(); ++i)
    std::printf("slot %d (type %3d): meter %.2f dB\n", i, codes[i], chain.readSlotPeakDb(i));
  return 0;
}
