#include "shell/editor_seam.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <new>

#include "shell/support/chunk_reader.h"
#include "shell/velmor_plug.h"

namespace {

// Keeps each statement line of a block as it was read.
class StatementKeeper : public ChunkReader {
 public:
  int parseStatement(RawConfigFile&, const std::string& line) override {
    std::string statement = line;
    while (!statement.empty() && (statement.back() == '\r' || statement.back() == '\n')) statement.pop_back();
    statements.push_back(std::move(statement));
    return 1;
  }
  std::vector<std::string> statements;
};

VelmorEditorSeam* createWindowlessEditor(VelmorPlug* plug) { return new (std::nothrow) VelmorEditorSeam(plug); }

std::atomic<VelmorEditorFactory> editorFactory{&createWindowlessEditor};

}  // namespace

VelmorEditorSeam::VelmorEditorSeam(VelmorPlug* plug) : AEffEditor(plug), plug_(plug) {}

void VelmorEditorSeam::showAlert(const char* format, ...) {
  if (!isOpen() || !format) return;
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  showAlertText(text);
}

int VelmorEditorSeam::readFiltersChunk(RawConfigFile& file) {
  StatementKeeper keeper;
  const int result = keeper.readBlock(file);
  std::lock_guard<std::mutex> hold(filterLock_);
  filterStatements_ = std::move(keeper.statements);
  filtersRead_ = true;
  return result;
}

void VelmorEditorSeam::writeFiltersChunk(std::ostream& stream) {
  std::lock_guard<std::mutex> hold(filterLock_);
  if (!filtersRead_) {
    stream << "SearchText \"\"\n";
    return;
  }
  for (const std::string& statement : filterStatements_) stream << statement << '\n';
}

VelmorEditorSeam* createVelmorEditor(VelmorPlug* plug) { return editorFactory.load()(plug); }

void setVelmorEditorFactory(VelmorEditorFactory factory) {
  editorFactory.store(factory ? factory : &createWindowlessEditor);
}
