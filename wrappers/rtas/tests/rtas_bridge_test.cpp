// The process bridge and the custom view's emulated host, in this process, over a
// plug-in that records what it is sent: init per effect type, controls, bypass, chunk,
// MIDI, time information, render, host requests and the window class.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/rtas/dae_host.h"
#include "tests/support/alloc_counter.h"
#include "wrappers/common/emulated_vst_host.h"
#include "wrappers/common/testing/fake_plugin.h"
#include "wrappers/rtas/velmor_group.h"
#include "wrappers/rtas/velmor_process.h"

// Last: Xlib's macros would break the headers above.
#include <X11/Xlib.h>

using namespace wrappertest;

namespace {

// The two ends of a control's range. A parameter at 0.0 is held as kMin and one at 1.0 as kMax, so
// the middle, 0.5, is held as 0 and a control reading 0 is not a parameter at zero.
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

// Each test gets a fresh effect group, an empty set of emulated DAE hosts and a fake plug-in with
// default settings. Hosts are added by make() or by hand, and each plug-in that gets made adds one
// log to fakeLogs(). What the fake is to report or do goes into fakeSetup() before the process is
// created.
class Bridge : public ::testing::Test {
 protected:
  // The factory, the setup and the logs are global and outlive a test, so they are reset here,
  // before the group can make a plug-in. Otherwise the log indices used by log() would be shifted
  // by the plug-ins of the previous test.
  Bridge() {
    wrappers::setWrappedPluginFactory(&makeFakePlugin);
    fakeSetup() = FakeSetup{};
    fakeLogs().clear();
    group.reset(NewVelmorGroup());
    group->Initialize();
  }
  ~Bridge() override {
    // The processes were created from the group by raw pointer, so they go first, then the group.
    // The factory is taken back last, when nothing is left that could ask it for a plug-in.
    hosts.clear();
    group.reset();
    wrappers::setWrappedPluginFactory(nullptr);
  }
  // A process of the type (0 mono, 1 stereo, 2 mono in / stereo out), initialised at 48 kHz.
  DaeProcessHost& make(int32_t type = 1, bool setRate = true) {
    // Held by pointer so that the references handed out by make() stay valid when a later make()
    // grows the vector; several tests keep two hosts at once.
    hosts.push_back(std::make_unique<DaeProcessHost>());
    DaeProcessHost& h = *hosts.back();
    EXPECT_TRUE(h.create(group.get(), type));
    if (setRate) h.process()->SetSampleRate(48000.0);
    return h;
  }
  // Valid only after create() has made the process. The cast is dereferenced unchecked, so a type
  // whose process does not derive from CTemplateNoUIProcess would crash here instead of failing an
  // expectation.
  static CTemplateNoUIProcess& bridge(DaeProcessHost& h) { return *dynamic_cast<CTemplateNoUIProcess*>(h.process()); }
  static int32_t control(DaeProcessHost& h, int32_t index) {
    int32_t v = 0;
    EXPECT_EQ(h.process()->GetControlValue(index, &v), kRtasNoErr);
    return v;
  }
  // The plug-in's own request through its host callback.
  static VstIntPtr ask(DaeProcessHost& h, VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0,
                       void* ptr = nullptr, float opt = 0.0f) {
    // The callback gets only the AEffect and finds its owner through it, so a request has to carry
    // the effect of the very host that is meant to answer.
    AEffect* fx = bridge(h).effect();
    return wrappers::emulatedHostCallback(fx, opcode, index, value, ptr, opt);
  }
  // Indexed by the order in which the plug-ins were made, not by effect type. A log stays readable
  // after its host is destroyed, and at() throws if no such plug-in was made.
  FakeLog& log(size_t i = 0) { return *fakeLogs().at(i); }

  std::unique_ptr<CEffectGroup> group;
  std::vector<std::unique_ptr<DaeProcessHost>> hosts;
};

}  // namespace

// Out-of-range values are held at the nearer end and NaN becomes the minimum. For 0.25 the control
// lies a quarter of the way up the 32-bit range: -2147483648 + 0.25 * 4294967296 = -1073741824.
TEST(ControlValues, convertAsTheLibraryHoldsThem) {
  struct Case {
    float x;
    int32_t control;
  } cases[] = {{0.0f, kMin}, {1.0f, kMax}, {0.5f, 0}, {-3.0f, kMin}, {7.0f, kMax},
               {std::numeric_limits<float>::quiet_NaN(), kMin}, {0.25f, -1073741824}};
  for (const Case& c : cases) EXPECT_EQ(vstValueToControl(c.x), c.control) << c.x;
  EXPECT_EQ(controlToVstValue(kMin), 0.0f);
  EXPECT_EQ(controlToVstValue(kMax), 1.0f);
  // The step 0.0625 is an exact binary fraction, so the sum gathers no error and the loop really
  // reaches 1.0, after 17 values. The tolerance covers the rounding of the way back from integer
  // to float.
  for (float x = 0.0f; x <= 1.0f; x += 0.0625f) EXPECT_NEAR(controlToVstValue(vstValueToControl(x)), x, 1e-7) << x;
}

TEST_F(Bridge, initialisationSendsEachTypesArrangementThenRateBlockResumeAndPushesTheValues) {
  // One row per effect type: input arrangement and channel count, then output arrangement and
  // channel count. Arrangement 0 is VST's mono and 1 its stereo, so the mono in / stereo out type
  // reads 0, 1, 1, 2.
  const int32_t expected[3][4] = {{0, 1, 0, 1}, {1, 2, 1, 2}, {0, 1, 1, 2}};
  // Set before make() because the plug-in's values are pushed to the controls during
  // initialisation. Parameter 2 shows up on control 4, since index + bypass index + 1 is 2 + 1 +
  // 1.
  fakeSetup().values[2] = 0.25f;
  for (int32_t type = 0; type < 3; ++type) {
    DaeProcessHost& h = make(type);
    FakeLog& l = log(static_cast<size_t>(type));
    EXPECT_EQ(l.arrangementIn[0], expected[type][0]) << type;
    EXPECT_EQ(l.arrangementIn[1], expected[type][1]) << type;
    EXPECT_EQ(l.arrangementOut[0], expected[type][2]) << type;
    EXPECT_EQ(l.arrangementOut[1], expected[type][3]) << type;
    EXPECT_TRUE(l.arrangementZeroed);
    // No effOpen: the first resume opens the plug-in. The order after the arrangement.
    std::vector<VstInt32> order;
    // effOpen is let through the filter on purpose: if one were sent, it would appear in the order
    // and break the comparison below.
    for (const Call& c : l.dispatched)
      if (c.opcode == effOpen || c.opcode == effSetSampleRate || c.opcode == effSetBlockSize || c.opcode == effMainsChanged)
        order.push_back(c.opcode);
    EXPECT_EQ(order, (std::vector<VstInt32>{effSetSampleRate, effSetBlockSize, effMainsChanged}));
    for (const Call& c : l.dispatched) {
      if (c.opcode == effSetSampleRate) {
        EXPECT_EQ(c.opt, 48000.0f);
      } else if (c.opcode == effSetBlockSize) {
        EXPECT_EQ(c.value, 1024);
      } else if (c.opcode == effMainsChanged) {
        EXPECT_EQ(c.value, 1);
      }
    }
    // Four parameters plus the master bypass. Controls count from 1 and the bypass comes first, so
    // the parameters occupy 2 to 5.
    EXPECT_EQ(h.process()->GetNumControls(), 5);
    EXPECT_EQ(control(h, 2), 0);
    EXPECT_EQ(control(h, 4), -1073741824);
    EXPECT_EQ(control(h, 1), 0);  // bypass off
  }
}

