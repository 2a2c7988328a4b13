// The AAX wrapper in this process, over a plug-in that records what it is sent: the
// description's nodes, initialisation per layout, parameters, chunk, render splitting,
// channels, bypass, MIDI both ways, time information, the emulated host's table and the
// GUI with its view container.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "platform/aax/aax_host.h"
#include "tests/support/alloc_counter.h"
#include "wrappers/aax/hrwaax.h"
#include "wrappers/aax/hrwaax_gui.h"
#include "wrappers/aax/velmor_description.h"
#include "wrappers/common/emulated_vst_host.h"
#include "wrappers/common/testing/fake_plugin.h"

using namespace wrappertest;

namespace {

constexpr AAX_CTypeID kVstc = aaxFourCC("vstc");
const char* const kIds[] = {"com.harbeck.Vlor.mono", "com.harbeck.Vlor.stereo", "com.harbeck.Vlor.monostereo"};
// Input and output stem per layout, in the same order as kIds, so one layout number picks both the
// effect and its channels.
const int32_t kStems[][2] = {{kAaxStemMono, kAaxStemMono}, {kAaxStemStereo, kAaxStemStereo}, {kAaxStemMono, kAaxStemStereo}};

// The factory, the fake's setup and logs and the node flags are globals, so every test starts and
// ends by resetting them. A test changes fakeSetup() before the describe() or make() that should
// see the change.
class Bridge : public ::testing::Test {
 protected:
  Bridge() {
    wrappers::setWrappedPluginFactory(&makeFakePlugin);
    fakeSetup() = FakeSetup{};
    fakeLogs().clear();
    resetFlags();
  }
  ~Bridge() override {
    // The instances go before the collections, since each was created from a descriptor that a
    // collection holds.
    hosts.clear();
    collections.clear();
    wrappers::setWrappedPluginFactory(nullptr);
    resetFlags();
  }
  static void resetFlags() {
    aaxNodeFlags().midiInput = false;
    aaxNodeFlags().midiOutput = false;
    aaxNodeFlags().transport = false;
  }
  // Describes with the plug-in set up so far (the scratch plug-in is the first log).
  AAX_CCollection& describe(AAX_Result* result = nullptr) {
    // Held by pointer so that a collection stays where it is when the vector grows and references
    // returned earlier stay valid.
    collections.push_back(std::make_unique<AAX_CCollection>());
    const AAX_Result r = GetEffectDescriptions(collections.back().get());
    if (result) *result = r;
    return *collections.back();
  }
  // An instance of layout 0 (mono), 1 (stereo) or 2 (mono in / stereo out), or of other stems.
  AaxHostInstance& make(int layout = 1, int32_t in = 0, int32_t out = 0) {
    // Describes only if nothing has been described yet. A later make() reuses the newest
    // collection, so a change to fakeSetup() in between reaches the new plug-in but not the
    // described nodes and stems.
    AAX_CCollection& c = collections.empty() ? describe() : *collections.back();
    const AAX_CEffectDescriptor* e = c.effect(kIds[layout]);
    EXPECT_NE(e, nullptr);
    // An in or out of 0 stands for the layout's own stem; other values let a test give the
    // instance a wider host format than the effect was described with.
    hosts.push_back(AaxHostInstance::create(*e, in ? in : kStems[layout][0], out ? out : kStems[layout][1], 48000.0));
    EXPECT_NE(hosts.back(), nullptr);
    return *hosts.back();
  }
  static HRWAAX& wrapper(AaxHostInstance& h) { return dynamic_cast<HRWAAX&>(h.parameters()); }
  // Calls the host callback the way the plug-in would, passing its own AEffect, through which the
  // callback finds the wrapper that owns it.
  static VstIntPtr ask(AaxHostInstance& h, VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0,
                       void* ptr = nullptr, float opt = 0.0f) {
    return wrappers::emulatedHostCallback(wrapper(h).effect(), opcode, index, value, ptr, opt);
  }
  // The log of the plug-in made last. The next make() moves it on to the new instance, so a test
  // that still needs the older log must take a reference before that.
  FakeLog& log() { return *fakeLogs().back(); }

  std::vector<std::unique_ptr<AAX_CCollection>> collections;
  std::vector<std::unique_ptr<AaxHostInstance>> hosts;
};

// Channel buffers a render passes, filled with a marker per channel.
struct Io {
  // Input channel c holds 0.1 * (c + 1), so a copied channel can be told from its neighbour.
  // Outputs start at 9.0: a 9.0 after a render means nobody wrote there, a 0.0 means the wrapper
  // cleared it. The pointer lists refer to this object's own vectors, so a copy of an Io would
  // still point at the first one's samples.
  Io(int ins, int outs, int frames) {
    for (int c = 0; c < ins; ++c) in.emplace_back(static_cast<size_t>(frames), 0.1f * static_cast<float>(c + 1));
    for (int c = 0; c < outs; ++c) out.emplace_back(static_cast<size_t>(frames), 9.0f);
    for (auto& v : in) inP.push_back(v.data());
    for (auto& v : out) outP.push_back(v.data());
  }
  std::vector<std::vector<float>> in, out;
  std::vector<float*> inP, outP;
};

}  // namespace

// ---------------------------------------------------------------------------- description

