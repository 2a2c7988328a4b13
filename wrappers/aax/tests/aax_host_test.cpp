// Our AAX host over the library the build made: it loads the library, registers it,
// reads the effect descriptions, runs instances of the product's plug-in (parameters,
// arrangements, latency, renders, bypass, chunks into a new instance) and shows the
// plug-in's editor in a view container on an X11 window.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>

#include "platform/aax/aax_host.h"
#include "shell/tests/plug_test_host.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/program_path.h"
#include "wrappers/common/testing/x11_screenshot.h"

// Last: Xlib's macros would break the headers above.
#include <X11/Xlib.h>

namespace {

// The tests use this one chunk type; it is passed as an argument and also written into fChunkID,
// since CompareActiveChunk receives nothing but the chunk itself.
constexpr AAX_CTypeID kVstc = aaxFourCC("vstc");

// Loads and registers the library once for the whole test program and owns both the library and
// the collection it filled. The fixture's tests share that collection and make their own instances
// from it.
class AaxLibraryEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    const std::string presets = plugtest::tempHome()->root + "/data/Harbeck/Velmor/Presets";
    std::filesystem::create_directories(presets);
    // The factory pack is in place before the library is loaded, so the plug-in finds it whenever
    // it first looks. Overwriting lets SetUp succeed again when gtest repeats the run in the same
    // home.
    std::filesystem::copy_file(testsupport::programPath(VELMOR_FACTORY_PACK_FILE), presets + "/Core.hrfs",
                               std::filesystem::copy_options::overwrite_existing);
    std::string error;
    library = AaxLibrary::load(testsupport::programPath(VELMOR_AAX_LIBRARY), &error);
    // A failed load leaves SetUp here, before the null library is used; TearDown still runs, which
    // is why it tests the pointer.
    ASSERT_NE(library, nullptr) << error;
    // Both results are only stored at this point. The registration test asserts them, and the
    // initial -1 keeps a step that was not reached from passing as success.
    startupResult = library->startup(nullptr);
    registerResult = library->registerPlugin(nullptr, &collection);
  }
  // The order matters: the collection holds factory pointers that lead into the library, so it
  // goes first, then the library is shut down, and only then released.
  void TearDown() override {
    delete collection;
    collection = nullptr;
    if (library) library->shutdown(nullptr);
    library.reset();
  }
  std::unique_ptr<AaxLibrary> library;
  AAX_CCollection* collection = nullptr;
  AAX_Result startupResult = -1, registerResult = -1;
};

// Creates the environment on the first call and returns the same one afterwards. Gtest takes
// ownership of the registered object, so nothing here deletes it.
AaxLibraryEnvironment* environment() {
  plugtest::tempHome();
  static auto* env = static_cast<AaxLibraryEnvironment*>(::testing::AddGlobalTestEnvironment(new AaxLibraryEnvironment));
  return env;
}
// Forces the registration during static initialisation, before RUN_ALL_TESTS. Without it the first
// call would come from inside a test, too late for gtest to run SetUp.
const bool registered = (environment(), true);

// One expected effect. The registration test matches rows to effects by index, so the rows must
// keep the library's order of registration; make() takes a row's index and looks the effect up by
// id.
struct LayoutRow {
  const char* id;
  AAX_CTypeID code;
  int32_t in, out;
};
const LayoutRow kLayouts[] = {{"com.harbeck.Vlor.mono", aaxFourCC("mono"), kAaxStemMono, kAaxStemMono},
                              {"com.harbeck.Vlor.stereo", aaxFourCC("ster"), kAaxStemStereo, kAaxStemStereo},
                              {"com.harbeck.Vlor.monostereo", aaxFourCC("most"), kAaxStemMono, kAaxStemStereo}};

