#include "standalone/engine/packed_array.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "shell/support/trace_log.h"

namespace {

constexpr int kSupportStep = 64;

int containerBytes(int width) { return width <= 8 ? 1 : (width <= 16 ? 2 : 3); }

// The c-bit two's-complement integer that starts `bit` bits into the words (MSB first),
// sign-extended by one arithmetic shift of the 64-bit window. The word after the last one
// read must exist (the arrays keep a spare zero word).
inline int64_t takeBits(const uint32_t* words, uint64_t bit, int c) {
  const uint64_t w = bit >> 5;
  const unsigned offset = static_cast<unsigned>(bit & 31);
  // Words w and w + 1 in one load: little-endian memory puts w + 1 on top, a rotation by
  // 32 puts w there.
  uint64_t pair;
  std::memcpy(&pair, words + w, sizeof pair);
  const uint64_t window = (pair << 32) | (pair >> 32);
  return static_cast<int64_t>(window << offset) >> (64 - c);
}

inline int32_t quantise(float x, int width) {
  const double limit = std::ldexp(1.0, width - 1);
  double q = static_cast<double>(x) * limit;
  q = q < 0.0 ? std::ceil(q - 0.5) : std::floor(q + 0.5);  // half away from zero
  return static_cast<int32_t>(std::clamp(q, -limit, limit - 1.0));
}

// The smallest width k with |x| <= (2^(k-1) - 1) / 2^(W-1), x in quantised units.
int widthFor(int64_t units, int cap) {
  const int64_t magnitude = units < 0 ? -units : units;
  int k = 1;
  while (k < cap && magnitude > ((int64_t{1} << (k - 1)) - 1)) ++k;
  return k;
}

}  // namespace

PackedArray::~PackedArray() = default;

void PackedArray::clear() {
  std::vector<uint32_t>().swap(data);
  byteSize = 0;
  segmentCount = 0;
  std::vector<Segment>().swap(segments);
  support.reset();
  count_ = 0;
}

void PackedArray::setSegmentCount(int n) {
  segments.assign(static_cast<size_t>(std::max(n, 0)), Segment{0, 0, 0});
  segmentCount = static_cast<int32_t>(segments.size());
}

void PackedArray::adoptWords(std::vector<uint32_t> words, int32_t sampleCount) {
  byteSize = static_cast<int32_t>(words.size() * 4);
  words.push_back(0);
  words.push_back(0);
  data = std::move(words);
  count_ = sampleCount;
}

int PackedArray::segmentOf(int index) const {
  // Few segments (one per width): a walk is the fastest search.
  for (int s = 0; s < segmentCount; ++s) {
    if (segments[static_cast<size_t>(s)].end > index) return s;
  }
  return segmentCount - 1;
}

int PackedArray::IntsNeeded(int index) const {
  if (index < 0) return 0;
  if (flags & kBitPacked) return IntsNeededPacked(index);
  return static_cast<int>((static_cast<int64_t>(index + 1) * containerBytes(width) + 3) / 4);
}

int PackedArray::IntsNeededPacked(int index) const {
  if (index < 0 || segmentCount <= 0) return 0;
  int b = -1;
  for (int s = 0; s < segmentCount; ++s) {
    if (segments[static_cast<size_t>(s)].end > index) {
      b = s;
      break;
    }
  }
  if (b < 0) {
    const Segment& last = segments.back();
    reportError("PackedArray::IntsNeededPacked Out of range %d %d %d\n", segmentCount, segmentCount, index);
    reportError("IntsNeeded delim s%d r%d b%d\n", last.end, last.firstWord, last.width);
    b = segmentCount - 1;
  }
  const Segment& seg = segments[static_cast<size_t>(b)];
  const int start = b > 0 ? segments[static_cast<size_t>(b - 1)].end : 0;
  const int64_t bits = static_cast<int64_t>(seg.width) * (index - start);
  int64_t words = seg.firstWord + bits / 32 + 1;
  if (bits % 32 + seg.width > 32) ++words;
  return static_cast<int>(words);
}

