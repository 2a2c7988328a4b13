#include "standalone/host/project_v1.h"

#include <cmath>
#include <cstdlib>
#include <locale>
#include <sstream>

namespace host {
namespace {

constexpr size_t kMaxWord = 1023;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// White-space separated words, as a C++ stream extracts them.
class WordReader {
 public:
  explicit WordReader(std::string_view bytes) : bytes_(bytes) {}
  // False at the end of the data; `tooLong` when a word exceeds the limit.
  bool next(std::string& word, bool& tooLong) {
    while (pos_ < bytes_.size() && isSpace(bytes_[pos_])) ++pos_;
    if (pos_ >= bytes_.size()) return false;
    size_t start = pos_;
    while (pos_ < bytes_.size() && !isSpace(bytes_[pos_])) ++pos_;
    tooLong = pos_ - start > kMaxWord;
    word.assign(bytes_.substr(start, pos_ - start));
    return true;
  }
  size_t position() const { return pos_; }
  size_t remaining() const { return bytes_.size() - pos_; }
  void skip(size_t n) { pos_ += n < remaining() ? n : remaining(); }
  std::string_view take(size_t n) {
    std::string_view v = bytes_.substr(pos_, n);
    pos_ += v.size();
    return v;
  }

 private:
  std::string_view bytes_;
  size_t pos_ = 0;
};

// The C library's conversions of a leading number (no digits give 0), held in range.
long long toInteger(const std::string& s) {
  const long long v = std::strtoll(s.c_str(), nullptr, 10);
  return v;
}
int toInt(const std::string& s) {
  const long long v = toInteger(s);
  return v > 2147483647LL ? 2147483647 : v < -2147483648LL ? (-2147483647 - 1) : static_cast<int>(v);
}
double toDouble(const std::string& s) { return std::strtod(s.c_str(), nullptr); }

}  // namespace

bool projectTempoUsable(double bpm) { return std::isfinite(bpm) && bpm > 0.0 && bpm <= 320.0; }
bool projectNumeratorUsable(int n) { return n >= 1 && n <= 32; }
bool projectDenominatorUsable(int d) { return d >= 1 && d <= 32 && (d & (d - 1)) == 0; }
bool projectBeatLengthUsable(float q) { return std::isfinite(q) && q > 0.0f; }
bool projectGainUsable(float g) { return std::isfinite(g) && g >= 0.0f; }

std::string composeProjectV1Header(const std::string& suffix, const ProjectV1Settings& s) {
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out << suffix << "V 1 1\n";
  out << "tempo " << s.tempo << "\n";
  out << "timeSigNum " << s.timeSigNum << "\n";
  out << "timeSigDenum " << s.timeSigDenum << "\n";
  out << "clickDelta " << s.clickDelta << "\n";
  out << "click1 " << s.click1 << "\n";
  out << "click2 " << s.click2 << "\n";
  out << "click1Vol " << s.click1Vol << "\n";
  out << "click2Vol " << s.click2Vol << "\n";
  return out.str();
}

void appendProjectV1Chunk(std::string& text, std::string_view chunk) {
  text += "size " + std::to_string(chunk.size()) + "\n";
  text.append(chunk);
}

ProjectReadStatus parseProjectV1(std::string_view bytes, const std::string& suffix, ProjectV1Contents& out) {
  WordReader words(bytes);
  ProjectV1Contents staged;
  std::string word, value;
  bool tooLong = false;
  if (!words.next(word, tooLong) || tooLong || word != suffix + "V") return ProjectReadStatus::WrongSuffix;
  // The first version number is not looked at; the second must read as 1.
  if (!words.next(word, tooLong) || tooLong || !words.next(word, tooLong) || tooLong || toInteger(word) != 1)
    return ProjectReadStatus::WrongVersion;
  while (words.next(word, tooLong)) {
    if (tooLong) return ProjectReadStatus::WordTooLong;
    // A key without its value is a file cut short: read up to there.
    if (!words.next(value, tooLong)) break;
    if (tooLong) return ProjectReadStatus::WordTooLong;
    if (word == "tempo") {
      staged.tempo = toDouble(value);
      if (!projectTempoUsable(*staged.tempo)) return ProjectReadStatus::BadValue;
    } else if (word == "timeSigNum") {
      staged.timeSigNum = toInt(value);
      if (!projectNumeratorUsable(*staged.timeSigNum)) return ProjectReadStatus::BadValue;
    } else if (word == "timeSigDenum") {
      staged.timeSigDenum = toInt(value);
      if (!projectDenominatorUsable(*staged.timeSigDenum)) return ProjectReadStatus::BadValue;
    } else if (word == "clickDelta") {
      staged.clickDelta = static_cast<float>(toDouble(value));
      if (!projectBeatLengthUsable(*staged.clickDelta)) return ProjectReadStatus::BadValue;
    } else if (word == "click1") {
      staged.click1 = value;
    } else if (word == "click2") {
      staged.click2 = value;
    } else if (word == "click1Vol" || word == "click2Vol") {
      const float gain = static_cast<float>(toDouble(value));
      if (!projectGainUsable(gain)) return ProjectReadStatus::BadValue;
      (word == "click1Vol" ? staged.click1Vol : staged.click2Vol) = gain;
    } else if (word == "size") {
      const long long n = toInteger(value);
      // The count is checked against what the file still holds before anything is
      // taken: a count beyond it is a file cut short, read up to there.
      if (n > 0) {
        words.skip(1);  // the line feed after the count
        if (static_cast<unsigned long long>(n) > words.remaining()) break;
        staged.chunk = std::string(words.take(static_cast<size_t>(n)));
      } else {
        words.skip(1);
      }
    }
  }
  out = std::move(staged);
  return ProjectReadStatus::Read;
}

const char* projectReadStatusText(ProjectReadStatus status) {
  switch (status) {
    case ProjectReadStatus::Read: return "read";
    case ProjectReadStatus::WrongSuffix: return "not a project file of this program";
    case ProjectReadStatus::WrongVersion: return "not a version 1 project";
    case ProjectReadStatus::WordTooLong: return "a word longer than 1023 characters";
    case ProjectReadStatus::BadValue: return "a value out of range";
  }
  return "";
}

}  // namespace host