TEST_F(Bridge, aHostWithoutQuantumGetsBlocksOf32) {
  // Built by hand because make() would already have created the process before the quantum could
  // be changed.
  hosts.push_back(std::make_unique<DaeProcessHost>());
  DaeProcessHost& h = *hosts.back();
  h.quantum = 0;
  ASSERT_TRUE(h.create(group.get(), 1));
  h.process()->SetSampleRate(44100.0);
  EXPECT_EQ(log().count(effSetBlockSize), 1);
  for (const Call& c : log().dispatched)
    if (c.opcode == effSetBlockSize) {
      EXPECT_EQ(c.value, 32);
    }
}

TEST_F(Bridge, controlsAreTheTablesAndMapOntoTheParameters) {
  DaeProcessHost& h = make();
  CEffectProcess& p = *h.process();
  // The ids do not run with the control index: control 2 is 'sld3' and control 4 is 'sld1'. The
  // table's order decides which parameter a control reaches, so sorting it by id would remap the
  // parameters.
  const OSType ids[] = {rtasCode("bypa"), rtasCode("sld3"), rtasCode("sld2"), rtasCode("sld1"), rtasCode("sld4")};
  const char* names[] = {"Master Bypass\nBypass", "Shape", "Blend\nBlnd", "Level\nLvl", "Input"};
  for (int32_t i = 1; i <= 5; ++i) {
    EXPECT_EQ(p.GetControl(i)->GetID(), ids[i - 1]);
    EXPECT_EQ(p.GetControl(i)->GetNames(), names[i - 1]);
  }
  EXPECT_EQ(p.GetMasterBypassControlIndex(), 1);
  EXPECT_FALSE(p.GetControl(1)->IsAutomatable());
  auto* shape = dynamic_cast<CPluginControl_Linear*>(p.GetControl(2));
  ASSERT_NE(shape, nullptr);
  EXPECT_TRUE(shape->IsAutomatable());
  EXPECT_EQ(shape->GetNumSteps(), 21);
  EXPECT_EQ(shape->GetDisplaySetting(), 2);
  ASSERT_EQ(shape->GetPrefixes().size(), 6u);
  EXPECT_STREQ(shape->GetPrefixes()[5].prefix, "P");
  EXPECT_EQ(shape->GetPrefixes()[5].factor, 1e15);
  int32_t def = 0;
  p.GetControlDefaultValue(3, &def);
  // Control 3 is parameter 1, whose default is 1.0, the top of the range.
  EXPECT_EQ(def, kMax);

  // Blend to its maximum: parameter 1 at 1.0, nothing else.
  log().parameters.clear();
  // ControlToVstParam gives 3 - 1 - 1 = 1. The log was cleared just before, so the values recorded
  // earlier cannot hide an extra call to another parameter.
  p.SetControlValue(3, kMax);
  EXPECT_EQ(log().parameters, (std::vector<std::pair<VstInt32, float>>{{1, 1.0f}}));
  // Each control reaches its own parameter.
  for (int32_t c = 2; c <= 5; ++c) {
    // Cleared on each pass so that a size of 1 proves one control change makes exactly one
    // parameter call. Controls 2 to 5 set parameters 0 to 3 to 0.25, 0.375, 0.5 and 0.625.
    log().parameters.clear();
    p.SetControlValue(c, vstValueToControl(0.125f * c));
    ASSERT_EQ(log().parameters.size(), 1u) << c;
    EXPECT_EQ(log().parameters[0].first, c - 2);
    EXPECT_NEAR(log().parameters[0].second, 0.125f * c, 1e-7);
  }
  // The editor follows the value (graphic update), bypass included only where it maps.
  EXPECT_EQ(log().editorValues.back().first, 3);
}

TEST_F(Bridge, masterBypassSendsOnlyTheBypassCall) {
  DaeProcessHost& h = make();
  log().parameters.clear();
  // The initialisation has already sent dispatches; counting from here leaves only what the two
  // bypass changes cause.
  const size_t before = log().dispatched.size();
  // The bypass control holds plain 0 and 1, not the kMin to kMax range of the linear controls, and
  // its value goes out unconverted as the value of effSetBypass.
  h.process()->SetControlValue(1, 1);
  h.process()->SetControlValue(1, 0);
  EXPECT_TRUE(log().parameters.empty());
  std::vector<std::pair<VstInt32, VstIntPtr>> sent;
  for (size_t i = before; i < log().dispatched.size(); ++i)
    sent.emplace_back(log().dispatched[i].opcode, log().dispatched[i].value);
  EXPECT_EQ(sent, (std::vector<std::pair<VstInt32, VstIntPtr>>{{effSetBypass, 1}, {effSetBypass, 0}}));
}

TEST_F(Bridge, chunkIsTheHeadPlusThePluginsBytesAndRestoresExactlyThem) {
  // 13 bytes with a zero in the middle and one at the end. The explicit length of 12 keeps the
  // inner zero in the string, and any step that treated the state as C text would cut it after
  // "Preset".
  fakeSetup().chunk = std::string("Preset\0tail\n", 12) + '\0';
  DaeProcessHost& a = make();
  ComponentResult r = -1;
  std::vector<uint8_t> chunk = daeReadChunk(*a.process(), kVstChunkId, &r);
  ASSERT_EQ(r, kRtasNoErr);
  // The head takes 56 bytes, so this chunk has 13 + 56 = 69. The head's fSize counts the head
  // itself as well as the plug-in's bytes.
  ASSERT_EQ(chunk.size(), fakeSetup().chunk.size() + 56);
  // Points into the vector, which must not be resized while head is in use; the comparison further
  // down still reads through it.
  const auto* head = reinterpret_cast<const SFicPlugInChunk*>(chunk.data());
  EXPECT_EQ(head->fSize, static_cast<int32_t>(chunk.size()));
  EXPECT_EQ(head->fChunkID, kVstChunkId);
  EXPECT_EQ(head->fManufacturerID, rtasCode("Harb"));
  EXPECT_EQ(head->fProductID, rtasCode("Vlor"));
  EXPECT_EQ(head->fPlugInID, rtasCode("ster"));
  EXPECT_STREQ(head->fName, "VSTChunk");
  EXPECT_EQ(std::string(chunk.begin() + 56, chunk.end()), fakeSetup().chunk);
  EXPECT_EQ(a.process()->GetChunkName(kVstChunkId), "VSTChunk");

  // The restore goes to a second process, so the state can only have come from the chunk. Its
  // plug-in is the second one made, hence log(1).
  DaeProcessHost& b = make();
  EXPECT_EQ(daeWriteChunk(*b.process(), kVstChunkId, chunk), kRtasNoErr);
  EXPECT_EQ(log(1).chunkReceived, fakeSetup().chunk);
  bool equal = false;
  EXPECT_EQ(b.process()->CompareActiveChunk(kVstChunkId, head, static_cast<int32_t>(chunk.size()), &equal), kRtasNoErr);
  EXPECT_TRUE(equal);
  // Other chunk ids are the library's (it knows none).
  int32_t size = 0;
  EXPECT_EQ(a.process()->GetChunkSize(rtasCode("othr"), &size), kRtasErrUnknownChunk);
}

