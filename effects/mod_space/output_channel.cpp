/*
 * Applies smoothed gains to whole frames: one stage sets volume and pan, the other follows a pedal
 * between full level and a chosen minimum. In both, apply stores the value that changed and works
 * out new target gains from the stored values, and process advances the gains it uses by one step
 * per frame.
 */
#include "effects/mod_space/output_channel.h"

#include <cmath>

const DspParamDesc OutputChannelEffect::kParams[] = {{kScaleLinearOff, -36, 12, 0, "Volume", nullptr},
                                                      {kScaleLinear, -50, 50, 0, "Pan", nullptr}};
static_assert(dspRowCountIs(OutputChannelEffect::kParams, OutputChannelEffect::kRowCount));

const DspParamDesc VolumePedalEffect::kParams[] = {{kScaleLinear, 0, 100, 100, "Volume", nullptr},
                                                    {kScaleLinear, -48, -10, -30, "Min Volume", nullptr}};
static_assert(dspRowCountIs(VolumePedalEffect::kParams, VolumePedalEffect::kRowCount));

void OutputChannelEffect::setSampleRate(float, int32_t in, int32_t ch) {
  inputChannels = in;
  channels = ch;
}

void OutputChannelEffect::apply(int32_t index, float v, float n) {
  if (index == 0)
    volume = std::pow(10.0f, v * 0.05f);  // the off position (-1000 dB) gives 0
  else
    pan = n;
  // Without a second output the pan is stored but does not affect the gains.
  if (channels > 1) {
    const float* row = panLawRow(pan);
    gainLeft.set(row[0] * volume);
    gainRight.set(row[1] * volume);
  } else {
    gainLeft.set(volume);
    gainRight.set(volume);
  }
}

void OutputChannelEffect::process(AlignedBlock16* out, const AlignedBlock16* in, int32_t) {
  const float gl = gainLeft.step();
  if (channels > 1) {
    const float gr = gainRight.step();
    // The right side goes first: with one input channel it reads in[0], which the left scaling
    // would already have changed if out and in share a frame.
    frameScale(out[1].data, (inputChannels >= 2 ? in[1] : in[0]).data, gr);
  }
  frameScale(out[0].data, in[0].data, gl);
}

void VolumePedalEffect::setSampleRate(float, int32_t in, int32_t) { channels = in; }

// The pedal scales the minimum in decibels: halfway with a minimum of -30 dB gives -15 dB, a gain
// of about 0.178, and a pedal of 1 gives unity.
void VolumePedalEffect::apply(int32_t index, float v, float n) {
  if (index == 0)
    pedal = n;
  else
    minVolume = v;
  if (pedal < 0.01f && minVolume <= -36.0f)
    gain.set(0.0f);  // heel down on a deep minimum closes completely
  else
    gain.set(std::pow(10.0f, (1.0f - pedal) * minVolume * 0.05f));
}

void VolumePedalEffect::process(AlignedBlock16* out, const AlignedBlock16* in, int32_t) {
  const float g = gain.step();
  frameScale(out[0].data, in[0].data, g);
  if (channels > 1) frameScale(out[1].data, in[1].data, g);
}

DspEffect* createOutputChannelEffect() { return new OutputChannelEffect(); }
DspEffect* createVolumePedalEffect() { return new VolumePedalEffect(); }
