/*
 * Writes a project as text with the plug-in's chunk at its end, and reads one back after checking
 * its first words. Reading goes in pairs of key and value: readProjectSetting stores the settings,
 * and readProjectChunk takes over at a size record. The results collect in a staged copy that
 * replaces the caller's only on success.
 */
#include "standalone/host/project_v1.h"

#include <cmath>
#include <sstream>

#include "standalone/host/project_format.h"

namespace host {

bool projectTempoUsable(double bpm) { return std::isfinite(bpm) && bpm > 0.0 && bpm <= 320.0; }
bool projectNumeratorUsable(int n) { return n >= 1 && n <= 32; }
// A power of two shares no bit with the number below it: 8 & 7 is 0, while 12 & 11 is 8. Zero
// would pass that test, so the lower bound excludes it.
bool projectDenominatorUsable(int d) { return d >= 1 && d <= 32 && (d & (d - 1)) == 0; }
bool projectBeatLengthUsable(float q) { return std::isfinite(q) && q > 0.0f; }
bool projectGainUsable(float g) { return std::isfinite(g) && g >= 0.0f; }

std::string composeProjectV1Header(const std::string& suffix, const ProjectV1Settings& s) {
  std::ostringstream out;
  composeProjectSettings(out, suffix, "1 1", s);
  return out.str();
}

// The count alone tells the reader where the chunk ends, so its bytes may include line feeds and
// zeros.
void appendProjectV1Chunk(std::string& text, std::string_view chunk) {
  text += "size " + std::to_string(chunk.size()) + "\n";
  text.append(chunk);
}

ProjectReadStatus parseProjectV1(std::string_view bytes, const std::string& suffix, ProjectV1Contents& out) {
  ProjectWordReader words(bytes);
  ProjectV1Contents staged;
  std::string word, value;
  bool tooLong = false;
  if (!words.next(word, tooLong) || tooLong || word != suffix + "V") return ProjectReadStatus::WrongSuffix;
  // The first version number is not looked at; the second must read as 1.
  if (!words.next(word, tooLong) || tooLong || !words.next(word, tooLong) || tooLong || projectInteger(word) != 1)
    return ProjectReadStatus::WrongVersion;
  int records = 0;
  while (words.next(word, tooLong)) {
    if (tooLong) return ProjectReadStatus::WordTooLong;
    // A key without its value is a file cut short: read up to there.
    if (!words.next(value, tooLong)) break;
    if (tooLong) return ProjectReadStatus::WordTooLong;
    // The answer is ignored, so an unknown key is skipped together with its value.
    readProjectSetting(word, value, staged);
    if (word == "size") {
      std::string_view chunk;
      const ProjectChunkRecord record = readProjectChunk(words, value, chunk);
      if (record == ProjectChunkRecord::End) {
        if (records == 0) return ProjectReadStatus::CutInRecord;
        break;
      }
      ++records;
      // Copied, because chunk is only a view into bytes; a later chunk replaces an earlier one.
      if (record == ProjectChunkRecord::Chunk) staged.chunk = std::string(chunk);
    }
  }
  if (records == 0) return ProjectReadStatus::NoEffect;
  out = std::move(staged);
  return ProjectReadStatus::Read;
}

const char* projectReadStatusText(ProjectReadStatus status) {
  switch (status) {
    case ProjectReadStatus::Read: return "read";
    case ProjectReadStatus::WrongSuffix: return "It is not a project file of this program.";
    case ProjectReadStatus::WrongVersion: return "It is of a project version this program does not read.";
    // The number repeats kMaxProjectWord and has to change with it.
    case ProjectReadStatus::WordTooLong: return "It holds a word longer than 1023 characters.";
    case ProjectReadStatus::CutInRecord: return "It ends inside the data of its first effect: the file is incomplete.";
    case ProjectReadStatus::NoEffect: return "It holds no effect.";
  }
  return "";
}

}  // namespace host