TEST_F(Bridge, aShortOrOverlongChunkIsRefusedOrClampedToTheBytesTheHostHolds) {
  DaeProcessHost& h = make();
  std::vector<uint8_t> good = daeReadChunk(*h.process(), kVstChunkId);
  ASSERT_FALSE(good.empty());
  // Shorter than the head: nothing reaches the plug-in.
  for (size_t n : {size_t(0), size_t(10), size_t(55)}) {
    std::vector<uint8_t> shortChunk(good.begin(), good.begin() + static_cast<long>(n));
    EXPECT_EQ(daeWriteChunk(*h.process(), kVstChunkId, shortChunk), kRtasErrBadChunk) << n;
  }
  // A head that claims less than itself.
  std::vector<uint8_t> bad = good;
  // The buffer keeps its full length here, so the refusal comes from the claimed size alone: 20 is
  // less than the 56 bytes of the head.
  reinterpret_cast<SFicPlugInChunk*>(bad.data())->fSize = 20;
  EXPECT_EQ(daeWriteChunk(*h.process(), kVstChunkId, bad), kRtasErrBadChunk);
  // Checked after all four refused writes, so none of them reached the plug-in as a state.
  EXPECT_FALSE(log().chunkSet);
  // A head that claims more than the host holds: the data the host has.
  std::vector<uint8_t> lying = good;
  // The host holds 60 bytes while the head claims 1 << 30. The smaller of the two counts, which
  // leaves 60 - 56 = 4 bytes for the plug-in.
  lying.resize(56 + 4);
  reinterpret_cast<SFicPlugInChunk*>(lying.data())->fSize = 1 << 30;
  EXPECT_EQ(daeWriteChunk(*h.process(), kVstChunkId, lying), kRtasNoErr);
  EXPECT_EQ(log().chunkReceived, std::string(good.begin() + 56, good.begin() + 60));
  // A head only: an empty state.
  std::vector<uint8_t> headOnly(good.begin(), good.begin() + 56);
  // The copied head still claims the full chunk, so its size is brought down to the head alone and
  // claim and buffer agree on zero bytes of data.
  reinterpret_cast<SFicPlugInChunk*>(headOnly.data())->fSize = 56;
  EXPECT_EQ(daeWriteChunk(*h.process(), kVstChunkId, headOnly), kRtasNoErr);
  // The previous write left 4 bytes in this log, so an empty string shows that the plug-in was
  // handed the empty state and that the write was not skipped.
  EXPECT_EQ(log().chunkReceived, "");
}

TEST_F(Bridge, getChunkCopiesNoMoreThanTheHostReservedAndFetchesAFreshChunkWhenNoneIsKept) {
  DaeProcessHost& h = make();
  // Filled with 0xEE so that a byte written beyond the chunk shows. The 64 bytes after the head
  // must exceed the fake's chunk, or the check of the byte behind it would read past the vector.
  std::vector<uint8_t> room(56 + 64, 0xEE);
  auto* chunk = reinterpret_cast<SFicPlugInChunk*>(room.data());
  // No size request first: the present chunk.
  ASSERT_EQ(h.process()->HostGetChunk(kVstChunkId, chunk, static_cast<int32_t>(room.size())), kRtasNoErr);
  EXPECT_EQ(chunk->fSize, static_cast<int32_t>(56 + fakeSetup().chunk.size()));
  EXPECT_EQ(std::string(room.begin() + 56, room.begin() + 56 + static_cast<long>(fakeSetup().chunk.size())),
            fakeSetup().chunk);
  EXPECT_EQ(room[56 + fakeSetup().chunk.size()], 0xEE);
  // Too little room: refused, nothing written past the head, the size it needs told.
  std::vector<uint8_t> small(56 + 4, 0xEE);
  int32_t size = 0;
  // Asking for the size first makes this the usual order of requests, and gives the number that
  // the refused call must report back in fSize.
  h.process()->GetChunkSize(kVstChunkId, &size);
  EXPECT_EQ(h.process()->HostGetChunk(kVstChunkId, reinterpret_cast<SFicPlugInChunk*>(small.data()), 60), kRtasErrBadChunk);
  EXPECT_EQ(reinterpret_cast<SFicPlugInChunk*>(small.data())->fSize, size);
  for (size_t i = 56; i < small.size(); ++i) EXPECT_EQ(small[i], 0xEE);
}

TEST_F(Bridge, midiIsFilteredToChannelMessagesAndReachesThePluginWithoutItsChannel) {
  // Set before make(), because the input node is created with the process, and only for a plug-in
  // that says it receives MIDI.
  fakeSetup().receivesMidi = true;
  DaeProcessHost& h = make();
  ASSERT_EQ(h.nodes.size(), 1u);
  EXPECT_EQ(h.nodes[0].name, "Velmor");
  EXPECT_EQ(h.nodes[0].mask, 0xFFFF);
  EXPECT_FALSE(h.nodes[0].output);
  struct Case {
    uint8_t status;
    bool passes;
  } cases[] = {{0x99, true}, {0x80, true}, {0xEF, true}, {0xF0, false}, {0xF8, false}, {0x7F, false}, {0xB3, true}};
  // The offset counts the filtered messages too, so it shows that the events that pass keep their
  // own time: 0xB3 is last in the list and must arrive as 0xB0 at offset 6.
  int32_t offset = 0;
  for (const Case& c : cases) ASSERT_TRUE(h.queueMidi("Velmor", RtasMidiEventRecord::make(offset++, c.status, 60, 100)));
  float buffer[2][16] = {};
  // The same buffers serve as input and output, as with a host that renders in place. All the
  // offsets, 0 to 6, lie within the 16 frames.
  float* io[2] = {buffer[0], buffer[1]};
  h.rtas()->RenderAudio(io, io, 16);
  std::vector<std::vector<int>> expected;
  offset = 0;
  for (const Case& c : cases) {
    // Status bytes from 0x80 to 0xEF pass with the low four bits cleared, so 0x99 becomes 0x90.
    // System messages such as 0xF0 and 0xF8 carry no channel, and 0x7F is not a status byte.
    if (c.passes) expected.push_back({c.status & 0xF0, 60, 100, offset});
    ++offset;
  }
  EXPECT_EQ(log().midi, expected);
  // The buffer is emptied by the render.
  h.rtas()->RenderAudio(io, io, 16);
  EXPECT_EQ(log().midi.size(), expected.size());
}

