#pragma once
// The custom view of the VST-in-RTAS process: it owns the plug-in, made with the
// emulated VST host callback, registers the window class of its module, shows the
// plug-in's editor in a child window of the host's window, and answers the plug-in's
// host requests by calling back into the process.

#include <memory>
#include <string>

#include "wrappers/common/emulated_vst_host.h"
#include "wrappers/common/wrapped_plugin.h"
#include "wrappers/rtas/template_interfaces.h"

class CTemplateCustomUI final : public ITemplateCustomUI, public wrappers::EmulatedHostOwner {
 public:
  // `outputs` and `creationFlag` make the host identity the plug-in sees.
  CTemplateCustomUI(int32_t outputs, int32_t creationFlag, ITemplateProcess* process);
  ~CTemplateCustomUI() override;

  AEffect* getAeffect() override;
  bool RegisterWindowClass() override;
  bool Open(rtas::sys::NativeWindow parent) override;
  bool Close() override;
  void UpdateGraphicsControl(int32_t control, int32_t value) override;
  void EditorIdle() override;
  void Draw(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
  void GetRect(int16_t* left, int16_t* top, int16_t* right, int16_t* bottom) override;
  void SetRect(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
  int32_t HandleMidi(int32_t status, int32_t channel, int32_t data1, int32_t data2, int32_t frameOffset) override;
  void FileDrop(int32_t x, int32_t y, intptr_t item1, intptr_t item2, intptr_t item3, intptr_t item4) override;
  bool DataDrop(int32_t x, int32_t y, const void* data) override;

  // The process-wide module handle every custom view registers its class for.
  static void setModuleHandle(rtas::sys::ModuleHandle handle);
  static rtas::sys::ModuleHandle moduleHandle();
  // The class name of this module's views (empty before one registered it).
  static std::u16string registeredClassName();
  static int liveViews();

  rtas::sys::NativeWindow childWindow() const { return child_; }
  int32_t verticalOffset() const { return verticalOffset_; }
  int32_t parentWidth() const { return parentWidth_; }
  const VstTimeInfo& timeInfoRecord() const { return timeInfo_; }
  wrappers::WrappedPlugin* plugin() const { return plugin_.get(); }

 protected:
  // ---- the emulated host
  void automate(VstInt32 index, float value) override;
  void beginEdit(VstInt32 index) override;
  void endEdit(VstInt32 index) override;
  void masterIdle() override;
  VstTimeInfo* timeInfo(VstInt32 requestFlags) override;
  void sendEvents(VstEvents* events) override;
  VstIntPtr sizeWindow(VstInt32 width, VstInt32 height) override;
  const char* vendorString() override;
  const char* productString() override;

 private:
  int32_t hostOutputs_;
  int32_t creationFlag_;
  ITemplateProcess* process_;
  rtas::sys::ModuleHandle module_ = 0;
  rtas::sys::NativeWindow parent_ = 0;
  rtas::sys::NativeWindow child_ = 0;
  rtas::sys::ClassAtom atom_ = 0;
  ERect rect_{0, 0, 0, 0};
  int32_t verticalOffset_ = 0;
  int32_t parentWidth_ = 0;
  std::unique_ptr<wrappers::WrappedPlugin> plugin_;
  VstTimeInfo timeInfo_{};
};

// Where the editor's child window goes in the parent's client area: at the bottom, and
// centred across unless it is exactly as wide.
struct ChildPlacement {
  int32_t x, y, width, height, verticalOffset, parentWidth;
};
ChildPlacement placeEditorWindow(const ERect& editor, const rtas::sys::ClientRect& client);

// The system error a failed window call raises.
struct RtasSystemError {
  uint32_t code;
};