TEST_F(Bridge, theNodesFollowThePluginsCapabilities) {
  // The second case shows that sending MIDI adds an output node without turning the effect into an
  // instrument; only the instrument case changes the category.
  struct Case {
    bool instrument, sends;
    bool midiIn, midiOut;
    uint32_t category;
  } cases[] = {{false, false, false, false, kAaxCategoryEffect},
               {false, true, false, true, kAaxCategoryEffect},
               {true, false, true, false, kAaxCategoryInstrument}};
  for (const Case& k : cases) {
    // Without this the midiOutput flag of the second case could still be set in the third, which
    // expects it to be false.
    resetFlags();
    fakeSetup().instrument = k.instrument;
    fakeSetup().sendsMidi = k.sends;
    AAX_Result r = -1;
    AAX_CCollection& c = describe(&r);
    EXPECT_EQ(r, kAaxSuccess);
    EXPECT_TRUE(fakeLogs().back()->closed);  // the scratch plug-in went again
    EXPECT_EQ(fakeLogs().back()->hostVendor, "");  // and no owner answered it
    ASSERT_EQ(c.effects().size(), 3u);
    const AAX_CComponentDescriptor& comp = *c.effects()[1].descriptor->components()[0];
    EXPECT_EQ(c.effects()[1].descriptor->categories()[0], k.category);
    // Fields 4 and 5 are the places of the MIDI input and output. They can be read in each case,
    // and an absent node shows as a field of another kind.
    EXPECT_EQ(comp.field(4).kind == AaxFieldKind::kMidiNode, k.midiIn);
    EXPECT_EQ(comp.field(5).kind == AaxFieldKind::kMidiNode, k.midiOut);
    if (k.midiIn) {
      EXPECT_EQ(comp.field(4).name, "Velmor");
      EXPECT_EQ(comp.field(4).channelMask, 1u);
    }
    if (k.midiOut) {
      EXPECT_EQ(comp.field(5).name, "Velmor out");
      EXPECT_EQ(comp.field(5).channelMask, 1u);
    }
    EXPECT_EQ(aaxNodeFlags().midiInput.load(), k.midiIn);
    EXPECT_EQ(aaxNodeFlags().midiOutput.load(), k.midiOut);
    EXPECT_TRUE(aaxNodeFlags().transport.load());
  }
}

TEST_F(Bridge, anInstrumentWithMoreOutputsGetsAuxiliaryStems) {
  fakeSetup().instrument = true;
  fakeSetup().outputs = 6;
  AAX_CCollection& c = describe();
  // Outputs 2 to 5 (the fake's pins beyond the first report no stereo): four mono stems.
  const AAX_CComponentDescriptor& stereo = *c.effects()[1].descriptor->components()[0];
  EXPECT_EQ(stereo.auxOutputStems().size(), 4u);
  const AAX_CComponentDescriptor& mono = *c.effects()[0].descriptor->components()[0];
  // The mono layout's main stem uses one of the six outputs, which leaves 6 - 1 = 5; the stereo
  // one uses two and leaves 4.
  EXPECT_EQ(mono.auxOutputStems().size(), 5u);
}

namespace {
// Fails at the first descriptor, so the description has to give up after its scratch plug-in
// already exists.
class RefusingCollection : public AAX_CCollection {
 public:
  AAX_CEffectDescriptor* NewDescriptor() override { return nullptr; }
};
}  // namespace

TEST_F(Bridge, aCollectionThatMakesNoDescriptorEndsTheDescription) {
  RefusingCollection c;
  EXPECT_EQ(GetEffectDescriptions(&c), kAaxErrNullObject);
  EXPECT_TRUE(c.effects().empty());
  // The early return must still close the scratch plug-in.
  EXPECT_TRUE(fakeLogs().back()->closed);
}

// ---------------------------------------------------------------------------- initialisation

TEST_F(Bridge, initialisationOpensTheBypassQueryArrangementsRateBlockAndResume) {
  // Stereo in and out is the one layout here for which no speaker arrangement is sent. The two
  // others must announce theirs, with type and channel count.
  struct Case {
    int layout;
    int32_t in[2], out[2];  // type, channels; -9: none sent
  } cases[] = {{0, {kSpeakerArrMono, 1}, {kSpeakerArrMono, 1}},
               {1, {-9, -9}, {-9, -9}},
               {2, {kSpeakerArrMono, 1}, {kSpeakerArrStereo, 2}}};
  for (const Case& k : cases) {
    fakeSetup().latency = 77;
    AaxHostInstance& h = make(k.layout);
    FakeLog& l = log();
    EXPECT_EQ(l.arrangementIn[0], k.in[0]) << k.layout;
    EXPECT_EQ(l.arrangementIn[1], k.in[1]);
    EXPECT_EQ(l.arrangementOut[0], k.out[0]);
    EXPECT_EQ(l.arrangementOut[1], k.out[1]);
    if (k.in[0] != -9) {
      EXPECT_TRUE(l.arrangementZeroed);
    }
    // Name and can-do queries are filtered out, so their number and place are left open. The
    // remaining opcodes must match the expected list exactly, including its order.
    std::vector<VstInt32> order;
    for (const Call& c : l.dispatched)
      if (c.opcode != effGetParamName && c.opcode != effCanDo) order.push_back(c.opcode);
    // The arrangement, sample rate and block size all have to come before effMainsChanged with
    // value 1, because a VST plug-in prepares its processing for these settings when it is
    // resumed.
    std::vector<VstInt32> expected = {effOpen};
    if (k.in[0] != -9) expected.push_back(effSetSpeakerArrangement);
    expected.insert(expected.end(), {effSetSampleRate, effSetBlockSize, effMainsChanged});
    EXPECT_EQ(order, expected) << k.layout;
    for (const Call& c : l.dispatched) {
      if (c.opcode == effSetSampleRate) {
        EXPECT_EQ(c.opt, 48000.0f);
      } else if (c.opcode == effSetBlockSize) {
        // This is kMaxPluginBlock, a promise to the plug-in that no processReplacing call will be
        // longer. The splitting of long contexts keeps that promise.
        EXPECT_EQ(c.value, 1024);
      } else if (c.opcode == effMainsChanged) {
        EXPECT_EQ(c.value, 1);
      }
    }
    EXPECT_EQ(h.controller().latency, 77);
    // The plug-in asked for its host while made: the emulated host answered.
    EXPECT_EQ(l.hostVersion, 2200);
    EXPECT_EQ(l.hostVendor, "Avid");
    EXPECT_EQ(l.hostProduct, "ProTools");
    // The owner link is the effect's own; the module's current owner is gone (F15).
    EXPECT_EQ(wrapper(h).effect()->resvd1, reinterpret_cast<VstIntPtr>(static_cast<wrappers::EmulatedHostOwner*>(&wrapper(h))));
    EXPECT_EQ(wrappers::currentEmulatedHostOwner(), nullptr);
  }
}