TEST_F(Bridge, aPluginThatSendsMidiGetsTwoOutputNodesAndItsEventsArePosted) {
  fakeSetup().sendsMidi = true;
  DaeProcessHost& h = make();
  ASSERT_EQ(h.nodes.size(), 2u);
  EXPECT_EQ(h.nodes[0].name, "Velmor out");
  EXPECT_EQ(h.nodes[0].mask, 0xFFFF);
  EXPECT_EQ(h.nodes[1].name, "Velmor out dummy");
  EXPECT_EQ(h.nodes[1].mask, 3);
  VstMidiEvent note{};
  note.type = kVstMidiType;
  note.byteSize = sizeof(note);
  note.deltaFrames = 17;
  note.midiData[0] = static_cast<char>(0x91);
  note.midiData[1] = 64;
  note.midiData[2] = 99;
  // An event that is not of the MIDI type is skipped, not posted: two events go in and one packet
  // comes out.
  VstEvent sysex{};
  sysex.type = kVstSysExType;
  VstEventsBlock<2> list{};
  list.numEvents = 2;
  list.events[0] = reinterpret_cast<VstEvent*>(&note);
  list.events[1] = &sysex;
  // The request answers 0 even though an event was posted, so the result says nothing about
  // delivery.
  EXPECT_EQ(ask(h, audioMasterProcessEvents, 0, 0, list.asEvents()), 0);
  ASSERT_EQ(h.packets.size(), 1u);
  EXPECT_EQ(h.packets[0].node, h.nodes[0].id);
  EXPECT_EQ(h.packets[0].deltaFrames, 17);
  // The status byte leaves with its channel intact, unlike incoming messages, which lose theirs.
  // It goes to the first node; the dummy node gets nothing.
  EXPECT_EQ(h.packets[0].bytes[0], 0x91);
  EXPECT_EQ(h.packets[0].bytes[2], 99);
}

TEST_F(Bridge, theProductsPluginGetsNoMidiNodesAndRefusedNodesAreDropped) {
  DaeProcessHost& plain = make();
  EXPECT_TRUE(plain.nodes.empty());
  // The transport reader does not depend on MIDI nodes: a plug-in without any MIDI still needs it
  // to answer time requests.
  EXPECT_TRUE(bridge(plain).hasTransportReader());
  // Affects only plug-ins made from here on; the plain one above has already been created.
  fakeSetup().receivesMidi = fakeSetup().sendsMidi = true;
  hosts.push_back(std::make_unique<DaeProcessHost>());
  DaeProcessHost& refusing = *hosts.back();
  refusing.acceptMidiNodes = false;
  ASSERT_TRUE(refusing.create(group.get(), 1));
  // A refused node leaves a null pointer, so whatever uses midiInput() or midiOutput() has to
  // check it first.
  EXPECT_EQ(bridge(refusing).midiInput(), nullptr);
  EXPECT_EQ(bridge(refusing).midiOutput(), nullptr);
}

TEST_F(Bridge, withoutMidiRegistrationThereIsNoTransportAndTimeRequestsStayUnanswered) {
  hosts.push_back(std::make_unique<DaeProcessHost>());
  DaeProcessHost& h = *hosts.back();
  h.acceptMidiInstance = false;
  ASSERT_TRUE(h.create(group.get(), 1));
  VstTimeInfo record{};
  // A value that no transport would report, so an untouched record can be told from one that was
  // filled.
  record.tempo = -5.0;
  EXPECT_EQ(bridge(h).GetTimeInfo(0xFFFF, &record), 0);
  EXPECT_EQ(record.tempo, -5.0);
  EXPECT_EQ(record.flags, 0);
  // The plug-in's request still gets the record's address.
  EXPECT_EQ(ask(h, audioMasterGetTime, 0, 0x600),
            reinterpret_cast<VstIntPtr>(&bridge(h).customView()->timeInfoRecord()));
}

