/*
 * Packs 512-sample integer frames into 32-bit words and restores them exactly. The encoder
 * searches for the predictor weights that make the residuals cheapest, writes the frame, and fills
 * in its word count last. Those weights stay in the encoder as the start of the next frame's
 * search, while the decoder reads them from each header and keeps nothing between frames. Both
 * sides must use the same floor-rounded prediction, or the samples would no longer match. Stereo
 * calls place two independent frames back to back, with the first frame's word count locating the
 * second.
 */
#include "dsp/frame_codec.h"

#include <bit>
#include <cstdlib>

namespace {

constexpr int kGroups = 16;
constexpr int kGroupLength = 32;
constexpr int kCoefAMin = -64, kCoefAMax = -16;
constexpr int kCoefBMin = -32, kCoefBMax = 64;
constexpr int kMaxShift = 24;

// Code length of the high part h (-8 .. 7), indexed by h + 8.
constexpr int kCodeLength[16] = {8, 8, 7, 6, 5, 4, 3, 2, 2, 3, 4, 5, 6, 7, 8, 8};

// Bits of the code for h, least significant first.
inline uint32_t codeBits(int h) {
  // A non-negative h is h + 1 ones and a closing zero, a negative h is -h zeros and a closing one:
  // 2 is 0111 and -2 is 100, with the lowest bit sent first. The end values 7 and -8 are eight
  // equal bits with no closing bit, which caps the code at 8 bits.
  if (h >= 0) return h >= 7 ? 0xFFu : (1u << (h + 1)) - 1u;
  return h <= -8 ? 0u : 1u << (-h);
}

inline int significantBits(uint64_t a) { return a == 0 ? 0 : 64 - std::countl_zero(a); }

inline int groupShift(uint64_t maxAbs) {
  const int bits = significantBits(maxAbs);
  // Leaves three magnitude bits above the shift, so the high part fits -8 .. 7. A maximum of 100
  // has 7 bits and gives shift 4: 100 >> 4 is 6 and -100 >> 4 is -7.
  return bits <= 3 ? 0 : bits - 3;
}

inline int32_t predict(int a, int b, int c, int32_t x1, int32_t x2, int32_t x3) {
  const int64_t p = int64_t(a) * x1 + int64_t(b) * x2 + int64_t(c) * x3;
  return static_cast<int32_t>(p >> 4);  // arithmetic: floor division by 16
}

// Moves bit 23 into the sign position and shifts back arithmetically, so 0xFFFFFF becomes -1.
inline int32_t signExtend24(uint32_t v) { return static_cast<int32_t>(v << 8) >> 8; }

}  // namespace

void PackedFrameEncoder::computeResiduals(const int32_t* x, int a, int b) {
  // The weights sum to -16, so a constant signal is predicted exactly: at 100 the weighted sum is
  // -1600, predict returns -100 and the residual is 0.
  const int c = -a - b - 16;
  // The first three samples travel raw in the header; their zero residuals only keep the first
  // group at 32 entries.
  residual_[0] = residual_[1] = residual_[2] = 0;
  for (int n = 3; n < kCodecFrameLength; ++n)
    residual_[n] = x[n] + predict(a, b, c, x[n - 1], x[n - 2], x[n - 3]);
}

// Measures the residuals with the same shift and clamping steps as writeFrame but emits nothing.
// The header is left out because its size does not depend on the weights. Each call overwrites
// residual_, so writeFrame has to compute the residuals again for the chosen pair.
int PackedFrameEncoder::frameCost(const int32_t* x, int a, int b) {
  computeResiduals(x, a, b);
  int cost = 0;
  for (int g = 0; g < kGroups; ++g) {
    const int32_t* v = residual_ + g * kGroupLength;
    uint64_t maxAbs = 0;
    for (int i = 0; i < kGroupLength; ++i) {
      const uint64_t m = static_cast<uint64_t>(std::llabs(int64_t(v[i])));
      if (m > maxAbs) maxAbs = m;
    }
    const int s = groupShift(maxAbs);
    int len = 0;
    for (int i = 0; i < kGroupLength; ++i) {
      int h = v[i] >> s;
      if (h < -8) h = -8;
      if (h > 7) h = 7;
      len += kCodeLength[h + 8];
    }
    cost += len + kGroupLength * s + 4;
  }
  return cost;
}

