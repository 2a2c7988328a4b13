#pragma once
// In-place single-precision real DFT of power-of-two length, with a stepwise form that
// runs one radix stage per call so a long transform can be spread over several frames.
//
// Packed spectrum: [0] = R[0] (DC), [1] = R[n/2] (Nyquist), [2k] = R[k], [2k+1] = I[k],
// with I[k] = sum a[j] sin(2 pi j k / n) (the conjugate of the e^-i convention).
// Neither direction scales: forward then backward returns the input times n/2.

#include <cstdint>

// Whole transform of n floats; sign >= 0 forward, < 0 backward. work[0]/work[1] hold the
// lengths of the twiddle and cosine tables built so far; tables are rebuilt when n grows
// beyond four times their length.
void realFft(int n, int sign, float* data, int* work, float* table);

// One stage of the same transform; call with step = 0 .. realFftStepCount(n) - 1 in order
// on untouched data. n >= 16 for more than one step; the result equals realFft.
void realFftStep(int n, int sign, float* data, int* work, float* table, int step);

// Number of steps of the stepwise transform: ceil((log2 n - 1) / 2).
int realFftStepCount(int n);

// Element counts the tables need for a transform of length n.
int realFftWorkLength(int n);
int realFftTableLength(int n);

class RealFft {
 public:
  explicit RealFft(int n);
  ~RealFft();
  RealFft(const RealFft&) = delete;
  RealFft& operator=(const RealFft&) = delete;

  void forward(float* data) { realFft(size, 1, data, bitReverseWork, table); }
  // Backward transform including the 2/n factor: the exact inverse of forward.
  void inverse(float* data);
  void forwardStep(float* data, int step) { realFftStep(size, 1, data, bitReverseWork, table, step); }
  // Step 0 also applies the 2/n factor.
  void inverseStep(float* data, int step);
  int stepCount() const { return realFftStepCount(size); }

  // Finer still: each pass of a step (bit reversal, one radix stage, the real-data twist,
  // the scaling) cut into unitParts() pieces of about 4096 floats, run in order
  // 0 .. unitCount - 1 on untouched data. The result equals forward / inverse exactly.
  int unitParts() const { return size > 4096 ? size / 4096 : 1; }
  int unitCount(bool inverse) const;
  void forwardUnit(float* data, int unit);
  void inverseUnit(float* data, int unit);  // includes the 2/n factor

  int32_t size;
  int32_t* bitReverseWork;
  float scale;
  float* table;
};
