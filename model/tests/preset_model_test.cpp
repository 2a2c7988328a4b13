// The preset model against its engine: the default layout, setters that push, slot
// operations and the links that follow them.

#include <gtest/gtest.h>

#include "engine/compressed_audio.h"
#include "engine/sample_player.h"
#include "model/preset.h"
#include "model/tests/preset_test_support.h"
#include "text/base64.h"

using presettest::document;
using presettest::read;

namespace {

MixParamAddress slot(int c, int s, const char* name) { return {c, s, name}; }

// Saving is what resets the modified flag, so the preset is written to a temporary file that is
// then deleted. A failed ASSERT leaves only this helper, not the calling test.
void clearModified(Preset& p) {
  const juce::File f = juce::File::createTempFile(".xml");
  ASSERT_TRUE(p.saveToFile(f));
  f.deleteFile();
}

}  // namespace

// A fresh preset counts as unmodified, so building the default layout must not set the flag.
TEST(PresetModel, defaultPresetLayout) {
  Preset p;
  for (int c = 0; c < 4; ++c)
    for (int s = 0; s < 5; ++s) EXPECT_EQ(p.getEffect(c, s)->getId(), "TA_DUMMY") << c << "," << s;
  ASSERT_EQ(p.getTagCount(false), 4);
  const char* names[] = {"Instrument", "Type", "Producer", "Genre"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(p.getTagName(false, i), names[i]);
    EXPECT_TRUE(p.getTagValue(false, i).isEmpty());
  }
  EXPECT_EQ(p.getTagCount(true), 0);
  EXPECT_EQ(p.getXfaderCount(), 0);
  for (int a = 0; a < 3; ++a) EXPECT_EQ(p.getPadAxis(a), -1);
  EXPECT_FALSE(p.isModified());
  EXPECT_TRUE(p.hasStandardLayout());
  // The Out chain has one slot more than the five the model shows. Its index 5 is where the
  // channel 3 volume arrives in the tests below, so code that walks the engine's slots must not
  // assume five everywhere.
  DspChain& out = p.getEngine()->chain(3);
  ASSERT_EQ(out.getSlotCount(), 6);
  EXPECT_EQ(out.slotAt(5)->typeCode, 144);
  for (int r = 0; r < 3; ++r) EXPECT_EQ(p.getEngine()->chain(r).getSlotCount(), 5);
}

// Two things are kept apart: the answer tells whether the model changed, while the value goes to
// the engine either way. Callers may therefore repeat a set to bring a drifted engine back in
// line.
TEST(PresetModel, secondIdenticalSetAnswersFalseButStillPushes) {
  Preset p;
  const auto volume = MixParamAddress::forChannel(3, "volume");
  EXPECT_TRUE(p.setNormalValue(volume, 0.3f));
  EXPECT_TRUE(p.isModified());
  EXPECT_FLOAT_EQ(p.getEngine()->getParameter(3, 5, 0), 0.3f);
  // Without this reset the flag from the first set would hide whether the second one touches it.
  clearModified(p);
  p.getEngine()->setParameterNormalised(3, 5, 0, 0.9f, 0);  // the engine drifts away
  EXPECT_FALSE(p.setNormalValue(volume, 0.3f));
  EXPECT_FALSE(p.isModified());
  EXPECT_FLOAT_EQ(p.getEngine()->getParameter(3, 5, 0), 0.3f) << "the second set pushes again";
}

// Each setter serves certain kinds of parameter and must refuse the rest without a trace.
TEST(PresetModel, settersAcceptOnlyTheirKinds) {
  Preset p;
  struct Case {
    const char* what;
    bool result;
  };
  // The calls run while this array is being built, all on one preset, so the single modified check
  // at the end covers every refusal.
  const Case cases[] = {
      {"user value of a bool", p.setUserValue(MixParamAddress::forChannel(0, "mute"), 1.0f)},
      {"normal value of a float", p.setNormalValue(MixParamAddress::forGlobal("sidechain_mix"), 0.5f)},
      {"bool of an engine continuous", p.setBoolValue(MixParamAddress::forGlobal("in_lev"), true)},
      {"Out mute resolves to nothing", p.setBoolValue(MixParamAddress::forChannel(3, "mute"), true)},
      {"In bypass resolves to nothing", p.setBoolValue(MixParamAddress::forChannel(0, "bypass"), true)},
      {"a send with no word", p.setNormalValue(MixParamAddress::forAuxSend(5, "level"), 0.5f)},
      {"NaN normal value", p.setNormalValue(MixParamAddress::forGlobal("in_lev"), std::nanf(""))},
  };
  for (const Case& c : cases) EXPECT_FALSE(c.result) << c.what;
  EXPECT_FALSE(p.isModified());
}

