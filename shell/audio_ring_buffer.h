#pragma once
// Fixed-capacity multi-channel FIFO of float samples; the plug-in delays its
// pass-through signal by the reported latency through one. Storage is allocated once in
// the constructor; write and read never allocate and move at most two blocks per
// channel. The caller keeps fill + count <= capacity on writes and count <= fill on
// reads (checked only in debug builds).

#include <cstdint>

class AudioRingBuffer {
 public:
  // Throws std::bad_alloc when the storage cannot be made (nothing is kept).
  AudioRingBuffer(int32_t capacity, int32_t channelCount);
  virtual ~AudioRingBuffer();
  AudioRingBuffer(const AudioRingBuffer&) = delete;
  AudioRingBuffer& operator=(const AudioRingBuffer&) = delete;

  void write(const float* const* sources, int32_t channelCount, int32_t offset, int32_t count);
  void read(float* const* destinations, int32_t channelCount, int32_t offset, int32_t count);
  void clear() {
    fill = 0;
    readPosition = 0;
  }

  int32_t getCapacity() const { return capacity; }
  int32_t getChannelCount() const { return channelCount; }
  int32_t getFill() const { return fill; }
  int32_t getReadPosition() const { return readPosition; }

 private:
  float** channels = nullptr;
  int32_t capacity;
  int32_t channelCount;
  int32_t fill = 0;
  int32_t readPosition = 0;
};