void PackedFrameEncoder::searchCoefficients(const int32_t* x) {
  int a = coefA, b = coefB;
  if (searchMode >= 4) {
    // Larger than any cost frameCost can return (under 20000), so the first pair tried always
    // replaces it.
    int best = 100000;
    for (int ta = kCoefAMin; ta <= kCoefAMax; ++ta)
      for (int tb = kCoefBMin; tb <= kCoefBMax; ++tb) {
        const int c = frameCost(x, ta, tb);
        if (c < best) {
          best = c;
          a = ta;
          b = tb;
        }
      }
  } else {
    // Starts from the previous frame's weights and walks one axis at a time, accepting only
    // strictly lower costs.
    int cost = frameCost(x, a, b);
    int stepA = 1, stepB = 1;
    // Counts frameCost calls. The limit of 40 is tested between rounds, and a round makes at most
    // four calls, so the walk can end slightly above it.
    int counter = 1;
    // One coordinate move: forward along the kept step, else backward, else stop.
    auto move = [&](int& coord, int& step, bool isA) {
      // An axis that stopped is tried again in the next round, since a move along the other axis
      // may have opened a better neighbour.
      if (step == 0) step = 1;
      const int up = frameCost(x, isA ? a + step : a, isA ? b : b + step);
      if (up < cost) {
        coord += step;
        cost = up;
        counter += 1;
        return;
      }
      const int down = frameCost(x, isA ? a - step : a, isA ? b : b - step);
      counter += 2;
      if (down < cost) {
        coord -= step;
        // Keeps the direction that worked, so the next round tries it first.
        step = -step;
        cost = down;
      } else {
        step = 0;
      }
    };
    while (counter < 40 && !(stepA == 0 && stepB == 0)) {
      move(a, stepA, true);
      move(b, stepB, false);
    }
    auto grid = [&](int spacing) {
      // The centre is frozen here because a and b change during the scan whenever a better point
      // turns up.
      const int ca = a, cb = b;
      bool found = false;
      for (int i = -3; i <= 3; ++i)
        for (int j = -3; j <= 3; ++j) {
          const int c = frameCost(x, ca + spacing * i, cb + spacing * j);
          if (c < cost) {
            cost = c;
            a = ca + spacing * i;
            b = cb + spacing * j;
            found = true;
          }
        }
      return found;
    };
    // The 7 by 7 grid reaches 12 units each way to leave a local minimum of the walk. Modes below
    // 2 run it on even frame counts only; mode 3 adds a pass at spacing 1 when the coarse grid
    // improved the cost.
    if (searchMode >= 2 || (frameCounter & 1) == 0) {
      if (grid(4) && searchMode == 3) grid(1);
    }
  }
  // The walk and the grid may step outside the ranges, but the header fields and the decoder
  // accept only these limits.
  if (a < kCoefAMin) a = kCoefAMin;
  if (a > kCoefAMax) a = kCoefAMax;
  if (b < kCoefBMin) b = kCoefBMin;
  if (b > kCoefBMax) b = kCoefBMax;
  coefA = a;
  coefB = b;
}

