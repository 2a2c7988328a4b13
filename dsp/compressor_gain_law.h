#pragma once
// The exponential law of the feedback gain stage (compressor mode) with a short serial
// chain. Per sample, with r the gain reduction in nepers:
//   e = e^-r,  gain = e a,  target = drive e - floor,
//   r <- target > r ? r + k (target - r) : r c_release
// Each sample's r feeds the next, so the latency of one step bounds the frame. Here e^-r
// is a table on a 1/1024 grid, indexed straight from the bits of r + 12288 (no float-to-
// int conversion), times a first-order correction for the offset d from the grid point
// (within 1.2e-7 of e^-r, against 1.9e-6 for linear interpolation on a 1/256 grid). The
// attack value is regrouped as (r - k (r + floor)) + k drive e, so that it waits on e for
// one multiply-add (with k itself rather than 1 - k, so a slow attack keeps its rate), and
// the next sample's r + 12288 is formed beside r. The attack or release choice stays a
// branch: a predicted release lets the next samples start before e is known, which a
// select would not; and each choice is first guessed from r at the start of the step,
// ahead of the chain (see stepGroup). r at 16 and above (e below 1.2e-7) or not a
// number takes the library exponential. The result is the sample-by-sample law up to
// rounding, and does not depend on how a run is split into steps.
//
// SSE2 where present; otherwise the same arithmetic in plain floats, so both paths give
// the same numbers.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace gain_law_detail {

constexpr uint32_t kPerUnit = 1024;
constexpr uint32_t kEntries = 16 * kPerUnit + 1;
// r + kMagic lies in [2^23, 2^24) / kPerUnit for r in [-kMagic / 3, kMagic / 3), where a
// float's step is 1 / kPerUnit: the sum is r rounded to the grid, and its low bits count
// grid steps from kMagic.
constexpr float kMagic = 1.5f * 8388608.0f / kPerUnit;
constexpr float kMagicLessOne = kMagic - 1.0f;
constexpr uint32_t kMagicBits = std::bit_cast<uint32_t>(kMagic);

struct Table {
  float v[kEntries];
  Table() {
    for (uint32_t i = 0; i < kEntries; ++i) v[i] = static_cast<float>(std::exp(-static_cast<double>(i) / kPerUnit));
  }
};

// The set bits of a 16-bit mask, without the library call std::popcount becomes when the
// target has no population-count instruction.
constexpr int bitCount16(uint32_t x) {
  x = x - ((x >> 1) & 0x5555u);
  x = (x & 0x3333u) + ((x >> 2) & 0x3333u);
  x = (x + (x >> 4)) & 0x0f0fu;
  return static_cast<int>((x + (x >> 8)) & 0x1fu);
}
static_assert(bitCount16(0xffffu) == 16 && bitCount16(0x8001u) == 2 && bitCount16(0) == 0);

// Built on first use; owners call it once off the audio thread.
inline const Table& table() {
  static const Table t;
  return t;
}

}  // namespace gain_law_detail

struct CompressorGainLaw {
  float floor = 0.0f;        // threshold (-slope)
  float attackStep = 0.0f;   // k = 1 - attack coefficient
  float releaseCoef = 1.0f;  // c_release
  float inputGain = 1.0f;    // a
};

// One pass of the law from a starting r: step() as often as needed, then reduction().
class CompressorGainRun {
 public:
  CompressorGainRun(const CompressorGainLaw& law, float r0) noexcept;
  // n samples: drive[i] = detector level a (-slope); gain[i] receives e^-r a. `guessed`
  // (see stepGroup) pays where the choice between attack and release changes often, and
  // costs where it rarely does; it never changes a result.
  void step(const float* drive, float* gain, int n, bool guessed = true) noexcept;
  // The guessed step with the guesses made by the owner, for at most 16 samples: bit i
  // guesses attack for sample i. An owner that forms the drive itself can set the bits
  // as it goes, a drive above guessEdge() (from the run's present state) guessing attack.
  void stepGuessed(const float* drive, float* gain, int n, uint32_t guesses) noexcept;
  float guessEdge() const noexcept;
  float reduction() const noexcept;
  // How often the choice between attack and release changed over the steps so far.
  int choiceChanges() const noexcept { return switches; }

