// The engine through the shell's three bridge functions only.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "model/engine_bridge.h"
#include "dsp/tube_file_stage.h"
#include "model/shared_res.h"
#include "model/tests/preset_test_support.h"

namespace {

// A 20-slot preset with the Out volume at its default and two cross-faders.
juce::String presetText() {
  // The first cross-fader has no type and so is a fader. It drives the Out volume from 0.2 to 0.9,
  // the range the index test calculates with. The second is a switch without targets or labels.
  const juce::String extra =
      "<xfader value=\"0\" label=\"Shape\"><interpolation param=\"3;-1;volume\" min=\"0.2\" max=\"0.9\"/></xfader>"
      "<xfader value=\"0\" label=\"Blend\" type=\"switch\"/>";
  return presettest::document({"TA_HARBECK_CASTRELL", "TA_DUMMY", "TA_DUMMY", "TA_HARBECK_CASTRELL"}, extra);
}

// The samples are processed in place, so the vectors hold the input before coreProcess and the
// output after it.
struct Block {
  explicit Block(int n, float value = 0.0f) : left(static_cast<size_t>(n), value), right(static_cast<size_t>(n), value) {}
  std::vector<float> left, right;
  float* channels[2] = {left.data(), right.data()};
  // The pointers are taken again on each call, since a test may assign new contents to a vector
  // and so move its storage.
  float** ptr() {
    channels[0] = left.data();
    channels[1] = right.data();
    return channels;
  }
};

class Bridge : public ::testing::Test {
 protected:
  void SetUp() override { core = createCore(0, 48000.0f); }
  // Command 0 destroys the engine, so each test of this fixture starts with a fresh one and leaves
  // none alive.
  void TearDown() override { engineCommand(core, 0, 0, 0.0f, nullptr); }
  float cmd(int command, int index = 0, float value = 0.0f, const char* text = nullptr) {
    return engineCommand(core, command, index, value, text);
  }
  Core* core = nullptr;
};

}  // namespace

TEST_F(Bridge, loadingAPresetAnswersOneAndItProcesses) {
  const juce::String text = presetText();
  // Command 13 loads a preset from text and answers 1 or 0. Commands 6 and 7 read and write a
  // value by index.
  ASSERT_EQ(cmd(13, 0, 0, text.toRawUTF8()), 1.0f);
  EXPECT_EQ(cmd(6, 0), 0.0f) << "slot 0 of In is on";
  cmd(7, 3, 0.5f);
  EXPECT_EQ(cmd(6, 3), 1.0f) << "0.5 counts as true";
  cmd(7, 3, 0.0f);
  EXPECT_EQ(cmd(6, 3), 0.0f);
  Block b(512, 0.5f);
  coreProcess(core, b.ptr(), 2, 2, 512, 0);
  // A meter that has seen no audio reads -10000, so any result above -20 shows that the block got
  // through.
  EXPECT_GT(cmd(16, 2), -20.0f) << "audio reaches the output";
}

TEST_F(Bridge, refusedDocumentsKeepThePreviousPresetPlaying) {
  const juce::String text = presetText();
  ASSERT_EQ(cmd(13, 0, 0, text.toRawUTF8()), 1.0f);
  // This value differs from the one in the document, so a refused load that replaced even part of
  // the preset would show at index 35.
  cmd(7, 35, 0.25f);
  // In order: a wrong root tag, text that is not XML, an empty text, a preset without its channels
  // section, and no text at all.
  const char* refused[] = {"<presets format_version=\"6\"><channels/></presets>", "not xml at all", "",
                           "<preset format_version=\"6\"/>", nullptr};
  for (const char* t : refused) {
    EXPECT_EQ(cmd(13, 0, 0, t), 0.0f) << (t ? t : "(null)");
    EXPECT_FLOAT_EQ(cmd(6, 35), 0.25f) << "the previous preset stays";
    EXPECT_EQ(cmd(6, 38), 0.0f);
  }
  Block b(256, 1.0f);
  coreProcess(core, b.ptr(), 2, 2, 256, 0);
  EXPECT_GT(cmd(16, 3), -40.0f);
}

