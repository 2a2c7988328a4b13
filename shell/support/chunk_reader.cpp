/*
 * Feeds a block to the handlers line by line: blank lines are skipped, the rest is split by the
 * block rules and dispatched. A statement result of 0 stops at once, without calling endOfBlock().
 */
#include "shell/support/chunk_reader.h"

int ChunkReader::parseStatement(RawConfigFile& file, const std::string& line) {
  file.splitStatement(line, RawConfigFile::TokenRules::kBlock);
  return dispatch(file);
}

int ChunkReader::readBlock(RawConfigFile& file) {
  std::string line;
  while (file.readLine(line) > 0) {
    size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line[at] == '\n' || line[at] == '\r') continue;
    if (line[at] == '}') break;
    if (parseStatement(file, line.substr(at)) == 0) return 0;
  }
  return endOfBlock(file);
}
