#pragma once
// Small-signal triode stage calculators: from the cathode resistor, plate load, cathode
// bypass capacitor, supply and next-grid resistance they give the stage gain, design
// the cathode-bypass shelf and the Miller-capacitance input low-pass into OnePole
// sections, and deliver the voltages that place a TubeStage's transfer curve.

#include "dsp/biquad.h"
#include "dsp/tube_stage.h"

// mu 100, plate resistance 62.5 k.
struct TriodeStageA {
  float Rk = 0.0f;
  float Rl = 0.0f;
  float Ck = 0.0f;  // <= 0: no bypass capacitor; < 0 also marks a cathode follower
  float Vb = 0.0f;
  float mu = 100.0f;
  float rp = 62500.0f;
  float gain = 0.0f;

  float setCircuit(float Rk, float Rl, float Ck, float Vb) noexcept;
  void designCathodeFilter(OnePole& f) const noexcept;
  void designMillerFilter(OnePole& f, float Rs) const noexcept;
  void getOperatingRange(float& min, float& op, float& max) const noexcept;
  void applyToTubeStage(TubeStage& t) const noexcept;
};

// Stage into a next-grid resistance Rg; the shared part of the B and C calculators.
struct LoadedTriodeStage {
  float Rk = 0.0f;
  float Rl = 0.0f;
  float Ck = 0.0f;
  float Vb = 0.0f;
  float Rg = 0.0f;
  float mu;
  float rp;
  float gain = 0.0f;
  float min = 0.0f;
  float op = 0.0f;
  float max = 0.0f;

  LoadedTriodeStage(float mu_, float rp_) : mu(mu_), rp(rp_) {}
  // (mu + 1) Rk (Rl + Rg) + Rl Rg + rp (Rl + Rg): the unbypassed gain's denominator.
  float denominatorD() const noexcept;
  // rp Rl + rp Rg + Rl Rg.
  float denominatorP() const noexcept;
  void designCathodeFilter(OnePole& f) const noexcept;
  void getOperatingRange(float& mn, float& o, float& mx) const noexcept {
    mn = min, o = op, mx = max;
  }
  void applyToTubeStage(TubeStage& t) const noexcept { t.selectCurve(min, op, max); }

 protected:
  void storeCircuit(float Rk, float Rl, float Ck, float Vb, float Rg) noexcept;
};

// mu 96, plate resistance 34 k.
struct TriodeStageB : LoadedTriodeStage {
  TriodeStageB() : LoadedTriodeStage(96.0f, 34000.0f) {}
  void setCircuit(float Rk, float Rl, float Ck, float Vb, float Rg) noexcept;
  // The bypass capacitor in series with Rx (Rx = 0 gives the cathode filter).
  void designPartialBypassFilter(OnePole& f, float Rx) const noexcept;
  void designMillerFilter(OnePole& f, float Rs) const noexcept;
};

// mu 60, plate resistance 11 k.
struct TriodeStageC : LoadedTriodeStage {
  TriodeStageC() : LoadedTriodeStage(60.0f, 11000.0f) {}
  void setCircuit(float Rk, float Rl, float Ck, float Vb, float Rg) noexcept;
  void designMillerFilter(OnePole& f) const noexcept { f.setIdentity(); }
};
