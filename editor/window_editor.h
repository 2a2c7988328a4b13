#pragma once
// The plug-in's editor window as far as it is built: the skin's background (which sets
// the window size) and the product name, on the editor base. Installing it makes every
// new plug-in object get this editor through the shell's editor factory.

#include "editor/editor_base.h"

class VelmorWindowEditor : public EditorBase35 {
 public:
  explicit VelmorWindowEditor(VelmorPlug* plug);
  ~VelmorWindowEditor() override;
  void buildView() override;

  static constexpr int32_t kDefaultWidth = 740;
  static constexpr int32_t kDefaultHeight = 460;

 private:
  VSTGUI::CBitmap* backgroundPicture_ = nullptr;
};

// Registers the embedded skin and fonts and installs the window editor's factory.
void installVelmorWindowEditor();