 private:
  const float* tab;
  int switches = 0;
  uint32_t lastChoice = 0;
#if defined(__SSE2__)
  static constexpr int kGuessed = 16;  // samples per guess mask
  // Inlined into the owner's frame loop, so that the state stays in registers.
  template <bool Guessed>
  [[gnu::always_inline]] void stepGroup(const float* drive, float* gain, int n, uint32_t guesses) noexcept;
  __m128 magic, magicLessOne, floor, release, inputGain, attackStep, r, t;
#else
  float floor, release, inputGain, attackStep, r, t;
#endif
};

#if defined(__SSE2__)

inline CompressorGainRun::CompressorGainRun(const CompressorGainLaw& law, float r0) noexcept
    : tab(gain_law_detail::table().v),
      magic(_mm_set_ss(gain_law_detail::kMagic)),
      magicLessOne(_mm_set_ss(gain_law_detail::kMagicLessOne)),
      floor(_mm_set_ss(law.floor)),
      release(_mm_set_ss(law.releaseCoef)),
      inputGain(_mm_set_ss(law.inputGain)),
      attackStep(_mm_set_ss(law.attackStep)),
      r(_mm_set_ss(r0)),
      t(_mm_add_ss(r, magic)) {}

inline void CompressorGainRun::step(const float* drive, float* gain, int n, bool guessed) noexcept {
  for (int done = 0; done < n; done += kGuessed) {
    const int count = std::min(kGuessed, n - done);
    if (!guessed) {
      stepGroup<false>(drive + done, gain + done, count, 0);
      continue;
    }
    const __m128 edge = _mm_set1_ps(guessEdge());
    uint32_t guesses = 0;
    int i = 0;
    for (; i + 4 <= count; i += 4)
      guesses |= static_cast<uint32_t>(_mm_movemask_ps(_mm_cmpgt_ps(_mm_loadu_ps(drive + done + i), edge))) << i;
    for (; i < count; ++i) guesses |= static_cast<uint32_t>(_mm_comigt_ss(_mm_load_ss(drive + done + i), edge)) << i;
    stepGroup<true>(drive + done, gain + done, count, guesses);
  }
}

inline void CompressorGainRun::stepGuessed(const float* drive, float* gain, int n, uint32_t guesses) noexcept {
  stepGroup<true>(drive, gain, n, guesses);
}

// Each sample's choice is guessed from r at the start (drive e0 > r0 + floor): the edge
// is (r0 + floor) / e0.
inline float CompressorGainRun::guessEdge() const noexcept {
  using gain_law_detail::kEntries;
  using gain_law_detail::kMagicBits;
  const uint32_t index = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_castps_si128(t))) - kMagicBits;
  const __m128 e0 = index < kEntries ? _mm_mul_ss(_mm_load_ss(tab + index), _mm_sub_ss(_mm_sub_ss(t, magicLessOne), r))
                                     : _mm_set_ss(std::exp(-_mm_cvtss_f32(r)));
  return _mm_cvtss_f32(_mm_div_ss(_mm_add_ss(r, floor), e0));
}

