/*
 * Shifts a signal by octaves without resampling: a bank of narrow resonators splits it into bands,
 * and each band is turned by a rotating phasor at the speed that moves its measured frequency to
 * the wanted ratio. For each frame a voice object writes its delay line, filters the bands, shapes
 * their attack, derives a 90-degree copy, measures the frequency and sums the turned bands of the
 * active voices. Filter states, phasors and zero-crossing counts carry over from frame to frame.
 * The effect keeps one such object per channel and runs a low-pass after it.
 */
#include "effects/mod_space/poly_octave.h"

#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <xmmintrin.h>
#endif

namespace {
constexpr double kDetectorBase = 2.7185;  // the envelope constants use this base, not e
constexpr float kTwoPi = 6.283f;
constexpr float kDelayScale = 2.2675737e-5f;  // 1 / 44100
}  // namespace

const DspParamDesc Pog2OctaveEffect::kParams[] = {
    {kScaleLinear, 0, 10, 10, "Dry", nullptr},        {kScaleLinear, 0, 10, 0, "-2 Octave", nullptr},
    {kScaleLinear, 0, 10, 0, "-1 Octave", nullptr},   {kScaleLinear, 0, 10, 0, "+1 Octave", nullptr},
    {kScaleLinear, 0, 10, 0, "+2 Octave", nullptr},   {kScaleLog, 0.03f, 5, 0.03f, "Attack", nullptr},
    {kScaleLog, 100, 20000, 8000, "Cutoff", nullptr}, {kScaleLog, 0.3f, 20, 1, "Q", nullptr},
    {kScaleLinear, 0, 10, 0, "Detune", nullptr},      {kScaleChoice, 0, 1, 0, "DryIntoAttack", nullptr}};
static_assert(dspRowCountIs(Pog2OctaveEffect::kParams, Pog2OctaveEffect::kRowCount));

// Centres are spaced 16, 25 and 40 Hz apart in the first three ranges, then geometrically by a
// factor of 5 over 28 bands. The damping follows spacing over centre, so band 0 gets (16 /
// 82)^0.9, about 0.23, and band 15 at 322 Hz about 0.067. The last value is a delay in samples at
// 44.1 kHz: wider bands respond sooner, and their longer delay offsets part of that.
Pog2Voice::BandPlan Pog2Voice::band(int b) noexcept {
  if (b < 16) {
    const float f = 82.0f + 16.0f * b;
    return {f, std::pow(16.0f / f, 0.9f), 0};
  }
  if (b < 24) {
    const float f = 340.0f + 25.0f * (b - 16);
    return {f, std::pow(25.0f / f, 0.9f), 512};
  }
  if (b < 36) {
    const float f = 540.0f + 40.0f * (b - 24);
    return {f, std::pow(40.0f / f, 0.9f), 828};
  }
  return {1020.0f * std::pow(5.0f, (b - 36) / 28.0f), 0.1f, 1260};
}

Pog2Voice::Pog2Voice() {
  setAttack(0.001f);
  setDetune(0.0f);
  reset();
}

void Pog2Voice::setSampleRate(float fs) noexcept {
  // Written as a negated comparison so that a NaN rate also returns here and leaves the design
  // untouched.
  if (!(std::fabs(fs - sampleRate) > 0.001f)) return;
  sampleRate = fs;
  for (int b = 0; b < kBands; ++b) {
    const BandPlan p = band(b);
    detectedFreq[b] = smoothedFreq[b] = p.centre;
    // Periods within about 10 percent of the centre count as valid. At 44.1 kHz the 82 Hz band
    // gets 484 and 591, and measure compares strictly, so 485 to 590 samples pass. Anything else,
    // such as a crossing caused by a neighbouring partial, leaves the last estimate standing.
    minPeriod[b] = static_cast<int32_t>(fs * 0.9f / p.centre);
    maxPeriod[b] = static_cast<int32_t>(fs * 1.1f / p.centre);
    resonators[b][0].sampleRate = resonators[b][1].sampleRate = fs;
    resonators[b][0].setBandpass(p.centre, p.damping);
    resonators[b][1].copyCoefficients(resonators[b][0]);
    const float w = kTwoPi * p.centre;
    quadrature[b].sampleRate = fs;
    quadrature[b].setAnalog(1.0f, -w, 1.0f, w);  // 90 degrees at the centre
    bandDelay[b] = static_cast<int32_t>(static_cast<float>(p.delayAt44k) * fs * kDelayScale);
  }
  for (auto& l : detuneLfo) l.setFrameRate(fs);
  // The envelope is updated once per 16-sample frame, so the times of 1 ms and 100 ms are
  // converted to frames first. At 44.1 kHz 1 ms is about 2.76 frames, which gives a step of about
  // 0.30 for the attack; the release comes to about 0.0036.
  envAttack = 1.0f - static_cast<float>(std::pow(kDetectorBase, -1.0 / (fs * 0.001 / 16.0)));
  envRelease = 1.0f - static_cast<float>(std::pow(kDetectorBase, -1.0 / (fs * 0.1 / 16.0)));
  // Scaled so that the smoothing takes the same time at any rate: 0.05 per frame at 44.1 kHz,
  // about 0.025 at 88.2 kHz where frames come twice as often.
  freqSmoothing = static_cast<float>(1.0 - std::pow(0.95, 44100.0 / fs));
  setAttack(attack);  // its step is per frame of the new rate
}

