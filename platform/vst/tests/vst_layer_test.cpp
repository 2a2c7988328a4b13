// Our VST 2 layer both ways round: a small plug-in on AudioEffectX, created through an
// entry by the host side, driven through its dispatcher and process entries.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/vst/audio_effect.h"
#include "platform/vst/vst_host.h"

namespace {

// Counts ProbeEffect destructor runs, so a test can observe that closing the plug-in deleted it.
int gDestroyed = 0;

// Plug-in under test: it doubles its input and records what the host sends, so a test can compare
// both ends of each call.
class ProbeEffect : public AudioEffectX {
 public:
  explicit ProbeEffect(audioMasterCallback master) : AudioEffectX(master, 1, 2) {
    setNumInputs(2);
    setNumOutputs(2);
    canProcessReplacing(true);
    programsAreChunks(true);
    setUniqueID(vstFourCC("Prob"));
    // inArr must already be null here, because allocation frees the old pointer first. Its member
    // initializer has run before this body starts.
    allocateArrangement(&inArr, 2);
    inArr->type = kSpeakerArrStereo;
  }
  ~ProbeEffect() override {
    deallocateArrangement(&inArr);
    ++gDestroyed;
  }
  void processReplacing(float** in, float** out, VstInt32 frames) override {
    for (VstInt32 c = 0; c < 2; ++c) {
      for (VstInt32 i = 0; i < frames; ++i) out[c][i] = 2.0f * in[c][i];
    }
  }
  // The mask folds an index onto the two stored values, so array access stays in bounds.
  void setParameter(VstInt32 index, float value) override { values[index & 1] = value; }
  float getParameter(VstInt32 index) override { return values[index & 1]; }
  // The name has 13 characters on purpose, to exceed the parameter limit and show the cut.
  void getParameterName(VstInt32, char* text) override { vst_strncpy(text, "AVeryLongName", kVstMaxParamStrLen); }
  bool getEffectName(char* text) override {
    vst_strncpy(text, "Probe", kVstMaxEffectNameLen);
    return true;
  }
  VstInt32 canDo(char* text) override { return std::strcmp(text, "bypass") == 0 ? 1 : -1; }
  void resume() override { ++resumes; }
  void suspend() override { ++suspends; }
  VstInt32 getChunk(void** data, bool) override {
    *data = chunk;
    // Five letters and the terminator. The caller receives a pointer into this object, so the data
    // is valid only while the plug-in lives.
    return 6;
  }
  VstInt32 setChunk(void* data, VstInt32 size, bool) override {
    // Copies by size, since the incoming bytes belong to the caller and need no terminator.
    received.assign(static_cast<char*>(data), static_cast<size_t>(size));
    return 1;
  }
  bool getSpeakerArrangement(VstSpeakerArrangement** in, VstSpeakerArrangement** out) override {
    *in = inArr;
    *out = inArr;
    return true;
  }
  void automate(float value) { setParameterAutomated(1, value); }
  std::string hostVendor() {
    char text[kVstMaxVendorStrLen + 1];
    getHostVendorString(text);
    return text;
  }
  VstTimeInfo* timeInfo() { return getTimeInfo(kVstTempoValid); }