TEST_F(Bridge, indexMapOfGetAndSet) {
  const juce::String text = presetText();
  ASSERT_EQ(cmd(13, 0, 0, text.toRawUTF8()), 1.0f);
  struct Case {
    int index;
    float set;
    float expect;
  };
  // Each row is written and read back at once. On/off values snap at one half, so 0.6 gives 1 and
  // 0.4 gives 0, while index 50 keeps 1000 because not all values run from 0 to 1. Indices 40 and
  // 46 have no cross-fader in this preset, and 54 and -1 lie outside the map: those read 0.
  const Case cases[] = {
      {0, 1.0f, 1.0f},    {19, 1.0f, 1.0f},   {20, 0.3f, 0.3f},   {21, 0.7f, 0.7f},   {22, 0.6f, 1.0f},
      {23, 1.0f, 1.0f},   {24, 0.4f, 0.0f},   {25, 0.5f, 0.5f},   {29, 1.0f, 1.0f},   {30, 0.2f, 0.2f},
      {34, 1.0f, 1.0f},   {35, 0.8f, 0.8f},   {36, 0.1f, 0.1f},   {37, 1.0f, 1.0f},   {47, 0.4f, 0.4f},
      {48, 2.0f, 2.0f},   {49, 0.6f, 0.6f},   {50, 1000.0f, 1000.0f}, {51, 0.55f, 0.55f}, {52, 1.0f, 1.0f},
      {53, 0.3f, 0.3f},   {38, 0.25f, 0.25f}, {39, 1.0f, 1.0f},   {40, 0.5f, 0.0f},   {46, 0.5f, 0.0f},
      {54, 1.0f, 0.0f},   {-1, 1.0f, 0.0f},
  };
  for (const Case& c : cases) {
    cmd(7, c.index, c.set);
    EXPECT_NEAR(cmd(6, c.index), c.expect, 1e-6f) << "index " << c.index;
  }
  cmd(7, 38, 0.5f);
  // The target has no curve attribute, so its curve is 0 and the value runs straight from min to
  // max: halfway between 0.2 and 0.9 is 0.55.
  EXPECT_NEAR(cmd(6, 35), 0.2f + 0.7f * 0.5f, 1e-6f) << "cross-fader 0 drives the Out volume";
}

TEST_F(Bridge, metersLatencyTunerAndOtherCommands) {
  EXPECT_EQ(cmd(16, 0), -10000.0f);
  EXPECT_EQ(cmd(16, 0), -10000.0f);
  Block b(512, 1.0f);
  coreProcess(core, b.ptr(), 2, 2, 512, 0);
  // A peak of 1.0 is 0 dB, since 20 * log10(1) = 0.
  EXPECT_NEAR(cmd(16, 0), 0.0f, 1e-3f) << "full-scale input";
  EXPECT_EQ(cmd(16, 0), -10000.0f) << "the read clears the held peak";
  // The meters are numbered 0 to 7, so 8 is the first index past the end.
  for (int index : {-1, 8, 1000}) EXPECT_EQ(cmd(16, index), -10000.0f) << index;
  EXPECT_EQ(cmd(17), 0.0f);
  cmd(18, 0, 1.0f);
  cmd(18, 0, 0.0f);
  // Without a detected note the tuner answers -1, which cannot be mistaken for MIDI note 0.
  EXPECT_EQ(cmd(19), -1.0f);
  for (int command : {2, 5, 8, 11, 21, 99, -3}) EXPECT_EQ(cmd(command, 1, 1.0f, "x"), 0.0f) << command;
  EXPECT_EQ(cmd(15, 0, 140.0f), 0.0f);
  EXPECT_EQ(cmd(20, 0, 2.5f), 0.0f);
  EXPECT_EQ(cmd(1), 0.0f);
}

TEST_F(Bridge, tunerReportsMidiNotes) {
  cmd(18, 0, 1.0f);
  const int n = 512;
  Block b(n);
  double phase = 0.0;
  float note = -1.0f;
  // Gives up after 200 blocks of 512 samples, about 2.1 seconds at 48 kHz, so a tuner that finds
  // nothing fails the test instead of hanging it.
  for (int block = 0; block < 200 && note < 0.0f; ++block) {
    // The block is refilled each time because processing overwrites it. The phase carries on
    // between blocks, as a restart at each edge would break the tone.
    for (int i = 0; i < n; ++i) {
      b.left[static_cast<size_t>(i)] = b.right[static_cast<size_t>(i)] = static_cast<float>(0.5 * std::sin(phase));
      phase += 2.0 * juce::MathConstants<double>::pi * 440.0 / 48000.0;
    }
    coreProcess(core, b.ptr(), 2, 2, n, 0);
    // The first reading comes after 42 blocks, about 0.45 seconds of tone, which gives the tuner
    // time to settle.
    if (block > 40) note = cmd(19);
  }
  EXPECT_NEAR(note, 69.0f, 0.5f) << "A4 at 440 Hz";
}