void Pog2Voice::reset() noexcept {
  clearBands();
  for (int k = 0; k < kVoices; ++k) {
    for (int b = 0; b < kBands; ++b) {
      phasorCos[k][b] = 1.0;
      phasorSin[k][b] = 0.0;
      renormCount[k][b] = 0;
    }
  }
  for (auto& l : detuneLfo) l.setStartPhase(0.0f);
  input.clear();
}

// Clears only what belongs to the filter bank. Phasors and frequency estimates are kept, so a bank
// that wakes from rest starts from the last measured pitches; reset additionally puts the phasors
// back to angle 0.
void Pog2Voice::clearBands() noexcept {
  bandsAwake = false;
  for (int b = 0; b < kBands; ++b) {
    resonators[b][0].clearState();
    resonators[b][1].clearState();
    quadrature[b].clearState();
    crossCount[b] = 0;
    bandEnvelope[b] = bandLimiter[b] = 0.0f;
    // A negative start value makes the first non-negative sample count as a rising crossing. Its
    // count is too short to pass minPeriod, so it merely starts the count for the first full
    // period.
    prevSample[b] = -0.5f;
  }
}

void Pog2Voice::setAttack(float v) noexcept {
  attack = v;
  attackGain = v <= 1.0f ? 1.0f : std::log(v) + 1.0f;
  // The limiter in process climbs by this much per frame, 0.01 of amplitude in v seconds; at 44.1
  // kHz and v = 1 that is about 3.6e-6. Up to 0.04 s the step is 1, which process takes as the
  // sign to skip attack shaping altogether. The value depends on the rate, so setSampleRate calls
  // this again.
  attackStep = v > 0.04f ? 0.01f / (v * sampleRate / 16.0f) : 1.0f;
}

void Pog2Voice::setDetune(float n) noexcept {
  detuneDepth = 0.03f * n;
  // Each voice wobbles at its own rate so that they drift against each other. At n = 1 the rates
  // are 2.65, 3.7, 4.85 and 6.5 Hz; at n = 0 the LFOs still run, but their depth is zero.
  const float rates[kVoices] = {2.5f * n + 0.15f, 3.5f * n + 0.2f, 4.5f * n + 0.35f, 6.0f * n + 0.5f};
  for (int k = 0; k < kVoices; ++k) detuneLfo[k].configure(Lfo::Triangle, rates[k], 0.0f);
}

// Counts samples between rising zero crossings and turns each valid count into a frequency. A low
// band's period spans many frames, so the count and the last sample are carried over. Smoothing
// runs every frame, with or without a new crossing, and keeps moving towards the last accepted
// value.
void Pog2Voice::measure(int b, const AlignedBlock16& x) noexcept {
  int32_t count = crossCount[b];
  float prev = prevSample[b];
  for (int n = 0; n < kFrameSize; ++n) {
    const float s = x[n];
    ++count;
    if (prev < 0.0f && s >= 0.0f) {
      if (count > minPeriod[b] && count < maxPeriod[b]) detectedFreq[b] = sampleRate / static_cast<float>(count);
      count = 0;
    }
    prev = s;
  }
  crossCount[b] = count;
  prevSample[b] = prev;
  smoothedFreq[b] += (detectedFreq[b] - smoothedFreq[b]) * freqSmoothing;
}

