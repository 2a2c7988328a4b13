// Our AAX layer alone: description records, parameters with their tapers and displays,
// the manager, the effect-parameters base (private blocks, default chunk, bypass query),
// the GUI base's container calls and the ACF glue.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/aax/aax_host.h"

TEST(AaxDescription, aFieldIsDeclaredOnceAndNodesNeedAKnownType) {
  AAX_CComponentDescriptor c;
  EXPECT_EQ(c.AddAudioIn(0), kAaxSuccess);
  EXPECT_EQ(c.AddAudioOut(0), kAaxErrInvalidArgument);
  EXPECT_EQ(c.AddClock(kAaxContextFieldCount), kAaxErrInvalidArgument);
  EXPECT_EQ(c.AddClock(-1), kAaxErrInvalidArgument);
  // Type 7 is refused before the field is touched, so the next line can still declare field 4.
  EXPECT_EQ(c.AddMIDINode(4, 7, "x", 1), kAaxErrInvalidArgument);
  EXPECT_EQ(c.AddMIDINode(4, kAaxMidiNodeLocalInput, "In", 3), kAaxSuccess);
  EXPECT_EQ(c.field(4).name, "In");
  EXPECT_EQ(c.field(4).channelMask, 3u);
  EXPECT_EQ(c.AddProcessProc_Native(nullptr, nullptr), kAaxErrNullObject);

  AAX_CCollection collection;
  AAX_CEffectDescriptor* e = collection.NewDescriptor();
  EXPECT_EQ(collection.AddEffect("a.b", e), kAaxSuccess);
  EXPECT_EQ(collection.AddEffect("a.b", e), kAaxErrInvalidArgument);
  EXPECT_EQ(collection.effect("a.b"), e);
  EXPECT_EQ(collection.effect("a.c"), nullptr);
  EXPECT_EQ(e->procPtr(0), nullptr);
}

TEST(AaxParameters, tapersAndDisplaysGiveTheirValuesAndTexts) {
  // The default true becomes 1.0 in the taper. Reading back splits at 0.5, so 0.2 shows the false
  // text and 0.7 the true one.
  AAX_CParameter<bool> b("b", "B", true, AAX_CBinaryTaperDelegate<bool>(), AAX_CBinaryDisplayDelegate<bool>("no", "yes"), true);
  EXPECT_EQ(b.GetNormalizedDefault(), 1.0);
  EXPECT_TRUE(b.GetValue());
  EXPECT_EQ(b.ValueString(0.2), "no");
  EXPECT_EQ(b.ValueString(0.7), "yes");
  // The default 5 in 0 to 10 is stored as 5 / 10 = 0.5. A RealPrecision of 0 skips the rounding in
  // the taper, so 0.123 becomes 1.23 and only the display limits it to two decimals.
  AAX_CParameter<float> f("f", "F", 5.0f, AAX_CLinearTaperDelegate<float, 0>(0.0f, 10.0f),
                          AAX_CNumberDisplayDelegate<float, 2, 0>(), true);
  EXPECT_DOUBLE_EQ(f.GetNormalizedDefault(), 0.5);
  EXPECT_EQ(f.ValueString(0.123), "1.23");
  f.UpdateNormalizedValue(0.25);
  EXPECT_FLOAT_EQ(f.GetValue(), 2.5f);
}

