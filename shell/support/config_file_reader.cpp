/*
 * Runs the statement language over a source, line by line. The read loop takes lines from the
 * innermost running template first and from the source after that, drops blanks and comments,
 * stores template bodies, applies the conditions, and passes what is left to the statement parser,
 * which carries out the language's own words and sends the rest to the overridable handler.
 * Templates, conditions and the expansion count live in the file object, so they outlast one call
 * of the loop. A statement that answers 0 ends the loop without the end-of-block call.
 */
#include "shell/support/config_file_reader.h"

#include <cstring>

#include "shell/support/trace_log.h"

namespace {

// `at` must not exceed the line's length, or compare throws; a line shorter than the word is no
// match.
bool startsWith(const std::string& line, size_t at, const char* word) {
  return line.compare(at, std::strlen(word), word) == 0;
}

// "$1".."$9" become the template's arguments; anything else after '$' stays as it is.
std::string expandArguments(const std::string& line, const std::vector<std::string>& arguments) {
  std::string out;
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (c != '$' || i + 1 >= line.size()) {
      out += c;
      continue;
    }
    char d = line[i + 1];
    // With the single argument "a", "x$1$2" becomes "xa$2": a digit past the arguments keeps its
    // text.
    size_t index = d >= '1' && d <= '9' ? static_cast<size_t>(d - '1') : arguments.size();
    if (index < arguments.size()) out += arguments[index];
    else {
      out += c;
      out += d;
    }
    ++i;
  }
  return out;
}

}  // namespace

int ConfigFileReader::handleStatement(RawConfigFile&) { return 1; }
int ConfigFileReader::endOfBlock(RawConfigFile&) { return 1; }

int ConfigFileReader::dispatch(RawConfigFile& file) {
  file.rewindTokens();
  return handleStatement(file);
}

int ConfigFileReader::parseStatement(RawConfigFile& file, const std::string& line) {
  file.splitStatement(line, RawConfigFile::TokenRules::kStatement);
  auto& tokens = file.tokens_;
  if (tokens.empty()) return dispatch(file);
  auto token = [&tokens](size_t i) { return i < tokens.size() ? tokens[i].text : ""; };
  const std::string first = token(0);
  if (first == "LOG") {
    debugTrace("LOG configfile '%s' line %d: %s\n", file.name().c_str(), file.lineNumber(), token(1));
    return 1;
  }
  if (first == "IF") {
    file.conditions_.push_back(parseInt(token(1)));
    return 1;
  }
  if (first == "SET" && *token(1)) {
    file.defineVariable(token(1), token(2));
    return 1;
  }
  if (first == "TEMPLATE") {
    if (tokens.size() != 2) {
      file.error("Illegal syntax for template: '%s'\n", token(1));
      return 0;
    }
    auto& slot = file.templates_[token(1)];
    if (!slot) slot = std::make_unique<ConfigTemplate>();
    if (slot->busy) {
      file.error("Attempted recursive definition of: '%s'\n", token(1));
      return 0;
    }
    slot->busy = 1;
    file.recording_ = slot.get();
    return 1;
  }
  // While no template exists, USE is an ordinary statement for the handler.
  if (first == "USE" && !file.templates_.empty()) {
    ConfigTemplate* t = file.findTemplate(token(1));
    if (!t) {
      file.error("No such template: '%s'\n", token(1));
      return 0;
    }
    if (t->busy) {
      file.error("Attempted recursive use of: '%s'\n", token(1));
      return 0;
    }
    t->arguments.clear();
    for (size_t i = 2; i < tokens.size(); ++i) t->arguments.emplace_back(tokens[i].text);
    t->busy = 1;
    t->cursor = 0;
    file.expansions_.push_back(t);
    return 1;
  }
  return dispatch(file);
}

bool ConfigFileReader::nextTemplateLine(RawConfigFile& file, std::string& line) {
  while (!file.expansions_.empty()) {
    ConfigTemplate* t = file.expansions_.back();
    if (t->cursor < t->lines.size()) {
      if (++file.expandedLines_ > kMaxExpandedLines) return false;
      // The cursor moves on before the line runs, so after a nested USE the outer template resumes
      // at its next line.
      line = expandArguments(t->lines[t->cursor++], t->arguments);
      return true;
    }
    t->busy = 0;
    file.expansions_.pop_back();
  }
  return false;
}

int ConfigFileReader::readFile(RawConfigFile& file) {
  std::string line;
  for (;;) {
    if (!nextTemplateLine(file, line)) {
      if (file.expandedLines_ > kMaxExpandedLines) {
        file.error("Template expansion exceeds %d lines\n", static_cast<int>(kMaxExpandedLines));
        return 0;
      }
      if (file.readLine(line) == 0) break;
    }
    size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line[at] == '\n' || line[at] == '\r' || line[at] == '#') continue;
    if (file.recording_) {
      if (startsWith(line, at, "END")) {
        file.recording_->busy = 0;
        file.recording_ = nullptr;
      } else {
        // Stored unparsed, so an IF or SET in the body takes effect when the template is used.
        file.recording_->lines.push_back(line.substr(at));
      }
      continue;
    }
    if (!file.conditions_.empty()) {
      int32_t& top = file.conditions_.back();
      if (startsWith(line, at, "FI")) {
        file.conditions_.pop_back();
        continue;
      }
      // ELSE turns 5 into 0 and 0 into 1; the marker is left alone, so both branches of a skipped
      // IF stay skipped.
      if (top != kSkippedIf && startsWith(line, at, "ELSE")) {
        top = top != 0 ? 0 : 1;
        continue;
      }
      if (top == 0 || top == kSkippedIf) {
        // A nested IF gets an entry of its own, so its FI removes that entry and not the outer
        // condition.
        if (startsWith(line, at, "IF")) file.conditions_.push_back(kSkippedIf);
        continue;
      }
    }
    // Not reached while recording or skipping, so a brace there does not end the block.
    if (line[at] == '}') break;
    if (parseStatement(file, line.substr(at)) == 0) return 0;
  }
  return endOfBlock(file);
}
