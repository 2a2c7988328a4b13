/*
 * Tests two convolution reverbs: one takes its impulse response as a block of packed words, the
 * other shapes a built-in gated response by a decay setting. The rendering tests usually set the
 * rate and levels, hand over the impulse or the decay, call flushImpulse so that the rebuilt
 * response is in place, and then render a unit impulse, which makes the output the response itself
 * behind at least 16 samples of predelay. One test processes audio on a second thread while the
 * first keeps replacing the impulse. Others check the gated table, the length and tone formulas
 * and the byte swap without any audio.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "dsp/compressed_audio.h"
#include "effects/mod_space/gated_ir_data.h"
#include "effects/mod_space/ir_reverb.h"
#include "effects/mod_space/nonlinear_reverb.h"
#include "effects/mod_space/rmx_tone.h"
#include "effects/mod_space/tests/delay_test_support.h"
#include "tests/support/alloc_counter.h"

using namespace delaytest;

namespace {
// A raw "IR" block as presets carry it: the packed stream of the given channels.
std::vector<uint32_t> packImpulse(const Signal& left, const Signal& right, int channelMode) {
  // The length comes from the left channel alone, so right must hold at least as many samples.
  const int n = static_cast<int>(left.size());
  // The buffer is sized for the worst case and then cut to the words really written, because
  // callers pass the vector's size on as the size of the block.
  std::vector<uint32_t> words(static_cast<size_t>(compressedAudioMaxWords(channelMode, n)));
  const int used = encodeCompressedAudio(words.data(), left.data(), right.data(), 44100.0f, channelMode, n);
  words.resize(static_cast<size_t>(used));
  return words;
}

// Wet only at 0 dB, no predelay beyond the 16-sample floor.
void wetOnly(ReverbIrEffect& fx, float fs) {
  fx.setSampleRate(fs, 2, 2);
  fx.setParameter(ReverbIrEffect::kLevel, 0.0f, 0);
  fx.setParameter(ReverbIrEffect::kMix, 100.0f, 0);
  fx.levelGain.current = fx.levelGain.target;  // no glide in the measurements
  fx.mixGain.current = fx.mixGain.target;
}
}  // namespace

TEST(ReverbIr, impulseFromRawDataIsConvolvedAfterThePredelay) {
  ReverbIrEffect fx;
  wetOnly(fx, 44100);
  Signal left(2000, 0.0f), right(2000, 0.0f);
  // Position, size and sign all differ between the channels, so swapped or summed channels would
  // show.
  left[100] = 0.5f;
  right[300] = -0.25f;
  const auto block = packImpulse(left, right, 2);
  fx.setRawData(0, block.data(), static_cast<int32_t>(block.size()));
  // The flush stands between handing over a block and looking at its effect, so that the lengths
  // and the render below see the new impulse.
  fx.flushImpulse();
  ASSERT_EQ(fx.lastRawData(), ReverbIrEffect::kAccepted);
  EXPECT_EQ(fx.storedLength(), 2000);
  const auto out = render(fx, {impulseAt(4096, 0), impulseAt(4096, 0)}, 2);
  // 16 samples of predelay, then the impulse times 0.08.
  EXPECT_EQ(peakIndex(out[0], 0, 4096), 116);
  EXPECT_NEAR(out[0][116], 0.08f * 0.5f, 1e-4f);
  EXPECT_EQ(peakIndex(out[1], 0, 4096), 316);
  EXPECT_NEAR(out[1][316], -0.08f * 0.25f, 1e-4f);
}

// Before any impulse arrives the wet path is silent: at Mix 100 % nothing comes out,
// however loud the input; once an impulse is in place it plays.
TEST(ReverbIr, wetPathIsSilentUntilAnImpulseArrives) {
  ReverbIrEffect fx;
  wetOnly(fx, 44100);
  fx.reset();
  Signal noise(8192);
  uint32_t seed = 9;
  for (float& v : noise) {
    seed = seed * 1664525u + 1013904223u;
    // The shift leaves 24 bits, so dividing by 2^23 gives 0 to just under 2, and the result lies
    // within plus or minus 0.3.
    v = 0.3f * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
  }
  auto out = render(fx, {noise, noise}, 2);
  // peakIndex picks the sample of largest magnitude. If that one is 0, as the next two checks
  // demand, the whole channel is 0, and the index stays at the start of the range.
  EXPECT_EQ(peakIndex(out[0], 0, 8192), 0);
  EXPECT_EQ(out[0][static_cast<size_t>(peakIndex(out[0], 0, 8192))], 0.0f) << "left";
  EXPECT_EQ(out[1][static_cast<size_t>(peakIndex(out[1], 0, 8192))], 0.0f) << "right";
  // A Length change without an impulse changes nothing.
  fx.setParameter(ReverbIrEffect::kLength, 50.0f, 0);
  fx.flushImpulse();
  out = render(fx, {noise, noise}, 2);
  EXPECT_EQ(out[0][static_cast<size_t>(peakIndex(out[0], 0, 8192))], 0.0f) << "after a Length change";
  const auto block = packImpulse(impulseAt(1000, 10), impulseAt(1000, 10), 1);
  fx.setRawData(0, block.data(), static_cast<int32_t>(block.size()));
  fx.flushImpulse();
  out = render(fx, {impulseAt(2048, 0)}, 1);
  // The tap at 10 comes out at 16 + 10. Length is still 50 from above, but the cut and the fade
  // lie far behind this tap.
  EXPECT_EQ(peakIndex(out[0], 0, 2048), 26);
}

TEST(ReverbIr, lengthCutsAndFadesTheImpulse) {
  struct Case { float lengthPercent; } cases[] = {{100}, {50}, {10}};
  const int n = 4000;
  for (const auto& c : cases) {
    ReverbIrEffect fx;
    wetOnly(fx, 44100);
    fx.setParameter(ReverbIrEffect::kLength, c.lengthPercent, 0);  // before the impulse: no rebuild
    const auto block = packImpulse(Signal(n, 0.5f), Signal(n, 0.5f), 1);
    fx.setRawData(0, block.data(), static_cast<int32_t>(block.size()));
    fx.flushImpulse();
    // The fraction is read back from the effect, so the test does not depend on how percent maps
    // to it.
    const float L = fx.lengthFraction.load();
    // Here m is the number of samples kept, s where the fade starts and f how long it lasts. A
    // fraction of 0.5 would give m = 2000, s = 500 and f = 1500.
    const int m = static_cast<int>(n * L), s = static_cast<int>(0.5f * L * L * n), f = m - s;
    // The shorter the impulse, the steeper the fade: the exponent is 0.5 at full length and
    // reaches its cap of 2 at a fraction of 0.5.
    const float h = std::min(3 * (1 - L) + 0.5f, 2.0f);
    EXPECT_EQ(fx.workingLength(), m);
    const auto out = render(fx, {impulseAt(n + 1000, 0)}, 1);
    // Probes the flat part, the fade at its start, quarters and last kept sample, and one point
    // past the end, where only silence may remain. With a fraction of 0.5, halfway through the
    // fade gives 0.5 * 0.5^2 = 0.125 before the factor 0.08.
    for (int i : {0, s / 2, s, s + f / 4, s + f / 2, s + 3 * f / 4, m - 1, m + 10}) {
      const float expected = i < s ? 0.5f : (i < m ? 0.5f * std::pow(float(f - (i - s)) / f, h) : 0.0f);
      EXPECT_NEAR(out[0][16 + i], 0.08f * expected, 2e-4f) << "Length " << c.lengthPercent << " % at " << i;
    }
  }
}

// A time of 0 still gives the floor of 16 samples. At 176.4 and 192 kHz a setting of 0.5 s yields
// 44100 and 48000 samples, which is a quarter of a second.
TEST(ReverbIr, predelayInSamples) {
  struct Case { float fs, seconds; int samples; } cases[] = {
      {44100, 0, 16}, {44100, 0.1f, 4410}, {48000, 0.5f, 24000}, {176400, 0.5f, 44100}, {192000, 0.5f, 48000}};
  for (const auto& c : cases) {
    ReverbIrEffect fx;
    fx.setSampleRate(c.fs, 2, 2);
    fx.setParameter(ReverbIrEffect::kPredelay, c.seconds, 0);
    EXPECT_EQ(fx.predelaySamples(), c.samples) << c.fs << " Hz, " << c.seconds << " s";
  }
  ReverbIrEffect fx;
  wetOnly(fx, 44100);
  fx.setParameter(ReverbIrEffect::kPredelay, 0.1f, 0);
  const auto block = packImpulse(impulseAt(64, 0), impulseAt(64, 0), 1);
  fx.setRawData(0, block.data(), static_cast<int32_t>(block.size()));
  fx.flushImpulse();
  const auto out = render(fx, {impulseAt(8000, 0)}, 1);
  // The peak is at 4410 and not 4426: the 16 samples are a minimum, not an addition.
  EXPECT_EQ(peakIndex(out[0], 0, 8000), 4410);
}

TEST(ReverbIr, levelOffMutesWetAndDry) {
  ReverbIrEffect fx;
  fx.setSampleRate(44100, 2, 2);
  fx.setParameterNormalised(ReverbIrEffect::kLevel, 0.0f, 0);
  fx.setParameter(ReverbIrEffect::kMix, 50, 0);
  // wetOnly is not used here, so the gains glide as usual and need these frames before the output
  // can be compared with exactly 0.
  idleFrames(fx, 1000);
  const auto out = render(fx, {Signal(320, 0.5f)}, 2);
  EXPECT_EQ(out[0][300], 0.0f);
  EXPECT_EQ(out[1][300], 0.0f);
}

TEST(ReverbIr, malformedOrForeignBlocksChangeNothingAndAreReported) {
  ReverbIrEffect fx;
  wetOnly(fx, 44100);
  // A valid impulse goes in first, so that every refused block can be checked for leaving it in
  // place.
  const auto good = packImpulse(impulseAt(1000, 10), impulseAt(1000, 10), 1);
  fx.setRawData(0, good.data(), static_cast<int32_t>(good.size()));
  fx.flushImpulse();
  ASSERT_EQ(fx.workingLength(), 1000);

  struct Case {
    const char* what;
    int index;
    std::vector<uint32_t> words;
    int count;  // -1: the words' size
    ReverbIrEffect::RawDataResult result;
  };
  // Copies the valid block and replaces one word. The cases use word 1 as the sample count, and
  // word 3 lies in the packed data after the two-word header.
  auto with = [&](int word, uint32_t value) {
    auto w = good;
    w[static_cast<size_t>(word)] = value;
    return w;
  };
  std::vector<Case> cases = {
      {"another index", 1, good, -1, ReverbIrEffect::kIgnoredIndex},
      {"no words", 0, {}, 0, ReverbIrEffect::kMalformed},
      {"header only", 0, good, 2, ReverbIrEffect::kMalformed},
      {"negative count", 0, with(1, 0x80000000u), -1, ReverbIrEffect::kMalformed},
      {"huge count", 0, with(1, 0x7fffffffu), -1, ReverbIrEffect::kMalformed},
      {"frames missing", 0, good, static_cast<int>(good.size()) - 3, ReverbIrEffect::kMalformed},
      {"zero samples", 0, with(1, 0), -1, ReverbIrEffect::kMalformed},
      {"corrupt frame", 0, with(3, 0xffffffffu), -1, ReverbIrEffect::kMalformed},
  };
  // Longer than the cap but with all its frames: refused before decoding.
  const int longCount = ReverbIrEffect::kMaxImpulseSamples + 512;
  Signal silence(static_cast<size_t>(longCount), 0.0f);
  cases.push_back({"too long", 0, packImpulse(silence, silence, 1), -1, ReverbIrEffect::kTooLong});
  int rejected = 0;
  for (const auto& c : cases) {
    const int count = c.count < 0 ? static_cast<int>(c.words.size()) : c.count;
    fx.setRawData(c.index, c.words.empty() ? nullptr : c.words.data(), count);
    fx.flushImpulse();
    EXPECT_EQ(fx.lastRawData(), c.result) << c.what;
    // A block for another index is ignored and not counted as rejected, so the nine cases must add
    // up to eight rejections.
    if (c.result != ReverbIrEffect::kIgnoredIndex) ++rejected;
    EXPECT_EQ(fx.storedLength(), 1000) << c.what;
    EXPECT_EQ(fx.workingLength(), 1000) << c.what;
  }
  EXPECT_EQ(fx.rejectedBlocks(), rejected);
  const auto out = render(fx, {impulseAt(2048, 0)}, 1);
  EXPECT_EQ(peakIndex(out[0], 0, 2048), 26);  // the good impulse still plays
}

TEST(ReverbIr, newImpulseAndLengthChangesAllocateNothingOnTheAudioThread) {
  ReverbIrEffect fx;
  wetOnly(fx, 48000);
  std::atomic<bool> stop{false};
  std::atomic<size_t> audioAllocations{0};
  std::atomic<int> frames{0};
  std::thread audio([&] {
    // The main thread allocates throughout this test, so the count can be zero only if the scope
    // counts its own thread. It is therefore created inside the audio thread and read there before
    // the thread ends.
    testsupport::AllocationScope scope;
    AlignedBlock16 in[2], out[2];
    in[0].fill(2);
    in[1].fill(2);
    while (!stop.load()) {
      fx.process(out, in, 0);
      // Sweeps Length from 0 to 0.99 every 100 frames, so changes of length overlap with the
      // arrival of new impulses.
      fx.setParameterNormalised(ReverbIrEffect::kLength, (frames.load() % 100) / 100.0f, 0);  // as an LFO would
      for (int i = 0; i < kFrameSize; ++i) ASSERT_TRUE(std::isfinite(out[0][i]));
      frames.fetch_add(1);
    }
    audioAllocations.store(scope.count());
  });
  for (int k = 0; k < 6; ++k) {
    Signal ir(8192);
    for (int i = 0; i < 8192; ++i) ir[i] = std::sin(0.01f * i * (k + 1)) * std::exp(-i / 2000.0f);
    // Alternates between the two channel modes, so each new impulse also changes the layout of the
    // block.
    const auto block = packImpulse(ir, ir, k % 2 ? 1 : 2);
    fx.setRawData(0, block.data(), static_cast<int32_t>(block.size()));
    fx.flushImpulse();
    EXPECT_EQ(fx.lastRawData(), ReverbIrEffect::kAccepted);
    // Waiting for 200 more frames makes the audio thread run with this impulse before the next one
    // replaces it.
    const int until = frames.load() + 200;
    while (frames.load() < until) std::this_thread::yield();
  }
  stop.store(true);
  // Joining first makes the count final and ends all use of the effect by the other thread.
  audio.join();
  EXPECT_EQ(audioAllocations.load(), 0u);
  fx.flushImpulse();
}

TEST(ReverbIr, wordSwap) {
  // Nine is a multiple of neither four nor eight, so w[8] also covers the remainder of a loop that
  // swaps words in groups.
  uint32_t w[9] = {0x01020304u, 0, 0xffu, 1, 2, 3, 4, 5, 0xa0b0c0d0u};
  swapWords32(w, 9);
  EXPECT_EQ(w[0], 0x04030201u);
  EXPECT_EQ(w[2], 0xff000000u);
  EXPECT_EQ(w[8], 0xd0c0b0a0u);
}

TEST(GatedImpulse, blockEnergiesAndExtremesFollowTheEnvelope) {
  // Sums of squares over blocks of 2048 samples, the same for both channels to within 0.2 %.
  // Together with the peaks below they tie the table down: an edit to its data that shifts level
  // or timing shows up here.
  const double energy[8] = {52.4, 208.3, 161.9, 110.0, 68.8, 39.4, 7.4, 0.2};
  for (int ch = 0; ch < 2; ++ch)
    for (int b = 0; b < 8; ++b) {
      double e = 0;
      for (int i = b * 2048; i < (b + 1) * 2048; ++i) e += double(kGatedIr[ch][i]) * kGatedIr[ch][i];
      EXPECT_NEAR(e, energy[b], energy[b] * 0.002) << "channel " << ch << " block " << b;
    }
  const Signal left(kGatedIr[0], kGatedIr[0] + kGatedIrLength), right(kGatedIr[1], kGatedIr[1] + kGatedIrLength);
  EXPECT_EQ(peakIndex(left, 0, kGatedIrLength), 2546);
  EXPECT_NEAR(left[2546], 3.047f, 1e-4f);
  EXPECT_EQ(peakIndex(right, 0, kGatedIrLength), 2436);
  EXPECT_NEAR(right[2436], -3.42f, 1e-4f);
}

TEST(NonlinearReverb, decayEndsGiveTheResponseLengths) {
  // Decay 0 keeps 6553 samples, of which the last 3932 fade, so the fade starts at 2621. At full
  // decay the fade start equals the length, so nothing fades.
  EXPECT_EQ(nonlinearImpulseLength(0.0f), 6553);
  EXPECT_EQ(nonlinearImpulseLength(0.0f) - nonlinearFadeStart(0.0f), 3932);
  EXPECT_EQ(nonlinearImpulseLength(1.0f), 16384);
  EXPECT_EQ(nonlinearFadeStart(1.0f), 16384);
  for (float decay : {0.0f, 9.0f}) {
    AmsRmx16NonlinEffect fx;
    fx.setSampleRate(44100, 1, 1);
    // With the dry path muted, the energy sums below contain only the response. Otherwise the
    // input impulse alone would satisfy the check that something is heard.
    fx.setParameter(AmsRmx16NonlinEffect::kDry, -1000, 0);
    fx.setParameter(AmsRmx16NonlinEffect::kWet, 0, 0);
    fx.setParameter(AmsRmx16NonlinEffect::kDecay, decay, 0);
    fx.flushImpulse();
    idleFrames(fx, 2000);  // the convolver's change-over and the gains
    fx.reset();
    idleFrames(fx, 2);
    const int length = nonlinearImpulseLength(decay / 9);
    const auto out = render(fx, {impulseAt(20000, 0)}, 1);
    // The wet tail ends with the impulse (16 samples of predelay, a few of tone filter).
    double inside = 0, after = 0;
    // The conditional picks which sum receives the sample: those before 16 + length go to inside,
    // the rest to after.
    for (int i = 0; i < 20000; ++i) (i < 16 + length ? inside : after) += double(out[0][i]) * out[0][i];
    EXPECT_GT(inside, 0.0) << "Decay " << decay;
    EXPECT_LT(after, inside * 1e-7) << "Decay " << decay;
    // The last 400 samples must still carry energy. This and the limit on what follows pin the end
    // of the response from both sides.
    double last = 0;
    for (int i = 16 + length - 400; i < 16 + length; ++i) last += double(out[0][i]) * out[0][i];
    EXPECT_GT(last, 0.0) << "Decay " << decay;
  }
}

// As a host meets it: a new effect, reset, a preset's Decay, then audio at once. The
// response has the Decay's length from the first note, with no tail of the impulse the
// construction settings gave (nothing was heard through that one).
TEST(NonlinearReverb, settingsBeforeTheFirstFrameApplyAtOnce) {
  for (const float decay : {0.0f, 2.0f}) {
    AmsRmx16NonlinEffect fx;
    fx.setSampleRate(44100, 2, 2);
    fx.reset();
    fx.setParameter(AmsRmx16NonlinEffect::kDry, -1000, 0);
    fx.setParameter(AmsRmx16NonlinEffect::kWet, 0, 0);
    fx.setParameter(AmsRmx16NonlinEffect::kDecay, decay, 0);
    fx.flushImpulse();
    const int length = nonlinearImpulseLength(decay / 9);
    // No idle frames come first, unlike in the test above: a change-over from an earlier, longer
    // impulse would leave energy after the end and fail the check. For Decay 0 the boundary is 16
    // + 6553 + 32 = 6601.
    const auto out = render(fx, {impulseAt(20000, 0)}, 2);
    double inside = 0, after = 0;
    // 16 samples of predelay and a few of the tone filter's tail.
    for (int i = 0; i < 20000; ++i) (i < 16 + length + 32 ? inside : after) += double(out[0][i]) * out[0][i];
    EXPECT_GT(inside, 0.0) << "Decay " << decay;
    EXPECT_LT(after, inside * 1e-7) << "Decay " << decay << ": " << 100.0 * after / (inside + after)
                                    << " % of the energy after the impulse's end";
  }
}

// As the engine builds a preset: the construction rate given again at every slot it
// fills (each rebuilds the impulse before any audio runs), the settings, then the host's
// rate. The gated tail ends at the same time at every rate (its 44.1 kHz impulse is
// resampled), however many impulses were built before the first frame.
TEST(NonlinearReverb, theTailEndsAtTheSameTimeAtEveryRateAfterAnEngineBuild) {
  auto tailEndSeconds = [](float fs) {
    AmsRmx16NonlinEffect fx;
    for (int slot = 0; slot < 24; ++slot) fx.setSampleRate(44100, 2, 2);
    fx.setParameter(AmsRmx16NonlinEffect::kDry, -1000, 0);
    fx.setParameter(AmsRmx16NonlinEffect::kWet, 0, 0);
    fx.setParameter(AmsRmx16NonlinEffect::kDecay, 4, 0);
    fx.setSampleRate(fs, 2, 2);
    fx.reset();
    // Half a second is enough room, as the longest response is 16384 / 44100 = 0.37 s.
    const int n = static_cast<int>(0.5f * fs);
    const auto out = render(fx, {impulseAt(n, 0)}, 2)[0];
    double peak = 0.0;
    for (float v : out) peak = std::max(peak, std::fabs(double(v)));
    // The tail is taken to end at the last sample above a thousandth of the peak, 60 dB down.
    // Relating it to the peak keeps level differences between rates out of the result.
    int last = 0;
    for (int i = 0; i < n; ++i)
      if (std::fabs(out[i]) > 1e-3 * peak) last = i;
    return last / fs;
  };
  const double at44 = tailEndSeconds(44100);
  EXPECT_NEAR(at44, nonlinearImpulseLength(4.0f / 9) / 44100.0, 0.01);
  for (float fs : {22050.0f, 48000.0f, 96000.0f}) EXPECT_NEAR(tailEndSeconds(fs), at44, 0.05 * at44) << fs << " Hz";
}

TEST(NonlinearReverb, toneCornersAndPredelayUpTo192kHz) {
  EXPECT_FLOAT_EQ(rmxToneCornerHz(0), 18000);
  EXPECT_FLOAT_EQ(rmxToneCornerHz(-9), 1000);
  // -4.5 is halfway along the range but gives 5750 Hz and not 9500, so the corner does not follow
  // the setting linearly.
  EXPECT_FLOAT_EQ(rmxToneCornerHz(-4.5f), 5750);
  // Here the 16 samples are added to the set time, unlike in the other reverb: 0.05 s at 48 kHz is
  // 2400 + 16 = 2416.
  struct Case { float fs, seconds; int samples; } cases[] = {
      {44100, 0, 16}, {48000, 0.05f, 2416}, {176400, 0.1f, 17656}, {192000, 0.1f, 19216}};
  // The onset of the wet response, against the same rate's response without predelay.
  auto onset = [](float fs, float seconds, int* samples) {
    AmsRmx16NonlinEffect fx;
    fx.setSampleRate(fs, 2, 2);
    fx.setParameter(AmsRmx16NonlinEffect::kPredelay, seconds, 0);
    *samples = fx.predelaySamples();
    fx.setParameter(AmsRmx16NonlinEffect::kDry, -1000, 0);
    fx.setParameter(AmsRmx16NonlinEffect::kWet, 0, 0);
    fx.setParameter(AmsRmx16NonlinEffect::kDecay, 0, 0);
    fx.flushImpulse();
    idleFrames(fx, 4000);
    fx.reset();
    const auto out = render(fx, {impulseAt(*samples + 6000, 0)}, 2);
    return onsetIndex(out[0], 0, *samples + 6000, 1e-3f);
  };
  for (const auto& c : cases) {
    int samples = 0, floor = 0;
    const int at = onset(c.fs, c.seconds, &samples);
    // The response takes some time of its own to rise, so a single onset says little. The
    // difference between two onsets at the same rate leaves only the added predelay.
    const int reference = onset(c.fs, 0.0f, &floor);
    EXPECT_NEAR(samples, c.samples, 1) << c.fs << " Hz";
    EXPECT_EQ(floor, 16);
    EXPECT_EQ(at - reference, samples - 16) << c.fs << " Hz";
  }
}

TEST(NonlinearReverb, dryLevelAndStereoSum) {
  AmsRmx16NonlinEffect fx;
  fx.setSampleRate(48000, 2, 2);
  fx.setParameter(AmsRmx16NonlinEffect::kWet, -1000, 0);
  fx.setParameter(AmsRmx16NonlinEffect::kDry, -6, 0);
  // The dry level of -6 dB and this +6 dB cancel, so each channel must come out at its input
  // value. Unequal inputs of opposite sign would reveal any mixing between the channels.
  fx.setParameter(AmsRmx16NonlinEffect::kLevel, 6, 0);
  idleFrames(fx, 3000);
  const auto out = render(fx, {Signal(64, 0.3f), Signal(64, -0.2f)}, 2);
  EXPECT_NEAR(out[0][40], 0.3f, 1e-3f);
  EXPECT_NEAR(out[1][40], -0.2f, 1e-3f);
}