TEST_F(Bridge, blockEdgesAreHandledWithoutOverrun) {
  Block b(64, 0.25f);
  // A null channel list, a length of zero and a negative length must all return without touching
  // memory. Most calls in this test have no expectation of their own: they pass by not crashing.
  coreProcess(core, nullptr, 2, 2, 64, 0);
  coreProcess(core, b.ptr(), 2, 2, 0, 0);
  coreProcess(core, b.ptr(), 2, 2, -5, 0);
  float* withNull[2] = {b.left.data(), nullptr};
  coreProcess(core, withNull, 2, 2, 64, 0);
  std::vector<std::vector<float>> many(12, std::vector<float>(64, 0.25f));
  float* wide[12];
  for (int i = 0; i < 12; ++i) wide[i] = many[static_cast<size_t>(i)].data();
  coreProcess(core, wide, 12, 12, 64, 0);  // kept to the eight channels the seam carries
  for (int i = 2; i < 8; ++i) EXPECT_EQ(many[static_cast<size_t>(i)][10], 0.0f) << "outputs beyond the engine's two";
  EXPECT_EQ(many[9][10], 0.25f) << "channels beyond eight are not touched";
  coreProcess(core, wide, 1, 2, 64, 0);
  coreProcess(core, wide, 2, 2, 64, 0);
}

// The engines share one set of resources. The first destroy must leave it for the second engine,
// and the second must free it. An engine left alive by another test would break the last check.
TEST(BridgeLifetime, destroyTheLastDeletesTheSharedResources) {
  Core* a = createCore(0, 44100.0f);
  Core* b = createCore(0, 48000.0f);
  engineCommand(a, 0, 0, 0, nullptr);
  EXPECT_NE(SharedRes::getInstanceWithoutCreating(), nullptr);
  engineCommand(b, 0, 0, 0, nullptr);
  EXPECT_EQ(SharedRes::getInstanceWithoutCreating(), nullptr);
  // Creates the resources with no engine alive, so the null handle below has something to release.
  SharedRes::getInstance();
  engineCommand(nullptr, 0, 0, 0, nullptr);
  EXPECT_EQ(SharedRes::getInstanceWithoutCreating(), nullptr) << "a null handle still releases them";
}

TEST(BridgeFiles, saveWritesWholeFilesAndLoadReadsThem) {
  Core* core = createCore(0, 44100.0f);
  // createTempFile just picks an unused name, so the directory can be made under it.
  const juce::File dir = juce::File::createTempFile("bridge");
  ASSERT_TRUE(dir.createDirectory());
  const juce::String path = dir.getChildFile("p.xml").getFullPathName();
  const juce::String text = presetText();
  ASSERT_EQ(engineCommand(core, 13, 0, 0, text.toRawUTF8()), 1.0f);
  // Command 14 saves to a path and command 12 loads from one; both answer 1 on success and 0 on
  // failure.
  EXPECT_EQ(engineCommand(core, 14, 0, 0, path.toRawUTF8()), 1.0f);
  EXPECT_EQ(engineCommand(core, 12, 0, 0, path.toRawUTF8()), 1.0f);
  EXPECT_EQ(engineCommand(core, 6, 38, 0, nullptr), 0.0f);
  const juce::String missing = dir.getChildFile("no/dir/p.xml").getFullPathName();
  EXPECT_EQ(engineCommand(core, 14, 0, 0, missing.toRawUTF8()), 0.0f);
  EXPECT_EQ(engineCommand(core, 12, 0, 0, missing.toRawUTF8()), 0.0f);
  EXPECT_EQ(engineCommand(core, 14, 0, 0, "relative.xml"), 0.0f) << "only absolute paths name files";
  EXPECT_EQ(engineCommand(core, 12, 0, 0, nullptr), 0.0f);
  const juce::File bad = dir.getChildFile("bad.xml");
  ASSERT_TRUE(bad.replaceWithText("<preset format_version=\"6\">"));
  EXPECT_EQ(engineCommand(core, 12, 0, 0, bad.getFullPathName().toRawUTF8()), 0.0f);
  // The two files are p.xml and bad.xml. A temporary file left by a save would be a third.
  EXPECT_EQ(dir.getNumberOfChildFiles(juce::File::findFiles), 2) << "no temporary files left behind";
  dir.deleteRecursively();
  engineCommand(core, 0, 0, 0, nullptr);
}