  float values[2] = {0.0f, 0.0f};
  int resumes = 0;
  int suspends = 0;
  char chunk[6] = "state";
  std::string received;
  VstSpeakerArrangement* inArr = nullptr;
};

// Nobody keeps the ProbeEffect pointer; the object is owned through its record and goes away on
// effClose.
AEffect* probeEntry(audioMasterCallback master) { return (new ProbeEffect(master))->getAeffect(); }

// Valid only between a successful create and close, after which effect() is null.
ProbeEffect* probeOf(VstHostedPlugin& host) { return static_cast<ProbeEffect*>(host.effect()->object); }

TEST(VstLayer, hostCreatesPluginAndDispatchesOpcodes) {
  // The vendor name is 75 characters long, so the length check further down proves that it was cut
  // to the limit.
  VstHostedPlugin host({"A vendor name that is longer than the sixty-four characters a host may send", "p", 7});
  std::string error;
  ASSERT_TRUE(host.create(&probeEntry, &error)) << error;
  AEffect* e = host.effect();
  EXPECT_EQ(e->magic, kEffectMagic);
  EXPECT_EQ(e->uniqueID, vstFourCC("Prob"));
  EXPECT_EQ(e->flags & (effFlagsCanReplacing | effFlagsProgramChunks), effFlagsCanReplacing | effFlagsProgramChunks);
  EXPECT_EQ(host.effectName(), "Probe");
  EXPECT_EQ(host.parameterName(0), "AVeryLon") << "8 characters and a NUL";
  EXPECT_EQ(host.canDo("bypass"), 1);
  EXPECT_EQ(host.canDo("offline"), -1);

  host.start(48000.0, 256);
  EXPECT_EQ(probeOf(host)->resumes, 1);
  EXPECT_FLOAT_EQ(probeOf(host)->getSampleRate(), 48000.0f);
  EXPECT_EQ(probeOf(host)->getBlockSize(), 256);

  void* data = nullptr;
  // index 0 asks for the whole bank, and the plug-in stores its chunk address in data.
  EXPECT_EQ(host.dispatch(effGetChunk, 0, 0, &data), 6);
  EXPECT_STREQ(static_cast<char*>(data), "state");
  char incoming[] = "abc";
  // The value argument carries the byte count, so 3 leaves the terminator of "abc" out.
  EXPECT_EQ(host.dispatch(effSetChunk, 0, 3, incoming), 1);
  EXPECT_EQ(probeOf(host)->received, "abc");

  VstSpeakerArrangement* in = nullptr;
  VstSpeakerArrangement* out = nullptr;
  // The address for the input arrangement goes in value as an integer and the one for the output
  // in ptr. The returned block still belongs to the plug-in and must not be freed here.
  EXPECT_EQ(host.dispatch(effGetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(&in), &out), 1);
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(in->numChannels, 2);
  EXPECT_EQ(in->type, kSpeakerArrStereo);

  // The plug-in's requests reach this host's callback.
  EXPECT_EQ(probeOf(host)->hostVendor().size(), static_cast<size_t>(kVstMaxVendorStrLen));
  // Checks both effects of one automated change: the host's callback records index 1 and the
  // value, and the plug-in stores the same value itself.
  probeOf(host)->automate(0.625f);
  EXPECT_EQ(host.lastAutomatedIndex(), 1);
  EXPECT_FLOAT_EQ(host.lastAutomatedValue(), 0.625f);
  EXPECT_FLOAT_EQ(probeOf(host)->values[1], 0.625f);
  VstTimeInfo* info = probeOf(host)->timeInfo();
  // Comparing addresses shows that the plug-in gets the host's own time record, not a copy.
  ASSERT_EQ(info, &host.timeInfo());
  EXPECT_DOUBLE_EQ(info->sampleRate, 48000.0);
  EXPECT_TRUE(info->flags & kVstTempoValid);

  std::vector<float> l(64, 0.25f), r(64, -0.5f), ol(64), orr(64);
  float* ins[] = {l.data(), r.data()};
  float* outs[] = {ol.data(), orr.data()};
  // Doubling turns 0.25 into 0.5 and -0.5 into -1.0. Different inputs per channel would expose
  // swapped buffers, and the position must advance by the 64 frames.
  host.process(ins, outs, 64);
  EXPECT_FLOAT_EQ(ol[63], 0.5f);
  EXPECT_FLOAT_EQ(orr[0], -1.0f);
  EXPECT_DOUBLE_EQ(host.timeInfo().samplePos, 64.0);

  host.stop();
  EXPECT_EQ(probeOf(host)->suspends, 1);
  // Reset just before closing, so the count below covers this close alone.
  gDestroyed = 0;
  host.close();
  EXPECT_EQ(gDestroyed, 1) << "effClose deletes the plug-in object";
  EXPECT_EQ(host.effect(), nullptr);
}

AEffect* nullEntry(audioMasterCallback) { return nullptr; }

AEffect* badMagicEntry(audioMasterCallback) {
  // Static storage keeps the record alive after the return. Its zeroed fields leave the magic
  // number unset, which create must refuse.
  static AEffect record{};
  return &record;
}

TEST(VstLayer, createRefusesNoPluginAndWrongMagic) {
  // Both failures must look the same to the caller: false, an error text and no effect held.
  for (VstPluginMainProc entry : {&nullEntry, &badMagicEntry}) {
    VstHostedPlugin host;
    std::string error;
    EXPECT_FALSE(host.create(entry, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(host.effect(), nullptr);
  }
}

TEST(VstLayer, libraryLoadReportsMissingFileAndMissingEntry) {
  std::string error;
  EXPECT_EQ(VstLibrary::load("/nonexistent/plugin.so", &error), nullptr);
  EXPECT_FALSE(error.empty());
  error.clear();
  // Needs zlib installed: the library opens but has no plug-in entry, which exercises the second
  // failure and not the missing-file one.
  EXPECT_EQ(VstLibrary::load("libz.so.1", &error), nullptr);
  EXPECT_NE(error.find("no VSTPluginMain or main"), std::string::npos) << error;
}

TEST(VstLayer, textHelpersStayWithinTheirWidth) {
  // Each row exercises a branch at a width of 8: the cap of 6 decimals, the place lost to a minus
  // sign, fewer decimals for long integers, the exponent form and a value that is not a number.
  struct Case {
    float value;
    const char* expected;
  } cases[] = {{0.5f, "0.500000"}, {-0.25f, "-0.25000"}, {1234.5f, "1234.500"}, {0.0f, "0.000000"},
               {123456789.0f, "1.23e+08"}, {-123456789.0f, "-1.2e+08"}, {NAN, "nan"}};
  for (const Case& c : cases) {
    char text[kVstMaxParamStrLen + 1];
    AudioEffect::float2string(c.value, text, kVstMaxParamStrLen);
    EXPECT_STREQ(text, c.expected) << "value " << c.value;
  }
  char text[kVstMaxParamStrLen + 1];
  AudioEffect::dB2string(0.0f, text, kVstMaxParamStrLen);
  EXPECT_STREQ(text, "-oo");
  AudioEffect::dB2string(0.1f, text, kVstMaxParamStrLen);
  // The sign and two digits take three places and the point one, which leaves four decimals.
  EXPECT_STREQ(text, "-20.0000");
  char small[4];
  vst_strncpy(small, "abcdef", 3);
  EXPECT_STREQ(small, "abc");
  // small still holds "abc" from the call above, so an empty result proves that a null source
  // clears the old text.
  vst_strncpy(small, nullptr, 3);
  EXPECT_STREQ(small, "");
  char joined[6] = "ab";
  vst_strncat(joined, "cdefg", 5);
  EXPECT_STREQ(joined, "abcde");
}

TEST(VstLayer, arrangementsAreSizedAndCopiedByChannelCount) {
  // Built on the stack with no host callback, so it must not be closed through effClose, which
  // would delete it.
  ProbeEffect effect(nullptr);
  VstSpeakerArrangement* source = nullptr;
  ASSERT_TRUE(effect.allocateArrangement(&source, 6));
  // Differs from the user-defined type that allocation sets, so the check on the copy shows that
  // the type was carried over.
  source->type = 15;
  // Marks the last of six speakers, so the check on the copy fails if the loop stops early.
  std::strcpy(source->speakers[5].name, "Rs");
  VstSpeakerArrangement* copy = nullptr;
  ASSERT_TRUE(effect.matchArrangement(&copy, source));
  EXPECT_EQ(copy->numChannels, 6);
  EXPECT_EQ(copy->type, 15);
  EXPECT_STREQ(copy->speakers[5].name, "Rs");
  ASSERT_TRUE(effect.matchArrangement(&copy, effect.inArr));  // re-allocates for 2 channels
  EXPECT_EQ(copy->numChannels, 2);
  effect.deallocateArrangement(&source);
  effect.deallocateArrangement(&copy);
  // Releasing also nulls the caller's pointer, which makes a repeated release harmless because
  // freeing null does nothing.
  EXPECT_EQ(copy, nullptr);
}

}  // namespace
