#pragma once
// What the plug-in object asks of its editor. `VelmorEditorSeam` is the SDK editor of
// every instance; the window-owning editor derives from it and installs its factory.
// Without one (a library linked without the editor) every call does nothing.

#include <ostream>
#include <string>

#include "platform/vst/audio_effect.h"
#include "shell/dkh.h"

class RawConfigFile;
class VelmorPlug;

class VelmorEditorSeam : public AEffEditor, public DkhEditorHooks {
 public:
  explicit VelmorEditorSeam(VelmorPlug* plug);
  ~VelmorEditorSeam() override = default;

  VelmorPlug* plug() const { return plug_; }

  // The four knobs follow a value the host set (nothing while closed).
  virtual void setShapeKnob(float) {}
  virtual void setBlendKnob(float) {}
  virtual void setLevelKnob(float) {}
  virtual void setInputKnob(float) {}
  // Shows the selected preset's name and its macro knobs' state.
  virtual void updatePresetInfo() {}
  // A printf-style message on the editor's alert page, at most 1024 bytes.
  void showAlert(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // The process-wide knob mode of the editor's knobs: 0, 1 or 2.
  virtual int getKnobMode() const { return 0; }
  // Flags the editor acts on at its next idle: re-query the preset lists, reload the
  // favourites, rebuild the filter columns.
  virtual void markBrowserDirty() {}
  virtual void markFavoritesDirty() {}
  virtual void markFiltersDirty() {}
  // The tuner page, when it is the current page, re-reads the plug-in's reference.
  virtual void refreshTunerPage() {}
  // Arms the check, at the next idle, for a selected preset that is not installed.
  virtual void setPresetNotFound() {}
  // The state chunk's filter block: read from the line after "Filters {" up to and
  // including its closing "}", written without either. Without an editor the block is
  // read past and written empty.
  virtual int readFiltersChunk(RawConfigFile& file);
  virtual void writeFiltersChunk(std::ostream&) {}
  // The browser shown: 0 the preset browser, 1 the favourites.
  virtual void setActiveBrowser(bool) {}
  virtual int getActiveBrowser() const { return 0; }

 protected:
  virtual void showAlertText(const char* /*text*/) {}

 private:
  VelmorPlug* plug_;
};

// Makes the editor of a new plug-in object. The factory in use can be replaced by the
// library that brings the editor window (none restores the window-less one).
using VelmorEditorFactory = VelmorEditorSeam* (*)(VelmorPlug* plug);
VelmorEditorSeam* createVelmorEditor(VelmorPlug* plug);
void setVelmorEditorFactory(VelmorEditorFactory factory);
