/*
 * Transforms n real floats in place into a spectrum and back, n being a power of two. Forward, the
 * samples count as n/2 complex values that are bit-reversed, run through radix stages of growing
 * span and untwisted into the real spectrum; backward, the twist is undone first. All routes share
 * ip and w: ip[0] and ip[1] hold the lengths of the twiddle and cosine tables, which lie one after
 * the other in w. The work can run whole, stage by stage or in smaller units, and steps or units
 * must go in ascending order from 0.
 */
#include "dsp/real_fft.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsp/frame.h"

// A radix-4 split of the complex transform of n/2 values behind a real-data twist, on
// bit-reversed twiddle tables that serve every shorter length as well.

namespace {

void bitReverse(int n, int* ip, float* a);

// Fills w with nw/2 complex roots at angles from 0 up to, but not including, a quarter turn.
// Bit-reversed order lets a shorter transform use just the front of the table. With nw = 4 it
// holds 1, 0, cos(pi/4), cos(pi/4).
void makeTwiddles(int nw, int* ip, float* w) {
  ip[0] = nw;
  // The cosine table starts at w + nw, so a new nw displaces it; the reset length makes
  // ensureTables build it again.
  ip[1] = 1;
  if (nw <= 2) return;
  const int nwh = nw >> 1;
  const float delta = std::atan(1.0f) / static_cast<float>(nwh);
  w[0] = 1.0f;
  w[1] = 0.0f;
  w[nwh] = std::cos(delta * static_cast<float>(nwh));
  w[nwh + 1] = w[nwh];
  if (nwh > 2) {
    for (int j = 2; j < nwh; j += 2) {
      const float x = std::cos(delta * static_cast<float>(j));
      const float y = std::sin(delta * static_cast<float>(j));
      w[j] = x;
      w[j + 1] = y;
      // The mirrored entry has the angle pi/2 - delta j, whose cosine and sine are these two
      // exchanged.
      w[nw - j] = y;
      w[nw - j + 1] = x;
    }
    bitReverse(nw, ip + 2, w);
  }
}

// Leaves c[i] = 0.5 cos(pi i / (2 nc)) for i from 1 to nc - 1. c[0] stays unhalved; postRange and
// preRange do not read it.
void makeCosines(int nc, int* ip, float* c) {
  ip[1] = nc;
  if (nc <= 1) return;
  const int nch = nc >> 1;
  const float delta = std::atan(1.0f) / static_cast<float>(nch);
  c[0] = std::cos(delta * static_cast<float>(nch));
  c[nch] = 0.5f * c[0];
  for (int j = 1; j < nch; j++) {
    c[j] = 0.5f * std::cos(delta * static_cast<float>(j));
    c[nc - j] = 0.5f * std::sin(delta * static_cast<float>(j));
  }
}

// Tables only grow, so a shorter n reuses the longer ones. For n = 1024 each gets 256 floats.
// Twiddles come first because ip[0] decides where the cosines start.
void ensureTables(int n, int* ip, float* w) {
  if (n > (ip[0] << 2)) makeTwiddles(n >> 2, ip, w);
  if (n > (ip[1] << 2)) makeCosines(n >> 2, ip, w + ip[0]);
}

// The sums and differences every radix-4 butterfly starts from.
struct ButterflyInputs {
  float x0r, x0i, x1r, x1i, x2r, x2i, x3r, x3i;
};

inline ButterflyInputs butterflyInputs(const float* a, int j, int j1, int j2, int j3) {
  return {a[j] + a[j1],          a[j + 1] + a[j1 + 1], a[j] - a[j1],          a[j + 1] - a[j1 + 1],
          a[j2] + a[j3],         a[j2 + 1] + a[j3 + 1], a[j2] - a[j3],        a[j2 + 1] - a[j3 + 1]};
}

// Radix-4 butterfly of four complex values at j, j1, j2, j3 with twiddles w1, w2, w3
// applied to outputs j1, j2, j3.
inline void butterfly(float* a, int j, int j1, int j2, int j3, float wk1r, float wk1i, float wk2r,
                      float wk2i, float wk3r, float wk3i) {
  auto [x0r, x0i, x1r, x1i, x2r, x2i, x3r, x3i] = butterflyInputs(a, j, j1, j2, j3);
  a[j] = x0r + x2r;
  a[j + 1] = x0i + x2i;
  x0r -= x2r;
  x0i -= x2i;
  a[j2] = wk2r * x0r - wk2i * x0i;
  a[j2 + 1] = wk2r * x0i + wk2i * x0r;
  // Output j1 is built from x1 + i x3 and j3 from x1 - i x3, which gives the transform a positive
  // exponent.
  x0r = x1r - x3i;
  x0i = x1i + x3r;
  a[j1] = wk1r * x0r - wk1i * x0i;
  a[j1 + 1] = wk1r * x0i + wk1i * x0r;
  x0r = x1r + x3i;
  x0i = x1i - x3r;
  a[j3] = wk3r * x0r - wk3i * x0i;
  a[j3 + 1] = wk3r * x0i + wk3i * x0r;
}

// The butterfly with twiddle 1 everywhere.
inline void butterflyPlain(float* a, int j, int j1, int j2, int j3) {
  auto [x0r, x0i, x1r, x1i, x2r, x2i, x3r, x3i] = butterflyInputs(a, j, j1, j2, j3);
  a[j] = x0r + x2r;
  a[j + 1] = x0i + x2i;
  a[j2] = x0r - x2r;
  a[j2 + 1] = x0i - x2i;
  a[j1] = x1r - x3i;
  a[j1 + 1] = x1i + x3r;
  a[j3] = x1r + x3i;
  a[j3 + 1] = x1i - x3r;
}

// The butterfly of the eighth-turn group: w1 = (r, r) with r = cos(pi/4), w2 = i.
inline void butterflyEighth(float* a, int j, int j1, int j2, int j3, float wk1r) {
  auto [x0r, x0i, x1r, x1i, x2r, x2i, x3r, x3i] = butterflyInputs(a, j, j1, j2, j3);
  a[j] = x0r + x2r;
  a[j + 1] = x0i + x2i;
  // Multiplying x0 - x2 by i exchanges its parts and negates the new real part.
  a[j2] = x2i - x0i;
  a[j2 + 1] = x0r - x2r;
  x0r = x1r - x3i;
  x0i = x1i + x3r;
  a[j1] = wk1r * (x0r - x0i);
  a[j1 + 1] = wk1r * (x0r + x0i);
  x0r = x3i + x1r;
  // x0i holds the negated imaginary part here, which reduces the product with w3 = r (-1 + i) to a
  // sum and a difference.
  x0i = x3r - x1i;
  a[j3] = wk1r * (x0i - x0r);
  a[j3 + 1] = wk1r * (x0i + x0r);
}

// Swaps complex values whose indices are each other's bit reversal, for the rows k of one part.
// Each call rebuilds the offsets in ip, since makeTwiddles uses the same area for another length.
// For n = 16 it swaps floats 2 with 8 and 6 with 12, that is values 1 with 4 and 3 with 6.
void bitReverseRange(int n, int* ip, float* a, int part, int parts) {
  ip[0] = 0;
  int l = n;
  int m = 1;
  while ((m << 3) < l) {
    l >>= 1;
    for (int j = 0; j < m; j++) ip[m + j] = ip[j] + l;
    m <<= 1;
  }
  const int m2 = 2 * m;
  auto swap = [a](int p, int q) {
    float xr = a[p], xi = a[p + 1];
    a[p] = a[q];
    a[p + 1] = a[q + 1];
    a[q] = xr;
    a[q + 1] = xi;
  };
  // Row k costs about k swaps: cut the rows at m sqrt(part / parts) for even pieces.
  auto edge = [&](int p) { return p >= parts ? m : static_cast<int>(std::lround(m * std::sqrt(double(p) / parts))); };
  // For n = 512, m is 8 and four parts get rows 0-3, 4-5, 6 and 7, which make 6, 9, 6 and 7 passes
  // of the inner loop.
  const int k0 = edge(part), k1 = edge(part + 1);
  // n equals l m here, with l either 8 m (n = 32, 128, 512) or 4 m (n = 16, 64, 256). The first
  // case has two middle index bits instead of one, hence four swaps per pair of rows instead of
  // two.
  if ((m << 3) == l) {
    for (int k = k0; k < k1; k++) {
      for (int j = 0; j < k; j++) {
        int j1 = 2 * j + ip[k];
        int k1s = 2 * k + ip[j];
        swap(j1, k1s);
        j1 += m2;
        k1s += 2 * m2;
        swap(j1, k1s);
        j1 += m2;
        k1s -= m2;
        swap(j1, k1s);
        j1 += m2;
        k1s += 2 * m2;
        swap(j1, k1s);
      }
      // With equal outer bits only the middle bits 01 and 10 trade places: for n = 32, row 0 swaps
      // values 2 and 4.
      const int j1 = 2 * k + m2 + ip[k];
      swap(j1, j1 + m2);
    }
  } else {
    for (int k = std::max(k0, 1); k < k1; k++) {
      for (int j = 0; j < k; j++) {
        const int j1 = 2 * j + ip[k];
        const int k1s = 2 * k + ip[j];
        swap(j1, k1s);
        swap(j1 + m2, k1s + m2);
      }
    }
  }
}

// Bit reversal of n floats taken as n/2 complex values; ip is the sqrt-sized work table.
void bitReverse(int n, int* ip, float* a) { bitReverseRange(n, ip, a, 0, 1); }

// Groups touch separate floats, so any split of the range gives the same result. Group 0 has the
// trivial twiddles; w[2] is cos(pi/4) in the bit-reversed table.
void firstStageRange(float* a, const float* w, int g0, int g1) {
  for (int g = g0; g < g1; ++g) {
    if (g == 0) {
      butterflyPlain(a, 0, 2, 4, 6);
      butterflyEighth(a, 8, 10, 12, 14, w[2]);
      continue;
    }
    const int j = 16 * g;
    const int k1 = 2 * g, k2 = 2 * k1;
    const float wk2r = w[k1], wk2i = w[k1 + 1];
    float wk1r = w[k2], wk1i = w[k2 + 1];
    // w2 is the square of w1, so w3 follows from cos 3t = cos t - 2 sin 2t sin t and sin 3t = 2
    // sin 2t cos t - sin t, without a table entry of its own.
    float wk3r = wk1r - 2 * wk2i * wk1i;
    float wk3i = 2 * wk2i * wk1r - wk1i;
    butterfly(a, j, j + 2, j + 4, j + 6, wk1r, wk1i, wk2r, wk2i, wk3r, wk3i);
    // The next root lies an eighth turn further on, so its square is i times wk2: the call below
    // passes (-wk2i, wk2r).
    wk1r = w[k2 + 2];
    wk1i = w[k2 + 3];
    wk3r = wk1r - 2 * wk2r * wk1i;
    wk3i = 2 * wk2r * wk1r - wk1i;
    butterfly(a, j + 8, j + 10, j + 12, j + 14, wk1r, wk1i, -wk2i, wk2r, wk3r, wk3i);
  }
}

// First stage: radix-4 over groups of 16 floats (two butterflies each).
void firstStage(int n, float* a, const float* w) { firstStageRange(a, w, 0, n / 16); }

// Butterflies b0 .. b1-1 of a middle stage: group g = b / l holds two halves of l/2.
void middleStageRange(int l, float* a, const float* w, int b0, int b1) {
  // Spans count floats: a group covers 8 l of them, a half 4 l. With l = 8, butterfly 13 is group
  // 1, half 1, k = 96 and jj = 2, so it works at 98, 106, 114 and 122.
  const int m = l << 2, m2 = 2 * m, half = l / 2;
  int b = b0;
  while (b < b1) {
    const int g = b / l, r = b % l, h = r / half;
    const int end = std::min(b1, g * l + (h + 1) * half);  // the rest of this half
    const int k = g * m2 + h * m;
    int jj = 2 * (r % half);
    if (g == 0) {
      if (h == 0)
        for (; b < end; ++b, jj += 2) butterflyPlain(a, jj, jj + l, jj + 2 * l, jj + 3 * l);
      else
        for (; b < end; ++b, jj += 2) butterflyEighth(a, k + jj, k + jj + l, k + jj + 2 * l, k + jj + 3 * l, w[2]);
      continue;
    }
    const int k1 = 2 * g, k2 = 2 * k1;
    const float wk2r = w[k1], wk2i = w[k1 + 1];
    float wk1r, wk1i, wk3r, wk3i, w2r, w2i;
    if (h == 0) {
      wk1r = w[k2];
      wk1i = w[k2 + 1];
      wk3r = wk1r - 2 * wk2i * wk1i;
      wk3i = 2 * wk2i * wk1r - wk1i;
      w2r = wk2r;
      w2i = wk2i;
    } else {
      wk1r = w[k2 + 2];
      wk1i = w[k2 + 3];
      wk3r = wk1r - 2 * wk2r * wk1i;
      wk3i = 2 * wk2r * wk1r - wk1i;
      w2r = -wk2i;
      w2i = wk2r;
    }
    for (; b < end; ++b, jj += 2)
      butterfly(a, k + jj, k + jj + l, k + jj + 2 * l, k + jj + 3 * l, wk1r, wk1i, w2r, w2i, wk3r, wk3i);
  }
}

// A middle stage of span l.
void middleStage(int n, int l, float* a, const float* w) { middleStageRange(l, a, w, 0, n / 8); }

// Separates the spectrum of the real samples from that of the packed complex values. Each t
// handles the mirrored pair j and n - j and nothing else, so ranges are independent.
void postRange(int n, float* a, int nc, const float* c, int t0, int t1) {
  // ks is the stride into a cosine table built for a longer n: with nc = 256 and n = 256 it is 4,
  // and t = 0 reads c[4] and c[252].
  const int m = n >> 1, ks = 2 * nc / m;
  for (int t = t0; t < t1; ++t) {
    const int j = 2 + 2 * t, k = n - j, kk = ks * (t + 1);
    const float wkr = 0.5f - c[nc - kk];
    const float wki = c[kk];
    const float xr = a[j] - a[k];
    const float xi = a[j + 1] + a[k + 1];
    const float yr = wkr * xr - wki * xi;
    const float yi = wkr * xi + wki * xr;
    a[j] -= yr;
    a[j + 1] -= yi;
    a[k] += yr;
    a[k + 1] -= yi;
  }
}

// Undoes postRange with the sign of wki reversed, and leaves the values conjugated for
// lastStageBackward.
void preRange(int n, float* a, int nc, const float* c, int t0, int t1) {
  const int m = n >> 1, ks = 2 * nc / m;
  for (int t = t0; t < t1; ++t) {
    const int j = 2 + 2 * t, k = n - j, kk = ks * (t + 1);
    const float wkr = 0.5f - c[nc - kk];
    const float wki = c[kk];
    const float xr = a[j] - a[k];
    const float xi = a[j + 1] + a[k + 1];
    const float yr = wkr * xr + wki * xi;
    const float yi = wkr * xi - wki * xr;
    a[j] -= yr;
    a[j + 1] = yi - a[j + 1];
    a[k] += yr;
    a[k + 1] = yi - a[k + 1];
  }
}

void realPostForward(int n, float* a, int nc, const float* c) { postRange(n, a, nc, c, 0, n / 4 - 1); }

void realPreBackward(int n, float* a, int nc, const float* c) {
  // Values 0 and n/4 have no partner in preRange, so their conjugation is done here by hand.
  a[1] = -a[1];
  preRange(n, a, nc, c, 0, n / 4 - 1);
  a[(n >> 1) + 1] = -a[(n >> 1) + 1];
}

// Joins the last spans without twiddles, since a single group remains: radix-4 when n = 4 l,
// otherwise radix-2, which needs n = 2 l. j0 and j1 are even float offsets below l; a negative j1
// means the full span.
void lastStageForward(int n, int l, float* a, int j0 = 0, int j1 = -1) {
  if (j1 < 0) j1 = l;
  if ((l << 2) == n) {
    for (int j = j0; j < j1; j += 2) butterflyPlain(a, j, j + l, j + 2 * l, j + 3 * l);
  } else {
    for (int j = j0; j < j1; j += 2) {
      const int j1 = j + l;
      const float x0r = a[j] - a[j1];
      const float x0i = a[j + 1] - a[j1 + 1];
      a[j] += a[j1];
      a[j + 1] += a[j1 + 1];
      a[j1] = x0r;
      a[j1 + 1] = x0i;
    }
  }
}

// The backward last stage also conjugates its outputs.
void lastStageBackward(int n, int l, float* a, int j0 = 0, int j1 = -1) {
  if (j1 < 0) j1 = l;
  if ((l << 2) == n) {
    for (int j = j0; j < j1; j += 2) {
      const int j1 = j + l, j2 = j1 + l, j3 = j2 + l;
      const float x0r = a[j] + a[j1];
      const float x0i = -a[j + 1] - a[j1 + 1];
      const float x1r = a[j] - a[j1];
      const float x1i = -a[j + 1] + a[j1 + 1];
      const float x2r = a[j2] + a[j3];
      const float x2i = a[j2 + 1] + a[j3 + 1];
      const float x3r = a[j2] - a[j3];
      const float x3i = a[j2 + 1] - a[j3 + 1];
      a[j] = x0r + x2r;
      a[j + 1] = x0i - x2i;
      a[j2] = x0r - x2r;
      a[j2 + 1] = x0i + x2i;
      a[j1] = x1r - x3i;
      a[j1 + 1] = x1i - x3r;
      a[j3] = x1r + x3i;
      a[j3 + 1] = x1i + x3r;
    }
  } else {
    for (int j = j0; j < j1; j += 2) {
      const int j1 = j + l;
      const float x0r = a[j] - a[j1];
      const float x0i = -a[j + 1] + a[j1 + 1];
      a[j] += a[j1];
      a[j + 1] = -a[j + 1] - a[j1 + 1];
      a[j1] = x0r;
      a[j1 + 1] = x0i;
    }
  }
}

// n = 64 runs the first stage, a middle stage with l = 8 and a radix-2 last stage with l = 32; n =
// 32 goes straight from the first stage to a radix-4 last stage with l = 8.
void complexForward(int n, float* a, const float* w) {
  int l = 2;
  if (n > 8) {
    firstStage(n, a, w);
    l = 8;
    while ((l << 2) < n) {
      middleStage(n, l, a, w);
      l <<= 2;
    }
  }
  lastStageForward(n, l, a);
}

void complexBackward(int n, float* a, const float* w) {
  int l = 2;
  if (n > 8) {
    firstStage(n, a, w);
    l = 8;
    while ((l << 2) < n) {
      middleStage(n, l, a, w);
      l <<= 2;
    }
  }
  lastStageBackward(n, l, a);
}

// a[0] and a[1] enter as the sums of the even and odd samples and leave as the zero-frequency and
// half-rate bins, both real, which is why they can share one slot.
inline void finalButterfly(float* a) {
  const float xi = a[0] - a[1];
  a[0] += a[1];
  a[1] = xi;
}

// Inverts finalButterfly: 6, 2 becomes 4, 2, which finalButterfly would turn back into 6, 2.
inline void backwardPreStep(float* a) {
  a[1] = 0.5f * (a[0] - a[1]);
  a[0] -= a[1];
}

}  // namespace

