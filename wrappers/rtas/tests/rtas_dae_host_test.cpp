// Our DAE host over the RTAS library the build made: it loads the library, calls its
// entry, lists the effect types, runs processes of the product's plug-in (controls,
// bypass, chunks, long renders) and shows the plug-in's editor in an X11 window.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/rtas/dae_host.h"
#include "shell/tests/plug_test_host.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/program_path.h"
#include "wrappers/common/testing/x11_screenshot.h"
#include "wrappers/rtas/template_interfaces.h"

// Last: Xlib's macros would break the headers above.
#include <X11/Xlib.h>

namespace {

constexpr OSType kVstc = rtasCode("vstc");

// The factory pack in the test home's preset folder, and the library loaded once for
// the program.
class RtasLibraryEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    root = plugtest::tempHome()->root;
    const std::string presets = root + "/data/Harbeck/Velmor/Presets";
    std::filesystem::create_directories(presets);
    std::filesystem::copy_file(testsupport::programPath(VELMOR_FACTORY_PACK_FILE), presets + "/Core.hrfs");
    std::string error;
    library = RtasLibrary::load(testsupport::programPath(VELMOR_RTAS_LIBRARY), &error);
    ASSERT_NE(library, nullptr) << error;
    entryResult = library->entry()(&dae, &group);
    ASSERT_NE(group, nullptr);
    group->Initialize();
  }
  void TearDown() override {
    delete group;
    group = nullptr;
    library.reset();
  }
  std::string root;
  std::unique_ptr<RtasLibrary> library;
  DaeProcessHost dae;  // the entry's DAE; processes get hosts of their own
  CEffectGroup* group = nullptr;
  ComponentResult entryResult = -1;
};

RtasLibraryEnvironment* environment() {
  plugtest::tempHome();  // first: the folders exist before the library makes its plug-ins
  static auto* env = static_cast<RtasLibraryEnvironment*>(::testing::AddGlobalTestEnvironment(new RtasLibraryEnvironment));
  return env;
}
const bool registered = (environment(), true);

class DaeHost : public ::testing::Test {
 protected:
  CEffectGroup& group() { return *environment()->group; }
  // A process of type 0 (mono), 1 (stereo) or 2 (mono in / stereo out), at 44.1 kHz.
  DaeProcessHost& make(int32_t type = 1) {
    hosts.push_back(std::make_unique<DaeProcessHost>());
    DaeProcessHost& h = *hosts.back();
    h.quantum = 512;
    EXPECT_TRUE(h.create(&group(), type));
    h.process()->SetSampleRate(44100.0);
    return h;
  }
  static int32_t control(DaeProcessHost& h, int32_t index) {
    int32_t v = 0;
    h.process()->GetControlValue(index, &v);
    return v;
  }
  static float value(DaeProcessHost& h, int32_t index) { return controlToVstValue(control(h, index)); }
  static std::string chunkText(DaeProcessHost& h) {
    std::vector<uint8_t> c = daeReadChunk(*h.process(), kVstc);
    return c.size() > 56 ? std::string(c.begin() + 56, c.end()) : std::string();
  }
  std::vector<std::unique_ptr<DaeProcessHost>> hosts;
};

}  // namespace