TEST(PresetModel, globalsAndStripsReachTheEngine) {
  Preset p;
  DspEngine& e = *p.getEngine();
  EXPECT_TRUE(p.setNormalValue(MixParamAddress::forGlobal("in_lev"), 0.75f));
  EXPECT_FLOAT_EQ(e.getParameter(0, -1, 0), 0.75f);
  EXPECT_TRUE(p.setBoolValue(MixParamAddress::forChannel(1, "mute"), true));
  // The mute of channel 1 lands in the engine's global block, addressed by slot -1, and not in row
  // 1.
  EXPECT_FLOAT_EQ(e.getParameter(0, -1, 38), 1.0f);
  EXPECT_TRUE(p.setUserValue(MixParamAddress::forAuxSend(0, "split"), 0.0f));
  // The split is passed on in user units as a whole number, not scaled to 0..1.
  EXPECT_EQ(e.sendPosition[0], 0);
  EXPECT_TRUE(p.setUserValue(MixParamAddress::forAuxSend(0, "split"), 1000.0f));
  EXPECT_EQ(e.sendPosition[0], 1000);
  EXPECT_TRUE(p.setUserValue(MixParamAddress::forGlobal("sidechain_mix"), 0.25f));
  EXPECT_TRUE(p.setBoolValue(MixParamAddress::forGlobal("sidechain_on"), true));
  // The sidechain settings are global in the model, but the engine keeps them per slot, so each
  // one must be sent to all twenty: control 2 is the switch and control 3 the mix.
  for (int r = 0; r < 4; ++r)
    for (int s = 0; s < 5; ++s) {
      EXPECT_EQ(e.getSlotControl(r, s, 2), 1.0f);
      EXPECT_FLOAT_EQ(e.getSlotControl(r, s, 3), 0.25f);
    }
}

// An effect in the Out channel runs only if its own power is on and the Out bypass is off. The
// model remembers the slot's own state while the bypass holds the engine's power at 0.
TEST(PresetModel, outBypassHoldsTheOutSlotsOff) {
  Preset p;
  ASSERT_TRUE(p.setEffect(3, 0, "TA_HARBECK_CASTRELL"));
  DspEngine& e = *p.getEngine();
  EXPECT_EQ(e.getEffectPower(3, 0), 1);
  ASSERT_TRUE(p.setBoolValue(MixParamAddress::forChannel(3, "bypass"), true));
  EXPECT_EQ(e.getEffectPower(3, 0), 0);
  EXPECT_TRUE(p.setSlotBypassed(3, 0, true));
  // The slot's own state really goes back to on, which the model reports, yet the engine must not
  // be switched on by it.
  EXPECT_TRUE(p.setSlotBypassed(3, 0, false));
  EXPECT_FALSE(p.isSlotBypassed(3, 0));
  EXPECT_EQ(e.getEffectPower(3, 0), 0) << "Out bypass still on";
  // The same rule has to hold on the second route, through the generic bool setter.
  EXPECT_TRUE(p.setBoolValue(slot(3, 0, "power"), false));
  EXPECT_TRUE(p.setBoolValue(slot(3, 0, "power"), true));
  EXPECT_EQ(e.getEffectPower(3, 0), 0) << "power through the setter respects the Out bypass";
  ASSERT_TRUE(p.setBoolValue(MixParamAddress::forChannel(3, "bypass"), false));
  // Lifting the bypass restores each slot's own state, here on, since that was the last value set.
  EXPECT_EQ(e.getEffectPower(3, 0), 1);
  EXPECT_FALSE(p.setSlotBypassed(3, 0, false)) << "already on";
}