int PackedArray::samplesForWords(int words) const {
  if (!(flags & kBitPacked)) return static_cast<int>(static_cast<int64_t>(words) * 4 / containerBytes(width));
  int chosen = -1;
  for (int s = 0; s < segmentCount; ++s) {
    if (segments[static_cast<size_t>(s)].firstWord <= words) chosen = s;
  }
  if (chosen < 0) return 0;
  const Segment& seg = segments[static_cast<size_t>(chosen)];
  const int start = chosen > 0 ? segments[static_cast<size_t>(chosen - 1)].end : 0;
  const int64_t n = static_cast<int64_t>(words - seg.firstWord) * 32 / seg.width + start;
  return static_cast<int>(std::min<int64_t>(n, seg.end));
}

bool PackedArray::read(float* out, int start, int count, DecodeState* state) const {
  if (count <= 0) return true;
  int lead = 0;
  if (start < 0) {
    lead = std::min(count, -start);
    std::fill(out, out + lead, 0.0f);
  }
  int first = start + lead;
  int n = count - lead;
  const int valid = std::clamp(count_ - first, 0, n);
  if (valid < n) std::fill(out + lead + valid, out + count, 0.0f);
  if (valid <= 0 || data.empty()) {
    if (data.empty()) std::fill(out + lead, out + lead + valid, 0.0f);
    return true;
  }
  float* dest = out + lead;
  if (!(flags & kBitPacked)) {
    readPlainStorage(dest, first, valid);
  } else if (flags & kDifferential) {
    return readDifferential(dest, first, valid, state);
  } else {
    readBitPacked(dest, first, valid);
  }
  return true;
}

void PackedArray::readPlainStorage(float* out, int start, int count) const {
  const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
  const int size = containerBytes(width);
  // Samples whose container lies wholly inside the data; the rest read as 0.
  const int64_t held = static_cast<int64_t>(byteSize) / size - start;
  const int n = static_cast<int>(std::clamp<int64_t>(held, 0, count));
  std::fill(out + n, out + count, 0.0f);
  const uint8_t* p = bytes + static_cast<size_t>(start) * static_cast<size_t>(size);
  // One loop per container size, so each is a plain run the compiler can vectorise.
  switch (size) {
    case 1:
      for (int i = 0; i < n; ++i) out[i] = static_cast<float>(static_cast<int8_t>(p[i])) * (1.0f / 128.0f);
      break;
    case 2:
      for (int i = 0; i < n; ++i) {
        const int16_t v = static_cast<int16_t>(p[2 * i] | (p[2 * i + 1] << 8));
        out[i] = static_cast<float>(v) * (1.0f / 32768.0f);
      }
      break;
    default:
      for (int i = 0; i < n; ++i) {
        int32_t v = p[3 * i] | (p[3 * i + 1] << 8) | (p[3 * i + 2] << 16);
        if (v & 0x800000) v -= 0x1000000;
        out[i] = static_cast<float>(v) * (1.0f / 8388608.0f);
      }
      break;
  }
}

void PackedArray::readBitPacked(float* out, int start, int count) const {
  const float scale = static_cast<float>(std::ldexp(1.0, -(width - 1)));
  int s = segmentOf(start);
  int segStart = s > 0 ? segments[static_cast<size_t>(s - 1)].end : 0;
  const uint32_t* words = data.data();
  int i = start;
  const int end = start + count;
  while (i < end) {
    const Segment& seg = segments[static_cast<size_t>(s)];
    const int c = seg.width;
    const int stop = std::min(end, s + 1 < segmentCount ? seg.end : end);
    uint64_t bit = static_cast<uint64_t>(seg.firstWord) * 32 + static_cast<uint64_t>(c) * (i - segStart);
    for (; i < stop; ++i, bit += static_cast<uint64_t>(c)) {
      *out++ = static_cast<float>(static_cast<int32_t>(takeBits(words, bit, c))) * scale;
    }
    if (i < end) {
      segStart = seg.end;
      ++s;
    }
  }
}