void Pog2Voice::filterBands(int b, AlignedBlock16& xa, AlignedBlock16& xb) noexcept {
  // Bands b (even) and b + 1 (odd, inverted) side by side: their recursions overlap.
  Biquad& p = resonators[b][0];
  Biquad& r = resonators[b][1];
  Biquad& P = resonators[b + 1][0];
  Biquad& R = resonators[b + 1][1];
  float px1 = p.x1, px2 = p.x2, py1 = p.y1, py2 = p.y2;
  float rx1 = r.x1, rx2 = r.x2, ry1 = r.y1, ry2 = r.y2;
  float Px1 = P.x1, Px2 = P.x2, Py1 = P.y1, Py2 = P.y2;
  float Rx1 = R.x1, Rx2 = R.x2, Ry1 = R.y1, Ry2 = R.y2;
  for (int n = 0; n < kFrameSize; ++n) {
    const float in = xa[n], In = xb[n];
    // The numerator uses b0 alone: in a band-pass section the middle coefficient is zero and the
    // last is -b0, hence the difference between this input and the one two samples back.
    const float u = p.b0 * (in - px2) + p.a1 * py1 + p.a2 * py2;
    const float U = P.b0 * (In - Px2) + P.a1 * Py1 + P.a2 * Py2;
    px2 = px1, px1 = in, py2 = py1, py1 = u;
    Px2 = Px1, Px1 = In, Py2 = Py1, Py1 = U;
    const float y = r.b0 * (u - rx2) + r.a1 * ry1 + r.a2 * ry2;
    const float Y = R.b0 * (U - Rx2) + R.a1 * Ry1 + R.a2 * Ry2;
    rx2 = rx1, rx1 = u, ry2 = ry1, ry1 = y;
    Rx2 = Rx1, Rx1 = U, Ry2 = Ry1, Ry1 = Y;
    xa[n] = y;
    // Between two neighbouring centres the lower band's two sections lag while the upper band's
    // lead, so their outputs would tend to cancel when summed. Inverting every other band makes
    // them add instead. filterBank has to do the same.
    xb[n] = -Y;
  }
  p.x1 = px1, p.x2 = px2, p.y1 = py1, p.y2 = py2;
  r.x1 = rx1, r.x2 = rx2, r.y1 = ry1, r.y2 = ry2;
  P.x1 = Px1, P.x2 = Px2, P.y1 = Py1, P.y2 = Py2;
  R.x1 = Rx1, R.x2 = Rx2, R.y1 = Ry1, R.y2 = Ry2;
}