TEST_F(Bridge, parametersStartAtThePluginsValuesAndUpdatesReachItsParameters) {
  fakeSetup().values[0] = 0.1f;
  fakeSetup().values[3] = 0.9f;
  AaxHostInstance& h = make();
  EXPECT_NEAR(h.parameters().ParameterByID("sld3")->GetNormalizedDefault(), 0.1, 1e-6);
  EXPECT_NEAR(h.parameters().ParameterByID("sld4")->GetNormalizedDefault(), 0.9, 1e-6);
  // Drops what initialisation may have sent, so that the comparison below sees the three updates
  // alone.
  log().parameters.clear();
  EXPECT_EQ(h.parameters().UpdateParameterNormalizedValue("sld2", 0.25, 0), kAaxSuccess);
  EXPECT_EQ(h.parameters().UpdateParameterNormalizedValue("", 1.0, 0), kAaxSuccess);
  EXPECT_EQ(h.parameters().UpdateParameterNormalizedValue("sld9", 1.0, 0), kAaxErrInvalidParameterId);
  // A single entry: the bypass update succeeds without reaching a plug-in parameter, and the
  // unknown identifier is refused before it gets there. It also shows that sld2 is VST parameter
  // 1.
  EXPECT_EQ(log().parameters, (std::vector<std::pair<VstInt32, float>>{{1, 0.25f}}));
  // The identifiers both ways.
  HRWAAX_Velmor v;
  for (const char* id : {"sld5", "", "sl", "pm01", "MasterBypassID"}) EXPECT_EQ(v.parameterIndexFromId(id), -1) << id;
  // The digit in an identifier is not the VST index. Taken together, this test pairs index 0 with
  // sld3, 1 with sld2, 2 with sld1 and 3 with sld4, so sessions depend on the table and not on
  // arithmetic.
  EXPECT_EQ(v.parameterIndexFromId("sld1"), 2);
  // Index 4 is one past the four parameters. The identifier buffer starts as "x", so the check
  // notices if it is left untouched, while the name has to survive unchanged.
  char id[32] = "x", name[64] = "Shape1";
  v.parameterIdFromIndex(id, 4, name);
  EXPECT_STREQ(id, "");
  EXPECT_STREQ(name, "Shape1");
}

// The base class builds identifiers from the index, padded to two digits: 7 gives pm07 and 123
// gives pm123. Reading back accepts pm07 and pm99 but refuses pm100, so the two directions match
// only for indices below 100. No plug-in is needed, as EffectInit is never called.
TEST(HrwaaxDefaults, numberTheParametersPm) {
  struct Probe : HRWAAX {};
  Probe p;
  char id[32] = {}, name[64] = "n";
  p.parameterIdFromIndex(id, 7, name);
  EXPECT_STREQ(id, "pm07");
  p.parameterIdFromIndex(id, 123, name);
  EXPECT_STREQ(id, "pm123");
  EXPECT_EQ(p.parameterIndexFromId("pm07"), 7);
  EXPECT_EQ(p.parameterIndexFromId("pm99"), 99);
  for (const char* bad : {"pm100", "pm", "pmx", "pm1x", "sld3"}) EXPECT_EQ(p.parameterIndexFromId(bad), -1) << bad;
}

// ---------------------------------------------------------------------------- chunk

namespace {
// A chunk with its data area behind the header. The uint64_t storage keeps the header aligned, and
// the 2 added words cover the rounding of the division and leave more than 8 spare bytes. fSize
// means the room offered when GetChunk fills the chunk, and the byte count when SetChunk or a
// comparison reads it.
struct HostChunk {
  explicit HostChunk(int32_t room, const std::string& bytes = {}) : storage((kAaxChunkHeaderSize + room + bytes.size()) / 8 + 2, 0) {
    chunk()->fSize = bytes.empty() ? room : static_cast<int32_t>(bytes.size());
    chunk()->fChunkID = kVstc;
    std::memcpy(chunk()->fData, bytes.data(), bytes.size());
  }
  AAX_SPlugInChunk* chunk() { return reinterpret_cast<AAX_SPlugInChunk*>(storage.data()); }
  std::string data() { return std::string(chunk()->fData, static_cast<size_t>(std::max(chunk()->fSize, 0))); }
  std::vector<uint64_t> storage;
};
}  // namespace