TEST_F(Bridge, timeInformationIsFilledFromTheTransportAsRequested) {
  struct Case {
    const char* name;
    // Bits of VstTimeInfo: 0x200 asks for the musical position, 0x400 for tempo, 0x800 for bars,
    // 0x1000 for the loop and 0x2000 for the meter. The bars cases ask for 0x2A00, which is
    // position, bars and meter together.
    VstInt32 request;
    void (*setup)(DaeTransport&);
    // The bits expected back. A part whose query fails loses its valid bit. 0x2 for playing comes
    // without being asked for, and 0x4 joins the loop positions when looping is on, giving 0x1004.
    VstInt32 flags;
    // -1 stands for a field that must stay unwritten. A failed query may still write 0.0 without
    // its valid bit, as in the failing tempo case, so only the flags tell whether a value counts.
    double tempo, samplePos, ppq, cycleStart, cycleEnd, barStart;
    int32_t numerator, denominator;
  };
  // Positions are ticks / 960000, so 2400000 gives 2.5. The bar start takes the ticks in the beat
  // and the earlier beats off the position: 9.25 - 0.25 - (2 - 1) * 4/4 = 8.0, and in eighths 10 -
  // (3 - 1) * 4/8 = 9.0. It is given only while playing, and only if both the meter and the bar
  // query succeed.
  const Case cases[] = {
      {"stopped, tempo only", 0x400, [](DaeTransport& t) { t.tempo = 93.5; }, 0x400, 93.5, -1, -1, -1, -1, -1, -1, -1},
      {"playing, tempo fails", 0x400, [](DaeTransport& t) { t.playing = true; t.tempoOk = false; }, 0x2, 0.0, -1, -1, -1, -1, -1, -1, -1},
      {"position", 0x200, [](DaeTransport& t) { t.location = 96000; t.tick = 2400000; }, 0x200, -1, 96000, 2.5, -1, -1, -1, -1, -1},
      {"position, tick fails", 0x200, [](DaeTransport& t) { t.location = 500; t.tickOk = false; }, 0, -1, 500, 0.0, -1, -1, -1, -1, -1},
      {"position, location fails", 0x200, [](DaeTransport& t) { t.locationOk = false; t.tick = 960000; }, 0x200, -1, 0, 1.0, -1, -1, -1, -1, -1},
      {"loop on", 0x1000, [](DaeTransport& t) { t.loopStart = 960000; t.loopEnd = 4 * 960000; t.looping = true; }, 0x1004, -1, -1, -1, 1.0, 4.0, -1, -1, -1},
      {"loop off", 0x1000, [](DaeTransport& t) { t.loopStart = 0; t.loopEnd = 480000; }, 0x1000, -1, -1, -1, 0.0, 0.5, -1, -1, -1},
      {"loop fails", 0x1000, [](DaeTransport& t) { t.loopOk = false; }, 0, -1, -1, -1, 0.0, 0.0, -1, -1, -1},
      {"meter", 0x2000, [](DaeTransport& t) { t.numerator = 7; t.denominator = 8; }, 0x2000, -1, -1, -1, -1, -1, -1, 7, 8},
      {"bars while stopped", 0x2A00, [](DaeTransport& t) { t.tick = 9 * 960000; t.beat = 2; }, 0x2200, -1, 0, 9.0, -1, -1, -1, 4, 4},
      {"bars while playing", 0x2A00,
       [](DaeTransport& t) { t.playing = true; t.location = 4410; t.tick = 9 * 960000 + 240000; t.beat = 2; t.tickInBeat = 240000; t.numerator = 3; },
       0x2A02, -1, 4410, 9.25, -1, -1, 8.0, 3, 4},
      {"bars in eighths", 0x2A00,
       [](DaeTransport& t) { t.playing = true; t.tick = 10 * 960000; t.beat = 3; t.denominator = 8; },
       0x2A02, -1, 0, 10.0, -1, -1, 9.0, 4, 8},
      {"bars, bar query fails", 0x2A00, [](DaeTransport& t) { t.playing = true; t.barBeatOk = false; }, 0x2202, -1, 0, 0.0, -1, -1, -1, 4, 4},
      {"bars, meter fails", 0x2A00, [](DaeTransport& t) { t.playing = true; t.meterOk = false; }, 0x202, -1, 0, 0.0, -1, -1, -1, -1, -1},
  };
  for (const Case& c : cases) {
    // A new process for each case, so that no transport setting carries over from the case before.
    DaeProcessHost& h = make();
    c.setup(h.transport);
    VstTimeInfo record{};
    record.tempo = record.samplePos = record.ppqPos = record.cycleStartPos = record.cycleEndPos = record.barStartPos = -1;
    record.timeSigNumerator = record.timeSigDenominator = -1;
    record.sampleRate = -7.0;
    // The answer is 1 even where every requested query fails: it says that a transport exists, not
    // that a field is valid.
    ASSERT_EQ(bridge(h).GetTimeInfo(c.request, &record), 1) << c.name;
    EXPECT_EQ(record.flags, c.flags) << c.name;
    EXPECT_EQ(record.tempo, c.tempo) << c.name;
    EXPECT_EQ(record.samplePos, c.samplePos) << c.name;
    EXPECT_DOUBLE_EQ(record.ppqPos, c.ppq) << c.name;
    EXPECT_EQ(record.cycleStartPos, c.cycleStart) << c.name;
    EXPECT_EQ(record.cycleEndPos, c.cycleEnd) << c.name;
    EXPECT_DOUBLE_EQ(record.barStartPos, c.barStart) << c.name;
    EXPECT_EQ(record.timeSigNumerator, c.numerator) << c.name;
    EXPECT_EQ(record.timeSigDenominator, c.denominator) << c.name;
    EXPECT_EQ(record.sampleRate, -7.0) << c.name;  // never written
  }
  // The tick and bar queries ask at the current sample location.
  DaeProcessHost& h = make();
  // Needed for the bar query, which does not happen while the transport is stopped.
  h.transport.playing = true;
  h.transport.location = 12345;
  VstTimeInfo record{};
  bridge(h).GetTimeInfo(0x2A00, &record);
  EXPECT_EQ(h.transport.tickQueriedAt, 12345);
  EXPECT_EQ(h.transport.barBeatQueriedAt, 12345);
  // The plug-in's own request goes the same way into the view's record.
  auto* answer = reinterpret_cast<VstTimeInfo*>(ask(h, audioMasterGetTime, 0, 0x400));
  EXPECT_EQ(answer, &bridge(h).customView()->timeInfoRecord());
  EXPECT_EQ(answer->tempo, 120.0);
  // Tempo valid (0x400) plus playing (0x2).
  EXPECT_EQ(answer->flags, 0x402);
}

TEST_F(Bridge, aLongHostBlockIsOneRenderCallWithTheHostsBuffers) {
  for (int32_t type = 0; type < 3; ++type) {
    DaeProcessHost& h = make(type);
    // 4096 frames are four times the 1024 announced as block size. The block must still arrive
    // whole, and comparing addresses shows that no copy is made.
    std::vector<float> a(4096), b(4096), c(4096), d(4096);
    float* in[2] = {a.data(), b.data()};
    float* out[2] = {c.data(), d.data()};
    h.rtas()->RenderAudio(in, out, 4096);
    FakeLog& l = log(static_cast<size_t>(type));
    EXPECT_EQ(l.renders, (std::vector<VstInt32>{4096})) << type;
    EXPECT_EQ(l.lastInputs[0], a.data());
    EXPECT_EQ(l.lastOutputs[0], c.data());
    // Channels the type does not have are empty, not the host's neighbours.
    EXPECT_EQ(l.lastInputs[1], type == 1 ? b.data() : nullptr) << type;
    EXPECT_EQ(l.lastOutputs[1], type == 0 ? nullptr : d.data()) << type;
    EXPECT_EQ(l.lastInputs[2], nullptr);
  }
}

TEST_F(Bridge, latencyIsThePluginsInitialDelayAndTheQueryBeforeInitAnswersMinus9163) {
  fakeSetup().latency = 480;
  DaeProcessHost& h = make();
  EXPECT_EQ(h.process()->GetDelaySamplesLatency(), 480);
  // The override returns this constant whatever the state of the process, so asking after
  // initialisation gives the same answer as asking before it.
  EXPECT_EQ(h.process()->GetExtendedStatus(), -9163);
}