bool PackedArray::readDifferential(float* out, int start, int count, DecodeState* state) const {
  const float scale = static_cast<float>(std::ldexp(1.0, -(width - 1)));
  // The running integer is summed wide: steps of up to 32 bits overflow 32 bits within two
  // samples. An encoder keeps it inside the nominal width W; a sum outside is a corrupt
  // array. Offset by 2^(W-1), a sum inside has no bit from W up, so OR-ing the offset sums
  // together finds one outside at the cost of two operations per sample.
  const int64_t offset = int64_t{1} << (width - 1);
  uint64_t seen = 0;
  int position = 0;
  int64_t value = 0;
  int done = 0;
  if (state && start < state->position && state->position - start <= state->cached) {
    // One or two samples back: they are still at hand.
    const int back = state->position - start;
    if (count <= back) {
      for (int i = 0; i < count; ++i) out[i] = state->previous[2 - back + i];
      return true;
    }
    for (; done < back && done < count; ++done) out[done] = state->previous[2 - back + done];
    position = state->position;
    value = state->value;
  } else if (state && start >= state->position && start / kSupportStep == state->position / kSupportStep) {
    position = state->position;
    value = state->value;
  } else {
    const int blockStart = start / kSupportStep * kSupportStep;
    if (blockStart > 0 && support) {
      float at = 0.0f;
      support->read(&at, blockStart / kSupportStep - 1, 1, nullptr);
      value = quantise(at, width);
      position = blockStart;
    } else if (blockStart > 0) {
      reportError("PackedArray random access of diff packing without support %d %d %d\n", start,
                  start - (state ? state->position : 0), count);
      // Going on from the block with the previous running value, as the format always did,
      // would give a wrong level; decode from the start instead.
      position = 0;
      value = 0;
    }
  }

  const int resumed = position;
  int s = segmentOf(position);
  int segStart = s > 0 ? segments[static_cast<size_t>(s - 1)].end : 0;
  const uint32_t* words = data.data();
  const int end = start + count;
  float previous[2] = {state ? state->previous[0] : 0.0f, state ? state->previous[1] : 0.0f};
  while (position < end) {
    const Segment& seg = segments[static_cast<size_t>(s)];
    const int c = seg.width;
    const int stop = std::min(end, s + 1 < segmentCount ? seg.end : end);
    uint64_t bit = static_cast<uint64_t>(seg.firstWord) * 32 + static_cast<uint64_t>(c) * (position - segStart);
    for (; position < stop; ++position, bit += static_cast<uint64_t>(c)) {
      value += takeBits(words, bit, c);
      seen |= static_cast<uint64_t>(value + offset);
      const float sample = static_cast<float>(value) * scale;
      if (position >= start + done) out[position - start] = sample;
      previous[0] = previous[1];
      previous[1] = sample;
    }
    if (position < end) {
      segStart = seg.end;
      ++s;
    }
  }
  if (state) {
    const int known = (state->position == resumed ? state->cached : 0) + (end - resumed);
    state->position = end;
    state->value = value;
    state->previous[0] = previous[0];
    state->previous[1] = previous[1];
    state->cached = std::min(2, known);
  }
  return (seen >> width) == 0;
}