TEST_F(Bridge, theChunkIsThePluginsBytesAndBadRequestsAreRefused) {
  // Eleven bytes, the last one a null. A path that measured the state as a C string would lose
  // that byte and fail the size check.
  const std::string state = std::string("state text", 10) + '\0';
  AaxHostInstance& h = make();
  AAX_CEffectParameters& p = h.parameters();
  AAX_CTypeID id = 0;
  EXPECT_EQ(p.GetChunkIDFromIndex(0, &id), kAaxSuccess);
  EXPECT_EQ(id, kVstc);
  EXPECT_EQ(p.GetChunkIDFromIndex(1, &id), kAaxErrInvalidChunkIndex);
  int32_t n = 0;
  EXPECT_EQ(p.GetNumberOfChunks(&n), kAaxSuccess);
  EXPECT_EQ(n, 1);
  uint32_t size = 0;
  EXPECT_EQ(p.GetChunkSize(kVstc, &size), kAaxSuccess);
  EXPECT_EQ(size, state.size());
  // Room for exactly the reported size has to be enough.
  HostChunk exact(static_cast<int32_t>(size));
  EXPECT_EQ(p.GetChunk(kVstc, exact.chunk()), kAaxSuccess);
  EXPECT_EQ(exact.data(), state);
  // Without a size request first: a fresh chunk, not a stale pointer (F14).
  const int before = log().count(effGetChunk);
  HostChunk again(64);
  EXPECT_EQ(p.GetChunk(kVstc, again.chunk()), kAaxSuccess);
  EXPECT_EQ(again.data(), state);
  // GetChunk asked the plug-in once more by itself, instead of relying on the pointer kept from
  // the size request.
  EXPECT_EQ(log().count(effGetChunk), before + 1);
  // Too little room: an error with the size needed, nothing written past the room.
  HostChunk small(4);
  // Eight bytes are marked although only 4 are offered; the spare words of HostChunk make that
  // legal. All eight must survive, so not even the part that would have fitted is copied.
  std::memset(small.chunk()->fData, 'x', 8);
  EXPECT_EQ(p.GetChunk(kVstc, small.chunk()), kAaxErrChunkTooLarge);
  EXPECT_EQ(small.chunk()->fSize, static_cast<int32_t>(state.size()));
  EXPECT_EQ(std::string(small.chunk()->fData, 8), "xxxxxxxx");
  // Other ids go to the base.
  EXPECT_EQ(p.GetChunkSize(aaxFourCC("abcd"), &size), kAaxErrInvalidChunkId);

  // The explicit length of 4 keeps the null inside the data.
  HostChunk incoming(0, std::string("new\0", 4));
  EXPECT_EQ(p.SetChunk(kVstc, incoming.chunk()), kAaxSuccess);
  EXPECT_EQ(log().chunkReceived, std::string("new\0", 4));
  HostChunk empty(0);
  EXPECT_EQ(p.SetChunk(kVstc, empty.chunk()), kAaxSuccess);
  // A chunk of no bytes is still handed on. The received bytes alone could not show that, so the
  // flag is checked as well.
  EXPECT_TRUE(log().chunkSet);
  EXPECT_EQ(log().chunkReceived, "");
  const int sets = log().count(effSetChunk);
  HostChunk negative(0);
  // The size has to be refused before the plug-in is called, hence the unchanged count below.
  negative.chunk()->fSize = -5;
  EXPECT_EQ(p.SetChunk(kVstc, negative.chunk()), kAaxErrInvalidArgument);
  EXPECT_EQ(log().count(effSetChunk), sets);

  // The flag starts false and is true before the last comparison, so each result must really be
  // written.
  bool equal = false;
  HostChunk same(0, state);
  EXPECT_EQ(p.CompareActiveChunk(same.chunk(), &equal), kAaxSuccess);
  EXPECT_TRUE(equal);
  // The first 5 of the 11 bytes match, so this fails if a comparison stops at the shorter length.
  HostChunk shorter(0, state.substr(0, 5));
  EXPECT_EQ(p.CompareActiveChunk(shorter.chunk(), &equal), kAaxSuccess);
  EXPECT_FALSE(equal);
}

// ---------------------------------------------------------------------------- render

TEST_F(Bridge, longContextsAreSplitIntoThePluginsBlockLimit) {
  // The cases sit at the edges of the 1024 limit: 1024 frames need one call, 1025 need a second
  // one for a single frame, and 2500 give 1024 + 1024 + 452. A context of 0 frames makes no call.
  struct Case {
    int32_t frames;
    std::vector<VstInt32> calls;
  } cases[] = {{0, {}}, {1, {1}}, {1024, {1024}}, {1025, {1024, 1}}, {2500, {1024, 1024, 452}}};
  AaxHostInstance& h = make();
  for (const Case& k : cases) {
    log().renders.clear();
    // At least one frame is allocated, so that the channel pointers are real in the case of 0
    // frames too.
    Io io(2, 2, std::max(k.frames, 1));
    h.render(io.inP.data(), io.outP.data(), k.frames);
    EXPECT_EQ(log().renders, k.calls) << k.frames;
    if (!k.calls.empty()) {
      // Where the last call must start: for 2500 frames 2500 - 452 = 2048. The pointers have to
      // move on with each block, otherwise the plug-in would write the first block again.
      const size_t last = static_cast<size_t>(k.frames - k.calls.back());
      EXPECT_EQ(log().lastInputs[1], io.inP[1] + last) << k.frames;
      EXPECT_EQ(log().lastOutputs[0], io.outP[0] + last);
      // The two channels are followed by a null pointer that ends the list.
      EXPECT_EQ(log().lastInputs[2], nullptr);
    }
  }
}