TEST(AaxParameters, gesturesGoToTheAutomationAndTheManagerRefusesTwins) {
  AaxHostController host;
  AAX_CParameterManager m;
  // Set while the manager is empty: AddParameter must hand the delegate on to the new parameter.
  m.SetAutomationDelegate(&host);
  EXPECT_EQ(m.AddParameter(new AAX_CParameter<float>("x", "X", 0.0f, AAX_CLinearTaperDelegate<float, 0>(0.0f, 1.0f),
                                                      AAX_CNumberDisplayDelegate<float, 2, 0>(), true)),
            kAaxSuccess);
  // The manager owns the object even when it refuses it, so the test has nothing to delete.
  EXPECT_EQ(m.AddParameter(new AAX_CParameter<float>("x", "X2", 0.0f, AAX_CLinearTaperDelegate<float, 0>(0.0f, 1.0f),
                                                      AAX_CNumberDisplayDelegate<float, 2, 0>(), true)),
            kAaxErrInvalidParameterId);
  EXPECT_EQ(m.AddParameter(nullptr), kAaxErrNullObject);
  ASSERT_EQ(m.NumParameters(), 1);
  EXPECT_EQ(m.GetParameter(1), nullptr);
  EXPECT_EQ(m.GetParameter(-1), nullptr);
  AAX_IParameter* p = m.GetParameterByID("x");
  p->Touch();
  p->SetNormalizedValue(0.4);
  p->Release();
  ASSERT_EQ(host.automation.size(), 3u);
  EXPECT_EQ(host.automation[1].kind, 's');
  EXPECT_EQ(host.automation[1].value, 0.4);
  EXPECT_EQ(p->GetNormalizedValue(), 0.0);  // the host has not answered yet
}

namespace {
// Makes one boolean parameter in EffectInit and counts the calls. Its identifier comes from
// bypassName, which therefore has to be set before Initialize.
class Params : public AAX_CEffectParameters {
 public:
  AAX_Result EffectInit() override {
    ++inits;
    return mParameterManager.AddParameter(new AAX_CParameter<bool>(bypassName, "B", false, AAX_CBinaryTaperDelegate<bool>(),
                                                                  AAX_CBinaryDisplayDelegate<bool>("a", "b"), true));
  }
  int inits = 0;
  const char* bypassName = "p";
};
}  // namespace

TEST(AaxEffectParameters, initialisationDefaultChunkAndBypassQuery) {
  Params p;
  // Fails before EffectInit runs, which is why inits is 1 and not 2 after the good call.
  EXPECT_EQ(p.Initialize(nullptr), kAaxErrNullObject);
  AaxHostController host;
  host.applyTo = &p;
  EXPECT_EQ(p.Initialize(&host), kAaxSuccess);
  EXPECT_EQ(p.inits, 1);
  // Starts non-empty so that the written empty string can be told from no write.
  std::string id = "x";
  p.GetMasterBypassParameter(&id);
  EXPECT_EQ(id, "");
  Params q;
  q.bypassName = kAaxMasterBypassId;
  q.Initialize(&host);
  q.GetMasterBypassParameter(&id);
  EXPECT_EQ(id, kAaxMasterBypassId);

  // All bits are set, so the or of both words is 0 only if every byte was cleared.
  uint64_t block[2] = {~0ull, ~0ull};
  EXPECT_EQ(p.ResetFieldData(3, block, sizeof(block)), kAaxSuccess);
  EXPECT_EQ(block[0] | block[1], 0u);

  // The controls chunk: the values in order, into another instance.
  p.UpdateParameterNormalizedValue("p", 1.0, 0);
  uint32_t size = 0;
  ASSERT_EQ(p.GetChunkSize(kAaxControlsChunkId, &size), kAaxSuccess);
  EXPECT_EQ(size, sizeof(double));
  // Words of 64 bits give the storage enough alignment for the chunk's head, and 128 bytes leave
  // room for one double behind it.
  uint64_t storage[16] = {};
  auto* chunk = reinterpret_cast<AAX_SPlugInChunk*>(storage);
  // GetChunk reads this as the available room; left at 0 it would answer kAaxErrChunkTooLarge.
  chunk->fSize = static_cast<int32_t>(size);
  ASSERT_EQ(p.GetChunk(kAaxControlsChunkId, chunk), kAaxSuccess);
  Params r;
  r.Initialize(&host);
  // Starts true, so the false must come from the comparison: r still holds 0.0 and the chunk 1.0.
  bool equal = true;
  EXPECT_EQ(r.CompareActiveChunk(chunk, &equal), kAaxSuccess);
  EXPECT_FALSE(equal);
  EXPECT_EQ(r.SetChunk(kAaxControlsChunkId, chunk), kAaxSuccess);
  EXPECT_EQ(r.ParameterAt(0)->GetNormalizedValue(), 1.0);
  EXPECT_EQ(r.CompareActiveChunk(chunk, &equal), kAaxSuccess);
  EXPECT_TRUE(equal);
  EXPECT_EQ(r.GetChunkSize(aaxFourCC("zzzz"), &size), kAaxErrInvalidChunkId);
  AAX_CTypeID cid = 0;
  EXPECT_EQ(r.GetChunkIDFromIndex(1, &cid), kAaxErrInvalidChunkIndex);
}

