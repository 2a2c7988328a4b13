// Builds a preset pack archive from a content folder: the folder's files become the
// archive's entries (".xml" is dropped from the documents below "Presets"), after
// every preset document has been read by the browser's reader and by the mix model.
// With --verify it runs pack discovery over the folder of a built pack instead and
// checks that the factory pack, its picture and every one of its presets are found.
//
//   velmor_packtool <content folder> <archive> [header]
//   velmor_packtool --verify <archive>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <juce_core/juce_core.h>

#include "engine/factory.h"
#include "model/catalog/parameter.h"
#include "model/engine_bridge.h"
#include "model/shared_res.h"
#include "shell/preset_document_reader.h"
#include "shell/preset_pack.h"
#include "tests/support/archive_builder.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;
using testsupport::ArchiveNode;

namespace {

int g_presets = 0;

bool fail(const std::string& why) {
  std::fprintf(stderr, "velmor_packtool: %s\n", why.c_str());
  return false;
}

// Every engine value of the document lies within its parameter's range (the mix model
// would clamp it silently, so the preset would not sound as written): "" or the values
// outside.
std::string valuesOutOfRange(const std::string& text) {
  std::unique_ptr<juce::XmlElement> root = juce::parseXML(juce::String::fromUTF8(text.data(), static_cast<int>(text.size())));
  // The catalog lives as long as some engine object holds it; one made here goes again.
  const bool madeHere = SharedRes::getInstanceWithoutCreating() == nullptr;
  struct Release {
    bool on;
    ~Release() {
      if (on) SharedRes::deleteInstance();
    }
  } release{madeHere};
  const SharedRes* res = SharedRes::getInstance();
  if (!root || !res || !res->getCatalog()) return "the document cannot be checked";
  std::string bad;
  std::vector<const juce::XmlElement*> pending{root.get()};
  while (!pending.empty()) {
    const juce::XmlElement* e = pending.back();
    pending.pop_back();
    for (const auto* child : e->getChildIterator()) pending.push_back(child);
    if (!e->hasTagName("effect")) continue;
    const juce::String id = e->getStringAttribute("id");
    const auto* effect = res->getCatalog()->getEffect(id);
    const juce::XmlElement* parameters = e->getChildByName("parameters");
    if (!effect || !parameters) continue;
    for (const auto* p : parameters->getChildWithTagNameIterator("parameter")) {
      const juce::String name = p->getStringAttribute("name");
      const rk::Parameter* parameter = effect->getParameter(name);
      if (!parameter || parameter->getType() != rk::Parameter::kEngineContinuous || !p->hasAttribute("user_value"))
        continue;
      const DspParamDesc* table = dspParamTable(effect->getEngineType());
      const int row = parameter->getEngineIndex();
      if (!table || row < 0 || row >= dspParamCount(effect->getEngineType())) continue;
      const DspParamDesc& d = table[row];
      // The engine holds values as float, so compare in float: 0.4 is the bound 0.4f.
      const float value = static_cast<float>(p->getDoubleAttribute("user_value"));
      const bool off = (d.kind == kScaleLinearOff || d.kind == kScaleFader) && value == kDspOffValue;
      const float lo = std::min(d.min, d.max), hi = std::max(d.min, d.max);
      if (!off && !(value >= lo && value <= hi))
        bad += (juce::String(bad.empty() ? "" : "; ") + id + " " + name + " = " + p->getStringAttribute("user_value") +
                " is outside " + juce::String(lo) + " to " + juce::String(hi))
                   .toStdString();
    }
  }
  return bad;
}

bool checkPreset(const fs::path& file, const std::string& text) {
  CastrellPresetParser reader(text.data(), text.size());
  if (!reader.isPreset) return fail(file.string() + ": no preset document the browser can read");
  if (const std::string bad = valuesOutOfRange(text); !bad.empty()) return fail(file.string() + ": " + bad);
  Preset* model = presetFromText(text.c_str());
  if (!model) return fail(file.string() + ": no preset the mix model can load");
  releasePreset(model);
  ++g_presets;
  return true;
}

bool addFolder(const fs::path& folder, bool top, bool presets, std::vector<ArchiveNode>& out) {
  std::vector<fs::path> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path());
  std::sort(names.begin(), names.end());
  for (const fs::path& p : names) {
    const std::string name = p.filename().string();
    // Notes for the developers (.md) are no pack content.
    if (name.empty() || name[0] == '.' || p.extension() == ".md") continue;
    if (fs::is_directory(p)) {
      std::vector<ArchiveNode> children;
      if (!addFolder(p, false, presets || (top && name == "Presets"), children)) return false;
      out.push_back(ArchiveNode::dir(name, std::move(children)));
      continue;
    }
    std::string text = testsupport::readFileText(p.string());
    std::string entry = name;
    if (presets) {
      if (p.extension() == ".xml") entry = p.stem().string();
      if (!checkPreset(p, text)) return false;
    } else if (text.empty() || text.size() > 99) {
      if (name != "image2.png") return fail(p.string() + ": text entries hold 1 to 99 bytes");
    }
    out.push_back(ArchiveNode::file(entry, std::move(text)));
  }
  return true;
}

int build(const fs::path& content, const fs::path& archive, const std::string& header) {
  testsupport::ArchiveSpec spec;
  spec.userHeader = header;
  if (!fs::is_directory(content)) return fail(content.string() + " is no folder"), 1;
  if (!addFolder(content, true, false, spec.root)) return 1;
  fs::create_directories(archive.parent_path());
  const fs::path partial = archive.string() + ".partial";
  testsupport::writeArchive(partial.string(), spec);
  fs::rename(partial, archive);
  std::printf("velmor_packtool: %s with %d presets\n", archive.string().c_str(), g_presets);
  return 0;
}

int verify(const fs::path& archive) {
  const std::string folder = archive.parent_path().string() + "/";
  setPresetPackFolder(folder);
  PresetPackLibrary library;
  loadPresetPacks(library);
  PresetPack* core = findPack(library, kFactoryPackId);
  if (!core) return fail("no factory pack in " + folder), 1;
  if (!core->isFactoryPack) return fail("the pack Core is not marked as factory content"), 1;
  if (!core->imageBytes) return fail("the factory pack has no picture"), 1;
  if (!findPresetEntry(library, kFactoryPackId, kDefaultPresetPath)) return fail("no default preset"), 1;
  int64_t entries = 0;
  for (const auto& e : library.presetEntries) {
    if (e->pack != core) continue;
    ++entries;
    std::printf("  %-32s %s | Shape: %s | Blend: %s\n", e->displayName.c_str(), e->effectDescription.value_or("-").c_str(),
                e->shapeDescription.value_or("-").c_str(), e->blendDescription.value_or("-").c_str());
  }
  if (entries != library.documentsRead || entries < 2) return fail("presets without entry"), 1;
  const bool loaded = core->loadPreset(
      [](const char* text) {
        Preset* p = presetFromText(text);
        releasePreset(p);
        return p ? 1.0f : 0.0f;
      },
      kDefaultPresetPath);
  if (!loaded) return fail("the default preset does not load"), 1;
  std::printf("velmor_packtool: %s verified, %lld presets\n", archive.string().c_str(), static_cast<long long>(entries));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--verify") return verify(argv[2]);
  if (argc == 3 || argc == 4) return build(argv[1], argv[2], argc == 4 ? argv[3] : "QPK2");
  std::fprintf(stderr, "usage: velmor_packtool <content folder> <archive> [header] | --verify <archive>\n");
  return 2;
}