TEST_F(Bridge, channelsArePassedUpToThirtyTwoAndHostChannelsWithoutAnOutputAreCleared) {
  {
    AaxHostInstance& h = make(1, 40, 40);
    Io io(40, 40, 16);
    h.render(io.inP.data(), io.outP.data(), 16);
    for (int c = 0; c < 32; ++c) EXPECT_EQ(log().lastInputs[c], io.inP[static_cast<size_t>(c)]) << c;
    EXPECT_EQ(log().lastOutputs[1], io.outP[1]);
    EXPECT_EQ(log().lastOutputs[2], nullptr);  // the effect has two outputs
    // Clearing runs over all 40 host channels, including 32 to 39, which are beyond what is passed
    // to the plug-in.
    for (int c = 2; c < 40; ++c) EXPECT_EQ(io.out[static_cast<size_t>(c)][15], 0.0f) << c;
    EXPECT_EQ(io.out[1][0], 9.0f);  // the plug-in's own channel is its to write
  }
  {
    // Mono in, stereo out over the effect's two outputs: nothing cleared.
    AaxHostInstance& h = make(2);
    Io io(1, 2, 16);
    h.render(io.inP.data(), io.outP.data(), 16);
    EXPECT_EQ(io.out[1][0], 9.0f);
    EXPECT_EQ(log().lastInputs[1], nullptr);
  }
  {
    // A stereo host over an effect of one output: host output 2 is cleared.
    fakeSetup().outputs = 1;
    // The descriptions made for the first block are reused here; the single output belongs to the
    // new plug-in only.
    AaxHostInstance& h = make(1);
    Io io(2, 2, 16);
    h.render(io.inP.data(), io.outP.data(), 16);
    EXPECT_EQ(io.out[0][0], 9.0f);
    EXPECT_EQ(io.out[1][0], 0.0f);
    EXPECT_EQ(log().lastOutputs[1], nullptr);
  }
}

TEST_F(Bridge, bypassReachesThePluginOnlyOnChangeAndFromTheFirstBlockWhenTheHostStartsBypassed) {
  fakeSetup().bypassCapability = 1;
  AaxHostInstance& h = make();
  // Looks up log() on each call, so once b exists it counts b's calls and no longer h's.
  auto bypassCalls = [&] {
    std::vector<VstIntPtr> v;
    for (const Call& c : log().dispatched)
      if (c.opcode == effSetBypass) v.push_back(c.value);
    return v;
  };
  Io io(2, 2, 32);
  h.render(io.inP.data(), io.outP.data(), 32);
  EXPECT_TRUE(bypassCalls().empty());
  h.parameters().UpdateParameterNormalizedValue("", 1.0, 0);
  // Three bypassed renders must produce one effSetBypass, because the wrapper compares with the
  // state it sent last.
  for (int i = 0; i < 3; ++i) h.render(io.inP.data(), io.outP.data(), 32);
  h.parameters().UpdateParameterNormalizedValue("", 0.0, 0);
  h.render(io.inP.data(), io.outP.data(), 32);
  EXPECT_EQ(bypassCalls(), (std::vector<VstIntPtr>{1, 0}));
  EXPECT_EQ(io.out[0][0], 9.0f);  // a plug-in that bypasses itself writes its own output

  AaxHostInstance& b = make();
  // Set before the first render. The remembered state starts as not bypassed, so the first block
  // already counts as a change.
  b.parameters().UpdateParameterNormalizedValue("", 1.0, 0);
  b.render(io.inP.data(), io.outP.data(), 32);
  EXPECT_EQ(bypassCalls(), (std::vector<VstIntPtr>{1}));
}

TEST_F(Bridge, aPluginThatCannotBypassIsCopiedOrClearedOverTheWholeBlock) {
  struct Case {
    int layout;
    float out0, out1;
  } cases[] = {{1, 0.1f, 0.2f},   // stereo: each input into its output
               {0, 0.1f, -1.0f},  // mono over the effect's two outputs: cleared
               {2, 0.0f, 0.0f}};  // mono in, stereo out: cleared
  for (const Case& k : cases) {
    AaxHostInstance& h = make(k.layout);
    // The default setup claims no bypass of its own, which is what makes the wrapper do the work
    // here.
    ASSERT_FALSE(wrapper(h).pluginHandlesBypass());
    h.parameters().UpdateParameterNormalizedValue("", 1.0, 0);
    const int ins = aaxStemChannelCount(kStems[k.layout][0]), outs = aaxStemChannelCount(kStems[k.layout][1]);
    Io io(ins, outs, 2500);
    h.render(io.inP.data(), io.outP.data(), 2500);
    // A plug-in that does not claim bypass never gets the opcode.
    EXPECT_EQ(log().count(effSetBypass), 0);
    // With blocks of 1024, frame 0 lies in the first, 1500 in the second and 2499 is the last
    // frame of the third. Work limited to one block would leave a 9.0 in a later one.
    for (size_t i : {size_t{0}, size_t{1500}, size_t{2499}}) {
      EXPECT_EQ(io.out[0][i], k.layout == 0 ? 0.0f : k.out0) << k.layout << " " << i;
      if (outs > 1) {
        EXPECT_EQ(io.out[1][i], k.out1) << k.layout << " " << i;
      }
    }
  }
}

TEST_F(Bridge, midiInReachesThePluginOnlyAsChannelMessagesAndNotWhenBypassed) {
  fakeSetup().instrument = true;
  describe();
  AaxHostInstance& h = make();
  // The status bytes probe the range 0x80 to 0xEF: 0x90 and 0xEF are channel messages, 0xF8 and
  // 0xF0 are system messages, and 0x3C is a data byte without a status.
  h.midiInput().incoming = {{0, 3, {0x90, 60, 100, 0}, false},
                            {5, 1, {0xF8, 0, 0, 0}, false},
                            {6, 2, {0x3C, 64, 0, 0}, false},
                            {7, 3, {0xEF, 1, 2, 0}, false},
                            {9, 3, {0xF0, 1, 2, 0}, false}};
  Io io(2, 2, 32);
  h.render(io.inP.data(), io.outP.data(), 32);
  // The fourth number is the packet's timestamp, handed on as the offset into the block: 0xEF came
  // at 7 and arrives with 7.
  EXPECT_EQ(log().midi, (std::vector<std::vector<int>>{{0x90, 60, 100, 0}, {0xEF, 1, 2, 7}}));
  h.parameters().UpdateParameterNormalizedValue("", 1.0, 0);
  h.render(io.inP.data(), io.outP.data(), 32);
  EXPECT_EQ(log().midi.size(), 2u);
}

