// The state chunk the host stores with its project: a short text of commands, one a
// line, with the selected preset by pack id and path, the four controls, the tuner
// reference and the editor's filter block. Numbers are written and read in the "C"
// locale whatever the host's locale is.

#include "shell/state_chunk.h"

#include <algorithm>
#include <sstream>
#include <string>

#include "shell/editor_seam.h"
#include "shell/preset_entry.h"
#include "shell/preset_library.h"
#include "shell/preset_pack.h"
#include "shell/support/config_file.h"
#include "shell/support/trace_log.h"
#include "shell/velmor_plug.h"

namespace {

constexpr const char* kOlderPresetForm = "Lite";

float controlValue(const char* text) {
  return std::clamp(static_cast<float>(parseDouble(text)), 0.0f, 1.0f);
}

}  // namespace

int VelmorSaveReader::handleStatement(RawConfigFile& file) { return plug_.readChunkCommand(file); }

void VelmorPlug::writeChunk(TextStream& stream) {
  std::string packId;
  std::string path;
  {
    std::lock_guard<std::mutex> hold(selectionLock);
    const PresetEntry* entry = currentPreset.load();
    if (!entry) return;  // nothing selected: the host gets the empty text
    packId = entry->pack ? entry->pack->id : std::string();
    path = entry->path;
  }
  // Six significant digits in the shortest general form, in the classic locale.
  stream.imbue(std::locale::classic());
  stream.unsetf(std::ios::floatfield);
  stream.precision(6);
  stream << "V 1\n";
  stream << "ReportLatency " << (reportLatency.load() ? 1 : 0) << '\n';
  // Quotes inside the texts are doubled, as the chunk's reader expects.
  stream << "Preset \"" << escapeConfigString(packId) << "\" \"" << escapeConfigString(path) << "\"\n";
  stream << "Shape " << shape.load() << '\n';
  stream << "Blend " << blend.load() << '\n';
  stream << "Level " << level.load() << '\n';
  stream << "Input " << input.load() << '\n';
  stream << "InputLock " << (inputLock ? 1 : 0) << '\n';
  stream << "TunerFreq " << tunerReference.load() << '\n';
  VelmorEditorSeam* editorObject = editorSeam();
  stream << "Filters { \n";
  if (editorObject) editorObject->writeFiltersChunk(stream);
  stream << "}\n";
  stream << "ActiveBrowser " << (editorObject ? editorObject->getActiveBrowser() : 0) << '\n';
}

void VelmorPlug::readChunk(const std::string& text, const char* name) {
  ensureEngine();
  presetApplied = false;
  inputSeen = false;
  inputLock = false;
  reportLatency.store(true);
  resetTunerReference();

  std::istringstream in(text);
  ConfigFile file;
  file.openStream(&in, name);
  VelmorSaveReader reader(*this);
  reader.readBlock(file);

  if (!inputSeen) setParameterAutomated(kParamInput, kDefaultInput);
  if (hostIsVelmor) reportLatency.store(true);
  if (!presetApplied) loadDefaultPreset();
  updateEditorPresetInfo();
  refreshEditorTuner();
}

int VelmorPlug::readChunkCommand(RawConfigFile& file) {
  const std::string command = file.nextToken();
  debugTrace("Parse %s\n", command.c_str());
  VelmorEditorSeam* editorObject = editorSeam();
  if (command == "V") {
    reportLatency.store(false);
  } else if (command == "ReportLatency") {
    reportLatency.store(file.nextToken()[0] == '1');
  } else if (command == "Preset") {
    const std::string packId = file.nextToken();
    const std::string path = file.nextToken();
    PresetLibrary& library = presetLibrary();
    PresetLookup lookup;
    std::unique_ptr<PresetPack> placeholderPack;
    if (packId == kOlderPresetForm) {
      // The older form names pack and preset in one text: "<pack id>/<path>".
      const size_t slash = path.find('/');
      if (slash != std::string::npos) {
        if (PresetPack* pack = library.findPackByName(path.substr(0, slash), false))
          lookup = findPresetByName(library.packData, pack, path.substr(slash + 1), false);
      }
    }
    if (!lookup.entry)
      lookup = findPresetByName(library.packData, library.findPackByName(packId, true, &placeholderPack), path, true);
    if (lookup.entry && lookup.entry->isPlaceholder)
      reportError("Could not load previously used preset \"%s\".\n", lookup.entry->displayName.c_str());
    loadPreset(lookup.entry, true);
    if (editorObject) editorObject->setPresetNotFound();
    presetApplied = true;
  } else if (command == "Level" || command == "Blend" || command == "Shape" || command == "Input") {
    const float value = controlValue(file.nextToken());
    const VstInt32 index = command == "Level"   ? kParamLevel
                           : command == "Blend" ? kParamBlend
                           : command == "Shape" ? kParamShape
                                                : kParamInput;
    setParameterAutomated(index, value);
    if (index == kParamInput) inputSeen = true;
  } else if (command == "InputLock") {
    inputLock = file.nextToken()[0] == '1';
  } else if (command == "TunerFreq") {
    setTunerReference(static_cast<float>(parseDouble(file.nextToken())));
  } else if (command == "Filters" && file.endsWithBrace()) {
    if (editorObject) return editorObject->readFiltersChunk(file);
    ChunkReader skip;  // no editor: the block is passed over
    return skip.readBlock(file);
  } else if (command == "ActiveBrowser") {
    const std::string value = file.nextToken();
    if (editorObject) editorObject->setActiveBrowser(value == "1");
  } else {
    debugTrace("Illegal command '%s'\n", command.c_str());
    file.error("Illegal command '%s'", command.c_str());
  }
  return 1;
}
