#include "standalone/host/project_format.h"

#include <cstdlib>
#include <locale>

namespace host {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// A value the reader gets back as the one word it was: not empty, no white space.
bool isOneWord(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (isSpace(c)) return false;
  return true;
}

}  // namespace

bool ProjectWordReader::next(std::string& word, bool& tooLong) {
  while (pos_ < bytes_.size() && isSpace(bytes_[pos_])) ++pos_;
  if (pos_ >= bytes_.size()) return false;
  const size_t start = pos_;
  while (pos_ < bytes_.size() && !isSpace(bytes_[pos_])) ++pos_;
  tooLong = pos_ - start > kMaxProjectWord;
  word.assign(bytes_.substr(start, pos_ - start));
  return true;
}

bool ProjectWordReader::startsWith(std::string_view text) const { return bytes_.substr(pos_).starts_with(text); }

std::string_view ProjectWordReader::take(size_t n) {
  const std::string_view v = bytes_.substr(pos_, n);
  pos_ += v.size();
  return v;
}

long long projectInteger(const std::string& s) { return std::strtoll(s.c_str(), nullptr, 10); }

int projectInt(const std::string& s) {
  const long long v = projectInteger(s);
  return v > 2147483647LL ? 2147483647 : v < -2147483648LL ? (-2147483647 - 1) : static_cast<int>(v);
}

double projectDouble(const std::string& s) { return std::strtod(s.c_str(), nullptr); }

void composeProjectSettings(std::ostream& out, const std::string& suffix, std::string_view version,
                            const ProjectV1Settings& s) {
  out.imbue(std::locale::classic());
  out << suffix << "V " << version << "\n";
  out << "tempo " << s.tempo << "\n";
  out << "timeSigNum " << s.timeSigNum << "\n";
  out << "timeSigDenum " << s.timeSigDenum << "\n";
  out << "clickDelta " << s.clickDelta << "\n";
  // A name that is not one word would shift every later key onto a value: without its
  // line the reader keeps the click it has, which is what no name means.
  if (isOneWord(s.click1)) out << "click1 " << s.click1 << "\n";
  if (isOneWord(s.click2)) out << "click2 " << s.click2 << "\n";
  out << "click1Vol " << s.click1Vol << "\n";
  out << "click2Vol " << s.click2Vol << "\n";
}

ProjectChunkRecord readProjectChunk(ProjectWordReader& words, const std::string& count, std::string_view& chunk) {
  const long long n = projectInteger(count);
  // The end of the count's line: a line feed, or a carriage return and line feed as a
  // file saved with Windows line endings has it.
  words.skip(words.startsWith("\r\n") ? 2 : 1);
  if (n <= 0) return ProjectChunkRecord::Empty;
  // Checked against what the file still holds before anything is taken.
  const auto wanted = static_cast<unsigned long long>(n);
  if (wanted > words.remaining() || wanted > kMaxProjectChunk) return ProjectChunkRecord::End;
  chunk = words.take(static_cast<size_t>(n));
  return ProjectChunkRecord::Chunk;
}

ProjectSettingKey readProjectSetting(const std::string& key, const std::string& value, ProjectV1Contents& staged) {
  // A value out of range is passed over and the setting keeps what it had (an earlier
  // line of the file, or the session's own): the rest of the project still opens.
  const auto keepUsable = [](auto& field, auto read, bool usable) {
    if (usable) field = read;
    return ProjectSettingKey::Taken;
  };
  if (key == "tempo") {
    const double bpm = projectDouble(value);
    return keepUsable(staged.tempo, bpm, projectTempoUsable(bpm));
  }
  if (key == "timeSigNum") {
    const int n = projectInt(value);
    return keepUsable(staged.timeSigNum, n, projectNumeratorUsable(n));
  }
  if (key == "timeSigDenum") {
    const int d = projectInt(value);
    return keepUsable(staged.timeSigDenum, d, projectDenominatorUsable(d));
  }
  if (key == "clickDelta") {
    const auto beat = static_cast<float>(projectDouble(value));
    return keepUsable(staged.clickDelta, beat, projectBeatLengthUsable(beat));
  }
  if (key == "click1" || key == "click2") {
    (key == "click1" ? staged.click1 : staged.click2) = value;
    return ProjectSettingKey::Taken;
  }
  if (key == "click1Vol" || key == "click2Vol") {
    const auto gain = static_cast<float>(projectDouble(value));
    return keepUsable(key == "click1Vol" ? staged.click1Vol : staged.click2Vol, gain, projectGainUsable(gain));
  }
  return ProjectSettingKey::Other;
}

}  // namespace host
