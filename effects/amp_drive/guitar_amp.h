#pragma once
// Guitar amp with nine models (type 280): each model runs either the dual amp model at
// its side A or the multi-model tube amp; the tone knobs reach both engines.

#include <cstdint>

#include "effects/amp_drive/dual_amp.h"
#include "effects/amp_drive/tube_amp.h"

constexpr int kTypeGuitarAmp = 280;

class GuitarAmpEffect : public DspEffect {
 public:
  static const DspParamDesc kModelRow;  // converts and clamps index 0 only

  GuitarAmpEffect();
  void reset() override;
  void setSampleRate(float fs, int32_t inChannels, int32_t outChannels) override;
  // The dual amp model's table, group and latency.
  int32_t getInfo(DspEffectInfo* info) override;
  float setParameterNormalised(int32_t index, float normalised, int32_t convertOnly) override;
  float setParameter(int32_t index, float native, int32_t convertOnly) override;
  void process(AlignedBlock16* out, const AlignedBlock16* in, int32_t sideChainCount) override;

  // The multi-model amp's index for a tone control of the dual amp's table, or -1.
  static int32_t multiIndexOf(int32_t index);
  bool multiRuns() const { return model == 6 || model == 7; }

  DualAmpModelEffect dual;
  AmpModelEffect multi;
  int32_t model = 0;
};

DspEffect* createGuitarAmpEffect();