int PackedFrameEncoder::writeFrame(uint32_t* out, const int32_t* x, int a, int b) {
  computeResiduals(x, a, b);
  writer.reset(out);
  // Reserves the word count as zeros; encodeFrame ORs it in once the length is known.
  writer.writeBits(0, 9);
  writer.writeBits(static_cast<uint32_t>(a + 64), 6);
  writer.writeBits(static_cast<uint32_t>(b + 63), 7);
  for (int i = 0; i < 3; ++i) writer.writeBits(static_cast<uint32_t>(x[i]) & 0xFFFFFFu, 24);
  for (int g = 0; g < kGroups; ++g) {
    const int32_t* v = residual_ + g * kGroupLength;
    uint64_t maxAbs = 0;
    for (int i = 0; i < kGroupLength; ++i) {
      const uint64_t m = static_cast<uint64_t>(std::llabs(int64_t(v[i])));
      if (m > maxAbs) maxAbs = m;
    }
    int s = groupShift(maxAbs);
    if (s > kMaxShift) s = kMaxShift;  // only reachable with samples beyond 24 bits
    writer.writeBits(static_cast<uint32_t>(s), 5);
    const uint32_t lowMask = (1u << s) - 1u;
    for (int i = 0; i < kGroupLength; ++i) {
      int h = v[i] >> s;
      if (h < -8) h = -8;
      if (h > 7) h = 7;
      const int len = kCodeLength[h + 8];
      // The low s bits are taken from the two's complement value, so negatives need no special
      // case: -100 with shift 4 gives h = -7 and low bits 12, and -7 * 16 + 12 is -100. Code and
      // low bits together take at most 8 + 24 = 32 bits, one writeBits call.
      writer.writeBits(codeBits(h) | ((static_cast<uint32_t>(v[i]) & lowMask) << len), len + s);
    }
  }
  return writer.flush();
}

int PackedFrameEncoder::encodeFrame(uint32_t* out, const int32_t* x) {
  frameCounter += 1;
  searchCoefficients(x);
  int words = writeFrame(out, x, coefA, coefB);
  if (words > kCodecMaxFrameWords) {
    // A search stuck far from the signal could overflow the 9-bit count; first-order
    // prediction always fits (residuals of 24-bit samples stay within 25 bits).
    coefA = -16;
    // With b = 0 the third weight is also 0, leaving plain differences of neighbours. The next
    // search starts from this pair too.
    coefB = 0;
    words = writeFrame(out, x, coefA, coefB);
  }
  // Storing the count minus one lets 512 words fit the nine-bit field as 511.
  out[0] |= static_cast<uint32_t>(words - 1);
  return words;
}

int PackedAudioEncoder::encodeMidSide(uint32_t* out, const int32_t* left, const int32_t* right) {
  for (int i = 0; i < kCodecFrameLength; ++i) {
    mid_[i] = left[i] + right[i];
    // The shift floors and drops the lowest bit of the difference, which is also the lowest bit of
    // the sum: 5 and 2 give mid 7 and side 1, from which decodeMidSide recovers both.
    side_[i] = (left[i] - right[i]) >> 1;
  }
  const int n = enc_[0].encodeFrame(out, mid_);
  return n + enc_[1].encodeFrame(out + n, side_);
}

int PackedAudioEncoder::encodeTwoChannels(uint32_t* out, const int32_t* a, const int32_t* b) {
  const int n = enc_[0].encodeFrame(out, a);
  return n + enc_[1].encodeFrame(out + n, b);
}

namespace {

// Reads LSB-first bits from a bounded run of words; past the end it supplies zeros and
// remembers that it ran over.
class BitReader {
 public:
  BitReader(const uint32_t* in, int words) : p_(in), end_(in + words), bitsLeft_(int64_t(words) * 32) {}
  void refill() {
    // Leaves at least 33 bits buffered, so one refill covers a whole residual of up to 32 bits.
    while (avail_ <= 32) {
      const uint64_t w = p_ < end_ ? *p_++ : 0u;
      buf_ |= w << avail_;
      avail_ += 32;
    }
  }
  uint32_t peek32() const { return static_cast<uint32_t>(buf_); }
  void skip(int n) {
    buf_ >>= n;
    avail_ -= n;
    // Counts real input bits only, so it goes negative once the supplied zeros are consumed.
    bitsLeft_ -= n;
  }
  uint32_t read(int n) {
    refill();
    const uint32_t v = n == 32 ? peek32() : peek32() & ((1u << n) - 1u);
    skip(n);
    return v;
  }
  bool overrun() const { return bitsLeft_ < 0; }

 private:
  const uint32_t* p_;
  const uint32_t* end_;
  uint64_t buf_ = 0;
  int avail_ = 0;
  int64_t bitsLeft_;
};

}  // namespace