#if defined(__SSE2__)
void Pog2Voice::filterBank() noexcept {
  // Four bands to a vector, lane for lane the operations of filterBands. The inputs of
  // both sections are kept with their two samples of history in front (rows 0 and 1), so
  // only the outputs' history is carried through the loop; two groups of four run
  // together so that their recursions overlap.
  constexpr int kGroups = kBands / 4;
  float (&in)[kFrameSize + 2][kBands] = bankInput;
  float (&mid)[kFrameSize + 2][kBands] = bankMiddle;
  alignas(16) float y1p[kBands], y2p[kBands], y1r[kBands], y2r[kBands];
  alignas(16) float pb0[kBands], pa1[kBands], pa2[kBands], rb0[kBands], ra1[kBands], ra2[kBands];
  for (int b = 0; b < kBands; ++b) {
    const Biquad& p = resonators[b][0];
    const Biquad& r = resonators[b][1];
    in[0][b] = p.x2, in[1][b] = p.x1, mid[0][b] = r.x2, mid[1][b] = r.x1;
    y1p[b] = p.y1, y2p[b] = p.y2, y1r[b] = r.y1, y2r[b] = r.y2;
    pb0[b] = p.b0, pa1[b] = p.a1, pa2[b] = p.a2, rb0[b] = r.b0, ra1[b] = r.a1, ra2[b] = r.a2;
  }
  // The transposition turns four bands of four samples into rows holding one sample of four bands,
  // so one vector can advance four recursions at once. Sample n lands in row n + 2, behind the two
  // rows of history.
  for (int b = 0; b < kBands; b += 4)
    for (int n = 0; n < kFrameSize; n += 4) {
      __m128 r0 = _mm_load_ps(bands[b].data + n), r1 = _mm_load_ps(bands[b + 1].data + n);
      __m128 r2 = _mm_load_ps(bands[b + 2].data + n), r3 = _mm_load_ps(bands[b + 3].data + n);
      _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
      _mm_store_ps(&in[n + 2][b], r0), _mm_store_ps(&in[n + 3][b], r1);
      _mm_store_ps(&in[n + 4][b], r2), _mm_store_ps(&in[n + 5][b], r3);
    }
  // The odd bands come out inverted.
  const __m128 oddSign = _mm_castsi128_ps(_mm_set_epi32(INT32_MIN, 0, INT32_MIN, 0));
  // Groups are taken two at a time, so kBands has to be a multiple of 8, or b1 would run past the
  // arrays.
  for (int g = 0; g < kGroups; g += 2) {
    const int b0 = 4 * g, b1 = b0 + 4;
    __m128 p1a = _mm_load_ps(y1p + b0), p2a = _mm_load_ps(y2p + b0), q1a = _mm_load_ps(y1r + b0);
    __m128 q2a = _mm_load_ps(y2r + b0), p1b = _mm_load_ps(y1p + b1), p2b = _mm_load_ps(y2p + b1);
    __m128 q1b = _mm_load_ps(y1r + b1), q2b = _mm_load_ps(y2r + b1);
    for (int n = 0; n < kFrameSize; ++n) {
      const __m128 ua = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_load_ps(pb0 + b0),
                                                         _mm_sub_ps(_mm_load_ps(&in[n + 2][b0]), _mm_load_ps(&in[n][b0]))),
                                              _mm_mul_ps(_mm_load_ps(pa1 + b0), p1a)),
                                   _mm_mul_ps(_mm_load_ps(pa2 + b0), p2a));
      const __m128 ub = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_load_ps(pb0 + b1),
                                                         _mm_sub_ps(_mm_load_ps(&in[n + 2][b1]), _mm_load_ps(&in[n][b1]))),
                                              _mm_mul_ps(_mm_load_ps(pa1 + b1), p1b)),
                                   _mm_mul_ps(_mm_load_ps(pa2 + b1), p2b));
      p2a = p1a, p1a = ua, p2b = p1b, p1b = ub;
      _mm_store_ps(&mid[n + 2][b0], ua);
      _mm_store_ps(&mid[n + 2][b1], ub);
      const __m128 ya = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_load_ps(rb0 + b0), _mm_sub_ps(ua, _mm_load_ps(&mid[n][b0]))),
                                              _mm_mul_ps(_mm_load_ps(ra1 + b0), q1a)),
                                   _mm_mul_ps(_mm_load_ps(ra2 + b0), q2a));
      const __m128 yb = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_load_ps(rb0 + b1), _mm_sub_ps(ub, _mm_load_ps(&mid[n][b1]))),
                                              _mm_mul_ps(_mm_load_ps(ra1 + b1), q1b)),
                                   _mm_mul_ps(_mm_load_ps(ra2 + b1), q2b));
      q2a = q1a, q1a = ya, q2b = q1b, q1b = yb;
      // The outputs replace the inputs' rows, which the loop no longer reads.
      _mm_store_ps(&in[n][b0], _mm_xor_ps(ya, oddSign));
      _mm_store_ps(&in[n][b1], _mm_xor_ps(yb, oddSign));
    }
    _mm_store_ps(y1p + b0, p1a), _mm_store_ps(y2p + b0, p2a), _mm_store_ps(y1r + b0, q1a), _mm_store_ps(y2r + b0, q2a);
    _mm_store_ps(y1p + b1, p1b), _mm_store_ps(y2p + b1, p2b), _mm_store_ps(y1r + b1, q1b), _mm_store_ps(y2r + b1, q2b);
  }
  // The filter memory goes back to the resonators before the outputs are copied out. Outputs
  // overwrote rows 0 to kFrameSize - 1 only, so the last two rows still hold the newest inputs,
  // which become x2 and x1.
  for (int b = 0; b < kBands; ++b) {
    Biquad& p = resonators[b][0];
    Biquad& r = resonators[b][1];
    p.x2 = in[kFrameSize][b], p.x1 = in[kFrameSize + 1][b];
    r.x2 = mid[kFrameSize][b], r.x1 = mid[kFrameSize + 1][b];
    p.y1 = y1p[b], p.y2 = y2p[b], r.y1 = y1r[b], r.y2 = y2r[b];
  }
  for (int b = 0; b < kBands; b += 4)
    for (int n = 0; n < kFrameSize; n += 4) {
      __m128 r0 = _mm_load_ps(&in[n][b]), r1 = _mm_load_ps(&in[n + 1][b]);
      __m128 r2 = _mm_load_ps(&in[n + 2][b]), r3 = _mm_load_ps(&in[n + 3][b]);
      _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
      _mm_store_ps(bands[b].data + n, r0), _mm_store_ps(bands[b + 1].data + n, r1);
      _mm_store_ps(bands[b + 2].data + n, r2), _mm_store_ps(bands[b + 3].data + n, r3);
    }
}
#endif

// The filter leads by 90 degrees at the band's centre, so a band cos(a) comes with a q of about
// -sin(a), the form the phasor sum needs.
void Pog2Voice::quadratureOfPair(int b, AlignedBlock16* q) noexcept {
  // Two independent recursions in one loop, so that they overlap.
  OnePole& a = quadrature[b];
  OnePole& A = quadrature[b + 1];
  const AlignedBlock16& x = bands[b];
  const AlignedBlock16& X = bands[b + 1];
  float x1 = a.x1, y1 = a.y1, X1 = A.x1, Y1 = A.y1;
  for (int n = 0; n < kFrameSize; ++n) {
    const float y = a.b0 * x[n] + a.b1 * x1 + a.a1 * y1;
    const float Y = A.b0 * X[n] + A.b1 * X1 + A.a1 * Y1;
    x1 = x[n], y1 = y, X1 = X[n], Y1 = Y;
    q[0][n] = y;
    q[1][n] = Y;
  }
  a.x1 = x1, a.y1 = y1, A.x1 = X1, A.y1 = Y1;
}

