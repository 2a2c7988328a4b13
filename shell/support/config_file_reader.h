#pragma once
// The reader of the full statement language: comments ('#'), LOG, IF/ELSE/FI, SET and
// "$name" variables, TEMPLATE ... END and USE with arguments "$1".."$9". Statements
// that are none of these go to `handleStatement`, which a reader overrides.

#include <string>

#include "shell/support/config_file.h"

class ConfigFileReader {
 public:
  static constexpr int32_t kSkippedIf = 123456;  // marks an IF inside a skipped region
  // Templates may USE each other, so a short text can expand without end: a source
  // stops after this many template lines.
  static constexpr int64_t kMaxExpandedLines = 100000;

  virtual ~ConfigFileReader() = default;
  virtual int parseStatement(RawConfigFile& file, const std::string& line);
  virtual int handleStatement(RawConfigFile& file);
  virtual int endOfBlock(RawConfigFile& file);
  virtual int readFile(RawConfigFile& file);

 protected:
  // Hands the statement split so far to the handler, with the cursor on its first token.
  int dispatch(RawConfigFile& file);

 private:
  bool nextTemplateLine(RawConfigFile& file, std::string& line);
};
