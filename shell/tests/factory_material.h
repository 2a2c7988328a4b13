#pragma once
// Material for the factory presets, made here from recipes in seconds and hertz: drum
// kits, kicks, snares, a shaker, bass lines, a plucked guitar, voices with sibilants, a
// pad, stereo strings, piano and electric piano, an organ and a stereo mix; two of each
// kind, four seconds long, at 0 dBFS peak. Made at 44.1 kHz and resampled for any other
// rate, so every rate hears the same signal (its noise, plucked strings and peaks
// included). And the filters and levels the render tests read them with.

#include <cstddef>
#include <limits>
#include <string>
#include <vector>

namespace factorymaterial {

using Signal = std::vector<float>;

constexpr double kPi = 3.14159265358979323846;
constexpr double kMadeAt = 44100.0;  // Hz
constexpr double kSeconds = 4.0;
// In the voices the "s" fills the last 0.15 s of each second.
constexpr double kEssFrom = 0.85;
// A kick every half second from 0.5 s.
constexpr double kKickEvery = 0.5;

struct Material {
  std::string name;
  Signal l, r;  // r equals l for a mono source
  bool stereo = false;
};

// The material of that name ("kit 1", "strings 2", ...) at fs, 0 dBFS peak at kMadeAt
// (made once; at another rate its peak lies within a fraction of a dB of that).
const Material& material(const std::string& name, double fs);
// The same scaled to a peak of dbfs (over both channels) at kMadeAt.
Material atPeak(const std::string& name, double dbfs, double fs);
// The two materials an instrument tag names (its group's kind, "mix" for any other).
std::vector<std::string> materialsFor(const std::string& instrument);

int lengthAt(double fs);
double dbOfPower(double ratio);
double gainOf(double db);
double power(const Signal& x, size_t from = 0, size_t to = std::numeric_limits<size_t>::max());
double peakOf(const Signal& x);
void scale(Signal& x, double gain);
void scaleToPeak(Signal& x, double dbfs);
void scaleToRms(Signal& x, double dbfs);

// Fourth-order Butterworth band from lo to hi Hz (0 for no edge), bilinear at fs.
Signal band(const Signal& x, double lo, double hi, double fs);

}  // namespace factorymaterial
