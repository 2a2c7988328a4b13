#pragma once
// What every version of the project file shares: its words, its numbers, the lines of
// the transport and clicks, and the "size" record that carries a plug-in chunk.

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

#include "standalone/host/project_v1.h"

namespace host {

// Longest word a project may hold; a longer one refuses the file.
constexpr size_t kMaxProjectWord = 1023;
// A chunk larger than this is not the plug-in's: its record ends the file like a cut.
constexpr size_t kMaxProjectChunk = size_t{64} << 20;

// White-space separated words, as a C++ stream extracts them.
class ProjectWordReader {
 public:
  explicit ProjectWordReader(std::string_view bytes) : bytes_(bytes) {}
  // False at the end of the data; `tooLong` when a word exceeds the limit.
  bool next(std::string& word, bool& tooLong);
  size_t remaining() const { return bytes_.size() - pos_; }
  void skip(size_t n) { pos_ += n < remaining() ? n : remaining(); }
  bool startsWith(std::string_view text) const;
  std::string_view take(size_t n);

 private:
  std::string_view bytes_;
  size_t pos_ = 0;
};

// The C library's conversions of a leading number (no digits give 0), held in range.
long long projectInteger(const std::string& s);
int projectInt(const std::string& s);
double projectDouble(const std::string& s);

// The first line (suffix + "V " + version) and the transport and click lines, numbers in
// the stream's default format with "." as decimal point. A click name that is empty or
// holds white space has no line.
void composeProjectSettings(std::ostream& out, const std::string& suffix, std::string_view version,
                            const ProjectV1Settings& settings);

// The bytes of a "size" record once its count was read. Empty: a count of 0 or less
// (reading goes on). End: the count runs past the file or over the cap, so the file
// counts as cut there; nothing is allocated for it.
enum class ProjectChunkRecord { Empty, Chunk, End };
ProjectChunkRecord readProjectChunk(ProjectWordReader& words, const std::string& count, std::string_view& chunk);

// The transport and click keys: stores a usable value in `staged` and passes over one
// out of range (Taken either way).
enum class ProjectSettingKey { Taken, Other };
ProjectSettingKey readProjectSetting(const std::string& key, const std::string& value, ProjectV1Contents& staged);

}  // namespace host