class AaxHost : public ::testing::Test {
 protected:
  const AAX_CCollection& collection() { return *environment()->collection; }
  // Creates a fresh instance at 44.1 kHz, by default of the stereo row. EXPECT is used because
  // ASSERT cannot return from a function with a value; an unknown effect therefore gives null with
  // r still -1, and callers that go on must check the pointer.
  std::unique_ptr<AaxHostInstance> make(int layout = 1) {
    const AAX_CEffectDescriptor* e = collection().effect(kLayouts[layout].id);
    EXPECT_NE(e, nullptr);
    AAX_Result r = -1;
    auto h = e ? AaxHostInstance::create(*e, kLayouts[layout].in, kLayouts[layout].out, 44100.0, &r) : nullptr;
    EXPECT_EQ(r, kAaxSuccess);
    return h;
  }
  // Fetches the state as a host does: ask for the size, provide a block of that size, then let
  // GetChunk fill it. The result code goes to the caller if wanted and is otherwise not checked
  // here.
  static std::vector<uint8_t> chunk(AaxHostInstance& h, AAX_Result* result = nullptr) {
    uint32_t size = 0;
    EXPECT_EQ(h.parameters().GetChunkSize(kVstc, &size), kAaxSuccess);
    // 64-bit words give the header its alignment, and the sum leaves at least 9 spare bytes:
    // header plus data of 100 bytes gives 108 / 8 + 1 = 14 words, or 112 bytes.
    std::vector<uint64_t> storage((kAaxChunkHeaderSize + size + 8) / 8 + 1, 0);
    auto* c = reinterpret_cast<AAX_SPlugInChunk*>(storage.data());
    // On the way in, fSize states how much room there is; GetChunk refuses when it is too small.
    c->fSize = static_cast<int32_t>(size);
    c->fChunkID = kVstc;
    const AAX_Result r = h.parameters().GetChunk(kVstc, c);
    if (result) *result = r;
    // The length is read back from fSize after the call, so it is the size the plug-in reports. A
    // negative value is clamped to an empty result rather than forming a backwards range.
    return std::vector<uint8_t>(c->fData, c->fData + std::max(c->fSize, 0));
  }
  // Wraps the bytes in a chunk and either sets or compares them; equal is used by the comparison
  // alone. The zeroed spare words mean a zero byte follows the data here, which is what ExactChunk
  // avoids.
  static AAX_Result setChunk(AaxHostInstance& h, const std::vector<uint8_t>& bytes, bool compare = false,
                             bool* equal = nullptr) {
    std::vector<uint64_t> storage((kAaxChunkHeaderSize + bytes.size() + 8) / 8 + 1, 0);
    auto* c = reinterpret_cast<AAX_SPlugInChunk*>(storage.data());
    c->fSize = static_cast<int32_t>(bytes.size());
    c->fChunkID = kVstc;
    std::memcpy(c->fData, bytes.data(), bytes.size());
    return compare ? h.parameters().CompareActiveChunk(c, equal) : h.parameters().SetChunk(kVstc, c);
  }
};

}  // namespace