// Adds count voices of one band to out. Each voice turns its phasor (C, S) by theta per sample,
// then forms C x + S q. With x = cos(a) and q = -sin(a) that is cos(a + phase), so the band moves
// up by theta per sample, or down when theta is negative. Only the phasor carries over between
// frames, so theta may change each frame without a jump in phase.
template <int count>
void Pog2Voice::shiftVoices(int b, const int* active, const float* theta, const float* gain, const AlignedBlock16& x,
                            const AlignedBlock16& q, AlignedBlock16& out) noexcept {
  double c[kVoices], s[kVoices], C[kVoices], S[kVoices];
  bool snapping[kVoices];
  for (int j = 0; j < count; ++j) {
    const int k = active[j];
    float sf, cf;
    ::sincosf(theta[j], &sf, &cf);
    c[j] = cf;
    s[j] = sf;
    C[j] = phasorCos[k][b];
    S[j] = phasorSin[k][b];
    // Counts the samples a phasor has turned since its last snap. Once the limit is reached the
    // count stands still, and the scalar path below waits for the phasor to come near angle 0,
    // over several frames if need be.
    snapping[j] = renormCount[k][b] >= kRenormAfter;
    if (!snapping[j]) renormCount[k][b] += kFrameSize;
  }
  bool anySnapping = false;
  for (int j = 0; j < count; ++j) anySnapping |= snapping[j];
#if defined(__SSE2__)
  if (!anySnapping && count >= 2) {
    // Two voices per vector; the same operations in the same order as the scalar path.
    constexpr int pairs = count / 2;
    __m128d vc[2], vs[2], vC[2], vS[2];
    __m128 vg[2];
    for (int p = 0; p < pairs; ++p) {
      vc[p] = _mm_set_pd(c[2 * p + 1], c[2 * p]);
      vs[p] = _mm_set_pd(s[2 * p + 1], s[2 * p]);
      vC[p] = _mm_set_pd(C[2 * p + 1], C[2 * p]);
      vS[p] = _mm_set_pd(S[2 * p + 1], S[2 * p]);
      vg[p] = _mm_set_ps(0.0f, 0.0f, gain[2 * p + 1], gain[2 * p]);
    }
    for (int n = 0; n < kFrameSize; ++n) {
      const __m128d xn = _mm_set1_pd(x[n]), qn = _mm_set1_pd(q[n]);
      float acc = out[n];
      for (int p = 0; p < pairs; ++p) {
        const __m128d nc = _mm_sub_pd(_mm_mul_pd(vc[p], vC[p]), _mm_mul_pd(vs[p], vS[p]));
        vS[p] = _mm_add_pd(_mm_mul_pd(vs[p], vC[p]), _mm_mul_pd(vc[p], vS[p]));
        vC[p] = nc;
        const __m128d t = _mm_add_pd(_mm_mul_pd(vC[p], xn), _mm_mul_pd(vS[p], qn));
        float terms[4];
        _mm_storeu_ps(terms, _mm_mul_ps(_mm_cvtpd_ps(t), vg[p]));
        // The terms are added one at a time in voice order, since float sums depend on the order
        // and the result has to match the scalar path.
        acc += terms[0];
        acc += terms[1];
      }
      if constexpr (count % 2 == 1) {
        constexpr int j = count - 1;
        const double nc = c[j] * C[j] - s[j] * S[j];
        S[j] = s[j] * C[j] + c[j] * S[j];
        C[j] = nc;
        acc += static_cast<float>(C[j] * x[n] + S[j] * q[n]) * gain[j];
      }
      out[n] = acc;
    }
    for (int p = 0; p < pairs; ++p) {
      _mm_storel_pd(&C[2 * p], vC[p]);
      _mm_storeh_pd(&C[2 * p + 1], vC[p]);
      _mm_storel_pd(&S[2 * p], vS[p]);
      _mm_storeh_pd(&S[2 * p + 1], vS[p]);
    }
  } else
#endif
  {
    for (int n = 0; n < kFrameSize; ++n) {
      float acc = out[n];
      for (int j = 0; j < count; ++j) {
        // Once a phasor has run free long enough it is snapped back to unit length near
        // angle 0, which bounds the drift of its length.
        if (snapping[j]) {
          int32_t& renorm = renormCount[active[j]][b];
          // A cosine above 0.96 means an angle within about 16 degrees, which limits the phase
          // jump. Setting the count to 0 stops a second snap in this frame, although snapping[j]
          // remains set.
          if (renorm > 0 && C[j] > 0.96) {
            C[j] = 1.0;
            S[j] = 0.0;
            renorm = 0;
          }
        }
        const double nc = c[j] * C[j] - s[j] * S[j];
        S[j] = s[j] * C[j] + c[j] * S[j];
        C[j] = nc;
        acc += static_cast<float>(C[j] * x[n] + S[j] * q[n]) * gain[j];
      }
      out[n] = acc;
    }
  }
  for (int j = 0; j < count; ++j) {
    phasorCos[active[j]][b] = C[j];
    phasorSin[active[j]][b] = S[j];
  }
}

