/*
 * Turns component values into filter coefficients, gains and voltage limits for three triode
 * calculators. A setCircuit call must come first, since it stores the parts and the gain that the
 * filter designers read. The two loaded calculators share their gain and denominators but set min,
 * op and max differently.
 */
#include "dsp/triode_stage.h"

namespace {

// Grid input low-pass from the Miller capacitance of a stage with this gain.
void millerLowpass(OnePole& f, float gain, float Rs) noexcept {
  // The capacitance grows with gain: at gain 60 it is 2.3 pF + 61 * 2.4 pF = 148.7 pF, so Rs = 68
  // k gives about 10 us.
  const float Cm = 2.3e-12f + (gain + 1.0f) * 2.4e-12f;
  const FirstOrderPrototype m = f.designMatched(0.0f, 1.0f, Cm * Rs, 1.0f);
  f.setAnalog(m.num1, m.num0, m.den1, m.den0);
}

}  // namespace

float TriodeStageA::setCircuit(float rk, float rl, float ck, float vb) noexcept {
  Rk = rk, Rl = rl, Ck = ck, Vb = vb;
  gain = Ck > 0.0f ? mu * Rl / (Rl + rp) : mu * Rl / ((mu + 1.0f) * Rk + Rl + rp);
  return gain;
}

void TriodeStageA::designCathodeFilter(OnePole& f) const noexcept {
  if (!(Ck > 0.0f)) {
    f.setIdentity();
    return;
  }
  // Unity at high frequencies, because gain already assumes a bypassed cathode when Ck > 0; at DC
  // the shelf drops to the unbypassed gain.
  const float tau = Ck * Rk * (rp + Rl);
  f.setAnalog(tau, rp + Rl, tau, (mu + 1.0f) * Rk + Rl + rp);
}

void TriodeStageA::designMillerFilter(OnePole& f, float Rs) const noexcept { millerLowpass(f, gain, Rs); }

void TriodeStageA::getOperatingRange(float& min, float& op, float& max) const noexcept {
  max = Vb;
  min = Rk * Vb / (Rk + Rl);
  op = (rp + (mu + 1.0f) * Rk) * Vb / ((mu + 1.0f) * Rk + Rl + rp);
  if (Rk >= 33000.0f && Ck < 0.0f) min = Vb - 2.2f * (Vb - op);  // cathode follower
}

void TriodeStageA::applyToTubeStage(TubeStage& t) const noexcept {
  float min, op, max;
  getOperatingRange(min, op, max);
  t.selectCurve(min, op, max);
}

float LoadedTriodeStage::denominatorD() const noexcept {
  return (mu + 1.0f) * Rk * (Rl + Rg) + Rl * Rg + rp * (Rl + Rg);
}

float LoadedTriodeStage::denominatorP() const noexcept { return rp * Rl + rp * Rg + Rl * Rg; }

void LoadedTriodeStage::storeCircuit(float rk, float rl, float ck, float vb, float rg) noexcept {
  Rk = rk, Rl = rl, Ck = ck, Vb = vb, Rg = rg;
  gain = mu * Rl * Rg / denominatorD();
}

void LoadedTriodeStage::designCathodeFilter(OnePole& f) const noexcept {
  if (!(Ck > 0.0f)) {
    f.setIdentity();
    return;
  }
  // This recovers denominatorD from gain, so storeCircuit must have left a nonzero gain. Here gain
  // is the unbypassed one, so the shelf is unity at DC and rises to D / denominatorP.
  const float D = mu * Rl * Rg / gain;
  f.setAnalog(D * Ck * Rk, D, Ck * Rk * denominatorP(), denominatorD());
}

void TriodeStageB::setCircuit(float rk, float rl, float ck, float vb, float rg) noexcept {
  storeCircuit(rk, rl, ck, vb, rg);
  const float D = denominatorD();
  max = Vb * Rg / (Rl + Rg);
  op = Vb * Rg * ((mu + 1.0f) * Rk + rp) / D - Vb * (2.0f * 0.0033333334f);
  // The lowest plate voltage takes the tube as rp in series with Rk, in parallel with Rg.
  const float Rprime = (Rk + rp) * Rg / (Rg + rp + Rk);
  min = Vb * Rprime / (Rprime + Rl);
}

void TriodeStageB::designPartialBypassFilter(OnePole& f, float Rx) const noexcept {
  const float D = denominatorD();
  // Ck = 0 reduces this to D / D, unity.
  f.setAnalog(D * Ck * (Rk + Rx), D, Ck * (Rx * D + Rk * denominatorP()), D);
}

void TriodeStageB::designMillerFilter(OnePole& f, float Rs) const noexcept { millerLowpass(f, gain, Rs); }

void TriodeStageC::setCircuit(float rk, float rl, float ck, float vb, float rg) noexcept {
  storeCircuit(rk, rl, ck, vb, rg);
  const float D = denominatorD();
  max = Vb;
  op = ((mu + 1.0f) * Rk + rp) * Vb * Rg / D;
  const float Rprime = (Rk + rp) * Rg / (Rg + rp + Rk);
  min = Vb * Rprime / (Rprime + Rl);
}