TEST_F(DaeHost, theEntryGivesTheGroupWithItsThreeEffectTypes) {
  EXPECT_EQ(environment()->entryResult, kRtasNoErr);
  EXPECT_EQ(group().GetManufacturerNames(), "Harbeck\nHarb");
  EXPECT_EQ(group().GetManufacturerID(), rtasCode("Harb"));
  EXPECT_EQ(group().GetPlugInNames(), "Velmor audio effect\nVelmor\nVlor");
  EXPECT_EQ(group().GetVersion(), 1);
  EXPECT_EQ(group().GetCapabilities(), (std::vector<int32_t>{14}));
  EXPECT_TRUE(group().HasCustomView("QNRWView"));
  struct Row {
    OSType id;
    int32_t in, out;
  } rows[] = {{rtasCode("mono"), kRtasStemMono, kRtasStemMono},
              {rtasCode("ster"), kRtasStemStereo, kRtasStemStereo},
              {rtasCode("most"), kRtasStemMono, kRtasStemStereo}};
  ASSERT_EQ(group().GetEffectTypeCount(), 3);
  for (int32_t i = 0; i < 3; ++i) {
    const CEffectType& t = *group().GetEffectType(i);
    EXPECT_EQ(t.GetTypeID(), rows[i].id) << i;
    EXPECT_EQ(t.GetProductID(), rtasCode("Vlor"));
    EXPECT_EQ(t.GetCategory(), 0x2000u);
    EXPECT_EQ(t.GetTypeNames(), "Velmor\nVlor");
    EXPECT_EQ(t.GetTypeName(), "Velmor");
    EXPECT_EQ(t.GetInputStem(), rows[i].in);
    EXPECT_EQ(t.GetOutputStem(), rows[i].out);
    EXPECT_EQ(t.GetSettings(), (std::vector<int32_t>{6}));
    EXPECT_EQ(t.GetCapabilities(), (std::vector<int32_t>{8, 48, 55}));
    EXPECT_EQ(t.GetPageTable(), "MonoPageTables");
  }
}

TEST_F(DaeHost, eachTypesProcessStartsWithThePluginsValuesInItsControlsAndRenders) {
  for (int32_t type = 0; type < 3; ++type) {
    DaeProcessHost& h = make(type);
    ASSERT_EQ(h.process()->GetNumControls(), 5);
    EXPECT_EQ(control(h, 1), 0) << type;
    // The product's defaults: Shape and Blend 0.5, Level and Input 0.75.
    EXPECT_NEAR(value(h, 2), 0.5f, 1e-6) << type;
    EXPECT_NEAR(value(h, 3), 0.5f, 1e-6) << type;
    EXPECT_NEAR(value(h, 4), 0.75f, 1e-6) << type;
    EXPECT_NEAR(value(h, 5), 0.75f, 1e-6) << type;
    EXPECT_TRUE(h.nodes.empty());  // the product takes and sends no MIDI
    const int32_t in = h.type()->GetInputChannels(), out = h.type()->GetOutputChannels();
    std::vector<std::vector<float>> ins(static_cast<size_t>(in), std::vector<float>(512)),
        outs(static_cast<size_t>(out), std::vector<float>(512, 99.0f));
    std::vector<float*> inPtrs, outPtrs;
    for (auto& v : ins) {
      for (size_t i = 0; i < v.size(); ++i) v[i] = 0.25f * std::sin(0.05f * static_cast<float>(i));
      inPtrs.push_back(v.data());
    }
    for (auto& v : outs) outPtrs.push_back(v.data());
    for (int block = 0; block < 4; ++block) h.rtas()->RenderAudio(inPtrs.data(), outPtrs.data(), 512);
    for (auto& v : outs)
      for (float s : v) ASSERT_TRUE(std::isfinite(s) && std::fabs(s) < 4.0f) << type;
  }
}

TEST_F(DaeHost, controlChangesReachThePluginAndComeBackWithItsValues) {
  DaeProcessHost& h = make();
  const float targets[] = {0.2f, 0.35f, 0.9f, 0.6f};
  for (int32_t i = 0; i < 4; ++i) h.process()->SetControlValue(i + 2, vstValueToControl(targets[i]));
  // A new rate pushes what the plug-in holds into the controls again.
  for (int32_t i = 2; i <= 5; ++i) h.process()->SetControlValue(i, vstValueToControl(0.0f));
  h.process()->SetSampleRate(48000.0);
  for (int32_t i = 0; i < 4; ++i) EXPECT_NEAR(value(h, i + 2), 0.0f, 1e-6) << i;
  for (int32_t i = 0; i < 4; ++i) h.process()->SetControlValue(i + 2, vstValueToControl(targets[i]));
  h.process()->SetSampleRate(44100.0);
  for (int32_t i = 0; i < 4; ++i) EXPECT_NEAR(value(h, i + 2), targets[i], 1e-6) << i;
}