// Handles both bands at once if it can and tells the caller whether it did. It declines when no
// voice is active or a phasor is due for its snap, which only shiftVoices performs. The checks
// come before any state changes, because after false the caller processes the whole pair again by
// itself.
bool Pog2Voice::shiftBandPair(int b, int count, const int* active, const float (*theta)[kVoices], const float* gain,
                              const AlignedBlock16* q, float dry, AlignedBlock16& out) noexcept {
#if defined(__SSE2__)
  if (count == 0) return false;
  for (int j = 0; j < count; ++j)
    if (renormCount[active[j]][b] >= kRenormAfter || renormCount[active[j]][b + 1] >= kRenormAfter) return false;
  switch (count) {
    case 1: shiftPairOf<1>(b, active, theta, gain, q, dry, out); break;
    case 2: shiftPairOf<2>(b, active, theta, gain, q, dry, out); break;
    case 3: shiftPairOf<3>(b, active, theta, gain, q, dry, out); break;
    default: shiftPairOf<4>(b, active, theta, gain, q, dry, out); break;
  }
  return true;
#else
  (void)b, (void)count, (void)active, (void)theta, (void)gain, (void)q, (void)dry, (void)out;
  return false;
#endif
}

#if defined(__SSE2__)
template <int count>
void Pog2Voice::shiftPairOf(int b, const int* active, const float (*theta)[kVoices], const float* gain,
                            const AlignedBlock16* q, float dry, AlignedBlock16& out) noexcept {
  // Per band the voice pairs of shiftVoices; an odd last voice turns in both bands at once.
  constexpr int pairs = count / 2;
  constexpr bool odd = count % 2 == 1;
  double c[2][kVoices], s[2][kVoices];
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < count; ++j) {
      float sf, cf;
      ::sincosf(theta[i][j], &sf, &cf);
      c[i][j] = cf;
      s[i][j] = sf;
    }
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < count; ++j) renormCount[active[j]][b + i] += kFrameSize;
  __m128d vc[2][2], vs[2][2], vC[2][2], vS[2][2];
  __m128 vg[2];
  for (int p = 0; p < pairs; ++p) {
    const int k0 = active[2 * p], k1 = active[2 * p + 1];
    for (int i = 0; i < 2; ++i) {
      vc[i][p] = _mm_set_pd(c[i][2 * p + 1], c[i][2 * p]);
      vs[i][p] = _mm_set_pd(s[i][2 * p + 1], s[i][2 * p]);
      vC[i][p] = _mm_set_pd(phasorCos[k1][b + i], phasorCos[k0][b + i]);
      vS[i][p] = _mm_set_pd(phasorSin[k1][b + i], phasorSin[k0][b + i]);
    }
    vg[p] = _mm_set_ps(0.0f, 0.0f, gain[2 * p + 1], gain[2 * p]);
  }
  // With an even count these values are loaded but neither used nor stored back, because the last
  // voice then belongs to a pair.
  constexpr int jo = count - 1;
  const int ko = active[jo];
  __m128d oc = _mm_set_pd(c[1][jo], c[0][jo]), os = _mm_set_pd(s[1][jo], s[0][jo]);
  __m128d oC = _mm_set_pd(phasorCos[ko][b + 1], phasorCos[ko][b]);
  __m128d oS = _mm_set_pd(phasorSin[ko][b + 1], phasorSin[ko][b]);
  const __m128 og = _mm_set1_ps(gain[jo]);
  const AlignedBlock16* x = bands + b;
  const bool withDry = dryIntoAttack;
  for (int n = 0; n < kFrameSize; ++n) {
    float oddTerms[4] = {};
    if constexpr (odd) {
      const __m128d nc = _mm_sub_pd(_mm_mul_pd(oc, oC), _mm_mul_pd(os, oS));
      oS = _mm_add_pd(_mm_mul_pd(os, oC), _mm_mul_pd(oc, oS));
      oC = nc;
      const __m128d xn = _mm_set_pd(x[1][n], x[0][n]), qn = _mm_set_pd(q[1][n], q[0][n]);
      const __m128d t = _mm_add_pd(_mm_mul_pd(oC, xn), _mm_mul_pd(oS, qn));
      _mm_storeu_ps(oddTerms, _mm_mul_ps(_mm_cvtpd_ps(t), og));
    }
    float acc = out[n];
    for (int i = 0; i < 2; ++i) {
      // Each sample takes band b's dry part, then its voices, then the same for band b + 1. That
      // is the order of the fallback in process, so changing one side alone would make the two
      // paths round differently.
      if (withDry) acc += x[i][n] * dry;
      const __m128d xn = _mm_set1_pd(x[i][n]), qn = _mm_set1_pd(q[i][n]);
      for (int p = 0; p < pairs; ++p) {
        const __m128d nc = _mm_sub_pd(_mm_mul_pd(vc[i][p], vC[i][p]), _mm_mul_pd(vs[i][p], vS[i][p]));
        vS[i][p] = _mm_add_pd(_mm_mul_pd(vs[i][p], vC[i][p]), _mm_mul_pd(vc[i][p], vS[i][p]));
        vC[i][p] = nc;
        const __m128d t = _mm_add_pd(_mm_mul_pd(vC[i][p], xn), _mm_mul_pd(vS[i][p], qn));
        float terms[4];
        _mm_storeu_ps(terms, _mm_mul_ps(_mm_cvtpd_ps(t), vg[p]));
        acc += terms[0];
        acc += terms[1];
      }
      if constexpr (odd) acc += oddTerms[i];
    }
    out[n] = acc;
  }
  for (int p = 0; p < pairs; ++p) {
    const int k0 = active[2 * p], k1 = active[2 * p + 1];
    for (int i = 0; i < 2; ++i) {
      _mm_storel_pd(&phasorCos[k0][b + i], vC[i][p]);
      _mm_storeh_pd(&phasorCos[k1][b + i], vC[i][p]);
      _mm_storel_pd(&phasorSin[k0][b + i], vS[i][p]);
      _mm_storeh_pd(&phasorSin[k1][b + i], vS[i][p]);
    }
  }
  if constexpr (odd) {
    _mm_storel_pd(&phasorCos[ko][b], oC);
    _mm_storeh_pd(&phasorCos[ko][b + 1], oC);
    _mm_storel_pd(&phasorSin[ko][b], oS);
    _mm_storeh_pd(&phasorSin[ko][b + 1], oS);
  }
}
#endif