TEST_F(AaxHost, registrationDescribesTheThreeLayoutsWithTheirIdentityStemsNodesAndProperties) {
  // These must hold before anything else, because collection() dereferences the pointer that
  // registration fills.
  ASSERT_EQ(environment()->startupResult, kAaxSuccess);
  ASSERT_EQ(environment()->registerResult, kAaxSuccess);
  EXPECT_EQ(collection().manufacturerName(), "Harbeck");
  EXPECT_EQ(collection().packageNames(), (std::vector<std::string>{"Velmor audio effect", "Velmor", "Vlor"}));
  EXPECT_EQ(collection().packageVersion(), 1u);
  ASSERT_EQ(collection().effects().size(), 3u);
  for (int i = 0; i < 3; ++i) {
    const LayoutRow& row = kLayouts[i];
    EXPECT_EQ(collection().effects()[static_cast<size_t>(i)].id, row.id);
    const AAX_CEffectDescriptor& e = *collection().effects()[static_cast<size_t>(i)].descriptor;
    EXPECT_EQ(e.names(), (std::vector<std::string>{"Velmor", "Vlor"})) << row.id;
    EXPECT_EQ(e.categories(), (std::vector<uint32_t>{kAaxCategoryEffect}));
    ASSERT_EQ(e.resources().size(), 1u);
    EXPECT_EQ(e.resources()[0].type, kAaxResourcePageTable);
    EXPECT_EQ(e.resources()[0].file, "pagetables.xml");
    ASSERT_NE(e.procPtr(kAaxProcEffectParameters), nullptr);
    ASSERT_NE(e.procPtr(kAaxProcEffectGUI), nullptr);
    void* factory = nullptr;
    // Looking up a factory by effect id must lead to the same function as the pointer stored in
    // that effect's descriptor.
    EXPECT_EQ(environment()->library->getClassFactory(row.id, kAaxProcEffectGUI, &factory), kAaxSuccess);
    EXPECT_EQ(factory, e.procPtr(kAaxProcEffectGUI));

    ASSERT_EQ(e.components().size(), 1u);
    const AAX_CComponentDescriptor& c = *e.components()[0];
    EXPECT_EQ(c.field(0).kind, AaxFieldKind::kAudioIn);
    EXPECT_EQ(c.field(1).kind, AaxFieldKind::kAudioOut);
    EXPECT_EQ(c.field(2).kind, AaxFieldKind::kBufferLength);
    EXPECT_EQ(c.field(3).kind, AaxFieldKind::kClock);
    // The product is no instrument and sends no MIDI: only the transport node.
    for (int f : {4, 5, 6, 24}) {
      EXPECT_EQ(c.field(f).kind, AaxFieldKind::kPlaceholder) << f;
      EXPECT_EQ(c.field(f).size, 4u) << f;
    }
    for (int f = 8; f <= 22; ++f) EXPECT_EQ(c.field(f).kind, AaxFieldKind::kPlaceholder) << f;
    EXPECT_EQ(c.field(7).kind, AaxFieldKind::kMidiNode);
    EXPECT_EQ(c.field(7).nodeType, kAaxMidiNodeTransport);
    EXPECT_EQ(c.field(7).name, "Transport");
    EXPECT_EQ(c.field(7).channelMask, 0xFFFFu);
    EXPECT_EQ(c.field(23).kind, AaxFieldKind::kPrivateData);
    EXPECT_EQ(c.field(23).size, 8u);
    EXPECT_TRUE(c.auxOutputStems().empty());
    ASSERT_EQ(c.processProcs().size(), 1u);
    // The whole map is compared, so an extra property fails just as a missing one does. Only the
    // plug-in code under 13 and the stem formats under 51 and 52 change from row to row.
    const std::map<int32_t, int32_t> expected = {
        {11, static_cast<int32_t>(aaxFourCC("Harb"))}, {12, static_cast<int32_t>(aaxFourCC("Vlor"))},
        {13, static_cast<int32_t>(row.code)}, {51, row.in}, {52, row.out}, {60, 1}, {301, 1}, {308, 1}};
    EXPECT_EQ(c.processProcs()[0].properties->properties(), expected) << row.id;
  }
  uint64_t version = 0;
  EXPECT_EQ(environment()->library->getSDKVersion(&version), kAaxSuccess);
  EXPECT_EQ(version, kAaxLayerVersion);
  void* none = nullptr;
  // The describing code knows a mixdown layout, but this product registers three effects without
  // it, so the lookup must fail.
  EXPECT_NE(environment()->library->getClassFactory("com.harbeck.Vlor.mixdown", 0, &none), kAaxSuccess);
}