TEST_F(DaeHost, theChunkIsTheHeadPlusThePluginsTextAndANewInstanceTakesExactlyIt) {
  DaeProcessHost& a = make();
  a.process()->SetControlValue(3, vstValueToControl(0.3f));
  a.process()->SetControlValue(4, vstValueToControl(0.45f));
  ComponentResult r = -1;
  const std::vector<uint8_t> chunk = daeReadChunk(*a.process(), kVstc, &r);
  ASSERT_EQ(r, kRtasNoErr);
  ASSERT_GT(chunk.size(), 57u);
  const auto* head = reinterpret_cast<const SFicPlugInChunk*>(chunk.data());
  EXPECT_EQ(head->fSize, static_cast<int32_t>(chunk.size()));
  EXPECT_EQ(head->fChunkID, kVstc);
  EXPECT_EQ(chunk.back(), 0);  // the plug-in's text with its terminator
  const std::string text(chunk.begin() + 56, chunk.end());

  DaeProcessHost& b = make();
  ASSERT_NE(chunkText(b), text);
  EXPECT_EQ(daeWriteChunk(*b.process(), kVstc, chunk), kRtasNoErr);
  EXPECT_EQ(chunkText(b), text);
  b.process()->SetSampleRate(44100.0);
  EXPECT_NEAR(value(b, 3), 0.3f, 1e-6);
  EXPECT_NEAR(value(b, 4), 0.45f, 1e-6);

  // A chunk cut inside its head changes nothing.
  DaeProcessHost& c = make();
  const std::string before = chunkText(c);
  EXPECT_EQ(daeWriteChunk(*c.process(), kVstc, std::vector<uint8_t>(chunk.begin(), chunk.begin() + 40)), kRtasErrBadChunk);
  EXPECT_EQ(chunkText(c), before);
}

TEST_F(DaeHost, masterBypassPassesTheInputThroughAndALongBlockIsRenderedWhole) {
  DaeProcessHost& h = make();
  h.process()->SetControlValue(1, 1);
  const int32_t latency = h.process()->GetDelaySamplesLatency();
  ASSERT_GE(latency, 0);
  ASSERT_LT(latency, 4096);
  std::vector<float> l(4096), r(4096), outL(4096, 9.0f), outR(4096, 9.0f);
  for (size_t i = 0; i < l.size(); ++i) {
    l[i] = 0.5f * std::sin(0.013f * static_cast<float>(i));
    r[i] = 0.5f * std::cos(0.021f * static_cast<float>(i));
  }
  float* in[2] = {l.data(), r.data()};
  float* out[2] = {outL.data(), outR.data()};
  h.rtas()->RenderAudio(in, out, 4096);
  for (size_t i = static_cast<size_t>(latency); i < 4096; ++i) {
    ASSERT_EQ(outL[i], l[i - static_cast<size_t>(latency)]) << i;
    ASSERT_EQ(outR[i], r[i - static_cast<size_t>(latency)]) << i;
  }
  // The controls kept their values: bypass reached the plug-in only as its bypass.
  EXPECT_NEAR(value(h, 3), 0.5f, 1e-6);
}

// ---------------------------------------------------------------------------- editor window


