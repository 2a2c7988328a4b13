/*
 * Provides the plug-in's editor window through a factory that creates one editor per call. The
 * constructor registers the skin and takes the window size from the background picture, and
 * buildView later adds the title and starts the browser state's updates.
 */
#include "editor/window_editor.h"

#include <new>

#include "editor/controls/label.h"
#include "shell/preset_library.h"

using namespace VSTGUI;

// The skin library's tables (pictures and fonts); empty when none was linked.
void registerVelmorSkin();

VelmorWindowEditor::VelmorWindowEditor(VelmorPlug* plug) : EditorBase35(plug, 0), browserState_(presetLibrary()) {
  registerVelmorSkin();
  backgroundPicture_ = new CBitmap(CResourceDescription("Background.png"));
  if (backgroundPicture_->isLoaded()) {
    setBackground(backgroundPicture_);
    setRect(backgroundPicture_->getWidth(), backgroundPicture_->getHeight());
  } else {
    // Without a loaded picture the window is 740 by 460.
    setRect(kDefaultWidth, kDefaultHeight);
  }
}

VelmorWindowEditor::~VelmorWindowEditor() {
  // An open frame is closed before the picture's reference is released.
  if (getFrame()) close();
  backgroundPicture_->forget();
}

void VelmorWindowEditor::buildView() {
  CFrame* frame = getFrame();
  if (!frame) return;
  frame->setBackgroundColor(MakeCColor(28, 30, 34));
  auto* title = new Label(CRect(16, 8, 316, 32), "Velmor 2", kLeftText);
  title->setFont(editorFont(18, true));
  title->setFontColor(MakeCColor(232, 236, 240));
  frame->addView(title);
  browserState_.setWindowBuilt(true);
  browserState_.update();  // a state restored while the window was closed
  finishBuild();
}

void VelmorWindowEditor::closeWindow() {
  // Cleared before the base class closes the window, so browserState_ no longer counts it as built
  // during the teardown.
  browserState_.setWindowBuilt(false);
  EditorBase35::closeWindow();
}

namespace {
// Gives null when memory for the editor cannot be allocated.
VelmorEditorSeam* createWindowEditor(VelmorPlug* plug) { return new (std::nothrow) VelmorWindowEditor(plug); }
}  // namespace

void installVelmorWindowEditor() {
  registerVelmorSkin();
  setVelmorEditorFactory(&createWindowEditor);
}
