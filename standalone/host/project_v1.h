#pragma once
// The generic host's project file, version 1: text lines of "key value" after a first
// line of the project suffix and "V 1 1", ending with the plug-in's chunk as raw bytes
// after a line "size <count>". Composed and parsed here without the engine or the
// toolkit, so the format can be tested and fuzzed alone.

#include <optional>
#include <string>
#include <string_view>

namespace host {

struct ProjectV1Settings {
  double tempo = 120.0;
  int timeSigNum = 4;
  int timeSigDenum = 4;
  float clickDelta = 1.0f;  // beat length in quarter notes
  std::string click1, click2;
  float click1Vol = 1.0f, click2Vol = 1.0f;
};

// The lines before the chunk: suffix + "V 1 1", tempo, signature, beat length, clicks
// and their gains, numbers in the stream's default format (6 significant digits).
std::string composeProjectV1Header(const std::string& suffix, const ProjectV1Settings& settings);
// "size <count>", a line feed and the chunk's bytes unchanged.
void appendProjectV1Chunk(std::string& text, std::string_view chunk);

// What a file sets; a key absent from the file leaves its setting unchanged.
struct ProjectV1Contents {
  std::optional<double> tempo;
  std::optional<int> timeSigNum, timeSigDenum;
  std::optional<float> clickDelta;
  std::optional<std::string> click1, click2;
  std::optional<float> click1Vol, click2Vol;
  std::optional<std::string> chunk;  // the last complete chunk of the file
};

enum class ProjectReadStatus {
  Read,
  WrongSuffix,   // the first word is not the suffix + "V"
  WrongVersion,  // the version numbers are not ones the reader knows
  WordTooLong,   // a word longer than 1023 characters
  CutInRecord,   // the file ends inside the chunk of its first effect record
  NoEffect,      // no effect record at all
};

// Values a file may set: tempo in (0, 320] bpm, numerator 1 .. 32, denominator a power
// of two 1 .. 32, beat length finite and above 0, gains finite and not negative.
bool projectTempoUsable(double bpm);
bool projectNumeratorUsable(int n);
bool projectDenominatorUsable(int d);
bool projectBeatLengthUsable(float quarters);
bool projectGainUsable(float gain);

// Reads a whole file. Nothing is reported in `out` unless the answer is Read. A "size"
// record whose count is 0 or less sets no chunk and reading goes on. A file without
// any complete record is refused: one that holds none, or whose first record's chunk
// runs past the end of the file (a file cut short). After a complete record, a count
// that runs past the end sets no chunk and ends the file (counted as read).
ProjectReadStatus parseProjectV1(std::string_view bytes, const std::string& suffix, ProjectV1Contents& out);

// What is wrong with a file the reader refused, as the user is told.
const char* projectReadStatusText(ProjectReadStatus status);

}  // namespace host