template <bool Guessed>
inline void CompressorGainRun::stepGroup(const float* drive, float* gain, int n, uint32_t guesses) noexcept {
  using gain_law_detail::kEntries;
  using gain_law_detail::kMagicBits;
  // The state and constants in registers for the step (the members would go through
  // memory on every sample when the call is not inlined).
  __m128 red = r, grid = t;
  const __m128 mg = magic, mg1 = magicLessOne, fl = floor, rel = release, a = inputGain, k = attackStep;
  const float* const table = tab;
  // With guesses (formed ahead of the chain, four at a time), each sample branches on its
  // guess first: that moves the choice's unpredictability to a branch whose inputs are
  // ready early, so a wrong prediction costs a refetch rather than the wait for e; the
  // exact choice then agrees with the guess on most samples and is predicted. The guess
  // never changes a result.
  uint32_t choices = 0;
  for (int i = 0; i < n; ++i) {
    const uint32_t index = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_castps_si128(grid))) - kMagicBits;
    // 1 - d, d = r - grid point: (grid point + 1) - r, the first term exact.
    __m128 oneLessD = _mm_sub_ss(_mm_sub_ss(grid, mg1), red);
    __m128 point;
    if (index < kEntries) {
      point = _mm_load_ss(table + index);
    } else {
      point = _mm_set_ss(std::exp(-_mm_cvtss_f32(red)));
      oneLessD = _mm_set_ss(1.0f);
    }
    _mm_store_ss(gain + i, _mm_mul_ss(_mm_mul_ss(point, oneLessD), a));
    // drive (1 - d) is formed beside the table load, so the choice waits on one multiply.
    const __m128 driveD = _mm_mul_ss(_mm_load_ss(drive + i), oneLessD);
    const __m128 above = _mm_add_ss(red, fl);
    const bool attack = _mm_comigt_ss(_mm_mul_ss(point, driveD), above);
    choices |= static_cast<uint32_t>(attack) << i;
    if (Guessed && ((guesses >> i) & 1u)) {
#if defined(__GNUC__)
      // Keeps the compiler from merging the two arms into one branch on `attack`.
      asm("" : "+x"(red));
#endif
      if (!attack) {
        red = _mm_mul_ss(red, rel);
        grid = _mm_add_ss(red, mg);
        continue;
      }
    } else if (!attack) {
      red = _mm_mul_ss(red, rel);
      grid = _mm_add_ss(red, mg);
      continue;
    }
    // r (1 - k) - k floor + k drive e, regrouped; and that plus the table offset.
    const __m128 kde = _mm_mul_ss(point, _mm_mul_ss(k, driveD));
    const __m128 base = _mm_sub_ss(red, _mm_mul_ss(k, above));
    red = _mm_add_ss(base, kde);
    grid = _mm_add_ss(_mm_add_ss(base, mg), kde);
  }
  r = red;
  t = grid;
  // Changes of choice within the group, counting one against the group before.
  switches += gain_law_detail::bitCount16((choices ^ (choices << 1 | lastChoice)) & ((1u << n) - 1u));
  lastChoice = (choices >> (n - 1)) & 1u;
}

inline float CompressorGainRun::reduction() const noexcept { return _mm_cvtss_f32(r); }

#else

inline CompressorGainRun::CompressorGainRun(const CompressorGainLaw& law, float r0) noexcept
    : tab(gain_law_detail::table().v),
      floor(law.floor),
      release(law.releaseCoef),
      inputGain(law.inputGain),
      attackStep(law.attackStep),
      r(r0),
      t(r0 + gain_law_detail::kMagic) {}

inline void CompressorGainRun::step(const float* drive, float* gain, int n, bool) noexcept {
  using namespace gain_law_detail;
  for (int i = 0; i < n; ++i) {
    const uint32_t index = std::bit_cast<uint32_t>(t) - kMagicBits;
    float oneLessD = (t - kMagicLessOne) - r;
    float point;
    if (index < kEntries) {
      point = tab[index];
    } else {
      point = std::exp(-r);
      oneLessD = 1.0f;
    }
    gain[i] = (point * oneLessD) * inputGain;
    const float driveD = drive[i] * oneLessD;
    const float above = r + floor;
    const bool attack = point * driveD > above;
    switches += static_cast<uint32_t>(attack) != lastChoice;
    lastChoice = attack;
    if (attack) {
      const float kde = point * (attackStep * driveD);
      const float base = r - attackStep * above;
      r = base + kde;
      t = (base + kMagic) + kde;
    } else {
      r = r * release;
      t = r + kMagic;
    }
  }
}

inline void CompressorGainRun::stepGuessed(const float* drive, float* gain, int n, uint32_t) noexcept {
  step(drive, gain, n);
}

inline float CompressorGainRun::guessEdge() const noexcept { return (r + floor) / std::exp(-r); }

inline float CompressorGainRun::reduction() const noexcept { return r; }

#endif