TEST_F(Bridge, midiOutIsPostedDuringUnbypassedRendersAndStopsAtARefusal) {
  fakeSetup().sendsMidi = true;
  fakeSetup().midiToSend = {{0x90, 60, 100, 3}, {0x80, 60, 0, 9}, {0xB0, 7, 90, 12}};
  describe();
  AaxHostInstance& h = make();
  Io io(2, 2, 32);
  h.render(io.inP.data(), io.outP.data(), 32);
  ASSERT_EQ(h.midiOutput().posted.size(), 3u);
  const AAX_CMidiPacket& p = h.midiOutput().posted[1];
  // The event's own frame offset becomes the timestamp of the packet.
  EXPECT_EQ(p.mTimestamp, 9u);
  EXPECT_EQ(p.mLength, 3u);
  EXPECT_EQ(p.mData[0], 0x80);
  EXPECT_EQ(p.mData[1], 60);
  EXPECT_FALSE(p.mIsImmediate);
  // Three packets are already there, so the node takes one more and refuses the next: 3 + 1 = 4.
  h.midiOutput().acceptAtMost = 4;
  h.render(io.inP.data(), io.outP.data(), 32);
  EXPECT_EQ(h.midiOutput().posted.size(), 4u);
  // Outside a render, and in bypassed renders, the plug-in's MIDI has no node.
  h.midiOutput().acceptAtMost = 100;
  // The node has room for 100 again, so an event that reached it now would show up as a fifth
  // packet.
  VstEventsBlock<1> list{};
  VstMidiEvent e{};
  e.type = kVstMidiType;
  list.numEvents = 1;
  list.events[0] = reinterpret_cast<VstEvent*>(&e);
  ask(h, audioMasterProcessEvents, 0, 0, list.asEvents());
  h.parameters().UpdateParameterNormalizedValue("", 1.0, 0);
  h.render(io.inP.data(), io.outP.data(), 32);
  EXPECT_EQ(h.midiOutput().posted.size(), 4u);
}

TEST_F(Bridge, timeInformationComesFromTheLastRendersTransport) {
  AaxHostInstance& h = make();
  VstTimeInfo* before = reinterpret_cast<VstTimeInfo*>(ask(h, audioMasterGetTime, 0, 0x600));
  // The plug-in gets the address of the wrapper's own record, so a later request overwrites what
  // an earlier one returned.
  ASSERT_EQ(before, &wrapper(h).timeInfoRecord());
  EXPECT_EQ(before->flags, 0);  // no transport yet: the record as it was
  // This render only hands over the transport. The values set below are read when the plug-in
  // asks, not when it renders.
  Io io(2, 2, 32);
  h.render(io.inP.data(), io.outP.data(), 32);
  AaxHostTransport& t = h.transport();
  t.playing = true;
  // Tempo counts transport beats. A beat of 480000 ticks is half of the 960000 in a quarter note,
  // so 100 beats per minute become 50 quarter notes per minute.
  t.tempo = 100.0;
  t.ticksPerBeat = 480000;  // an eighth-note beat
  t.location = 44100;
  // Positions are divided by 960000 ticks, which gives 9 quarter notes here and 4 and 8 for the
  // loop.
  t.tick = 960000 * 9;
  t.looping = true;
  t.loopStart = 960000 * 4;
  t.loopEnd = 960000 * 8;
  t.numerator = 6;
  t.denominator = 8;
  // Beats count from 1, so beat 3 of a 6/8 bar has two eighths behind it, 2 * 4 / 8 = 1 quarter
  // note. The 240000 ticks add 0.25, and the bar therefore started at 9 - 1.25 = 7.75.
  t.beats = 3;
  t.displayTicks = 240000;
  const VstInt32 all = kVstTempoValid | kVstPpqPosValid | kVstBarsValid | kVstCyclePosValid | kVstTimeSigValid;
  VstTimeInfo* info = reinterpret_cast<VstTimeInfo*>(ask(h, audioMasterGetTime, 0, all));
  EXPECT_EQ(info->flags, kVstTransportPlaying | kVstTransportCycleActive | all);
  EXPECT_DOUBLE_EQ(info->tempo, 50.0);
  EXPECT_DOUBLE_EQ(info->samplePos, 44100.0);
  EXPECT_DOUBLE_EQ(info->ppqPos, 9.0);
  EXPECT_DOUBLE_EQ(info->cycleStartPos, 4.0);
  EXPECT_DOUBLE_EQ(info->cycleEndPos, 8.0);
  EXPECT_EQ(info->timeSigNumerator, 6);
  EXPECT_EQ(info->timeSigDenominator, 8);
  EXPECT_DOUBLE_EQ(info->barStartPos, 9.0 - (2 * 4.0 / 8 + 0.25));
  // Both musical queries have to use the sample location just read, so that all fields describe
  // the same moment.
  EXPECT_EQ(t.tickQueriedAt, 44100);
  EXPECT_EQ(t.barBeatQueriedAt, 44100);
  // Failing queries leave their fields at 0 and their flags clear; stopped: no bar start.
  t.playing = false;
  t.tempoOk = false;
  t.locationOk = false;
  t.loopOk = false;
  info = reinterpret_cast<VstTimeInfo*>(ask(h, audioMasterGetTime, 0, all));
  EXPECT_EQ(info->flags, kVstTimeSigValid);
  EXPECT_EQ(info->tempo, 0.0);
  EXPECT_EQ(info->samplePos, 0.0);
  EXPECT_EQ(info->ppqPos, 0.0);
  EXPECT_EQ(info->cycleEndPos, 0.0);
}

