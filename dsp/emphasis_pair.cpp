/*
 * Derives peaks, first-order shelves and two gain factors from four mode numbers, then applies
 * them to 16-sample frames on either side of a stage the caller runs between processIn and
 * processOut. Input-side and output-side sections are designed with opposite signs, so equal modes
 * undo each other. Call configure after setSampleRate or a mode change, since neither of those
 * computes new coefficients.
 */
#include "dsp/emphasis_pair.h"

#include <algorithm>
#include <cmath>

namespace {

// (c s + w)/(s + w) for c >= 1, (c s + c w)/(s + c w) otherwise, warping-corrected.
void firstOrderShelf(OnePole& f, float c, float w) noexcept {
  // Both forms have gain 1 at DC and c at high frequencies. The split makes c and 1/c exact analog
  // reciprocals: c = 2 gives (2s + w)/(s + w), and 0.5 gives (s + w)/(2s + w).
  if (c >= 1.0f)
    f.setAnalogMatched(c, w, 1.0f, w);
  else
    f.setAnalogMatched(c, c * w, 1.0f, c * w);
}

// One side's voicing: sign +1 for the input side, -1 (gains negated, factors
// inverted) for the output side.
void designVoicing(int mode, float sign, Biquad* peak, OnePole* shelf, float& inFactor, float& outFactor) noexcept {
  for (int c = 0; c < 2; ++c) {
    // Starting from identity keeps a section neutral when the mode does not design it, such as the
    // peak in modes 2 and 4.
    peak[c].setIdentity();
    shelf[c].setIdentity();
    switch (mode) {
      case 1:
        peak[c].setPeak(sign * -2.5f, 800.0f, 0.6f);
        firstOrderShelf(shelf[c], std::pow(10.0f, sign * 0.1f), 15707.964f);
        break;
      case 2:
      case 4:
        firstOrderShelf(shelf[c], std::pow(10.0f, sign * -0.15f), 13823.008f);
        break;
      case 3:
        peak[c].setPeak(sign * 2.5f, 900.0f, 0.7f);
        shelf[c].setLowShelf(140.0f, std::pow(10.0f, sign * -0.125f));
        break;
      case 6:
        break;
      default:  // 0 and 5
        peak[c].setPeak(sign * -2.5f, 900.0f, 0.7f);
        firstOrderShelf(shelf[c], std::pow(10.0f, sign * 0.125f), 12566.371f);
        break;
    }
  }
  // The output-side factors are reciprocals of the input-side ones, so equal modes multiply to
  // about 1: mode 1 gives 0.85 * 1.1764705.
  const bool input = sign > 0.0f;
  switch (mode) {
    case 1:
      outFactor *= input ? 0.85f : 1.1764705f;
      break;
    case 2:
    case 4:
      inFactor *= input ? 0.9f : 1.1111112f;
      outFactor *= input ? 1.1111112f : 0.9f;
      break;
    case 3:
      inFactor *= input ? 1.4f : 0.71428573f;
      outFactor *= input ? 0.71428573f : 1.4f;
      break;
    default:
      break;
  }
}

// One side's transformer shelves: sign +1 input side, -1 output side.
void designTransformer(int mode, float sign, OnePole* first, OnePole* second, float& inFactor,
                       float& outFactor) noexcept {
  const bool input = sign > 0.0f;
  for (int c = 0; c < 2; ++c) {
    first[c].setIdentity();
    second[c].setIdentity();
    switch (mode) {
      case 1:
        firstOrderShelf(first[c], std::pow(10.0f, sign * -0.2f), 7539.8228f);
        break;
      case 2:
        firstOrderShelf(first[c], std::pow(10.0f, sign * 0.2f), 7539.8228f);
        firstOrderShelf(second[c], std::pow(10.0f, sign * -0.1f), 7539.8228f);
        break;
      case 3:
        firstOrderShelf(first[c], std::pow(10.0f, sign * -0.3f), 8796.46f);
        firstOrderShelf(second[c], std::pow(10.0f, sign * 0.15f), 8796.46f);
        break;
      default:
        break;
    }
  }
  if (mode == 1) {
    inFactor *= input ? 0.7f : 1.4285715f;
    outFactor *= input ? 1.1f : 0.9090909f;
  } else if (mode == 3) {
    inFactor *= input ? 2.0f : 0.5f;
    outFactor *= input ? 0.75f : 1.3333334f;
  }
}

}  // namespace

void EmphasisPair::configure() noexcept {
  // The design calls multiply into the factors, so without this restart repeated calls would
  // compound. Input voicing 2 with output voicing 3 contributes 0.9 * 0.714 = 0.643 to
  // inputFactor.
  inputFactor = outputFactor = 1.0f;
  designVoicing(std::clamp(inVoicingMode, 0, 6), 1.0f, inVoicingPeak, inVoicingShelf, inputFactor, outputFactor);
  designVoicing(std::clamp(outVoicingMode, 0, 6), -1.0f, outVoicingPeak, outVoicingShelf, inputFactor, outputFactor);
  designTransformer(std::clamp(inTransformerMode, 0, 3), 1.0f, inTransformer1, inTransformer2, inputFactor,
                    outputFactor);
  designTransformer(std::clamp(outTransformerMode, 0, 3), -1.0f, outTransformer1, outTransformer2, inputFactor,
                    outputFactor);
}

void EmphasisPair::setSampleRate(float fs) noexcept {
  for (int c = 0; c < 2; ++c) {
    inVoicingPeak[c].sampleRate = outVoicingPeak[c].sampleRate = fs;
    for (OnePole* f : {inVoicingShelf, outVoicingShelf, inTransformer1, inTransformer2, outTransformer1,
                       outTransformer2})
      f[c].sampleRate = fs;
  }
}

// Includes the sections that equal modes skip, because processing leaves their state untouched
// until the modes differ again.
void EmphasisPair::reset() noexcept {
  for (int c = 0; c < 2; ++c) {
    inVoicingPeak[c].clearState();
    outVoicingPeak[c].clearState();
    for (OnePole* f : {inVoicingShelf, outVoicingShelf, inTransformer1, inTransformer2, outTransformer1,
                       outTransformer2})
      f[c].clearState();
  }
}

void EmphasisPair::processIn(int channel, float* frame) noexcept {
  const int c = std::clamp(channel, 0, 1);
  // processOut multiplies by drive again, so drive changes only the level inside the stage; it
  // must not be 0. With drive 2 and factors of 1, samples are halved here and doubled there.
  const float g = inputFactor / drive;
  for (int i = 0; i < 16; ++i) frame[i] *= g;
  if (outTransformerMode != inTransformerMode) {
    outTransformer1[c].processInPlace(frame);
    inTransformer1[c].processInPlace(frame);
  }
}

void EmphasisPair::processOut(int channel, float* frame) noexcept {
  const int c = std::clamp(channel, 0, 1);
  if (outTransformerMode != inTransformerMode) {
    outTransformer2[c].processInPlace(frame);
    inTransformer2[c].processInPlace(frame);
  }
  // The voicing filters of both sides run after the stage; processIn applies only their share of
  // the gain.
  if (outVoicingMode != inVoicingMode) {
    outVoicingShelf[c].processInPlace(frame);
    inVoicingShelf[c].processInPlace(frame);
    outVoicingPeak[c].processInPlace(frame);
    inVoicingPeak[c].processInPlace(frame);
  }
  const float g = outputFactor * drive;
  for (int i = 0; i < 16; ++i) frame[i] *= g;
}
