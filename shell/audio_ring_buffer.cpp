/*
 * Keeps a circular block of samples for each channel and moves audio through it in first-in,
 * first-out order. write appends after the newest frame and read takes the oldest, both working on
 * one read position and fill count shared by the channels. The write position is not stored but
 * derived from those two.
 */
#include "shell/audio_ring_buffer.h"

#include <cassert>
#include <cstring>
#include <new>

AudioRingBuffer::AudioRingBuffer(int32_t capacityFrames, int32_t channelsWanted)
    : capacity(capacityFrames > 0 ? capacityFrames : 0), channelCount(channelsWanted > 0 ? channelsWanted : 0) {
  // The trailing () sets the pointers to null, so the catch block can delete every slot even if a
  // later allocation throws.
  channels = new float*[static_cast<size_t>(channelCount)]();
  try {
    for (int32_t c = 0; c < channelCount; ++c) channels[c] = new float[static_cast<size_t>(capacity)];
  } catch (...) {
    for (int32_t c = 0; c < channelCount; ++c) delete[] channels[c];
    delete[] channels;
    throw;
  }
}

AudioRingBuffer::~AudioRingBuffer() {
  for (int32_t c = 0; c < channelCount; ++c) delete[] channels[c];
  delete[] channels;
}

void AudioRingBuffer::write(const float* const* sources, int32_t count, int32_t offset, int32_t frames) {
  assert(count <= channelCount && frames >= 0 && fill + frames <= capacity);
  if (frames <= 0 || capacity == 0) return;
  // With capacity 8, readPosition 6 and fill 1, writing 3 frames puts 1 at index 7 and 2 from
  // index 0.
  int32_t writePosition = readPosition + fill;
  if (writePosition >= capacity) writePosition -= capacity;
  const int32_t first = frames < capacity - writePosition ? frames : capacity - writePosition;
  for (int32_t c = 0; c < count; ++c) {
    std::memcpy(channels[c] + writePosition, sources[c] + offset, sizeof(float) * static_cast<size_t>(first));
    std::memcpy(channels[c], sources[c] + offset + first, sizeof(float) * static_cast<size_t>(frames - first));
  }
  fill += frames;
}

void AudioRingBuffer::read(float* const* destinations, int32_t count, int32_t offset, int32_t frames) {
  assert(count <= channelCount && frames >= 0 && frames <= fill);
  if (frames <= 0 || capacity == 0) return;
  const int32_t first = frames < capacity - readPosition ? frames : capacity - readPosition;
  for (int32_t c = 0; c < count; ++c) {
    std::memcpy(destinations[c] + offset, channels[c] + readPosition, sizeof(float) * static_cast<size_t>(first));
    std::memcpy(destinations[c] + offset + first, channels[c], sizeof(float) * static_cast<size_t>(frames - first));
  }
  readPosition += frames;
  if (readPosition >= capacity) readPosition -= capacity;
  fill -= frames;
}
