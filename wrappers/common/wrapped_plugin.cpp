/*
 * Adapts the product's plug-in to the WrappedPlugin interface and holds the factory that wrappers
 * use to make one. createWrappedVelmor installs the editor, makes the plug-in and puts it in a
 * WrappedVelmor, which passes calls to the plug-in or its editor window. The adapter does not own
 * the plug-in, so destroying it without close() leaves the plug-in alive.
 */
#include "wrappers/common/wrapped_plugin.h"

#include <atomic>

#include "editor/editor_base.h"
#include "editor/velmor_editor.h"
#include "shell/velmor_plug.h"

namespace wrappers {

void WrappedPlugin::close() {
  if (AEffect* fx = effect()) fx->dispatcher(fx, effClose, 0, 0, nullptr, 0.0f);
}

namespace {

class WrappedVelmor final : public WrappedPlugin {
 public:
  explicit WrappedVelmor(VelmorPlug* plug) : plug_(plug) {}
  AEffect* effect() override { return plug_->getAeffect(); }
  AEffEditor* editor() override { return plug_->getEditor(); }
  void editorDraw(ERect* area) override {
    if (EditorBase* e = window()) e->draw(area);
  }
  void editorSetParameter(VstInt32 index, float value) override {
    if (EditorBase* e = window()) e->setParameter(index, value);
  }
  void midiEvent(int status, int data1, int data2, VstInt32 frameOffset) override {
    plug_->receiveMidi(status, data1, data2, frameOffset);
  }
  // The product's drop hooks do nothing and refuse data (the base class's answers).

 private:
  // Gives null when there is no editor or it is not an EditorBase; the callers then do nothing.
  EditorBase* window() { return dynamic_cast<EditorBase*>(plug_->editorSeam()); }
  VelmorPlug* plug_;
};

std::atomic<WrappedPluginFactory> factoryInUse{nullptr};

}  // namespace

std::unique_ptr<WrappedPlugin> createWrappedVelmor(audioMasterCallback host) {
  installVelmorEditor();
  VelmorPlug* plug = createVelmorPlug(host);
  if (!plug) return nullptr;
  return std::make_unique<WrappedVelmor>(plug);
}

WrappedPluginFactory wrappedPluginFactory() {
  // Loaded once, so a replacement made meanwhile cannot come between the test and the result.
  WrappedPluginFactory f = factoryInUse.load();
  return f ? f : &createWrappedVelmor;
}

void setWrappedPluginFactory(WrappedPluginFactory factory) { factoryInUse.store(factory); }

}  // namespace wrappers
