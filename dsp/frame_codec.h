#pragma once
// Lossless codec for frames of 512 integer samples of at most 24 bits: three warm-up
// samples, a three-tap fixed-point predictor (weights A, B, C with A + B + C = -16, in
// sixteenths) and the residuals in 16 groups of 32, each with a shift and a unary-coded
// high part. Bits are packed least significant first into 32-bit words.
//
// Decoders take the number of words available and refuse (return -1) a frame whose
// header, word count, coefficients, shift codes or samples are out of range, so raw data
// from a file can never make them read past the words they were given.

#include <cstdint>

constexpr int kCodecFrameLength = 512;
// The 9-bit word-count field limits a frame to 512 words; the encoder keeps within it.
constexpr int kCodecMaxFrameWords = 512;
constexpr int32_t kCodecSampleMin = -(1 << 23);
constexpr int32_t kCodecSampleMax = (1 << 23) - 1;

class PackedBitWriter {
 public:
  void reset(uint32_t* out) {
    out_ = out;
    acc_ = 0;
    pending_ = 0;
    words_ = 0;
  }
  void writeBit(uint32_t bit) { writeBits(bit & 1u, 1); }
  // n <= 32 bits of value, least significant first.
  void writeBits(uint32_t value, int n) {
    if (n <= 0) return;
    const uint64_t v = n == 32 ? value : (value & ((1u << n) - 1u));
    acc_ |= v << pending_;
    pending_ += n;
    if (pending_ >= 32) {
      out_[words_++] = static_cast<uint32_t>(acc_);
      acc_ >>= 32;
      pending_ -= 32;
    }
  }
  // Emits the pending bits as a last word; returns the words written.
  int flush() {
    if (pending_ > 0) {
      out_[words_++] = static_cast<uint32_t>(acc_);
      acc_ = 0;
      pending_ = 0;
    }
    return words_;
  }

 private:
  uint32_t* out_ = nullptr;
  uint64_t acc_ = 0;
  int pending_ = 0;
  int words_ = 0;
};

class PackedFrameEncoder {
 public:
  void reset() {
    frameCounter = 0;
    coefA = -40;
    coefB = 16;
  }
  // Encodes 512 samples (each within 24 bits) into out (room for kCodecMaxFrameWords);
  // returns the words written.
  int encodeFrame(uint32_t* out, const int32_t* x);

  // Bits the frame would take with these weights (the search's measure).
  int frameCost(const int32_t* x, int a, int b);

  PackedBitWriter writer;
  int32_t frameCounter = 0;
  int32_t coefA = -40;
  int32_t coefB = 16;
  int32_t searchMode = 1;

 private:
  void computeResiduals(const int32_t* x, int a, int b);
  void searchCoefficients(const int32_t* x);
  int writeFrame(uint32_t* out, const int32_t* x, int a, int b);
  int32_t residual_[kCodecFrameLength] = {};
};

class PackedAudioEncoder {
 public:
  void reset() {
    enc_[0].reset();
    enc_[1].reset();
  }
  void setSearchMode(int mode) { enc_[0].searchMode = enc_[1].searchMode = mode; }
  int encodeMono(uint32_t* out, const int32_t* x) { return enc_[0].encodeFrame(out, x); }
  // M = L + R then S = (L - R) >> 1, back to back. L + R must fit 24 bits.
  int encodeMidSide(uint32_t* out, const int32_t* left, const int32_t* right);
  int encodeTwoChannels(uint32_t* out, const int32_t* a, const int32_t* b);

 private:
  int32_t mid_[kCodecFrameLength] = {};
  int32_t side_[kCodecFrameLength] = {};
  PackedFrameEncoder enc_[2];
};

class PackedFrameDecoder {
 public:
  // Decodes one frame from at most available words; returns the words it holds
  // (its word count field + 1), or -1 when the frame is malformed.
  int decodeFrame(int32_t* x, const uint32_t* in, int available);
};

class PackedAudioDecoder {
 public:
  int decodeMono(int32_t* x, const uint32_t* in, int available) { return dec_[0].decodeFrame(x, in, available); }
  // Both frames of a mid/side pair; returns the words of both, or -1.
  int decodeMidSide(int32_t* left, int32_t* right, const uint32_t* in, int available);
  int decodeTwoChannels(int32_t* a, int32_t* b, const uint32_t* in, int available);

 private:
  PackedFrameDecoder dec_[2];
};
