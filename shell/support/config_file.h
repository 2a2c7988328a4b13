#pragma once
// Sources of the maker's line-oriented configuration text (files, entries of archives
// and folders, text streams such as the plug-in's state chunk). A source hands out
// lines of any length, holds the tokens of the statement being read and the tables of
// the statement language (variables, templates, conditions).

#include <cstdint>
#include <istream>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "shell/support/buffered_file.h"
#include "shell/support/gfile_system.h"

struct ConfigTemplate {
  std::vector<std::string> lines;
  int32_t busy = 0;
  size_t cursor = 0;
  std::vector<std::string> arguments;
};

class RawConfigFile {
 public:
  RawConfigFile() = default;
  RawConfigFile(const RawConfigFile&) = delete;
  RawConfigFile& operator=(const RawConfigFile&) = delete;
  virtual ~RawConfigFile();

  // Reads from a stream the caller keeps alive; the name is used in messages only.
  virtual bool openStream(std::istream* stream, const char* name);
  virtual bool open(const char* name, const char* base = nullptr);
  virtual void close();

  // One line: from a stream without its end, from a file with it. Answers the bytes
  // consumed, 0 at the end of the source (or at the read limit).
  int64_t readLine(std::string& line);
  // Skips one CR or LF when it comes first, then reads up to `count` bytes.
  size_t readRaw(char* buffer, size_t count);
  void unreadLine(const std::string& text, int64_t length);

  const char* nextToken();
  void rewindTokens() { cursor_ = 0; }
  void joinTokens();
  bool endsWithBrace() const;
  size_t tokenCount() const { return tokens_.size(); }

  void setReadLimit(int64_t bytes) { readLimit_ = bytes; }
  void resetLineNumber() { lineNumber_ = 0; }
  int lineNumber() const { return lineNumber_; }
  int64_t remainingBytes();
  const std::string& name() const { return name_; }

  void defineVariable(const std::string& name, const std::string& value);
  const std::string* lookupVariable(const std::string& name) const;
  ConfigTemplate* findTemplate(const std::string& name);

  // Reports "Error in configfile '<name>' line <n> :<message>" through the error report,
  // the first kMaxReportedErrors of a source; closing it sums up the rest in one line, so
  // a hostile text of thousands of bad lines costs a few lines of the report.
  static constexpr int kMaxReportedErrors = 20;
  void error(const char* format, ...) __attribute__((format(printf, 2, 3)));
  int unreportedErrors() const { return unreportedErrors_; }

  // The rest of the current block as text, each line ending in a line feed, up to the
  // line that closes the block (left unread); data sections are copied whole.
  int readBlockText(std::string& text);
  std::string readBlockTextCopy();

  static void writeChunkData(std::ostream& stream, const void* data, size_t length, const char* name);
  // Reads the data section of the current statement "chunk <encoded> <raw>".
  std::optional<std::vector<uint8_t>> readChunkData();

  // Splits a statement into tokens. Block rules: quoted tokens with doubled quotes,
  // never opening a block. Statement rules: quoted tokens end at the next quote (0x94
  // stands for a quote) and "$name" tokens take the variable's value.
  enum class TokenRules { kBlock, kStatement };
  void splitStatement(const std::string& line, TokenRules rules);

 protected:
  void resetCounters();
  void beginOpen(const char* name, const char* base);
  bool openPath(const std::string& path);  // a buffered file for reading; traces a failure

  int lineNumber_ = 0;
  int reportedErrors_ = 0;
  int unreportedErrors_ = 0;
  int64_t consumed_ = 0;
  int64_t readLimit_ = 0;
  std::string name_;
  const char* base_ = nullptr;
  int32_t streamMode_ = 0;
  bool streamPending_ = false;
  BufferedFile* file_ = nullptr;
  BufferedFilePtr ownedFile_;
  GFileSystemPtr fileSystem_;  // the file system that opened file_, when one did
  std::istream* stream_ = nullptr;
  std::unique_ptr<std::istream> ownedStream_;

 private:
  friend class ConfigFileReader;
  struct Token {
    const char* text;
    bool quoted;
  };
  std::vector<char> statement_;
  std::vector<Token> tokens_;
  std::vector<char*> endMarks_;
  size_t cursor_ = 0;
  std::optional<std::pair<std::string, int64_t>> pushedBack_;
  std::map<std::string, std::string> variables_;
  std::map<std::string, std::unique_ptr<ConfigTemplate>> templates_;
  std::vector<ConfigTemplate*> expansions_;
  ConfigTemplate* recording_ = nullptr;
  std::vector<int32_t> conditions_;
  int64_t expandedLines_ = 0;
};

class ConfigFile : public RawConfigFile {
 public:
  ~ConfigFile() override;
  // Absolute names open directly; relative ones are looked for in the base location
  // (an archive or folder, also in its "Configs" folder), then below the source folder.
  bool open(const char* name, const char* base = nullptr) override;
  int32_t fileSystemOnly = 0;
};

// The folder in which relative configuration names are looked for last. The plug-in
// base sets it once it knows its folders; empty means none.
void setConfigSourcePath(const std::string& path);
const std::string& configSourcePath();

// Text and number routines of the format.
std::string escapeConfigString(const std::string& text);
double parseDouble(const char* text);
int parseInt(const char* text);
std::string base64Encode(const void* data, size_t length);
// The output is textLength * 3 / 4 bytes, or `wanted` when it is positive and smaller.
std::vector<uint8_t> base64Decode(const char* text, size_t textLength, size_t wanted);