void PackedArray::pack(const float* values, int count, int minimumSegment) {
  const bool differential = (flags & kDifferential) != 0;
  data.clear();
  segments.clear();
  support.reset();
  count_ = std::max(count, 0);
  if (!(flags & kBitPacked)) {
    // Plain fixed-width storage, left-aligned in its container.
    const int size = containerBytes(width);
    const int shift = size * 8 - width;
    const double limit = std::ldexp(1.0, width - 1);
    std::vector<uint8_t> bytes(static_cast<size_t>(count_) * static_cast<size_t>(size) + 8, 0);
    for (int i = 0; i < count_; ++i) {
      const double x = static_cast<double>(values[i]) * limit;
      int64_t q = x >= 0.0 ? static_cast<int64_t>(x + 0.49999) : static_cast<int64_t>(x - 0.5);
      q = std::clamp<int64_t>(q, static_cast<int64_t>(-limit), static_cast<int64_t>(limit) - 1);
      const uint32_t stored = static_cast<uint32_t>(q * (int64_t{1} << shift));
      for (int b = 0; b < size; ++b) bytes[static_cast<size_t>(i) * size + b] = static_cast<uint8_t>(stored >> (8 * b));
    }
    byteSize = count_ * size;
    data.assign(static_cast<size_t>(byteSize + 3) / 4 + 1, 0);
    std::memcpy(data.data(), bytes.data(), static_cast<size_t>(byteSize));
    segmentCount = 0;
    return;
  }

  // Quantised samples, and the integers each would be stored as with unlimited width.
  const int cap = std::min(32, differential ? width + 1 : width);
  std::vector<int32_t> q(static_cast<size_t>(count_));
  for (int i = 0; i < count_; ++i) q[static_cast<size_t>(i)] = quantise(values[i], width);
  auto need = [&](int i) {
    const int64_t x = differential ? static_cast<int64_t>(q[static_cast<size_t>(i)]) -
                                          (i > 0 ? q[static_cast<size_t>(i - 1)] : 0)
                                   : q[static_cast<size_t>(i)];
    return std::max(2, widthFor(x, cap));
  };

  // 1. Width survey from the end: the highest index at which each width is first reached.
  std::vector<int> noted(static_cast<size_t>(cap + 1), -1);
  int largest = 0;
  for (int i = count_ - 1; i >= 0; --i) {
    const int k = need(i);
    if (k > largest) {
      for (int w = largest + 1; w <= k; ++w) {
        if (w == k) noted[static_cast<size_t>(w)] = i;
      }
      largest = k;
    }
  }
  auto roundUp = [](int index) { return (index / 32 + 1) * 32; };

  // 2. Boundaries, widest first; short segments merge into the wider one before them.
  std::vector<int> bounds;
  if (largest > 0) {
    int current = roundUp(noted[static_cast<size_t>(largest)]);
    for (int k = largest - 1; k >= 2; --k) {
      const int index = noted[static_cast<size_t>(k)];
      if (index < 0 || index < current) continue;
      const int next = roundUp(index);
      if (next - current > minimumSegment && count_ - next > minimumSegment) {
        bounds.push_back(current);
        current = next;
      } else {
        current = next;
      }
    }
    bounds.push_back(current);
  }
  bounds.push_back(count_);

  // 3. The segment table; each segment's width is the widest its samples need.
  int begin = 0;
  int64_t word = 0;
  for (int b : bounds) {
    const int end = std::min(b, count_);
    if (end <= begin) continue;
    int c = 2;
    for (int i = begin; i < end; ++i) c = std::max(c, need(i));
    segments.push_back(Segment{end, static_cast<int32_t>(word), c});
    word += static_cast<int64_t>(end - begin) * c / 32;
    begin = end;
  }
  if (segments.empty()) segments.push_back(Segment{0, 0, 2});
  segmentCount = static_cast<int32_t>(segments.size());

  // 5. Words: the segments' whole words, one for the last segment's remaining bits and a
  // spare zero word the decoder's window may touch.
  const int64_t wholeWords = word;
  byteSize = static_cast<int32_t>((wholeWords + 1) * 4);
  data.assign(static_cast<size_t>(wholeWords + 2), 0);

  // 4. Quantise and write; in differential mode the encoder follows the decoder's value.
  int32_t v = 0;
  int segIndex = 0;
  int segBegin = 0;
  for (int i = 0; i < count_; ++i) {
    while (i >= segments[static_cast<size_t>(segIndex)].end) {
      segBegin = segments[static_cast<size_t>(segIndex)].end;
      ++segIndex;
    }
    const Segment& seg = segments[static_cast<size_t>(segIndex)];
    const int c = seg.width;
    int64_t j = q[static_cast<size_t>(i)];
    if (differential) {
      const int64_t lo = -(int64_t{1} << (c - 1));
      const int64_t hi = (int64_t{1} << (c - 1)) - 1;
      j = std::clamp<int64_t>(j - v, lo, hi);
      v += static_cast<int32_t>(j);
    }
    const uint64_t bit = static_cast<uint64_t>(seg.firstWord) * 32 + static_cast<uint64_t>(c) * (i - segBegin);
    const uint64_t field = (static_cast<uint64_t>(j) & ((c == 32) ? 0xFFFFFFFFull : ((1ull << c) - 1)))
                           << (64 - c);
    const uint64_t shifted = field >> (bit & 31);
    const size_t w = static_cast<size_t>(bit >> 5);
    data[w] |= static_cast<uint32_t>(shifted >> 32);
    data[w + 1] |= static_cast<uint32_t>(shifted);
  }
}

void PackedArray::buildSupport() {
  if (!(flags & kDifferential) || !(flags & kBitPacked) || support) return;
  const int points = count_ / kSupportStep;
  std::vector<float> decoded(static_cast<size_t>(count_));
  readDifferential(decoded.data(), 0, count_, nullptr);
  std::vector<float> every(static_cast<size_t>(points));
  for (int p = 0; p < points; ++p) every[static_cast<size_t>(p)] = decoded[static_cast<size_t>(p * kSupportStep + kSupportStep - 1)];
  auto made = std::make_unique<PackedArray>();
  made->width = width;
  made->flags = kBitPacked;
  made->pack(every.data(), points, 32);
  support = std::move(made);
}
