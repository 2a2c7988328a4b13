#pragma once
// One channel of audio held as 32-bit words in the maker's packed form: plain fixed-width
// storage, or segments of shrinking bit width (for decaying sounds), optionally storing
// each sample as the step from the previous one. The storage of the 'hrpw' wave form.

#include <cstdint>
#include <memory>
#include <vector>

class PackedArray {
 public:
  static constexpr int16_t kBitPacked = 1;
  static constexpr int16_t kDifferential = 2;

  struct Segment {
    int32_t end;        // first sample after the segment
    int32_t firstWord;  // index into data
    int32_t width;      // bits per sample
  };

  // Where a differential read stopped, so the next read can go on without seeking.
  struct DecodeState {
    int32_t position = 0;  // next sample to decode
    int64_t value = 0;     // running integer before that sample
    float previous[2] = {0.0f, 0.0f};  // the two samples before position
    int32_t cached = 0;    // how many of previous[] are valid
  };

  PackedArray() = default;
  ~PackedArray();
  PackedArray(const PackedArray&) = delete;
  PackedArray& operator=(const PackedArray&) = delete;
  PackedArray(PackedArray&&) = default;
  PackedArray& operator=(PackedArray&&) = default;

  // Decodes samples start .. start + count - 1. Samples beyond the array read as 0. False
  // when differential steps carry the running integer outside the nominal width's range,
  // which no encoder writes: the array is corrupt.
  bool read(float* out, int start, int count, DecodeState* state = nullptr) const;
  int IntsNeeded(int index) const;
  int IntsNeededPacked(int index) const;
  int samplesForWords(int words) const;
  void setSegmentCount(int n);
  void buildSupport();
  void pack(const float* values, int count, int minimumSegment);
  void clear();

  // Takes `words` data words (one spare zero word is added after them) for an array of
  // `sampleCount` samples; the segment table is set beforehand.
  void adoptWords(std::vector<uint32_t> words, int32_t sampleCount);
  int32_t sampleCount() const { return count_; }
  bool empty() const { return data.empty(); }

  std::vector<uint32_t> data;  // byteSize / 4 words plus a spare zero word
  int32_t byteSize = 0;
  int32_t segmentCount = 0;
  int16_t width = 16;
  int16_t flags = 0;
  std::vector<Segment> segments;
  std::unique_ptr<PackedArray> support;

 private:
  void readPlainStorage(float* out, int start, int count) const;
  void readBitPacked(float* out, int start, int count) const;
  bool readDifferential(float* out, int start, int count, DecodeState* state) const;
  int segmentOf(int index) const;
  int32_t count_ = 0;
};