TEST_F(DaeHost, theEditorOpensInAChildWindowOfTheHostsWindow) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) GTEST_SKIP() << "no X display";
  DaeProcessHost& h = make();
  Rect view;
  h.process()->GetViewRect(&view);
  const int editorW = view.right - view.left, editorH = view.bottom - view.top;
  ASSERT_GT(editorW, 100);
  ASSERT_GT(editorH, 100);
  // The host's plug-in window: wider and taller than the editor, grey.
  const int hostW = editorW + 60, hostH = editorH + 40;
  const int screen = DefaultScreen(display);
  const Window host = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, static_cast<unsigned>(hostW),
                                          static_cast<unsigned>(hostH), 0, 0, 0x303030);
  XMapWindow(display, host);
  XSync(display, False);

  const int windowsBefore = rtas::sys::liveWindowCount();
  std::unique_ptr<CPlugInView> plugInView(h.process()->CreateCPlugInView());
  ASSERT_NE(plugInView, nullptr);
  GrafPort port{host, Point{0, 0}};
  h.process()->SetViewPort(&port);
  EXPECT_TRUE(h.process()->IsViewOn());
  ASSERT_EQ(rtas::sys::liveWindowCount(), windowsBefore + 1);

  // The child window: the module's class, at the bottom and centred.
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  XQueryTree(display, host, &root, &parent, &children, &count);
  ASSERT_EQ(count, 1u);
  const Window child = children[0];
  XFree(children);
  EXPECT_EQ(rtas::sys::windowClassOf(child), u"QNRWrolv");
  rtas::sys::WindowPlace place;
  ASSERT_TRUE(rtas::sys::windowPlace(child, &place));
  EXPECT_EQ(place.x, 30);
  EXPECT_EQ(place.y, 40);
  EXPECT_EQ(place.width, editorW);
  EXPECT_EQ(place.height, editorH);
  EXPECT_TRUE(place.mapped);

  // The host idles the process while the window is open.
  for (int i = 0; i < 40; ++i) {
    h.idle();
    while (XPending(display) > 0) {
      XEvent e;
      XNextEvent(display, &e);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  wrappertest::Screenshot image;
  ASSERT_TRUE(wrappertest::captureWindow(display, host, hostW, hostH, &image));
  long lit = 0, greyOutside = 0, outside = 0;
  for (int y = 0; y < hostH; ++y)
    for (int x = 0; x < hostW; ++x) {
      const uint32_t p = image.at(x, y);
      const bool inChild = x >= place.x && x < place.x + place.width && y >= place.y && y < place.y + place.height;
      if (inChild) {
        lit += (((p >> 16) | (p >> 8) | p) & 0xFF) > 24;
      } else {
        ++outside;
        greyOutside += p == 0x303030;
      }
    }
  const std::string shot = ::testing::TempDir() + "/velmor-rtas-editor.png";
  EXPECT_TRUE(image.writePng(shot));
  std::printf("screenshot %s\n", shot.c_str());
  // The editor drew most of its window; the host's grey shows only around it.
  EXPECT_GT(lit, static_cast<long>(editorW) * editorH / 2);
  EXPECT_EQ(greyOutside, outside);

  // Closing the view removes the child window; the host can show it again.
  h.process()->SetViewPort(nullptr);
  EXPECT_FALSE(h.process()->IsViewOn());
  EXPECT_EQ(rtas::sys::liveWindowCount(), windowsBefore);
  h.process()->SetViewPort(&port);
  EXPECT_EQ(rtas::sys::liveWindowCount(), windowsBefore + 1);
  for (int i = 0; i < 5; ++i) h.idle();
  h.process()->SetViewPort(nullptr);
  EXPECT_EQ(rtas::sys::liveWindowCount(), windowsBefore);
  // The class goes with the last view.
  plugInView.reset();
  hosts.clear();
  EXPECT_EQ(rtas::sys::registeredClassCount(), 0);
  XDestroyWindow(display, host);
  XCloseDisplay(display);
}

TEST_F(DaeHost, theProductsRenderThroughTheBridgeAllocatesNothing) {
  DaeProcessHost& h = make();
  h.transport.playing = true;
  std::vector<float> l(512, 0.1f), r(512, -0.1f), outL(512), outR(512);
  float* in[2] = {l.data(), r.data()};
  float* out[2] = {outL.data(), outR.data()};
  for (int block = 0; block < 8; ++block) h.rtas()->RenderAudio(in, out, 512);
  {
    // The counter sees the library's allocations too: a chunk request makes its text.
    testsupport::AllocationScope scope;
    daeReadChunk(*h.process(), kVstc);
    EXPECT_GT(scope.count(), 0u);
  }
  testsupport::AllocationScope scope;
  for (int block = 0; block < 32; ++block) h.rtas()->RenderAudio(in, out, 512);
  h.process()->SetControlValue(1, 1);
  const size_t beforeBypassedBlocks = scope.count();
  for (int block = 0; block < 8; ++block) h.rtas()->RenderAudio(in, out, 512);
  EXPECT_EQ(beforeBypassedBlocks, 0u);
  EXPECT_EQ(scope.count(), 0u);
}