TEST_F(AaxHost, eachLayoutsInstanceHasTheParametersInOrderWithThePluginsValuesAndRenders) {
  // Expected parameters in index order. Index 0 is the wrapper's bypass and 1 to 4 are the
  // plug-in's own, an order other tests rely on when they address parameters by index.
  struct Param {
    const char* id;
    const char* name;
    uint32_t steps;
    int32_t type;
    double value;
  } params[] = {{"", "Master Bypass", 2, kAaxParameterDiscrete, 0.0},
                {"sld3", "Shape", 21, kAaxParameterContinuous, 0.5},
                {"sld2", "Blend", 21, kAaxParameterContinuous, 0.5},
                {"sld1", "Level", 21, kAaxParameterContinuous, 0.75},
                {"sld4", "Input", 21, kAaxParameterContinuous, 0.75}};
  for (int layout = 0; layout < 3; ++layout) {
    auto h = make(layout);
    ASSERT_NE(h, nullptr);
    // A living instance must keep the library from being unloaded; the check after the loop is its
    // counterpart.
    EXPECT_NE(environment()->library->canUnloadNow(), kAaxSuccess);
    ASSERT_EQ(h->parameters().NumberOfParameters(), 5);
    for (int i = 0; i < 5; ++i) {
      const AAX_IParameter& p = *h->parameters().ParameterAt(i);
      EXPECT_EQ(p.Identifier(), params[i].id) << i;
      EXPECT_EQ(p.Name(), params[i].name);
      EXPECT_EQ(p.GetNumberOfSteps(), params[i].steps);
      EXPECT_EQ(p.GetType(), params[i].type);
      EXPECT_TRUE(p.Automatable());
      EXPECT_NEAR(p.GetNormalizedDefault(), params[i].value, 1e-6) << layout << " " << i;
    }
    EXPECT_EQ(h->parameters().ParameterAt(0)->ValueString(0.0), "bypass");
    EXPECT_EQ(h->parameters().ParameterAt(0)->ValueString(1.0), "on");
    EXPECT_EQ(h->parameters().ParameterAt(2)->ValueString(0.25), "0.25");
    // The latency the plug-in reported at its initialisation.
    EXPECT_GE(h->controller().latency, 0);
    EXPECT_LT(h->controller().latency, 8192);

    const int32_t ins = aaxStemChannelCount(kLayouts[layout].in), outs = aaxStemChannelCount(kLayouts[layout].out);
    // 1025 is one frame past a power of two, and 2500 = 2 * 1024 + 452, so a render that splits
    // its work into blocks also meets an uneven remainder.
    for (int32_t frames : {64, 1024, 1025, 2500}) {
      std::vector<std::vector<float>> in(static_cast<size_t>(ins), std::vector<float>(static_cast<size_t>(frames)));
      // The outputs start at 99, so a sample the render never wrote breaks the bound of 4 below.
      std::vector<std::vector<float>> out(static_cast<size_t>(outs), std::vector<float>(static_cast<size_t>(frames), 99.0f));
      std::vector<float*> inP, outP;
      for (auto& v : in) {
        for (size_t i = 0; i < v.size(); ++i) v[i] = 0.25f * std::sin(0.05f * static_cast<float>(i));
        inP.push_back(v.data());
      }
      for (auto& v : out) outP.push_back(v.data());
      h->render(inP.data(), outP.data(), frames);
      for (auto& v : out)
        for (float s : v) ASSERT_TRUE(std::isfinite(s) && std::fabs(s) < 4.0f) << layout << " " << frames;
    }
  }
  // Each h was destroyed at the end of its loop pass, so nothing holds the library any longer.
  EXPECT_EQ(environment()->library->canUnloadNow(), kAaxSuccess);
}