// A sign of 0 or more is forward. The samples 0, 1, 0, 0 become 1, -1, 0, 1: the two real bins,
// then real and imaginary part of bin 1. Backward is unscaled, so a round trip multiplies by n/2.
void realFft(int n, int sign, float* a, int* ip, float* w) {
  ensureTables(n, ip, w);
  const int nw = ip[0], nc = ip[1];
  if (sign >= 0) {
    if (n > 4) {
      bitReverse(n, ip + 2, a);
      complexForward(n, a, w);
      realPostForward(n, a, nc, w + nw);
    } else if (n == 4) {
      complexForward(n, a, w);
    }
    finalButterfly(a);
  } else {
    backwardPreStep(a);
    if (n > 4) {
      realPreBackward(n, a, nc, w + nw);
      bitReverse(n, ip + 2, a);
      complexBackward(n, a, w);
    } else if (n == 4) {
      // A transform of two complex values is the same in both directions, so the forward one
      // serves here.
      complexForward(n, a, w);
    }
  }
}

int realFftStepCount(int n) {
  int log2n = 0;
  while ((1 << (log2n + 1)) <= n) ++log2n;
  // n = 1024 takes 5 steps: the first stage, middle stages with l = 8, 32 and 128, and the last
  // stage with l = 512.
  return log2n <= 1 ? 1 : log2n / 2;  // ceil((log2 n - 1) / 2)
}