// ---------------------------------------------------------------------------- emulated host

TEST_F(Bridge, theEmulatedHostAnswersAsAnAaxHost) {
  fakeSetup().latency = 5;
  AaxHostInstance& h = make();
  EXPECT_EQ(ask(h, audioMasterVersion), 2200);
  char text[80];
  // The filler shows how far a string copy writes. Only the text and its null may change, as the x
  // bytes compared after them prove.
  std::memset(text, 'x', sizeof(text));
  EXPECT_EQ(ask(h, audioMasterGetVendorString, 0, 0, text), 0);
  EXPECT_EQ(std::memcmp(text, "Avid\0xx", 7), 0);
  std::memset(text, 'x', sizeof(text));
  EXPECT_EQ(ask(h, audioMasterGetProductString, 0, 0, text), 0);
  EXPECT_EQ(std::memcmp(text, "ProTools\0x", 10), 0);
  EXPECT_EQ(ask(h, audioMasterCanDo, 0, 0, text), 0);
  EXPECT_EQ(ask(h, audioMasterIdle), 0);

  h.controller().automation.clear();
  log().parameters.clear();
  // These are the nearest indices outside the four parameters, and nothing about them may reach
  // the controller.
  for (VstInt32 bad : {-1, 4}) {
    EXPECT_EQ(ask(h, audioMasterAutomate, bad, 0, nullptr, 0.5f), 0);
    ask(h, audioMasterBeginEdit, bad);
    ask(h, audioMasterEndEdit, bad);
  }
  EXPECT_TRUE(h.controller().automation.empty());
  ask(h, audioMasterBeginEdit, 1);
  ask(h, audioMasterAutomate, 1, 0, nullptr, 0.3f);
  ask(h, audioMasterEndEdit, 1);
  ASSERT_EQ(h.controller().automation.size(), 3u);
  // The kinds t, s and r must come in this order: the edit begins, the value is set, the edit
  // ends. Index 1 goes out as sld2.
  EXPECT_EQ(h.controller().automation[0].kind, 't');
  EXPECT_EQ(h.controller().automation[0].id, "sld2");
  EXPECT_EQ(h.controller().automation[1].kind, 's');
  EXPECT_NEAR(h.controller().automation[1].value, 0.3, 1e-6);
  EXPECT_EQ(h.controller().automation[2].kind, 'r');
  // The change must also land in the AAX parameter, so that host and plug-in agree afterwards.
  EXPECT_NEAR(h.parameters().ParameterByID("sld2")->GetNormalizedValue(), 0.3, 1e-6);

  // The plug-in changes its delay while running. The host learns of it only because the
  // audioMasterIOChanged call makes the wrapper report the latency again, 64 in place of 5.
  wrapper(h).effect()->initialDelay = 64;
  EXPECT_EQ(ask(h, audioMasterIOChanged), 0);
  EXPECT_EQ(h.controller().latency, 64);
  // An effect no owner holds gets 0 for everything.
  AEffect stranger{};
  EXPECT_EQ(wrappers::emulatedHostCallback(&stranger, audioMasterVersion, 0, 0, nullptr, 0.0f), 0);
}

// ---------------------------------------------------------------------------- GUI

namespace {
// Stands in for the host's window and keeps the size requests. The pointer it returns is just a
// value to compare and must never be dereferenced.
class RecordingContainer final : public AAX_IViewContainer {
 public:
  explicit RecordingContainer(int32_t type) : type_(type) {}
  int32_t GetType() const override { return type_; }
  void* GetPtr() const override { return reinterpret_cast<void*>(uintptr_t{0x4242}); }
  AAX_Result SetViewSize(const AAX_Point& size) override {
    requests.push_back(size);
    return kAaxSuccess;
  }
  std::vector<AAX_Point> requests;

 private:
  int32_t type_;
};
}  // namespace

TEST_F(Bridge, theGuiShowsTheEditorInTheContainerAndPassesSizeDrawAndTimer) {
  // The rectangle is top, left, bottom, right, so the editor is 400 high and 600 wide.
  fakeSetup().editorRect = ERect{0, 0, 400, 600};
  AaxHostInstance& h = make();
  std::unique_ptr<AAX_CEffectGUI> gui = h.createGUI();
  ASSERT_NE(gui, nullptr);
  auto& g = dynamic_cast<HRWAAX_GUI&>(*gui);
  EXPECT_EQ(wrapper(h).gui(), &g);
  // With the editor closed the call still succeeds but leaves the size alone, which the -1 values
  // make visible.
  AAX_Point size{-1.0f, -1.0f};
  EXPECT_EQ(g.GetViewSize(&size), kAaxSuccess);
  EXPECT_EQ(size.vert, -1.0f);
  RecordingContainer container(kAaxViewContainerX11Window);
  // A size request while the editor is closed goes nowhere.
  ask(h, audioMasterSizeWindow, 700, 500);
  EXPECT_TRUE(container.requests.empty());

  g.SetViewContainer(&container);
  EXPECT_EQ(log().editorOpens, 1);
  EXPECT_EQ(log().editorParent, reinterpret_cast<void*>(uintptr_t{0x4242}));
  g.GetViewSize(&size);
  EXPECT_EQ(size.vert, 400.0f);
  EXPECT_EQ(size.horz, 600.0f);
  for (int i = 0; i < 3; ++i) g.TimerWakeup();
  EXPECT_EQ(log().editorIdles, 3);
  // The host gives an origin and an extent, the plug-in expects edges: bottom is 10 + 30 = 40 and
  // right is 20 + 40 = 60.
  AAX_Rect area{10.0f, 20.0f, 30.0f, 40.0f};
  g.Draw(&area);
  ASSERT_EQ(log().draws.size(), 1u);
  EXPECT_EQ(log().draws[0].top, 10);
  EXPECT_EQ(log().draws[0].left, 20);
  EXPECT_EQ(log().draws[0].bottom, 40);
  EXPECT_EQ(log().draws[0].right, 60);
  EXPECT_EQ(ask(h, audioMasterSizeWindow, 700, 500), 0);
  ASSERT_EQ(container.requests.size(), 1u);
  // The plug-in asks with the width first, while the container takes the vertical size first, so
  // the two numbers change places.
  EXPECT_EQ(container.requests[0].vert, 500.0f);
  EXPECT_EQ(container.requests[0].horz, 700.0f);

  g.SetViewContainer(nullptr);
  // The second removal finds no window and must not close the editor again.
  g.SetViewContainer(nullptr);
  EXPECT_EQ(log().editorCloses, 1);
  g.TimerWakeup();
  EXPECT_EQ(log().editorIdles, 3);
  gui.reset();
  EXPECT_EQ(wrapper(h).gui(), nullptr);
}

