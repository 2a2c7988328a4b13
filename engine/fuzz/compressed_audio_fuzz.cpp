// Hostile raw data against the compressed audio stream and the frame decoder: no input
// may read out of bounds or crash, and every frame the decoder accepts must come back
// bit-exact through the encoder.

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/compressed_audio.h"
#include "dsp/frame_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int32_t wordCount = static_cast<int32_t>(size / 4);
  std::vector<uint32_t> words(wordCount > 0 ? wordCount : 1);
  if (wordCount > 0) std::memcpy(words.data(), data, static_cast<size_t>(wordCount) * 4);

  CompressedAudioHeader h;
  if (readCompressedAudioHeader(words.data(), wordCount, &h)) {
    std::vector<float> l(h.samples), r(h.samples);
    decodeCompressedAudio(l.data(), r.data(), words.data(), wordCount);
  }

  // The same words as bare frames, with the round trip as a property.
  PackedAudioDecoder dec;
  int32_t a[kCodecFrameLength], b[kCodecFrameLength], back[kCodecFrameLength];
  uint32_t coded[2 * kCodecMaxFrameWords];
  if (dec.decodeMono(a, words.data(), wordCount) > 0) {
    PackedAudioEncoder enc;
    enc.reset();
    const int n = enc.encodeMono(coded, a);
    if (n > kCodecMaxFrameWords || dec.decodeMono(back, coded, n) != n ||
        std::memcmp(a, back, sizeof(a)) != 0)
      __builtin_trap();
  }
  dec.decodeMidSide(a, b, words.data(), wordCount);
  return 0;
}