TEST_F(AaxHost, theChunkIsThePluginsTextWithItsNulAndANewInstanceTakesExactlyIt) {
  auto a = make();
  // Both values differ from the defaults 0.5 and 0.75. That makes this state differ from a new
  // instance's, which the comparisons with b depend on.
  ASSERT_EQ(a->parameters().UpdateParameterNormalizedValue("sld2", 0.3, 0), kAaxSuccess);
  ASSERT_EQ(a->parameters().UpdateParameterNormalizedValue("sld1", 0.45, 0), kAaxSuccess);
  EXPECT_EQ(a->parameters().UpdateParameterNormalizedValue("nope", 0.45, 0), kAaxErrInvalidParameterId);
  AAX_Result r = -1;
  const std::vector<uint8_t> bytes = chunk(*a, &r);
  ASSERT_EQ(r, kAaxSuccess);
  ASSERT_GT(bytes.size(), 1u);
  EXPECT_EQ(bytes.back(), 0);
  // A string length of exactly one less than the size shows that the NUL at the end is the only
  // one in the chunk.
  EXPECT_EQ(std::strlen(reinterpret_cast<const char*>(bytes.data())), bytes.size() - 1);
  bool equal = false;
  EXPECT_EQ(setChunk(*a, bytes, true, &equal), kAaxSuccess);
  EXPECT_TRUE(equal);

  auto b = make();
  ASSERT_NE(chunk(*b), bytes);
  // Here equal is still true from the comparison on a, so reading false afterwards proves that the
  // call wrote it.
  EXPECT_EQ(setChunk(*b, bytes, true, &equal), kAaxSuccess);
  EXPECT_FALSE(equal);
  EXPECT_EQ(setChunk(*b, bytes), kAaxSuccess);
  EXPECT_EQ(chunk(*b), bytes);
  EXPECT_EQ(setChunk(*b, bytes, true, &equal), kAaxSuccess);
  EXPECT_TRUE(equal);

  // A host that made too little room gets an error and the size it needs, not a cut state.
  uint32_t size = 0;
  b->parameters().GetChunkSize(kVstc, &size);
  std::vector<uint64_t> storage(64, 0);
  auto* small = reinterpret_cast<AAX_SPlugInChunk*>(storage.data());
  // The block really has 512 bytes; fSize alone tells GetChunk that there is room for only 8, and
  // that is the limit it has to respect.
  small->fSize = 8;
  EXPECT_EQ(b->parameters().GetChunk(kVstc, small), kAaxErrChunkTooLarge);
  EXPECT_EQ(small->fSize, static_cast<int32_t>(size));
}

// A chunk as a host keeps it: the head and exactly fSize bytes, nothing after them, so a
// read past the size is a read outside the host's block (the sanitizer build sees it).
struct ExactChunk {
  // The size is separate from the bytes so that a test can state one that does not match them,
  // such as a negative one.
  ExactChunk(const std::vector<uint8_t>& bytes, int32_t size)
      : block(std::make_unique<char[]>(static_cast<size_t>(kAaxChunkHeaderSize) + bytes.size())) {
    chunk()->fSize = size;
    chunk()->fChunkID = kVstc;
    // An empty vector may return a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!bytes.empty()) std::memcpy(chunk()->fData, bytes.data(), bytes.size());
  }
  AAX_SPlugInChunk* chunk() { return reinterpret_cast<AAX_SPlugInChunk*>(block.get()); }
  std::unique_ptr<char[]> block;
};

TEST_F(AaxHost, setAndCompareReadOnlyTheBytesTheSizeFieldNamesAndRefuseANegativeSize) {
  auto a = make();
  ASSERT_EQ(a->parameters().UpdateParameterNormalizedValue("sld2", 0.3, 0), kAaxSuccess);
  std::vector<uint8_t> bytes = chunk(*a);
  ASSERT_EQ(bytes.back(), 0);
  bytes.pop_back();  // without its NUL: only the size says where the state ends

  auto b = make();
  ExactChunk exact(bytes, static_cast<int32_t>(bytes.size()));
  // Starts as the opposite of the expected answer, so a call that leaves it untouched fails the
  // check.
  bool equal = true;
  EXPECT_EQ(b->parameters().CompareActiveChunk(exact.chunk(), &equal), kAaxSuccess);
  EXPECT_FALSE(equal);
  EXPECT_EQ(b->parameters().SetChunk(kVstc, exact.chunk()), kAaxSuccess);
  // The plug-in writes its own NUL when asked for the state, so it is removed again before
  // comparing with the shortened bytes.
  std::vector<uint8_t> taken = chunk(*b);
  taken.pop_back();
  EXPECT_EQ(taken, bytes) << "the state without its NUL is taken whole";

  // INT32_MIN is included because it has no positive counterpart in 32 bits, so code that negates
  // the size would not catch it.
  for (const int32_t negative : {-1, -5, INT32_MIN}) {
    SCOPED_TRACE(negative);
    ExactChunk bad({}, negative);
    EXPECT_EQ(a->parameters().SetChunk(kVstc, bad.chunk()), kAaxErrInvalidArgument);
    equal = true;
    EXPECT_EQ(a->parameters().CompareActiveChunk(bad.chunk(), &equal), kAaxErrInvalidArgument);
    EXPECT_FALSE(equal);
  }
  // Puts the NUL back, since a's own chunk carries one.
  bytes.push_back(0);
  EXPECT_EQ(chunk(*a), bytes) << "a refused chunk leaves the state alone";
}