// The model's effect and the engine's slot have to change together, so both are checked after one
// call.
TEST(PresetModel, setEffectReplacesModelAndEngineSlot) {
  Preset p;
  EXPECT_TRUE(p.setEffect(1, 2, "TA_HARBECK_CASTRELL"));
  EXPECT_EQ(p.getEffect(1, 2)->getId(), "TA_HARBECK_CASTRELL");
  EXPECT_EQ(p.getEngine()->chain(1).slotAt(2)->typeCode, 183);
  EXPECT_FALSE(p.setEffect(1, 2, "TA_HARBECK_CASTRELL")) << "same id";
  // An unknown id is refused before anything is replaced, and the old effect stays.
  EXPECT_FALSE(p.setEffect(1, 2, "TA_NO_SUCH_EFFECT"));
  EXPECT_EQ(p.getEffect(1, 2)->getId(), "TA_HARBECK_CASTRELL");
  EXPECT_FALSE(p.setEffect(4, 0, "TA_HARBECK_CASTRELL")) << "no channel 4";
}

// Cross-fader targets and LFO targets refer to a parameter by address, so moving an effect must
// rewrite them or they would point at whatever took its place.
TEST(PresetModel, copyAndSwapMoveEffectsAndLinks) {
  Preset p;
  ASSERT_TRUE(p.setEffect(0, 1, "TA_HARBECK_CASTRELL"));
  ASSERT_TRUE(p.setNormalValue(slot(0, 1, "Amount"), 0.8f));
  ASSERT_TRUE(p.insertXfader(-1, MixXfader::kFader));
  ASSERT_TRUE(p.addXfaderTarget(0, -1, slot(0, 1, "Amount"), 0, 1, 0, true));
  ASSERT_TRUE(p.setNormalValue(MixParamAddress::forLfo(0, "depth"), 0.5f));
  ASSERT_TRUE(p.setLfoTarget(0, slot(0, 1, "Amount")));
  // The engine holds its own target record as row and column, which has to be kept in step with
  // the model's address.
  EXPECT_EQ(p.getEngine()->lfoTarget(0).row, 0);
  EXPECT_EQ(p.getEngine()->lfoTarget(0).column, 1);

  // Swapping with an empty slot amounts to a move: the effect goes to (2, 3) and TA_DUMMY comes
  // back to (0, 1).
  ASSERT_TRUE(p.swapSlots(0, 1, 2, 3));
  EXPECT_EQ(p.getEffect(2, 3)->getId(), "TA_HARBECK_CASTRELL");
  EXPECT_TRUE(p.isEmptySlot(0, 1));
  EXPECT_EQ(p.getEngine()->chain(2).slotAt(3)->typeCode, 183);
  EXPECT_EQ(p.getLfoTarget(0), slot(2, 3, "Amount"));
  EXPECT_EQ(p.getEngine()->lfoTarget(0).row, 2) << "target record re-sent";
  EXPECT_EQ(p.getEngine()->lfoTarget(0).column, 3);
  EXPECT_EQ(p.getXfader(0)->getTarget(0)->address, slot(2, 3, "Amount"));
  // The stored label is rewritten along with the address; left alone, it would still name the old
  // slot.
  EXPECT_EQ(p.getXfader(0)->getTarget(0)->label, "AUX2 3, Amount");
  EXPECT_EQ(p.getDisplayName(p.getLfoTarget(0)), "AUX2 4, Amount");
  // A slot swapped with itself is refused, and copying an effect onto itself below is refused too.
  EXPECT_FALSE(p.swapSlots(1, 1, 1, 1));

  ASSERT_TRUE(p.copyEffect(2, 3, 1, 0));
  // The copy brings the parameter value along, not just the effect type.
  EXPECT_FLOAT_EQ(p.getNormalValue(slot(1, 0, "Amount")), 0.8f);
  EXPECT_EQ(p.getEngine()->chain(1).slotAt(0)->typeCode, 183);
  EXPECT_FALSE(p.copyEffect(1, 0, 1, 0));

  // Replacing the effect drops its cross-fader and LFO links.
  EXPECT_FALSE(p.setEffect(2, 3, "TA_HARBECK_CASTRELL"));
  EXPECT_EQ(p.getXfader(0)->getNumTargets(), 0);
  // These links are gone even though the call answered false for the same id, so the answer must
  // not be read as "nothing happened".
  EXPECT_TRUE(p.getLfoTarget(0).isNull());
  EXPECT_EQ(p.getEngine()->lfoTarget(0).row, -1);
}