void Pog2Voice::process(AlignedBlock16& out, const AlignedBlock16& in) noexcept {
  float detune[kVoices], g[kVoices];
  // All voices step here, the silent ones too, so that their LFOs and gain ramps keep time while
  // they are left out below.
  for (int k = 0; k < kVoices; ++k) {
    detune[k] = detuneLfo[k].tick() * detuneDepth + 1.0f;
    g[k] = attackGain * voiceGain[k].step();
  }
  const float dry = dryGain.step();
  const AlignedBlock16 dryIn = in;  // out may be the input frame
  AlignedBlock16 protectedIn;
  protectedIn = dryIn + denormalNoise;  // keeps the narrow resonators' tails out of denormals
  out.clear();
  // Written before the bands read, because the lowest sixteen have a delay of 0. It also happens
  // while the bank rests, so the delayed bands find recent input in the line when they wake.
  input.writeFrame(protectedIn);
  bool bandsHeard = dryIntoAttack;
  // The target decides, not the smoothed value, so a voice that has just been turned up counts as
  // heard while its gain is still at 0.
  for (const SmoothedParam& v : voiceGain) bandsHeard |= v.target != 0.0f;
  if (!bandsHeard) {
    // Nothing reads the bands: the bank rests, and wakes from rest (as after a reset)
    // when a voice or the dry-into-attack path needs it again.
    if (bandsAwake) clearBands();
    out += dryIn * dry;
    return;
  }
  bandsAwake = true;
  for (int b = 0; b < kBands; ++b) input.readFrame(bands[b], bandDelay[b]);
#if defined(__SSE2__)
  filterBank();
#else
  for (int b = 0; b < kBands; b += 2) filterBands(b, bands[b], bands[b + 1]);
#endif
  int active[kVoices];
  float gain[kVoices];
  int count = 0;
  for (int k = 0; k < kVoices; ++k) {
    if (voiceGain[k].target == 0.0f) continue;  // a silent voice costs nothing
    active[count] = k;
    gain[count++] = g[k];
  }
  AlignedBlock16 q[2];
  for (int b = 0; b < kBands; b += 2) {
    float theta[2][kVoices];
    for (int i = 0; i < 2; ++i) {
      AlignedBlock16& x = bands[b + i];
      const int band = b + i;
      const float p = x.peak();
      bandEnvelope[band] += (p - bandEnvelope[band]) * (p > bandEnvelope[band] ? envAttack : envRelease);
      // The limiter climbs slowly but never above the envelope, and the band is scaled by their
      // ratio. With an envelope of 0.5 and a limiter of 0.1 the band plays at a fifth of its
      // level. When the input fades the envelope pulls the limiter down with it, so the next note
      // swells again. The test for a positive envelope avoids dividing by zero.
      bandLimiter[band] += attackStep;
      if (bandLimiter[band] > bandEnvelope[band]) bandLimiter[band] = bandEnvelope[band];
      if (bandEnvelope[band] > 0.0f && attackStep < 1.0f) x *= bandLimiter[band] / bandEnvelope[band];
    }
    // Has to follow the attack scaling, which changes the band in place: x and q must carry the
    // same gain, or the turned sum would no longer be a clean shift.
    quadratureOfPair(b, q);
    for (int i = 0; i < 2; ++i) {
      const int band = b + i;
      measure(band, bands[band]);
      const float F = smoothedFreq[band];
      for (int j = 0; j < count; ++j) {
        const int k = active[j];
        // The phasor supplies only the difference to the band's own frequency. For F = 440 Hz, a
        // ratio of 2 and no detune at 44.1 kHz it is 440 x 6.283 / 44100, about 0.063 radians per
        // sample; a ratio of 0.5 gives half that, turning backwards.
        theta[i][j] = (F * ratio[k] - F) * detune[k] * kTwoPi / sampleRate;
      }
    }
    if (shiftBandPair(b, count, active, theta, gain, q, dry, out)) continue;
    for (int i = 0; i < 2; ++i) {
      const AlignedBlock16& x = bands[b + i];
      if (dryIntoAttack) out += x * dry;
      switch (count) {
        case 1: shiftVoices<1>(b + i, active, theta[i], gain, x, q[i], out); break;
        case 2: shiftVoices<2>(b + i, active, theta[i], gain, x, q[i], out); break;
        case 3: shiftVoices<3>(b + i, active, theta[i], gain, x, q[i], out); break;
        case 4: shiftVoices<4>(b + i, active, theta[i], gain, x, q[i], out); break;
        default: break;
      }
    }
  }
  if (!dryIntoAttack) out += dryIn * dry;
}