TEST_F(AaxHost, masterBypassPassesTheInputThroughDelayedByTheLatency) {
  auto h = make();
  const int32_t latency = h->controller().latency;
  ASSERT_GE(latency, 0);
  ASSERT_EQ(h->parameters().UpdateParameterNormalizedValue("", 1.0, 0), kAaxSuccess);
  // The channels get different signals, so swapped or merged channels are noticed, and the outputs
  // start at 9, which neither signal can reach.
  std::vector<float> l(3000), r(3000), outL(3000, 9.0f), outR(3000, 9.0f);
  for (size_t i = 0; i < l.size(); ++i) {
    l[i] = 0.5f * std::sin(0.013f * static_cast<float>(i));
    r[i] = 0.5f * std::cos(0.021f * static_cast<float>(i));
  }
  float* in[2] = {l.data(), r.data()};
  float* out[2] = {outL.data(), outR.data()};
  h->render(in, out, 3000);
  // Samples before the latency are not judged. With a latency of 100, output 100 must equal input
  // 0; the comparison is exact because bypass may delay the signal but not recompute it.
  for (size_t i = static_cast<size_t>(latency); i < 3000; ++i) {
    ASSERT_EQ(outL[i], l[i - static_cast<size_t>(latency)]) << i;
    ASSERT_EQ(outR[i], r[i - static_cast<size_t>(latency)]) << i;
  }
  // Bypass reached the plug-in only as its bypass: its parameters kept their values.
  for (int i = 1; i < 5; ++i) EXPECT_NE(h->parameters().ParameterAt(i)->GetNormalizedValue(), 1.0);
}

TEST_F(AaxHost, theProductsRenderThroughTheCallbackAllocatesNothing) {
  auto h = make();
  // A running transport makes the counted renders cover that state too.
  h->transport().playing = true;
  std::vector<float> l(2500, 0.1f), r(2500, -0.1f), outL(2500), outR(2500);
  float* in[2] = {l.data(), r.data()};
  float* out[2] = {outL.data(), outR.data()};
  // Warm-up: whatever the first blocks may allocate happens before counting starts.
  for (int block = 0; block < 8; ++block) h->render(in, out, 512);
  {
    // The counter sees the library's allocations too: a chunk request makes its text.
    testsupport::AllocationScope scope;
    // Proves that the counter can see into the library; otherwise a count of zero at the end would
    // mean nothing.
    chunk(*h);
    EXPECT_GT(scope.count(), 0u);
  }
  testsupport::AllocationScope scope;
  for (int block = 0; block < 16; ++block) h->render(in, out, 512);
  // 2500 frames is more than any warm-up block had, so a buffer that grows on demand would be
  // counted.
  h->render(in, out, 2500);
  // Bypass is switched on while counting, so the parameter change and the bypassed renders must do
  // without allocation as well.
  h->parameters().ParameterAt(0)->UpdateNormalizedValue(1.0);
  for (int block = 0; block < 8; ++block) h->render(in, out, 512);
  EXPECT_EQ(scope.count(), 0u);
}

// ---------------------------------------------------------------------------- editor window

namespace {

// Stands in for the host's side of the editor: it hands out an X11 window and accepts whatever
// size is requested, noting the request without resizing. The window is borrowed; the test creates
// and destroys it.
class X11ViewContainer final : public AAX_IViewContainer {
 public:
  explicit X11ViewContainer(Window w) : window_(w) {}
  int32_t GetType() const override { return kAaxViewContainerX11Window; }
  // A Window is a numeric X resource id, so the pointer only carries that number and must not be
  // dereferenced.
  void* GetPtr() const override { return reinterpret_cast<void*>(window_); }
  AAX_Result SetViewSize(const AAX_Point& size) override {
    requests.push_back(size);
    return kAaxSuccess;
  }
  std::vector<AAX_Point> requests;