TEST_F(Bridge, anEmptyContainerLeavesTheEditorClosedAndTheEffectMayGoFirst) {
  AaxHostInstance& h = make();
  std::unique_ptr<AAX_CEffectGUI> gui = h.createGUI();
  // The container's type decides here: its pointer is not null, and the editor must stay closed
  // all the same.
  RecordingContainer empty(kAaxViewContainerNull);
  gui->SetViewContainer(&empty);
  EXPECT_EQ(log().editorOpens, 0);
  RecordingContainer real(kAaxViewContainerX11Window);
  gui->SetViewContainer(&real);
  EXPECT_EQ(log().editorOpens, 1);
  // The effect goes while its GUI still shows: the editor closes with it.
  hosts.clear();
  EXPECT_EQ(log().editorCloses, 1);
  EXPECT_TRUE(log().closed);
  // The GUI outlives its effect here. Both the timer call and the destructor must cope with the
  // cleared pointers and not touch the destroyed wrapper.
  gui->TimerWakeup();
  gui.reset();
}

TEST_F(Bridge, theRenderAllocatesNothing) {
  // Keeps the fake from recording calls, since its growing logs would be counted as allocations
  // too.
  fakeSetup().quiet = true;
  fakeSetup().sendsMidi = true;
  fakeSetup().bypassCapability = 1;
  fakeSetup().midiToSend = {{0x90, 60, 100, 3}};
  describe();
  AaxHostInstance& h = make();
  Io io(2, 2, 2500);
  // One render before counting starts, so that work done only the first time is left out of the
  // measurement.
  h.render(io.inP.data(), io.outP.data(), 2500);
  testsupport::AllocationScope scope;
  for (int i = 0; i < 16; ++i) h.render(io.inP.data(), io.outP.data(), 2500);
  // A parameter change and the renders that follow it are part of the count.
  h.parameters().ParameterAt(0)->UpdateNormalizedValue(1.0);
  for (int i = 0; i < 4; ++i) h.render(io.inP.data(), io.outP.data(), 512);
  EXPECT_EQ(scope.count(), 0u);
  // Shows that the plug-in really was called; a render that did nothing would not allocate either.
  EXPECT_GT(log().quietRenders, 0);
}

namespace {
std::unique_ptr<wrappers::WrappedPlugin> makeNothing(audioMasterCallback) { return nullptr; }
}  // namespace

TEST_F(Bridge, anInstanceWhosePluginCannotBeMadeFailsItsInitialisationAndRendersSilence) {
  // The description needs a working plug-in for its scratch instance, so the failing factory is
  // installed only afterwards.
  AAX_CCollection& c = describe();
  wrappers::setWrappedPluginFactory(&makeNothing);
  AAX_Result r = 0;
  EXPECT_EQ(AaxHostInstance::create(*c.effect(kIds[1]), kAaxStemStereo, kAaxStemStereo, 48000.0, &r), nullptr);
  EXPECT_EQ(r, kAaxErrNullObject);
  // The current owner must be cleared on the failing path too, or a later callback could reach an
  // object that no longer exists.
  EXPECT_EQ(wrappers::currentEmulatedHostOwner(), nullptr);
  // A host that renders it anyway hears silence.
  HRWAAX_Velmor orphan;
  AaxHostController host;
  orphan.Initialize(&host);
  // The private block is a single word, into which ResetFieldData puts the address of the
  // instance. The render callback gets from there to the object.
  uint64_t block = 0;
  orphan.ResetFieldData(kAaxFieldPrivateData, &block, sizeof(block));
  Io io(2, 2, 16);
  int32_t frames = 16;
  // The context is built by hand with four fields; the others stay null, so the render has to
  // manage without a transport or MIDI nodes.
  AAX_Context context{};
  context.fields[kAaxFieldAudioIn] = io.inP.data();
  context.fields[kAaxFieldAudioOut] = io.outP.data();
  context.fields[kAaxFieldBufferLength] = &frames;
  context.fields[kAaxFieldPrivateData] = &block;
  AAX_Context* contexts[1] = {&context};
  // The end is the address just past the last context pointer, not a count.
  renderInstances(contexts, contexts + 1);
  // Silence has to be written: the buffers held 9.0, and untouched ones would fail here.
  EXPECT_EQ(io.out[0][15], 0.0f);
  EXPECT_EQ(io.out[1][0], 0.0f);
}
