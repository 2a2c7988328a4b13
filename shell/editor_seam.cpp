/*
 * Holds the base editor and the atomic factory pointer that createVelmorEditor calls. The pointer
 * starts at the window-less maker, and a null factory puts that back, so it is never null when
 * called.
 */
#include "shell/editor_seam.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <new>

#include "shell/support/chunk_reader.h"
#include "shell/velmor_plug.h"

namespace {

// Reads past the statements of a block.
class StatementSkipper : public ChunkReader {
 public:
  int parseStatement(RawConfigFile&, const std::string&) override { return 1; }
};

// A failed allocation gives null instead of throwing, so users of the result must test it.
VelmorEditorSeam* createWindowlessEditor(VelmorPlug* plug) { return new (std::nothrow) VelmorEditorSeam(plug); }

std::atomic<VelmorEditorFactory> editorFactory{&createWindowlessEditor};

}  // namespace

VelmorEditorSeam::VelmorEditorSeam(VelmorPlug* plug) : AEffEditor(plug), plug_(plug) {}

void VelmorEditorSeam::showAlert(const char* format, ...) {
  // Each editor decides whether it can show it (the window-less one shows nothing).
  if (!format) return;
  char text[1024];
  va_list args;
  va_start(args, format);
  // Longer messages are cut to 1023 characters plus the terminator.
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  showAlertText(text);
}

int VelmorEditorSeam::readFiltersChunk(RawConfigFile& file) { return StatementSkipper().readBlock(file); }

VelmorEditorSeam* createVelmorEditor(VelmorPlug* plug) { return editorFactory.load()(plug); }

void setVelmorEditorFactory(VelmorEditorFactory factory) {
  editorFactory.store(factory ? factory : &createWindowlessEditor);
}