// Holds no progress of its own: the caller passes step from 0 to realFftStepCount(n) - 1 on the
// same data. Step 0 also covers the preparation, and the last step the forward untwisting.
void realFftStep(int n, int sign, float* a, int* ip, float* w, int step) {
  if (n < 16) {
    // Short lengths have no stages worth spreading: the whole transform runs at step 0.
    if (step == 0) realFft(n, sign, a, ip, w);
    return;
  }
  if (step == 0) {
    ensureTables(n, ip, w);
    if (sign < 0) {
      backwardPreStep(a);
      realPreBackward(n, a, ip[1], w + ip[0]);
    }
    bitReverse(n, ip + 2, a);
    firstStage(n, a, w);
    return;
  }
  const int l = 2 << (2 * step);  // 2 * 4^step
  if ((l << 2) < n) {
    middleStage(n, l, a, w);
    return;
  }
  if (sign >= 0) {
    lastStageForward(n, l, a);
    realPostForward(n, a, ip[1], w + ip[0]);
    finalButterfly(a);
  } else {
    lastStageBackward(n, l, a);
  }
}

int realFftWorkLength(int n) {
  // 2 + 2^k ints with k = floor(log2(n/2)) / 2 (integer halving).
  int lg = 0;
  while ((2 << lg) <= n / 2) ++lg;
  // The two table lengths come first, then the row offsets of bitReverseRange. n = 1024 gives 18
  // ints, of which the offsets fill 16.
  return 2 + (1 << (lg / 2));
}