TEST_F(Bridge, theEmulatedHostAnswersItsTable) {
  DaeProcessHost& stereo = make(1);
  EXPECT_EQ(ask(stereo, audioMasterVersion), 2200);
  // Automation: index 0 is control 2; one past the last and negative do nothing.
  const int32_t before = control(stereo, 5);
  EXPECT_EQ(ask(stereo, audioMasterAutomate, 0, 0, nullptr, 1.0f), 0);
  EXPECT_EQ(control(stereo, 2), kMax);
  // Index 4 would be control 6, one past the end. Index -1 would map to -1 + 1 + 1 = 1, the master
  // bypass, so without a range check a stray automation call could switch the bypass.
  ask(stereo, audioMasterAutomate, 4, 0, nullptr, 0.0f);
  ask(stereo, audioMasterAutomate, -1, 0, nullptr, 0.0f);
  EXPECT_EQ(control(stereo, 5), before);
  EXPECT_EQ(control(stereo, 1), 0);
  // Gestures.
  ask(stereo, audioMasterBeginEdit, 3);
  EXPECT_TRUE(stereo.process()->IsControlTouched(5));
  ask(stereo, audioMasterEndEdit, 3);
  EXPECT_FALSE(stereo.process()->IsControlTouched(5));
  ask(stereo, audioMasterBeginEdit, 4);
  for (int32_t c = 1; c <= 5; ++c) EXPECT_FALSE(stereo.process()->IsControlTouched(c));
  // Idle: the library's pass and the DAE's.
  const int32_t passes = stereo.process()->GetIdlePasses();
  EXPECT_EQ(ask(stereo, audioMasterIdle), 0);
  EXPECT_EQ(stereo.globalIdles, 1);
  EXPECT_EQ(stereo.process()->GetIdlePasses(), passes + 1);
  // Requests outside the table.
  for (VstInt32 opcode : {VstInt32(audioMasterUpdateDisplay), 38 /* language */, VstInt32(audioMasterCanDo),
                          VstInt32(audioMasterIOChanged), VstInt32(audioMasterGetSampleRate),
                          VstInt32(audioMasterVendorSpecific), 99})
    EXPECT_EQ(ask(stereo, opcode, 0, 1, nullptr, 1.0f), 0) << opcode;
  EXPECT_EQ(control(stereo, 2), kMax);
  // Vendor and product by output count.
  char text[65];
  // Chosen by the number of outputs: type 0 has one and gets the first pair, types 1 and 2 have
  // two and share the other.
  const char* expected[3][2] = {{"DigiDesign", "ProTools"}, {"emagic", "logic"}, {"emagic", "logic"}};
  for (int32_t type = 0; type < 3; ++type) {
    DaeProcessHost& h = type == 1 ? stereo : make(type);
    // Filled without a terminator, so the string comparison holds only if the callback writes the
    // terminating zero itself.
    std::memset(text, 'x', sizeof(text));
    EXPECT_EQ(ask(h, audioMasterGetVendorString, 0, 0, text), 0);
    EXPECT_STREQ(text, expected[type][0]);
    EXPECT_EQ(ask(h, audioMasterGetProductString, 0, 0, text), 0);
    EXPECT_STREQ(text, expected[type][1]);
  }
  // What each plug-in heard while it was being made.
  EXPECT_EQ(log(0).hostVendor, "emagic");
  EXPECT_EQ(log(0).hostProduct, "logic");
  EXPECT_EQ(log(0).hostVersion, 2200);
  EXPECT_EQ(log(1).hostVendor, "DigiDesign");
  EXPECT_EQ(log(1).hostProduct, "ProTools");
  for (auto& h : hosts) EXPECT_EQ(bridge(*h).creationFlag(), 0);
}

TEST_F(Bridge, theMixdownCreatorsViewNamesTheMixdownHost) {
  hosts.push_back(std::make_unique<DaeProcessHost>());
  // The flag-1 creator is not on any type; a process of it shows what it would say.
  std::unique_ptr<CEffectProcess> p(NewVelmorMixdownProcess());
  // Attached by hand, without create(). The process is a local and goes at the end of the test
  // body, while its host lives in the fixture until later, so the host outlives it.
  p->Attach(hosts.back().get(), group.get(), group->GetEffectType(1));
  EXPECT_EQ(log().hostProduct, "logicmixdown");
  EXPECT_EQ(dynamic_cast<CTemplateNoUIProcess&>(*p).creationFlag(), 1);
}

TEST_F(Bridge, aSizeRequestSendsTheResizeTokenAndAnswersOne) {
  DaeProcessHost& h = make();
  h.handle = 0x0BADF00D;
  // An unusual answer from the DAE, to show that it is not passed on: the plug-in is told 1
  // regardless.
  h.tokenAnswer = -3;
  EXPECT_EQ(ask(h, audioMasterSizeWindow, 800, 500), 1);
  ASSERT_EQ(h.tokens.size(), 1u);
  const RtasDispatchToken& t = h.tokens[0];
  EXPECT_EQ(t.get32(0), 0x0BADF00D);
  EXPECT_EQ(t.get32(4), static_cast<int32_t>(rtasCode("SETV")));
  EXPECT_EQ(t.get32(8), static_cast<int32_t>(rtasCode("WNRS")));
  EXPECT_EQ(t.get32(12), static_cast<int32_t>(rtasCode("DGDN")));
  EXPECT_EQ(t.get32(16), static_cast<int32_t>(rtasCode("Proc")));
  EXPECT_EQ(t.get32(20), 0x0BADF00D);
  EXPECT_EQ(t.get16(36), 38);
  // The bytes between and after the written fields stay zero. The token thus carries no size: the
  // requested 800 by 500 appears nowhere in it.
  for (size_t i : {24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 38, 39}) EXPECT_EQ(t.bytes[i], 0) << i;
}

TEST_F(Bridge, theCurrentOwnerIsClearedOnceThePluginIsLinked) {
  DaeProcessHost& h = make();
  // The effect cannot name its owner while it is still being constructed, so callbacks at that
  // time rely on the current owner instead. It has to be cleared afterwards, or requests of
  // another effect could land in this view.
  EXPECT_EQ(log().resvd1AtConstruction, 0);  // the plug-in was made through the current owner
  EXPECT_EQ(wrappers::currentEmulatedHostOwner(), nullptr);
  AEffect* fx = bridge(h).effect();
  // The inner cast matters: the view has several bases, and the address stored must be that of its
  // EmulatedHostOwner part, which may differ from the address of the view.
  EXPECT_EQ(fx->resvd1, reinterpret_cast<VstIntPtr>(static_cast<wrappers::EmulatedHostOwner*>(bridge(h).customView())));
  // A request from an effect that names no owner, once its view is gone, reaches nobody.
  AEffect stray{};
  h.destroy();
  EXPECT_EQ(wrappers::emulatedHostCallback(&stray, audioMasterVersion, 0, 0, nullptr, 0.0f), 0);
  EXPECT_TRUE(log().closed);
}

TEST_F(Bridge, theWindowClassIsRegisteredOnceAndGoesWithTheLastView) {
  const std::u16string name = u"QNRWrolv";
  // The counter runs for the whole test program, so only the differences from here mean something.
  const int registrations = rtas::sys::registrationCount();
  DaeProcessHost& a = make();
  EXPECT_EQ(CTemplateCustomUI::registeredClassName(), name);
  EXPECT_TRUE(rtas::sys::isWindowClassRegistered(name, CTemplateCustomUI::moduleHandle()));
  DaeProcessHost& b = make();
  EXPECT_EQ(rtas::sys::registrationCount(), registrations + 1);
  EXPECT_EQ(CTemplateCustomUI::liveViews(), 2);
  a.destroy();
  // The second view still needs the class, so the end of the first must not unregister it.
  EXPECT_TRUE(rtas::sys::isWindowClassRegistered(name, CTemplateCustomUI::moduleHandle()));
  b.destroy();
  EXPECT_FALSE(rtas::sys::isWindowClassRegistered(name, CTemplateCustomUI::moduleHandle()));
  EXPECT_EQ(CTemplateCustomUI::liveViews(), 0);
  // A new first view registers it again.
  make();
  EXPECT_EQ(rtas::sys::registrationCount(), registrations + 2);
}