TEST(BridgeTexts, presetsOutsideAnEngineAndTheirTexts) {
  Core* core = createCore(0, 44100.0f);
  const juce::String text = presetText();
  ASSERT_EQ(engineCommand(core, 13, 0, 0, text.toRawUTF8()), 1.0f);
  // The caller owns this preset and has to hand it back through releasePreset.
  Preset* p = presetFromText(text.toRawUTF8());
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(presetFromText("<preset/>"), nullptr);
  EXPECT_EQ(presetXfaderCount(p), 2);
  EXPECT_EQ(coreXfaderCount(core), 2);
  EXPECT_EQ(presetXfaderTargetCount(p, 0), 1);
  EXPECT_EQ(coreXfaderTargetCount(core, 5), -1);
  // The old text shows whether a call wrote anything: an empty result means an empty label was
  // copied, and "keep" means the buffer was left alone.
  char buf[8] = "keep";
  coreXfaderLabel(core, 0, buf, sizeof buf);
  EXPECT_STREQ(buf, "Shape");
  // A size of 3 leaves room for two characters and the terminator.
  coreXfaderLabel(core, 0, buf, 3);
  EXPECT_STREQ(buf, "Sh") << "cut to the size with its terminator";
  coreXfaderPositionLabel(core, 1, 1, buf, sizeof buf);
  EXPECT_STREQ(buf, "") << "an empty on label as stored";
  std::strcpy(buf, "keep");
  coreXfaderPositionLabel(core, 0, 1, buf, sizeof buf);
  EXPECT_STREQ(buf, "keep") << "a fader leaves the buffer";
  char name[32], value[32];
  coreTag(core, false, 2, name, value, sizeof name);
  EXPECT_STREQ(name, "Producer");
  char id[32] = "x";
  coreSlotEffectId(core, 0, 1, id, sizeof id);
  EXPECT_STREQ(id, "");
  coreSlotEffectId(core, 0, 0, id, sizeof id);
  EXPECT_STREQ(id, "TA_HARBECK_CASTRELL");
  float data[8196] = {};
  EXPECT_EQ(coreEqDisplayData(core, 3, data), -1) << "no TA_HARBECK_EQ2 slot";
  // Both presets come from the same text, so the one inside the engine and the one outside must
  // give the same load.
  EXPECT_FLOAT_EQ(coreLoadFactor(core), presetLoadFactor(p));
  releasePreset(p);
  releasePreset(nullptr);
  engineCommand(core, 0, 0, 0, nullptr);
}

TEST(BridgeDataFolder, theShellSetsTheEngineDataFolderThroughTheBridge) {
  engineSetDataFolder("/tmp/velmor-data");
  EXPECT_EQ(dspDataFolder(), "/tmp/velmor-data");
  // Null clears the folder, which also puts the setting back for tests that run later in this
  // process.
  engineSetDataFolder(nullptr);
  EXPECT_EQ(dspDataFolder(), "");
}

TEST_F(Bridge, aPreparedLayoutIsTheOneBlocksPlayIn) {
  Block b(512, 0.5f);
  // The block below still offers two channels, so the check shows that the prepared layout decides
  // how the engine plays, not the counts given to coreProcess.
  corePrepare(core, 48000.0f, 1, 1);
  coreProcess(core, b.ptr(), 2, 2, 512, 0);
  EXPECT_EQ(b.left, b.right) << "the second output repeats the prepared mono one";
  corePrepare(core, 48000.0f, 2, 2);
  // Silence on the right against sound on the left makes the two inputs differ, so equal outputs
  // would mean the engine still played in mono.
  b.right.assign(512, 0.0f);
  coreProcess(core, b.ptr(), 2, 2, 512, 0);
  EXPECT_NE(b.left, b.right) << "now both sides are the engine's own";
  corePrepare(nullptr, 48000.0f, 2, 2);
}