namespace {
AAX_Result describeOne(AAX_CCollection* c) {
  AAX_CEffectDescriptor* e = c->NewDescriptor();
  // The function's own address serves as a recognisable factory pointer; the test compares it and
  // never calls it as a factory.
  e->AddProcPtr(reinterpret_cast<void*>(&describeOne), kAaxProcEffectParameters);
  return c->AddEffect("x.one", e);
}
AAX_Result describeFailing(AAX_CCollection*) { return -7; }
}  // namespace

TEST(AcfGlue, registrationHandsTheCollectionOnlyOnSuccessAndTheFactoriesFollowIt) {
  // A non-null start value shows that the failed registration itself writes null.
  AAX_CCollection* c = reinterpret_cast<AAX_CCollection*>(1);
  EXPECT_EQ(acfRegisterPlugin(&describeFailing, &c), -7);
  EXPECT_EQ(c, nullptr);
  ASSERT_EQ(acfRegisterPlugin(&describeOne, &c), kAaxSuccess);
  ASSERT_NE(c, nullptr);
  void* f = nullptr;
  EXPECT_EQ(acfGetClassFactory("x.one", kAaxProcEffectParameters, &f), kAaxSuccess);
  EXPECT_EQ(f, reinterpret_cast<void*>(&describeOne));
  // No GUI procedure was added, so this lookup fails and has to clear the pointer left in f by the
  // one above.
  EXPECT_NE(acfGetClassFactory("x.one", kAaxProcEffectGUI, &f), kAaxSuccess);
  EXPECT_EQ(f, nullptr);
  delete c;
  EXPECT_EQ(acfCanUnloadNow(), kAaxSuccess);
  {
    // The base constructor raises the live count and the end of the block lowers it again, so the
    // answer changes only inside.
    Params alive;
    EXPECT_EQ(acfCanUnloadNow(), kAcfObjectsAlive);
  }
  EXPECT_EQ(acfCanUnloadNow(), kAaxSuccess);
  uint64_t v = 0;
  EXPECT_EQ(acfGetSDKVersion(&v), kAaxSuccess);
  EXPECT_EQ(v, kAaxLayerVersion);
}

namespace {
// Logs one letter per hook. A '?' would mean that a container hook ran while GetViewContainer gave
// none.
class Gui : public AAX_CEffectGUI {
 public:
  AAX_Result GetViewSize(AAX_Point*) const override { return kAaxSuccess; }
  AAX_Result Draw(AAX_Rect*) override { return kAaxSuccess; }
  AAX_Result TimerWakeup() override { return kAaxSuccess; }
  std::string calls;

 protected:
  void CreateViewContents() override { calls += 'v'; }
  void CreateViewContainer() override { calls += GetViewContainer() ? 'c' : '?'; }
  void DeleteViewContainer() override { calls += GetViewContainer() ? 'd' : '?'; }
};
class Container : public AAX_IViewContainer {
 public:
  int32_t GetType() const override { return kAaxViewContainerX11Window; }
  void* GetPtr() const override { return nullptr; }
  AAX_Result SetViewSize(const AAX_Point&) override { return kAaxSuccess; }
};
}  // namespace

TEST(AaxEffectGui, theHostsCallsReachTheContentsAndContainerHooks) {
  Gui g;
  Params p;
  EXPECT_EQ(g.Initialize(nullptr), kAaxErrNullObject);
  EXPECT_EQ(g.Initialize(&p), kAaxSuccess);
  EXPECT_EQ(g.GetEffectParameters(), &p);
  Container c;
  g.SetViewContainer(&c);
  g.SetViewContainer(nullptr);
  // 'v' comes from the good Initialize only; 'c' and 'd' show that the container was reachable in
  // both hooks.
  EXPECT_EQ(g.calls, "vcd");
  EXPECT_EQ(g.GetViewContainer(), nullptr);
}