TEST(EditorPlacement, sitsAtTheBottomAndCentredUnlessAsWide) {
  struct Case {
    // ERect lists top, left, bottom, right, while the client rectangle ends with its width and
    // height, 640 and 480.
    ERect editor;
    rtas::sys::ClientRect client;
    // An editor 600 wide gets x = (640 - 600) / 2 = 20 and y = 480 - 400 = 80. One exactly as wide
    // as the client keeps its own left edge, here 5. A larger one gets negative positions and
    // overhangs, and an odd remainder is cut: (640 - 601) / 2 = 19.
    ChildPlacement expected;
  } cases[] = {
      {{0, 0, 400, 600}, {0, 0, 640, 480}, {20, 80, 600, 400, 80, 640}},
      {{0, 5, 400, 645}, {0, 0, 640, 480}, {5, 80, 640, 400, 80, 640}},
      {{0, 0, 480, 640}, {0, 0, 640, 480}, {0, 0, 640, 480, 0, 640}},
      {{0, 0, 500, 700}, {0, 0, 640, 480}, {-30, -20, 700, 500, -20, 640}},
      {{0, 0, 400, 601}, {0, 0, 640, 480}, {19, 80, 601, 400, 80, 640}},
  };
  for (const Case& c : cases) {
    const ChildPlacement p = placeEditorWindow(c.editor, c.client);
    EXPECT_EQ(p.x, c.expected.x);
    EXPECT_EQ(p.y, c.expected.y);
    EXPECT_EQ(p.width, c.expected.width);
    EXPECT_EQ(p.height, c.expected.height);
    EXPECT_EQ(p.verticalOffset, c.expected.verticalOffset);
    EXPECT_EQ(p.parentWidth, c.expected.parentWidth);
  }
}

TEST_F(Bridge, thePlugInViewHoldsTheNamedCustomViewOverTheEditorRectangle) {
  fakeSetup().editorRect = ERect{0, 0, 300, 500};
  DaeProcessHost& h = make();
  Rect r;
  h.process()->GetViewRect(&r);
  EXPECT_EQ(r.right - r.left, 500);
  EXPECT_EQ(r.bottom - r.top, 300);
  // The caller owns the returned view. Declared after the host, it is deleted while the process
  // and its custom view are still alive.
  std::unique_ptr<CPlugInView> view(h.process()->CreateCPlugInView());
  ASSERT_NE(view, nullptr);
  EXPECT_NE(dynamic_cast<CNoResourceView*>(view.get()), nullptr);
  EXPECT_EQ(view->GetWidth(), 500);
  EXPECT_EQ(view->GetHeight(), 300);
  ASSERT_EQ(view->GetSubviewCount(), 1u);
  auto* custom = dynamic_cast<CTemplateNoUIView*>(view->GetSubview(0));
  ASSERT_NE(custom, nullptr);
  EXPECT_EQ(custom->GetName(), "QNRWView");
  EXPECT_EQ(custom->GetId(), "NoID");
  EXPECT_EQ(custom->GetX(), 0);
  EXPECT_EQ(custom->GetWidth(), 500);
  // Both sides are compared as the same base type, since the view's address may differ between its
  // bases.
  EXPECT_EQ(custom->GetCustomUI(), static_cast<ITemplateCustomUI*>(bridge(h).customView()));
}

TEST_F(Bridge, idleRunsTheEditorsIdleAndTheIdleClientIsInstalledOnce) {
  DaeProcessHost& h = make();
  h.idle();
  EXPECT_EQ(log().editorIdles, 1);
  bridge(h).InstallIdleClient();
  bridge(h).InstallIdleClient();
  EXPECT_EQ(h.idleClientInstalls, 1);
  // One pass from the process and one from the installed client, on top of the single pass before:
  // 1 + 2 = 3.
  h.idle();  // the process's idle and, as a client, once more
  EXPECT_EQ(log().editorIdles, 3);
  h.destroy();
  // The process has to take itself off the client list when it goes, or the DAE would go on
  // calling an object that no longer exists.
  EXPECT_TRUE(h.idleClients.empty());
}

TEST_F(Bridge, setRectWritesTheEditorsOwnRectangle) {
  DaeProcessHost& h = make();
  CTemplateCustomUI& ui = *bridge(h).customView();
  // Given as left, top, right, bottom. Only the size is kept, 310 - 10 by 220 - 20, and the origin
  // returns to 0.
  ui.SetRect(10, 20, 310, 220);
  int16_t l = -1, t = -1, r = -1, b = -1;
  ui.GetRect(&l, &t, &r, &b);
  EXPECT_EQ(l, 0);
  EXPECT_EQ(t, 0);
  EXPECT_EQ(r, 300);
  EXPECT_EQ(b, 200);
}

TEST_F(Bridge, aRenderWithMidiAndTimeRequestsAllocatesNothing) {
  fakeSetup().receivesMidi = true;
  // In this mode the fake counts renders and events; growing its usual log vectors would allocate
  // and spoil the measurement.
  fakeSetup().quiet = true;
  DaeProcessHost& h = make();
  h.transport.playing = true;
  std::vector<float> a(512, 0.25f), b(512), c(512), d(512);
  float* in[2] = {a.data(), b.data()};
  float* out[2] = {c.data(), d.data()};
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(h.queueMidi("Velmor", RtasMidiEventRecord::make(i, 0x90, 60, 1)));
  // Opened only after the buffers are made and the MIDI is queued, since both may allocate and
  // only the render path is held to zero.
  testsupport::AllocationScope scope;
  for (int block = 0; block < 8; ++block) h.rtas()->RenderAudio(in, out, 512);
  EXPECT_EQ(scope.count(), 0u);
  EXPECT_EQ(log().quietRenders, 8);
  // The events lie at offsets 0 to 99, all in the first block. 100 and not 800 shows that the
  // other seven blocks do not repeat them.
  EXPECT_EQ(log().quietMidi, 100);
  EXPECT_EQ(c[511], 0.25f);
}