// Room for n/4 twiddle floats and n/4 cosine floats.
int realFftTableLength(int n) { return n / 2 > 2 ? n / 2 : 2; }

RealFft::RealFft(int n) : size(n), scale(2.0f / static_cast<float>(n)) {
  bitReverseWork = static_cast<int32_t*>(alignedAlloc(sizeof(int32_t) * realFftWorkLength(n), 16));
  table = static_cast<float*>(alignedAlloc(sizeof(float) * realFftTableLength(n), 16));
  // The destructor does not run when a constructor throws, so both buffers are released by hand
  // here and below.
  if (!bitReverseWork || !table) {
    alignedFree(bitReverseWork);
    alignedFree(table);
    throw std::bad_alloc();
  }
  // Zero lengths make ensureTables treat both tables as not yet built.
  bitReverseWork[0] = 0;
  bitReverseWork[1] = 0;
  float* scratch = static_cast<float*>(alignedAlloc(sizeof(float) * n, 16));
  if (!scratch) {
    alignedFree(bitReverseWork);
    alignedFree(table);
    throw std::bad_alloc();
  }
  std::memset(scratch, 0, sizeof(float) * n);
  realFft(n, 1, scratch, bitReverseWork, table);  // builds the tables
  alignedFree(scratch);
}

RealFft::~RealFft() {
  alignedFree(bitReverseWork);
  alignedFree(table);
}