int PackedFrameDecoder::decodeFrame(int32_t* x, const uint32_t* in, int available) {
  if (!in || available < 3) return -1;  // the header alone takes 94 bits
  const int words = static_cast<int>(in[0] & 0x1FFu) + 1;
  if (words < 3 || words > available) return -1;
  BitReader r(in, words);
  r.read(9);
  const int a = static_cast<int>(r.read(6)) - 64;
  const int b = static_cast<int>(r.read(7)) - 63;
  if (a < kCoefAMin || a > kCoefAMax || b < kCoefBMin || b > kCoefBMax) return -1;
  const int c = -a - b - 16;
  x[0] = signExtend24(r.read(24));
  x[1] = signExtend24(r.read(24));
  x[2] = signExtend24(r.read(24));
  // The decoder writes x as it goes, so after a return of -1 its contents may be partial.
  int32_t* v = x;  // residuals are decoded in place from index 3 on
  for (int g = 0; g < kGroups; ++g) {
    const int s = static_cast<int>(r.read(5));
    // Five bits can hold up to 31; refusing codes above 24 keeps a residual within the 32 bits
    // peeked.
    if (s > kMaxShift) return -1;
    const uint32_t lowMask = (1u << s) - 1u;
    const int start = g * kGroupLength;
    for (int i = 0; i < kGroupLength; ++i) {
      r.refill();
      const uint32_t bits = r.peek32();
      int h, len;
      // The lowest bit gives the sign and the run length gives the value: bits ending in 0111 have
      // three ones, so h = 2 and len = 4.
      if (bits & 1u) {
        const int ones = std::countr_one(bits);
        if (ones >= 8) {
          h = 7;
          len = 8;
        } else {
          h = ones - 1;
          len = ones + 1;
        }
      } else {
        const int zeros = std::countr_zero(bits);
        if (zeros >= 8) {
          h = -8;
          len = 8;
        } else {
          h = -zeros;
          len = zeros + 1;
        }
      }
      const uint32_t low = (bits >> len) & lowMask;  // len + s <= 32
      r.skip(len + s);
      const int n = start + i;
      // The first three residuals are read to advance the stream but not stored, because those
      // slots hold the warm-up samples.
      if (n >= 3) v[n] = static_cast<int32_t>(h * (int64_t(1) << s) + low);
    }
  }
  // Past the end the reader yields zeros and the loops have fixed counts, so one check after all
  // groups is enough.
  if (r.overrun()) return -1;
  // Must run forwards: v and x are the same array, so each residual is read before its sample
  // replaces it, and the three samples behind it are already restored.
  for (int n = 3; n < kCodecFrameLength; ++n) {
    const int64_t p = int64_t(a) * x[n - 1] + int64_t(b) * x[n - 2] + int64_t(c) * x[n - 3];
    const int64_t s = int64_t(v[n]) - (p >> 4);
    if (s < kCodecSampleMin || s > kCodecSampleMax) return -1;
    x[n] = static_cast<int32_t>(s);
  }
  return words;
}

int PackedAudioDecoder::decodeMidSide(int32_t* left, int32_t* right, const uint32_t* in, int available) {
  const int n = dec_[0].decodeFrame(left, in, available);
  if (n < 0) return -1;
  // Until the loop below, left holds the mid frame and right the side frame.
  const int m = dec_[1].decodeFrame(right, in + n, available - n);
  if (m < 0) return -1;
  for (int i = 0; i < kCodecFrameLength; ++i) {
    const int32_t mid = left[i], side = right[i];
    // mid - 2 * side equals 2R plus the dropped bit, which the shift removes: mid 7 and side 1
    // give 5 >> 1 = 2.
    const int32_t r = (mid - 2 * side) >> 1;
    // M keeps the parity of L - R that S dropped, so L = M - R restores L exactly.
    left[i] = mid - r;
    right[i] = r;
  }
  return n + m;
}

int PackedAudioDecoder::decodeTwoChannels(int32_t* a, int32_t* b, const uint32_t* in, int available) {
  const int n = dec_[0].decodeFrame(a, in, available);
  if (n < 0) return -1;
  const int m = dec_[1].decodeFrame(b, in + n, available - n);
  if (m < 0) return -1;
  return n + m;
}
