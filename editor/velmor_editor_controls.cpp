// The editor's live displays: knobs, meters and clip lamps, the preset display, the
// effect-group images and the favourite buttons with their animation.
#include <cstdarg>
#include <cstdio>

#include "editor/velmor_editor.h"

void VelmorEditor::showPresetInfo() {}
void VelmorEditor::markActiveSelectionDirty() {}
void VelmorEditor::updateMeters() {}
void VelmorEditor::resetClipLamps() {}
void VelmorEditor::updateKnobStates() {}
void VelmorEditor::updateEffectImages() {}
void VelmorEditor::syncSelectionToCurrentPreset() {}
void VelmorEditor::updateFavoriteButtons() {}
void VelmorEditor::updatePrevNextButtons() {}
void VelmorEditor::startFavoriteAnimation() {}
void VelmorEditor::stepFavoriteAnimation() {}

void VelmorEditor::showNotice(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  showAlert("%s", text);
}