// The factor 2/n cancels the n/2 that a forward and backward pass leave behind.
void RealFft::inverse(float* data) {
  realFft(size, -1, data, bitReverseWork, table);
  for (int i = 0; i < size; ++i) data[i] *= scale;
}

void RealFft::inverseStep(float* data, int step) {
  // The transform is linear, so scaling the input first replaces a separate loop after the last
  // step.
  if (step == 0)
    for (int i = 0; i < size; ++i) data[i] *= scale;
  realFftStep(size, -1, data, bitReverseWork, table, step);
}

// ---------------------------------------------------------------- work units
//
// The passes of the stepwise transform, each over independent index ranges, so a pass
// can be cut into pieces that run one after another.

namespace {

enum PassKind { kScalePass, kPrePass, kBitReversePass, kFirstPass, kMiddlePass, kLastPass, kPostPass };

struct Pass {
  PassKind kind;
  // 0 for the passes that have no span.
  int l;  // span of a radix stage
};

// The passes in order; returns how many (at most 4 + log4 n + 2).
int passesOf(int n, bool inverse, Pass* out) {
  // Expects n of at least 16, as the first stage works on groups of 16 floats. Forward has no
  // scale pass, and its untwisting comes last instead of first.
  int k = 0;
  if (inverse) {
    out[k++] = {kScalePass, 0};
    out[k++] = {kPrePass, 0};
  }
  out[k++] = {kBitReversePass, 0};
  out[k++] = {kFirstPass, 0};
  int l = 8;
  for (; (l << 2) < n; l <<= 2) out[k++] = {kMiddlePass, l};
  out[k++] = {kLastPass, l};
  if (!inverse) out[k++] = {kPostPass, 0};
  return k;
}

// Number of independent items of a pass.
int itemsOf(const Pass& p, int n) {
  switch (p.kind) {
    case kScalePass: return n;
    case kPrePass:
    case kPostPass: return n / 4 - 1;  // j = 2, 4, .. below n/2
    case kBitReversePass: return 1;    // split by its own rule below
    case kFirstPass: return n / 16;
    case kMiddlePass: return n / 8;    // radix-4 butterflies
    // The last stage has one item per complex position within the span; lastStageRange doubles it
    // into a float offset.
    default: return p.l / 2;           // last stage
  }
}

void lastStageRange(int n, int l, float* a, bool inverse, int i0, int i1) {
  if (inverse)
    lastStageBackward(n, l, a, 2 * i0, 2 * i1);
  else
    lastStageForward(n, l, a, 2 * i0, 2 * i1);
}

// Unit numbers run through all parts of one pass before the next pass begins, and a pass needs its
// predecessor complete. Units past the end do nothing.
void runUnit(int n, bool inverse, float* a, int* ip, float* w, float scale, int unit, int parts) {
  // n = 1048576 needs 13 passes in the inverse direction, well within the array.
  Pass passes[24];
  const int count = passesOf(n, inverse, passes);
  const int pi = unit / parts, part = unit % parts;
  if (pi >= count) return;
  const Pass& p = passes[pi];
  const int items = itemsOf(p, n);
  // Neighbouring parts share their edge, so each item is handled once: 63 items in 4 parts split
  // at 15, 31 and 47. The 64-bit product keeps items * part from overflowing.
  const int lo = static_cast<int>(int64_t(items) * part / parts);
  const int hi = static_cast<int>(int64_t(items) * (part + 1) / parts);
  const bool first = part == 0, last = part == parts - 1;
  switch (p.kind) {
    case kScalePass:
      if (first) ensureTables(n, ip, w);
      for (int i = lo; i < hi; ++i) a[i] *= scale;
      break;
    case kPrePass:
      // The first and last part take on what realPreBackward does around preRange; those floats
      // lie outside its pairs.
      if (first) {
        backwardPreStep(a);
        a[1] = -a[1];
      }
      preRange(n, a, ip[1], w + ip[0], lo, hi);
      if (last) a[(n >> 1) + 1] = -a[(n >> 1) + 1];
      break;
    case kBitReversePass:
      // Whichever pass opens a direction checks the tables: this one forward, the scale pass
      // backward. It has to precede the reversal, because building twiddles overwrites the offsets
      // at ip + 2.
      if (first && !inverse) ensureTables(n, ip, w);
      bitReverseRange(n, ip + 2, a, part, parts);
      break;
    case kFirstPass:
      firstStageRange(a, w, lo, hi);
      break;
    case kMiddlePass:
      middleStageRange(p.l, a, w, lo, hi);
      break;
    case kLastPass:
      lastStageRange(n, p.l, a, inverse, lo, hi);
      break;
    case kPostPass:
      postRange(n, a, ip[1], w + ip[0], lo, hi);
      if (last) finalButterfly(a);
      break;
  }
}

}  // namespace

// The two directions differ: n = 1024 has 7 passes forward and 8 inverse, each multiplied by
// unitParts().
int RealFft::unitCount(bool inverse) const {
  Pass passes[24];
  return passesOf(size, inverse, passes) * unitParts();
}

// Call with unit from 0 to unitCount(false) - 1; the result is unscaled, as from realFft.
void RealFft::forwardUnit(float* data, int unit) {
  runUnit(size, false, data, bitReverseWork, table, scale, unit, unitParts());
}

// Runs to unitCount(true) - 1 and scales in its first pass, so no scaling is due afterwards.
void RealFft::inverseUnit(float* data, int unit) {
  runUnit(size, true, data, bitReverseWork, table, scale, unit, unitParts());
}
