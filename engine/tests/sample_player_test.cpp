/*
 * Tests SamplePlayerEffect by setting native parameter values, handing it encoded samples and loop
 * points as raw words, and running 16-sample frames through it. The checks read both the output
 * and the effect's public state, such as the envelope, loop points and position. Raw data set on
 * slot 0 (the sample) or slot 1 (the loop) is looked at only after at least one more frame has
 * been processed, since processing is what takes it over. The last test does this handover from a
 * second thread.
 */
#include "engine/sample_player.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "engine/compressed_audio.h"
#include "engine/factory.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/signals.h"

namespace {

// Allocates for the worst case, then shrinks to the word count the encoder returns, because
// callers pass the vector's size on as the stream length. Both channels must be equally long: only
// the left one's size is used.
std::vector<uint32_t> stream(const std::vector<float>& l, const std::vector<float>& r, int mode, float rate) {
  std::vector<uint32_t> w(compressedAudioMaxWords(mode, int(l.size())));
  w.resize(encodeCompressedAudio(w.data(), l.data(), r.data(), rate, mode, int(l.size())));
  return w;
}

// An effect taken through prepareInfo, setSampleRate and reset, with its own input and output
// blocks, so each test starts from a fresh state.
struct Player {
  SamplePlayerEffect fx;
  AlignedBlock16 in[2], out[2];
  Player(int channelsIn = 2, int channelsOut = 2) {
    fx.prepareInfo();
    fx.setSampleRate(44100, channelsIn, channelsOut);
    fx.reset();
  }
  void set(int index, float native) { fx.setParameter(index, native, 0); }
  // Runs frames of a constant input level; returns channel 0 (and 1).
  std::vector<float> run(int frames, float inputLevel, std::vector<float>* right = nullptr) {
    std::vector<float> o;
    for (int f = 0; f < frames; ++f) {
      // The sign alternates from sample to sample, so the magnitude stays constant while the mean
      // is zero: 0.5 gives -0.5, 0.5, -0.5 and so on.
      for (int i = 0; i < 16; ++i) in[0][i] = in[1][i] = (i & 1) ? inputLevel : -inputLevel;
      fx.process(out, in, 0);
      o.insert(o.end(), out[0].data, out[0].data + 16);
      if (right) right->insert(right->end(), out[1].data, out[1].data + 16);
    }
    return o;
  }
  // The 400 frames are 6400 samples, about 145 ms, and their output is dropped. A generator or
  // sample is therefore already well under way when the caller starts measuring.
  void wetOnly() {
    set(12, 100);  // mix 1
    run(400, 0.0f);  // gains settle (0.96^400 ~ 1e-7)
  }
};

TEST(SamplePlayer, factoryCreatesItWithItsTable) {
  std::unique_ptr<DspEffect> fx(dspCreateEffect(kTypeSamplePlayer));
  // The cast yields null for a missing effect as well as for one of another type, so one check
  // covers both.
  ASSERT_NE(dynamic_cast<SamplePlayerEffect*>(fx.get()), nullptr);
  DspEffectInfo info;
  ASSERT_EQ(fx->getInfo(&info), 1);
  EXPECT_EQ(info.paramCount, 14);
  EXPECT_EQ(info.group, 6);
  EXPECT_EQ(info.params, dspParamTable(kTypeSamplePlayer));
  EXPECT_EQ(dspParamCount(kTypeSamplePlayer), 14);
}

TEST(SamplePlayer, oscillatorAndEnvelopeSettings) {
  Player p;
  EXPECT_NEAR(p.fx.frequency, 523.25f, 0.01f) << "note 60";
  EXPECT_EQ(p.fx.harmonics, 83.0f) << "44100 / 523.25 = 84, lowered to odd";
  p.set(1, 57);  // note 69
  // The played note is 12 above the setting, and 55 * 2^((69 - 21) / 12) = 880 Hz.
  EXPECT_NEAR(p.fx.frequency, 880.0f, 0.02f);
  p.set(2, 50);  // +0.5 semitone
  EXPECT_NEAR(p.fx.frequency, 880.0f * std::pow(2.0f, 0.5f / 12.0f), 0.05f);

  // Sustain is stored as dB / 96, so -48 gives -0.5. Release counts 16-sample frames: 1 s is 44100
  // / 16 = 2756.25, cut to 2756. Settings of 20 and 25 both give 27562500 ticks, which is 10000 s.
  // The column that does not belong to a row's index is filler and is not compared.
  struct Case {
    int index;
    float value;
    float sustain;
    int releaseTicks;
  } cases[] = {{9, -96, -1.0f, -1}, {9, 0, 0.0f, -1}, {9, -48, -0.5f, -1}, {10, 20, 0, 27562500}, {10, 25, 0, 27562500},
               {10, 1, 0, 2756}};
  for (const auto& c : cases) {
    p.set(c.index, c.value);
    if (c.index == 9) {
      EXPECT_FLOAT_EQ(p.fx.envelope.sustain, c.sustain) << "sustain " << c.value << " dB";
    } else {
      EXPECT_EQ(p.fx.envelope.releaseTicks, c.releaseTicks) << "release " << c.value << " s";
    }
  }
}

TEST(SamplePlayer, generatorsPlayAtTheNotePitch) {
  // Continuous mode: the generator runs at mix x level. Measured by direct transforms.
  for (int wave : {0, 1}) {
    Player p;
    p.set(0, float(wave));
    p.wetOnly();
    const auto out = p.run(2756, 0.0f);  // 1 s
    const double f0 = p.fx.frequency;
    const double fund = testsupport::magnitudeDbAt(out, f0, 44100);
    EXPECT_GT(fund, 60.0) << "waveform " << wave;
    if (wave == 0) {
      EXPECT_LT(testsupport::magnitudeDbAt(out, 3 * f0, 44100), fund - 60) << "a pure sine";
    } else {
      // A square: odd harmonics, no even ones.
      EXPECT_GT(testsupport::magnitudeDbAt(out, 3 * f0, 44100), fund - 25) << "third harmonic";
      EXPECT_LT(testsupport::magnitudeDbAt(out, 2 * f0, 44100), fund - 50) << "second harmonic";
    }
  }
}

TEST(SamplePlayer, triggersOnLevelWithEitherPolarity) {
  for (int pol : {0, 1}) {
    Player p;
    p.set(3, 1);    // trigger on
    p.set(5, -20);  // on at 0.1
    p.set(13, -30);
    p.set(6, float(pol));
    // The thresholds are 0.1 and about 0.032, so both levels lie clear of the gap between them.
    const float loud = 0.5f, quiet = 0.001f;
    // The first stretch holds the input on the idle side for this polarity, so that the next
    // change of level is a real crossing.
    p.run(1000, pol == 0 ? quiet : loud);
    EXPECT_EQ(p.fx.active, 0) << "polarity " << pol;
    p.run(1000, pol == 0 ? loud : quiet);
    EXPECT_EQ(p.fx.active, 1) << "note starts, polarity " << pol;
    EXPECT_NE(p.fx.envelope.stage, AdsrEnvelope::kRelease);
    p.run(1000, pol == 0 ? quiet : loud);
    EXPECT_EQ(p.fx.active, 0) << "note ends, polarity " << pol;
    EXPECT_EQ(p.fx.envelope.stage, AdsrEnvelope::kRelease);
  }
}

TEST(SamplePlayer, samplePlaysItsLoopAtTheSampleRate) {
  Player p;
  std::vector<float> l(100), r(100);
  // Steps of 1/128 are exact in a float, so multiplying an output sample by 128 gives back its
  // index. The negated right channel would show up swapped or merged channels.
  for (int i = 0; i < 100; ++i) {
    l[i] = i / 128.0f;
    r[i] = -i / 128.0f;
  }
  auto w = stream(l, r, 2, 44100);
  p.fx.setRawData(0, w.data(), int(w.size()));
  const uint32_t loop[2] = {20, 40};
  p.fx.setRawData(1, loop, 2);
  p.set(0, 3);
  p.wetOnly();
  std::vector<float> right;
  const auto out = p.run(50, 0.0f, &right);
  EXPECT_EQ(p.fx.loopStart(), 20);
  EXPECT_EQ(p.fx.loopEnd(), 40);
  EXPECT_EQ(p.fx.resamplerRatio(), 1.0f);
  // At ratio 1 the resampler passes whole samples: the loop 20..40 over and over.
  for (size_t i = 1; i < out.size(); ++i) {
    const int k = int(std::lround(out[i] * 128.0f)), prev = int(std::lround(out[i - 1] * 128.0f));
    ASSERT_GE(k, 20) << i;
    ASSERT_LE(k, 40) << i;
    // Both loop ends are played: 40 is followed by 20, which makes a cycle of 21 samples.
    ASSERT_EQ(k, prev == 40 ? 20 : prev + 1) << "sample " << i;
    ASSERT_NEAR(right[i], -out[i], 1e-5) << "right channel " << i;
  }
}

TEST(SamplePlayer, triggerToEndOfSampleEndsTheNoteAtTheSampleEnd) {
  Player p;
  const int frames = 400;
  std::vector<float> s(16 * frames, 0.5f);
  auto w = stream(s, s, 1, 44100);
  p.fx.setRawData(0, w.data(), int(w.size()));
  p.set(0, 3);
  p.set(3, 2);
  p.set(5, -20);  // on at 0.1; off (-25 dB default 0.25 -> min with on) at 0.1
  // Loud throughout: the note starts, and ends where the sample does.
  bool started = false;
  int endedAt = -1;
  // Single frames let the end of the note be placed to the frame. The 20 extra frames allow for
  // the delay before the level follower starts the note.
  for (int f = 0; f < frames + 20 && endedAt < 0; ++f) {
    p.run(1, 0.5f);
    if (p.fx.active) started = true;
    if (started && !p.fx.active) endedAt = f;
  }
  ASSERT_TRUE(started);
  ASSERT_GT(endedAt, frames - 5) << "the note lasts as long as the sample";
  EXPECT_EQ(p.fx.position(), 16 * frames);
  EXPECT_EQ(p.fx.envelope.stage, AdsrEnvelope::kRelease);

  // A threshold note-off in the middle of the sample only starts the release.
  p.run(10, 0.5f);  // a new note (the input is still loud)
  ASSERT_EQ(p.fx.active, 1);
  // At most 310 of the sample's 400 frames have passed by the end of this run, so the note cannot
  // have stopped by reaching the sample's end.
  p.run(300, 0.001f);
  EXPECT_LT(p.fx.inputLevel, 0.1f);
  EXPECT_EQ(p.fx.active, 1) << "still playing the sample";
  EXPECT_EQ(p.fx.envelope.stage, AdsrEnvelope::kRelease);
}

TEST(SamplePlayer, randomStartPicksPositionsBeforeTheLoopEnd) {
  Player p;
  std::vector<float> s(11, 0.1f);
  auto w = stream(s, s, 1, 44100);
  p.fx.setRawData(0, w.data(), int(w.size()));
  p.set(4, 1);
  p.run(1, 0.0f);  // takes the sample over
  ASSERT_EQ(p.fx.loopEnd(), 10);
  std::set<int> seen;
  // Nine positions are possible, 0 to 8. With even odds, the chance that 500 draws miss a given
  // one is (8/9)^500, about 10^-26, so the test does not fail by luck.
  for (int k = 0; k < 500; ++k) {
    p.fx.noteOn();
    seen.insert(p.fx.position());
  }
  EXPECT_EQ(*seen.begin(), 0);
  EXPECT_EQ(*seen.rbegin(), 8);
  EXPECT_EQ(seen.size(), 9u);
}

TEST(SamplePlayer, monoInputFeedsBothOutputs) {
  Player p(1, 2);
  p.set(11, -48);
  p.set(12, 0);  // dry only
  // By the 0.96 per frame noted above, 300 frames leave about 5e-6 of a gain step, below the 1e-5
  // tolerance.
  p.run(300, 0.0f);
  std::vector<float> right;
  const auto left = p.run(10, 0.25f, &right);
  for (size_t i = 0; i < left.size(); ++i) {
    ASSERT_NEAR(left[i], (i & 1) ? 0.25f : -0.25f, 1e-5) << i;
    ASSERT_EQ(right[i], left[i]) << i;
  }
}

TEST(SamplePlayer, hostileRawDataIsRefusedOrBroughtIntoRange) {
  Player p;
  std::vector<float> s(1000, 0.25f);
  const auto good = stream(s, s, 1, 22050);
  p.fx.setRawData(0, good.data(), int(good.size()));
  p.run(1, 0.0f);
  ASSERT_EQ(p.fx.sampleLength(), 1000);
  EXPECT_FLOAT_EQ(p.fx.resamplerRatio(), 0.5f);

  struct Case {
    const char* name;
    std::vector<uint32_t> w;
  };
  // Copies the good stream and changes one word. Word 1 holds the sample count, word 2 the rate,
  // and word 3 belongs to the first coded frame.
  auto edited = [&](int word, uint32_t v) {
    auto w = good;
    w[word] = v;
    return w;
  };
  const Case refused[] = {{"rate 0", edited(2, 0)},
                          {"count beyond the frames", edited(1, 5000)},
                          {"negative count", edited(1, 0x80000000u)},
                          {"truncated", std::vector<uint32_t>(good.begin(), good.end() - 3)},
                          {"bad frame", edited(3, good[3] | 0x1FFu)}};
  // A refused stream leaves the good sample in place, so every row starts from the same state and
  // a length of 1000 shows the refusal.
  for (const auto& c : refused) {
    p.fx.setRawData(0, c.w.data(), int(c.w.size()));
    p.run(1, 0.0f);
    EXPECT_EQ(p.fx.sampleLength(), 1000) << c.name << ": the previous sample stays";
  }

  // A rate far above the engine's is clamped to the ratio the input buffer holds.
  const auto fast = stream(s, s, 1, 384000);
  p.fx.setRawData(0, fast.data(), int(fast.size()));
  p.set(0, 3);
  p.run(100, 0.0f);
  EXPECT_FLOAT_EQ(p.fx.resamplerRatio(), float(SamplePlayerEffect::kMaxRatio));

  // The end is limited to the last index, 999, and the start to the range from 0 to the end. So
  // 100..50 becomes 50..50, and 2000..3000 becomes 999..999.
  struct Loop {
    int32_t start, end;
    int wantStart, wantEnd;
  } loops[] = {{100, 50, 50, 50}, {-5, 5000, 0, 999}, {300, 400, 300, 400}, {2000, 3000, 999, 999}};
  for (const auto& l : loops) {
    const int32_t words[2] = {l.start, l.end};
    p.fx.setRawData(1, words, 2);
    p.run(2, 0.0f);
    EXPECT_EQ(p.fx.loopStart(), l.wantStart) << l.start << ".." << l.end;
    EXPECT_EQ(p.fx.loopEnd(), l.wantEnd) << l.start << ".." << l.end;
    EXPECT_GE(p.fx.position(), 0);
    EXPECT_LT(p.fx.position(), 1000);
  }
  const int32_t one[1] = {7};
  p.fx.setRawData(1, one, 1);  // a loop needs two words
  p.run(1, 0.0f);
  // The start from the last loop row is still there, so the one-word loop changed nothing.
  EXPECT_EQ(p.fx.loopStart(), 999);

  // Null with length 0 is a request to remove the sample, unlike the malformed streams above,
  // which keep the old one.
  p.fx.setRawData(0, nullptr, 0);  // removes the sample
  p.run(1, 0.0f);
  EXPECT_EQ(p.fx.sampleLength(), 0);
  const auto out = p.run(10, 0.0f);
  for (float v : out) EXPECT_EQ(v, 0.0f);
}

TEST(SamplePlayer, samplesSwappedWhileAudioRunsNeverAllocateOnTheAudioThread) {
  Player p;
  p.set(0, 3);
  std::vector<std::vector<uint32_t>> streams;
  // The streams differ in length (3000 to 6000) and rate (32 to 56 kHz), so each swap changes the
  // resampling ratio as well as the data.
  for (int k = 0; k < 4; ++k) {
    std::vector<float> s(3000 + 1000 * k, 0.1f * (k + 1));
    streams.push_back(stream(s, s, 1, 32000 + 8000 * k));
  }
  std::atomic<bool> done{false};
  std::thread host([&] {
    for (int k = 0; k < 200; ++k) p.fx.setRawData(0, streams[k % 4].data(), int(streams[k % 4].size()));
    done = true;
  });
  size_t allocations = 0;
  while (!done) {
    testsupport::AllocationScope scope;
    // Calls process directly because run() grows a vector, and that allocation would be counted.
    for (int f = 0; f < 16; ++f) p.fx.process(p.out, p.in, 0);
    allocations += scope.count();
  }
  host.join();
  // The loop may stop before the last stream is taken over, so one more frame runs after the join.
  // The last index is 199 % 4 = 3, hence 6000 samples.
  p.run(1, 0.0f);
  EXPECT_EQ(allocations, 0u);
  EXPECT_EQ(p.fx.sampleLength(), 3000 + 1000 * (199 % 4));
}

}  // namespace
