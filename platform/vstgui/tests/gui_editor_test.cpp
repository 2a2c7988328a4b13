// The VST GUI editor's host side: size, idle, keys and the automation gestures, which
// reach the host only for the plug-in's own parameters.
#include <gtest/gtest.h>

#include <vector>

#include "platform/vstgui/aeffguieditor.h"
#include "platform/vstgui/buttons.h"

using namespace VSTGUI;

namespace {

std::vector<std::pair<VstInt32, VstInt32>> hostCalls;  // opcode, index

VstIntPtr recordingHost(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr, void*, float) {
  if (opcode == audioMasterBeginEdit || opcode == audioMasterEndEdit) hostCalls.emplace_back(opcode, index);
  return opcode == audioMasterVersion ? 2400 : 1;
}

class FourParams : public AudioEffectX {
 public:
  FourParams() : AudioEffectX(&recordingHost, 1, 4) {}
  void processReplacing(float**, float**, VstInt32) override {}
};

class Editor : public AEffGUIEditor {
 public:
  explicit Editor(AudioEffect* fx) : AEffGUIEditor(fx) { rect = ERect{0, 0, 200, 300}; }
  bool open(void* parent) override {
    AEffGUIEditor::open(parent);
    frame = new CFrame(CRect(0, 0, 300, 200), parent, this);
    return true;
  }
  void close() override {
    delete frame;
    frame = nullptr;
    AEffGUIEditor::close();
  }
};

}  // namespace

TEST(GuiEditor, gesturesReachTheHostOnlyForTheParameters) {
  hostCalls.clear();
  FourParams fx;
  Editor editor(&fx);
  ERect* r = nullptr;
  ASSERT_TRUE(editor.getRect(&r));
  EXPECT_EQ(r->right, 300);
  editor.open(nullptr);
  auto* low = new COnOffButton(CRect(0, 0, 10, 10), nullptr, 3, nullptr);
  auto* high = new COnOffButton(CRect(20, 0, 30, 10), nullptr, 27, nullptr);
  editor.getFrame()->addView(low);
  editor.getFrame()->addView(high);
  CPoint a(5, 5), b(25, 5);
  editor.getFrame()->onMouseDown(a, kLButton);
  editor.getFrame()->onMouseDown(b, kLButton);  // tag 27: no host gesture
  EXPECT_EQ(hostCalls, (std::vector<std::pair<VstInt32, VstInt32>>{{audioMasterBeginEdit, 3}, {audioMasterEndEdit, 3}}));
  EXPECT_FALSE(editor.beginEdit(-1));
  VstKeyCode key{};
  key.virt = VKEY_UP;
  EXPECT_FALSE(editor.onKeyDown(key));  // nobody has the focus
  editor.idle();
  editor.close();
  editor.idle();  // closed: nothing to do
}