TEST(PresetModel, lfoTargetOnlyForModulatableSlotParameters) {
  Preset p;
  ASSERT_TRUE(p.setEffect(0, 0, "TA_HARBECK_CASTRELL"));
  // The four refusals differ: a channel parameter, the slot's power, a name the effect does not
  // have, and a real name asked of an empty slot. Row -1 in the engine's record means no target.
  const MixParamAddress cases[] = {MixParamAddress::forChannel(1, "volume"), slot(0, 0, "power"),
                                   slot(0, 0, "no_such_name"), slot(0, 1, "Amount")};
  for (const auto& target : cases) {
    p.setLfoTarget(1, target);
    EXPECT_EQ(p.getEngine()->lfoTarget(1).row, -1) << target.toString().toString();
  }
}

// Follows binary data from memory to the running effect: samples are packed into words, encoded as
// Base64, placed in the XML, read into a preset and finally taken up by the player.
TEST(PresetModel, rawDataReachesTheEffectThroughSetRawData) {
  constexpr int n = 600;
  std::vector<float> l(n, 0.25f), r(n, -0.25f);
  // The buffer is sized for the worst case. The encoder returns how many words it used, and only
  // those go into the block.
  std::vector<uint32_t> words(static_cast<size_t>(compressedAudioMaxWords(2, n)));
  const int count = encodeCompressedAudio(words.data(), l.data(), r.data(), 44100.0f, 2, n);
  const juce::MemoryBlock sample(words.data(), sizeof(uint32_t) * static_cast<size_t>(count));
  // The loop data is a pair of 32-bit values, start then end, which the player reports back as 10
  // and 400.
  const uint32_t loop[2] = {10, 400};
  const juce::MemoryBlock loops(loop, sizeof loop);
  const juce::String params = "<parameter name=\"sample\" data=\"" + rk::Base64::encode(sample) +
                              "\"/><parameter name=\"sample_loops\" data=\"" + rk::Base64::encode(loops) + "\"/>";
  juce::String text = document({"TA_SAMPLE_PLAYER"});
  // The search text must match what the helper writes character for character. A mismatch would
  // replace nothing, and the player would end up without its sample.
  text = text.replaceFirstOccurrenceOf("<effect id=\"TA_SAMPLE_PLAYER\"><parameters/>",
                                       "<effect id=\"TA_SAMPLE_PLAYER\"><parameters>" + params + "</parameters>");
  auto p = read(text);
  ASSERT_NE(p, nullptr);
  std::vector<float> a(64, 0.0f), b(64, 0.0f);
  // The same buffers serve as input and output, so the block is processed in place.
  float* ch[2] = {a.data(), b.data()};
  p->process(ch, ch, 64, nullptr, 0);  // the player takes the sample at a frame boundary
  auto* player = dynamic_cast<SamplePlayerEffect*>(p->getEngine()->effectAt(0, 0));
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(player->sampleLength(), n);
  EXPECT_EQ(player->loopStart(), 10);
  EXPECT_EQ(player->loopEnd(), 400);
}

// Meter indices outside the range answer -10000, and so does meter 0 when no audio has been
// processed, so the value alone does not reveal a bad index.
TEST(PresetModel, engineForwardersGuardTheirIndices) {
  Preset p;
  EXPECT_EQ(p.getMeter(8), -10000.0f);
  EXPECT_EQ(p.getMeter(-1), -10000.0f);
  EXPECT_EQ(p.getMeter(0), -10000.0f);
  p.setTunerActive(false);
  // With the tuner off the pitch reads -1, which callers must treat as no reading.
  EXPECT_EQ(p.getTunerPitch(), -1.0f);
  EXPECT_EQ(p.getLatency(), 0);
}

// The clone gets the whole model but no engine, so hasEngine has to be checked before its engine
// is used.
TEST(PresetModel, cloneCopiesTheModelWithoutAnEngine) {
  Preset p;
  ASSERT_TRUE(p.setEffect(0, 0, "TA_HARBECK_CASTRELL"));
  ASSERT_TRUE(p.addUserTag("mood", "dark"));
  ASSERT_TRUE(p.insertXfader(-1, MixXfader::kSwitch));
  ASSERT_TRUE(p.setPadAxis(1, 0));
  auto c = p.clone();
  EXPECT_FALSE(c->hasEngine());
  EXPECT_TRUE(c->isModified());
  // Comparing the written documents covers the effect, the tag, the cross-fader and the pad axis
  // in one step, as far as the writer emits them.
  EXPECT_EQ(presettest::write(*c), presettest::write(p));
}