Pog2OctaveEffect::Pog2OctaveEffect() {
  for (auto& v : voices) v.setSampleRate(sampleRate);
  designCutoff();
}

// One design serves both channels: the coefficients are copied, while each filter keeps its own
// state. It is needed after any change of rate, cutoff or damping.
void Pog2OctaveEffect::designCutoff() noexcept {
  cutoffFilter[0].sampleRate = cutoffFilter[1].sampleRate = sampleRate;
  cutoffFilter[0].setLowpass(cutoff, damping);
  cutoffFilter[1].copyCoefficients(cutoffFilter[0]);
}

void Pog2OctaveEffect::setSampleRate(float fs, int32_t inChannels, int32_t) {
  channels = inChannels;
  // A zero, negative, infinite or NaN rate is refused and the old design stays, but the channel
  // count has already been taken over.
  if (!(fs > 0.0f && std::isfinite(fs))) return;
  sampleRate = fs;
  for (auto& v : voices) v.setSampleRate(fs);
  designCutoff();
}

void Pog2OctaveEffect::reset() {
  for (auto& v : voices) v.reset();
  for (auto& f : cutoffFilter) f.clearState();
}

void Pog2OctaveEffect::process(AlignedBlock16* out, const AlignedBlock16* in, int32_t) {
  const int32_t n = processedChannels(channels);
  for (int32_t c = 0; c < n; ++c) {
    voices[c].process(out[c], in[c]);
    out[c] += denormalNoise;  // the cutoff's tail after silence stays out of denormals
  }
  if (n == 2)
    sectionFramePair(cutoffFilter[0], out[0].data, out[0].data, cutoffFilter[1], out[1].data, out[1].data);
  else if (n == 1)
    cutoffFilter[0].processInPlace(out[0]);
  if (n > 0) copyChannelZeroToExtras(out, channels);
}

void Pog2OctaveEffect::apply(int32_t index, float v, float n) noexcept {
  for (auto& voice : voices) {
    switch (index) {
      case kDry: voice.setDryGain(n * n); break;
      case kMinus2:
      case kMinus1:
      case kPlus1:
      // The four octave rows must stay consecutive and in the order of the voices, because their
      // offset from kMinus2 is the voice index. The square law gives 0.355 at half travel and 1.42
      // at the top.
      case kPlus2: voice.setVoiceGain(index - kMinus2, 1.42f * n * n); break;
      case kAttack: voice.setAttack(n == 0.0f ? 0.0f : v); break;
      case kDetune: voice.setDetune(n); break;
      case kDryIntoAttack: voice.setDryIntoAttack(n > 0.5f); break;
      default: break;
    }
  }
  // The cutoff belongs to the effect and not to a voice, so it is handled outside the loop and
  // designed once per change.
  if (index == kCutoff) {
    cutoff = v;
    designCutoff();
  } else if (index == kQ) {
    damping = 1.0f / v;
    designCutoff();
  }
}

DspEffect* createPog2OctaveEffect() { return new Pog2OctaveEffect(); }
