/*
 * Turns plain field values into archive descriptions and puts the built archives where code that
 * follows the environment finds them. A test fills a PackContent and gets an ArchiveSpec from
 * packSpec, or joins subPack folders with multiSpec; PackFolder::write then builds the file on
 * disk. PackFolder points process-wide environment variables at its own folders, so construct it
 * before the code under test reads them.
 */
#pragma once
// Pack folders for tests: a temporary home with its own registry stores and data
// folder, the pack folder inside it, pack archives written by the archive builder, and
// the error report read back.

#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/archive_builder.h"
#include "tests/support/temp_folder.h"

namespace packtest {

using testsupport::ArchiveNode;
using testsupport::ArchiveSpec;

// A version-6 preset with one EQ in the In channel and the given tags.
inline std::string presetDocument(const std::vector<std::pair<std::string, std::string>>& tags = {},
                                  const std::string& slots = "<effect id=\"TA_HARBECK_EQ2\"/>") {
  // Slots, names and values go in without escaping, so slots must be ready markup and a tag must
  // not hold a bare &, < or quote.
  std::string t = "<preset format_version=\"6\"><channels><channel><slots>" + slots +
                  "</slots></channel></channels><reserved_tags>";
  for (const auto& [name, value] : tags) t += "<tag name=\"" + name + "\" value=\"" + value + "\"/>";
  return t + "</reserved_tags></preset>";
}

// An empty optional leaves its entry out of the archive, while an empty string still writes an
// entry with no text.
struct PackContent {
  std::string header = std::string("QPK2");
  std::optional<std::string> name = std::string("Test Pack");
  std::optional<std::string> version = std::string("2.0.0");
  std::optional<std::string> required = std::string("2.1.4");
  std::optional<std::string> id = std::string("TST");
  std::vector<ArchiveNode> presets = {ArchiveNode::file("Kick", presetDocument({{"Instrument", "Kick"}}))};
  bool factory = false;
  std::vector<ArchiveNode> extra;  // more root entries (sub-pack folders, images)
};

// The text entries of one pack or sub-pack folder.
inline std::vector<ArchiveNode> packEntries(const PackContent& c, bool withVersions) {
  std::vector<ArchiveNode> root;
  if (c.name) root.push_back(ArchiveNode::file("name", *c.name));
  // PackContent fills version and required by default, so for a sub-pack the flag, not the field,
  // keeps both entries out.
  if (withVersions && c.version) root.push_back(ArchiveNode::file("v", *c.version));
  if (withVersions && c.required) root.push_back(ArchiveNode::file("req", *c.required));
  if (c.id) root.push_back(ArchiveNode::file("i", *c.id));
  if (c.factory) root.push_back(ArchiveNode::file("factory", "1"));
  // Written even for an empty preset list, which gives an empty folder.
  root.push_back(ArchiveNode::dir("Presets", c.presets));
  for (const ArchiveNode& e : c.extra) root.push_back(e);
  return root;
}

inline ArchiveSpec packSpec(const PackContent& c) {
  ArchiveSpec spec;
  spec.userHeader = c.header;
  spec.root = packEntries(c, true);
  return spec;
}

// A sub-pack folder of a multi pack.
inline ArchiveNode subPack(const std::string& folder, const std::string& id, std::vector<ArchiveNode> presets = {},
                           bool factory = false) {
  PackContent c;
  c.name = "Sub " + id;
  c.id = id;
  c.factory = factory;
  // An empty list selects the default preset, so id A1 gives "A1 Preset"; a sub-pack without
  // presets can't be made through this function.
  c.presets = presets.empty() ? std::vector<ArchiveNode>{ArchiveNode::file(id + " Preset", presetDocument())}
                              : std::move(presets);
  return ArchiveNode::dir(folder, packEntries(c, false));
}

inline ArchiveSpec multiSpec(std::vector<ArchiveNode> subFolders, const std::string& required = "2.1.4") {
  ArchiveSpec spec;
  spec.userHeader = "MQPK";
  // The root gets no id entry and no Presets folder; those sit in the folders made by subPack.
  spec.root = {ArchiveNode::file("name", "Multi"), ArchiveNode::file("v", "2.0.0"),
               ArchiveNode::file("req", required)};
  for (ArchiveNode& s : subFolders) spec.root.push_back(std::move(s));
  return spec;
}

class PackFolder {
 public:
  // mkdir makes one level at a time, so each parent comes before its child. The members, and with
  // them the environment, are already set when this body runs.
  PackFolder() {
    ::mkdir(folder_.c_str(), 0755);
    ::mkdir((dir_ / "data").c_str(), 0755);
    ::mkdir((dir_ / "data/Harbeck").c_str(), 0755);
    ::mkdir(comFolder_.c_str(), 0755);
  }
  const std::string& folder() const { return folder_; }  // ends with '/'
  std::string write(const std::string& file, const ArchiveSpec& spec) const {
    testsupport::writeArchive(folder_ + file, spec);
    return folder_ + file;
  }
  void writeRaw(const std::string& file, const std::string& bytes) const {
    testsupport::writeFileText(folder_ + file, bytes);
  }
  // A missing log and an empty one both read as an empty string.
  std::string errors() const {
    struct stat st;
    const std::string log = comFolder_ + "/errlog.doc";
    return ::stat(log.c_str(), &st) == 0 ? testsupport::readFileText(log) : std::string();
  }
  void clearErrors() const { ::unlink((comFolder_ + "/errlog.doc").c_str()); }

 private:
  // Members are built in this order and destroyed in reverse: dir_ comes first because the others
  // take their paths from it, and folder_ must precede packs_, which exports it.
  testsupport::TempFolder dir_;
  testsupport::ScopedEnv home_{"HOME", dir_.path().c_str()};
  testsupport::ScopedEnv user_{"XDG_CONFIG_HOME", (dir_ / "user").c_str()};
  testsupport::ScopedEnv machine_{"XDG_CONFIG_DIRS", (dir_ / "machine").c_str()};
  testsupport::ScopedEnv data_{"XDG_DATA_HOME", (dir_ / "data").c_str()};
  std::string folder_ = dir_.path() + "/packs/";
  testsupport::ScopedEnv packs_{"VELMOR_PACK_FOLDER", folder_.c_str()};
  std::string comFolder_ = dir_.path() + "/data/Harbeck/Velmor";
};

}  // namespace packtest