TEST_F(Bridge, dropsReachTheViewAtThePointOnceEachAndOnlyWholeMidiFiles) {
  // About the smallest whole MIDI file: a header chunk for format 0 with one track and 96 ticks
  // per quarter, then an empty track, 22 bytes in all.
  const std::vector<uint8_t> smf = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k', 0, 0, 0, 0};
  auto fill = [&](CEffectProcess& p) {
    EXPECT_EQ(p.BeginDrop(), kRtasNoErr);
    // The repeated path is accepted when added; the duplicate is left out only when the files are
    // delivered.
    for (const char* path : {"/music/loop.wav", "/music/kick.wav", "/music/loop.wav"}) {
      RtasDropItem file;
      file.fileReference = path;
      EXPECT_EQ(p.AddDropItem(file), kRtasNoErr);
    }
    RtasDropItem midi;
    midi.kind = RtasDropItem::kMidiData;
    midi.data = {1, 2, 3};
    EXPECT_EQ(p.AddDropItem(midi), kRtasErrParam);  // not a whole MIDI file
    midi.data = smf;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(p.AddDropItem(midi), kRtasNoErr);
  };
  DaeProcessHost& h = make();
  CEffectProcess& p = *h.process();
  fill(p);
  // A refused drop keeps the queue: the items filled in above are still there for the valid drop
  // below.
  EXPECT_EQ(p.DropAtPoint(Point{5, 5}), kRtasErrParam);  // no port kept yet
  GrafPort port{0, Point{4, 3}};  // v 4, h 3; no window: kept, nothing opened
  p.SetViewPort(&port);
  EXPECT_EQ(log().editorOpens, 0);
  EXPECT_EQ(p.DropAtPoint(Point{-1, 5}), kRtasErrParam);
  EXPECT_EQ(p.DropAtPoint(Point{20, 10}), kRtasNoErr);  // v 20, h 10
  // A DAE above version 4095 adds the port origin; a file dropped twice arrives once;
  // MIDI data stops at the first refusal.
  using Drop = std::tuple<int32_t, int32_t, std::string>;
  // Recorded as x, y: 10 + 3 = 13 and 20 + 4 = 24, while Point lists v before h.
  EXPECT_EQ(log().fileDrops, (std::vector<Drop>{{13, 24, "/music/loop.wav"}, {13, 24, "/music/kick.wav"}}));
  // Three items were queued. The fake refuses the second one, so the third is not offered.
  EXPECT_EQ(log().dataDrops.size(), 2u);
  // The queues are emptied.
  EXPECT_EQ(p.DropAtPoint(Point{20, 10}), kRtasNoErr);
  EXPECT_EQ(log().fileDrops.size(), 2u);
  // An older DAE gets the point as it is.
  h.version = 4095;
  fill(p);
  p.DropAtPoint(Point{20, 10});
  EXPECT_EQ(std::get<0>(log().fileDrops.back()), 10);
  EXPECT_EQ(std::get<1>(log().fileDrops.back()), 20);
}

namespace {
// A top-level window of the host, or none without a display.
struct HostWindow {
  HostWindow(int width, int height) {
    display = XOpenDisplay(nullptr);
    if (!display) return;
    window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, static_cast<unsigned>(width),
                                 static_cast<unsigned>(height), 0, 0, 0x303030);
    XMapWindow(display, window);
    // Xlib buffers its requests. Waiting for the server here makes the window exist before its id
    // is used over another connection.
    XSync(display, False);
  }
  ~HostWindow() {
    if (!display) return;
    XDestroyWindow(display, window);
    XCloseDisplay(display);
  }
  Display* display = nullptr;
  ::Window window = 0;
};
}  // namespace

TEST_F(Bridge, theViewPortOpensTheEditorInAChildAtTheBottomCentreAndDrawsItWhole) {
  HostWindow host(640, 480);
  if (!host.display) GTEST_SKIP() << "no X display";
  // Set before make(), with the same sizes as the first placement case: 600 by 400 in 640 by 480
  // puts the child at 20, 80.
  fakeSetup().editorRect = ERect{0, 0, 400, 600};
  DaeProcessHost& h = make();
  Rect r;
  h.process()->GetViewRect(&r);
  GrafPort port{host.window, Point{0, 0}};
  h.process()->SetViewPort(&port);
  EXPECT_TRUE(h.process()->IsViewOn());
  CTemplateCustomUI& ui = *bridge(h).customView();
  ASSERT_NE(ui.childWindow(), 0u);
  // The editor is given the child window as its parent, not the host's own window.
  EXPECT_EQ(log().editorParent, reinterpret_cast<void*>(ui.childWindow()));
  rtas::sys::WindowPlace place;
  ASSERT_TRUE(rtas::sys::windowPlace(ui.childWindow(), &place));
  EXPECT_EQ(place.x, 20);
  EXPECT_EQ(place.y, 80);
  EXPECT_EQ(place.width, 600);
  EXPECT_EQ(place.height, 400);
  EXPECT_TRUE(place.mapped);
  EXPECT_EQ(ui.verticalOffset(), 80);
  EXPECT_EQ(ui.parentWidth(), 640);
  ASSERT_EQ(log().draws.size(), 1u);
  EXPECT_EQ(log().draws[0].bottom, 400);
  EXPECT_EQ(log().draws[0].right, 600);
  // Host automation shows on the editor's control.
  h.process()->SetControlValue(4, vstValueToControl(0.125f));
  // Control 4 is parameter 2, and 0.125 is a power of two that survives the conversion both ways
  // exactly, so plain equality is enough.
  EXPECT_EQ(log().editorValues.back(), std::make_pair(VstInt32(2), 0.125f));
  // The host hides the window.
  const int windows = rtas::sys::liveWindowCount();
  // Closing the editor also has to come before the end of the test body, where the host window is
  // destroyed, because the fixture destroys the process only later.
  h.process()->SetViewPort(nullptr);
  EXPECT_FALSE(h.process()->IsViewOn());
  EXPECT_EQ(log().editorCloses, 1);
  EXPECT_EQ(ui.childWindow(), 0u);
  EXPECT_EQ(rtas::sys::liveWindowCount(), windows - 1);
}

TEST_F(Bridge, aWindowThatCannotBeMadeLeavesThePluginRunningWithoutItsEditor) {
  HostWindow host(640, 480);
  DaeProcessHost& h = make();
  // The class gone behind the view's back: the child window cannot be made.
  ASSERT_TRUE(rtas::sys::unregisterWindowClass(CTemplateCustomUI::registeredClassName().c_str(),
                                               CTemplateCustomUI::moduleHandle()));
  // Without a display any nonzero id will do, since 0 would mean a port without a window. The
  // child cannot be made either way, so this test does not need to be skipped.
  GrafPort port{host.display ? host.window : 1, Point{0, 0}};
  h.process()->SetViewPort(&port);
  EXPECT_FALSE(h.process()->IsViewOn());
  EXPECT_EQ(log().editorOpens, 0);
  float a[64] = {}, b[64] = {};
  float* in[2] = {a, a};
  float* out[2] = {b, b};
  h.rtas()->RenderAudio(in, out, 64);
  // Audio does not depend on the editor: the render still reaches the plug-in once.
  EXPECT_EQ(log().renders.size(), 1u);
}