 private:
  Window window_;
};

}  // namespace

TEST_F(AaxHost, theEditorOpensInTheHostsViewContainerAtItsSizeAndDraws) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) GTEST_SKIP() << "no X display";
  auto h = make();
  std::unique_ptr<AAX_CEffectGUI> gui = h->createGUI();
  ASSERT_NE(gui, nullptr);
  // -1 serves as a marker: GetViewSize succeeds without an open editor but leaves the values
  // alone, and the check after closing uses the same trick.
  AAX_Point size{-1.0f, -1.0f};
  EXPECT_EQ(gui->GetViewSize(&size), kAaxSuccess);
  EXPECT_EQ(size.vert, -1.0f);  // no editor open yet
  EXPECT_EQ(size.horz, -1.0f);

  const int screen = DefaultScreen(display);
  // The grey background doubles as the marker for undrawn pixels when the screenshot is counted.
  const Window host = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 900, 700, 0, 0, 0x303030);
  XMapWindow(display, host);
  // Waits until the server has processed the requests, so the window exists before its id is given
  // to the editor, which may use a connection of its own.
  XSync(display, False);
  X11ViewContainer container(host);
  ASSERT_EQ(gui->SetViewContainer(&container), kAaxSuccess);
  ASSERT_EQ(gui->GetViewSize(&size), kAaxSuccess);
  const int w = static_cast<int>(size.horz), hgt = static_cast<int>(size.vert);
  ASSERT_GT(w, 100);
  ASSERT_GT(hgt, 100);
  // The host sizes its window to the view, as AAX hosts do.
  XResizeWindow(display, host, static_cast<unsigned>(w), static_cast<unsigned>(hgt));
  XSync(display, False);

  // The editor's child window in the host's window.
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  XQueryTree(display, host, &root, &parent, &children, &count);
  EXPECT_GE(count, 1u);
  // Xlib allocates the child list and leaves freeing it to the caller; it is null when there are
  // no children.
  if (children) XFree(children);

  // Plays the host's idle loop for about 40 * 20 = 800 ms, so the editor gets timer calls and time
  // to draw. This connection's events are read and dropped to keep its queue from filling.
  for (int i = 0; i < 40; ++i) {
    EXPECT_EQ(gui->TimerWakeup(), kAaxSuccess);
    while (XPending(display) > 0) {
      XEvent e;
      XNextEvent(display, &e);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // The height comes before the width in this rectangle.
  AAX_Rect whole{0.0f, 0.0f, static_cast<float>(hgt), static_cast<float>(w)};
  EXPECT_EQ(gui->Draw(&whole), kAaxSuccess);
  wrappertest::Screenshot image;
  ASSERT_TRUE(wrappertest::captureWindow(display, host, w, hgt, &image));
  long lit = 0, distinct = 0;
  for (uint32_t p : image.pixels) {
    lit += p != 0x303030;
    // Counts pixels that differ from the first one, so a view filled with a single colour scores
    // zero even though every pixel may count as lit.
    distinct += p != image.pixels[0];
  }
  const std::string shot = ::testing::TempDir() + "/velmor-aax-editor.png";
  EXPECT_TRUE(image.writePng(shot));
  std::printf("screenshot %s\n", shot.c_str());
  // The editor covers the host's grey and draws a picture, not a flat colour.
  EXPECT_GT(lit, static_cast<long>(w) * hgt * 9 / 10);
  // For a 600 by 400 view, 240000 pixels, more than 216000 must be lit and more than 12000 must
  // differ from the first.
  EXPECT_GT(distinct, static_cast<long>(w) * hgt / 20);

  // The editor is detached while the window still exists; then the GUI goes before the instance
  // that created it, and the window and display go last.
  EXPECT_EQ(gui->SetViewContainer(nullptr), kAaxSuccess);
  size = AAX_Point{-1.0f, -1.0f};
  gui->GetViewSize(&size);
  EXPECT_EQ(size.vert, -1.0f);  // closed again
  gui.reset();
  h.reset();
  XDestroyWindow(display, host);
  XCloseDisplay(display);
}
