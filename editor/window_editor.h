#pragma once
// The plug-in's editor window as far as it is built: the skin's background (which sets
// the window size) and the product name, on the editor base. Installing it makes every
// new plug-in object get this editor through the shell's editor factory.

#include "editor/browser_state.h"
#include "editor/editor_base.h"

class VelmorWindowEditor : public EditorBase35 {
 public:
  explicit VelmorWindowEditor(VelmorPlug* plug);
  ~VelmorWindowEditor() override;
  void buildView() override;
  void periodicUpdate() override { browserState_.update(); }

  // The filter block of the state chunk, on whichever thread the host saves or restores.
  int readFiltersChunk(RawConfigFile& file) override { return browserState_.handoff().readFiltersChunk(file); }
  void writeFiltersChunk(std::ostream& stream) override { browserState_.handoff().writeFiltersChunk(stream); }
  void setActiveBrowser(bool favorites) override { browserState_.handoff().setActiveBrowser(favorites ? 1 : 0); }
  int getActiveBrowser() const override { return browserState_.handoff().activeBrowser(); }
  void markBrowserDirty() override { browserState_.markBrowserDirty(); }
  void markFiltersDirty() override { browserState_.markFiltersDirty(); }
  void closeWindow() override;
  EditorBrowserState& browserState() { return browserState_; }

  static constexpr int32_t kDefaultWidth = 740;
  static constexpr int32_t kDefaultHeight = 460;

 private:
  VSTGUI::CBitmap* backgroundPicture_ = nullptr;
  EditorBrowserState browserState_;
};

// Registers the embedded skin and fonts and installs the window editor's factory.
void installVelmorWindowEditor();
